// Sections: program files and includes; procedures and Main; statement lists and statements;
// expressions (lowest precedence first) and factors.
#include "lang/Parser.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "lang/Builtins.h"
#include "lang/ErrorU.h"
#include "lang/IntArith.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/WorkerThread.h"

namespace kv {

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

namespace {

// The most values a chain has on the stack at once: a leaf, a call or a setting pushes one, a
// two-operand operator takes two and gives one, a one-operand operator keeps one.
uint32_t StackDepth(TNodeView nodes) {
  uint32_t depth = 0, most = 0;
  for (const TExp& n : nodes) {
    const uint8_t k = n.Kind();
    if (k & kNodeLeafOp) {
      most = std::max(most, depth + 1);  // its leaf is read onto the stack in its turn
    } else if (IsBinaryOp(k)) {
      if (depth > 0) --depth;
    } else if (!IsUnaryOp(k)) {
      most = std::max(most, ++depth);
    }
  }
  return most;
}

// Whether a node is a leaf that reading cannot fail nor change: a literal or a variable.
bool IsLeaf(const TExp& n) { return LeafValue(n) != nullptr; }

// A run of at least this many leaf operands at one level is laid out left to right.
constexpr size_t kLeafRunMin = 16;

}  // namespace

TParser::TParser(TLexer& lexer, TProgram& program, THooks hooks)
    : lexer_(lexer), program_(program), hooks_(std::move(hooks)) {}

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
    CompileFile(lexer_.CurrentFile()->FileName, true);
  } catch (const TAbort& abort) {
    // The compile ends here: its reason is listed like any error and, as after every compile
    // with errors, message 99 tells the learner that nothing runs; no file stays open.
    if (!abort.Text.empty() && hooks_.Report) hooks_.Report(emBadExpression, ekSyntax, abort.Text);
    Report(emCannotRun, ekSyntax);
    while (lexer_.OpenFileCount() > 0) lexer_.CloseCurrentFile();
    scratch_.clear();  // the expression the compile ended in
    pieces_.clear();
    opStack_.clear();
    operandStack_.clear();
    return TOutcome::Aborted;
  }
  return TOutcome::Parsed;
}

