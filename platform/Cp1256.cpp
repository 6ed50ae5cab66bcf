// Table codec for code page 1256 and the UTF-8 helpers used at the edges.
#include "platform/Cp1256.h"

#include <array>
#include <unordered_map>

namespace kv {
namespace {

// Code points of bytes 0x80..0xFF; bytes below 0x80 are ASCII.
// clang-format off
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};
// clang-format on

// The bidirectional class of every byte's code point, from the Unicode character database.
// clang-format off
constexpr std::array<TBidiClass, 256> kBidiClasses = [] {
  using enum TBidiClass;
  // Sixteen entries per row, the row label being the high nibble of the byte, so entry b is the
  // class of byte b; the lambda exists only so that `using enum` can shorten the names inside the
  // initializer.
  return std::array<TBidiClass, 256>{
    BN, BN, BN, BN, BN, BN, BN, BN, BN, S,  B,  S,  WS, B,  BN, BN,   // 00
    BN, BN, BN, BN, BN, BN, BN, BN, BN, BN, BN, BN, B,  B,  B,  S,    // 10
    WS, ON, ON, ET, ET, ET, ON, ON, ON, ON, ON, ES, CS, ES, CS, CS,   // 20
    EN, EN, EN, EN, EN, EN, EN, EN, EN, EN, CS, ON, ON, ON, ON, ON,   // 30
    ON, L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,    // 40
    L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  ON, ON, ON, ON, ON,   // 50
    ON, L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,    // 60
    L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  L,  ON, ON, ON, ON, BN,   // 70
    ET, AL, ON, L,  ON, ON, ON, ON, ON, ET, AL, ON, L,  AL, AL, AL,   // 80
    AL, ON, ON, ON, ON, ON, ON, ON, AL, ON, AL, ON, L,  BN, BN, AL,   // 90
    CS, CS, ET, ET, ET, ET, ON, ON, ON, ON, AL, ON, ON, BN, ON, ON,   // A0
    ET, ET, EN, EN, ON, L,  ON, ON, ON, EN, AL, ON, ON, ON, ON, AL,   // B0
    AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL,   // C0
    AL, AL, AL, AL, AL, AL, AL, ON, AL, AL, AL, AL, AL, AL, AL, AL,   // D0
    L,  AL, L,  AL, AL, AL, AL, L,  L,  L,  L,  L,  AL, AL, L,  L,    // E0
    NSM, NSM, NSM, NSM, L, NSM, NSM, ON, NSM, L, NSM, L, L, L,  R,  AL,  // F0
  };
}();
// clang-format on

constexpr char32_t CodePoint(int byte) {
  // A constexpr twin of Cp1256ToUnicode, so that the compile-time tables below can read the code
  // page; bytes below 0x80 map to themselves, the rest index kHighHalf from 0.
  return byte < 0x80 ? char32_t(byte) : char32_t(kHighHalf[size_t(byte - 0x80)]);
}

// Word characters outside ASCII, Latin-1 letters and the Arabic block.
constexpr char32_t kOtherWordCodePoints[] = {
    0x00B2, 0x00B3, 0x00B9,          // superscript two, three, one
    0x00BC, 0x00BD, 0x00BE,          // the fractions
    0x00B5,                          // micro sign (a letter)
    0x0152, 0x0153, 0x0192, 0x02C6,  // OE, oe, f with hook, modifier circumflex
    0x200C, 0x200D,                  // zero-width non-joiner and joiner
};

// Checks run from the cheapest range to the widest, so an ASCII code point never reaches the list
// scan; a code point of no cp1256 byte can still pass, but only the 256 code points of the page
// are ever asked.
constexpr bool IsWordCodePoint(char32_t cp) {
  if (cp < 0x80)
    return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
           cp == '_';
  for (char32_t listed : kOtherWordCodePoints)
    if (cp == listed) return true;
  if (cp >= 0x00C0 && cp <= 0x00FF) return cp != 0x00D7 && cp != 0x00F7;  // not x and divide
  // Arabic letters from hamza on, the tatweel, the vowel marks and the extended letters; the
  // Arabic comma, semicolon and question mark lie below U+0621.
  return cp >= 0x0621 && cp <= 0x06FF;
}

// The code point of the other case of a Latin letter (0 when it has none).
constexpr char32_t OtherCase(char32_t cp, bool toUpper) {
  // Latin small and capital letters differ by 0x20 both in ASCII and in the Latin-1 block, which
  // is why one offset serves both ranges; the ligature pair lies outside that pattern and is
  // listed on its own.
  if (toUpper) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    if (cp >= 0x00E0 && cp <= 0x00FE && cp != 0x00F7) return cp - 0x20;
    if (cp == 0x0153) return 0x0152;
  } else {
    if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
    if (cp >= 0x00C0 && cp <= 0x00DE && cp != 0x00D7) return cp + 0x20;
    if (cp == 0x0152) return 0x0153;
  }
  return 0;
}

