// The patches on the picture: their borders follow the hexagonal cells as
// the picture draws them, "Outline patches" draws them over the lattice view,
// and the plot window's patch series counts them.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QtTest>
#include <cmath>
#include <memory>

#include "analysis/model_measures.h"
#include "analysis/patches.h"
#include "picture/picture_layout.h"
#include "ui/resources/command_ids.h"
#include "ui/tools/mean_p_plot_window.h"
#include "ui/tools/patch_outline.h"
#include "ui/tools/tools_menu.h"
#include "ui/window/lattice_view.h"
#include "ui/window/main_window.h"

using namespace ombrisk;

namespace {

// A 4 x 4 lattice drawn in 200 x 200 pixel cells, p 0 but on `cells`.
ModelState small_lattice(std::initializer_list<std::pair<int, int>> cells) {
  ModelState m;
  m.rows = m.cols = 4;
  m.stomata.stoma_count = 0;
  reset_lattice(m);
  allocate_stoma_table(m);
  for (const auto& [r, c] : cells) m.p_current[r][c] = 1.0;
  return m;
}

int count_colour(const QImage& image, QColor colour) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) n += rgb.pixel(x, y) == colour.rgb();
  return n;
}

}  // namespace

class TestToolsPatches : public QObject {
  Q_OBJECT

  std::unique_ptr<MainWindow> w;
  ToolsController* tools = nullptr;

  void step_and_paint(int count) {
    for (int i = 0; i < count; ++i) {
      w->handle_command(kCmdStep);
      w->lattice_view()->repaint();
    }
  }

 private slots:
  void init() {
    w = std::make_unique<MainWindow>();
    tools = install_tools(*w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  }
  void cleanup() { w.reset(); }

  void borders_follow_the_hexagonal_cells() {
    // One cell: its rectangle, the sides in halves (a neighbour each).
    PatchOutline one = outline_patches(small_lattice({{1, 1}}), ViewSize{});
    QCOMPARE(one.count, std::int64_t{1});
    QCOMPARE(one.lines.size(), std::size_t{6});
    const PixelRect cell = cell_rect(cell_layout(800, 800, 4, 4), 1, 1);
    QRect bounds;
    for (const QLine& l : one.lines) bounds |= QRect(l.p1(), l.p2()).normalized();
    QCOMPARE(bounds, QRect(QPoint(int(cell.left), int(cell.top)),
                           QPoint(int(cell.right) - 1, int(cell.bottom) - 1)));
    // Two cells of a column share no border; nor do an odd column's cell and
    // the even column's cell to its lower right, which are neighbours.
    QCOMPARE(outline_patches(small_lattice({{1, 1}, {2, 1}}), ViewSize{}).lines.size(),
             std::size_t{10});
    const PatchOutline side = outline_patches(small_lattice({{1, 1}, {1, 2}}), ViewSize{});
    QCOMPARE(side.count, std::int64_t{1});
    QCOMPARE(side.lines.size(), std::size_t{10});
    // (0, 1) and (1, 2) are not neighbours: two patches, all twelve borders.
    const PatchOutline apart = outline_patches(small_lattice({{0, 1}, {1, 2}}), ViewSize{});
    QCOMPARE(apart.count, std::int64_t{2});
    QCOMPARE(apart.lines.size(), std::size_t{12});
    QVERIFY(outline_patches(small_lattice({{0, 1}, {1, 2}}), ViewSize{}, false).lines.empty());
  }

  void outline_patches_draws_over_the_view_until_turned_off() {
    QCOMPARE(tools->menu()->actions().at(3), tools->outline_action());  // after "Mean p plot"
    QVERIFY(tools->outline_action()->isCheckable());
    step_and_paint(5);
    const int before = count_colour(w->grab().toImage(), PatchOverlay::kColour);
    tools->outline_action()->setChecked(true);
    w->lattice_view()->repaint();
    QCoreApplication::processEvents();
    const PatchOutline expected = outline_patches(w->model(), w->session().view);
    QVERIFY(expected.count > 0);
    QCOMPARE(tools->patch_overlay()->lines(), expected.lines);
    QVERIFY(count_colour(w->grab().toImage(), PatchOverlay::kColour) > before + 100);
    // Clicks still reach the view: the layer lets them through.
    QVERIFY(tools->patch_overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

    tools->outline_action()->setChecked(false);
    QCoreApplication::processEvents();
    QVERIFY(tools->patch_overlay()->lines().empty());
    QCOMPARE(count_colour(w->grab().toImage(), PatchOverlay::kColour), before);
  }

  void plot_counts_patches_while_their_box_is_checked() {
    step_and_paint(2);
    QVERIFY(std::isnan(tools->plot_window()->series().points().back().patch_count));
    tools->plot_window()->series_box(LeafSeries::patch_count)->setChecked(true);
    step_and_paint(3);
    const MeanPPoint& last = tools->plot_window()->series().points().back();
    QCOMPARE(last.step, w->model().step);
    const analysis::Labelling l = analysis::label_patches(
        w->model().p_current.values.data(), w->model().rows, w->model().cols,
        analysis::lattice_mean(w->model()), analysis::Side::above);
    QCOMPARE(last.patch_count, double(l.sizes.size()));
    QVERIFY(last.patch_count > 0);
  }
};

QTEST_MAIN(TestToolsPatches)
#include "test_tools_patches.moc"
