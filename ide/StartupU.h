// The program's start, apart from its windows: a later start handing its files to the running
// instance, and the running instance keeping hand-overs until its code window can take them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QApplication;
class QTranslator;

namespace kv {
class RegistryStore;
class TInstanceLock;
}  // namespace kv

namespace kv::ide {

// The application object as every start of the program sets it up, once it exists: its name,
// right to left, running on when its last window closes (the code window ends it), and Qt's
// own texts (the standard dialogs' labels, buttons and messages) in Arabic. Returns the
// translator it installed (owned by App), or none when Qt's Arabic translation is not
// installed: those texts then stay in the system's language.
QTranslator* PrepareApplication(QApplication& app);

// Where the hand-over list is kept, under the local machine root.
inline constexpr const char* kHandOverKey = "SOFTWARE\\Zidud Udavizoz v1.0";
inline constexpr const char* kDumpValue = "Dump";

// Stores Files as the list text of "Dump" (each name followed by CR LF). Raises the
// registry's error when the store cannot be written.
void WriteDump(RegistryStore& store, const std::vector<std::string>& files);

// How long a later start waits for a running instance that is ending to be gone.
inline constexpr std::chrono::milliseconds kEndingInstancePatience{20000};

// The later start, with its arguments (none: it ends at once) and Lock, which another process
// holds. Stores the arguments, made absolute against Cwd, as "Dump" and sends them to the
// running instance; once it answers that it has them, it opens them and this start ends with
// status 0. A running instance that is ending takes nothing (it no longer listens, or ends the
// connection without that answer): this start then waits, up to Patience, until the lock is
// free and takes it. Returns the process's exit status, or nothing when this start now holds
// Lock: it is the running instance from then on and opens the files itself. Status 1 comes
// after a message on Err: the list could not be stored or sent, no answer came, or the holder
// neither took the files nor ended.
std::optional<int> HandOverToRunningInstance(
    const std::vector<std::string>& args, const std::string& cwd, TInstanceLock& lock,
    RegistryStore& store, std::ostream& err,
    std::chrono::milliseconds patience = kEndingInstancePatience);

// Hand-overs that arrive before the code window is shown wait here; once a receiver is set they
// go to it in arrival order, and so does every later one. The receiver (the code window) passes
// each through its delivery gate, which holds it while a question is open. A receiver's failure
// is reported (as at the event boundary) and ends only its own delivery. UI thread only, after
// the application object exists.
class THandOverQueue {
 public:
  using TReceiver = std::function<void(const std::vector<std::string>& files)>;
  THandOverQueue() = default;
  THandOverQueue(const THandOverQueue&) = delete;
  THandOverQueue& operator=(const THandOverQueue&) = delete;

  void Push(std::vector<std::string> files);
  void SetReceiver(TReceiver receiver);
  std::size_t Pending() const { return pending_.size(); }

 private:
  void Drain();
  TReceiver receiver_;
  bool draining_ = false;
  std::vector<std::vector<std::string>> pending_;
};

}  // namespace kv::ide
