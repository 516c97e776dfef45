// The whole client-area picture, pixel by pixel: the start-up picture, markers
// at the lattice's edge, the legend, the fast image path against the plain
// painter, lattices with no ordinary picture, and the lock time-out.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "model/leaf_variation.h"
#include "model/model_state.h"
#include "picture/lattice_picture.h"
#include "ui/window/lattice_view.h"
#include "picture/levels.h"
#include "picture/picture_layout.h"

using namespace ombrisk;

namespace {

// Checks the window's lattice picture pixel by pixel. It covers the start-up layout of staggered
// grey cells, blue stoma markers and legend, the status line and its leaf note, markers on
// one-pixel cells, and the legend colour bars. It tests that the fast image renderer matches a
// QPainter fill per cell, that empty or wild lattices still draw, and that a lock time-out both
// draws and tells. Pictures come from LatticeView::render_picture or from the free functions
// lattice_picture, render_lattice_picture and paint_lattice_picture. count_pixels with the reddish
// and darkish tests checks text by colour, not by exact glyphs.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0, 0, 255);
QRgb grey(int g) { return qRgb(g, g, g); }

// Sets the count first, because allocate_stoma_table sizes the table from it, then replaces the
// three arrays with the given ones.
void set_stomata(ModelState& m, std::vector<int> cols, std::vector<int> rows,
                 std::vector<double> js) {
  m.stomata.stoma_count = static_cast<int>(cols.size());
  allocate_stoma_table(m);
  m.stomata.stoma_col = std::move(cols);
  m.stomata.stoma_row = std::move(rows);
  m.stomata.stoma_j = std::move(js);
}

// Frees the old grid before the sizes change and builds a new one after.
void resize_lattice(ModelState& m, int rows, int cols) {
  free_lattice(m);
  m.rows = rows;
  m.cols = cols;
  reset_lattice(m);
}

// Both loops include right() and bottom(), which for a QRect lie at left + width - 1 and top +
// height - 1, so exactly width × height pixels are tested.
int count_pixels(const QImage& image, QRect area, bool (*match)(QRgb)) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += match(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}
// Loose thresholds, so anti-aliased text pixels still count as red or dark.
bool reddish(QRgb c) { return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100; }
bool darkish(QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; }

}  // namespace

class RenderPictureTest : public QObject {
  Q_OBJECT

