// Test helper: one line through a highlighter as (text, kind) pairs, checking on the way that
// the tokens lie inside the line, follow one another without gaps and that each one advances.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/CodeEditHighlighter.h"

namespace kv::editor::test {

using Tokens = std::vector<std::pair<std::string, int>>;

inline Tokens Scan(TCodeCustomHighlighter& syn, const std::string& line) {
  Tokens tokens;
  syn.SetLine(line, 0);
  int expectedPos = 0;
  while (!syn.GetEol()) {
    const int pos = syn.GetTokenPos();
    const std::string token = syn.GetToken();
    EXPECT_EQ(pos, expectedPos) << "gap or overlap in \"" << line << "\"";
    EXPECT_FALSE(token.empty()) << "empty token at " << pos << " in \"" << line << "\"";
    if (token.empty() || pos != expectedPos || tokens.size() > line.size()) break;
    EXPECT_EQ(line.compare(size_t(pos), token.size(), token), 0);
    tokens.emplace_back(token, syn.GetTokenKind());
    expectedPos = pos + int(token.size());
    syn.Next();
  }
  EXPECT_EQ(expectedPos, int(line.size())) << "the tokens stop short of the line's end";
  return tokens;
}

// Scans lines in order, carrying the range; returns each line's tokens and the final range.
inline std::vector<Tokens> ScanLines(TCodeCustomHighlighter& syn,
                                     const std::vector<std::string>& lines) {
  std::vector<Tokens> all;
  syn.ResetRange();
  for (const std::string& line : lines) all.push_back(Scan(syn, line));
  return all;
}

// Runs the lines through the highlighter, carrying the range, and checks that each token's
// attribute is the one of its kind in of and that none is left at a line's end; returns the
// kinds met.
inline std::set<int> KindsWithTheirAttributes(
    TCodeCustomHighlighter& syn, const std::vector<std::string>& lines,
    const std::map<int, TCodeHighlighterAttributes*>& of) {
  std::set<int> seen;
  syn.ResetRange();
  for (const std::string& line : lines) {
    syn.SetLine(line, 0);
    for (; !syn.GetEol(); syn.Next()) {
      seen.insert(syn.GetTokenKind());
      EXPECT_EQ(syn.GetTokenAttribute(), of.at(syn.GetTokenKind())) << syn.GetToken();
    }
    EXPECT_EQ(syn.GetTokenAttribute(), nullptr);  // at the line's end
  }
  return seen;
}

}  // namespace kv::editor::test
