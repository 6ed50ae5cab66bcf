// The headless driver's command line, its buffered output, its answers to Input from standard
// input and its error lines.
#include "lang/ProgramDriver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "platform/Beep.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/UiInvoker.h"

namespace kv::lang {

// Output is buffered and flushed before each Input and at the end: a program of random bytes
// reports errors by the hundred thousand, and a write per line would make the reports, not the
// run, take the time.
void ErrLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

int RunProgramDriver(int argc, char** argv, TRoboOps& robot, const TProgramDriverTool& tool) {
  auto usage = [&] {
    std::fprintf(stderr, "usage: %s [--trace] [--keys FILE]%s PROGRAM\n", tool.Name.c_str(),
                 tool.ExtraUsage.c_str());
    return 2;
  };
  bool trace = false;
  std::string keys = BesideProgram("Key.bin");
  std::string program;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--trace")
      trace = true;
    else if (a == "--keys" && i + 1 < argc)
      keys = argv[++i];
    else if (!a.empty() && a[0] == '-' && a != "-") {
      if (!tool.Option || !tool.Option(a)) return usage();
    } else if (program.empty())
      program = a;
    else
      return usage();
  }
  if (program.empty()) return usage();
  if (!FileExists(program)) {
    std::fprintf(stderr, "%s: no program file %s\n", tool.Name.c_str(), program.c_str());
    return 2;
  }

  // The process's: standard output and error are written until the process exits, after the
  // driver has returned, and a stream's buffer must last as long.
  static char outBuffer[1 << 16], errBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  std::setvbuf(stderr, errBuffer, _IOFBF, sizeof errBuffer);
  DirectUiInvoker invoker;
  std::atomic<bool> stdinEnded{false};
  TZidudUdavizoz* self = nullptr;
  auto onNewVar = [&](const std::string& name, TNameKind) {
    if (trace) ErrLine("var " + Cp1256ToUtf8(name));
  };
  auto onNewProc = [&](const std::string& name, TNameKind) {
    if (trace) ErrLine("proc " + Cp1256ToUtf8(name));
  };
  auto onNewFile = [&](const std::string& name, const std::string&) {
    if (trace) ErrLine("file " + name);
  };
  auto onError = [&](TErrorCode code, TErrorKind kind, int column, int line,
                     const std::string& message, const std::string& hint, const std::string& file) {
    ErrLine("error " + std::to_string(int(code)) + " " + std::to_string(int(kind)) + " " +
            std::to_string(line) + ":" + std::to_string(column) + " " + file + ": " +
            Cp1256ToUtf8(message) + " | " + Cp1256ToUtf8(hint));
  };
  auto onPrint = [&](const std::string& text, bool newLine) {
    std::string out = Cp1256ToUtf8(text);
    if (newLine) out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  };
  auto onInput = [&](const std::string&) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) {
      stdinEnded = true;
      self->Stop();
      return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    self->SetInput(Utf8ToCp1256(line));
  };
  auto onCls = [&]() { std::fputc('\f', stdout); };

  TZidudUdavizoz interpreter(onNewVar, onNewProc, onNewFile, onError, onPrint, onInput, onCls,
                             invoker, keys);
  self = &interpreter;
  if (tool.Ready) tool.Ready(trace);
  interpreter.SetRobot(&robot);
  // A headless run has no sound: a beep passes at once.
  interpreter.SetBeepSink(std::make_shared<SilentBeepSink>());
  InstallProgramSteps(interpreter);
  // The code window hands over full paths; so does the driver, for reports and includes. File
  // names are bytes, passed on as they are.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(program, ec);
  interpreter.Run(ec ? program : full.lexically_normal().string());

  bool halted = false;
  while (!interpreter.Finished()) {
    if (interpreter.State() == TRunState::Halted) {
      // A halted run waits for the host to end it; here nobody is asked.
      halted = true;
      interpreter.Stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  interpreter.WaitFor();
  std::fflush(stdout);
  std::fflush(stderr);
  if (stdinEnded) return 3;
  if (halted || interpreter.ErrorCount() > 0) return 1;
  return 0;
}

}  // namespace kv::lang
