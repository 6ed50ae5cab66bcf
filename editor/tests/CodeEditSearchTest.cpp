// The search engine: matches against a plain definition, Arabic word characters, the case
// option, the empty pattern and the results list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/CodeEditSearch.h"
#include "platform/Cp1256.h"
#include "platform/Exceptions.h"

namespace kv::editor {
namespace {

std::vector<int> All(TCodeEditSearch& search, std::string_view text) {
  search.FindAll(text);
  std::vector<int> found;
  for (int i = 0; i < search.ResultCount(); ++i) found.push_back(search.Results(i));
  return found;
}

// The plain definition: non-overlapping, left to right, with the same folding and delimiters.
std::vector<int> Naive(std::string_view pattern, std::string_view text, bool sensitive,
                       bool whole) {
  auto fold = [&](char c) { return sensitive ? c : AsciiLower(c); };
  // The Arabic bytes of the random texts below that belong to words: the letters teh and kaf,
  // fatha, shadda, tatweel and the zero-width joiner (the Arabic comma separates).
  const std::string_view arabicWord = "\xCA\xDF\xF3\xF8\xDC\x9E";
  auto word = [&](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           arabicWord.find(c) != std::string_view::npos;
  };
  std::vector<int> found;
  size_t i = 0;
  while (i + pattern.size() <= text.size()) {
    bool match = true;
    for (size_t k = 0; k < pattern.size() && match; ++k)
      match = fold(text[i + k]) == fold(pattern[k]);
    if (match && whole) {
      if (i > 0 && word(text[i - 1])) match = false;
      if (i + pattern.size() < text.size() && word(text[i + pattern.size()])) match = false;
    }
    if (match) {
      found.push_back(int(i + 1));
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return found;
}

TEST(CodeEditSearchTest, FindsMatchesOfTheTable) {
  struct Case {
    const char* pattern;
    const char* text;
    bool sensitive, whole;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"ab", "xabyab", false, false, {2, 5}},
      {"aa", "aaaa", false, false, {1, 3}},
      {"Ab", "aB", false, false, {1}},
      {"Ab", "aB", true, false, {}},
      {"if", "if x; elif", false, true, {1}},
      {"if", "_if", false, true, {}},
      {"if", "if", false, true, {1}},                   // match is the whole text
      {"x", "x", true, false, {1}},                     // one character at both ends
      {"end", "end of the end", true, false, {1, 12}},  // at the start and at the very end
      {"abc", "ab", true, false, {}},                   // pattern longer than the text
      {"ab", "", true, false, {}},
      {"b", "ab", true, false, {2}},  // last character of the text
      {"ba", "ab", true, false, {}},  // needs the byte after the text
      {"x", "", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in '" + c.text + "'");
    TCodeEditSearch search;
    search.SetSensitive(c.sensitive);
    search.SetWhole(c.whole);
    search.SetPattern(c.pattern);
    EXPECT_EQ(All(search, c.text), c.expected);
    EXPECT_EQ(search.Count(), int(c.expected.size()));
  }
}

TEST(CodeEditSearchTest, LongLinesMatchAcrossEverySixteenCharacterSeam) {
  TCodeEditSearch search;
  search.SetPattern("aa");
  std::vector<int> odd;
  for (int p = 1; p <= 40; p += 2) odd.push_back(p);
  EXPECT_EQ(All(search, std::string(41, 'a')), odd);  // non-overlapping, left to right
  search.SetPattern("Word");
  search.SetWhole(true);
  const std::string line = std::string(13, '.') + "word wordy " + std::string(20, ' ') + "WORD";
  EXPECT_EQ(All(search, line), (std::vector<int>{14, 45}));
  // Both letter cases of a cp1256 letter outside ASCII (the ligature OE) compare equal.
  search.SetWhole(false);
  search.SetPattern(Utf8ToCp1256("Œuvre"));
  EXPECT_EQ(All(search, std::string(20, '-') + Utf8ToCp1256("œuvre ŒUVRE")),
            (std::vector<int>{21, 27}));
}

TEST(CodeEditSearchTest, ArabicLettersAreWordCharactersAndHaveNoCase) {
  std::string word = Utf8ToCp1256("اذا");
  std::string text = Utf8ToCp1256("اذاكان اذا");
  TCodeEditSearch search;
  search.SetWhole(true);
  search.SetPattern(word);
  EXPECT_EQ(All(search, text), std::vector<int>{8});
  search.SetWhole(false);
  EXPECT_EQ(All(search, text), (std::vector<int>{1, 8}));
}

TEST(CodeEditSearchTest, VowelMarksTatweelAndJoinersBelongToTheWord) {
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<int> wholeWord;
  };
  const Case cases[] = {
      {"تب", "كَتب", {}},                 // a fatha before the fragment
      {"كتب", "كتبَ", {}},                // a fatha after it
      {"كتب", "كتبٌّ", {}},                // tanween and shadda
      {"كتب", "ـكتب", {}},               // a tatweel
      {"كتب", "كتب‍", {}},          // a zero-width joiner
      {"كتب", "‌كتب", {}},          // a zero-width non-joiner
      {"كتب", "كتب، كَتَب كتب", {1, 12}},  // comma and blank separate; the vowelled word differs
      {"كَتَبَ", "(كَتَبَ)", {2}},
  };
  for (const Case& c : cases) {
    const std::string pattern = Utf8ToCp1256(c.pattern), text = Utf8ToCp1256(c.text);
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    ASSERT_EQ(Cp1256ToUtf8(text), c.text);  // every character is in the code page
    TCodeEditSearch search;
    search.SetWhole(true);
    search.SetPattern(pattern);
    EXPECT_EQ(All(search, text), c.wholeWord);
  }
}

TEST(CodeEditSearchTest, AgreesWithThePlainDefinitionOnManyTexts) {
  // Small alphabet so that partial matches, repeats and rejected whole words are common.
  unsigned seed = 12345;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Patterns take the first eight characters; texts add blank, '_', ';', shadda, the joiner and
  // the Arabic comma, so that vowelled Arabic words meet their separators.
  const char alphabet[] = "aAbB\xCA\xDF\xF3\xDC _;\xF8\x9E\xA1";
  const unsigned letters = 8, all = sizeof alphabet - 1;
  for (int round = 0; round < 6000; ++round) {
    // Short lines and lines long enough for the sixteen-window stage, with its seams.
    std::string text, pattern;
    for (unsigned n = rnd() % (round % 2 ? 24 : 70); n > 0; --n) text += alphabet[rnd() % all];
    if (round % 3 == 2 && !text.empty()) {
      // A piece of the text itself, up to twenty characters: long patterns that do match,
      // on lines too short for sixteen whole windows.
      size_t from = rnd() % text.size();
      pattern = text.substr(from, 1 + rnd() % 20);
    } else {
      for (unsigned n = 1 + rnd() % 4; n > 0; --n) pattern += alphabet[rnd() % letters];
    }
    bool sensitive = rnd() % 2, whole = rnd() % 2;
    SCOPED_TRACE("'" + pattern + "' in '" + text + "'");
    TCodeEditSearch search;
    search.SetSensitive(sensitive);
    search.SetWhole(whole);
    search.SetPattern(pattern);
    const std::vector<int> expected = Naive(pattern, text, sensitive, whole);
    // The line in a buffer of exactly its length, so that any read past its end is caught.
    const std::unique_ptr<char[]> exact(new char[text.size()]);
    std::copy(text.begin(), text.end(), exact.get());
    const std::string_view line(exact.get(), text.size());
    ASSERT_EQ(All(search, line), expected);
    std::vector<int> stepped;  // the same through FindFirst and Next
    for (int found = search.FindFirst(line); found > 0; found = search.Next())
      stepped.push_back(found);
    ASSERT_EQ(stepped, expected);
  }
}

TEST(CodeEditSearchTest, EachEngineKeepsItsOwnCaseOption) {
  TCodeEditSearch insensitive, sensitive;
  insensitive.SetPattern("Begin");
  sensitive.SetPattern("Begin");
  sensitive.SetSensitive(true);
  EXPECT_EQ(sensitive.FindAll("begin BEGIN Begin"), 1);
  // A case-sensitive search in one editor leaves the other's folding alone.
  EXPECT_EQ(insensitive.FindAll("begin BEGIN Begin"), 3);
  sensitive.SetSensitive(false);
  EXPECT_EQ(sensitive.FindAll("begin BEGIN Begin"), 3);
}

TEST(CodeEditSearchTest, EmptyPatternRaisesAtTheFirstSearch) {
  TCodeEditSearch search;
  search.SetPattern("");
  try {
    search.FindAll("text");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Pattern is empty");
  }
}

TEST(CodeEditSearchTest, ResultsAreBoundedByWhatIsHeldAndCountSpansLines) {
  TCodeEditSearch search;
  search.SetPattern("ab");
  EXPECT_EQ(search.FindAll("ab ab ab"), 3);
  EXPECT_EQ(search.FindAll("ab"), 1);
  EXPECT_EQ(search.Count(), 4);  // matches since the pattern was set, over both lines
  EXPECT_EQ(search.ResultCount(), 1);
  EXPECT_EQ(search.Results(0), 1);
  EXPECT_EQ(search.Results(1), 0);
  EXPECT_EQ(search.Results(3), 0);
  EXPECT_EQ(search.Results(-1), 0);
  search.SetPattern("ab");  // same pattern: only the count restarts
  EXPECT_EQ(search.Count(), 0);
}

TEST(CodeEditSearchTest, FixResultsMovesOnlyLaterMatches) {
  TCodeEditSearch search;
  search.SetPattern("x");
  ASSERT_EQ(search.FindAll("x...x...x"), 3);  // 1, 5, 9
  search.FixResults(3, 2);
  EXPECT_EQ(search.Results(0), 1);
  EXPECT_EQ(search.Results(1), 3);
  EXPECT_EQ(search.Results(2), 7);
  search.FixResults(1, -4);  // a longer replacement moves them right
  EXPECT_EQ(search.Results(0), 1);
  EXPECT_EQ(search.Results(1), 7);
  EXPECT_EQ(search.Results(2), 11);
  search.FixResults(0, 0);
  EXPECT_EQ(search.Results(0), 1);
}

TEST(CodeEditSearchTest, FindFirstAndNextWalkTheLine) {
  TCodeEditSearch search;
  search.SetPattern("ab");
  std::string text = "abxab";
  EXPECT_EQ(search.FindFirst(text), 1);
  EXPECT_EQ(search.Next(), 4);
  EXPECT_EQ(search.Next(), 0);
  EXPECT_EQ(search.Next(), 0);
  EXPECT_EQ(search.FindFirst("a"), 0);  // shorter than the pattern
  EXPECT_EQ(search.Next(), 0);
  TCodeEditSearch fresh;
  EXPECT_EQ(fresh.Next(), 0);  // nothing searched yet
}

}  // namespace
}  // namespace kv::editor
