// What the window keeps beside the model: the data file name in its title,
// the chosen lattice size, the drawing size a data file carries, and the run
// flags.
#pragma once

#include <atomic>
#include <string>

#include "datafile/data_file.h"
#include "picture/lattice_picture.h"
#include "ui/dialogs/dimension_choice.h"

namespace ombrisk {

struct WindowSession {
  std::string data_file_name = "output.dat";
  int dimension_choice = kDimension100;
  ViewSize view;
  // Run flags, 0 or 1. The timer steps only while `paused` is 0; the
  // full-speed worker runs while `full_speed` is 1 and clears it to stop, so
  // that one is shared between the two threads.
  int paused = 1;
  std::atomic<int> full_speed{0};
  // 1 when the last Dimension or Stomata dialog closed with OK, 0 after Cancel.
  int dialog_accepted = 0;

  // The drawing size and run state as the picture shows them.
  PictureView picture_view() const {
    return PictureView{view, paused == 1, full_speed.load(std::memory_order_relaxed) == 1};
  }
};

}  // namespace ombrisk
