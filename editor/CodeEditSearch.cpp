// The search engine: its shared character tables, the skip table, the whole-word test and the
// list of matches in a line.
#include "editor/CodeEditSearch.h"

#include "platform/Cp1256.h"
#include "platform/Exceptions.h"

namespace kv::editor {
namespace {

struct Tables {
  std::array<std::uint8_t, 256> identity{};
  std::array<std::uint8_t, 256> lower{};
  std::array<bool, 256> delimiter{};
  Tables() {
    for (int b = 0; b < 256; ++b) {
      identity[size_t(b)] = std::uint8_t(b);
      lower[size_t(b)] = Cp1256Lower(std::uint8_t(b));
      delimiter[size_t(b)] = !Cp1256IsWordChar(std::uint8_t(b));
    }
  }
};

// Immutable after first use; shared by every engine.
const Tables& SearchTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

TCodeEditSearch::TCodeEditSearch() : delimiters_(SearchTables().delimiter.data()) {
  compTable_ = SearchTables().lower;
}

void TCodeEditSearch::SetPattern(std::string_view value) {
  if (value != pattern_) {
    pattern_ = std::string(value);
    shiftInitialized_ = false;
  }
  count_ = 0;
}

void TCodeEditSearch::SetSensitive(bool value) {
  if (value == sensitive_) return;
  sensitive_ = value;
  compTable_ = value ? SearchTables().identity : SearchTables().lower;
  shiftInitialized_ = false;
}

void TCodeEditSearch::InitShiftTable() {
  if (pattern_.empty()) throw Exception("Pattern is empty");
  patLen_ = int(pattern_.size());
  patLenPlus_ = patLen_ + 1;
  lookAt_ = 1;
  patComp_.resize(pattern_.size());
  for (size_t i = 0; i < pattern_.size(); ++i)
    patComp_[i] = char(compTable_[std::uint8_t(pattern_[i])]);

  // Distance from the character after the window to the pattern's last occurrence of it.
  std::array<std::ptrdiff_t, 256> byFolded;
  byFolded.fill(patLenPlus_);
  for (int i = 1; i <= patLen_; ++i)
    byFolded[std::uint8_t(patComp_[size_t(i - 1)])] = patLenPlus_ - i;
  for (int b = 0; b < 256; ++b) shift_[size_t(b)] = byFolded[compTable_[size_t(b)]];

  // After a rejected window the pattern's last character must next line up with an equal one.
  const char last = patComp_[size_t(patLen_ - 1)];
  while (lookAt_ < patLen_) {
    if (last == patComp_[size_t(patLen_ - 1 - lookAt_)]) break;
    ++lookAt_;
  }
  for (int b = 0; b < 256; ++b)
    skip_[size_t(b)] =
        compTable_[size_t(b)] == std::uint8_t(last) ? lookAt_ : shift_[size_t(b)] - 1;
  // Which raw bytes compare as the first and the last pattern character.
  auto bytesFoldingTo = [&](std::uint8_t folded, std::array<std::uint8_t, 2>& bytes) {
    int count = 0;
    for (int b = 0; b < 256; ++b) {
      if (compTable_[size_t(b)] != folded) continue;
      if (count < 2) bytes[size_t(count)] = std::uint8_t(b);
      ++count;
    }
    if (count == 1) bytes[1] = bytes[0];
    return count >= 1 && count <= 2;
  };
  const bool firstListed = bytesFoldingTo(std::uint8_t(patComp_[0]), firstBytes_);
  const bool lastListed = bytesFoldingTo(std::uint8_t(last), lastBytes_);
  blockSearch_ = firstListed && lastListed;
  shiftInitialized_ = true;
}

bool TCodeEditSearch::TestWholeWord() const {
  const bool* delimiter = delimiters_;
  std::ptrdiff_t start = run_ - patLen_ + 1;
  if (start > 0 && !delimiter[std::uint8_t(text_[size_t(start - 1)])]) return false;
  if (run_ + 1 < std::ptrdiff_t(text_.size()) && !delimiter[std::uint8_t(text_[size_t(run_ + 1)])])
    return false;
  return true;
}

int TCodeEditSearch::Next() {
  if (patComp_.empty()) return 0;
  return sensitive_ ? Scan<false, false>(text_, run_) : Scan<true, false>(text_, run_);
}

int TCodeEditSearch::FindFirst(std::string_view text) { return FindFirstSetUp(text) ? Next() : 0; }

int TCodeEditSearch::Results(int index) const {
  if (index < 0 || index >= int(results_.size())) return 0;
  return results_[size_t(index)];
}

void TCodeEditSearch::FixResults(int first, int delta) {
  if (delta == 0) return;
  for (size_t i = results_.size(); i-- > 0;) {
    if (results_[i] <= first) break;
    results_[i] -= delta;
  }
}

}  // namespace kv::editor
