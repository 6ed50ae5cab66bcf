// Shared editor routines; see the header for the contracts.
#include "editor/CodeEditMiscProcs.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kv::editor {

bool GetHasTabs(std::string_view line, int& charsBefore) {
  const std::size_t pos = line.find('\t');
  charsBefore = static_cast<int>(pos == std::string_view::npos ? line.size() : pos);
  return pos != std::string_view::npos;
}

namespace {

// Appends Line to the result with each tab replaced by the gap to its stop. NextStop gives the
// 0-based result position that a tab at position p advances to.
template <typename NextStop>
std::string Expand(std::string_view line, std::size_t firstTab, NextStop nextStop) {
  std::string result;
  result.reserve(line.size() + 16);
  result.append(line.data(), firstTab);
  for (std::size_t i = firstTab; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      const std::size_t p = result.size();
      result.append(nextStop(p) - p, '\t');
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::string ConvertTabs1Ex(std::string_view line, int, bool& hasTabs) {
  std::string result(line);
  hasTabs = false;
  for (char& c : result) {
    if (c == '\t') {
      c = ' ';
      hasTabs = true;
    }
  }
  return result;
}

std::string ConvertTabs2nEx(std::string_view line, int tabWidth, bool& hasTabs) {
  const std::size_t first = line.find('\t');
  hasTabs = first != std::string_view::npos;
  if (!hasTabs) return std::string(line);
  const std::size_t width = static_cast<std::size_t>(tabWidth);
  const std::size_t mask = ~(width - 1);
  return Expand(line, first, [=](std::size_t p) { return (p + width) & mask; });
}

std::string ConvertTabsGeneralEx(std::string_view line, int tabWidth, bool& hasTabs) {
  const std::size_t first = line.find('\t');
  hasTabs = first != std::string_view::npos;
  if (!hasTabs) return std::string(line);
  const std::size_t width = static_cast<std::size_t>(tabWidth);
  return Expand(line, first, [=](std::size_t p) { return p + width - p % width; });
}

std::string ConvertTabs1(std::string_view line, int tabWidth) {
  bool hasTabs;
  return ConvertTabs1Ex(line, tabWidth, hasTabs);
}
std::string ConvertTabs2n(std::string_view line, int tabWidth) {
  bool hasTabs;
  return ConvertTabs2nEx(line, tabWidth, hasTabs);
}
std::string ConvertTabsGeneral(std::string_view line, int tabWidth) {
  bool hasTabs;
  return ConvertTabsGeneralEx(line, tabWidth, hasTabs);
}

}  // namespace

TConvertTabsProc GetBestConvertTabsProc(int tabWidth) {
  if (tabWidth < 2) return &ConvertTabs1;
  if (IsPowerOfTwo(tabWidth)) return &ConvertTabs2n;
  return &ConvertTabsGeneral;
}

TConvertTabsProcEx GetBestConvertTabsProcEx(int tabWidth) {
  if (tabWidth < 2) return &ConvertTabs1Ex;
  if (IsPowerOfTwo(tabWidth)) return &ConvertTabs2nEx;
  return &ConvertTabsGeneralEx;
}

std::string ConvertTabs(std::string_view line, int tabWidth) {
  return GetBestConvertTabsProc(tabWidth)(line, tabWidth);
}

std::string ConvertTabsEx(std::string_view line, int tabWidth, bool& hasTabs) {
  return GetBestConvertTabsProcEx(tabWidth)(line, tabWidth, hasTabs);
}

TCodeCharSet MakeCharSet(std::string_view chars) {
  TCodeCharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

int StrScanForCharInSet(std::string_view line, int start, const TCodeCharSet& chars) {
  const int len = static_cast<int>(line.size());
  if (start < 1 || start > len) return 0;
  for (int i = start; i <= len; ++i)
    if (InCharSet(chars, line[i - 1])) return i;
  return 0;
}

int StrRScanForCharInSet(std::string_view line, int start, const TCodeCharSet& chars) {
  const int len = static_cast<int>(line.size());
  if (start < 1 || start > len) return 0;
  for (int i = start; i >= 1; --i)
    if (InCharSet(chars, line[i - 1])) return i;
  return 0;
}

const char* GetEOL(const char* p, const char* end) {
  // Eight bytes at a time: only a word holding a byte below 14 can hold NUL, LF or CR. This
  // scan runs over every byte of a file being loaded.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  for (;;) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (((word - 14 * kOnes) & ~word & kHighs) != 0) break;
      p += 8;
    }
    // A word with a small byte (a tab, say), or the tail: byte by byte.
    const char* const stop = end - p > 8 ? p + 8 : end;
    for (; p < stop; ++p)
      if (*p == '\0' || *p == '\n' || *p == '\r') return p;
    if (p == end) return end;
  }
}

}  // namespace kv::editor
