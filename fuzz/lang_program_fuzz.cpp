// Programs through the lexer, the parser and, when they parse without error, the evaluator
// and executor with the real limits (nesting, call depth, string length) and the arm model as
// the robot, so robot statements and reads run and move the arm; after each run every link's
// matrix must still hold numbers. An input that starts with a letter is a program
// text (the seeds are real programs; a line-level mutator keeps most of them whole); any
// other input is a stream of choices from which the grammar's generator writes a program that
// always parses. Each run stops after a budget of statements and of time, so endless loops end.
// Any crash, sanitizer report, hang or runaway allocation is a fault.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzKeywords.h"
#include "fuzz/ProgramGenerator.h"
#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "lang/Parser.h"
#include "lang/ProgramTree.h"
#include "lang/Runtime.h"
#include "meshes/GLBaseMesh.h"
#include "robot/RoboArm.h"

// Freed strings of a long run would otherwise fill the quarantine (hundreds of megabytes for
// a program that appends to a string) and end the run as out of memory.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

bool StartsAsText(const uint8_t* data, size_t size) {
  return size > 0 && ((data[0] >= 'A' && data[0] <= 'Z') || (data[0] >= 'a' && data[0] <= 'z'));
}

class FuzzHost : public kv::lang::TRunHost {
 public:
  void ReportError(kv::lang::TErrorCode, kv::lang::TErrorKind, const std::string& detail, int, int,
                   const std::string&) override {
    reported_ += detail.size() + 1;
  }
  void Print(const std::string& text, bool) override { printed_ += text.size(); }
  void Cls() override {}
  bool Input(const std::string& current, std::string& answer) override {
    static const char* const kAnswers[] = {
        "42", "", "3.5", "abc", "-7", "1e400", "\xe3\xd1\xcd\xc8\xc7", "2147483648"};
    answer = kAnswers[inputs_ % std::size(kAnswers)] + (inputs_ % 5 == 4 ? current : "");
    return ++inputs_ < 50;
  }
  // Before every statement: at most 50 000 statements and about a second per input.
  bool Checkpoint() override {
    if (++steps_ >= 50000) return false;
    return std::chrono::steady_clock::now() < deadline_;
  }
  bool Sleep(int32_t) override { return true; }
  bool Beep(int32_t, int32_t) override { return true; }
  uint32_t TickCount() override { return uint32_t(steps_); }
  void Halt() override {}

 private:
  std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  int steps_ = 0;
  int inputs_ = 0;
  size_t printed_ = 0;
  size_t reported_ = 0;
};

// Every link's absolute matrix (and the target's) holds finite numbers.
void CheckArm(kv::robot::TRoboArm& arm) {
  kv::scene::TGLBaseSceneObject* objects[] = {
      arm.Base(),    arm.Waist(),   arm.Arm1(),  arm.Arm2(), arm.Joint1(),
      arm.Joint2(),  arm.Joint3(),  arm.Wrist(), arm.Hand(), arm.Finger1(),
      arm.Finger2(), arm.ToolTip(), arm.Target()};
  for (kv::scene::TGLBaseSceneObject* o : objects) {
    const kv::scene::TMatrix m = o->GetAbsoluteMatrix();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (!std::isfinite(m[r][c])) {
          std::fprintf(stderr, "arm: a link's matrix holds %g\n", double(m[r][c]));
          std::abort();
        }
  }
}

// How many inputs ran a program, printed at exit when KV_FUZZ_STATS is set.
size_t inputs = 0, ran = 0, generated = 0, generatedRan = 0;
void PrintStats() {
  std::fprintf(stderr, "program: %zu inputs, %zu ran a program; %zu generated, %zu of them ran\n",
               inputs, ran, generated, generatedRan);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)kv::lang::fuzz::ShippedKeywords();
  if (std::getenv("KV_FUZZ_STATS")) std::atexit(PrintStats);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  const bool isText = StartsAsText(data, size);
  if (isText) {
    text.assign(reinterpret_cast<const char*>(data), size);
  } else {
    kv::lang::fuzz::TChoices choices(data, size);
    text = kv::lang::fuzz::TProgramGenerator(choices).Program();
    ++generated;
  }
  ++inputs;
  int errors = 0;
  std::string firstError;
  const std::string source = text;
  auto report = [&](auto code, auto, const std::string& message) {
    if (errors++ == 0) firstError = std::to_string(int(code)) + " " + message;
  };
  kv::lang::TLexer lexer(kv::lang::fuzz::ShippedKeywords(), report);
  kv::lang::TProgram program;
  kv::lang::TParser::THooks hooks;
  hooks.Report = report;
  hooks.IncludesFromDisk = false;
  kv::lang::TParser parser(lexer, program, hooks);
  auto outcome = parser.ParseProgramText("fuzz.kvr", std::move(text));
  if (outcome == kv::lang::TParser::TOutcome::Parsed && errors == 0) {
    ++ran;
    if (!isText) ++generatedRan;
    FuzzHost host;
    kv::robot::TRoboArm robot{kv::robot::TRoboArmServices{}};
    kv::lang::TRuntime runtime(program, host, kv::lang::TRoboLink(&robot, nullptr));
    runtime.RunMain();
    CheckArm(robot);
  } else if (std::getenv("KV_FUZZ_DUMP")) {
    std::fprintf(stderr, "---- %s\n%s\n", firstError.c_str(), source.c_str());
  }
  return 0;
}

// Program texts are mutated mostly a statement line at a time (a simple statement dropped,
// repeated, copied after another one, or a number in it changed), which keeps most of them
// programs that parse; one time in eight, and for choice streams always, the bytes go to the
// byte-level mutator.
namespace {

bool IsSimpleStatement(const std::string& line) {
  const size_t end = line.find_last_not_of(" \t\r");
  if (end == std::string::npos || line[end] != ';') return false;
  const size_t start = line.find_first_not_of(" \t");
  // "End;" closes Main; a line that opens or closes a block is no simple statement.
  std::string head = line.substr(start, 4);
  for (char& c : head) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return head != "END;" && head != "END" && line.find(" Do") == std::string::npos &&
         line.find(" Then") == std::string::npos && line.find(" Of") == std::string::npos;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  if (!StartsAsText(data, size) || seed % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      lines.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  std::vector<size_t> statements;
  for (size_t i = 0; i < lines.size(); ++i)
    if (IsSimpleStatement(lines[i])) statements.push_back(i);
  if (statements.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  const size_t a = statements[(seed >> 3) % statements.size()];
  const size_t b = statements[(seed >> 11) % statements.size()];
  switch ((seed >> 19) % 4) {
    case 0:
      lines.erase(lines.begin() + std::ptrdiff_t(a));
      break;
    case 1:
      lines.insert(lines.begin() + std::ptrdiff_t(a), lines[a]);
      break;
    case 2:
      lines.insert(lines.begin() + std::ptrdiff_t(b) + 1, lines[a]);
      break;
    default: {
      // A number in the statement becomes another of the interesting ones.
      static const char* const kNumbers[] = {"0", "1",   "-1",    "2147483647",
                                             "7", "0.5", "1e300", "255"};
      std::string& line = lines[a];
      const size_t digit = line.find_first_of("0123456789");
      if (digit == std::string::npos) {
        lines.insert(lines.begin() + std::ptrdiff_t(a), lines[b]);
        break;
      }
      size_t end = digit;
      while (end < line.size() &&
             (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '.'))
        ++end;
      line.replace(digit, end - digit, kNumbers[(seed >> 21) % std::size(kNumbers)]);
      break;
    }
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
