#include "lang/ProgramSteps.h"

#include "lang/ErrorU.h"
#include "lang/Parser.h"
#include "platform/Paths.h"

namespace kv {

TProgramSteps::TProgramSteps(TZidudUdavizoz& owner) : Owner(owner) {}

void TProgramSteps::CloseFiles() {
  TLexer& lexer = Owner.Lexer();
  while (lexer.OpenFileCount() > 0) lexer.CloseCurrentFile();
}

bool TProgramSteps::Compile(const std::string& FileName) {
  TParser::THooks hooks;
  hooks.Report = [this](int code, int kind, const std::string& message) {
    Owner.ReportError(code, kind, message);
  };
  hooks.OnNewVar = [this](const std::string& name) { Owner.NewVar(name); };
  hooks.OnNewProc = [this](const std::string& name) { Owner.NewProc(name); };
  hooks.ProgramFolder = SystemPath(ProgramDir()) + "/";
  TParser parser(Owner.Lexer(), Prog, std::move(hooks));
  if (parser.ParseProgram(FileName) != TParser::TOutcome::Parsed) return false;
  if (Owner.ErrorCount() > 0) {
    Owner.ReportError(99, 0, ErrorText(99));
    CloseFiles();
    return false;
  }
  return true;
}

void TProgramSteps::RunMain() {
  TRoboLink robot;
  if (Owner.Robot())
    robot = TRoboLink(Owner.Robot(),
                      [this](const std::function<void()>& call) { (void)Owner.InvokeOnUi(call); });
  TRuntime runtime(Prog, *this, std::move(robot));
  if (Separator) runtime.SetDecimalSeparator(Separator);
  runtime.RunMain();
  // The main block is freed with the run; the program file closes last.
  Prog.Main.clear();
  CloseFiles();
}

void TProgramSteps::ReportError(int code, int kind, const std::string& detail, int line, int column,
                                const std::string& file) {
  // The statement's own file, so that an error in an included procedure names that file.
  Owner.ReportErrorAt(code, kind, ErrorText(code, detail), TPosition{line, column}, file);
}

void InstallProgramSteps(TZidudUdavizoz& interpreter) {
  interpreter.SetRunSteps(std::make_unique<TProgramSteps>(interpreter));
}

}  // namespace kv
