// Every question, message box and dialog of the program stands above every other window of the
// program for as long as it is open, the robot window and the search window (which stay on top)
// included, whatever is shown, made full screen or clicked around it, and has the keyboard focus:
// read from a real window manager's stacking order and active window.
#include <sys/stat.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/ReplaceU.h"
#include "ide/SearchU.h"
#include "ide/app/tests/RobotWindowProbe.h"
#include "ide/tests/IdeTestSupport.h"
#include "lang/RobotOps.h"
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

// Clicks the left button at a point of the screen as the user does: through the X server's test
// extension, so that the window manager sees the click too (it raises and focuses the window
// clicked).
bool ClickScreen(QPoint at) {
  xcb_connection_t* c = Connection();
  static xcb_extension_t xtest = {"XTEST", 0};
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xtest);
  if (!ext || !ext->present) return false;
  // FakeInput: type, detail, time, root, x, y (xtest.xml).
  struct TFakeInput {
    uint8_t major, minor;
    uint16_t length;
    uint8_t type, detail;
    uint8_t pad0[2];
    uint32_t time;
    xcb_window_t root;
    uint8_t pad1[8];
    int16_t x, y;
    uint8_t pad2[7];
    uint8_t device;
  };
  static_assert(sizeof(TFakeInput) == 36);
  const auto send = [&](uint8_t type, uint8_t detail) {
    TFakeInput request{};
    request.type = type;
    request.detail = detail;
    request.root = Root();
    request.x = int16_t(at.x());
    request.y = int16_t(at.y());
    // The first two parts are xcb's own.
    iovec parts[3] = {{}, {}, {&request, sizeof request}};
    const xcb_protocol_request_t protocol = {1, &xtest, 2, 1};
    xcb_send_request(c, 0, parts + 2, &protocol);
  };
  send(XCB_MOTION_NOTIFY, 0);
  send(XCB_BUTTON_PRESS, 1);
  send(XCB_BUTTON_RELEASE, 1);
  xcb_flush(c);
  return true;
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
 public:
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
  static int Stacked(const QWidget* window) {
    const std::vector<xcb_window_t> order = RootWindows("_NET_CLIENT_LIST_STACKING");
    const auto id = xcb_window_t(window->winId());
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == id) return int(i);
    return -1;
  }
  static bool Active(const QWidget* window) {
    const std::vector<xcb_window_t> active = RootWindows("_NET_ACTIVE_WINDOW");
    return !active.empty() && active[0] == xcb_window_t(window->winId());
  }
  // The program's windows on screen other than Box, and where each stands.
  static std::string OthersAbove(const QWidget* box) {
    std::string above;
    const int at = Stacked(box);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != box && w->isVisible() && w->windowType() != Qt::ToolTip &&
          w->windowType() != Qt::Popup && Stacked(w) > at)
        above += w->objectName().toStdString() + " ";
    return above;
  }

  // Box stands above every other window of the program and has the keyboard focus. Waits for
  // the window manager; records what it found.
  void ExpectOnTopAndFocused(QWidget* box) {
    const bool onTop =
        QTest::qWaitFor([&] { return Stacked(box) >= 0 && OthersAbove(box).empty(); }, 10000);
    EXPECT_TRUE(onTop) << "above the box: " << OthersAbove(box);
    const bool focused = QTest::qWaitFor(
        [&] { return Active(box) && QGuiApplication::focusWindow() == box->windowHandle(); },
        10000);
    EXPECT_TRUE(focused) << "the box does not have the keyboard focus";
    ++checked_;
  }

  // While the box is open: what comes over it, then the check.
  void WhileOpen(QWidget* box) {
    if (over_) over_(box);
    ExpectOnTopAndFocused(box);
  }

  // Checks the next message box when it shows, then answers it with Button.
  void CheckBox(const char* button) {
    answers_.Answer({button});
    answers_.OpenUntil = [this] {
      WhileOpen(QApplication::activeModalWidget());
      return true;
    };
  }

  // Runs Act on the next modal window that is no message box when it shows.
  void OnDialog(std::function<void(QWidget*)> act) {
    QTimer* poll = polls_.emplace_back(std::make_unique<QTimer>()).get();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [act, poll] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || !dialog->isVisible() || dynamic_cast<widgets::TMessageForm*>(dialog)) return;
      poll->stop();
      act(dialog);
    });
    poll->start();
  }
  // Checks the next dialog that is no message box when it shows, then cancels it.
  void CheckDialog() {
    OnDialog([this](QWidget* dialog) {
      WhileOpen(dialog);
      static_cast<QDialog*>(dialog)->reject();
    });
  }

  void ShowRobot() {
    robot_->Window()->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Stacked(robot_->Window()) > Stacked(window_.get()); }, 10000))
        << "the robot window is not above the code window";
  }
  void ShowSearch() {
    window_->SearchMenu();
    // It asks for the focus as it shows; the request is answered before anything else is done.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return Stacked(window_->SearchForm()) > Stacked(window_.get()) &&
                 Active(window_->SearchForm());
        },
        10000))
        << "the search window is not above the code window";
  }
  // A click into view 1 of the robot window, which the window manager answers by raising the
  // window and giving it the focus. The window manager may still be placing a window just shown:
  // the click goes where the window is at that moment, and is made again until the window
  // manager answers it.
  void ClickRobot() {
    QWidget* view = robot_->View1();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(robot_->Window()));
    const auto up = [&] {
      return Active(robot_->Window()) && OthersAbove(robot_->Window()).empty();
    };
    int tries = 0;
    do {
      // Where the window is now: the window manager may still be placing it.
      ASSERT_TRUE(ClickScreen(OnScreen(view, view->rect().center())))
          << "the X server has no test extension";
      ++tries;
    } while (!QTest::qWaitFor(up, 1000) && tries < 5);
    ASSERT_TRUE(up()) << "the click did not bring the robot window up: active "
                      << Active(robot_->Window())
                      << ", above it: " << OthersAbove(robot_->Window());
  }
  // Where a point of Widget is on the screen, asked of the X server (Qt may not have heard yet
  // where the window manager put the window).
  static QPoint OnScreen(QWidget* widget, QPoint point) {
    const QPoint inWindow = widget->mapTo(widget->window(), point);
    xcb_connection_t* c = Connection();
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, xcb_window_t(widget->window()->winId()), Root(),
                                  int16_t(inWindow.x()), int16_t(inWindow.y())),
        nullptr);
    const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : widget->mapToGlobal(point);
    std::free(reply);
    return at;
  }
  // The robot window is shown full screen, over the whole screen and Box (if any).
  bool FullScreenOver(QWidget* box) {
    QWidget* robot = robot_->Window();
    return QTest::qWaitFor(
        [&] {
          return robot_->Maximized() && robot_->Frameless() && Stacked(robot) >= 0 &&
                 robot->frameGeometry().contains(robot->screen()->geometry()) &&
                 (!box || robot->frameGeometry().contains(box->frameGeometry()));
        },
        10000);
  }
  // Back to the code window alone, active.
  void Settle() {
    if (robot_->Maximized() || robot_->Frameless()) {
      robot_->Ops().EnableTimer2();
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return !robot_->Maximized() && !robot_->Frameless() &&
                   robot_->Window()->windowHandle()->isExposed();
          },
          10000));
    }
    robot_->Window()->hide();
    window_->SearchForm()->hide();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Stacked(robot_->Window()) < 0 && Stacked(window_->SearchForm()) < 0; },
        10000));
    window_->raise();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Active(window_.get()); }, 10000));
  }

  // For the table's steps.
  TMainForm* Code() const { return window_.get(); }
  TDialogAnswerer& Answers() { return answers_; }

  std::unique_ptr<TWindowManager> wm_;
  std::unique_ptr<TRobotWindowProbe> robot_;
  std::string module_;
  int checked_ = 0;
  std::function<void(QWidget*)> over_;
  std::vector<std::unique_ptr<QTimer>> polls_;
};

