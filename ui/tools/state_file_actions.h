// "Save state..." and "Open state..." of the Tools menu: the whole model in a
// state file, and a run opened from one that goes on where it stood (the
// window keeps its own drawing size, data file name and run flags).
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace ombrisk {

class MainWindow;

class StateFileActions : public QObject {
  Q_OBJECT

 public:
  // Adds the two items to `menu`. `replaced` is called after a state was
  // opened, for the tools that follow the run (the plot, a recording).
  StateFileActions(MainWindow& window, QMenu& menu, std::function<void()> replaced);

  // Where the items ask for a file; dialogs unless replaced (tests). An empty
  // answer means cancelled.
  using PathChooser = std::function<QString(QWidget* owner)>;
  void set_save_chooser(PathChooser chooser) { choose_save_ = std::move(chooser); }
  void set_open_chooser(PathChooser chooser) { choose_open_ = std::move(chooser); }

  QAction* save_action() const { return save_; }
  QAction* open_action() const { return open_; }

  // The items' work once a file is chosen; false (after a message) when it
  // failed. A save takes the model between two steps, also while the
  // full-speed run goes on; an open ends that run first.
  bool save_state(const QString& path);
  bool open_state(const QString& path);

 private:
  MainWindow& window_;
  QAction* save_ = nullptr;
  QAction* open_ = nullptr;
  PathChooser choose_save_;
  PathChooser choose_open_;
  std::function<void()> replaced_;
};

}  // namespace ombrisk
