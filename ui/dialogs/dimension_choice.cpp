/*
 * Maps the Dimension dialog's five radio-button ids to lattice sides and back, in matching pairs,
 * so 1020 gives 200 and 200 gives 1020.
 */
#include "ui/dialogs/dimension_choice.h"

namespace ombrisk {

int dimension_side(int dimension_choice) {
  switch (dimension_choice) {
    case kDimension50: return 50;
    case kDimension100: return 100;
    case kDimension200: return 200;
    case kDimension400: return 400;
    case kDimension800: return 800;
    default: return 0;
  }
}

int dimension_choice_for_side(int side) {
  switch (side) {
    case 50: return kDimension50;
    case 100: return kDimension100;
    case 200: return kDimension200;
    case 400: return kDimension400;
    case 800: return kDimension800;
    // 0 matches none of the five ids, so it marks a side with no choice.
    default: return 0;
  }
}

}  // namespace ombrisk
