// Sections: program files and includes; procedures and Main; statement lists and statements;
// expressions (lowest precedence first) and factors.
#include "lang/Parser.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "lang/Builtins.h"
#include "lang/ErrorU.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/WorkerThread.h"

namespace kv::lang {

namespace {

bool IsBlockEnd(TToken t) {
  return t == tkElse || t == tkEnd || t == tkEndWhile || t == tkEndIf || t == tkUntil;
}

// Folder part of a path, with its final "/".
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "a/./b" and "a/x/../b" are made plain so that a file reached by two spellings is still
// included once. File names are bytes: nothing else is changed.
std::string NormalPath(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

TParser::TParser(TLexer& lexer, TProgram& program, THooks hooks)
    : lexer_(lexer), program_(program), hooks_(std::move(hooks)), chain_(program) {}

void TParser::Report(TErrorCode code, TErrorKind kind, std::string_view arg) {
  if (hooks_.Report) hooks_.Report(code, kind, ErrorText(code, arg));
}

bool TParser::Expect(TToken expected, TErrorCode code, TErrorKind kind) {
  if (Next() == expected) return true;
  Report(code, kind);
  lexer_.PushBack();
  return false;
}

void TParser::Record(TStmt& s) {
  TPosition p = lexer_.ScanPosition();
  s.Line = p.Line;
  s.Col = p.Column;
  const TFile* f = lexer_.CurrentFile();
  static const std::string kNoFile;
  s.File = program_.InternFile(f ? f->FileName : kNoFile);
}

void TParser::Enter() {
  if (++nesting_ > kMaxNesting || StackBytesLeft() < (size_t(256) << 10)) {
    Report(emSeriousError, ekSystem, "Stack overflow");
    throw TAbort{};
  }
}

TVar* TParser::DeclareVar(const std::string& name) {
  bool isNew;
  TVar* v = program_.DeclareVar(name, isNew);
  if (isNew && hooks_.OnNewVar) hooks_.OnNewVar(name);
  return v;
}

TProc* TParser::DeclareProc(const std::string& name) {
  bool isNew;
  currentProc_ = program_.DeclareProc(name, isNew);
  if (isNew && hooks_.OnNewProc) hooks_.OnNewProc(name);
  return currentProc_;
}

TProc* TParser::CurrentOrUnnamedProc() {
  if (!currentProc_) currentProc_ = program_.NewUnnamedProc();
  return currentProc_;
}

// ---------------------------------------------------------------- program files and includes

TParser::TOutcome TParser::ParseProgram(const std::string& fileName) {
  if (!FileExists(fileName)) {
    Report(emFileNotFound, ekSyntax, ReadableFileName(fileName));
    return TOutcome::Missing;
  }
  if (!lexer_.OpenSourceFile(NormalPath(fileName))) return TOutcome::Missing;
  return ParseOpenedProgram();
}

TParser::TOutcome TParser::ParseProgramText(const std::string& fileName, std::string text) {
  lexer_.OpenSourceText(fileName, std::move(text));
  return ParseOpenedProgram();
}

TParser::TOutcome TParser::ParseOpenedProgram() {
  try {
    if (!lexer_.ReadNextLine()) {
      lexer_.CloseCurrentFile();
      return TOutcome::Empty;
    }
    CompileFile(true);
  } catch (const TAbort& abort) {
    // The compile ends here: its reason is listed like any error. The files stay open for the
    // host, whose report that nothing runs names the file the compile ended in.
    if (!abort.Text.empty() && hooks_.Report) hooks_.Report(emBadExpression, ekSyntax, abort.Text);
    chain_.Clear();  // the expression the compile ended in
    return TOutcome::Aborted;
  }
  return TOutcome::Parsed;
}

// file: includes procedures [main] (the main block in the outermost file only)
void TParser::CompileFile(bool outermost) {
  ParseIncludes();
  ParseProcedures();
  if (outermost) ParseMain();
}

// Include lines: { INCLUDE "file" }
void TParser::ParseIncludes() {
  TToken t = Next();
  while (t == tkInclude) {
    if (Next() != tkString) {
      Report(emNoIncludeName, ekGrammar);
      lexer_.PushBack();
    } else {
      const std::string name = lexer_.StrLit();
      const TFile* current = lexer_.CurrentFile();
      // The name is program text (cp1256, folders written with "\\"); the folders it is joined
      // to are file-system paths, kept byte for byte.
      const std::string native = NativePath(name);
      // A name written as a full path stands for itself, as the hint of the error tells the
      // learner; any other name is looked up beside the including file.
      const std::string asWritten = NormalPath(native);
      std::string besideFile =
          !asWritten.empty() && asWritten[0] == '/'
              ? asWritten
              : NormalPath(FolderOf(current ? current->FileName : "") + native);
      std::string inLibrary = NormalPath(hooks_.ProgramFolder + "Library/" + native);
      std::string found;
      if (!hooks_.IncludesFromDisk)
        found.clear();
      else if (FileExists(besideFile))
        found = besideFile;
      else if (FileExists(inLibrary))
        found = inLibrary;
      if (found.empty()) {
        Report(emFileNotFound, ekSystem, name);
      } else if (!lexer_.IsFileIncluded(found)) {
        if (lexer_.OpenSourceFile(found)) {
          if (lexer_.ReadNextLine()) CompileFile(false);
          // The token that ended the included file was given back; it belongs to that file
          // and must not be read again in this one.
          if (lexer_.PushedBack()) Next();
          lexer_.CloseCurrentFile();
        }
      }
    }
    t = Next();
  }
  lexer_.PushBack();
}

// ------------------------------------------------------------------- procedures and Main

// Procedures: { (PROCEDURE | FUNCTION) name "(" [ident {"," ident}] ")" block end }
void TParser::ParseProcedures() {
  TToken t = Next();
  while (t == tkProcedure || t == tkFunction) {
    const bool isFunction = t == tkFunction;
    TProc* proc;
    if (Next() == tkIdent) {
      proc = DeclareProc(lexer_.Ident());
    } else {
      Report(emBadProcName, ekGrammar);
      lexer_.PushBack();
      proc = CurrentOrUnnamedProc();
    }
    if (proc->Defined) Report(emProcRedefined, ekGrammar, proc->Name);
    proc->IsFunction = isFunction;
    proc->Defined = true;
    proc->Params.clear();

    Expect(tkOpenParen, emNoOpenParen);
    t = Next();
    if (t == tkIdent) {
      for (;;) {
        proc->Params.push_back(DeclareVar(lexer_.Ident()));
        t = Next();
        if (t == tkComma) {
          if (Next() != tkIdent) {
            Report(emNoVarAfterComma, ekSyntax);
            lexer_.PushBack();
            break;
          }
        } else if (t == tkCloseParen) {
          lexer_.PushBack();
          break;
        } else {
          Report(emNoComma, ekSyntax);
          if (t != tkIdent) {
            lexer_.PushBack();
            break;
          }
        }
      }
    } else {
      lexer_.PushBack();
    }
    Expect(tkCloseParen, emNoCloseParen);

    resultAssigned_ = false;
    proc->Body = ParseBlock();
    // The body's end token (Else, End, EndWhile, EndIf or Until) is taken as it is; a body
    // that runs into the end of its file has none and is reported, or a cut-off included file
    // would run as if it were whole.
    if (lexer_.Token() == tkEof) Report(emNoMainEnd, ekGrammar);
    if (isFunction && !resultAssigned_) Report(emNoResult, ekSyntax);
    t = Next();
  }
  lexer_.PushBack();
}

// Main: MAIN block END ";"
void TParser::ParseMain() {
  if (Next() != tkMain) {
    Report(emNoMain, ekGrammar);
    lexer_.PushBack();
  }
  program_.Main = ParseBlock();
  program_.HasMain = true;
  if (lexer_.Token() != tkEnd) {
    Report(emNoMainEnd, ekGrammar);
    lexer_.PushBack();
  }
  Expect(tkSemicolon, emNoSemicolon, ekGrammar);
  const TFile* f = lexer_.CurrentFile();
  if (f && f->HasUnreadLines() && Next() != tkEof) Report(emTextAfterEnd, ekGrammar);
  // Procedures that were only called, newest first as the list holds them.
  for (TProc* p : program_.ProcsNewestFirst())
    if (!p->Defined) Report(emProcUndefined, ekRunTime, p->Name);
}

// ------------------------------------------------------------------ statement lists

// block: { statement } up to Else, End, EndWhile, EndIf or Until (left as the current token)
TStmtList TParser::ParseBlock() {
  // The records are threaded as they are made: a list costs no array of its own.
  TStmt* first = nullptr;
  TStmt* last = nullptr;
  uint32_t count = 0;
  Enter();
  TToken t = Next();
  while (t != tkEof && !IsBlockEnd(t)) {
    if (TStmt* s = ParseStatement(t)) {
      (last ? last->Next : first) = s;
      last = s;
      ++count;
    }
    t = Next();
  }
  Leave();
  return TStmtList(first, count);
}

// statement: assignment | exchange | if | while | print | input | call | beep | rotate | sleep |
//            cls | break | reset | case | setting | fullscreen (by its first token t)
TStmt* TParser::ParseStatement(TToken t) {
  switch (t) {
    case tkResult:
    case tkIdent:
      return ParseAssignment(t);
    case tkIf: {
      // IF expr THEN block [ELSE block] ENDIF
      auto* s = New<TIf>();
      auto& st = *s;
      st.Cond = ParseExpression();
      Record(st);
      Expect(tkThen, emNoThen);
      st.Then = ParseBlock();
      if (lexer_.Token() == tkElse) st.Else = ParseBlock();
      if (lexer_.Token() != tkEndIf) {
        Report(emNoEndIf, ekSyntax);
        lexer_.PushBack();
      }
      return s;
    }
    case tkWhile: {
      // WHILE expr DO block ENDWHILE
      auto* s = New<TWhile>();
      auto& st = *s;
      st.Cond = ParseExpression();
      Record(st);
      Expect(tkDo, emNoDo);
      st.Body = ParseBlock();
      // The token found in place of EndWhile is consumed with the message.
      if (lexer_.Token() != tkEndWhile) Report(emNoEndWhile, ekSyntax);
      return s;
    }
    case tkPrint:
    case tkPrintLn:
      return ParsePrint(t == tkPrintLn);
    case tkInput:
      return ParseInput();
    case tkCall:
      return ParseCall();
    case tkBeep:
    case tkRotate: {
      // BEEP "(" expr "," expr ")" ";"   ROTATE "(" expr "," expr ")" ";"
      TStmt* s;
      TExpr* first;
      TExpr* second;
      if (t == tkBeep) {
        auto* beep = New<TBeep>();
        s = beep;
        first = &beep->Frequency;
        second = &beep->Duration;
      } else {
        auto* rotate = New<TRotate>();
        s = rotate;
        first = &rotate->Joint;
        second = &rotate->Angle;
      }
      Expect(tkOpenParen, emNoOpenParen);
      *first = ParseExpression();
      Expect(tkComma, emNoComma);
      *second = ParseExpression();
      Expect(tkCloseParen, emNoCloseParen);
      Record(*s);
      Expect(tkSemicolon, emNoSemicolon);
      return s;
    }
    case tkSleep: {
      // SLEEP "(" expr ")" ";"
      auto* s = New<TSleep>();
      Expect(tkOpenParen, emNoOpenParen);
      s->Expr = ParseExpression();
      Expect(tkCloseParen, emNoCloseParen);
      Record(*s);
      Expect(tkSemicolon, emNoSemicolon);
      return s;
    }
    case tkCls:
    case tkBreak:
    case tkReset: {
      // CLS ";"   BREAK ";"   RESET ";"
      TStmt* s = t == tkCls     ? static_cast<TStmt*>(New<TCls>())
                 : t == tkBreak ? static_cast<TStmt*>(New<TBreak>())
                                : static_cast<TStmt*>(New<TReset>());
      Record(*s);
      Expect(tkSemicolon, emNoSemicolon);
      return s;
    }
    case tkCase:
      return ParseCase();
    default:
      break;
  }
  if (t == tkFullScreen || (t >= tkShowAxis && t <= tkConnected)) {
    // setting ":=" expr ";"   FULLSCREEN ":=" expr ";"
    TStmt* s;
    TExpr* expr;
    if (t == tkFullScreen) {
      auto* full = New<TFullScreen>();
      s = full;
      expr = &full->Expr;
    } else {
      auto* setting = New<TViewConst>();
      s = setting;
      setting->Setting = t;
      expr = &setting->Expr;
    }
    Record(*s);
    Expect(tkAssign, emNoAssignment);
    *expr = ParseExpression();
    if (expr->Empty()) Report(emBadExpression, ekSyntax);
    Expect(tkSemicolon, emNoSemicolon);
    return s;
  }
  // Not a statement: the token is skipped (at the end of the file there is none to skip).
  if (t != tkEof) Report(emUnexpected, ekSyntax, lexer_.TokenText(t));
  return nullptr;
}

// (RESULT | ident) ":=" expr ";"   (RESULT | ident) ":=:" (RESULT | ident) ";"
TStmt* TParser::ParseAssignment(TToken t) {
  TVar* target;
  if (t == tkResult) {
    resultAssigned_ = true;
    target = program_.MakeResultVar();
  } else {
    target = DeclareVar(lexer_.Ident());
  }
  TToken op = Next();
  if (op == tkAssign) {
    auto* s = New<TAssign>();
    auto& st = *s;
    st.Var = target;
    st.Expr = ParseExpression();
    if (st.Expr.Empty()) Report(emBadExpression, ekSyntax);
    Record(st);
    Expect(tkSemicolon, emNoSemicolon);
    st.AppendsToSelf = IsAppendTo(st.Expr, target);
    return s;
  }
  if (op == tkExchange) {
    TVar* partner = nullptr;
    TToken p = Next();
    if (p == tkIdent)
      partner = DeclareVar(lexer_.Ident());
    else if (p == tkResult)
      partner = program_.ResultVar();  // none before any Result statement
    TExchange* s = nullptr;
    if (partner) {
      s = New<TExchange>();
      s->Var1 = target;
      s->Var2 = partner;
      Record(*s);
    } else {
      // An exchange needs a variable on both sides; one without a partner never runs. The
      // token found in the partner's place is taken with the message.
      Report(emUnknownVariable, ekSyntax);
    }
    Expect(tkSemicolon, emNoSemicolon);
    return s;
  }
  Report(emNoAssignment, ekSyntax);
  lexer_.PushBack();
  return nullptr;
}

// (PRINT | PRINTLN) ";"   (PRINT | PRINTLN) "(" expr {"," expr} ")" ";"
TStmt* TParser::ParsePrint(bool newLine) {
  auto* s = New<TPrint>();
  auto& st = *s;
  st.NewLine = newLine;
  if (Next() == tkSemicolon) {
    Record(st);
    return s;
  }
  lexer_.PushBack();
  Expect(tkOpenParen, emNoOpenParen);
  const TChainBuilder::TMark mark = chain_.Mark();
  std::vector<TOperand> args;
  for (;;) {
    const TOperand arg = ExpressionInto();
    if (arg.Empty()) break;  // the arguments stop at the first empty one
    args.push_back(arg);
    if (Next() != tkComma) {
      lexer_.PushBack();
      break;
    }
  }
  st.Exprs = chain_.Take(mark, args);
  Expect(tkCloseParen, emNoCloseParen);
  Record(st);
  Expect(tkSemicolon, emNoSemicolon);
  return s;
}

// INPUT "(" ident ")" ";"
TStmt* TParser::ParseInput() {
  Expect(tkOpenParen, emNoOpenParen);
  TInput* s = nullptr;
  if (Next() == tkIdent) {
    s = New<TInput>();
    s->Var = DeclareVar(lexer_.Ident());
  } else {
    Report(emBadProcName, ekGrammar);
    lexer_.PushBack();
  }
  Expect(tkCloseParen, emNoCloseParen);
  if (s) Record(*s);
  Expect(tkSemicolon, emNoSemicolon);
  return s;
}

// CALL name ";"   CALL name "(" expr {"," expr} ")" ";"
TStmt* TParser::ParseCall() {
  auto* s = New<TCall>();
  auto& st = *s;
  Record(st);  // without arguments the position is the one right after the keyword
  if (Next() == tkIdent) {
    st.Site.Proc = DeclareProc(lexer_.Ident());
  } else {
    Report(emBadProcName, ekGrammar);
    lexer_.PushBack();
    st.Site.Proc = CurrentOrUnnamedProc();
  }
  TToken t = Next();
  if (t == tkSemicolon) return s;
  if (t != tkOpenParen) {
    Report(emNoCallEnd, ekSyntax);
    lexer_.PushBack();
    return s;
  }
  st.Site.HasArgs = ParseCallArgs(st.Site.Args);
  Expect(tkCloseParen, emNoCloseParen);
  Record(st);
  Expect(tkSemicolon, emNoSemicolon);
  return s;
}

// args: expr {"," expr}
bool TParser::ParseCallArgs(TExpr& args) {
  const TChainBuilder::TMark mark = chain_.Mark();
  std::vector<TOperand> parts{ExpressionInto()};
  if (parts.front().Empty()) return false;
  for (;;) {
    if (Next() != tkComma) {
      lexer_.PushBack();
      break;
    }
    parts.push_back(ExpressionInto());
    if (parts.back().Empty()) {
      Report(emBadArguments, ekGrammar);
      parts.pop_back();
      break;
    }
  }
  args = chain_.Take(mark, parts);
  return true;
}

// CASE expr OF { additive ":" block END } (END | ENDWHILE | ENDIF | ENDCASE)
TStmt* TParser::ParseCase() {
  auto* s = New<TCase>();
  auto& st = *s;
  st.Selector = ParseExpression();
  // A Case keeps its own position, so that errors of its selector and values point at it.
  Record(st);
  if (Next() != tkOf) throw TAbort{"No Of Found"};
  std::vector<TCaseValue> arms;
  for (;;) {
    TToken t = Next();
    if (t == tkEnd || t == tkEndWhile || t == tkEndIf || t == tkEndCase) break;
    lexer_.PushBack();
    TCaseValue arm;
    arm.Value = ParseAdditive();
    if (Next() != tkColon) throw TAbort{": Not Found"};
    arm.Block = ParseBlock();
    if (lexer_.Token() != tkEnd) throw TAbort{"No End of value found"};
    arms.push_back(arm);
  }
  TCaseValue* kept = program_.Arena().NewArray<TCaseValue>(arms.size());
  std::copy(arms.begin(), arms.end(), kept);
  st.Arms = kept;
  st.ArmCount = uint32_t(arms.size());
  return s;
}

// ------------------------------------------------------------------------ expressions

namespace {

// The two-operand levels, lowest precedence first; the level past the last is a factor.
// Operator codes of the chain are the operator tokens' codes.
struct TBinaryLevel {
  TToken First, Last;     // the level's operator tokens, a contiguous range of codes
  bool DropMissingRight;  // an And without its right operand is dropped silently
};
constexpr TBinaryLevel kBinaryLevels[] = {
    {tkOr, tkOr, false},          // expr: and { OR and }
    {tkAnd, tkAnd, true},         // and: relational { AND relational }
    {tkLess, tkNotEqual, false},  // relational: additive { ("<"|"<="|">"|">="|"="|"<>") additive }
    {tkPlus, tkMinus, false},     // additive: term { ("+" | "-") term }
    {tkStar, tkSlash, false},     // term: factor { ("*" | "/") factor }
};
constexpr size_t kAdditiveLevel = 3;
static_assert(kBinaryLevels[kAdditiveLevel].First == tkPlus);

}  // namespace

// expr, taken out as a chain of its own
TExpr TParser::ParseExpression() {
  const TChainBuilder::TMark mark = chain_.Mark();
  const TOperand e = ExpressionInto();
  return chain_.Take(mark, {&e, 1});
}

// additive, taken out as a chain of its own (the value of a Case arm)
TExpr TParser::ParseAdditive() {
  const TChainBuilder::TMark mark = chain_.Mark();
  const TOperand e = BinaryInto(kAdditiveLevel);
  return chain_.Take(mark, {&e, 1});
}

// expr: and { OR and }
TParser::TOperand TParser::ExpressionInto() {
  Enter();
  const TOperand e = BinaryInto(0);
  Leave();
  return e;
}

// level: next-level { operator-of-level next-level }, by the table above. A missing operand of
// a two-operand operator is reported, and the operand that is there stands alone, so that a
// chain that runs is always whole.
TParser::TOperand TParser::BinaryInto(size_t level) {
  if (level == std::size(kBinaryLevels)) return FactorInto();
  const TBinaryLevel& ops = kBinaryLevels[level];
  TChainBuilder::TLevel terms = chain_.BeginLevel(BinaryInto(level + 1));
  for (;;) {
    const TToken op = Next();
    if (op < ops.First || op > ops.Last) break;
    const TOperand right = BinaryInto(level + 1);
    if (right.Empty() && ops.DropMissingRight) continue;
    if (terms.Empty() || right.Empty()) {
      Report(emBadExpressionStructure, ekGrammar);
      // An empty left operand leaves the right one in its place, as the first operand.
      if (terms.Empty()) terms = chain_.BeginLevel(right);
      continue;
    }
    chain_.Operator(terms, uint8_t(op), right);
  }
  lexer_.PushBack();
  return chain_.EndLevel(terms);
}

// factor: "(" expr ")" | literal | TRUE | FALSE | ident | ident"(" args ")" | ("+"|"-"|NOT)
//         factor | builtin "(" additive ["," additive] ")" | setting
TParser::TOperand TParser::FactorInto() {
  Enter();
  TToken t = Next();
  TOperand out;
  switch (t) {
    case tkOpenParen:
      out = ExpressionInto();
      Expect(tkCloseParen, emNoCloseParen);
      break;
    case tkTrue:
    case tkFalse:
    case tkString:
    case tkReal:
    case tkInteger: {
      TValue v;
      if (t == tkString)
        v.SetStr(lexer_.StrLit());
      else if (t == tkReal)
        v.SetReal(lexer_.RealLit());
      else if (t == tkInteger)
        v.SetInt(lexer_.IntLit());
      else
        v.SetBool(t == tkTrue);
      out = chain_.Literal(v);
      break;
    }
    case tkIdent: {
      // Only a "(" right after the name, without a blank, makes a call.
      const TFile* f = lexer_.CurrentFile();
      if (f && f->Col >= 1 && size_t(f->Col) <= f->Line.size() &&
          f->Line[size_t(f->Col) - 1] == '(') {
        out = UserCallInto();
      } else {
        out = chain_.Variable(DeclareVar(lexer_.Ident()));
      }
      break;
    }
    case tkPlus:
    case tkMinus:
    case tkNot:
      out = FactorInto();
      if (out.Empty())
        Report(emBadExpressionStructure, ekGrammar);
      else
        out = chain_.Unary(t == tkPlus ? kOpPlus : t == tkMinus ? kOpMinus : kOpNot, out);
      break;
    case tkCloseParen:
    case tkSemicolon:
      lexer_.PushBack();
      break;
    default:
      if (t >= tkSin && t <= tkGetChar) {
        out = BuiltinInto(t);
      } else if (t >= tkShowAxis && t <= tkConnected) {
        out = chain_.Setting(t);
      } else {
        Report(emUnexpected, ekSyntax, lexer_.TokenText(t));
      }
      break;
  }
  Leave();
  return out;
}

// ident"(" args ")", the "(" right after the name
TParser::TOperand TParser::UserCallInto() {
  TProc* proc = DeclareProc(lexer_.Ident());
  Next();  // the "(" seen right after the name
  TCallSite* site = program_.Arena().New<TCallSite>();
  site->Proc = proc;
  site->HasArgs = ParseCallArgs(site->Args);
  Expect(tkCloseParen, emNoCloseParen);
  return chain_.Call(site);
}

// builtin "(" additive ")"   builtin2 "(" additive "," additive ")"
TParser::TOperand TParser::BuiltinInto(TToken code) {
  Expect(tkOpenParen, emNoOpenParen);
  if (code <= tkIsFloat) {
    const TOperand arg = BinaryInto(kAdditiveLevel);
    if (arg.Empty()) Report(emArgumentCount, ekSyntax);
    Expect(tkCloseParen, emNoCloseParen);
    return arg.Empty() ? arg : chain_.Function(code, arg);
  }
  const TOperand first = BinaryInto(kAdditiveLevel);
  if (first.Empty()) Report(emArgumentCount, ekGrammar);
  Expect(tkComma, emNoComma);
  const TOperand second = BinaryInto(kAdditiveLevel);
  if (second.Empty()) Report(emArgumentCount, ekGrammar);
  Expect(tkCloseParen, emNoCloseParen);
  // A missing argument leaves the other one alone, without the function.
  if (first.Empty()) return second;
  if (second.Empty()) return first;
  return chain_.Function(code, first, second);
}

}  // namespace kv::lang
