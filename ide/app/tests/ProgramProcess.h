// The program run as a process of its own on the tests' X server: a folder holding it with its
// private places, and a client of the X server that finds its windows and speaks to them as a
// window manager and a keyboard do.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace kv::ide::test {

// A client of the X server of its own, which looks at the windows as a window manager does.
class TXClient {
 public:
  // Key states of the core protocol.
  static constexpr uint16_t kAlt = XCB_MOD_MASK_1;
  static constexpr uint16_t kShift = XCB_MOD_MASK_SHIFT;
  // Key symbols.
  static constexpr uint32_t kReturn = 0xff0d, kEscape = 0xff1b, kTab = 0xff09, kF9 = 0xffc6;

  TXClient() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    pid_ = Atom("_NET_WM_PID");
    protocols_ = Atom("WM_PROTOCOLS");
    deleteWindow_ = Atom("WM_DELETE_WINDOW");
    netWmName_ = Atom("_NET_WM_NAME");
  }
  ~TXClient() { xcb_disconnect(connection_); }
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;

  bool Connected() const { return !xcb_connection_has_error(connection_) && pid_ && protocols_; }

  // A shown top-level window of process Pid, other than Splash, that is transient: a dialog of
  // the program (kept for the program as a whole, as its boxes are, or for one of its windows).
  std::optional<xcb_window_t> DialogOf(pid_t pid, xcb_window_t splash) {
    for (xcb_window_t w : ShownWindowsOf(pid))
      if (w != splash &&
          Cardinal(w, XCB_ATOM_WM_TRANSIENT_FOR).value_or(XCB_WINDOW_NONE) != XCB_WINDOW_NONE)
        return w;
    return std::nullopt;
  }

  // A shown top-level window of process Pid, if there is one.
  std::optional<xcb_window_t> ShownWindowOf(pid_t pid) {
    const std::vector<xcb_window_t> shown = ShownWindowsOf(pid);
    if (shown.empty()) return std::nullopt;
    return shown.front();
  }

  // A shown top-level window of process Pid whose caption is Name.
  std::optional<xcb_window_t> WindowNamed(pid_t pid, const std::string& name) {
    for (xcb_window_t w : ShownWindowsOf(pid))
      if (Name(w) == name) return w;
    return std::nullopt;
  }

  // The shown top-level windows of process Pid. A window manager frames each client window: the
  // client window is then found below its frame.
  std::vector<xcb_window_t> ShownWindowsOf(pid_t pid) {
    std::vector<xcb_window_t> found;
    Find(root_, pid, 3, found);
    return found;
  }

  // The window's caption (_NET_WM_NAME, UTF-8).
  std::string Name(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, netWmName_, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    std::string name;
    if (reply)
      name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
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

  // Presses and releases the key of Symbol with the modifiers of State, as the keyboard would,
  // for the window of the program that has the keyboard focus (the program's window system
  // hands keys sent to any of its windows to the one that has it).
  void Key(xcb_window_t window, uint32_t symbol, uint16_t state = 0) {
    const std::optional<xcb_keycode_t> code = KeyCode(symbol);
    ASSERT_TRUE(code) << "no key for the symbol " << symbol;
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
      xcb_key_press_event_t event{};
      event.response_type = type;
      event.detail = *code;
      event.time = XCB_CURRENT_TIME;
      event.root = root_;
      event.event = window;
      event.child = XCB_WINDOW_NONE;
      event.state = state;
      event.same_screen = 1;
      xcb_send_event(connection_, 0, window,
                     type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                     reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection_);
  }

  // Types Text (lower-case Latin letters and spaces) into the window, key by key.
  void Type(xcb_window_t window, const std::string& text) {
    for (const char c : text) Key(window, uint32_t(static_cast<unsigned char>(c)));
  }

  // A window manager runs on the server.
  bool WindowManagerRuns() {
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    return Cardinal(root_, check).value_or(0) != 0;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  // The viewable windows of process Pid among Parent's descendants down to Depth levels; a
  // window of the process is not looked into.
  void Find(xcb_window_t parent, pid_t pid, int depth, std::vector<xcb_window_t>& found) {
    for (xcb_window_t w : Children(parent)) {
      if (!Viewable(w)) continue;
      if (Cardinal(w, pid_) == std::optional<uint32_t>(uint32_t(pid)))
        found.push_back(w);
      else if (depth > 1)
        Find(w, pid, depth - 1, found);
    }
  }

  std::vector<xcb_window_t> Children(xcb_window_t parent) {
    std::vector<xcb_window_t> windows;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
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

  // The key that gives Symbol without a modifier.
  std::optional<xcb_keycode_t> KeyCode(uint32_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)),
        nullptr);
    std::optional<xcb_keycode_t> code;
    if (map) {
      const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
      const int perKey = map->keysyms_per_keycode;
      for (int k = 0; k < count && !code; ++k)
        if (perKey > 0 && symbols[k * perKey] == symbol)
          code = xcb_keycode_t(setup->min_keycode + k);
    }
    std::free(map);
    return code;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t pid_ = XCB_ATOM_NONE;
  xcb_atom_t protocols_ = XCB_ATOM_NONE;
  xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
  xcb_atom_t netWmName_ = XCB_ATOM_NONE;
};