 private slots:
  void start_up_picture() {
    ModelState m;
    start_up_model(m);
    std::timed_mutex lock;
    WindowSession session;
    LatticeView view(m, session, lock);
    const int th = view.text_height();
    // 850 wide and 810 high for the picture, plus one text line for the status line.
    QCOMPARE(view.size(), QSize(850, 810 + th));
    const QImage image = view.render_picture();
    // The paint event shows the same picture.
    QVERIFY(view.grab().toImage().convertToFormat(QImage::Format_RGB32) == image);

    // Grey 127 cells of 8 x 8: even columns y 8 .. 808, odd 4 .. 804, x 40 .. 840;
    // blue markers; white around.
    for (int y = 0; y < 810; ++y) {
      // x starts at 40 because the columns to its left hold the legend, which is tested apart.
      for (int x = 40; x < 850; ++x) {
        QRgb expected = kWhite;
        const int k = (x - 40) / 8;
        // Cells are 8 pixels and odd columns sit 4 pixels higher. For example, x 48 gives k 1, an
        // odd column, so grey runs from y 4 to 803.
        const int top = (k % 2 == 0) ? 8 : 4;
        if (x < 840 && y >= top && y < top + 800) expected = grey(127);
        for (int i = 0; i < kStartupStomaCount; ++i) {
          // A marker is a 4 × 4 square two pixels inside its cell. For column 3, row 2 that is x
          // 66..69 and y 22..25, since odd columns start at y 4.
          const int mx = 40 + 8 * kStartupStomaCol[i] + 2;
          const int my = 8 * kStartupStomaRow[i] + (kStartupStomaCol[i] % 2 == 0 ? 8 : 4) + 2;
          if (x >= mx && x < mx + 4 && y >= my && y < my + 4) expected = kBlue;
        }
        if (image.pixel(x, y) != expected) {
          // Fails at the first wrong pixel and names it, instead of reporting thousands.
          QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
      }
    }
    // Red "Stopped" at x 5 and nowhere else on the line; text where the step is
    // and in both legend labels.
    const int top = view.client_height() - th;
    // A new view is paused, so the red word starts near x 5 and no red appears past x 185.
    QVERIFY(count_pixels(image, QRect(5, top, 175, th), reddish) > 20);
    QCOMPARE(count_pixels(image, QRect(185, top, 665, th), reddish), 0);
    QVERIFY(count_pixels(image, QRect(580, top, 270, th), darkish) > 20);
    // Dark text above the legend's top at y 150 and below its bottom, where the two legend labels
    // stand.
    QVERIFY(count_pixels(image, QRect(3, 150 - th, 37, th), darkish) > 10);
    QVERIFY(count_pixels(image, QRect(3, 665, 37, th), darkish) > 10);

    // Only the step's own place changes with the step.
    m.step = 123456;
    const QImage stepped = view.render_picture();
    QVERIFY(stepped.copy(580, top, 270, th) != image.copy(580, top, 270, th));
    // Everything left of x 580 is identical, so a step change redraws only the step's own area.
    QVERIFY(stepped.copy(0, 0, 580, image.height()) == image.copy(0, 0, 580, image.height()));
  }

  // Past the step's text, the status line says when the leaf is not uniform
  // or the stomata noisy, in the window as in the pictures of the model.
  void status_line_says_when_the_leaf_varies_or_is_noisy() {
    ModelState m;
    start_up_model(m);
    std::timed_mutex lock;
    WindowSession session;
    LatticeView view(m, session, lock);
    const int th = view.text_height();
    // The note's band runs from kLeafNoteX to the right edge on the status line.
    const QRect note(kLeafNoteX, view.client_height() - th, 850 - kLeafNoteX, th);
    const QImage uniform = view.render_picture();
    QCOMPARE(count_pixels(uniform, note, darkish), 0);

    m.params.j_noise_sd = 0.01;
    const QImage noisy = view.render_picture();
    QVERIFY(count_pixels(noisy, note, darkish) > 10);
    // note_leaf sets the view's flags from the model: noise alone marks it noisy but not
    // heterogeneous.
    PictureView noted;
    note_leaf(noted, m);
    QVERIFY(noted.noisy && !noted.heterogeneous);

    // Gives every start-up stoma its own Jmax array, which makes the leaf vary.
    QCOMPARE(set_stoma_parameter(m, "Jmax", std::vector<double>(kStartupStomaCount, 2.0)),
             std::string());
    const QImage both = view.render_picture();
    m.params.j_noise_sd = 0.0;
    const QImage varied = view.render_picture();
    QVERIFY(count_pixels(varied, note, darkish) > 10);
    // Noise alone, variation alone and both give three different notes.
    QVERIFY(both.copy(note) != varied.copy(note) && varied.copy(note) != noisy.copy(note));
    // Everything else as the uniform leaf's picture.
    QVERIFY(varied.copy(0, 0, kLeafNoteX, varied.height()) ==
            uniform.copy(0, 0, kLeafNoteX, uniform.height()));

    // The model's arrays or noise taken away: the note goes.
    make_uniform(m, "Jmax");
    QVERIFY(view.render_picture() == uniform);
  }

  void markers_reach_beyond_one_pixel_cells_and_lie_in_table_order() {
    ModelState m;
    start_up_model(m);
    // An 800-side lattice in the 800-pixel area gives one-pixel cells, while markers keep their
    // own size.
    resize_lattice(m, 800, 800);
    m.display.j_display_min = 0.0;
    m.display.j_display_max = 1.0;
    set_stomata(m, {0, 799, 5, 5}, {0, 799, 7, 7}, {0.0, 0.0, 0.0, 1.0});
    const QImage image = lattice_picture(m, PictureView{});
    // The marker of the stoma at column 0 reaches x 38, left of the lattice's first column at x
    // 40, and stops there.
    QCOMPARE(image.pixel(38, 6), kBlue);
    QCOMPARE(image.pixel(37, 6), kWhite);
    QCOMPARE(image.pixel(840, 808), kBlue);
    QCOMPARE(image.pixel(841, 808), kWhite);
    // Column 1 is odd, so its one-pixel cells end at y 807 while y 808 is white.
    QCOMPARE(image.pixel(41, 807), grey(127));
    QCOMPARE(image.pixel(41, 808), kWhite);
    // Two stomata share cell (5, 7); the later one, with j 1.0 at the top of the 0..1 range, is
    // drawn over the earlier one.
    QCOMPARE(image.pixel(43, 13), qRgb(255, 3, 0));  // the later stoma on top
    QCOMPARE(image.pixel(42, 13), grey(127));
  }

  void legend_bars() {
    ModelState m;
    start_up_model(m);
    set_stomata(m, {}, {}, {});
    const QImage image = lattice_picture(m, PictureView{});
    // Levels on the 0..255 scale. Each bar is 2 pixels high at y 150 + 2 × level and spans x
    // 14..21; for example, level 128 covers y 406 and 407.
    const int bars[] = {0, 64, 128, 192, 255};
    const QRgb colours[] = {kBlue, qRgb(0, 255, 255), qRgb(0, 255, 0), qRgb(255, 255, 0),
                            qRgb(255, 3, 0)};
    for (int i = 0; i < 5; ++i) {
      for (int y = 150 + 2 * bars[i]; y < 152 + 2 * bars[i]; ++y) {
        QCOMPARE(image.pixel(14, y), colours[i]);
        QCOMPARE(image.pixel(21, y), colours[i]);
        QCOMPARE(image.pixel(13, y), kWhite);
        QCOMPARE(image.pixel(22, y), kWhite);
      }
    }
  }

  // The fast path must give exactly the pixels of one fillRect per cell, on
  // lattices of every size and shape, clipped or not, with NaN and values
  // beyond the bounds.
  void fast_path_matches_painter() {
    // A fixed seed, so any mismatch repeats on the next run.
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> value(-7.0, 7.0);
    const QFont font;
    QImage probe(1, 1, QImage::Format_RGB32);
    // The text height is measured on an image device, the same kind the fast path draws on.
    const int th = QFontMetrics(font, &probe).height();
    // Each entry is rows, columns, then the drawing width and height.
    const int shapes[][4] = {{50, 50, 800, 800}, {100, 100, 800, 800}, {200, 200, 800, 800},
                             {400, 400, 800, 800}, {800, 800, 800, 800}, {30, 50, 800, 800},
                             {7, 9, 800, 800},     {1000, 50, 800, 800}, {800, 800, 400, 400},
                             {50, 400, 800, 800},  {25, 25, 1000, 1000}, {101, 99, 800, 790}};
    // The start-up size, a smaller image that clips the picture, and a larger one.
    const QSize sizes[] = {QSize(850, 810 + th), QSize(300, 200), QSize(1200, 1100)};
    int round = 0;
    // The copy is reused after larger lattices, so copy_picture_fields must not leave stale sizes
    // or values behind.
    ModelState copy;  // reused across shapes, as a paint reuses its copy
    for (const auto& s : shapes) {
      ModelState m;
      start_up_model(m);
      resize_lattice(m, s[0], s[1]);
      PictureView view;
      view.size = ViewSize{s[2], s[3]};
      for (double& p : m.p_current.values) p = value(gen);
      m.p_current[0][0] = std::numeric_limits<double>::quiet_NaN();
      // The bounds move each round, from -5..5 at round 0; from round 10 on (5 and 0) the minimum
      // exceeds the maximum.
      m.display.p_display_min = -5.0 + round;
      m.display.p_display_max = 5.0 - 0.5 * round;
      m.display.j_display_min = -0.5;
      m.display.j_display_max = 0.5;
      // Values on and next to the bounds, infinities and a negative zero, where
      // the grey mapping turns.
      const double lo = m.display.p_display_min, hi = m.display.p_display_max;
      const double inf = std::numeric_limits<double>::infinity();
      const double edges[] = {lo, hi, std::nextafter(hi, -inf), std::nextafter(lo, inf),
                              inf, -inf, -0.0, std::nextafter(lo, -inf)};
      for (std::size_t i = 0; i < std::size(edges); ++i) {
        // The special values go to indices 1, 8, 15 and so on, wrapped by the lattice size.
        m.p_current.values[(1 + 7 * i) % m.p_current.values.size()] = edges[i];
      }
      m.step = 12345 * round;
      m.mean_p = -0.37 * round;
      view.paused = round % 2 == 1;
      view.full_speed = round % 3 == 0;
      std::uniform_int_distribution<int> col(0, s[1] - 1), row(0, s[0] - 1);
      std::vector<int> cols, rows;
      std::vector<double> js;
      // The stoma count is 1 + (round × 997) mod 3000: 1 at round 0, 998 at round 1, 2992 at round
      // 3.
      for (int i = 0; i < 1 + (round * 997) % 3000; ++i) {
        cols.push_back(col(gen));
        rows.push_back(row(gen));
        js.push_back(value(gen) / 7.0);
      }
      set_stomata(m, cols, rows, js);
      copy_picture_fields(m, copy);
      for (const QSize& size : sizes) {
        QImage fast(size, QImage::Format_RGB32);
        fast.fill(Qt::black);
        // Both paths get the same client height and text height, so only their drawing method
        // differs.
        render_lattice_picture(fast, m, view, 810 + th, th, font);
        QImage painted(size, QImage::Format_RGB32);
        painted.fill(Qt::black);
        QPainter painter(&painted);
        painter.setFont(font);
        paint_lattice_picture(painter, m, view, 810 + th, th);
        painter.end();
        QImage from_copy(size, QImage::Format_RGB32);
        from_copy.fill(Qt::black);
        render_lattice_picture(from_copy, copy, view, 810 + th, th, font);
        QVERIFY2(from_copy == fast, "the copy a paint draws from shows another picture");
        QVERIFY2(fast == painted, qPrintable(QStringLiteral("%1 x %2 lattice in %3 x %4")
                                                 .arg(s[0]).arg(s[1])
                                                 .arg(size.width()).arg(size.height())));
      }
      ++round;
    }
  }

  void lattices_without_an_ordinary_picture() {
    ModelState m;
    start_up_model(m);
    m.p_current[0][0] = std::numeric_limits<double>::quiet_NaN();
    QImage image = lattice_picture(m, PictureView{});
    // A NaN cell, column 0 around x 44, is drawn black, while its neighbour in column 1 stays grey
    // 127.
    QCOMPARE(image.pixel(44, 12), grey(0));
    QCOMPARE(image.pixel(52, 12), grey(127));

    // No rows or columns, and a grid caught mid-rebuild: no cells, the rest drawn.
    resize_lattice(m, 0, 0);
    set_stomata(m, {0}, {0}, {0.0});
    QCOMPARE(lattice_picture(m, PictureView{}).pixel(100, 100), kWhite);
    // Sizes are set without reset_lattice, so the sizes claim 100 × 100 while the grid was freed.
    // No cells are drawn, but the legend still is.
    m.rows = 100;
    m.cols = 100;
    image = lattice_picture(m, PictureView{});
    QCOMPARE(image.pixel(100, 100), kWhite);
    QCOMPARE(image.pixel(14, 150), kBlue);

    // Stomata far outside, arrays shorter than the count, huge cells.
    ModelState wild;
    start_up_model(wild);
    // Stomata at extreme coordinates, a count of 50 against arrays of 2, and a huge view must
    // still give a normal picture.
    set_stomata(wild, {-5, 2147483647}, {-2147483647 - 1, 2147483647}, {0.0, 2.0});
    wild.stomata.stoma_count = 50;
    PictureView huge;
    huge.size = ViewSize{2000000000, 2000000000};
    QCOMPARE(lattice_picture(wild, huge).pixel(100, 100), grey(127));
  }

  void lock_time_out_paints_and_then_tells_once() {
    ModelState m;
    start_up_model(m);
    std::timed_mutex lock;
    WindowSession session;
    LatticeView view(m, session, lock);
    // A 20 ms wait while the test holds the lock, so both renders time out.
    view.set_mutex_wait(std::chrono::milliseconds(20));
    lock.lock();
    const QImage image = view.render_picture();
    view.render_picture();
    lock.unlock();
    // The picture is still drawn from the model when the lock cannot be had.
    QCOMPARE(image.pixel(44, 12), grey(127));

    int boxes = 0;
    QString text, caption;
    QWidget* owner = &view;
    // Polls every 10 ms for a modal box, records it and clicks OK. Over 300 ms, exactly one box
    // appears for the two failed renders, with no parent.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++boxes;
        text = box->text();
        caption = box->windowTitle();
        owner = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
      }
    });
    closer.start(10);
    QTest::qWait(300);
    QCOMPARE(boxes, 1);
    QCOMPARE(text, QStringLiteral("Can't get mutex to repaint!!"));
    QCOMPARE(caption, QStringLiteral("Error"));
    QCOMPARE(owner, nullptr);
  }
};

QTEST_MAIN(RenderPictureTest)
#include "test_lattice_picture.moc"
