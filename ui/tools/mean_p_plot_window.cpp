/*
 * Records per-step leaf quantities in one MeanPSeries and draws each chosen quantity in its own
 * MeanPPlotArea panel; every panel reads the window's series_ by reference. record() appends a
 * point and feeds the step rate with seconds from clock_, and it repaints only while the window is
 * visible. A one-second timer refreshes the header, running only between showEvent and hideEvent.
 * Check boxes toggle panel visibility, and shown_series() maps the checked boxes back to
 * LeafSeries for the CSV that "Save CSV..." writes.
 */
#include "ui/tools/mean_p_plot_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "datafile/c_text.h"

namespace ombrisk {

namespace {

// At most six significant digits: 0.123456789 gives "0.123457" and 1234567 gives "1.23457e+06".
QString number_text(double value) { return QString::fromStdString(c_format("%.6g", value)); }

}  // namespace

namespace {

struct SeriesLook {
  const char* label;  // the panel's name and the check box's text
  QColor colour;
};

SeriesLook look(LeafSeries series) {
  switch (series) {
    case LeafSeries::mean_p: return {"mean p", QColor(0, 110, 40)};
    case LeafSeries::mean_j: return {"mean J", QColor(30, 60, 200)};
    case LeafSeries::open_fraction: return {"open fraction", QColor(190, 90, 0)};
    case LeafSeries::patch_count: return {"patches", QColor(150, 0, 150)};
  }
  // Reached only for a value outside the four enumerators; it falls back to the mean p look.
  return {"mean p", QColor(0, 110, 40)};
}

}  // namespace

// The drawing of one series: axes, the least and greatest step and value,
// and the line.
class MeanPPlotArea : public QWidget {
 public:
  // Holds a reference to the window's series, so the window must outlive the panel; `which` picks
  // the quantity through series_value.
  MeanPPlotArea(const MeanPSeries& series, LeafSeries which, QWidget* parent)
      : QWidget(parent), series_(series), which_(which) {
    setMinimumSize(320, 140);
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double value(const MeanPPoint& point) const { return series_value(point, which_); }

  const MeanPSeries& series_;
  LeafSeries which_;
};

void MeanPPlotArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(Qt::black);
  const std::vector<MeanPPoint>& points = series_.points();

  // Starting at plus and minus infinity lets the first finite value set both bounds. If no value
  // is finite, including an empty series, low stays above high and the placeholder text is drawn
  // before front() is touched.
  double low = INFINITY;
  double high = -INFINITY;
  for (const MeanPPoint& point : points) {
    if (!std::isfinite(value(point))) continue;
    low = std::min(low, value(point));
    high = std::max(high, value(point));
  }
  if (low > high) {
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No steps recorded yet"));
    return;
  }
  // `points` is non-empty here. The x range runs from the first point's step to the last point's
  // step.
  const double first_step = points.front().step;
  const double last_step = points.back().step;
  // A flat series still gets a band of height, so its line is drawn mid-way.
  double pad = (high - low) * 0.05;
  // For example, low 2 and high 4 give pad 0.1, so y runs from 1.9 to 4.1. A flat series at 100
  // gets pad 5, while one at 0 or 10 gets the 0.5 floor.
  if (pad == 0.0) pad = std::max(std::abs(high) * 0.05, 0.5);
  const double y_low = low - pad;
  const double y_high = high + pad;

  const QFontMetrics metrics = painter.fontMetrics();
  const QString low_text = number_text(low);
  const QString high_text = number_text(high);
  // The left margin fits the wider value label plus 12 px. The plot leaves one text line above for
  // the title and two lines plus 8 px below for the step labels, with each side clamped to at
  // least 10 px.
  const int left = std::max(metrics.horizontalAdvance(low_text),
                            metrics.horizontalAdvance(high_text)) + 12;
  const int line = metrics.height();
  const QRect plot(left, line, std::max(width() - left - 16, 10), std::max(height() - 3 * line - 8, 10));

