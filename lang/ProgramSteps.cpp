// The interpreter object's two steps: compiling a program file and running its main block.
#include "lang/ProgramSteps.h"

#include "lang/ErrorU.h"
#include "lang/Parser.h"
#include "platform/Paths.h"

namespace kv::lang {

TProgramSteps::TProgramSteps(TZidudUdavizoz& owner) : owner_(owner) {}

void TProgramSteps::CloseFiles() {
  TLexer& lexer = owner_.Lexer();
  while (lexer.OpenFileCount() > 0) lexer.CloseCurrentFile();
}

bool TProgramSteps::Compile(const std::string& fileName) {
  TParser::THooks hooks;
  hooks.Report = [this](TErrorCode code, TErrorKind kind, const std::string& message) {
    owner_.ReportError(code, kind, message);
  };
  hooks.OnNewVar = [this](const std::string& name) { owner_.NewVar(name); };
  hooks.OnNewProc = [this](const std::string& name) { owner_.NewProc(name); };
  hooks.ProgramFolder = SupportDir() + "/";
  TParser parser(owner_.Lexer(), program_, std::move(hooks));
  const TParser::TOutcome outcome = parser.ParseProgram(fileName);
  // A missing or blank program file has nothing to run and nothing more to say.
  if (outcome == TParser::TOutcome::Missing || outcome == TParser::TOutcome::Empty) return false;
  // Message 99's one home: after an aborted compile, or one that counted any error (the
  // keyword file's, the lexer's and the parser's alike), nothing runs. It is reported while
  // the files are still open, against the file the compile ended in.
  if (outcome == TParser::TOutcome::Aborted || owner_.ErrorCount() > 0) {
    owner_.ReportError(emCannotRun, ekSyntax, ErrorText(emCannotRun));
    CloseFiles();
    return false;
  }
  return true;
}

void TProgramSteps::RunMain() {
  TRoboLink robot;
  if (owner_.Robot())
    robot = TRoboLink(owner_.Robot(),
                      [this](const std::function<void()>& call) { (void)owner_.InvokeOnUi(call); });
  TRuntime runtime(program_, *this, std::move(robot));
  if (separator_) runtime.SetDecimalSeparator(separator_);
  runtime.RunMain();
  // The main block is done with; its records go with the program, and the program file
  // closes last.
  program_.Main = TStmtList();
  CloseFiles();
}

void TProgramSteps::ReportError(TErrorCode code, TErrorKind kind, const std::string& detail,
                                int line, int column, const std::string& file) {
  // The statement's own file: its line is one of that file's, which the error jump must open.
  owner_.ReportErrorAt(code, kind, ErrorText(code, detail), TPosition{line, column}, file);
}

void InstallProgramSteps(TZidudUdavizoz& interpreter) {
  interpreter.SetRunSteps(std::make_unique<TProgramSteps>(interpreter));
}

}  // namespace kv::lang
