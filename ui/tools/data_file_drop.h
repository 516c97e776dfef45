// A data file dropped on the main window is loaded as "Load params" loads
// the file its open-file dialog returns.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QEvent;

namespace ombrisk {

class MainWindow;

class DataFileDrop : public QObject {
  Q_OBJECT

 public:
  // Takes drops on `window`; a child of it, so it goes with it.
  explicit DataFileDrop(MainWindow& window);

  // Acts as "Load params" with `path` chosen.
  void load_dropped_file(const QString& path);
  // The single local .dat file a drag carries, if that is what it carries.
  static std::optional<QString> dropped_data_file(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindow& window_;
};

}  // namespace ombrisk
