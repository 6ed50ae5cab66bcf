// The index of long lines: tokens and display columns found near a window of a long line must
// be those a walk and a scan from the line's start give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/CodeEditLineIndex.h"
#include "editor/CodeHighlighterCpp.h"
#include "editor/CodeHighlighterPas.h"

namespace kv::editor {
namespace {

// A long Pascal line of every kind of token, with comments and strings reaching far across the
// index's remembered places, and tabs; it begins inside a comment left open by the line before.
std::string LongPascalLine() {
  std::string s = "still in the comment } ";
  for (int i = 0; s.size() < 40000; ++i)
    s += "begin\tx := 'it''s " + std::to_string(i) + "' + y1.5e3; (* c *) if a..b then end; ";
  s += "{ a comment of its own " + std::string(30000, 'c') + " } ";
  s += "'" + std::string(9000, 's') + "'";
  for (int i = 0; s.size() < 120000; ++i) s += "\tcase " + std::to_string(i) + " of asm mov end;";
  s += "(* open to the end " + std::string(20000, '*');
  return s;
}

// The tokens of a scan of the whole line from the given start.
std::vector<TCodeLineToken> WholeScan(TCodeCustomHighlighter& syn, std::intptr_t range,
                                      const std::string& line) {
  std::vector<TCodeLineToken> out;
  syn.SetRange(range);
  syn.SetLine(line, 1);
  while (!syn.GetEol()) {
    TCodeLineToken t{std::size_t(syn.GetTokenPos()), 0, syn.GetTokenAttribute()};
    syn.Next();
    t.End = std::size_t(syn.GetTokenPos());
    out.push_back(t);
  }
  return out;
}

void ExpectTokensOfWindows(TCodeCustomHighlighter& syn, const std::string& line) {
  TCodeEditStringList lines;
  lines.Add("{ opened above");
  lines.Add(line);
  syn.ResetRange();
  syn.SetLine(lines.Get(0), 0);
  syn.NextToEol();
  const std::intptr_t range = syn.GetRange();
  lines.PutRange(0, range);
  const std::vector<TCodeLineToken> whole = WholeScan(syn, range, line);
  ASSERT_EQ(whole.back().End, line.size());

  std::vector<std::pair<std::size_t, std::size_t>> windows = {{0, 100},
                                                              {4095, 4097},
                                                              {4096, 4096 + 80},
                                                              {line.size() - 80, line.size()},
                                                              {line.size() - 1, line.size()},
                                                              {0, line.size()}};
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    const std::size_t from = random() % line.size();
    windows.emplace_back(from, std::min(line.size(), from + 1 + random() % 3000));
  }
  TCodeLineIndex index;
  std::vector<TCodeLineToken> got;
  for (const auto& [from, to] : windows) {
    SCOPED_TRACE(testing::Message() << "window " << from << ".." << to);
    index.Tokens(lines, &syn, 1, from, to, got);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(got.front().Start, from);
    EXPECT_GT(got.front().End, from);
    EXPECT_GE(got.back().End, to);
    EXPECT_LT(got.back().Start, to);
    for (const TCodeLineToken& t : got) {
      // Every token given is a token of the whole scan, with its attribute.
      auto it =
          std::lower_bound(whole.begin(), whole.end(), t.Start,
                           [](const TCodeLineToken& w, std::size_t at) { return w.Start < at; });
      ASSERT_TRUE(it != whole.end() && it->Start == t.Start) << "no token starts at " << t.Start;
      EXPECT_EQ(it->End, t.End) << "at " << t.Start;
      EXPECT_EQ(it->Attr, t.Attr) << "at " << t.Start;
    }
    for (std::size_t k = 1; k < got.size(); ++k) EXPECT_EQ(got[k].Start, got[k - 1].End);
  }
}

TEST(CodeEditLineIndexTest, TokensOfAWindowAreThoseOfTheWholeLine) {
  const std::string line = LongPascalLine();
  ASSERT_GT(line.size(), 8 * TCodeLineIndex::kLongLine);
  {
    SCOPED_TRACE("scanned from places inside the line");
    TCodePasSyn pas;
    ASSERT_TRUE(pas.ScansFromAnyToken());
    ExpectTokensOfWindows(pas, line);
  }
  {
    SCOPED_TRACE("scanned whole: a scanner that reads the line's ends");
    TCodeCppSyn cpp;
    ExpectTokensOfWindows(cpp, "  # directive " + line);
  }
}

TEST(CodeEditLineIndexTest, DisplayColumnsOfALongLineWithTabs) {
  std::string line;
  std::mt19937 random(3);
  while (line.size() < 3 * TCodeLineIndex::kLongLine) line += random() % 5 == 0 ? '\t' : 'a';
  for (int tabWidth : {1, 4, 7}) {
    SCOPED_TRACE(tabWidth);
    TCodeEditStringList lines;
    lines.SetTabWidth(tabWidth);
    lines.Add(line);
    // The walk from the line's start, character by character.
    std::vector<std::int64_t> column(line.size() + 1);
    for (std::size_t i = 0; i < line.size(); ++i)
      column[i + 1] = column[i] + (line[i] == '\t' ? TabAdvance(column[i], tabWidth) : 1);
    TCodeLineIndex index;
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                          std::size_t{20000}, line.size() - 1, line.size()}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(index.DisplayColumn(lines, 0, i), column[i]);
      EXPECT_EQ(index.CharAtColumn(lines, 0, column[i]), i);
      if (i < line.size() && line[i] == '\t') {  // a column inside a tab gives the tab
        EXPECT_EQ(index.CharAtColumn(lines, 0, column[i + 1] - 1), i);
      }
    }
    EXPECT_EQ(index.DisplayColumn(lines, 0, line.size() + 3), column.back() + 3);
    EXPECT_EQ(index.CharAtColumn(lines, 0, column.back() + 3), line.size() + 3);
    EXPECT_EQ(lines.LengthOfLongestLine(), column.back());
  }
}

TEST(CodeEditLineIndexTest, AChangedLineIsIndexedAgain) {
  TCodeEditStringList lines;
  TCodePasSyn pas;
  const std::string comment = "{" + std::string(3 * TCodeLineIndex::kLongLine, 'c') + "}";
  lines.Add(comment + " x");
  TCodeLineIndex index;
  std::vector<TCodeLineToken> got;
  const std::size_t at = comment.size() + 1;
  index.Tokens(lines, &pas, 0, at, at + 1, got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Attr, pas.IdentifierAttri());
  // The same length, the comment now reaching the line's end: the new text's stamp finds no
  // index of the old one.
  std::string changed = comment + " x";
  changed.back() = '}';
  changed[comment.size() - 1] = ' ';
  lines.Put(0, changed);
  index.Tokens(lines, &pas, 0, at, at + 1, got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Attr, pas.CommentAttri());
}

}  // namespace
}  // namespace kv::editor
