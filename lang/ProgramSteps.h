// The parse and run steps of the interpreter object: the parser turns the program into a
// TProgram, the runtime runs its main block, and every report, callback, wait and robot call
// goes through the interpreter object's services (on to the UI thread).
#pragma once

#include <memory>
#include <string>

#include "lang/Interpreter.h"
#include "lang/ProgramTree.h"
#include "lang/Runtime.h"

namespace kv {

class TProgramSteps : public TRunSteps, private TRunHost {
 public:
  // owner must outlive the steps (it owns them once installed).
  explicit TProgramSteps(TZidudUdavizoz& owner);

  // Parses the program and its includes; false (after message 99 when errors were found, or
  // nothing at all for a missing or blank file) when the main block must not run.
  bool Compile(const std::string& FileName) override;
  // Runs the main block, then closes the program file.
  void RunMain() override;

  // The decimal separator of run-time conversions; the regional one unless set.
  void SetDecimalSeparator(char sep) { Separator = sep; }
  const TProgram& Program() const { return Prog; }

 private:
  void ReportError(int code, int kind, const std::string& detail, int line, int column,
                   const std::string& file) override;
  void Print(const std::string& text, bool newLine) override { Owner.Print(text, newLine); }
  void Cls() override { Owner.Cls(); }
  bool Input(const std::string& current, std::string& answer) override {
    return Owner.Input(current, answer);
  }
  bool Checkpoint() override { return Owner.Checkpoint(); }
  const std::atomic<bool>* AttentionFlag() override { return &Owner.Control().AttentionFlag(); }
  bool Sleep(int32_t ms) override { return Owner.Sleep(ms); }
  bool Beep(int32_t frequency, int32_t ms) override { return Owner.Beep(frequency, ms); }
  uint32_t TickCount() override { return TZidudUdavizoz::TickCount(); }
  void Halt() override { Owner.Halt(); }
  void CloseFiles();

  TZidudUdavizoz& Owner;
  TProgram Prog;
  char Separator = 0;  // 0: the regional separator
};

// Gives the interpreter object its parse and run steps.
void InstallProgramSteps(TZidudUdavizoz& interpreter);

}  // namespace kv
