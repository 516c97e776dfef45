// The patches of the lattice outlined on the picture: the patches of p above
// the lattice's mean (six-neighbour connectivity, as ombrisk-batch's
// patch_count counts them), their borders as line segments in the picture's
// pixels, and a transparent layer over the lattice view that draws them.
#pragma once

#include <QColor>
#include <QLine>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "datafile/data_file.h"
#include "model/model_state.h"

namespace ombrisk {

struct PatchOutline {
  std::int64_t count = 0;    // patches
  std::vector<QLine> lines;  // every border between a patch and what is not in it
};

// The model's patches and their borders, drawn as the picture draws cells
// (odd columns half a cell higher). Cells narrower or lower than 2 pixels
// give the count without lines. `view` is the drawing's size. Read under the
// model lock.
PatchOutline outline_patches(const ModelState& m, ViewSize view, bool with_lines = true);

// Drawn over the view it is a child of, passing every mouse event through.
class PatchOverlay : public QWidget {
 public:
  static inline const QColor kColour{255, 0, 255};

  explicit PatchOverlay(QWidget* view);
  void set_lines(std::vector<QLine> lines);
  const std::vector<QLine>& lines() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QLine> lines_;
};

}  // namespace ombrisk
