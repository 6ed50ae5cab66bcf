// Search and replace in the editor: ranges and directions, the selection of each match, the
// four answers of the replace handler and their undo steps, and a randomised comparison of
// replace-all with a plain definition.
#include <functional>
#include <random>

#include "editor/tests/CodeEditFixture.h"
#include "platform/Cp1256.h"

namespace kv::editor::test {
namespace {

using Lines = std::vector<std::string>;

class SearchReplaceTest : public TEditFixture {
 protected:
  // The replace handler answers from Answers in turn (raReplace once they run out) and records
  // where it was asked.
  void Answer(std::vector<TCodeReplaceAction> answers) {
    answers_ = std::move(answers);
    asked_.clear();
    edit.OnReplaceText =
        TReplaceTextEvent::FromCallable([this](TObject*, const std::string&, const std::string&,
                                               int line, int column, TCodeReplaceAction& action) {
          asked_.push_back({column, line});
          action = asked_.size() <= answers_.size() ? answers_[asked_.size() - 1] : raReplace;
        });
  }
  void Undo(int steps = 1) {
    for (int i = 0; i < steps; ++i) edit.Undo();
  }
  std::vector<TCodeReplaceAction> answers_;
  std::vector<TPoint> asked_;
};

struct TCase {
  const char* name;
  Lines text;
  TPoint caret;
  TPoint selBegin, selEnd;  // equal: no selection
  TCodeSelectionMode mode;
  const char* search;
  const char* replace;
  TCodeSearchOptions options;
  int count;
  Lines want;
  TPoint wantCaret;
  TPoint wantSelBegin, wantSelEnd;
};

constexpr TPoint kNone{0, 0};  // the selection is not checked

TEST_F(SearchReplaceTest, CasesOfRangesDirectionsAndReplacements) {
  const TCodeSearchOptions all = ssoReplaceAll | ssoEntireScope;
  // clang-format off
  const TCase cases[] = {
      // The second match keeps its place after the first one grew.
      {"grow", {"a a"}, {1, 1}, {}, {}, smNormal, "a", "aa", all, 2, {"aa aa"}, {6, 1}, kNone, kNone},
      {"shrink", {"abc abc abc"}, {1, 1}, {}, {}, smNormal, "abc", "x", all, 3, {"x x x"}, {6, 1},
       kNone, kNone},
      // Forward from the caret: a match starting before the caret on its line is not found.
      {"from caret", {"ab ab", "ab"}, {2, 1}, {}, {}, smNormal, "ab", "", 0, 1, {"ab ab", "ab"},
       {6, 1}, {4, 1}, {6, 1}},
      {"whole text", {"ab ab", "ab"}, {2, 1}, {}, {}, smNormal, "ab", "", ssoEntireScope, 1,
       {"ab ab", "ab"}, {3, 1}, {1, 1}, {3, 1}},
      // Backward: the caret at the match's start; a match reaching past the caret is not taken.
      {"backward", {"ab ab", "ab"}, {5, 1}, {}, {}, smNormal, "ab", "", ssoBackwards, 1,
       {"ab ab", "ab"}, {1, 1}, {1, 1}, {3, 1}},
      {"backward whole", {"ab ab", "ab"}, {1, 1}, {}, {}, smNormal, "AB", "",
       ssoBackwards | ssoEntireScope, 1, {"ab ab", "ab"}, {1, 2}, {1, 2}, {3, 2}},
      {"case", {"Ab ab"}, {1, 1}, {}, {}, smNormal, "ab", "", ssoMatchCase, 1, {"Ab ab"}, {6, 1},
       {4, 1}, {6, 1}},
      {"whole word", {"xab ab_ ab"}, {1, 1}, {}, {}, smNormal, "ab", "Z", all | ssoWholeWord, 1,
       {"xab ab_ Z"}, {10, 1}, kNone, kNone},
      {"not found", {"abc"}, {2, 1}, {}, {}, smNormal, "x", "y", all, 0, {"abc"}, {2, 1}, {2, 1},
       {2, 1}},
      {"empty search", {"abc"}, {2, 1}, {}, {}, smNormal, "", "y", all, 0, {"abc"}, {2, 1}, {2, 1},
       {2, 1}},
      // A single replace takes the first match after the caret only.
      {"one replace", {"x x x"}, {2, 1}, {}, {}, smNormal, "x", "yy", ssoReplace, 1, {"x yy x"},
       {5, 1}, kNone, kNone},
      // Selected only, normal mode: the match must end inside the selection.
      {"selection", {"ab ab ab"}, {1, 1}, {2, 1}, {6, 1}, smNormal, "ab", "Q",
       all | ssoSelectedOnly, 1, {"ab Q ab"}, kNone, {5, 1}, {5, 1}},
      // Without a selection, selected-only searches the whole text.
      {"no selection", {"ab ab"}, {3, 1}, {}, {}, smNormal, "ab", "Q", all | ssoSelectedOnly, 2,
       {"Q Q"}, kNone, kNone, kNone},
      {"no selection from caret", {"ab ab"}, {3, 1}, {}, {}, smNormal, "ab", "Q",
       ssoReplaceAll | ssoSelectedOnly, 1, {"ab Q"}, kNone, kNone, kNone},
      // A line selection covers its lines whole; replacing keeps the rest of each line.
      {"line mode", {"ab ab", "ab", "ab"}, {1, 1}, {3, 1}, {1, 2}, smLine, "ab", "Q",
       all | ssoSelectedOnly, 3, {"Q Q", "Q", "ab"}, kNone, kNone, kNone},
      // A column selection takes the matches inside its columns on each of its lines.
      {"column mode", {"ab ab ab", "ab ab ab", "ab ab ab"}, {1, 1}, {7, 1}, {3, 2}, smColumn, "ab",
       "Q", all | ssoSelectedOnly, 2, {"ab Q ab", "ab Q ab", "ab ab ab"}, kNone, kNone, kNone},
      // A zero byte and Arabic letters are searched as they stand.
      {"zero byte", {std::string("a\0b a b", 7)}, {1, 1}, {}, {}, smNormal, "\0b", "#", all, 1,
       {"a# a b"}, kNone, kNone, kNone},
      {"arabic", {"\xE3\xD1\xCD\xC8\xC7 \xC7"}, {1, 1}, {}, {}, smNormal, "\xC7", "A", all, 2,
       {"\xE3\xD1\xCD\xC8" "A A"}, kNone, kNone, kNone},
      // A replacement of several lines: the rest of the line and its matches follow it.
      {"line breaks", {"a x b x", "x"}, {1, 1}, {}, {}, smNormal, "x", "1\r\n2", all, 3,
       {"a 1", "2 b 1", "2", "1", "2"}, {2, 5}, kNone, kNone},
  };
  // clang-format on
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(c.text);
    edit.ClearUndo();
    edit.SetSelectionMode(smNormal);
    edit.SetCaretXY(c.caret);
    edit.SetBlockBegin(c.selBegin == TPoint{} ? c.caret : c.selBegin);
    if (c.selBegin != TPoint{}) {
      edit.SetSelectionMode(c.mode);
      edit.SetBlockEnd(c.selEnd);
    }
    // The zero byte case searches for two bytes that start with a zero.
    const std::string search =
        std::string(c.name) == "zero byte" ? std::string("\0b", 2) : c.search;
    EXPECT_EQ(edit.SearchReplace(search, c.replace, c.options), c.count);
    EXPECT_EQ(Text(), c.want);
    if (c.wantCaret != kNone) {
      EXPECT_EQ(edit.CaretXY(), c.wantCaret);
    }
    if (c.wantSelBegin != kNone) {
      EXPECT_EQ(edit.BlockBegin(), c.wantSelBegin);
      EXPECT_EQ(edit.BlockEnd(), c.wantSelEnd);
    }
    EXPECT_EQ(edit.PaintLock(), 0);
    if (c.want != c.text) {
      edit.Undo();
      EXPECT_EQ(Text(), c.text) << "replacements undo as one step";
    }
  }
}

// A find inside a column or a line selection selects the match it finds as a stream, the
// match alone.
TEST_F(SearchReplaceTest, AFindInsideAColumnOrLineSelectionSelectsTheMatchAsAStream) {
  for (TCodeSelectionMode mode : {smColumn, smLine}) {
    SCOPED_TRACE(int(mode));
    SetText({"ab xy ab", "ab xy ab"});
    edit.SetSelectionMode(smNormal);
    edit.SetCaretXY({1, 1});
    edit.SetBlockBegin({1, 1});
    edit.SetSelectionMode(mode);
    edit.SetBlockEnd({7, 2});
    EXPECT_EQ(edit.SearchReplace("xy", "", ssoSelectedOnly), 1);
    EXPECT_EQ(edit.SelectionMode(), smNormal);
    EXPECT_EQ(edit.SelText(), "xy");
    EXPECT_EQ(edit.BlockBegin(), (TPoint{4, 1}));
    EXPECT_EQ(edit.BlockEnd(), (TPoint{6, 1}));
  }
}

TEST_F(SearchReplaceTest, FindAgainWalksTheMatchesAndStops) {
  SetText({"a x b x"});
  edit.SetCaretXY({1, 1});
  EXPECT_EQ(edit.SearchReplace("x", "", ssoPrompt), 1);
  EXPECT_EQ(edit.SelText(), "x");
  EXPECT_EQ(edit.BlockBegin(), (TPoint{3, 1}));
  EXPECT_EQ(edit.SearchReplace("x", "", ssoPrompt), 1);
  EXPECT_EQ(edit.BlockBegin(), (TPoint{7, 1}));
  EXPECT_EQ(edit.SearchReplace("x", "", ssoPrompt), 0);
  EXPECT_EQ(edit.BlockBegin(), (TPoint{7, 1}));  // unchanged
  // Backwards from there the same way, never the same match twice.
  std::vector<int> found;
  edit.SetCaretXY({8, 1});
  while (edit.SearchReplace("x", "", ssoBackwards) == 1) {
    found.push_back(edit.CaretX());
    ASSERT_LE(found.size(), 3u);
  }
  EXPECT_EQ(found, (std::vector<int>{7, 3}));
}

TEST_F(SearchReplaceTest, PromptedAnswersAndTheirUndoSteps) {
  SetText({"a a a a"});
  edit.ClearUndo();
  Answer({raReplace, raSkip, raReplaceAll});
  EXPECT_EQ(edit.SearchReplace("a", "b", ssoReplaceAll | ssoPrompt | ssoEntireScope), 4);
  EXPECT_EQ(Text(), Lines{"b a b b"});
  EXPECT_EQ(asked_, (std::vector<TPoint>{{1, 1}, {3, 1}, {5, 1}}));  // no question after "all"
  EXPECT_FALSE(edit.SelAvail());  // nothing left selected for the next key to delete
  Undo();
  EXPECT_EQ(Text(), Lines{"b a a a"});
  Undo();
  EXPECT_EQ(Text(), Lines{"a a a a"});

  // "All" answered to a single replace goes on to the end, as one step.
  Answer({raReplaceAll});
  edit.SetCaretXY({1, 1});
  EXPECT_EQ(edit.SearchReplace("a", "bb", ssoReplace | ssoPrompt), 4);
  EXPECT_EQ(Text(), Lines{"bb bb bb bb"});
  EXPECT_EQ(asked_.size(), 1u);
  Undo();
  EXPECT_EQ(Text(), Lines{"a a a a"});

  // Cancel stops at once; the cancelled match is counted and selected.
  Answer({raReplace, raCancel});
  EXPECT_EQ(edit.SearchReplace("a", "c", ssoReplaceAll | ssoPrompt | ssoEntireScope), 2);
  EXPECT_EQ(Text(), Lines{"c a a a"});
  EXPECT_EQ(edit.SelText(), "a");
  EXPECT_EQ(edit.BlockBegin(), (TPoint{3, 1}));
  EXPECT_EQ(edit.PaintLock(), 0);
}

TEST_F(SearchReplaceTest, ARaisingHandlerLeavesNothingOpen) {
  SetText({"a a a"});
  edit.ClearUndo();
  int asked = 0;
  edit.OnReplaceText = TReplaceTextEvent::FromCallable(
      [&](TObject*, const std::string&, const std::string&, int, int, TCodeReplaceAction& action) {
        if (++asked == 2) throw Exception("no answer");
        action = raReplace;
      });
  EXPECT_THROW(edit.SearchReplace("a", "b", ssoReplaceAll | ssoPrompt | ssoEntireScope), Exception);
  edit.OnReplaceText = nullptr;
  EXPECT_EQ(edit.PaintLock(), 0);
  EXPECT_EQ(edit.UndoList().BlockChangeNumber(), 0);
  EXPECT_EQ(Text(), Lines{"b a a"});
  // A later edit is a step of its own.
  edit.SetCaretXY({1, 1});
  edit.CommandProcessor(ecChar, 'z', nullptr);
  edit.Undo();
  EXPECT_EQ(Text(), Lines{"b a a"});
}

// The status work that waited for the end of a replace-all runs as its paint lock is released:
// a status handler that raises there is reported to the window, and the replace returns.
TEST_F(SearchReplaceTest, AStatusHandlerRaisingAtTheEndOfAReplaceAllIsReported) {
  SetText({"a a"});
  edit.ClearUndo();
  edit.OnStatusChange = TStatusChangeEvent::FromCallable(
      [](TObject*, TCodeStatusChanges) { throw Exception("status failed"); });
  int count = 0;
  EXPECT_NO_THROW(count = edit.SearchReplace("a", "b", ssoReplaceAll | ssoEntireScope));
  edit.OnStatusChange = nullptr;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Text(), Lines{"b b"});
  EXPECT_EQ(host.failures, std::vector<std::string>{"status failed"});
  EXPECT_EQ(edit.PaintLock(), 0);
  Undo();
  EXPECT_EQ(Text(), Lines{"a a"});
}

