// The parsed program: global variables, procedures, the single Result variable, postfix
// expression chains and statement records. The parser builds it; the evaluator and the
// executor only read it (variables change value, never identity).
//
// A program costs a small multiple of its text: statement records, chains, call sites and
// lists live in the program's arena (lang/Arena.h) without an allocation each, a chain's node
// is one word, and a statement list is threaded through its records.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lang/Arena.h"
#include "lang/Keywords.h"
#include "lang/Values.h"

namespace kv::lang {

// A global variable; parameters are variables too. Names compare case-sensitively.
struct TVar {
  std::string Name;
  TValue Value;  // Kind kNone until something is stored
};

struct TProc;
struct TCallSite;

// Node kinds of a postfix chain besides literals (kStr, kReal, kInt, kBool), settings
// (tkShowAxis..tkConnected) and operator or built-in codes: the token codes the parser made
// them from.
enum : uint8_t {
  kNodeVarRef = tkKnownVar,    // read a variable
  kNodeUserCall = tkUserCall,  // call a user function
  // Added to a two-operand operator's code: its right operand is the leaf that the node names
  // (a variable's value or a literal), read in the operator's turn, and its left operand is
  // the value on top of the stack, which takes the result. A long run of leaves joined by the
  // operators of one level ("1 + 1 + ... + 1") is laid out left to right with such operators
  // (e0 o1(e1) o2(e2) ...), so that it needs one node per term and two stack slots instead of
  // one per operand. Leaves cannot fail nor change anything, so reading them in this order
  // gives the same values and the same errors.
  kNodeLeafOp = 0x80,
};
static_assert(int(tkColon) < int(kNodeLeafOp), "every token code leaves the leaf bit free");
// A literal node's kind is its value's kind, which is also its token code.
static_assert(TToken(kStr) == tkString && TToken(kReal) == tkReal && TToken(kInt) == tkInteger &&
              TToken(kBool) == tkBoolValue);

// One node of a postfix chain. Operands precede their operator; of two operands the right one
// comes first, so the left one is nearer to the operator (unless the operator is swapped).
// A node is one word, its kind in the low byte and, for a leaf or a call, the address of what
// it reads in the bytes above: a long expression costs a small multiple of its text. Addresses
// of the process's own memory leave the top byte free on the systems the program runs on; one
// that does not is refused when the node is made.
class TExp {
 public:
  TExp() = default;
  // An operator, a built-in function or a setting.
  static TExp Op(uint8_t kind) {
    TExp e;
    e.bits_ = kind;
    return e;
  }
  // A literal: the program's value of it (TProgram::Literal), whose kind is the node's.
  static TExp Literal(const TValue* value) { return With(uint8_t(value->Kind), value); }
  static TExp VarRef(TVar* var) { return With(kNodeVarRef, var); }
  static TExp UserCall(TCallSite* call) { return With(kNodeUserCall, call); }
  // A two-operand operator whose right operand is the leaf of that value (kNodeLeafOp).
  static TExp LeafOp(uint8_t op, const TValue* leaf) {
    return With(uint8_t(op | kNodeLeafOp), leaf);
  }

  uint8_t Kind() const { return uint8_t(bits_); }
  // What a literal (or a leaf operator's leaf), variable or call node names (meaningful for
  // that kind only).
  const TValue* Lit() const { return reinterpret_cast<const TValue*>(uintptr_t(bits_ >> 8)); }
  TVar* Var() const { return reinterpret_cast<TVar*>(uintptr_t(bits_ >> 8)); }
  TCallSite* Call() const { return reinterpret_cast<TCallSite*>(uintptr_t(bits_ >> 8)); }

