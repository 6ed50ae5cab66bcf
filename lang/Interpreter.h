// TZidudUdavizoz: the language's compiler and interpreter in one object, run on a worker thread
// of its own. The host (the code window) creates one per run with seven callbacks, starts it
// on the program file, hands it the user's input and may pause or stop it.
//
// Threads: the host calls Run, SetInput, Pause, Resume, Stop and the destructor on the UI
// thread. Everything else runs on the interpreter thread; each callback is carried to the UI
// thread through the UI invoker while the interpreter waits, so the host sees output, errors
// and new names in statement order. A stopped run calls nothing more.
//
// The parse and run steps plug in through TRunSteps (the parser and the executor): the thread
// body calls Compile and, when it succeeds, RunMain. Without steps the body parses nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "lang/ErrorU.h"
#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "platform/Beep.h"
#include "platform/RunControl.h"
#include "platform/UiInvoker.h"

namespace kv {
class WorkerThread;
}  // namespace kv

namespace kv::lang {

class TRoboOps;

// What a newly met name is, as the name callbacks pass it along (the variable callback always
// says nkVariable, the procedure callback nkProcedure); int(kind) is its number, 0 or 1.
enum class TNameKind : int { nkVariable = 0, nkProcedure = 1 };
using enum TNameKind;

// The seven callbacks of the host, each optional. Texts are code page 1256; file names and
// paths (OnNewFile's two, OnError's fileName) are file-system bytes, as the files were opened.
using TNewVarEvent = std::function<void(const std::string& name, TNameKind kind)>;
using TNewProcEvent = std::function<void(const std::string& name, TNameKind kind)>;
using TNewFileEvent = std::function<void(const std::string& name, const std::string& path)>;
using TErrorEvent = std::function<void(TErrorCode code, TErrorKind kind, int column, int line,
                                       const std::string& message, const std::string& hint,
                                       const std::string& fileName)>;
using TPrintEvent = std::function<void(const std::string& text, bool newLine)>;
using TInputEvent = std::function<void(const std::string& currentText)>;
using TClsEvent = std::function<void()>;

// The parse step and the run step of one run, called on the interpreter thread.
class TRunSteps {
 public:
  virtual ~TRunSteps() = default;
  // Parses fileName (file-system path) with its included files, reporting every error; true when
  // no error was reported and the main block may run. Reports message 99 itself when errors
  // keep the program from running. The main file may stay open for the run.
  virtual bool Compile(const std::string& fileName) = 0;
  // Runs the main block (Compile returned true), then closes what Compile left open.
  virtual void RunMain() = 0;
};

// Where a run is. Paused is reported while the host holds the run (Pause) and it has not ended.
enum class TRunState { Created, Compiling, Running, WaitingForInput, Halted, Paused, Ended };

class TZidudUdavizoz {
 public:
  // Loads the keyword file (keyFile, by default "Key.bin" beside the program), then stores
  // the callbacks; a keyword-file error found here is counted but reaches no callback.
  // invoker carries callbacks to the UI thread and must outlive this object.
  TZidudUdavizoz(TNewVarEvent onNewVar, TNewProcEvent onNewProc, TNewFileEvent onNewFile,
                 TErrorEvent onError, TPrintEvent onPrint, TInputEvent onInput, TClsEvent onCls,
                 UiInvoker& invoker, std::string keyFile = DefaultKeywordFile());
  // Stops the run if it is still going and waits for the thread. May be called from inside
  // the OnTerminate handler. Not from inside any other callback: the worker is waiting for that
  // callback and would go on with this object gone, so that is refused at once (the process
  // ends with a message on stderr); a host closes from such a callback by deferring the
  // destruction to its event loop.
  ~TZidudUdavizoz();
  TZidudUdavizoz(const TZidudUdavizoz&) = delete;
  TZidudUdavizoz& operator=(const TZidudUdavizoz&) = delete;

  // --- The host's side (UI thread) ---

  // Installs the parse and run steps; before Run.
  void SetRunSteps(std::unique_ptr<TRunSteps> steps);
  // The robot window the robot statements drive (may stay null); before Run.
  void SetRobot(TRoboOps* robot) { robot_ = robot; }
  // Raised on the UI thread when the thread body has ended by itself (not after Stop). The
  // handler may destroy this object. May be set or cleared at any time, also during a run.
  void SetOnTerminate(std::function<void()> handler);
  // Where Beep sounds; an ALSA sink of its own unless set (tests and headless hosts hand over
  // theirs). May be set at any time; a beep under way finishes on the sink it started on.
  void SetBeepSink(std::shared_ptr<BeepSink> sink);
  // Stores the program file's path (file-system bytes) and starts the worker thread. Once only.
  // Raises std::system_error when the system refuses the thread; nothing runs and no end
  // notification comes then.
  void Run(const std::string& fileName);
  // Hands over the user's answer to an Input: stores the text, then sets the input-ready flag.
  void SetInput(const std::string& text);
  // The Stop command: Pause holds the run at its next safe point while the host asks; Resume
  // lets it go on; Stop ends it for good (it then executes and calls nothing more, and its
  // open files are closed).
  void Pause() { control_.Pause(); }
  void Resume() { control_.Resume(); }
  void Stop() { control_.RequestStop(); }
  // Waits until the thread has ended (after Stop, or when the body ends by itself). On the UI
  // thread of a host with an end handler, call it after Stop or once Finished() holds: before
  // that the worker may be waiting for the UI thread to deliver a callback.
  void WaitFor();
  // Paused from Pause on, also before the worker has started.
  TRunState State() const;
  // True once the run has ended; with an end handler, only once the handler is being called,
  // so that a host running its event loop until Finished() may then WaitFor without a wait.
  bool Finished() const { return state_.load() == TRunState::Ended; }
  int ErrorCount() const { return errorCount_.load(); }
  // Releases the open-file stack, resp. the closed-file list; only once the thread has ended.
  void FreeOpenFiles();
  void FreeClosedFiles();
  RunControl Control() const { return control_; }