// A folder holding the built program (a hard link where the file system allows, else a copy)
// and the support files asked for, with the private folders a start uses; removed afterwards.
class TProgramFolder {
 public:
  explicit TProgramFolder(const std::vector<std::string>& supportFiles) {
    namespace fs = std::filesystem;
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
    std::filesystem::remove_all(root_, ec);
  }
  TProgramFolder(const TProgramFolder&) = delete;
  TProgramFolder& operator=(const TProgramFolder&) = delete;
  std::filesystem::path Program() const { return root_ / "bin" / "kinovar"; }
  std::filesystem::path Root() const { return root_; }
  std::string RuntimeDir() const { return (root_ / "rt").string(); }

 private:
  std::filesystem::path root_;
};

// Starts the program of Folder with Args in Cwd (none: where the test runs), with the folder's
// private places and the X display.
inline void StartProgram(QProcess& program, const TProgramFolder& folder,
                         const QStringList& args = {}, const std::string& cwd = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder.RuntimeDir()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((folder.Root() / "config").string()));
  env.insert("XDG_DATA_HOME", QString::fromStdString((folder.Root() / "data").string()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  // A sanitizer's finding ends the program with a status of its own, never taken for one looked
  // for. The leak check stays with the tests run inside the test program: here the GL driver
  // unloads with the display at the end, and its blocks could not be told apart.
  env.insert("ASAN_OPTIONS", "detect_leaks=0:exitcode=86");
  env.insert("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:exitcode=86");
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  if (!cwd.empty()) program.setWorkingDirectory(QString::fromStdString(cwd));
  program.start(QString::fromStdString(folder.Program().string()), args);
}

// A window manager on the tests' X server for as long as it lives. It says it is there before it
// has finished starting, and a window shown meanwhile may never be managed: it is ready once it
// runs the command it is given to run after starting.
class TProgramWindowManager {
 public:
  TProgramWindowManager() {
    const QString ready = folder_.filePath(QStringLiteral("ready"));
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(QStringLiteral("openbox"),
                   {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                    QStringLiteral("touch ") + ready});
    TXClient x;
    started_ = folder_.isValid() && process_.waitForStarted(10000) &&
               QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 20000) &&
               x.WindowManagerRuns();
  }
  ~TProgramWindowManager() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
  }
  TProgramWindowManager(const TProgramWindowManager&) = delete;
  TProgramWindowManager& operator=(const TProgramWindowManager&) = delete;
  bool Started() const { return started_; }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  bool started_ = false;
};

}  // namespace kv::ide::test