 private:
  static TExp With(uint8_t kind, const void* target) {
    const uint64_t address = reinterpret_cast<uintptr_t>(target);
    if (address >> 56) throw std::bad_alloc();  // no room for the kind
    TExp e;
    e.bits_ = address << 8 | kind;
    return e;
  }
  uint64_t bits_ = 0;
};
static_assert(sizeof(TExp) == 8);
static_assert(std::is_trivially_copyable_v<TExp> && std::is_trivially_destructible_v<TExp>);

// What the evaluator does with a node, by its kind. Its dispatch table holds the code of each
// class in this order (the two must stay in step).
enum class TNodeClass : uint8_t {
  Other,    // a setting, a one-operand operator, a leaf operator, or damage
  Var,      // read a variable onto the stack
  Literal,  // push a literal
  Call,     // call a user function and push its Result
  Binary,   // a two-operand operator or two-argument function: two values become one
  Count,    // the number of classes
};
constexpr bool IsLeafClass(TNodeClass c) {
  return c == TNodeClass::Var || c == TNodeClass::Literal;
}
inline constexpr std::array<TNodeClass, 256> kNodeClass = [] {
  std::array<TNodeClass, 256> t{};
  for (size_t k = 0; k < t.size(); ++k) {
    if (IsBinaryOp(int(k))) t[k] = TNodeClass::Binary;
  }
  t[kNodeVarRef] = TNodeClass::Var;
  t[kInt] = t[kStr] = t[kReal] = t[kBool] = TNodeClass::Literal;
  t[kNodeUserCall] = TNodeClass::Call;
  return t;
}();
// A leaf operator is dispatched as Other, whatever operator it holds.
static_assert([] {
  for (size_t k = kNodeLeafOp; k < kNodeClass.size(); ++k) {
    if (kNodeClass[k] != TNodeClass::Other) return false;
  }
  return true;
}());

// The value of a leaf node (a variable or a literal), or null: what reading the leaf gives,
// for the runtime's fast paths and the statement layout that picks them.
inline const TValue* LeafValue(const TExp& n) {
  const uint8_t k = n.Kind();
  if (k == kNodeVarRef) return &n.Var()->Value;
  if (k == kInt || k == kStr || k == kReal || k == kBool) return n.Lit();
  return nullptr;
}

// The nodes of a chain being built: a growable array that moves its block when it grows (the
// system remaps a large block rather than copying it), so that a long chain is never held twice
// while it is built. Only what the parser uses of a vector.
class TNodes {
 public:
  TNodes() = default;
  TNodes(TNodes&& other) noexcept
      : begin_(std::exchange(other.begin_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        last_(std::exchange(other.last_, nullptr)) {}
  TNodes& operator=(TNodes&& other) noexcept {
    if (this != &other) {
      std::free(begin_);
      begin_ = std::exchange(other.begin_, nullptr);
      end_ = std::exchange(other.end_, nullptr);
      last_ = std::exchange(other.last_, nullptr);
    }
    return *this;
  }
  TNodes(const TNodes&) = delete;
  TNodes& operator=(const TNodes&) = delete;
  ~TNodes() { std::free(begin_); }

  size_t size() const { return size_t(end_ - begin_); }
  bool empty() const { return end_ == begin_; }
  TExp* data() { return begin_; }
  const TExp* data() const { return begin_; }
  TExp* begin() { return begin_; }
  TExp* end() { return end_; }
  const TExp* begin() const { return begin_; }
  const TExp* end() const { return end_; }
  TExp& operator[](size_t i) { return begin_[i]; }
  const TExp& operator[](size_t i) const { return begin_[i]; }
  TExp& back() { return end_[-1]; }
  const TExp& back() const { return end_[-1]; }

  void push_back(TExp e) {
    if (end_ == last_) Reserve(std::max<size_t>(8, 2 * Capacity()));
    *end_++ = e;
  }
  // New nodes are of kind 0.
  void resize(size_t n) {
    if (n > Capacity()) Reserve(std::max(n, 2 * Capacity()));
    for (TExp* p = end_; p < begin_ + n; ++p) *p = TExp{};
    end_ = begin_ + n;
  }
  void clear() { end_ = begin_; }
  // Gives back the room past the nodes (a large block shrinks where it lies).
  void ShrinkToFit() {
    if (last_ != end_) Reserve(size());
  }

 private:
  size_t Capacity() const { return size_t(last_ - begin_); }
  // Capacity becomes exactly Capacity (>= size()); raises std::bad_alloc when it cannot.
  void Reserve(size_t capacity) {
    const size_t n = size();
    if (capacity == 0) {
      std::free(begin_);
      begin_ = end_ = last_ = nullptr;
      return;
    }
    if (capacity > SIZE_MAX / sizeof(TExp)) throw std::bad_alloc();
    void* block = std::realloc(static_cast<void*>(begin_), capacity * sizeof(TExp));
    if (!block) throw std::bad_alloc();
    begin_ = static_cast<TExp*>(block);
    end_ = begin_ + n;
    last_ = begin_ + capacity;
  }

  TExp* begin_ = nullptr;
  TExp* end_ = nullptr;
  TExp* last_ = nullptr;  // the end of the block
};

// The nodes of a made chain, read as an array.
class TNodeView {
 public:
  TNodeView(const TExp* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TExp* data() const { return data_; }
  const TExp* begin() const { return data_; }
  const TExp* end() const { return data_ + size_; }
  const TExp& operator[](size_t i) const { return data_[i]; }
  const TExp& back() const { return data_[size_ - 1]; }

 private:
  const TExp* data_;
  size_t size_;
};

// One step of the compact integer form of a chain (see TIntForm): an accumulator machine whose
// leaves are fused into the operator that takes them.
struct TIntStep {
  uint8_t Op = 0;               // a TIntOp
  int32_t Literal = 0;          // operand of a literal step
  const TValue* Var = nullptr;  // operand of a variable step
};

// The runtime's compact form of a chain made only of variables, integer literals and integer
// operators (lang/IntForm.h), kept in the program's arena; the steps and call sites that run
// a chain's form hold it.
struct TIntForm {
  const TIntStep* Steps = nullptr;  // ends with kIntEnd
  bool Bool = false;                // the chain ends in a comparison: its value is a boolean
};

// What the runtime noted about a call site on its first call.
enum class TCallNote : uint8_t {
  NotYet,     // not looked at yet
  OneIntArg,  // one parameter, and the argument can be read ahead as an integer
  General,    // any other call: the general path
};

// A postfix chain: one expression, or several one after another (the arguments of a call or
// of Print), each reducing to one value. Its nodes (and the call sites they name) live in the
// program's arena, a very long chain in a block of its own that the program keeps.
struct TExpr {
  const TExp* NodeData = nullptr;
  uint32_t NodeCount = 0;
  // The most values the chain has on the stack at once (its evaluation makes room for them).
  uint32_t Depth = 0;

  TNodeView Nodes() const { return TNodeView(NodeData, NodeCount); }
  bool Empty() const { return NodeCount == 0; }
};
static_assert(sizeof(TExpr) == 16 && std::is_trivially_destructible_v<TExpr>);

// A call of a user procedure or function: the procedure and all argument chains in one.
inline constexpr uint8_t kArgLitB = 0x80;

struct TCallSite {
  TProc* Proc = nullptr;
  TExpr Args;
  bool HasArgs = false;
  // The runtime's note, made on the first call. OneIntArg: the procedure has one parameter
  // (Param, its variable's value) and the argument is an integer expression read ahead; an
  // argument of one leaf (ArgA) or of two leaves and + - * And Or (ArgA ArgOp ArgB, ArgOp a
  // TIntBin) is computed from its leaves, any other (ArgA null) has a compact integer form
  // (ArgForm). ArgOp with kArgLitB added: ArgB is an integer literal, whose kind needs no test.
  // A literal added or subtracted is noted as an addition of ArgLit (the literal, or its
  // wrapped negation).
  mutable TCallNote Note = TCallNote::NotYet;
  mutable uint8_t ArgOp = 0;
  mutable int32_t ArgLit = 0;
  mutable TValue* Param = nullptr;
  mutable const TValue* ArgA = nullptr;
  union {
    mutable const TValue* ArgB = nullptr;
    mutable const TIntForm* ArgForm;
  };
};
static_assert(sizeof(TCallSite) <= 56);

struct TStmt;
struct TStmtCode;  // the executor's flattened form of a statement list (StmtCode.h)

// A statement list: its records threaded through their Next links, in order.
class TStmtList {
 public:
  class iterator {
   public:
    explicit iterator(const TStmt* s) : s_(s) {}
    const TStmt* operator*() const { return s_; }
    iterator& operator++();
    bool operator!=(const iterator& o) const { return s_ != o.s_; }
    bool operator==(const iterator& o) const { return s_ == o.s_; }

   private:
    const TStmt* s_;
  };
  TStmtList() = default;
  TStmtList(TStmt* first, uint32_t count) : first_(first), count_(count) {}
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(nullptr); }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const TStmt* front() const { return first_; }

 private:
  TStmt* first_ = nullptr;
  uint32_t count_ = 0;
};

struct TProc {
  std::string Name;
  std::vector<TVar*> Params;  // the global variables of those names
  TStmtList Body;
  bool IsFunction = false;
  bool Defined = false;
  // The executor's code of Body, made on the first call in the program's arena (a cache of
  // the run's thread).
  mutable const TStmtCode* Code = nullptr;
};

enum class TStmtKind : uint8_t {
  Assign,
  Exchange,
  If,
  While,
  Print,
  Input,
  Call,
  Sleep,
  Beep,
  Cls,
  Break,
  Case,
  Reset,
  FullScreen,
  ViewConst,
  Rotate,
};

// Statement records carry no virtual operations: the executor switches on Kind. Line and Col
// are the position of the statement in its file (File, an index of TProgram::FileName), where
// its run-time errors point. Records live in the program's arena and need no destructor.
struct TStmt {
  explicit TStmt(TStmtKind kind) : Kind(kind) {}
  TStmt* Next = nullptr;  // the next statement of its list
  int Line = 0;
  int Col = 0;
  uint32_t File = 0;
  TStmtKind Kind;
};

inline TStmtList::iterator& TStmtList::iterator::operator++() {
  s_ = s_->Next;
  return *this;
}

struct TAssign : TStmt {
  TAssign() : TStmt(TStmtKind::Assign) {}
  // Set for "x := x + e": Expr without its last two nodes is e, and the executor may append
  // e's text to a string x in place instead of copying x.
  bool AppendsToSelf = false;
  TVar* Var = nullptr;
  TExpr Expr;
};
struct TExchange : TStmt {
  TExchange() : TStmt(TStmtKind::Exchange) {}
  TVar* Var1 = nullptr;
  TVar* Var2 = nullptr;
};
struct TIf : TStmt {
  TIf() : TStmt(TStmtKind::If) {}
  TExpr Cond;
  TStmtList Then;
  TStmtList Else;
};
struct TWhile : TStmt {
  TWhile() : TStmt(TStmtKind::While) {}
  TExpr Cond;
  TStmtList Body;
};
struct TPrint : TStmt {
  TPrint() : TStmt(TStmtKind::Print) {}
  bool NewLine = false;
  TExpr Exprs;
};
struct TInput : TStmt {
  TInput() : TStmt(TStmtKind::Input) {}
  TVar* Var = nullptr;
};
struct TCall : TStmt {
  TCall() : TStmt(TStmtKind::Call) {}
  TCallSite Site;
};
struct TSleep : TStmt {
  TSleep() : TStmt(TStmtKind::Sleep) {}
  TExpr Expr;
};
struct TBeep : TStmt {
  TBeep() : TStmt(TStmtKind::Beep) {}
  TExpr Frequency;
  TExpr Duration;
};
struct TCls : TStmt {
  TCls() : TStmt(TStmtKind::Cls) {}
};
struct TBreak : TStmt {
  TBreak() : TStmt(TStmtKind::Break) {}
};
struct TCaseValue {
  TExpr Value;
  TStmtList Block;
  mutable const TStmtCode* Code = nullptr;  // of Block, made when the arm first runs
};
struct TCase : TStmt {
  TCase() : TStmt(TStmtKind::Case) {}
  TExpr Selector;
  const TCaseValue* Arms = nullptr;  // ArmCount arms, in order
  uint32_t ArmCount = 0;
};
struct TReset : TStmt {
  TReset() : TStmt(TStmtKind::Reset) {}
};
struct TFullScreen : TStmt {
  TFullScreen() : TStmt(TStmtKind::FullScreen) {}
  TExpr Expr;
};
struct TViewConst : TStmt {
  TViewConst() : TStmt(TStmtKind::ViewConst) {}
  uint8_t Setting = 0;  // tkShowAxis..tkConnected
  TExpr Expr;
};
struct TRotate : TStmt {
  TRotate() : TStmt(TStmtKind::Rotate) {}
  TExpr Joint;
  TExpr Angle;
};
// The commonest statement, "x := x + 1;", costs its record and three nodes.
static_assert(sizeof(TAssign) <= 56);
static_assert(std::is_trivially_destructible_v<TIf> && std::is_trivially_destructible_v<TCase>);

// The whole program of one run.
class TProgram {
 public:
  // Finds the variable or procedure of that name or makes it; IsNew tells the caller to
  // announce it. Addresses stay valid for the program's life.
  TVar* DeclareVar(const std::string& name, bool& isNew);
  TProc* DeclareProc(const std::string& name, bool& isNew);
  TVar* FindVar(const std::string& name) const;
  // The Result variable, made on the first statement that begins with Result.
  TVar* ResultVar() const { return result_.get(); }
  TVar* MakeResultVar();
  // The index of a file path for the statements written in that file, and the path of one.
  uint32_t InternFile(const std::string& path);
  const std::string& FileName(uint32_t index) const;
  // The program's one copy of a literal value (equal literals share it: "1 + 1 + ... + 1"
  // holds one 1). Never changed; valid for the program's life.
  const TValue* Literal(const TValue& value);
  // Where records, chains and codes are kept.
  TArena& Arena() { return arena_; }
  // Keeps a very long chain's nodes in their own block for the program's life (the block is
  // taken over, not copied); the nodes stay where they are.
  const TExp* KeepNodes(TNodes nodes);

  // Procedures in declaration order (the system's list is newest first; checks that walk it
  // report in that order, see ProcsNewestFirst).
  const std::deque<TProc>& Procs() const { return procs_; }
  std::vector<TProc*> ProcsNewestFirst();
  TProc* NewUnnamedProc();

  TStmtList Main;
  bool HasMain = false;

 private:
  TArena arena_;
  std::deque<TVar> vars_;
  // Keyed by the variables' own names: a name is held once.
  std::unordered_map<std::string_view, TVar*> varIndex_;
  std::deque<TProc> procs_;
  std::unordered_map<std::string_view, TProc*> procIndex_;
  std::unique_ptr<TVar> result_;
  std::vector<std::string> files_;
  std::vector<TNodes> longChains_;
  std::deque<TValue> literals_;
  std::unordered_map<int32_t, const TValue*> ints_;
  std::unordered_map<uint64_t, const TValue*> reals_;         // by their bits: 0.0 and -0.0 differ
  std::unordered_map<std::string_view, const TValue*> strs_;  // views of the kept values
  const TValue* bools_[2] = {nullptr, nullptr};
};

}  // namespace kv::lang
