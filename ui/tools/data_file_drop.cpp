/*
 * Lets the main window load a parameter data file that is dragged onto it. The constructor
 * switches drops on and filters the window's own events. The filter accepts a drag only while
 * dropped_data_file finds exactly one local file with a .dat suffix. On a drop it defers
 * load_dropped_file to the event loop. That method swaps in a file chooser that answers with the
 * dropped path, runs the Load params command, and then puts back the chooser that calls
 * choose_data_file.
 */
#include "ui/tools/data_file_drop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/resources/command_ids.h"
#include "ui/window/file_chooser.h"
#include "ui/window/main_window.h"

namespace ombrisk {

DataFileDrop::DataFileDrop(MainWindow& window) : QObject(&window), window_(window) {
  window.setAcceptDrops(true);
  window.installEventFilter(this);
}

// Casts to QDropEvent, so pass only drag or drop events. For example, "run.DAT" passes, while two
// files, a remote URL or "run.txt" each give nullopt.
std::optional<QString> DataFileDrop::dropped_data_file(const QEvent& event) {
  const auto& drop = static_cast<const QDropEvent&>(event);
  const QMimeData* data = drop.mimeData();
  if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().constFirst();
  if (!url.isLocalFile()) return std::nullopt;
  const QString path = url.toLocalFile();
  if (QFileInfo(path).suffix().compare(QStringLiteral("dat"), Qt::CaseInsensitive) != 0) {
    return std::nullopt;
  }
  return path;
}

void DataFileDrop::load_dropped_file(const QString& path) {
  // "Load params" with this answer from its open-file dialog; the window's
  // own command keeps its rules, messages, title and menu states.
  window_.set_file_chooser([path](QWidget*) -> std::optional<QString> { return path; });
  // The command runs synchronously, so the temporary chooser answers only this one load.
  window_.handle_command(kCmdLoadParams);
  window_.set_file_chooser([](QWidget* owner) { return choose_data_file(owner); });
}

bool DataFileDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (dropped_data_file(*event)) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      // Returning true keeps the window from handling the drag itself.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::optional<QString> path = dropped_data_file(*event);
      if (!path) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      // After the drop has returned: the load may show a message box.
      QTimer::singleShot(0, this, [this, file = *path] { load_dropped_file(file); });
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace ombrisk
