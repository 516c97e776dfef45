// Qt's offscreen platform on Windows reads fonts from one folder only.
#include <QByteArray>
#include <QtGlobal>

#include "picture/offscreen_fonts.h"

namespace ombrisk {

void find_fonts_for_offscreen_platform() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) return;
  QByteArray windows = qgetenv("SystemRoot");
  if (windows.isEmpty()) windows = qgetenv("WINDIR");
  if (windows.isEmpty()) return;
  qputenv("QT_QPA_FONTDIR", windows + "\\Fonts");
}

}  // namespace ombrisk