TEST_F(DialogStackingTest, EveryBoxStaysAboveEveryWindowOfTheProgramAndKeepsTheFocus) {
  using TStep = std::function<void(DialogStackingTest&)>;
  using TOver = std::function<void(DialogStackingTest&, QWidget*)>;
  // How another window of the program comes over a box: before it opens, then while it is open.
  const struct {
    const char* name;
    TStep before;
    TOver over;
  } ways[] = {
      {"opened over the robot and the search window",
       [](DialogStackingTest& t) {
         t.ShowRobot();
         t.ShowSearch();
       },
       nullptr},
      {"the robot window shown by a run while it is open", nullptr,
       [](DialogStackingTest& t, QWidget*) {
         t.robot_->Ops().EnableTimer3();
         EXPECT_TRUE(QTest::qWaitFor([&] { return Stacked(t.robot_->Window()) >= 0; }, 10000))
             << "the robot window did not show";
       }},
      {"the robot window made full screen while it is open",
       [](DialogStackingTest& t) { t.ShowRobot(); },
       [](DialogStackingTest& t, QWidget* box) {
         t.robot_->Ops().EnableTimer1();
         EXPECT_TRUE(t.FullScreenOver(box)) << "the robot window does not cover the screen";
       }},
      {"opened over the robot window made full screen",
       [](DialogStackingTest& t) {
         t.ShowRobot();
         t.robot_->Ops().EnableTimer1();
         ASSERT_TRUE(t.FullScreenOver(nullptr)) << "the robot window does not cover the screen";
       },
       nullptr},
      {"the robot window shown and made full screen while it is open", nullptr,
       [](DialogStackingTest& t, QWidget* box) {
         // Reset and FullScreen one right after the other.
         t.robot_->Ops().EnableTimer3();
         t.robot_->Ops().EnableTimer1();
         EXPECT_TRUE(t.FullScreenOver(box)) << "the robot window does not cover the screen";
       }},
      {"the robot window clicked before it opened",
       [](DialogStackingTest& t) {
         t.ShowRobot();
         t.ClickRobot();
       },
       nullptr},
      {"the robot window clicked, the search window opened, the robot window clicked again",
       [](DialogStackingTest& t) {
         t.ShowRobot();
         t.ClickRobot();
         t.ShowSearch();
         t.ClickRobot();
       },
       nullptr},
  };
  // Each box of the program as the learner opens it (the call returns once it has closed).
  const struct {
    const char* name;
    TStep open;
  } boxes[] = {
      {"the stop question",
       [](DialogStackingTest& t) {
         t.Code()->CompileAndRun();
         ASSERT_TRUE(t.Code()->Running());
         t.CheckBox("No");
         t.Code()->StopCompile();
         t.Answers().Answer({"Yes"});
         t.Code()->StopCompile();
         ASSERT_FALSE(t.Code()->Running());
       }},
      {"the save-changes question",
       [](DialogStackingTest& t) {
         t.Code()->ActiveEditor()->SetModified(true);
         t.CheckBox("Cancel");
         t.Code()->CloseActivePage();
         t.Code()->ActiveEditor()->SetModified(false);
       }},
      {"the save dialog",
       [](DialogStackingTest& t) {
         t.CheckDialog();
         t.Code()->SaveAs();
       }},
      {"the open dialog",
       [](DialogStackingTest& t) {
         t.CheckDialog();
         t.Code()->OpenMenu();
       }},
      {"the replace window",
       [](DialogStackingTest& t) {
         t.CheckDialog();
         t.Code()->ReplaceMenu();
       }},
      {"the replace question",
       [](DialogStackingTest& t) {
         t.Code()->ActiveEditor()->SetCaretXY({1, 1});
         t.Code()->SetReplaceState(true, true);
         t.OnDialog([](QWidget* dialog) {
           auto* form = dynamic_cast<TReplaceForm*>(dialog);
           ASSERT_NE(form, nullptr);
           form->ComboBox1()->setEditText("Sleep");
           form->ComboBox3()->setEditText("Sleep");
           form->Button1Click();
         });
         t.CheckBox("Cancel");
         t.Code()->ReplaceMenu();
       }},
      {"the not-found notice",
       [](DialogStackingTest& t) {
         t.Code()->SearchForm()->ComboBox1()->setEditText("nowhere");
         t.CheckBox("OK");
         t.Code()->SearchAgainMenu();
       }},
      {"the read-only notice",
       [](DialogStackingTest& t) {
         ASSERT_EQ(::chmod(t.module_.c_str(), 0444), 0);
         t.CheckBox("OK");
         t.Code()->ReadOnly();
         ::chmod(t.module_.c_str(), 0644);
       }},
      {"the about window",
       [](DialogStackingTest& t) {
         t.CheckDialog();
         t.Code()->N12Click();
       }},
  };
  int cases = 0;
  for (const auto& way : ways)
    for (const auto& box : boxes) {
      SCOPED_TRACE(std::string(box.name) + ", " + way.name);
      Settle();
      if (way.before) way.before(*this);
      over_ = way.over ? [this, &way](QWidget* b) { way.over(*this, b); }
                       : std::function<void(QWidget*)>();
      box.open(*this);
      over_ = nullptr;
      ++cases;
      ASSERT_EQ(checked_, cases) << "the box did not open";
      ASSERT_EQ(answers_.Pending(), 0u);
    }
}

