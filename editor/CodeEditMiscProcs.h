// Small routines shared by the editor and its companions: integer and position helpers, tab
// expansion, and character-set scanning over cp1256 text.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <utility>

#include "editor/CodeEditTypes.h"

namespace kv::editor {

// Defined here (inline) so that the generic names cannot clash at link time with routines of
// the same name elsewhere in the program.
inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }
// lo when x < lo, else the smaller of x and hi.
inline int MinMax(int x, int lo, int hi) { return x < lo ? lo : Min(x, hi); }
inline void SwapInt(int& a, int& b) { std::swap(a, b); }
// Stores Value into Field when it differs; tells whether it did (settings fire OnChange then).
template <typename T>
bool Store(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
// The later / earlier of two text positions, compared by line (Y) then column (X); p1 on a tie.
inline TPoint MaxPoint(const TPoint& p1, const TPoint& p2) {
  return (p2.Y > p1.Y || (p2.Y == p1.Y && p2.X > p1.X)) ? p2 : p1;
}
inline TPoint MinPoint(const TPoint& p1, const TPoint& p2) {
  return (p2.Y < p1.Y || (p2.Y == p1.Y && p2.X < p1.X)) ? p2 : p1;
}

// Whether line holds a tab; charsBefore = the number of characters before the first tab (the
// whole length when there is none).
bool GetHasTabs(std::string_view line, int& charsBefore);

// Tab expansion. Every non-tab character is kept; a tab advances to the next tab stop and the
// gap is filled with tab characters (code 9), which the painter draws as blanks. With TabWidth
// below 2 each tab becomes one blank instead. HasTabs tells whether a tab was met.
using TConvertTabsProc = std::string (*)(std::string_view line, int tabWidth);
using TConvertTabsProcEx = std::string (*)(std::string_view line, int tabWidth, bool& hasTabs);

std::string ConvertTabs(std::string_view line, int tabWidth);
std::string ConvertTabsEx(std::string_view line, int tabWidth, bool& hasTabs);

// The variant that suits tabWidth: below 2 the one-column variant; a power of two from 2 to
// 65536 the power-of-two variant; otherwise the general one. All give the same results for the
// widths they accept.
TConvertTabsProc GetBestConvertTabsProc(int tabWidth);
TConvertTabsProcEx GetBestConvertTabsProcEx(int tabWidth);

// n is one of 2, 4, ..., 65536.
inline bool IsPowerOfTwo(int n) { return n >= 2 && n <= 65536 && (n & (n - 1)) == 0; }

// A set of cp1256 characters.
using TCodeCharSet = std::bitset<256>;
TCodeCharSet MakeCharSet(std::string_view chars);
inline bool InCharSet(const TCodeCharSet& set, char c) {
  return set.test(static_cast<unsigned char>(c));
}

// 1-based position of the first character at or after start that is in chars; 0 when there is
// none or start lies outside 1..Length(line).
int StrScanForCharInSet(std::string_view line, int start, const TCodeCharSet& chars);
// The same, searching backwards from start towards 1.
int StrRScanForCharInSet(std::string_view line, int start, const TCodeCharSet& chars);

// The first NUL, LF or CR in [p, end), or end when there is none.
const char* GetEOL(const char* p, const char* end);

// Position (1-based) of the last character of s that is one of delimiters; 0 when none.
inline int LastDelimiter(std::string_view delimiters, std::string_view s) {
  const std::size_t pos = s.find_last_of(delimiters);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

}  // namespace kv::editor
