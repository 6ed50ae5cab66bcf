// The keyword list and the reading of "Key.bin".
#include "lang/Keywords.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Cp1256.h"
#include "platform/LineReader.h"
#include "platform/Paths.h"

namespace kv::lang {

void TSymbolTable::AddSymbol(std::string name, int code) {
  byUpper_[AsciiUpperCase(name)] = int(symbols_.size());
  symbols_.push_back(TSymbol{std::move(name), code});
}

const TSymbol* TSymbolTable::FindSymbol(std::string_view text) const {
  auto it = byUpper_.find(AsciiUpperCase(text));
  return it == byUpper_.end() ? nullptr : &symbols_[size_t(it->second)];
}

void TSymbolTable::Clear() {
  symbols_.clear();
  byUpper_.clear();
}

TSymbolTable::TLoadResult TSymbolTable::Load(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return TLoadResult::Missing;
  // Only the first kKeywordLimit lines count, so only a bounded prefix is read: a keyword file
  // that is a pipe, a device or a huge file must not hold up or exhaust the compile.
  if (!std::filesystem::is_regular_file(path, ec)) return TLoadResult::Damaged;
  std::string bytes;
  bool cut = false;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return TLoadResult::Damaged;
    bytes.resize(kMaxKeywordFileBytes + 1);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad()) return TLoadResult::Damaged;
    bytes.resize(size_t(in.gcount()));
    cut = bytes.size() > kMaxKeywordFileBytes;
    if (cut) bytes.resize(kMaxKeywordFileBytes);
  } catch (const std::exception&) {
    return TLoadResult::Damaged;
  }
  LineReader reader{std::move(bytes)};
  std::string line;
  int code = 0;
  for (; code < kKeywordLimit && reader.ReadLine(line); ++code) {
    // The last line of a cut prefix may be a part of a word: it is not taken.
    if (cut && reader.AtEnd()) break;
    AddSymbol(line, code);
  }
  return cut && code < kKeywordLimit ? TLoadResult::Damaged : TLoadResult::Ok;
}

std::string DefaultKeywordFile() { return BesideProgram("Key.bin"); }

}  // namespace kv::lang
