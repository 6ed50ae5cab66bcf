// The keyword list and the reading of "Key.bin".
#include "lang/Keywords.h"

#include <filesystem>
#include <system_error>

#include "platform/Cp1256.h"
#include "platform/LineReader.h"
#include "platform/Paths.h"

namespace kv {

void TSymbolTable::AddSymbol(std::string Name, int Code) {
  byUpper_[AsciiUpperCase(Name)] = int(symbols_.size());
  symbols_.push_back(TSymbol{std::move(Name), Code});
}

const TSymbol* TSymbolTable::FindSymbol(std::string_view Text) const {
  auto it = byUpper_.find(AsciiUpperCase(Text));
  return it == byUpper_.end() ? nullptr : &symbols_[size_t(it->second)];
}

void TSymbolTable::Clear() {
  symbols_.clear();
  byUpper_.clear();
}

TSymbolTable::TLoadResult TSymbolTable::Load(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return TLoadResult::Missing;
  try {
    LineReader reader = LineReader::FromFile(path);
    std::string line;
    for (int code = 0; code < kKeywordLimit && reader.ReadLine(line); ++code)
      AddSymbol(line, code);
  } catch (const std::exception&) {
    return TLoadResult::Damaged;
  }
  return TLoadResult::Ok;
}

std::string DefaultKeywordFile() { return BesideProgram("Key.bin"); }

}  // namespace kv
