// Every question, message box and dialog of the program opens above every other window of the
// program, the robot window and the search window (which stay on top) included, and takes the
// keyboard focus: read from a real window manager's stacking order and active window.
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/ReplaceU.h"
#include "ide/SearchU.h"
#include "ide/app/tests/RobotWindowProbe.h"
#include "ide/tests/IdeTestSupport.h"
#include "platform/Cp1256.h"

namespace kv::ide::test {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root() {
  xcb_connection_t* c = Connection();
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t Atom(const char* name) {
  xcb_connection_t* c = Connection();
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// A property of the root window that holds windows (the window manager's lists).
std::vector<xcb_window_t> RootWindows(const char* property) {
  xcb_connection_t* c = Connection();
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(), Atom(property), XCB_ATOM_WINDOW, 0, 4096), nullptr);
  std::vector<xcb_window_t> windows;
  if (reply) {
    const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    windows.assign(data, data + xcb_get_property_value_length(reply) / 4);
    std::free(reply);
  }
  return windows;
}

// Runs a window manager on the tests' X server for as long as it lives. It says it is there
// before it has finished starting, and a window shown meanwhile may never be managed: it is
// ready once it runs the command it is given to run after starting.
class TWindowManager {
 public:
  TWindowManager() {
    const QString ready = folder_.filePath(QStringLiteral("ready"));
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(QStringLiteral("openbox"),
                   {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                    QStringLiteral("touch ") + ready});
    started_ = folder_.isValid() && process_.waitForStarted(10000) &&
               QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 20000) &&
               !RootWindows("_NET_SUPPORTING_WM_CHECK").empty();
  }
  ~TWindowManager() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
  }
  bool Started() const { return started_; }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  bool started_ = false;
};

class DialogStackingTest : public IdeWindowTest {
 protected:
  void SetUp() override {
    IdeWindowTest::SetUp();
    ASSERT_NE(Connection(), nullptr) << "the tests run on an X server";
    wm_ = std::make_unique<TWindowManager>();
    ASSERT_TRUE(wm_->Started()) << "no window manager: install openbox (tools/packages.txt)";
    robot_ = std::make_unique<TRobotWindowProbe>();
    UseQtFileDialogs();
    window_->SetRobot(&robot_->Ops(), robot_->Window());
    window_->resize(800, 600);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    module_ = NewFile("prog.kvr", "Main\n i := 0;\n While True Do\n  Sleep(5);\n EndWhile\nEnd;\n");
    ASSERT_TRUE(window_->OpenFile(module_));
    // The robot window and the search window, both on top of the code window.
    robot_->Window()->show();
    window_->SearchMenu();
    for (QWidget* onTop : {robot_->Window(), static_cast<QWidget*>(window_->SearchForm())})
      ASSERT_TRUE(QTest::qWaitFor([&] { return Stacked(onTop) > Stacked(window_.get()); }, 20000))
          << onTop->objectName().toStdString() << " is not above the code window";
  }
  void TearDown() override {
    ::chmod(module_.c_str(), 0644);
    if (window_ && window_->Running()) {
      answers_.Answer({"Yes"});
      window_->StopCompile();
    }
    window_.reset();
    robot_.reset();
    wm_.reset();
    IdeWindowTest::TearDown();
  }

  // Where the window stands in the window manager's stacking order (bottom first), -1 if it is
  // not there.
  static int Stacked(QWidget* window) {
    const std::vector<xcb_window_t> order = RootWindows("_NET_CLIENT_LIST_STACKING");
    const auto id = xcb_window_t(window->winId());
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == id) return int(i);
    return -1;
  }

  // Dialog stands above the code, robot and search windows and is the active window. Waits for
  // the window manager; records what it found.
  void ExpectOnTopAndFocused(QWidget* dialog, const char* what) {
    SCOPED_TRACE(what);
    const bool onTop = QTest::qWaitFor(
        [&] {
          const int at = Stacked(dialog);
          return at >= 0 && at > Stacked(robot_->Window()) && at > Stacked(window_->SearchForm()) &&
                 at > Stacked(window_.get());
        },
        10000);
    EXPECT_TRUE(onTop) << "the dialog at " << Stacked(dialog) << ", the robot window at "
                       << Stacked(robot_->Window()) << ", the search window at "
                       << Stacked(window_->SearchForm());
    const bool focused = QTest::qWaitFor(
        [&] {
          const std::vector<xcb_window_t> active = RootWindows("_NET_ACTIVE_WINDOW");
          return !active.empty() && active[0] == xcb_window_t(dialog->winId()) &&
                 QGuiApplication::focusWindow() == dialog->windowHandle();
        },
        10000);
    EXPECT_TRUE(focused) << "the dialog does not have the keyboard focus";
    ++checked_;
  }

  // Checks the next message box when it shows, then answers it with Button.
  void CheckBox(const char* what, const char* button) {
    answers_.Answer({button});
    answers_.OpenUntil = [this, what] {
      ExpectOnTopAndFocused(QApplication::activeModalWidget(), what);
      return true;
    };
  }

  // Checks the next dialog that is no message box when it shows, then closes it with Close.
  void CheckDialog(const char* what, std::function<void(QWidget*)> close) {
    QTimer* poll = polls_.emplace_back(std::make_unique<QTimer>()).get();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [this, what, close, poll] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || !dialog->isVisible() || dynamic_cast<widgets::TMessageForm*>(dialog)) return;
      poll->stop();
      ExpectOnTopAndFocused(dialog, what);
      close(dialog);
    });
    poll->start();
  }

  std::unique_ptr<TWindowManager> wm_;
  std::unique_ptr<TRobotWindowProbe> robot_;
  std::string module_;
  int checked_ = 0;
  std::vector<std::unique_ptr<QTimer>> polls_;
};

TEST_F(DialogStackingTest, EveryBoxOpensAboveTheWindowsThatStayOnTopAndTakesTheFocus) {
  // Esc during a run: the stop question.
  window_->CompileAndRun();
  ASSERT_TRUE(window_->Running());
  CheckBox("the stop question", "No");
  window_->StopCompile();
  answers_.Answer({"Yes"});
  window_->StopCompile();
  ASSERT_FALSE(window_->Running());

  // Ctrl+W on a modified module: the save question.
  window_->ActiveEditor()->SetModified(true);
  CheckBox("the save-changes question", "Cancel");
  window_->CloseActivePage();

  // The replace window, then its question, with the search window showing.
  window_->ActiveEditor()->SetCaretXY({1, 1});
  window_->SetReplaceState(true, true);
  CheckDialog("the replace window", [](QWidget* dialog) {
    auto* form = dynamic_cast<TReplaceForm*>(dialog);
    ASSERT_NE(form, nullptr);
    form->ComboBox1()->setEditText("Sleep");
    form->ComboBox3()->setEditText("Sleep");
    form->Button1Click();
  });
  CheckBox("the replace question", "Cancel");
  window_->ReplaceMenu();

  // The search window's own notice.
  window_->SearchForm()->ComboBox1()->setEditText("nowhere");
  CheckBox("the not-found notice", "OK");
  window_->SearchForm()->Button1Click();

  // The read-only notice.
  ASSERT_EQ(::chmod(module_.c_str(), 0444), 0);
  CheckBox("the read-only notice", "OK");
  window_->ReadOnly();

  // Qt's own file dialog and the about window.
  CheckDialog("the save dialog", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  window_->SaveAs();
  CheckDialog("the about window", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  window_->N12Click();

  EXPECT_EQ(checked_, 8);
  EXPECT_EQ(answers_.Pending(), 0u);
}

}  // namespace
}  // namespace kv::ide::test