TEST_F(SearchReplaceTest, TheEngineIsMadeOnceOrSupplied) {
  SetText({"abc"});
  EXPECT_EQ(edit.SearchEngine(), nullptr);
  edit.SearchReplace("b", "", 0);
  TCodeEditSearch* made = edit.SearchEngine();
  ASSERT_NE(made, nullptr);
  edit.SearchReplace("c", "", ssoEntireScope);
  EXPECT_EQ(edit.SearchEngine(), made);

  // An engine that accepts no match at all.
  struct TNever : TCodeEditSearch {
    bool TestWholeWord() const override { return false; }
  } never;
  never.SetWhole(true);
  edit.OnSearchEngineOverride = TSearchEngineOverrideEvent::FromCallable(
      [&](TObject*, TCodeEditSearch*& engine) { engine = &never; });
  EXPECT_EQ(edit.SearchReplace("b", "", ssoEntireScope | ssoWholeWord), 0);
  EXPECT_EQ(edit.SearchEngine(), &never);
  EXPECT_EQ(never.Pattern(), "b");
  edit.OnSearchEngineOverride = TSearchEngineOverrideEvent::FromCallable(
      [](TObject*, TCodeEditSearch*& engine) { engine = nullptr; });
  EXPECT_EQ(edit.SearchReplace("b", "", ssoEntireScope), 1);
}

