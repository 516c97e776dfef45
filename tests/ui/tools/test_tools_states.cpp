// "Save state..." and "Open state..." in the Tools menu: the window goes on
// from an opened state as the run that never stopped, keeps its own drawing
// size and file name, and a refused file leaves everything as it was.
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <vector>

#include "datafile/state_file.h"
#include "model/commands.h"
#include "model/run_steps.h"
#include "ui/dialogs/dimension_choice.h"
#include "ui/resources/command_ids.h"
#include "ui/tools/mean_p_plot_window.h"
#include "ui/tools/state_file_actions.h"
#include "ui/tools/tools_menu.h"
#include "ui/window/lattice_view.h"
#include "ui/window/main_window.h"

using namespace ombrisk;

namespace {

// Drives the Tools menu's state saving and opening on a shown main window. It checks that an
// opened state resumes the run bit for bit, keeps the window's own drawing size and data file
// name, and takes on a foreign lattice size, dimension choice and random state. It also checks
// that refused or cancelled files change nothing. Each test gets a fresh window from init, with
// messages caught by a sink instead of boxes and the file choosers replaced by lambdas, so no
// dialog opens. same_values compares the doubles by their bytes, so equal NaNs match, -0.0 differs
// from 0.0, and the resume check is exact.
bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

class TestToolsStates : public QObject {
  Q_OBJECT

 private:
  // Rebuilt in every init and dropped in cleanup, so each test starts from the start-up window;
  // tools is fetched again from install_tools each time.
  std::unique_ptr<MainWindow> w;
  ToolsController* tools = nullptr;
  // Filled in order by the message sink; tests read its size to count how many messages a command
  // produced.
  QStringList messages;
  // One temporary directory is shared by all tests of this object, so each test uses its own file
  // name.
  QTemporaryDir dir;

  // Steps through the window's command handler, so each step is the one the Step command makes,
  // including its grayed-out check.
  void steps(int count) {
    for (int i = 0; i < count; ++i) w->handle_command(kCmdStep);
  }

 private slots:
  void init() {
    messages.clear();
    w = std::make_unique<MainWindow>();
    // Only the text is kept; caption, icon and owner are tested in the main window test.
    w->set_message_sink([this](const QString& text, const QString&, QMessageBox::Icon, QWidget*) {
      messages << text;
    });
    tools = install_tools(*w);
    w->show();
    // Waits until the window is exposed, so later repaints really draw.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  }
  void cleanup() { w.reset(); }

  void the_window_goes_on_from_the_state_it_saved() {
    const QString file = dir.filePath(QStringLiteral("w.npz"));
    // Both choosers return the same path, so the open reads exactly what the save wrote.
    tools->state_files()->set_save_chooser([&](QWidget*) { return file; });
    tools->state_files()->set_open_chooser([&](QWidget*) { return file; });
    steps(7);
    tools->state_files()->save_action()->trigger();
    QVERIFY(messages.isEmpty());
    // The state is saved at step 7, then the run goes on to step 16 and its values become the
    // reference.
    steps(9);
    const std::vector<double> p_whole = w->model().p_current.values;
    const std::vector<double> j_whole = w->model().stomata.stoma_j;

    // The window's own things stay: its drawing size and data file name.
    w->session().view = ViewSize{500, 400};
    w->session().data_file_name = "mine.dat";
    tools->state_files()->open_action()->trigger();
    QVERIFY(messages.isEmpty());
    // Opening puts the model back at the saved step 7 and leaves the run paused.
    QCOMPARE(w->model().step, 7);
    QCOMPARE(w->session().paused, 1);
    QCOMPARE(w->session().view.width, 500);
    QCOMPARE(w->session().data_file_name, std::string("mine.dat"));
    // From step 7 nine more steps reach 16 again, which matches the reference only if every value
    // and the random state were restored.
    steps(9);
    QVERIFY(same_values(w->model().p_current.values, p_whole));
    QVERIFY(same_values(w->model().stomata.stoma_j, j_whole));
  }

  void a_state_from_elsewhere_sets_the_lattice_size() {
    ModelState m;
    Random r;
    // Builds a state apart from the window: started, resized to side 200, and run 25 steps, so it
    // differs from the window in size, step and random state.
    start_model(m, r, 4);
    resize_to_dimension(m, r, 200);
    run_steps(m, 25);
    const QString file = dir.filePath(QStringLiteral("s200.npz"));
    QVERIFY(save_state_file(m, r, {}, file.toStdString()).ok());
    steps(3);
    // Paints once before the open, so the open replaces a lattice the view has already drawn.
    w->lattice_view()->repaint();
    QVERIFY(tools->state_files()->open_state(file));
    QCOMPARE(w->model().rows, 200);
    QCOMPARE(w->model().step, 25);
    QCOMPARE(w->session().dimension_choice, dimension_choice_for_side(200));
    QCOMPARE(w->random().random_state, r.random_state);
    QVERIFY(w->action(kCmdDimension)->isEnabled());
  }

  void a_refused_state_changes_nothing() {
    steps(4);
    const std::vector<double> before = w->model().p_current.values;
    const QString file = dir.filePath(QStringLiteral("bad.npz"));
    QFile bad(file);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // A few bytes that are not a complete state file, so the open must refuse it.
    bad.write("PK\x05\x06 cut short");
    bad.close();
    QVERIFY(!tools->state_files()->open_state(file));
    QCOMPARE(messages.size(), 1);
    // The message names the file and adds its detail after a colon; on failure, QVERIFY2 prints
    // the actual text.
    QVERIFY2(messages[0].startsWith(QStringLiteral("Error in state file ") + file + ": "),
             qPrintable(messages[0]));
    QCOMPARE(w->model().step, 4);
    QVERIFY(same_values(w->model().p_current.values, before));

    // The folder does not exist, so the write fails and a second message is added.
    QVERIFY(!tools->state_files()->save_state(dir.filePath(QStringLiteral("no/such/s.npz"))));
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[1].startsWith(QStringLiteral("Cannot write file ")));
  }

  void a_cancelled_choice_does_nothing() {
    // An empty name from either chooser stands for a cancelled dialog.
    tools->state_files()->set_save_chooser([](QWidget*) { return QString(); });
    tools->state_files()->set_open_chooser([](QWidget*) { return QString(); });
    steps(2);
    tools->state_files()->save_action()->trigger();
    tools->state_files()->open_action()->trigger();
    // Step 2 shows the open did not run, and no messages shows cancelling is silent.
    QCOMPARE(w->model().step, 2);
    QVERIFY(messages.isEmpty());
  }
};

QTEST_MAIN(TestToolsStates)
#include "test_tools_states.moc"
