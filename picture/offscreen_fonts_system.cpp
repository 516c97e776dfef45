// The offscreen platform finds the system's fonts by itself here.
#include "picture/offscreen_fonts.h"

namespace ombrisk {

void find_fonts_for_offscreen_platform() {}

}  // namespace ombrisk
