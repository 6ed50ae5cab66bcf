// The recursive-descent parser: turns a program file and its included files into procedures
// with statement lists and expressions as postfix chains (lang/ProgramTree.h). It reports every
// problem it finds and goes on, so that one compile lists as many errors as it can; the
// caller runs the program only when no error was reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lang/ChainBuilder.h"
#include "lang/ErrorU.h"
#include "lang/LexicalU.h"
#include "lang/ProgramTree.h"

namespace kv::lang {

class TParser {
 public:
  struct THooks {
    // Counts and hands on one error (message already formatted); the position comes from the
    // lexer's state at the time of the call.
    std::function<void(TErrorCode code, TErrorKind kind, const std::string& message)> Report;
    // A variable or procedure name met for the first time (may be empty).
    std::function<void(const std::string& name)> OnNewVar;
    std::function<void(const std::string& name)> OnNewProc;
    // The folder of the running program (a file-system path ending in "/"): "Library/" is
    // looked up there.
    std::string ProgramFolder;
    // False: an Include finds no file (a program read from memory, as in fuzzing).
    bool IncludesFromDisk = true;
  };

  enum class TOutcome {
    Parsed,   // the whole program was read (errors, if any, have been reported)
    Missing,  // the program file does not exist (message 0 reported)
    Empty,    // the program file holds only blank lines: nothing to run, nothing reported
    Aborted,  // a condition that ends the compilation at once (its reason reported)
  };

  // Nesting of blocks, parentheses and operators allowed before the compile ends with
  // message 36 "Stack overflow": deeper nesting would exhaust the thread's stack.
  static constexpr int kMaxNesting = 1000;

  TParser(TLexer& lexer, TProgram& program, THooks hooks);

  // Parses the program file with its includes. The program file stays open on the lexer's
  // stack (the run reports against it); included files are closed when read. After Aborted
  // the files open when the compile ended stay open for the host, which reports message 99
  // (as after any compile with errors) and closes them. The parser never reports message 99:
  // only the host knows every error counted (the lexer's and the keyword file's too).
  TOutcome ParseProgram(const std::string& fileName);
  // The same for a program held in memory under the name fileName.
  TOutcome ParseProgramText(const std::string& fileName, std::string text);

 private:
  struct TAbort {
    std::string Text;
  };
  // Include lines and procedures of the file on top of the lexer's stack; the main block too
  // when outermost.
  void CompileFile(bool outermost);
  // Parses the file just pushed on the lexer's stack as the program.
  TOutcome ParseOpenedProgram();
  void ParseIncludes();
  void ParseProcedures();
  void ParseMain();
  TStmtList ParseBlock();
  // Each returns the statement's record in the program's arena, or null when there is none.
  TStmt* ParseStatement(TToken t);
  TStmt* ParseAssignment(TToken t);
  TStmt* ParsePrint(bool newLine);
  TStmt* ParseInput();
  TStmt* ParseCall();
  TStmt* ParseCase();

  // Expressions. The levels hand what they read to the chain builder (chain_), which lays the
  // chain out; a whole expression is then taken out as a chain of its own (ParseExpression,
  // ParseAdditive, the arguments of Print and of a call).
  using TOperand = TChainBuilder::TOperand;
  TExpr ParseExpression();
  TExpr ParseAdditive();
  // Expression levels, lowest precedence first: each hands its part to the chain builder.
  TOperand ExpressionInto();
  TOperand BinaryInto(size_t level);
  TOperand FactorInto();
  TOperand BuiltinInto(TToken code);
  TOperand UserCallInto();
  // The arguments "e {, e}" of a call up to ")" into args; false when there were none.
  bool ParseCallArgs(TExpr& args);

  // Helpers.
  TToken Next() { return lexer_.NextToken(); }
  void Report(TErrorCode code, TErrorKind kind, std::string_view arg = {});
  // Consumes the expected token, or reports code (of kind) and gives the token back.
  bool Expect(TToken expected, TErrorCode code, TErrorKind kind = ekSyntax);
  void Record(TStmt& s);
  // A new statement record in the program's arena.
  template <typename T>
  T* New() {
    return program_.Arena().New<T>();
  }
  TVar* DeclareVar(const std::string& name);
  TProc* DeclareProc(const std::string& name);
  TProc* CurrentOrUnnamedProc();
  void Enter();
  void Leave() { --nesting_; }

  TLexer& lexer_;
  TProgram& program_;
  THooks hooks_;
  TProc* currentProc_ = nullptr;  // the last procedure declared or referred to
  bool resultAssigned_ = false;   // a statement beginning with Result was met
  int nesting_ = 0;
  TChainBuilder chain_;  // the expressions being parsed
};

}  // namespace kv::lang
