// Code page 1256: every byte to Unicode and back, the bidirectional classes, word characters
// and case.
#include <gtest/gtest.h>

#include <set>

#include "platform/Cp1256.h"

namespace kv {
namespace {

TEST(Cp1256Test, EveryByteRoundTripsThroughUnicode) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t cp = Cp1256ToUnicode(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " shares its code point";
    EXPECT_EQ(UnicodeToCp1256(cp), b);
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1256(Cp1256ToUtf8(all)), all);
}

TEST(Cp1256Test, ArabicLettersMapToTheirBytes) {
  struct Case {
    unsigned char byte;
    char32_t cp;
  };
  const Case cases[] = {
      {0xC1, U'\u0621'},  // hamza
      {0xC7, U'\u0627'},  // alef
      {0xC8, U'\u0628'},  // beh
      {0xE3, U'\u0645'},  // meem
      {0xE4, U'\u0646'},  // noon
      {0xED, U'\u064A'},  // yeh
      {0x81, U'\u067E'},  // peh
      {0x8D, U'\u0686'},  // tcheh
      {0x90, U'\u06AF'},  // gaf
      {0xA1, U'\u060C'},  // arabic comma
      {0xBA, U'\u061B'},  // arabic semicolon
      {0xBF, U'\u061F'},  // arabic question mark
      {0x80, U'\u20AC'},  // euro sign
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(Cp1256ToUnicode(c.byte), c.cp);
    EXPECT_EQ(UnicodeToCp1256(c.cp), c.byte);
  }
}

TEST(Cp1256Test, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(UnicodeToCp1256(U'\u4E2D'), '?');
  EXPECT_EQ(UnicodeToCp1256(U'\U0001F600'), '?');
  EXPECT_EQ(Utf8ToCp1256("a\xE4\xB8\xAD"
                         "b"),
            "a?b");
  // Malformed UTF-8 (a lone continuation byte, a truncated sequence) never reads past the end.
  EXPECT_EQ(Utf8ToCp1256("\x80x\xD8"), "?x?");
}

TEST(Cp1256Test, CaseMappingTouchesOnlyAscii) {
  const std::string arabic = "\xC7\xE4\xED";
  EXPECT_EQ(AsciiUpperCase("while" + arabic), "WHILE" + arabic);
  EXPECT_EQ(AsciiLowerCase("WhIlE" + arabic), "while" + arabic);
  EXPECT_TRUE(AsciiSameText("While", "wHILE"));
  EXPECT_FALSE(AsciiSameText("\xC7", "\xE7"));  // no case folding outside ASCII
  EXPECT_FALSE(AsciiSameText("abc", "abcd"));
}

TEST(Cp1256Test, WordCharactersAndCaseComeFromTheCodePage) {
  // Word characters: letters of every script in the code page, digits, '_', the Arabic vowel
  // marks, the tatweel and the zero-width joiners.
  for (const char* word : {"a", "Z", "0", "_", "à", "œ", "Œ", "ا", "ء", "ي", "پ",   "گ",
                           "ے", "ـ", "ً",  "ٌ",  "ٍ",  "َ",  "ُ",  "ِ",  "ّ",  "ْ",  "‌", "‍"}) {
    SCOPED_TRACE(word);
    const std::string byte = Utf8ToCp1256(word);
    ASSERT_EQ(byte.size(), 1u);
    EXPECT_TRUE(Cp1256IsWordChar(static_cast<unsigned char>(byte[0])));
  }
  for (const char* other :
       {" ", "\t", ";", "-", "،", "؛", "؟", "×", "÷", "«", "‎", "‏", "€", "…"}) {
    SCOPED_TRACE(other);
    const std::string byte = Utf8ToCp1256(other);
    ASSERT_EQ(byte.size(), 1u);
    EXPECT_FALSE(Cp1256IsWordChar(static_cast<unsigned char>(byte[0])));
  }
  EXPECT_EQ(Cp1256ToUtf8(std::string(1, char(Cp1256Lower(Utf8ToCp1256("Œ")[0])))), "œ");
  EXPECT_EQ(Cp1256ToUtf8(std::string(1, char(Cp1256Upper(Utf8ToCp1256("œ")[0])))), "Œ");
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const char32_t cp = Cp1256ToUnicode(byte);
    // Latin letters fold pairwise; the accented small letters have no capital in the code page,
    // and nothing else has case.
    if (cp >= U'A' && cp <= U'Z') {
      EXPECT_EQ(Cp1256Lower(byte), b + 32);
    } else if (cp >= U'a' && cp <= U'z') {
      EXPECT_EQ(Cp1256Upper(byte), b - 32);
    } else if (cp != 0x152 && cp != 0x153) {
      EXPECT_EQ(Cp1256Lower(byte), byte) << b;
      EXPECT_EQ(Cp1256Upper(byte), byte) << b;
    }
  }
}

}  // namespace
}  // namespace kv
