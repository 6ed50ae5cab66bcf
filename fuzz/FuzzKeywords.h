// The keyword file shipped beside the targets (Key.bin), read once: the language's targets
// lex and parse with the words the program itself uses.
#pragma once

#include <cstdlib>

#include "lang/Keywords.h"

namespace kv::lang::fuzz {

inline const TSymbolTable& ShippedKeywords() {
  static const TSymbolTable table = [] {
    TSymbolTable t;
    if (t.Load(DefaultKeywordFile()) != TSymbolTable::TLoadResult::Ok) std::abort();
    return t;
  }();
  return table;
}

}  // namespace kv::lang::fuzz