TEST_F(SearchReplaceTest, ReadOnlyTextIsSearchedButNotChanged) {
  SetText({"x x"});
  edit.SetReadOnly(true);
  EXPECT_EQ(edit.SearchReplace("x", "yyy", ssoReplaceAll | ssoEntireScope), 2);
  EXPECT_EQ(Text(), Lines{"x x"});
  EXPECT_EQ(edit.BlockBegin(), (TPoint{3, 1}));
}

// Every match of a plain left-to-right scan (matches do not overlap), and the text with each
// replaced.
struct TReference {
  int count = 0;
  Lines text;
};

TReference Reference(const Lines& lines, const std::string& pattern, const std::string& by,
                     bool matchCase, bool wholeWord) {
  auto same = [&](unsigned char a, unsigned char b) {
    return matchCase ? a == b : Cp1256Lower(a) == Cp1256Lower(b);
  };
  TReference r;
  for (const std::string& s : lines) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
      bool match = i + pattern.size() <= s.size();
      for (std::size_t k = 0; match && k < pattern.size(); ++k)
        match = same(std::uint8_t(s[i + k]), std::uint8_t(pattern[k]));
      if (match && wholeWord) {
        const std::size_t after = i + pattern.size();
        match = (i == 0 || !Cp1256IsWordChar(std::uint8_t(s[i - 1]))) &&
                (after >= s.size() || !Cp1256IsWordChar(std::uint8_t(s[after])));
      }
      if (match) {
        ++r.count;
        out += by;
        i += pattern.size();
      } else {
        out += s[i++];
      }
    }
    r.text.push_back(out);
  }
  return r;
}

