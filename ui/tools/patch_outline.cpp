/*
 * Finds the patches of p above the lattice mean, turns their borders into pixel line segments laid
 * out like the picture's cells, and shows those lines in a transparent child widget over the
 * lattice view. outline_patches labels the cells, then for each cell in a patch adds a segment on
 * every side whose neighbour has another label or lies off the lattice. The caller passes the
 * lines to PatchOverlay::set_lines, which fits the layer to the view and schedules a repaint.
 */
#include "ui/tools/patch_outline.h"

#include <QPainter>
#include <QPen>

#include "analysis/model_measures.h"
#include "analysis/patches.h"
#include "picture/picture_layout.h"

namespace ombrisk {

PatchOutline outline_patches(const ModelState& m, ViewSize view, bool with_lines) {
  PatchOutline out;
  // An empty p, or one whose size differs from the lattice, gives count 0 and no lines.
  if (m.p_current.empty() || m.p_current.rows != m.rows || m.p_current.cols != m.cols) return out;
  const analysis::Labelling l =
      analysis::label_patches(m.p_current.values.data(), m.rows, m.cols,
                              analysis::lattice_mean(m), analysis::Side::above);
  out.count = static_cast<std::int64_t>(l.sizes.size());
  const CellLayout layout = cell_layout(view.width, view.height, m.cols, m.rows);
  if (!with_lines || layout.cell_width < 2 || layout.cell_height < 2) return out;
  const int rows = m.rows, cols = m.cols;
  const auto label = [&](int r, int c) {
    // Off the lattice reads as label 0, the label of cells in no patch, so patches at the edge are
    // closed by border lines.
    if (r < 0 || r >= rows || c < 0 || c >= cols) return std::int32_t{0};
    return l.labels[static_cast<std::size_t>(r) * cols + c];
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::int32_t here = label(r, c);
      if (here == 0) continue;
      const PixelRect cell = cell_rect(layout, r, c);
      // Right and bottom less one, so each line stays inside its own cell's pixels.
      const int x0 = static_cast<int>(cell.left), x1 = static_cast<int>(cell.right) - 1;
      const int y0 = static_cast<int>(cell.top), y1 = static_cast<int>(cell.bottom) - 1;
      const int ym = y0 + layout.cell_height / 2;
      // A border between two patches is drawn by both cells, each on its own edge.
      if (label(r - 1, c) != here) out.lines.emplace_back(x0, y0, x1, y0);
      if (label(r + 1, c) != here) out.lines.emplace_back(x0, y1, x1, y1);
      // The columns beside touch the upper half of this cell with one
      // neighbour and the lower half with the next: rows r and r + 1 for an
      // even column, r - 1 and r for an odd one.
      const int upper = (c & 1) ? r - 1 : r;
      // Example: c = 3 (odd), r = 5 gives upper = 4, so the left column's rows 4 and 5 are
      // checked.
      if (label(upper, c - 1) != here) out.lines.emplace_back(x0, y0, x0, ym);
      if (label(upper + 1, c - 1) != here) out.lines.emplace_back(x0, ym, x0, y1);
      if (label(upper, c + 1) != here) out.lines.emplace_back(x1, y0, x1, ym);
      if (label(upper + 1, c + 1) != here) out.lines.emplace_back(x1, ym, x1, y1);
    }
  }
  return out;
}

PatchOverlay::PatchOverlay(QWidget* view) : QWidget(view) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(view->rect());
}

void PatchOverlay::set_lines(std::vector<QLine> lines) {
  lines_ = std::move(lines);
  // Re-fitted each time, since the view may have been resized since construction.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  update();
}

void PatchOverlay::paintEvent(QPaintEvent*) {
  if (lines_.empty()) return;
  QPainter painter(this);
  // Width 0 gives a cosmetic pen one pixel wide.
  painter.setPen(QPen(kColour, 0));
  painter.drawLines(lines_.data(), static_cast<int>(lines_.size()));
}

}  // namespace ombrisk
