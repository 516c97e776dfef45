// The Tools menu's actions and the frames taken from the lattice view's paints.
#include "ui/tools/tools_menu.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <mutex>

#include "ui/tools/data_file_drop.h"
#include "ui/tools/state_file_actions.h"
#include "ui/tools/frame_recorder.h"
#include "picture/lattice_picture.h"
#include "ui/window/lattice_view.h"
#include "ui/window/main_window.h"
#include "model/observables.h"
#include "ui/tools/mean_p_plot_window.h"
#include "ui/tools/patch_outline.h"
#include "ui/tools/tool_window_position.h"
#include "ui/window/model_lock.h"
#include "picture/picture_file.h"
#include "ui/resources/command_ids.h"

namespace ombrisk {

namespace {

const QString kErrorCaption = QStringLiteral("Error");
const QString kRecordText = QStringLiteral("Record frames...");
const QString kStopRecordingText = QStringLiteral("Stop recording");

// Shorter than the paint's own wait: when the lock is stuck the paint reports it.
constexpr std::chrono::milliseconds kLockWait{2000};

QString ask_picture_file(QWidget* owner) {
  QFileDialog dialog(owner, QStringLiteral("Save picture"), QString(), QStringLiteral("PNG images (*.png)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString ask_frame_folder(QWidget* owner) {
  return QFileDialog::getExistingDirectory(owner, QStringLiteral("Record frames"));
}

}  // namespace

ToolsController::ToolsController(MainWindow& window)
    : QObject(&window),
      window_(window),
      choose_picture_file_(ask_picture_file),
      choose_frame_folder_(ask_frame_folder) {
  menu_ = new QMenu(QStringLiteral("Tools"), &window);
  save_picture_ = menu_->addAction(QStringLiteral("Save picture..."));
  record_frames_ = menu_->addAction(kRecordText);
  plot_ = menu_->addAction(QStringLiteral("Mean p plot"));
  outline_ = menu_->addAction(QStringLiteral("Outline patches"));
  outline_->setCheckable(true);
  window.menuBar()->insertMenu(window.action(kCmdExit), menu_);
  connect(save_picture_, &QAction::triggered, this, [this] { save_picture(); });
  connect(record_frames_, &QAction::triggered, this, [this] { toggle_recording(); });
  connect(plot_, &QAction::triggered, this, [this] { show_plot(); });
  connect(outline_, &QAction::toggled, this, [this](bool on) {
    overlay_->setVisible(on);
    if (!on) overlay_->set_lines({});
    window_.request_repaint(false);
  });
  state_files_ = new StateFileActions(window, *menu_, [this] { model_replaced(); });

  // Hidden until asked for, but it follows the run from the start, so it
  // shows the whole run whenever it is opened.
  plot_window_ = new MeanPPlotWindow(&window);

  LatticeView* view = window.lattice_view();
  view_ = view;
  view->installEventFilter(this);
  overlay_ = new PatchOverlay(view);
  overlay_->hide();
  // Frames are the pictures the view has just drawn: no second drawing, and
  // each shows the step it is named by.
  view->set_painted_hook([this](const QImage& picture, int step) { view_painted(picture, step); });
  new DataFileDrop(window);
}

ToolsController::~ToolsController() {
  // A view still there is whole: children go one after another.
  if (view_) static_cast<LatticeView*>(view_.data())->set_painted_hook({});
  // Frames already taken are written before the window goes.
  if (recorder_) recorder_->stop();
}

ToolsController* install_tools(MainWindow& window) { return new ToolsController(window); }

void ToolsController::save_picture() {
  const QString path = choose_picture_file_ ? choose_picture_file_(&window_) : QString();
  if (path.isEmpty()) return;
  QString error;
  if (!save_picture_png(window_.lattice_view()->render_picture(), path, &error)) {
    window_.show_message(error, kErrorCaption, QMessageBox::Critical, &window_);
  }
}

void ToolsController::toggle_recording() {
  if (recorder_) {
    stop_recording();
    return;
  }
  const QString folder = choose_frame_folder_ ? choose_frame_folder_(&window_) : QString();
  if (!folder.isEmpty()) start_recording(folder);
}

void ToolsController::start_recording(const QString& folder) {
  recorder_ = std::make_unique<FrameRecorder>(folder);
  last_frame_step_.reset();
  record_frames_->setText(kStopRecordingText);
  // The first frame: the picture on screen now.
  window_.request_repaint(false);
}

void ToolsController::stop_recording() {
  if (!recorder_) return;
  recorder_->stop();
  const QString error = recorder_->take_error();
  recorder_.reset();
  record_frames_->setText(kRecordText);
  if (!error.isEmpty()) report_later(error);
}

void ToolsController::show_plot() {
  // Beside the main window the first time; later where the user left it.
  if (!plot_window_placed_) {
    move_beside(*plot_window_, window_);
    plot_window_placed_ = true;
  }
  plot_window_->show();
  plot_window_->raise();
  plot_window_->activateWindow();
}

void ToolsController::model_replaced() {
  last_shown_.reset();
  plot_window_->reset();
  stop_recording();
}

void ToolsController::report_later(const QString& text) {
  QTimer::singleShot(0, this, [this, text] {
    window_.show_message(text, kErrorCaption, QMessageBox::Critical, &window_);
  });
}

namespace {

// The placed stomata of the table, without the rows beyond its count.
std::vector<int> placed(const std::vector<int>& column, int count) {
  const auto n = std::min<std::size_t>(column.size(), count > 0 ? std::size_t(count) : 0);
  return std::vector<int>(column.begin(), column.begin() + std::ptrdiff_t(n));
}

}  // namespace

// Every paint of the lattice adds the step on screen to the plot and, while
// recording, writes a frame for each step not written yet (a repaint of the
// same step adds none). A step going back, another lattice size, or other
// stomata at step 0 mean the lattice was rebuilt: the plot starts again and
// the recording ends. Step, mean p and frame are read together under the
// model lock, so a frame's name is the step in its status line even while
// the full-speed worker runs on.
void ToolsController::view_about_to_paint() {
  if (!lock_within(window_.model_mutex(), kLockWait)) return;
  std::unique_lock<std::timed_mutex> lock(window_.model_mutex(), std::adopt_lock);
  const ModelState& m = window_.model();
  const int step = m.step;
  const double mean_p = m.mean_p;
  // One pass over the stomata, under the lock like the step it describes.
  const StomaObservables stomata = observe_stomata(m, {});
  // The patches only while they are asked for: at 800 x 800 they cost a
  // few steps' time.
  const bool outlining = outline_->isChecked();
  const bool counting = plot_window_->series_box(LeafSeries::patch_count)->isChecked();
  PatchOutline patches;
  if (outlining || counting) patches = outline_patches(m, window_.session().view, outlining);
  Shown shown{step, m.rows, m.cols, {}, {}};
  if (step == 0) {
    shown.stoma_cols = placed(m.stomata.stoma_col, m.stomata.stoma_count);
    shown.stoma_rows = placed(m.stomata.stoma_row, m.stomata.stoma_count);
  }
  const bool rebuilt =
      last_shown_ &&
      (step < last_shown_->step || m.rows != last_shown_->rows || m.cols != last_shown_->cols ||
       (step == 0 && last_shown_->step == 0 &&
        (shown.stoma_cols != last_shown_->stoma_cols || shown.stoma_rows != last_shown_->stoma_rows)));
  last_shown_ = std::move(shown);
  lock.unlock();

  if (rebuilt) {
    plot_window_->reset();
    stop_recording();
  }
  plot_window_->record(step, mean_p, stomata.mean_j, stomata.open_fraction,
                       counting ? static_cast<double>(patches.count)
                                : std::numeric_limits<double>::quiet_NaN());
  if (outlining) overlay_->set_lines(std::move(patches.lines));
}

void ToolsController::view_painted(const QImage& picture, int step) {
  if (!recorder_ || last_frame_step_ == step) return;
  recorder_->add_frame(step, picture);
  last_frame_step_ = step;
  const QString error = recorder_->take_error();
  if (!error.isEmpty()) {
    // One message, then no more frames: a full disk stays full.
    stop_recording();
    report_later(error);
  }
}

bool ToolsController::eventFilter(QObject* watched, QEvent* event) {
  // Compared with the pointer kept at construction: events still arrive while
  // the window is being destroyed, when it can no longer be asked for its view.
  if (watched == view_.data() && event->type() == QEvent::Paint) {
    view_about_to_paint();
    return false;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ombrisk