TEST_F(SearchReplaceTest, ReplaceAllAgreesWithAPlainDefinitionAndUndoesWhole) {
  std::mt19937 random(1729);
  const std::string alphabet = std::string("aAb _\xC7\xE3", 7) + std::string(1, '\0');
  auto pick = [&](int minLength, int maxLength) {
    std::string s(std::uniform_int_distribution<int>(minLength, maxLength)(random), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, 7)(random)];
    return s;
  };
  edit.SetMaxUndo(100000);
  for (int round = 0; round < 400; ++round) {
    Lines text;
    const int lineCount = std::uniform_int_distribution<int>(1, 6)(random);
    for (int i = 0; i < lineCount; ++i) text.push_back(pick(0, 30));
    const std::string pattern = pick(1, 3);
    const std::string by = pick(0, 4);
    const auto bits = std::uniform_int_distribution<int>(0, 15)(random);
    const bool matchCase = bits & 1, wholeWord = bits & 2, backward = bits & 4, prompt = bits & 8;
    SCOPED_TRACE(testing::Message() << "round " << round << " options " << bits);

    SetText(text);
    edit.ClearUndo();
    edit.SetCaretXY({1, 1});
    if (prompt) {
      Answer({raReplaceAll});
    } else {
      edit.OnReplaceText = nullptr;
    }
    TCodeSearchOptions options = ssoReplaceAll | ssoEntireScope;
    if (matchCase) options |= ssoMatchCase;
    if (wholeWord) options |= ssoWholeWord;
    if (backward) options |= ssoBackwards;
    if (prompt) options |= ssoPrompt;
    const TReference want = Reference(text, pattern, by, matchCase, wholeWord);
    ASSERT_EQ(edit.SearchReplace(pattern, by, options), want.count);
    ASSERT_EQ(Text(), want.text);
    edit.Undo();
    ASSERT_EQ(Text(), text);
    // And the matches counted by a search that replaces nothing, one by one.
    int found = 0;
    edit.SetCaretXY(backward ? TPoint{int(text.back().size()) + 1, lineCount} : TPoint{1, 1});
    while (edit.SearchReplace(pattern, "", options & (ssoMatchCase | ssoWholeWord | ssoBackwards)))
      ASSERT_LE(++found, want.count);
    ASSERT_EQ(found, want.count);
  }
}

