// The program itself, started from a folder that lacks one of its support files: its splash
// says which file is missing in a message box, and once the box is closed (here as a window
// manager closes a window) the program ends with status 1, so that whoever started it can tell.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace kv::ide::test {
namespace {

namespace fs = std::filesystem;

// A client of the X server of its own, which looks at the windows as a window manager does.
class TXClient {
 public:
  TXClient() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    pid_ = Atom("_NET_WM_PID");
    protocols_ = Atom("WM_PROTOCOLS");
    deleteWindow_ = Atom("WM_DELETE_WINDOW");
  }
  ~TXClient() { xcb_disconnect(connection_); }
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;

  bool Connected() const { return !xcb_connection_has_error(connection_) && pid_ && protocols_; }

  // A shown top-level window of process Pid, other than Splash, that is transient: a dialog of
  // the program (kept for the program as a whole, as its boxes are, or for one of its windows).
  std::optional<xcb_window_t> DialogOf(pid_t pid, xcb_window_t splash) {
    for (xcb_window_t w : TopLevels())
      if (w != splash && Viewable(w) &&
          Cardinal(w, pid_) == std::optional<uint32_t>(uint32_t(pid)) &&
          Cardinal(w, XCB_ATOM_WM_TRANSIENT_FOR).value_or(XCB_WINDOW_NONE) != XCB_WINDOW_NONE)
        return w;
    return std::nullopt;
  }

  // A shown top-level window of process Pid, if there is one.
  std::optional<xcb_window_t> ShownWindowOf(pid_t pid) {
    for (xcb_window_t w : TopLevels())
      if (Viewable(w) && Cardinal(w, pid_) == std::optional<uint32_t>(uint32_t(pid))) return w;
    return std::nullopt;
  }

  // Asks the window's client to close it, as a window manager does for its close button.
  void Close(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols_;
    event.data.data32[0] = deleteWindow_;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  std::vector<xcb_window_t> TopLevels() {
    std::vector<xcb_window_t> windows;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    windows.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return windows;
  }

  bool Viewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
  }

  // The first 32-bit value of a window's property, if it has one.
  std::optional<uint32_t> Cardinal(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr);
    std::optional<uint32_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
      value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t pid_ = XCB_ATOM_NONE;
  xcb_atom_t protocols_ = XCB_ATOM_NONE;
  xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

// A folder holding the built program (a hard link where the file system allows, else a copy)
// and the support files asked for, with the private folders a start uses; removed afterwards.
class TProgramFolder {
 public:
  explicit TProgramFolder(const std::vector<std::string>& supportFiles) {
    std::string pattern = (fs::path(testing::TempDir()) / "kv-start-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const char* d : {"bin", "rt", "config", "data"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "rt", fs::perms::owner_all);
    const fs::path built = fs::path(ProgramDir()) / "kinovar";
    std::error_code ec;
    fs::create_hard_link(built, Program(), ec);
    if (ec) fs::copy_file(built, Program());
    for (const std::string& name : supportFiles)
      fs::copy_file(fs::path(ProgramDir()) / name, root_ / "bin" / name);
  }
  ~TProgramFolder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path Program() const { return root_ / "bin" / "kinovar"; }
  fs::path Root() const { return root_; }

 private:
  fs::path root_;
};

// Starts the program of Folder with the folder's private places and the X display.
void Start(QProcess& program, const TProgramFolder& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder.Root() / "rt").string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((folder.Root() / "config").string()));
  env.insert("XDG_DATA_HOME", QString::fromStdString((folder.Root() / "data").string()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  // A sanitizer's finding ends the program with a status of its own, never taken for the 1
  // looked for. The leak check stays with the tests run inside the test program: here the
  // GL driver unloads with the display at the end, and its blocks could not be told apart.
  env.insert("ASAN_OPTIONS", "detect_leaks=0:exitcode=86");
  env.insert("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:exitcode=86");
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QString::fromStdString(folder.Program().string()), {});
}

TEST(StartStatusTest, AMissingSupportFileEndsTheStartWithStatus1) {
  ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
  TXClient x;
  ASSERT_TRUE(x.Connected());
  struct Case {
    const char* missing;
    std::vector<std::string> present;
    bool closeSplash;  // closed by the window manager before its time is up
  };
  const Case cases[] = {{"Key.bin", {"Code Templates"}, false},
                        {"Code Templates", {"Key.bin"}, false},
                        {"Key.bin", {"Code Templates"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("without ") + c.missing + (c.closeSplash ? ", splash closed" : ""));
    TProgramFolder folder(c.present);
    QProcess program;
    Start(program, folder);
    ASSERT_TRUE(program.waitForStarted());

    QElapsedTimer waited;
    waited.start();
    std::optional<xcb_window_t> splash;
    while (!splash && waited.elapsed() < 60000 && !program.waitForFinished(20))
      splash = x.ShownWindowOf(pid_t(program.processId()));
    ASSERT_TRUE(splash) << "no splash";
    if (c.closeSplash) x.Close(*splash);
    // The splash checks the files when its time is up (or it is closed), then shows the box
    // and waits for it.
    std::optional<xcb_window_t> box;
    while (!box && waited.elapsed() < 60000 && !program.waitForFinished(20))
      box = x.DialogOf(pid_t(program.processId()), *splash);
    ASSERT_TRUE(box) << "no message box; the program "
                     << (program.state() == QProcess::NotRunning ? "ended" : "runs on");
    EXPECT_EQ(program.state(), QProcess::Running);  // the box holds the start up

    x.Close(*box);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
  }
}

// A copy of the program carried with its support files beside it, next to an empty
// share/kinovar: the files beside it are its own, and the start passes the splash.
TEST(StartStatusTest, SupportFilesBesideTheProgramWinOverAnEmptySharedFolder) {
  TXClient x;
  ASSERT_TRUE(x.Connected());
  TProgramFolder folder({"Key.bin", "Code Templates"});
  fs::create_directories(folder.Root() / "share/kinovar");
  QProcess program;
  Start(program, folder);
  ASSERT_TRUE(program.waitForStarted());
  // Past the splash the code window registers the file type in the user's settings.
  const fs::path registered = folder.Root() / "config/mimeapps.list";
  std::optional<xcb_window_t> splash;
  std::optional<xcb_window_t> box;
  QElapsedTimer waited;
  waited.start();
  while (!box && !fs::exists(registered) && waited.elapsed() < 60000 &&
         !program.waitForFinished(20)) {
    if (!splash)
      splash = x.ShownWindowOf(pid_t(program.processId()));
    else
      box = x.DialogOf(pid_t(program.processId()), *splash);
  }
  EXPECT_FALSE(box) << "the splash found a support file missing";
  EXPECT_TRUE(fs::exists(registered));
  program.kill();
  program.waitForFinished(60000);
}

}  // namespace
}  // namespace kv::ide::test
