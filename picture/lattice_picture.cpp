// Drawing the client-area picture: cells, markers and legend bars written
// straight into a 32-bit image's lines, the texts with a painter.
#include "picture/lattice_picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/thread/thread_scratch.h"
#include "picture/grey_row.h"
#include "picture/levels.h"
#include "picture/picture_layout.h"

namespace ombrisk {

namespace {

// A grid that does not match the lattice size (caught mid-rebuild) draws no cells.
bool grid_matches(const ModelState& m) {
  // The size product is taken in 64 bits so rows x cols cannot overflow; both drawing paths index
  // p_current only after this passes.
  return m.rows > 0 && m.cols > 0 && m.p_current.rows == m.rows && m.p_current.cols == m.cols &&
         m.p_current.values.size() ==
             static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols);
}

// The smallest of stoma_count (negative taken as 0) and the three column lengths, so a table
// caught mid-change is never read past any vector. Example: stoma_count 10 with 8 entries in
// stoma_row gives 8.
std::size_t marker_count(const ModelState& m) {
  const StomaTable& t = m.stomata;
  std::size_t n = t.stoma_count > 0 ? static_cast<std::size_t>(t.stoma_count) : 0;
  n = std::min({n, t.stoma_col.size(), t.stoma_row.size(), t.stoma_j.size()});
  return n;
}

// Intersection with [0, width) x [0, height).
PixelRect clipped(PixelRect r, int width, int height) {
  // A rectangle wholly outside comes out with right <= left or bottom <= top, which empty()
  // reports. Example: left -3, right 2 gives 0 to 2.
  r.left = std::max<std::int64_t>(r.left, 0);
  r.top = std::max<std::int64_t>(r.top, 0);
  r.right = std::min<std::int64_t>(r.right, width);
  r.bottom = std::min<std::int64_t>(r.bottom, height);
  return r;
}

// One row's grey colours, kept for the next picture on the same thread.
struct RowColours {
  // Resized to the visible column count per picture; the vector's capacity stays with the thread,
  // so same-sized pictures reallocate nothing.
  std::vector<std::uint32_t> values;
};

// Direct access to the pixel lines of a 32-bit image, taken once per picture.
struct Pixels {
  // Must be made after any format conversion, since convertTo replaces the pixel data these
  // pointers reach.
  explicit Pixels(QImage& image)
      : bits(image.bits()),
        stride(image.bytesPerLine()),
        width(image.width()),
        height(image.height()) {}
  // stride is in bytes and lines may be padded past width x 4, so the byte pointer is offset
  // before the cast.
  std::uint32_t* line(std::int64_t y) const {
    return reinterpret_cast<std::uint32_t*>(bits + y * stride);
  }
  uchar* bits;
  qsizetype stride;
  int width;
  int height;
};

// Clipping first means a rectangle reaching past any edge writes only inside the image.
void fill_pixels(const Pixels& px, const PixelRect& rect, std::uint32_t pixel) {
  const PixelRect r = clipped(rect, px.width, px.height);
  if (r.empty()) return;
  for (std::int64_t y = r.top; y < r.bottom; ++y) {
    std::fill(px.line(y) + r.left, px.line(y) + r.right, pixel);
  }
}

// Cells, in one pass over the part of the lattice that can reach into the
// image: each lattice row's colours once, then its even columns on their pixel
// lines and its odd columns, half a cell higher, on theirs. With one-pixel-high
// cells both parities share their lines and a row is one contiguous run.
void write_cells(const Pixels& px, const ModelState& m, ViewSize view) {
  if (!grid_matches(m)) return;
  const CellLayout layout = cell_layout(view.width, view.height, m.cols, m.rows);
  const int cw = layout.cell_width;
  const int ch = layout.cell_height;
  const int width = px.width;
  const int height = px.height;
  // A cell size of 0 means the lattice is finer than the view; a width up to kLatticeLeft leaves
  // no room for column 0.
  if (cw <= 0 || ch <= 0 || width <= kLatticeLeft) return;

  // Rounded up so a partly visible last column is drawn and cut at the edge. Example: width 850,
  // cw 7: (810 + 6) / 7 = 116 columns; column 115 spans 845 to 852, cut at 850.
  const int visible_cols =
      static_cast<int>(std::min<std::int64_t>(m.cols, (std::int64_t{width} - kLatticeLeft + cw - 1) / cw));
  // Covers the row cut by the bottom edge; the per-parity line range below clamps anything past
  // it.
  const int visible_rows = static_cast<int>(std::min<std::int64_t>(m.rows, height / ch + 2));

  const LevelMap map = level_map(m.display.p_display_min, m.display.p_display_max);
  std::vector<std::uint32_t>& colours = thread_scratch<RowColours>().values;
  colours.resize(static_cast<std::size_t>(visible_cols));
  std::uint32_t* const c = colours.data();
  // True only when cell_height / 2 is 0: height 1 gives offset 8 for both parities, height 2 gives
  // 8 and 7.
  const bool shared_lines = column_y_offset(0, ch) == column_y_offset(1, ch);

  for (int r = 0; r < visible_rows; ++r) {
    // Each lattice row's colours are made once and reused on every pixel line of both parities.
    grey_row(m.p_current[r], visible_cols, map, c);
    for (int parity = 0; parity < (shared_lines ? 1 : 2); ++parity) {
      const std::int64_t top = static_cast<std::int64_t>(r) * ch + column_y_offset(parity, ch);
      const std::int64_t first = std::max<std::int64_t>(top, 0);
      const std::int64_t last = std::min<std::int64_t>(top + ch, height);
      // Shared lines draw columns 0, 1, 2, ...; otherwise parity p draws p, p + 2, ...
      const int k0 = shared_lines ? 0 : parity;
      const int dk = shared_lines ? 1 : 2;
      for (std::int64_t y = first; y < last; ++y) {
        std::uint32_t* line = px.line(y);
        // One-pixel cells: each colour is one pixel, and visible_cols is at most width -
        // kLatticeLeft, so the writes stay on the line.
        if (cw == 1) {
          std::uint32_t* out = line + kLatticeLeft;
          if (dk == 1) {
            std::copy(c, c + visible_cols, out);
          } else {
            for (int k = k0; k < visible_cols; k += 2) out[k] = c[k];
          }
          continue;
        }
        for (int k = k0; k < visible_cols; k += dk) {
          const std::int64_t left = kLatticeLeft + static_cast<std::int64_t>(k) * cw;
          // Wider cells fill cw pixels, the rightmost cut at the image width.
          std::fill(line + left, line + std::min<std::int64_t>(left + cw, width), c[k]);
        }
      }
    }
  }
}

// Markers go after the cells so they lie on top. The 256 opaque ramp pixels are made once per
// picture, not once per marker.
void write_markers(const Pixels& px, const ModelState& m, ViewSize view) {
  const CellLayout layout = cell_layout(view.width, view.height, m.cols, m.rows);
  const LevelMap map = level_map(m.display.j_display_min, m.display.j_display_max);
  std::array<std::uint32_t, 256> ramp;
  for (int w = 0; w < 256; ++w) ramp[w] = kOpaque | rgb_value(j_colour_ramp(w));
  const StomaTable& t = m.stomata;
  const std::size_t n = marker_count(m);
  for (std::size_t i = 0; i < n; ++i) {
    fill_pixels(px, marker_rect(layout, t.stoma_row[i], t.stoma_col[i]),
                ramp[j_colour_index(t.stoma_j[i], map)]);
  }
}

// Bar i takes ramp colour i, the same ramp the markers use; the 256 two-pixel bars run from y 150
// to 662.
void write_legend_bars(const Pixels& px) {
  for (int i = 0; i < kLegendBars; ++i) {
    fill_pixels(px, legend_bar_rect(i), kOpaque | rgb_value(j_colour_ramp(i)));
  }
}

// The three formats whose pixels are 32-bit words, which the direct writes fill with opaque
// values.
bool is_32_bit(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

// For the painter: a rectangle limited to the painter's window, or empty.
QRect painter_rect(const PixelRect& rect, const QRect& window) {
  // QRect's right() and bottom() are inclusive, hence the + 1 to match PixelRect's excluded edges.
  // Example: a window 850 wide has right() 849, giving 850. The clamped values fit in int.
  PixelRect r = rect;
  r.left = std::max<std::int64_t>(r.left, window.left());
  r.top = std::max<std::int64_t>(r.top, window.top());
  r.right = std::min<std::int64_t>(r.right, std::int64_t{window.right()} + 1);
  r.bottom = std::min<std::int64_t>(r.bottom, std::int64_t{window.bottom()} + 1);
  if (r.empty()) return {};
  return QRect(static_cast<int>(r.left), static_cast<int>(r.top),
               static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
}

QColor to_qcolor(Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace

void render_lattice_picture(QImage& image, const ModelState& m, const PictureView& view,
                            int client_height, int text_height, const QFont& font) {
  // A null image is left as it is.
  if (image.isNull()) return;
  if (!is_32_bit(image.format())) image.convertTo(QImage::Format_RGB32);
  image.fill(Qt::white);
  const Pixels px(image);
  write_cells(px, m, view.size);
  write_markers(px, m, view.size);
  write_legend_bars(px);
  // The painter is opened only after every direct pixel write, and the texts go last so their
  // white boxes cover what lies beneath.
  QPainter painter(&image);
  painter.setFont(font);
  draw_lattice_texts(painter, m, view, client_height, text_height);
}

// Walks every cell, not only the visible ones; cells clipped to nothing, including the zero-size
// cells of a too-fine lattice, are skipped.
void paint_lattice_picture(QPainter& painter, const ModelState& m, const PictureView& view,
                           int client_height, int text_height) {
  const QRect window = painter.window();
  painter.fillRect(window, Qt::white);
  const CellLayout layout = cell_layout(view.size.width, view.size.height, m.cols, m.rows);

  if (grid_matches(m)) {
    const LevelMap map = level_map(m.display.p_display_min, m.display.p_display_max);
    for (int r = 0; r < m.rows; ++r) {
      for (int k = 0; k < m.cols; ++k) {
        const QRect rect = painter_rect(cell_rect(layout, r, k), window);
        if (rect.isEmpty()) continue;
        const int g = grey_level(m.p_current[r][k], map);
        painter.fillRect(rect, QColor(g, g, g));
      }
    }
  }

  const LevelMap j_map = level_map(m.display.j_display_min, m.display.j_display_max);
  const StomaTable& t = m.stomata;
  const std::size_t n = marker_count(m);
  for (std::size_t i = 0; i < n; ++i) {
    const QRect rect = painter_rect(marker_rect(layout, t.stoma_row[i], t.stoma_col[i]), window);
    if (rect.isEmpty()) continue;
    painter.fillRect(rect, to_qcolor(j_colour_ramp(j_colour_index(t.stoma_j[i], j_map))));
  }

  for (int i = 0; i < kLegendBars; ++i) {
    painter.fillRect(painter_rect(legend_bar_rect(i), window), to_qcolor(j_colour_ramp(i)));
  }

  draw_lattice_texts(painter, m, view, client_height, text_height);
}

void draw_lattice_texts(QPainter& painter, const ModelState& m, const PictureView& view,
                        int client_height, int text_height) {
  // save and restore leave the caller's pen as it was.
  painter.save();
  const QFontMetrics metrics = painter.fontMetrics();
  const auto draw = [&](int x, int top, const std::string& text, const QColor& colour) {
    // The texts are byte strings from c_format, read as Latin-1.
    const QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // The box is as wide as the text's advance, trailing blanks included, and text_height high;
    // the baseline sits ascent below its top.
    painter.fillRect(QRect(x, top, metrics.horizontalAdvance(s), text_height), Qt::white);
    painter.setPen(colour);
    painter.drawText(QPoint(x, top + metrics.ascent()), s);
  };

  draw(kLegendLabelX, legend_low_label_y(text_height),
       legend_label_text(m.display.j_display_min), Qt::black);
  draw(kLegendLabelX, kLegendHighLabelY, legend_label_text(m.display.j_display_max), Qt::black);

  const int y = status_line_y(client_height, text_height);
  draw(kStatusX[0], y, status_word(view.paused ? 1 : 0, view.full_speed ? 1 : 0),
       QColor(255, 0, 0));
  draw(kStatusX[1], y, mean_p_text(m.mean_p), Qt::black);
  draw(kStatusX[2], y, min_p_text(m.display.p_display_min), Qt::black);
  draw(kStatusX[3], y, max_p_text(m.display.p_display_max), Qt::black);
  draw(kStatusX[4], y, step_text(m.step), Qt::black);
  // Only where the leaf is not uniform: a uniform leaf's line is as it was.
  if (const char* note = leaf_note_text(view.heterogeneous, view.noisy)) {
    draw(kLeafNoteX, y, note, Qt::black);
  }
  painter.restore();
}

// noisy is any nonzero standard deviation, compared exactly.
void note_leaf(PictureView& view, const ModelState& m) {
  view.heterogeneous = m.variation.stomata_vary() || m.variation.cells_vary();
  view.noisy = m.params.j_noise_sd != 0.0;
}

// Only the fields the drawing reads are copied; params and variation are not, so note_leaf must be
// given the full model, not this copy. assign reuses to's capacity.
void copy_picture_fields(const ModelState& from, ModelState& to) {
  to.rows = from.rows;
  to.cols = from.cols;
  to.cell_count = from.cell_count;
  to.p_current.rows = from.p_current.rows;
  to.p_current.cols = from.p_current.cols;
  to.p_current.values.assign(from.p_current.values.begin(), from.p_current.values.end());
  to.step = from.step;
  to.mean_p = from.mean_p;
  const StomaTable& st = from.stomata;
  to.stomata.stoma_count = st.stoma_count;
  to.stomata.stoma_col.assign(st.stoma_col.begin(), st.stoma_col.end());
  to.stomata.stoma_row.assign(st.stoma_row.begin(), st.stoma_row.end());
  to.stomata.stoma_j.assign(st.stoma_j.begin(), st.stoma_j.end());
  to.display = from.display;
}

QImage lattice_picture(const ModelState& m, const PictureView& view, const QFont& font) {
  // The probe gives the font metrics a paint device, so the text height is measured at an image's
  // resolution rather than the screen's.
  QImage probe(1, 1, QImage::Format_RGB32);
  const int text_height = QFontMetrics(font, &probe).height();
  const int client_height = kClientHeightAboveStatus + text_height;
  QImage image(kClientWidth, client_height, QImage::Format_RGB32);
  render_lattice_picture(image, m, view, client_height, text_height, font);
  return image;
}

}  // namespace ombrisk
