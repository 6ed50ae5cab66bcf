// Shared editor routines; see the header for the contracts.
#include "editor/CodeEditMiscProcs.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kv {

bool GetHasTabs(std::string_view Line, int& CharsBefore) {
  const std::size_t pos = Line.find('\t');
  CharsBefore = static_cast<int>(pos == std::string_view::npos ? Line.size() : pos);
  return pos != std::string_view::npos;
}

namespace {

// Appends Line to the result with each tab replaced by the gap to its stop. NextStop gives the
// 0-based result position that a tab at position p advances to.
template <typename NextStop>
std::string Expand(std::string_view Line, std::size_t firstTab, NextStop nextStop) {
  std::string result;
  result.reserve(Line.size() + 16);
  result.append(Line.data(), firstTab);
  for (std::size_t i = firstTab; i < Line.size(); ++i) {
    const char c = Line[i];
    if (c == '\t') {
      const std::size_t p = result.size();
      result.append(nextStop(p) - p, '\t');
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::string ConvertTabs1Ex(std::string_view Line, int, bool& HasTabs) {
  std::string result(Line);
  HasTabs = false;
  for (char& c : result) {
    if (c == '\t') {
      c = ' ';
      HasTabs = true;
    }
  }
  return result;
}

std::string ConvertTabs2nEx(std::string_view Line, int TabWidth, bool& HasTabs) {
  const std::size_t first = Line.find('\t');
  HasTabs = first != std::string_view::npos;
  if (!HasTabs) return std::string(Line);
  const std::size_t width = static_cast<std::size_t>(TabWidth);
  const std::size_t mask = ~(width - 1);
  return Expand(Line, first, [=](std::size_t p) { return (p + width) & mask; });
}

std::string ConvertTabsGeneralEx(std::string_view Line, int TabWidth, bool& HasTabs) {
  const std::size_t first = Line.find('\t');
  HasTabs = first != std::string_view::npos;
  if (!HasTabs) return std::string(Line);
  const std::size_t width = static_cast<std::size_t>(TabWidth);
  return Expand(Line, first, [=](std::size_t p) { return p + width - p % width; });
}

std::string ConvertTabs1(std::string_view Line, int TabWidth) {
  bool hasTabs;
  return ConvertTabs1Ex(Line, TabWidth, hasTabs);
}
std::string ConvertTabs2n(std::string_view Line, int TabWidth) {
  bool hasTabs;
  return ConvertTabs2nEx(Line, TabWidth, hasTabs);
}
std::string ConvertTabsGeneral(std::string_view Line, int TabWidth) {
  bool hasTabs;
  return ConvertTabsGeneralEx(Line, TabWidth, hasTabs);
}

}  // namespace

TConvertTabsProc GetBestConvertTabsProc(int TabWidth) {
  if (TabWidth < 2) return &ConvertTabs1;
  if (IsPowerOfTwo(TabWidth)) return &ConvertTabs2n;
  return &ConvertTabsGeneral;
}

TConvertTabsProcEx GetBestConvertTabsProcEx(int TabWidth) {
  if (TabWidth < 2) return &ConvertTabs1Ex;
  if (IsPowerOfTwo(TabWidth)) return &ConvertTabs2nEx;
  return &ConvertTabsGeneralEx;
}

std::string ConvertTabs(std::string_view Line, int TabWidth) {
  return GetBestConvertTabsProc(TabWidth)(Line, TabWidth);
}

std::string ConvertTabsEx(std::string_view Line, int TabWidth, bool& HasTabs) {
  return GetBestConvertTabsProcEx(TabWidth)(Line, TabWidth, HasTabs);
}

TCodeCharSet MakeCharSet(std::string_view chars) {
  TCodeCharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

int StrScanForCharInSet(std::string_view Line, int Start, const TCodeCharSet& Chars) {
  const int len = static_cast<int>(Line.size());
  if (Start < 1 || Start > len) return 0;
  for (int i = Start; i <= len; ++i)
    if (InCharSet(Chars, Line[i - 1])) return i;
  return 0;
}

int StrRScanForCharInSet(std::string_view Line, int Start, const TCodeCharSet& Chars) {
  const int len = static_cast<int>(Line.size());
  if (Start < 1 || Start > len) return 0;
  for (int i = Start; i >= 1; --i)
    if (InCharSet(Chars, Line[i - 1])) return i;
  return 0;
}

const char* GetEOL(const char* P, const char* End) {
  // Eight bytes at a time: only a word holding a byte below 14 can hold NUL, LF or CR. This
  // scan runs over every byte of a file being loaded.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  for (;;) {
    while (End - P >= 8) {
      std::uint64_t word;
      std::memcpy(&word, P, 8);
      if (((word - 14 * kOnes) & ~word & kHighs) != 0) break;
      P += 8;
    }
    // A word with a small byte (a tab, say), or the tail: byte by byte.
    const char* const stop = End - P > 8 ? P + 8 : End;
    for (; P < stop; ++P)
      if (*P == '\0' || *P == '\n' || *P == '\r') return P;
    if (P == End) return End;
  }
}

}  // namespace kv