struct CharTables {
  std::array<bool, 256> word{};
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> upper{};
};

// Finds the byte whose code point is the other case by scanning all 256 bytes; when the page has
// no such byte (or the character has no case) the byte itself is returned, so lower and upper
// never map outside the page.
constexpr unsigned char CaseByte(int byte, bool toUpper) {
  const char32_t other = OtherCase(CodePoint(byte), toUpper);
  if (other != 0)
    for (int b = 0; b < 256; ++b)
      if (CodePoint(b) == other) return static_cast<unsigned char>(b);
  return static_cast<unsigned char>(byte);
}

// Evaluated at compile time through kCharTables, so the 256 by 256 searches of CaseByte cost
// nothing at run time.
constexpr CharTables MakeCharTables() {
  CharTables t;
  for (int b = 0; b < 256; ++b) {
    t.word[size_t(b)] = IsWordCodePoint(CodePoint(b));
    t.lower[size_t(b)] = CaseByte(b, false);
    t.upper[size_t(b)] = CaseByte(b, true);
  }
  return t;
}

constexpr CharTables kCharTables = MakeCharTables();

// Built on first use as a function-local static, whose initialisation C++ makes happen once even
// with concurrent callers; it holds only the high half, since ASCII never reaches the lookup.
const std::unordered_map<char32_t, unsigned char>& ReverseTable() {
  static const std::unordered_map<char32_t, unsigned char> table = [] {
    std::unordered_map<char32_t, unsigned char> t;
    for (int i = 0; i < 128; ++i) t[kHighHalf[size_t(i)]] = static_cast<unsigned char>(0x80 + i);
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp1256ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char32_t(byte) : char32_t(kHighHalf[byte - 0x80]);
}

// A code point the page lacks becomes '?', the same byte as a real question mark, so the result
// alone cannot tell a failed mapping from a literal one; U+FFFD from malformed UTF-8 ends here
// too.
unsigned char UnicodeToCp1256(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  const auto& t = ReverseTable();
  auto it = t.find(cp);
  return it == t.end() ? '?' : it->second;
}

// An unsigned char always indexes within the 256 entries, so these lookups need no range check.
bool Cp1256IsWordChar(unsigned char byte) { return kCharTables.word[byte]; }
unsigned char Cp1256Lower(unsigned char byte) { return kCharTables.lower[byte]; }
unsigned char Cp1256Upper(unsigned char byte) { return kCharTables.upper[byte]; }
TBidiClass Cp1256BidiClass(unsigned char byte) { return kBidiClasses[byte]; }

// Sized once with one unit per byte, which holds because every kHighHalf entry fits in a char16_t.
std::u16string Cp1256ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    out[i] = char16_t(Cp1256ToUnicode(static_cast<unsigned char>(text[i])));
  return out;
}

std::u32string Cp1256ToUtf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(Cp1256ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf32ToCp1256(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) out.push_back(static_cast<char>(UnicodeToCp1256(c)));
  return out;
}

std::u32string Utf8ToUtf32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  // Each pass consumes one whole sequence, or one or more bytes replaced by a single U+FFFD, so i
  // only grows and the loop ends at n.
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The lead byte fixes the length and keeps its payload bits; min is the smallest code point
    // that length may carry, for rejecting overlong forms.
    if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
      min = 0x10000;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = 1;
    // Stops early at the end of input or at a byte that is not 10xxxxxx, leaving j short of len.
    for (; j < size_t(len) && i + j < n; ++j) {
      unsigned char c = static_cast<unsigned char>(s[i + j]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Example: C3 41 breaks at 0x41 with j = 1, gives U+FFFD and resumes at 'A'; the overlong C0
    // 80 decodes to 0, below min 0x80, and skips both bytes.
    if (j < size_t(len) || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i += j;  // skip the lead and the continuation bytes that were valid
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    // Surrogates and values beyond U+10FFFF cannot be written in UTF-8, so they go out as U+FFFD
    // (EF BF BD).
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Both directions go through UTF-32, so text that came from cp1256 converts back byte for byte,
// while characters foreign to the page come back as '?'.
std::string Cp1256ToUtf8(std::string_view text) { return Utf32ToUtf8(Cp1256ToUtf32(text)); }
std::string Utf8ToCp1256(std::string_view text) { return Utf32ToCp1256(Utf8ToUtf32(text)); }

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Strings of different lengths never match; only ASCII letters are folded, so Arabic names match
// only byte for byte, which is how FindComponent compares sibling names.
bool AsciiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace kv
