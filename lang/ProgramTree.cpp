#include "lang/ProgramTree.h"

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
  auto it = VarIndex.find(name);
  isNew = it == VarIndex.end();
  if (!isNew) return it->second;
  TVar& v = VarStore.emplace_back();
  v.Name = name;
  VarIndex.emplace(name, &v);
  return &v;
}

TProc* TProgram::DeclareProc(const std::string& name, bool& isNew) {
  auto it = ProcIndex.find(name);
  isNew = it == ProcIndex.end();
  if (!isNew) return it->second;
  TProc& p = ProcStore.emplace_back();
  p.Name = name;
  ProcIndex.emplace(name, &p);
  return &p;
}

TProc* TProgram::NewUnnamedProc() { return &ProcStore.emplace_back(); }

TVar* TProgram::FindVar(const std::string& name) const {
  auto it = VarIndex.find(name);
  return it == VarIndex.end() ? nullptr : it->second;
}

TProc* TProgram::FindProc(const std::string& name) const {
  auto it = ProcIndex.find(name);
  return it == ProcIndex.end() ? nullptr : it->second;
}

TVar* TProgram::MakeResultVar() {
  if (!Result) Result = std::make_unique<TVar>();
  return Result.get();
}

const std::string* TProgram::InternFile(const std::string& path) {
  for (const std::string& f : Files)
    if (f == path) return &f;
  return &Files.emplace_back(path);
}

std::vector<TProc*> TProgram::ProcsNewestFirst() {
  std::vector<TProc*> out;
  for (auto it = ProcStore.rbegin(); it != ProcStore.rend(); ++it) out.push_back(&*it);
  return out;
}

}  // namespace kv