// The replace handler's question runs its host's event loop, which may move the selection or
// change the text before the answer comes: the answer is about the match asked about. A moved
// selection is put back on it; a match that moved with the text (back or forward, on its line or
// to another) takes the answer where it is now; one that was edited away is not replaced, and
// the search goes on from where the part still to search begins now. No match is passed over,
// none replaced twice, and what was written behind the search is left alone.
TEST_F(SearchReplaceTest, TheAnswerGoesToTheMatchAskedAbout) {
  // Puts text in place of the stretch from begin to end.
  const auto write = [](TPoint begin, TPoint end, const char* text) {
    return [=](TCustomCodeEdit& e) {
      e.SetCaretXY(begin);
      e.SetBlockBegin(begin);
      e.SetBlockEnd(end);
      e.SetSelText(text);
    };
  };
  const auto insert = [&](TPoint at, const char* text) { return write(at, at, text); };
  struct TMeanwhileCase {
    const char* name;
    bool backward;
    std::function<void(TCustomCodeEdit&)> meanwhile;  // while the first question is open
    Lines expected;
    int questions;
  };
  // Forward from the start of line 2: the first question is about "aaa" at (4, 2). Backward from
  // the end of line 2: the first question is about "aaa" at (3, 2).
  const Lines forwardText = {"top aaa", "xy aaa z", "aaa"};
  const Lines backwardText = {"aaa", "z aaa yx", "aaa bot"};
  const std::vector<TMeanwhileCase> cases = {
      {"nothing moves", false, [](TCustomCodeEdit&) {}, {"top aaa", "xy ZZ z", "ZZ"}, 2},
      {"the selection moves to another match",
       false,
       [](TCustomCodeEdit& e) {
         e.SetCaretXY({1, 3});
         e.SetBlockBegin({1, 3});
         e.SetBlockEnd({4, 3});
       },
       {"top aaa", "xy ZZ z", "ZZ"},
       2},
      {"the caret moves and the selection goes",
       false,
       [](TCustomCodeEdit& e) {
         e.SetBlockBegin({3, 3});
         e.SetBlockEnd({3, 3});
         e.SetCaretXY({3, 3});
       },
       {"top aaa", "xy ZZ z", "ZZ"},
       2},
      {"moved back on its line", false, write({1, 2}, {3, 2}, ""), {"top aaa", " ZZ z", "ZZ"}, 2},
      {"moved forward on its line", false, insert({1, 2}, "12"), {"top aaa", "12xy ZZ z", "ZZ"}, 2},
      {"moved to a later line",
       false,
       insert({1, 2}, "new\r\n"),
       {"top aaa", "new", "xy ZZ z", "ZZ"},
       2},
      {"moved to an earlier line", false, write({8, 1}, {1, 2}, ""), {"top aaaxy ZZ z", "ZZ"}, 2},
      {"the lines before it deleted", false, write({1, 1}, {1, 2}, ""), {"xy ZZ z", "ZZ"}, 2},
      {"edited away", false, write({4, 2}, {7, 2}, "b"), {"top aaa", "xy b z", "ZZ"}, 2},
      {"a copy put behind the search",
       false,
       insert({1, 2}, "aaa "),
       {"top aaa", "aaa xy ZZ z", "ZZ"},
       2},
      {"a copy put ahead of the search",
       false,
       insert({7, 2}, " aaa"),
       {"top aaa", "xy ZZ ZZ z", "ZZ"},
       3},
      {"its line copied next to it",
       false,
       insert({1, 3}, "xy aaa z\r\n"),
       {"top aaa", "xy ZZ z", "xy ZZ z", "ZZ"},
       3},

      {"backward: moved forward on its line",
       true,
       insert({1, 2}, "12"),
       {"ZZ", "12z ZZ yx", "aaa bot"},
       2},
      {"backward: moved back on its line",
       true,
       write({1, 2}, {3, 2}, ""),
       {"ZZ", "ZZ yx", "aaa bot"},
       2},
      {"backward: moved to a later line",
       true,
       insert({1, 2}, "new\r\n"),
       {"ZZ", "new", "z ZZ yx", "aaa bot"},
       2},
      {"backward: moved to an earlier line",
       true,
       write({4, 1}, {1, 2}, ""),
       {"ZZz ZZ yx", "aaa bot"},
       2},
      {"backward: edited away", true, write({3, 2}, {6, 2}, "b"), {"ZZ", "z b yx", "aaa bot"}, 2},
      {"backward: a copy put behind the search",
       true,
       insert({6, 2}, " aaa"),
       {"ZZ", "z ZZ aaa yx", "aaa bot"},
       2},
      {"backward: a copy put ahead of the search",
       true,
       insert({1, 2}, "aaa "),
       {"ZZ", "ZZ z ZZ yx", "aaa bot"},
       3},
  };
  for (const TMeanwhileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(c.backward ? backwardText : forwardText);
    edit.SetCaretXY(c.backward ? TPoint{9, 2} : TPoint{1, 2});
    int questions = 0;
    edit.OnReplaceText =
        TReplaceTextEvent::FromCallable([&](TObject*, const std::string&, const std::string&, int,
                                            int, TCodeReplaceAction& action) {
          if (questions++ == 0) c.meanwhile(edit);
          action = raReplace;
        });
    edit.SearchReplace("aaa", "ZZ",
                       TCodeSearchOptions(ssoReplaceAll | ssoPrompt |
                                          (c.backward ? ssoBackwards : TCodeSearchOptions(0))));
    edit.OnReplaceText = nullptr;
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(edit.PaintLock(), 0);
  }

  // A single replace acts on the match it asked about, wherever it went, and on nothing else;
  // a skip stays a skip.
  struct TSingleCase {
    const char* name;
    bool backward;
    TCodeReplaceAction answer;
    std::function<void(TCustomCodeEdit&)> meanwhile;
    Lines expected;
  };
  const std::vector<TSingleCase> singles = {
      {"moved back", false, raReplace, write({1, 2}, {3, 2}, ""), {"top aaa", " ZZ z", "aaa"}},
      {"moved forward", false, raReplace, insert({1, 2}, "12"), {"top aaa", "12xy ZZ z", "aaa"}},
      {"skipped, moved back",
       false,
       raSkip,
       write({1, 2}, {3, 2}, ""),
       {"top aaa", " aaa z", "aaa"}},
      {"backward: moved forward",
       true,
       raReplace,
       insert({1, 2}, "12"),
       {"aaa", "12z ZZ yx", "aaa bot"}},
      {"backward: moved back",
       true,
       raReplace,
       write({1, 2}, {3, 2}, ""),
       {"aaa", "ZZ yx", "aaa bot"}},
  };
  for (const TSingleCase& c : singles) {
    SCOPED_TRACE(std::string("single replace: ") + c.name);
    SetText(c.backward ? backwardText : forwardText);
    edit.SetCaretXY(c.backward ? TPoint{9, 2} : TPoint{1, 2});
    int questions = 0;
    edit.OnReplaceText =
        TReplaceTextEvent::FromCallable([&](TObject*, const std::string&, const std::string&, int,
                                            int, TCodeReplaceAction& action) {
          if (questions++ == 0) c.meanwhile(edit);
          action = c.answer;
        });
    EXPECT_EQ(
        edit.SearchReplace("aaa", "ZZ",
                           TCodeSearchOptions(ssoReplace | ssoPrompt |
                                              (c.backward ? ssoBackwards : TCodeSearchOptions(0)))),
        1);
    edit.OnReplaceText = nullptr;
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(questions, 1);
  }
}

}  // namespace
}  // namespace kv::editor::test
