// The parse and run steps of the interpreter object: the parser turns the program into a
// TProgram, the runtime runs its main block, and every report, callback, wait and robot call
// goes through the interpreter object's services (on to the UI thread).
#pragma once

#include <memory>
#include <string>

#include "lang/Interpreter.h"
#include "lang/ProgramTree.h"
#include "lang/Runtime.h"

namespace kv::lang {

class TProgramSteps : public TRunSteps, private TRunHost {
 public:
  // owner must outlive the steps (it owns them once installed).
  explicit TProgramSteps(TZidudUdavizoz& owner);

  // Parses the program and its includes; false (after message 99 when errors were found, or
  // nothing at all for a missing or blank file) when the main block must not run.
  bool Compile(const std::string& fileName) override;
  // Runs the main block, then closes the program file.
  void RunMain() override;

  // The decimal separator of run-time conversions; the regional one unless set.
  void SetDecimalSeparator(char sep) { separator_ = sep; }
  const TProgram& Program() const { return program_; }

 private:
  void ReportError(TErrorCode code, TErrorKind kind, const std::string& detail, int line,
                   int column, const std::string& file) override;
  void Print(const std::string& text, bool newLine) override { owner_.Print(text, newLine); }
  void Cls() override { owner_.Cls(); }
  bool Input(const std::string& current, std::string& answer) override {
    return owner_.Input(current, answer);
  }
  bool Checkpoint() override { return owner_.Checkpoint(); }
  const std::atomic<bool>* AttentionFlag() override { return &owner_.Control().AttentionFlag(); }
  bool Sleep(int32_t ms) override { return owner_.Sleep(ms); }
  bool Beep(int32_t frequency, int32_t ms) override { return owner_.Beep(frequency, ms); }
  uint32_t TickCount() override { return TZidudUdavizoz::TickCount(); }
  void Halt() override { owner_.Halt(); }
  void CloseFiles();

  TZidudUdavizoz& owner_;
  TProgram program_;
  char separator_ = 0;  // 0: the regional separator
};

// Gives the interpreter object its parse and run steps.
void InstallProgramSteps(TZidudUdavizoz& interpreter);

}  // namespace kv::lang
