/*
 * Adds save and open items to a menu and carries them out on the main window's model. Each item's
 * lambda asks its chooser for a path and, on a non-empty answer, calls save_state or open_state. A
 * save takes the model mutex with a time limit and writes the model, random generator and extras.
 * An open first stops the full-speed worker, then loads into the model and brings the window's
 * session, timer, enabled commands and the replaced_ callback into line with the new lattice. A
 * failure of either shows a message box and returns false.
 */
#include "ui/tools/state_file_actions.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <chrono>
#include <mutex>

#include "datafile/state_file.h"
#include "ui/dialogs/dimension_choice.h"
#include "ui/resources/command_ids.h"
#include "ui/window/main_window.h"
#include "ui/window/model_lock.h"

namespace ombrisk {

namespace {

const QString kErrorCaption = QStringLiteral("Error");
const QString kFilter = QStringLiteral("State files (*.npz)");

// As the paint waits: a stuck lock is reported rather than hung on.
constexpr std::chrono::milliseconds kLockWait{2000};

QString ask_save(QWidget* owner) {
  QFileDialog dialog(owner, QStringLiteral("Save state"), QString(), kFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("npz"));
  // A cancelled dialog returns an empty string, which the items take as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString ask_open(QWidget* owner) {
  return QFileDialog::getOpenFileName(owner, QStringLiteral("Open state"), QString(), kFilter);
}

}  // namespace

StateFileActions::StateFileActions(MainWindow& window, QMenu& menu, std::function<void()> replaced)
    : QObject(&window),
      window_(window),
      choose_save_(ask_save),
      choose_open_(ask_open),
      replaced_(std::move(replaced)) {
  menu.addSeparator();
  save_ = menu.addAction(QStringLiteral("Save state..."));
  open_ = menu.addAction(QStringLiteral("Open state..."));
  connect(save_, &QAction::triggered, this, [this] {
    // An empty chooser, set through set_save_chooser, acts as a cancel.
    const QString path = choose_save_ ? choose_save_(&window_) : QString();
    if (!path.isEmpty()) save_state(path);
  });
  connect(open_, &QAction::triggered, this, [this] {
    const QString path = choose_open_ ? choose_open_(&window_) : QString();
    if (!path.isEmpty()) open_state(path);
  });
}

bool StateFileActions::save_state(const QString& path) {
  const std::string name = path.toStdString();
  StateFileResult result;
  // When this succeeds, the mutex is held; the unique_lock below adopts it, and it is released at
  // the block's end, before any message box is shown.
  if (!lock_within(window_.model_mutex(), kLockWait)) {
    window_.show_message(QStringLiteral("The model is busy: the state was not saved."),
                         kErrorCaption, QMessageBox::Critical, nullptr);
    return false;
  }
  {
    std::unique_lock<std::timed_mutex> lock(window_.model_mutex(), std::adopt_lock);
    // The window keeps no seed or run record: the state names seed 0 and
    // counts the steps on its clock.
    StateExtras extras;
    extras.view = window_.session().view;
    extras.steps_run = window_.model().step;
    result = save_state_file(window_.model(), window_.random(), extras, name);
  }
  if (result.ok()) return true;
  window_.show_message(QString::fromStdString(state_file_error_text(result, name)), kErrorCaption,
                       QMessageBox::Critical, nullptr);
  return false;
}

bool StateFileActions::open_state(const QString& path) {
  // The state replaces the lattice the worker steps on.
  window_.stop_full_speed_and_wait();
  const std::string name = path.toStdString();
  // The window's own drawing size stays: it is the window's, not the run's.
  StateExtras extras;
  // No model lock is taken here; the load relies on the worker having been stopped above.
  const StateFileResult result = load_state_file(window_.model(), window_.random(), extras, name);
  // On failure, none of the session, timer or command updates below happen.
  if (!result.ok()) {
    window_.show_message(QString::fromStdString(state_file_error_text(result, name)),
                         kErrorCaption, QMessageBox::Critical, nullptr);
    return false;
  }
  WindowSession& session = window_.session();
  // The dimension choice follows the loaded lattice's width.
  session.dimension_choice = dimension_choice_for_side(window_.model().cols);
  window_.set_step_timer_interval(window_.model().display.timer_interval_ms);
  window_.lattice_rebuilt();
  // These commands are enabled whatever their state before the open.
  for (int id : {kCmdDimension, kCmdStomata, kCmdSetParams, kCmdDisplay})
    if (QAction* a = window_.action(id)) a->setEnabled(true);
  // The callback may be empty; then no tool is told.
  if (replaced_) replaced_();
  window_.request_repaint(true);
  return true;
}

}  // namespace ombrisk
