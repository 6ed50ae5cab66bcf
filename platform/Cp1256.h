// Code page 1256 (Arabic) text: the 8-bit encoding of every text inside the language, the
// editor and the files. Conversion to and from Unicode happens only at the edges (painting,
// clipboard, key input, Qt strings, file names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// The Unicode code point of one cp1256 byte. Every byte maps to a distinct code point.
char32_t Cp1256ToUnicode(unsigned char byte);

// The cp1256 byte of a code point, or '?' when the code page has no such character.
unsigned char UnicodeToCp1256(char32_t cp);

// Whole-string conversions. UTF-8 input that is malformed decodes to U+FFFD, which then
// becomes '?'.
std::u32string Cp1256ToUtf32(std::string_view text);
// One UTF-16 unit per byte: every character of the code page lies in the basic plane.
std::u16string Cp1256ToUtf16(std::string_view text);
std::string Utf32ToCp1256(std::u32string_view text);
std::string Cp1256ToUtf8(std::string_view text);
std::string Utf8ToCp1256(std::string_view text);

// UTF-8 <-> UTF-32 helpers shared by the converters (malformed sequences give U+FFFD).
std::u32string Utf8ToUtf32(std::string_view text);
std::string Utf32ToUtf8(std::u32string_view text);

// Character classes and case of single cp1256 characters, derived from the code page table.
// A word character is one that can stand inside a word: a letter of any script the code page
// holds (Latin, Arabic and the Persian and Urdu additions), a digit (with the superscripts and
// fractions), '_', an Arabic vowel mark (fathatan, dammatan, kasratan, fatha, damma, kasra,
// shadda, sukun), the tatweel, and the zero-width non-joiner and joiner. Everything else
// (blanks, punctuation, symbols, the direction marks) separates words.
bool Cp1256IsWordChar(unsigned char byte);
// Case exists only for the Latin letters (and the ligature OE); a character whose other case
// the code page lacks (the accented small letters) and every Arabic character stay as they are.
unsigned char Cp1256Lower(unsigned char byte);
unsigned char Cp1256Upper(unsigned char byte);

// Unicode's bidirectional classes, as far as the code page's characters have them: strong
// left-to-right (L), right-to-left (R) and Arabic letters (AL); European and Arabic numbers and
// their separators and terminators (EN, ES, ET, AN, CS); non-spacing marks (NSM); invisible
// format and control characters (BN); paragraph and segment separators, blanks and other
// neutrals (B, S, WS, ON).
enum class TBidiClass : std::uint8_t { L, R, AL, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON };
TBidiClass Cp1256BidiClass(unsigned char byte);

// ASCII-only case mapping, as the language compares its words: bytes outside 'a'..'z' and
// 'A'..'Z' (Arabic letters among them) are left as they are.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);
bool AsciiSameText(std::string_view a, std::string_view b);

}  // namespace kv
