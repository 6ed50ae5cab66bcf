// The parsed program's tables: variables, procedures, the Result variable, interned file names
// and literals, and the freeing of statement records.
#include "lang/ProgramTree.h"

#include <bit>

namespace kv {

void TStmtDeleter::operator()(TStmt* s) const {
  switch (s->Kind) {
    case TStmtKind::Assign:
      delete static_cast<TAssign*>(s);
      break;
    case TStmtKind::Exchange:
      delete static_cast<TExchange*>(s);
      break;
    case TStmtKind::If:
      delete static_cast<TIf*>(s);
      break;
    case TStmtKind::While:
      delete static_cast<TWhile*>(s);
      break;
    case TStmtKind::Print:
      delete static_cast<TPrint*>(s);
      break;
    case TStmtKind::Input:
      delete static_cast<TInput*>(s);
      break;
    case TStmtKind::Call:
      delete static_cast<TCall*>(s);
      break;
    case TStmtKind::Sleep:
      delete static_cast<TSleep*>(s);
      break;
    case TStmtKind::Beep:
      delete static_cast<TBeep*>(s);
      break;
    case TStmtKind::Cls:
      delete static_cast<TCls*>(s);
      break;
    case TStmtKind::Break:
      delete static_cast<TBreak*>(s);
      break;
    case TStmtKind::Case:
      delete static_cast<TCase*>(s);
      break;
    case TStmtKind::Reset:
      delete static_cast<TReset*>(s);
      break;
    case TStmtKind::FullScreen:
      delete static_cast<TFullScreen*>(s);
      break;
    case TStmtKind::ViewConst:
      delete static_cast<TViewConst*>(s);
      break;
    case TStmtKind::Rotate:
      delete static_cast<TRotate*>(s);
      break;
  }
}

TVar* TProgram::DeclareVar(const std::string& name, bool& isNew) {
  auto it = varIndex_.find(name);
  isNew = it == varIndex_.end();
  if (!isNew) return it->second;
  TVar& v = vars_.emplace_back();
  v.Name = name;
  varIndex_.emplace(name, &v);
  return &v;
}

TProc* TProgram::DeclareProc(const std::string& name, bool& isNew) {
  auto it = procIndex_.find(name);
  isNew = it == procIndex_.end();
  if (!isNew) return it->second;
  TProc& p = procs_.emplace_back();
  p.Name = name;
  procIndex_.emplace(name, &p);
  return &p;
}

TProc* TProgram::NewUnnamedProc() { return &procs_.emplace_back(); }

TVar* TProgram::FindVar(const std::string& name) const {
  auto it = varIndex_.find(name);
  return it == varIndex_.end() ? nullptr : it->second;
}

TVar* TProgram::MakeResultVar() {
  if (!result_) result_ = std::make_unique<TVar>();
  return result_.get();
}

const std::string* TProgram::InternFile(const std::string& path) {
  for (const std::string& f : files_)
    if (f == path) return &f;
  return &files_.emplace_back(path);
}

const TValue* TProgram::Literal(const TValue& value) {
  auto keep = [&](auto& index, auto key) {
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    TValue& kept = literals_.emplace_back();
    kept.Assign(value);
    index.emplace(key, &kept);
    return static_cast<const TValue*>(&kept);
  };
  switch (value.Kind) {
    case kInt:
      return keep(ints_, value.Int);
    case kReal:
      return keep(reals_, std::bit_cast<uint64_t>(value.Real));
    case kBool: {
      const TValue*& kept = bools_[value.Bool ? 1 : 0];
      if (!kept) kept = &literals_.emplace_back(value);
      return kept;
    }
    case kStr: {
      auto it = strs_.find(value.Str);
      if (it != strs_.end()) return it->second;
      TValue& kept = literals_.emplace_back(value);
      strs_.emplace(std::string_view(kept.Str), &kept);
      return &kept;
    }
    default:
      return &literals_.emplace_back(value);
  }
}

std::vector<TProc*> TProgram::ProcsNewestFirst() {
  std::vector<TProc*> out;
  for (auto it = procs_.rbegin(); it != procs_.rend(); ++it) out.push_back(&*it);
  return out;
}

}  // namespace kv