  // --- Services of the parse and run steps (interpreter thread) ---

  TLexer& Lexer() { return lexer_; }
  const TSymbolTable& Keywords() const { return keywords_; }
  // The keyword list and the source reader under the interpreter's own names (the work is
  // done by the keyword table and the lexer above).
  void AddSymbol(std::string name, int code) { keywords_.AddSymbol(std::move(name), code); }
  const TSymbol* FindSymbol(std::string_view text) const { return keywords_.FindSymbol(text); }
  std::string TokenText(int code) const { return lexer_.TokenText(code); }
  bool OpenSourceFile(const std::string& fileName) { return lexer_.OpenSourceFile(fileName); }
  bool IsFileIncluded(std::string_view fileName) const { return lexer_.IsFileIncluded(fileName); }
  const std::string& FileName() const { return fileName_; }
  TRoboOps* Robot() const { return robot_; }
  // Reads the keyword file afresh into the keyword list: message 10 when it is missing, 29
  // with its path when it cannot be read (both kind 0).
  void LoadKeywords();
  // Counts an error and hands it to OnError with the position of the lexer's rules and the
  // file on top of the open-file stack. message is already formatted.
  void ReportError(TErrorCode code, TErrorKind kind, const std::string& message);
  // Counts an error at an explicit place (the executor's statement positions).
  void ReportErrorAt(TErrorCode code, TErrorKind kind, const std::string& message, TPosition pos,
                     const std::string& fileName);
  void NewVar(const std::string& name);   // OnNewVar (name, nkVariable)
  void NewProc(const std::string& name);  // OnNewProc (Name, nkProcedure)
  void Print(const std::string& text, bool newLine);
  void Cls();
  // OnInput (currentText), then waits for SetInput: true with the answer, false when the run
  // was stopped meanwhile (answer untouched).
  bool Input(const std::string& currentText, std::string& answer);
  // The safe point before each statement: holds while paused; false once stopped.
  bool Checkpoint();
  // Waits ms milliseconds (a negative count is 0); false when a stop cut it short.
  bool Sleep(int ms);
  // Sounds frequency Hz for ms milliseconds and waits for it; false when a stop cut it short.
  bool Beep(int frequency, int ms);
  // Milliseconds since system start (wrapping at 2^32).
  static uint32_t TickCount();
  // After an unexpected failure: holds the thread until the host stops the run.
  void Halt();
  // Runs call on the UI thread and waits; false (the call did not run) once stopped. For the
  // robot window's operations and field reads.
  bool InvokeOnUi(std::function<void()> call);
  bool StopRequested() const { return control_.StopRequested(); }

 private:
  void Execute();  // the thread body

  UiInvoker& invoker_;
  RunControl control_;
  std::string keyFile_;
  TSymbolTable keywords_;
  TLexer lexer_;
  std::atomic<int> errorCount_{0};
  std::atomic<TRunState> state_{TRunState::Created};

  TNewVarEvent onNewVar_;
  TNewProcEvent onNewProc_;
  TNewFileEvent onNewFile_;
  TErrorEvent onError_;
  TPrintEvent onPrint_;
  TInputEvent onInput_;
  TClsEvent onCls_;
  mutable std::mutex hooksMutex_;      // guards onTerminate_ and beepSink_, which a host may set
  std::function<void()> onTerminate_;  // during a run
  std::shared_ptr<BeepSink> beepSink_;

  std::unique_ptr<TRunSteps> steps_;
  TRoboOps* robot_ = nullptr;
  std::string fileName_;

  // Input hand-over: written by SetInput, read and cleared by the interpreter, both under the
  // run control's lock (text first, then the flag).
  std::string inputText_;
  bool inputReady_ = false;

  // The thread running the OnTerminate handler while it runs: the destructor and WaitFor must
  // not wait for the worker from inside that handler, since the worker is waiting for it.
  // Shared with the call, which clears it after a handler that may have destroyed this object.
  std::shared_ptr<std::atomic<std::thread::id>> terminateCaller_ =
      std::make_shared<std::atomic<std::thread::id>>();
  // The thread running any other callback while it runs (the worker waits for it meanwhile).
  std::atomic<std::thread::id> callbackCaller_;
  std::mutex threadMutex_;  // guards worker_ against Run, WaitFor and the destructor
  std::unique_ptr<WorkerThread> worker_;
};

}  // namespace kv::lang
