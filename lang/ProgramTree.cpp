// The parsed program's tables: variables, procedures, the Result variable, interned file names
// and literals, and the freeing of statement records.
#include "lang/ProgramTree.h"

#include <bit>

namespace kv::lang {

// Keeps the parsed program's tables: variables and procedures are found or made by name, file
// paths and literal values are interned so equal ones share one entry, and very long chains are
// kept alive for the program's life. Variables, procedures and literals sit in deques, whose
// appends leave earlier elements in place, and the maps key on string views of names held inside
// those elements, so both the views and the pointers handed out stay valid as the tables grow.
// Nothing is ever removed.
TVar* TProgram::DeclareVar(const std::string& name, bool& isNew) {
  auto it = varIndex_.find(name);
  isNew = it == varIndex_.end();
  if (!isNew) return it->second;
  TVar& v = vars_.emplace_back();
  v.Name = name;
  // The key views the stored copy's name, not the caller's string, so it lives exactly as long as
  // the deque element.
  varIndex_.emplace(std::string_view(v.Name), &v);
  return &v;
}

TProc* TProgram::DeclareProc(const std::string& name, bool& isNew) {
  auto it = procIndex_.find(name);
  isNew = it == procIndex_.end();
  if (!isNew) return it->second;
  TProc& p = procs_.emplace_back();
  p.Name = name;
  procIndex_.emplace(std::string_view(p.Name), &p);
  return &p;
}

// An unnamed procedure is put in no index, so DeclareProc never finds it again.
TProc* TProgram::NewUnnamedProc() { return &procs_.emplace_back(); }

TVar* TProgram::FindVar(const std::string& name) const {
  auto it = varIndex_.find(name);
  return it == varIndex_.end() ? nullptr : it->second;
}

TVar* TProgram::MakeResultVar() {
  if (!result_) result_ = std::make_unique<TVar>();
  return result_.get();
}

uint32_t TProgram::InternFile(const std::string& path) {
  // Statements are recorded file after file: the last file is nearly always the one.
  for (size_t i = files_.size(); i-- > 0;)
    if (files_[i] == path) return uint32_t(i);
  // A new path takes the next index: with files a and b held, interning c returns 2.
  files_.push_back(path);
  return uint32_t(files_.size() - 1);
}

const std::string& TProgram::FileName(uint32_t index) const {
  // An index past the table gives a shared empty name instead of reading out of range.
  static const std::string kNone;
  return index < files_.size() ? files_[index] : kNone;
}

const TExp* TProgram::KeepNodes(TNodes nodes) {
  longChains_.push_back(std::move(nodes));
  return longChains_.back().data();
}

const TValue* TProgram::Literal(const TValue& value) {
  // Looks the key up, or appends a copy of value to literals_ and indexes it under key.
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
      // Keyed by the bit pattern, so two 0.5 literals share one value.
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
      // The key views the kept copy's text.
      strs_.emplace(std::string_view(kept.Str), &kept);
      return &kept;
    }
    default:
      // Values of any other kind are not shared: each call appends a new copy.
      return &literals_.emplace_back(value);
  }
}

std::vector<TProc*> TProgram::ProcsNewestFirst() {
  std::vector<TProc*> out;
  // The deque is walked backwards, so the last declared procedure comes first.
  for (auto it = procs_.rbegin(); it != procs_.rend(); ++it) out.push_back(&*it);
  return out;
}

}  // namespace kv::lang
