#pragma once

namespace ombrisk {

// Before the offscreen platform starts: where it finds fonts. On Linux it
// asks fontconfig; on Windows it reads only the folder QT_QPA_FONTDIR names,
// so that is pointed at Windows' own fonts unless the user set it.
void find_fonts_for_offscreen_platform();

}  // namespace ombrisk