// As the learner meets it: F9, then Ctrl+O at once; while the open dialog waits, the run's Reset
// shows the robot window and its FullScreen makes it full screen, and the run goes on moving the
// arm. The dialog stays above it all, with the focus.
TEST_F(DialogStackingTest, TheOpenDialogStaysAboveTheRobotWindowARunShowsFullScreen) {
  Settle();
  window_->ActiveEditor()->SetText(
      Utf8ToCp1256("Main\n Sleep(3000);\n Reset;\n Rotate(0, 30);\n"
                   " FullScreen := True;\n Rotate(0, 60);\n"
                   " Sleep(60000);\nEnd;\n"));
  window_->ActiveEditor()->SetModified(true);
  window_->CompileAndRun();
  ASSERT_TRUE(window_->Running());
  OnDialog([this](QWidget* dialog) {
    EXPECT_FALSE(robot_->Window()->isVisible()) << "the robot window came before the dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] { return robot_->Window()->isVisible(); }, 20000));
    EXPECT_TRUE(FullScreenOver(dialog)) << "the robot window does not cover the screen";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(robot_->WaistAngle() - 60) < 0.01; }, 10000))
        << "the arm stopped at " << robot_->WaistAngle();
    ExpectOnTopAndFocused(dialog);
    static_cast<QDialog*>(dialog)->reject();
  });
  window_->OpenMenu();
  EXPECT_EQ(checked_, 1);
  EXPECT_TRUE(window_->Running());
}

}  // namespace
}  // namespace kv::ide::test