  painter.drawRect(plot);
  const auto to_x = [&](double step) {
    // When every point shares one step, all points sit at the left edge, which avoids dividing by
    // zero.
    if (last_step == first_step) return double(plot.left());
    return plot.left() + (step - first_step) / (last_step - first_step) * plot.width();
  };
  const auto to_y = [&](double value) {
    // Screen y grows downward, so larger values land nearer the top.
    return plot.bottom() - (value - y_low) / (y_high - y_low) * plot.height();
  };

  // Least and greatest mean p on the left, at their heights; steps below.
  const int low_y = int(std::lround(to_y(low)));
  const int high_y = int(std::lround(to_y(high)));
  painter.setPen(QColor(200, 200, 200));
  painter.drawLine(plot.left(), low_y, plot.right(), low_y);
  painter.drawLine(plot.left(), high_y, plot.right(), high_y);
  painter.setPen(Qt::black);
  const int label_width = left - 6;
  // The value labels are right-aligned in the margin and centred on their grey guide lines.
  painter.drawText(QRect(0, high_y - line / 2, label_width, line), Qt::AlignRight | Qt::AlignVCenter,
                   high_text);
  painter.drawText(QRect(0, low_y - line / 2, label_width, line), Qt::AlignRight | Qt::AlignVCenter,
                   low_text);
  painter.drawText(0, 0, width(), line, Qt::AlignLeft | Qt::AlignTop,
                   QString::fromLatin1(look(which_).label));
  const int below = plot.bottom() + 4;
  // The first and last steps go under the plot's two ends, with "step" one line further down.
  painter.drawText(QRect(plot.left(), below, plot.width(), line), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(points.front().step));
  painter.drawText(QRect(plot.left(), below, plot.width(), line), Qt::AlignRight | Qt::AlignTop,
                   QString::number(points.back().step));
  painter.drawText(QRect(plot.left(), below + line, plot.width(), line), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("step"));

  // The line, broken where the value is not a number.
  QPainterPath path;
  // A non-finite value lifts the pen, so the next finite point starts a new subpath.
  bool pen_down = false;
  for (const MeanPPoint& point : points) {
    if (!std::isfinite(value(point))) {
      pen_down = false;
      continue;
    }
    const QPointF at(to_x(point.step), to_y(value(point)));
    if (pen_down) {
      path.lineTo(at);
    } else {
      path.moveTo(at);
      path.lineTo(at);  // a lone point still shows
      pen_down = true;
    }
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // Clipping keeps the 1.5 px antialiased line inside the frame.
  painter.setClipRect(plot);
  painter.setPen(QPen(look(which_).colour, 1.5));
  painter.drawPath(path);
}

MeanPPlotWindow::MeanPPlotWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Mean p plot"));
  header_ = new QLabel(this);
  auto* choices = new QHBoxLayout;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header_);
  layout->addLayout(choices);
  // Creates one check box and one panel per LeafSeries, in kLeafSeries order, with only mean p
  // shown at first. Index i of boxes_ and plots_ therefore matches kLeafSeries[i], which
  // shown_series and series_box rely on.
  for (const LeafSeries which : kLeafSeries) {
    auto* box = new QCheckBox(QString::fromLatin1(look(which).label), this);
    auto* plot = new MeanPPlotArea(series_, which, this);
    const bool shown = which == LeafSeries::mean_p;
    box->setChecked(shown);
    plot->setVisible(shown);
    // The plot is the connection's context, so the connection ends when the plot is destroyed.
    connect(box, &QCheckBox::toggled, plot, [plot](bool on) {
      plot->setVisible(on);
      plot->update();
    });
    choices->addWidget(box);
    layout->addWidget(plot, 1);
    boxes_.push_back(box);
    plots_.push_back(plot);
  }
  choices->addStretch(1);
  save_button_ = new QPushButton(QStringLiteral("Save CSV..."), this);
  save_button_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_button_);
  layout->addLayout(buttons);
  resize(640, 420);

  connect(save_button_, &QPushButton::clicked, this, [this] { save_csv_clicked(); });
  // While shown: the rate falls to 0 when the run stops, which no repaint
  // would show.
  header_timer_ = new QTimer(this);
  header_timer_->setInterval(1000);
  connect(header_timer_, &QTimer::timeout, this, [this] { update_header(); });
  // The clock starts once, so rate times are seconds since construction.
  clock_.start();
  update_header();
}

