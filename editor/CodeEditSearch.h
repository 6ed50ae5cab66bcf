// The editor's search engine: every occurrence of a pattern in one line of 8-bit (cp1256) text,
// with optional case folding and whole-word testing, by a shift-table search that looks at the
// character after the window to decide how far to skip.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TCodeEditSearch {
 public:
  TCodeEditSearch();
  virtual ~TCodeEditSearch() = default;

  const std::string& Pattern() const { return pattern_; }
  // A different pattern invalidates the shift table; the match count restarts either way.
  void SetPattern(std::string_view value);

  bool Sensitive() const { return sensitive_; }
  // Each engine compares through its own table, so one editor's case option never changes
  // another's search.
  void SetSensitive(bool value);

  bool Whole() const { return whole_; }
  void SetWhole(bool value) { whole_ = value; }

  // Every match in Text; Results() then lists their 1-based start positions. Raises
  // kv::Exception "Pattern is empty" when there is no pattern.
  int FindAll(std::string_view text);
  // The 1-based start of the first match in Text, or 0. Text must outlive the Next calls that
  // follow. Raises "Pattern is empty" as FindAll does.
  int FindFirst(std::string_view text);
  // The start of the next match after the current one (matches do not overlap), or 0.
  int Next();

  // Matches counted since the pattern was last set (over every line searched).
  int Count() const { return count_; }
  // The I-th start position of the last FindAll; 0 outside the results held.
  int Results(int index) const;
  int ResultCount() const { return int(results_.size()); }
  // After a replacement at First shortened the line by Delta (lengthened for a negative Delta),
  // moves every later result by -Delta.
  void FixResults(int first, int delta);

 protected:
  // Whether the match ending at the current position stands alone: the characters around it,
  // where the text has them, are word delimiters.
  virtual bool TestWholeWord() const;

 private:
  void InitShiftTable();

  std::string_view text_;  // the line being searched: Origin = begin, TheEnd = end
  // Current position: index of the last character of the window examined; -1 before the text.
  std::ptrdiff_t run_ = 0;
  std::string pattern_;
  int count_ = 0;
  int textLen_ = 0;
  int lookAt_ = 1;  // least shift after a full but rejected match (see InitShiftTable)
  int patLen_ = 0;
  int patLenPlus_ = 1;
  // Skip distance by raw byte (already folded through compTable_), so the hot loop needs one
  // lookup per step.
  std::array<int, 256> shift_{};
  std::array<std::uint8_t, 256> compTable_{};  // the byte each byte compares as
  std::string patComp_;                         // the pattern through compTable_
  bool sensitive_ = false;
  bool whole_ = false;
  std::vector<int> results_;
  bool shiftInitialized_ = false;  // shift_, lookAt_ and patComp_ match pattern_ and compTable_
};

}  // namespace kv
