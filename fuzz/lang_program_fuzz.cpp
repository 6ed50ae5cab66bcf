// Arbitrary and mutated programs through the lexer, the parser and, when they parse without
// error, the evaluator and executor, with a budget of statements per input so that endless
// loops end. Any crash, sanitizer report, hang or runaway allocation is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "lang/Parser.h"
#include "lang/ProgramTree.h"
#include "lang/Runtime.h"

namespace {

// The keyword file's words in code order, held here so that the target needs no file.
const char* const kWords[] = {
    "INCLUDE",    "WHILE",     "DO",         "IF",         "THEN",       "ELSE",         "END",
    "ENDWHILE",   "ENDIF",     "PROCEDURE",  "FUNCTION",   "RESULT",     "UNTIL",        "CASE",
    "OF",         "ENDCASE",   "NOT",        "OR",         "AND",        "CALL",         "PRINT",
    "PRINTLN",    "INPUT",     "MAIN",       "TRUE",       "FALSE",      "SLEEP",        "BEEP",
    "CLS",        "BREAK",     "Reset",      "FullScreen", "Sin",        "Cos",          "Tan",
    "Cotan",      "ArcSin",    "ArcCos",     "Log",        "Exp",        "Abs",          "Length",
    "UpperCase",  "LowerCase", "StrToInt",   "IntToStr",   "FloatToStr", "StrToFloat",   "Chr",
    "ASCII",      "Round",     "ArcTan",     "ArcCoTan",   "Random",     "GetTickCount", "IsInt",
    "IsFloat",    "Power",     "ArcTan2",    "ShL",        "ShR",        "Pos",          "GetChar",
    "Rotate",     "ShowAxis",  "PointStyle", "PointSize",  "LineStyle",  "LineWidth",    "Trace",
    "TraceClear", "MoveX",     "MoveY",      "MoveZ",      "Grip",       "Connected"};

class FuzzHost : public kv::TRunHost {
 public:
  int Steps = 0;
  void ReportError(int, int, const std::string&, int, int, const std::string&) override {}
  void Print(const std::string& text, bool) override { Printed += text.size(); }
  void Cls() override {}
  bool Input(const std::string&, std::string& answer) override {
    answer = "42";
    return ++Inputs < 50;
  }
  // The runtime asks before every statement: at most 50 000 statements per input.
  bool Checkpoint() override { return ++Steps < 50000; }
  bool Sleep(int32_t) override { return true; }
  bool Beep(int32_t, int32_t) override { return true; }
  uint32_t TickCount() override { return 1000; }
  void Halt() override {}

 private:
  size_t Printed = 0;
  int Inputs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kv::TSymbolTable* keywords = [] {
    auto* t = new kv::TSymbolTable;
    int code = 0;
    for (const char* w : kWords) t->AddSymbol(w, code++);
    return t;
  }();
  int errors = 0;
  kv::TLexer lexer(*keywords, [&](int, int, const std::string&) { ++errors; });
  kv::TProgram program;
  kv::TParser::THooks hooks;
  hooks.Report = [&](int, int, const std::string&) { ++errors; };
  hooks.IncludesFromDisk = false;
  kv::TParser parser(lexer, program, hooks);
  auto outcome =
      parser.ParseProgramText("fuzz.kvr", std::string(reinterpret_cast<const char*>(data), size));
  if (outcome == kv::TParser::TOutcome::Parsed && errors == 0) {
    FuzzHost host;
    kv::TRuntime runtime(program, host, kv::TRoboLink());
    runtime.SetLimits(200, size_t(1) << 14);
    runtime.RunMain();
  }
  return 0;
}
