/*
 * Starts a Qt Gui application on the offscreen platform when the process has none, and draws the
 * window's client area for a model into a new image. An OffscreenGui must exist before
 * window_picture runs, since the font and screen come from the running application. Qt's critical
 * and fatal messages go to standard error; lower ones are dropped.
 */
#include "picture/offscreen_picture.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <string>

#include "picture/lattice_picture.h"
#include "picture/offscreen_fonts.h"

namespace ombrisk {

namespace {

// Every OffscreenGui constructor sets this, even when an application already exists, so the latest
// program name prefixes each message.
std::string message_prefix = "ombrisk";

void qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  // Debug, info and warning messages stop here.
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  std::fprintf(stderr, "%s: %s\n", message_prefix.c_str(), qPrintable(text));
}

}  // namespace

struct OffscreenGui::App {
  // argv[0] points into name, which is declared before app and so outlives the application that
  // keeps the argument array.
  explicit App(const char* program_name) : name(program_name) {
    argv[0] = name.data();
    qInstallMessageHandler(qt_message);
    // The locale is read before Qt starts and put back after it, so Qt's change does not last.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    const std::string saved_locale = locale ? locale : "C";
    // Both the platform and the font folder must be in the environment before the application is
    // made, which reads them once.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    find_fonts_for_offscreen_platform();
    app = std::make_unique<QGuiApplication>(argc, argv);
    std::setlocale(LC_ALL, saved_locale.c_str());
  }

  std::string name;
  int argc = 1;
  char* argv[2] = {nullptr, nullptr};
  std::unique_ptr<QGuiApplication> app;
};

OffscreenGui::OffscreenGui(const char* program_name) {
  message_prefix = program_name;
  // An existing application is used as it is: app_ stays empty and the destructor deletes nothing.
  if (QCoreApplication::instance() == nullptr) app_ = std::make_unique<App>(program_name);
}

OffscreenGui::~OffscreenGui() = default;

QImage window_picture(const ModelState& m, const PictureView& view) {
  const QFont font = QGuiApplication::font();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the picture assumes 96 dots per inch.
  const int dpi_x = screen ? qRound(screen->logicalDotsPerInchX()) : 96;
  const int dpi_y = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
  const int text_height = QFontMetrics(font).height();
  const int client_height = kClientHeightAboveStatus + text_height;
  QImage image(kClientWidth, client_height, QImage::Format_RGB32);
  // Inches to metres: 96 / 0.0254 = 3779.5, rounded to 3780.
  image.setDotsPerMeterX(qRound(dpi_x / 0.0254));
  image.setDotsPerMeterY(qRound(dpi_y / 0.0254));
  // A copy, so the caller's view keeps its own leaf flags.
  PictureView noted = view;
  note_leaf(noted, m);
  render_lattice_picture(image, m, noted, client_height, text_height, font);
  return image;
}

}  // namespace ombrisk
