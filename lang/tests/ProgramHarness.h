// Runs a program of the language as the code window would: a real interpreter object on its
// own worker thread with the parse and run steps, a recording robot and callbacks that write
// down everything the host sees. Shared by the parser, evaluator and executor tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "lang/RecordingRobot.h"
#include "platform/Beep.h"
#include "platform/Cp1256.h"
#include "platform/UiInvoker.h"

namespace kv::lang::test {

// One report as the learner reads it: the numbers of its code and kind.
struct TReport {
  int Code = 0, Kind = 0, Line = 0, Column = 0;
  std::string Message, Hint, File;  // File: the name without folder
  std::string Path;                 // the file's full path as reported
};

struct TRunOutcome {
  std::string Out;  // prints, "\n" after PrintLN, "\f" for Cls
  std::vector<TReport> Errors;
  std::vector<std::string> Robot, Vars, Procs, Files, Inputs;
  std::vector<std::string> FilePaths;  // the full paths of the files opened, beside Files
  std::vector<std::pair<int, int>> Beeps;
  bool Halted = false;
  bool InputEnded = false;
  int ErrorCount = 0;

  std::vector<int> Codes() const {
    std::vector<int> c;
    for (const TReport& r : Errors) c.push_back(r.Code);
    return c;
  }
  // "code/kind@line:column" per error, joined by blanks: compact expectations.
  std::string Where() const {
    std::string s;
    for (const TReport& r : Errors) {
      if (!s.empty()) s += ' ';
      s += std::to_string(r.Code) + "/" + std::to_string(r.Kind) + "@" + std::to_string(r.Line) +
           ":" + std::to_string(r.Column);
    }
    return s;
  }
};

inline std::string KeyFile() { return std::string(KV_SOURCE_ROOT) + "/resources/Key.bin"; }

// A fresh folder for one test's files.
class TTempDir {
 public:
  TTempDir() {
    static std::atomic<int> counter{0};
    Path = std::filesystem::temp_directory_path() /
           ("kv_lang2_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(Path);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    std::filesystem::path p = Path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::filesystem::path Path;
};

struct TRunOptions {
  std::deque<std::string> Inputs;  // answers, one per Input; none left: the host stops the run
  char Separator = '.';
  std::string KeyFile = test::KeyFile();
  TRoboOps* Robot = nullptr;  // the robot window; a recording robot when null
};

// Runs the program file at path to its end (or until halted, then stopped).
inline TRunOutcome RunFile(const std::string& path, TRunOptions opt = {}) {
  TRunOutcome r;
  DirectUiInvoker invoker;
  TRecordingRobot robot;
  TZidudUdavizoz* self = nullptr;
  std::mutex m;
  auto baseName = [](const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
  };
  TZidudUdavizoz interp(
      [&](const std::string& n, TNameKind) { r.Vars.push_back(n); },
      [&](const std::string& n, TNameKind) { r.Procs.push_back(n); },
      [&](const std::string& n, const std::string& p) {
        r.Files.push_back(n);
        r.FilePaths.push_back(p);
      },
      [&](TErrorCode code, TErrorKind kind, int col, int line, const std::string& msg,
          const std::string& hint, const std::string& file) {
        r.Errors.push_back({int(code), int(kind), line, col, msg, hint, baseName(file), file});
      },
      [&](const std::string& t, bool nl) { r.Out += t + (nl ? "\n" : ""); },
      [&](const std::string& current) {
        r.Inputs.push_back(current);
        if (opt.Inputs.empty()) {
          r.InputEnded = true;
          self->Stop();
        } else {
          self->SetInput(opt.Inputs.front());
          opt.Inputs.pop_front();
        }
      },
      [&]() { r.Out += "\f"; }, invoker, opt.KeyFile);
  self = &interp;
  interp.SetRobot(opt.Robot ? opt.Robot : &robot);
  auto beeps = std::make_shared<RecordingBeepSink>();
  interp.SetBeepSink(beeps);
  auto steps = std::make_unique<TProgramSteps>(interp);
  steps->SetDecimalSeparator(opt.Separator);
  interp.SetRunSteps(std::move(steps));
  interp.Run(path);
  auto start = std::chrono::steady_clock::now();
  while (!interp.Finished()) {
    if (interp.State() == TRunState::Halted) {
      r.Halted = true;
      interp.Stop();
      break;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      ADD_FAILURE() << "the run did not end";
      interp.Stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  interp.WaitFor();
  r.Robot = robot.Log;
  for (const RecordingBeepSink::Record& b : beeps->Records())
    r.Beeps.push_back({b.frequency, b.durationMs});
  r.ErrorCount = interp.ErrorCount();
  return r;
}

// Runs a program given as text (written to a fresh folder as "prog.kvr").
inline TRunOutcome RunText(const std::string& source, TRunOptions opt = {}) {
  TTempDir dir;
  return RunFile(dir.Write("prog.kvr", source), std::move(opt));
}

// Runs "Main <body> End;".
inline TRunOutcome RunMain(const std::string& body, TRunOptions opt = {}) {
  return RunText("Main\n" + body + "\nEnd;\n", std::move(opt));
}

}  // namespace kv::lang::test