void TParser::CompileFile(const std::string& fileName, bool outermost) {
  (void)fileName;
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
          if (lexer_.ReadNextLine()) CompileFile(found, false);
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
    const TNodeView n = st.Expr.Nodes();
    st.AppendsToSelf = n.size() >= 3 && n.back().Kind() == kOpAdd &&
                       n[n.size() - 2].Kind() == kNodeVarRef && n[n.size() - 2].Var() == target;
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
  const size_t node = scratch_.size(), pieces = pieces_.size();
  std::vector<TPiece> args;
  for (;;) {
    const size_t before = scratch_.size();
    const TOperand arg = ExpressionInto();
    if (scratch_.size() == before) break;  // the arguments stop at the first empty one
    args.push_back(arg.Piece);
    if (Next() != tkComma) {
      lexer_.PushBack();
      break;
    }
  }
  st.Exprs = Take(node, pieces, args.data(), args.size());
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

bool TParser::ParseCallArgs(TExpr& args) {
  const size_t node = scratch_.size(), pieces = pieces_.size();
  std::vector<TPiece> parts{ExpressionInto().Piece};
  if (scratch_.size() == node) return false;
  for (;;) {
    if (Next() != tkComma) {
      lexer_.PushBack();
      break;
    }
    const size_t before = scratch_.size();
    parts.push_back(ExpressionInto().Piece);
    if (scratch_.size() == before) {
      Report(emBadArguments, ekGrammar);
      break;
    }
  }
  args = Take(node, pieces, parts.data(), parts.size());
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

TParser::TPiece TParser::Join(const TPiece* parts, size_t count) {
  const size_t first = pieces_.size();
  for (size_t i = 0; i < count; ++i) {
    const TPiece& p = parts[i];
    if (p.Empty()) continue;
    if (!p.Seq && pieces_.size() > first && !pieces_.back().Seq && pieces_.back().B == p.A) {
      pieces_.back().B = p.B;
      continue;
    }
    pieces_.push_back(p);
  }
  const size_t made = pieces_.size() - first;
  if (made == 0) return TPiece{};
  if (made == 1) {
    const TPiece one = pieces_.back();
    pieces_.pop_back();
    return one;
  }
  if (first > UINT32_MAX || made > UINT32_MAX) throw std::bad_alloc();
  return TPiece{uint32_t(first), uint32_t(made), true};
}

TExpr TParser::Take(size_t node, size_t piecesBase, const TPiece* parts, size_t count) {
  const TPiece whole = Join(parts, count);
  const size_t nodes = scratch_.size() - node;
  if (nodes > UINT32_MAX) throw std::bad_alloc();
  TExpr out;
  if (!whole.Seq && whole.A == node && whole.B == scratch_.size()) {
    if (node == 0 && nodes >= (size_t(1) << 16)) {
      // A long chain that fills the scratch alone, in order, is handed over whole instead of
      // copied, so that it is never held twice.
      scratch_.ShrinkToFit();
      out.NodeData = program_.KeepNodes(std::move(scratch_));
    } else if (nodes > 0) {
      TExp* kept =
          static_cast<TExp*>(program_.Arena().Allocate(nodes * sizeof(TExp), alignof(TExp)));
      std::copy(scratch_.begin() + node, scratch_.end(), kept);
      out.NodeData = kept;
    }
    out.NodeCount = uint32_t(nodes);
  } else {
    // Laid out by the pieces, each node once: a long chain goes to a block of its own.
    TNodes block;
    TExp* kept;
    if (nodes >= (size_t(1) << 16)) {
      block.resize(nodes);
      kept = block.data();
    } else {
      kept = static_cast<TExp*>(program_.Arena().Allocate(nodes * sizeof(TExp), alignof(TExp)));
    }
    size_t at = 0;
    std::vector<TPiece> todo{whole};
    while (!todo.empty()) {
      const TPiece p = todo.back();
      todo.pop_back();
      if (p.Seq) {
        for (size_t i = p.A + p.B; i-- > p.A;) todo.push_back(pieces_[i]);
      } else {
        for (size_t i = p.A; i < p.B && at < nodes; ++i) kept[at++] = scratch_[i];
      }
    }
    out.NodeData = nodes >= (size_t(1) << 16) ? program_.KeepNodes(std::move(block)) : kept;
    out.NodeCount = uint32_t(at);
  }
  scratch_.resize(node);
  pieces_.resize(piecesBase);
  out.Depth = StackDepth(out.Nodes());
  return out;
}

TExpr TParser::ParseExpression() {
  const size_t node = scratch_.size(), pieces = pieces_.size();
  const TOperand e = ExpressionInto();
  return Take(node, pieces, &e.Piece, 1);
}

TExpr TParser::ParseAdditive() {
  const size_t node = scratch_.size(), pieces = pieces_.size();
  const TOperand e = BinaryInto(kAdditiveLevel);
  return Take(node, pieces, &e.Piece, 1);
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
//
// The chain of ((e0 o1 e1) o2 e2) ... ok ek is ek ... e1 e0 o1 ... ok: the operands are parsed
// one after another into the scratch, and the level's piece takes them in that order, so that
// a long sum costs no more than its nodes. When e1 ... ek are kLeafRunMin or more leaves, the
// chain is laid out e0 o1(e1) o2(e2) ... as it is read (leaf operators, kNodeLeafOp), one node
// per term, and needs two stack slots instead of k + 1: reading a leaf after e0 rather than
// before it changes nothing, unless e0 calls a procedure that may change a variable, so then
// only literals count as such leaves. An operand that is no such leaf ends the run, which then
// stands as the first operand of the rest.
TParser::TOperand TParser::BinaryInto(size_t level) {
  if (level == std::size(kBinaryLevels)) return FactorInto();
  const TBinaryLevel& ops = kBinaryLevels[level];
  const size_t start = scratch_.size();
  TOperand first = BinaryInto(level + 1);
  bool calls = first.Calls;
  size_t base = scratch_.size();  // where the operands after the first begin
  auto lateLeaf = [&](size_t from) {
    if (scratch_.size() != from + 1 || !IsLeaf(scratch_[from])) return false;
    return !first.Calls || scratch_[from].Kind() != kNodeVarRef;
  };
  // Leaves: every operand after the first is such a leaf, operand j >= 1 being node
  // base + j - 1 (a leaf operator once Streaming). Once Leaves is false the operands after the
  // first wait on the operand stack. The level's operators and operands are kept above the
  // outer levels' ones on stacks that every level shares, so that an expression allocates
  // nothing once they have grown.
  bool leaves = true;
  bool streaming = false;
  const size_t opBase = opStack_.size(), operandBase = operandStack_.size();
  auto opCount = [&] { return opStack_.size() - opBase; };
  auto opCode = [&](size_t j) { return opStack_[opBase + j]; };
  auto leavesWait = [&] {
    for (size_t j = 0; j < opCount(); ++j) operandStack_.push_back(Run(base + j, base + j + 1));
  };
  for (;;) {
    TToken op = Next();
    if (op < ops.First || op > ops.Last) break;
    const size_t right = scratch_.size();
    const TOperand operand = BinaryInto(level + 1);
    calls = calls || operand.Calls;
    const bool rightEmpty = scratch_.size() == right;
    if (rightEmpty && ops.DropMissingRight) continue;
    const bool leftEmpty = right == start;
    if (leftEmpty || rightEmpty) {
      // An empty left operand leaves the right one in its place, as the first operand.
      Report(emBadExpressionStructure, ekGrammar);
      if (leftEmpty) {
        first = operand;
        base = scratch_.size();
      }
      continue;
    }
    if (leaves && lateLeaf(right)) {
      if (streaming) {
        scratch_[right] = TExp::LeafOp(uint8_t(op), LeafValue(scratch_[right]));
        continue;
      }
      opStack_.push_back(uint8_t(op));
      if (opCount() >= kLeafRunMin) {
        // e1 ... ek become o1(e1) ... ok(ek), in place; the operators are in the nodes now.
        for (size_t j = 0; j < opCount(); ++j)
          scratch_[base + j] = TExp::LeafOp(opCode(j), LeafValue(scratch_[base + j]));
        opStack_.resize(opBase);
        streaming = true;
      }
      continue;
    }
    if (leaves) {
      if (streaming) {
        // The run ends at an operand that is no such leaf: e0 with the run stands as the first
        // operand of the rest. Its leaves are read in its turn, after the operands that follow
        // (as all of e0 is), which changes nothing since they call nothing.
        first.Piece = Join({first.Piece, Run(base, right)});
        streaming = false;
      } else {
        leavesWait();  // the leaves so far are operands one after another, one node each
      }
      leaves = false;
    }
    operandStack_.push_back(operand.Piece);
    opStack_.push_back(uint8_t(op));
  }
  lexer_.PushBack();
  TPiece piece = first.Piece;
  if (streaming) {
    piece = Join({first.Piece, Run(base, scratch_.size())});
  } else if (opCount() > 0) {
    if (leaves) leavesWait();
    // ek ... e1 e0 o1 ... ok.
    const size_t opsAt = scratch_.size();
    for (size_t j = 0; j < opCount(); ++j) scratch_.push_back(TExp::Op(opCode(j)));
    std::reverse(operandStack_.begin() + ptrdiff_t(operandBase), operandStack_.end());
    operandStack_.push_back(first.Piece);
    operandStack_.push_back(Run(opsAt, scratch_.size()));
    piece = Join(operandStack_.data() + operandBase, operandStack_.size() - operandBase);
  }
  opStack_.resize(opBase);
  operandStack_.resize(operandBase);
  return TOperand{piece, calls};
}

// factor: "(" expr ")" | literal | TRUE | FALSE | ident | ident"(" args ")" | ("+"|"-"|NOT)
//         factor | builtin "(" additive ["," additive] ")" | setting
TParser::TOperand TParser::FactorInto() {
  Enter();
  TToken t = Next();
  const size_t at = scratch_.size();
  TOperand out{Run(at, at), false};
  auto push = [&](TExp node) {
    scratch_.push_back(node);
    out.Piece = Run(at, at + 1);
  };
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
      push(TExp::Literal(program_.Literal(v)));
      break;
    }
    case tkIdent: {
      // Only a "(" right after the name, without a blank, makes a call.
      const TFile* f = lexer_.CurrentFile();
      if (f && f->Col >= 1 && size_t(f->Col) <= f->Line.size() &&
          f->Line[size_t(f->Col) - 1] == '(') {
        out = UserCallInto();
      } else {
        push(TExp::VarRef(DeclareVar(lexer_.Ident())));
      }
      break;
    }
    case tkPlus:
    case tkMinus:
    case tkNot: {
      out = FactorInto();
      if (scratch_.size() == at) {
        Report(emBadExpressionStructure, ekGrammar);
      } else if (t != tkNot && scratch_.size() == at + 1 &&
                 (scratch_.back().Kind() == kInt || scratch_.back().Kind() == kReal)) {
        // A signed number is a literal of its own ("-1"): the sign cannot fail on a number,
        // and the literal is a leaf, which a long run of such terms needs.
        TValue v;
        v.Assign(*scratch_.back().Lit());
        if (t == tkMinus) {
          if (v.Kind == kInt)
            v.Int = intarith::Neg(v.Int);
          else
            v.Real = -v.Real;
        }
        scratch_.back() = TExp::Literal(program_.Literal(v));
      } else {
        const size_t op = scratch_.size();
        scratch_.push_back(TExp::Op(t == tkPlus ? kOpPlus : t == tkMinus ? kOpMinus : kOpNot));
        out.Piece = Join({out.Piece, Run(op, op + 1)});
      }
      break;
    }
    case tkCloseParen:
    case tkSemicolon:
      lexer_.PushBack();
      break;
    default:
      if (t >= tkSin && t <= tkGetChar) {
        out = BuiltinInto(t);
      } else if (t >= tkShowAxis && t <= tkConnected) {
        push(TExp::Op(t));
      } else {
        Report(emUnexpected, ekSyntax, lexer_.TokenText(t));
      }
      break;
  }
  Leave();
  return out;
}

TParser::TOperand TParser::UserCallInto() {
  TProc* proc = DeclareProc(lexer_.Ident());
  Next();  // the "(" seen right after the name
  TCallSite* site = program_.Arena().New<TCallSite>();
  site->Proc = proc;
  site->HasArgs = ParseCallArgs(site->Args);
  Expect(tkCloseParen, emNoCloseParen);
  const size_t at = scratch_.size();
  scratch_.push_back(TExp::UserCall(site));
  return TOperand{Run(at, at + 1), true};
}

// builtin "(" additive ")"   builtin2 "(" additive "," additive ")"
// Two arguments are laid out second, first, function, as the operands of an operator.
TParser::TOperand TParser::BuiltinInto(TToken code) {
  Expect(tkOpenParen, emNoOpenParen);
  const size_t start = scratch_.size();
  auto function = [&](TPiece a, TPiece b, bool calls) {
    const size_t at = scratch_.size();
    scratch_.push_back(TExp::Op(code));
    const TPiece parts[] = {a, b, Run(at, at + 1)};
    return TOperand{Join(parts, 3), calls};
  };
  if (code <= tkIsFloat) {
    const TOperand arg = BinaryInto(kAdditiveLevel);
    const bool empty = scratch_.size() == start;
    if (empty) Report(emArgumentCount, ekSyntax);
    Expect(tkCloseParen, emNoCloseParen);
    return empty ? arg : function(arg.Piece, TPiece{}, arg.Calls);
  }
  const TOperand first = BinaryInto(kAdditiveLevel);
  const size_t second = scratch_.size();
  if (second == start) Report(emArgumentCount, ekGrammar);
  Expect(tkComma, emNoComma);
  const TOperand other = BinaryInto(kAdditiveLevel);
  if (scratch_.size() == second) Report(emArgumentCount, ekGrammar);
  Expect(tkCloseParen, emNoCloseParen);
  const bool calls = first.Calls || other.Calls;
  // A missing argument leaves the other one alone, without the function.
  if (second == start || scratch_.size() == second)
    return TOperand{Join({first.Piece, other.Piece}), calls};
  return function(other.Piece, first.Piece, calls);
}

}  // namespace kv