void MeanPPlotWindow::showEvent(QShowEvent* event) {
  update_header();
  header_timer_->start();
  QWidget::showEvent(event);
}

void MeanPPlotWindow::hideEvent(QHideEvent* event) {
  header_timer_->stop();
  QWidget::hideEvent(event);
}

void MeanPPlotWindow::record(int step, double mean_p) {
  // The short form stores NaN for mean J and open fraction, and patch_count defaults to NaN; the
  // panels draw NaN values as gaps.
  record(step, mean_p, std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<double>::quiet_NaN());
}

void MeanPPlotWindow::record(int step, double mean_p, double mean_j, double open_fraction,
                             double patch_count) {
  MeanPPoint point;
  point.step = step;
  point.mean_p = mean_p;
  point.mean_j = mean_j;
  point.open_fraction = open_fraction;
  point.patch_count = patch_count;
  series_.record(point);
  // A series holding one point has just begun, so the rate drops its old samples and measures only
  // the new run.
  if (series_.points().size() == 1) rate_.reset();
  rate_.add(step, clock_.nsecsElapsed() * 1e-9);
  // Hidden, it only keeps the series; showing it brings the header up to date.
  if (!isVisible()) return;
  update_header();
  for (MeanPPlotArea* plot : plots_) plot->update();
}

// Repaints even while hidden, so nothing stale shows when the window reappears.
void MeanPPlotWindow::reset() {
  series_.reset();
  rate_.reset();
  update_header();
  for (MeanPPlotArea* plot : plots_) plot->update();
}

std::vector<LeafSeries> MeanPPlotWindow::shown_series() const {
  std::vector<LeafSeries> shown;
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (boxes_[i]->isChecked()) shown.push_back(kLeafSeries[i]);
  return shown;
}

QCheckBox* MeanPPlotWindow::series_box(LeafSeries series) const {
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (kLeafSeries[i] == series) return boxes_[i];
  // Returns nullptr for a series that has no box.
  return nullptr;
}

double MeanPPlotWindow::steps_per_second() const { return rate_.per_second(clock_.nsecsElapsed() * 1e-9); }

QString MeanPPlotWindow::header_text() const {
  if (series_.empty()) return QStringLiteral("No steps recorded since the lattice was built");
  const MeanPPoint& newest = series_.points().back();
  // For example: "Step 120    mean p 0.5    3.2 steps per second".
  return QString::fromStdString(c_format("Step %d    mean p %.6g    %.1f steps per second", newest.step,
                                         newest.mean_p, steps_per_second()));
}

void MeanPPlotWindow::update_header() { header_->setText(header_text()); }

bool MeanPPlotWindow::save_csv(const QString& path, QString* error) const {
  const std::string text = series_.csv(shown_series());
  // QSaveFile replaces the target only on commit(), so a failed write leaves any existing file as
  // it was. `error` may be null.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
    if (error) *error = QStringLiteral("Cannot write file %1").arg(path);
    return false;
  }
  return true;
}

void MeanPPlotWindow::save_csv_clicked() {
  QString path;
  if (choose_file_) {
    // An injected chooser replaces the dialog. The dialog appends .csv when no suffix is given,
    // and an empty result (for example after Cancel) writes nothing.
    path = choose_file_();
  } else {
    QFileDialog dialog(this, QStringLiteral("Save CSV"), QString(), QStringLiteral("CSV files (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      path = dialog.selectedFiles().constFirst();
    }
  }
  if (path.isEmpty()) return;
  QString error;
  if (!save_csv(path, &error)) QMessageBox::information(this, QStringLiteral("Error"), error);
}

}  // namespace ombrisk
