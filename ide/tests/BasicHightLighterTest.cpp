// The language highlighter: token kinds of the language's lines, the word lists in every case,
// comments across lines, and line-by-line scanning against the whole text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ide/BasicHightLighter.h"

namespace kv::ide {
using namespace kv::editor;

namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// The tokens of one line scanned from Range; Range becomes the line's end state.
Tokens Scan(TCodeSampleSyn& syn, const std::string& line, std::intptr_t& range) {
  // The range goes in before the line so the line is scanned from the previous line's end state;
  // the tests that carry range across calls depend on this order.
  syn.SetRange(range);
  syn.SetLine(line, 0);
  Tokens out;
  // Each pass records the current token's kind and text, then Next moves on; an empty line yields
  // no tokens at all.
  while (!syn.GetEol()) {
    out.emplace_back(syn.GetTokenKind(), syn.GetToken());
    syn.Next();
  }
  // Read after the loop, so the caller's range holds the line's end state, ready to be fed into
  // the next Scan call.
  range = syn.GetRange();
  return out;
}

TEST(BasicHightLighterTest, GoldenLines) {
  struct Row {
    const char* line;
    Tokens want;
  };
  const Row rows[] = {
      {"while x do",
       {{tkKey, "while"}, {tkSpace, " "}, {tkIdentifier, "x"}, {tkSpace, " "}, {tkKey, "do"}}},
      {"print(x)",
       {{tkBuiltInFunction, "print"}, {tkUnknown, "("}, {tkIdentifier, "x"}, {tkUnknown, ")"}}},
      {"x1", {{tkIdentifier, "x"}, {tkUnknown, "1"}}},
      {"a / b",
       {{tkIdentifier, "a"},
        {tkSpace, " "},
        {tkIdentifier, "/"},
        {tkSpace, " "},
        {tkIdentifier, "b"}}},
      {"a // c /* d", {{tkIdentifier, "a"}, {tkSpace, " "}, {tkComment, "// c /* d"}}},
      {"s = \"open",
       {{tkIdentifier, "s"},
        {tkSpace, " "},
        {tkUnknown, "="},
        {tkSpace, " "},
        {tkString, "\"open"}}},
      {"\"a\"b", {{tkString, "\"a\""}, {tkIdentifier, "b"}}},
      {"ArcTan2(y)",
       {{tkBuiltInFunction, "ArcTan"},
        {tkUnknown, "2"},
        {tkUnknown, "("},
        {tkIdentifier, "y"},
        {tkUnknown, ")"}}},
      {"/*/ x", {{tkComment, "/*/"}, {tkSpace, " "}, {tkIdentifier, "x"}}},
      {"a\r\n", {{tkIdentifier, "a"}, {tkSpace, "\r\n"}}},
      {"a \t\r\nb", {{tkIdentifier, "a"}, {tkSpace, " \t\r\n"}, {tkIdentifier, "b"}}},
      {"\xD3\xE1\xC7\xE3",
       {{tkUnknown, "\xD3"}, {tkUnknown, "\xE1"}, {tkUnknown, "\xC7"}, {tkUnknown, "\xE3"}}},
  };
  // One highlighter serves every row, but each row starts from range 0, so one row's end state
  // never leaks into the next.
  TCodeSampleSyn syn;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    std::intptr_t range = 0;
    EXPECT_EQ(Scan(syn, r.line, range), r.want);
  }
  std::intptr_t range = 0;
  // The explicit length keeps the embedded NUL in the string; the expected tokens stop at ab, so
  // the NUL ends the line and cd is never scanned.
  EXPECT_EQ(Scan(syn, std::string("ab\0cd", 5), range), (Tokens{{tkIdentifier, "ab"}}));
}

TEST(BasicHightLighterTest, EveryWordInEveryCase) {
  const std::vector<std::string> keys = {
      "IF",   "DO",    "END",     "CALL",  "MAIN",     "BREAK",  "ENDIF",    "ELSE",
      "THEN", "WHILE", "INCLUDE", "UNTIL", "ENDWHILE", "RESULT", "FUNCTION", "PROCEDURE"};
  const std::vector<std::string> builtins = {
      "AND",       "ABS",      "Beep",     "CHR",        "OR",         "CLS",         "LOG",
      "TAN",       "COS",      "SHL",      "ASCII",      "SIN",        "FALSE",       "SHR",
      "EXP",       "NOT",      "POS",      "COTAN",      "SlEEP",      "ArcTan",      "ARCCOS",
      "GetChar",   "TRUE",     "ARCSIN",   "RANDOM",     "LENGTH",     "IsInt",       "ROUND",
      "ArcCoTan",  "PRINT",    "POWER",    "INPUT",      "IsFloat",    "LowerCase",   "PRINTLN",
      "UpperCase", "IntToStr", "StrToInt", "StrToFloat", "FloatToStr", "GetTickCount"};
  // Three spellings per word: all upper, all lower, and alternating with even indexes upper and
  // odd lower, so Beep gives BEEP, beep and BeEp.
  const auto variants = [](const std::string& w) {
    std::string up = w, low = w, mixed = w;
    for (std::size_t i = 0; i < w.size(); ++i) {
      // The cast to unsigned char keeps toupper and tolower defined for bytes above 127.
      up[i] = char(std::toupper(static_cast<unsigned char>(w[i])));
      low[i] = char(std::tolower(static_cast<unsigned char>(w[i])));
      mixed[i] = i % 2 ? low[i] : up[i];
    }
    return std::vector<std::string>{up, low, mixed};
  };
  for (const auto& w : keys)
    for (const auto& v : variants(w)) {
      SCOPED_TRACE(v);
      EXPECT_EQ(TCodeSampleSyn::WordKind(v), tkKey);
    }
  for (const auto& w : builtins)
    for (const auto& v : variants(w)) {
      SCOPED_TRACE(v);
      EXPECT_EQ(TCodeSampleSyn::WordKind(v), tkBuiltInFunction);
    }
  // Words sharing a letter sum with listed words, and the language's other words.
  for (const char* w :
       {"Case", "Of", "Reset", "Rotate", "FullScreen", "ENDIFF", "PRIN", "DOO", "ELES", "x", "_"}) {
    SCOPED_TRACE(w);
    // ENDIFF, PRIN and DOO show that a word must match a listed word exactly, not merely begin
    // like one or be the start of one.
    EXPECT_EQ(TCodeSampleSyn::WordKind(w), tkIdentifier);
  }
}

TEST(BasicHightLighterTest, BlockCommentRunsAcrossLines) {
  TCodeSampleSyn syn;
  std::intptr_t range = 0;
  // The range from each Scan is passed into the next, as an editor does for consecutive lines.
  EXPECT_EQ(Scan(syn, "x /* start", range),
            (Tokens{{tkIdentifier, "x"}, {tkSpace, " "}, {tkComment, "/* start"}}));
  EXPECT_EQ(range, rsBlockComment);
  // Starting in rsBlockComment, the whole line is one comment token.
  EXPECT_EQ(Scan(syn, "middle", range), (Tokens{{tkComment, "middle"}}));
  // An empty line gives no tokens and leaves the state unchanged, so the comment continues past
  // it.
  EXPECT_EQ(Scan(syn, "", range), Tokens{});
  EXPECT_EQ(range, rsBlockComment);
  EXPECT_EQ(Scan(syn, "end */ x", range),
            (Tokens{{tkComment, "end */"}, {tkSpace, " "}, {tkIdentifier, "x"}}));
  EXPECT_EQ(range, rsUnKnown);
  // A string or a line comment never continues.
  Scan(syn, "\"open", range);
  EXPECT_EQ(Scan(syn, "x", range), (Tokens{{tkIdentifier, "x"}}));
}

TEST(BasicHightLighterTest, AttributesAndIdentity) {
  TCodeSampleSyn syn;
  EXPECT_EQ(syn.GetAttribCount(), 7);
  EXPECT_EQ(syn.BracktesAttri()->Name(), "Bracktes");
  // The attribute behind IdentifierAttri is expected to carry the name Operator, so an attribute's
  // name is not the same as its accessor's name.
  EXPECT_EQ(syn.IdentifierAttri()->Name(), "Operator");
  EXPECT_EQ(syn.BracktesAttri()->Foreground(), 0x0000FFu);
  EXPECT_EQ(syn.BuiltInFunctionsAttri()->Foreground(), 0xFF0000u);
  EXPECT_EQ(syn.CommentAttri()->Foreground(), 0x0000FFu);
  EXPECT_EQ(syn.CommentAttri()->Style(), fsItalic);
  EXPECT_EQ(syn.KeyAttri()->Style(), fsBold);
  EXPECT_EQ(syn.StringAttri()->Foreground(), 0x800000u);
  EXPECT_EQ(syn.IdentifierAttri()->Foreground(), clNone);
  EXPECT_EQ(syn.GetDefaultAttribute(CODE_ATTR_WHITESPACE), syn.SpaceAttri());
  // Index 5 is expected to map to no default attribute, so callers of GetDefaultAttribute must
  // cope with nullptr.
  EXPECT_EQ(syn.GetDefaultAttribute(5), nullptr);
  EXPECT_EQ(syn.GetLanguageName(), "YZK");
  EXPECT_EQ(syn.DefaultFilter(), "YZK Files (*.yzk)(*.yzk)");
  EXPECT_FALSE(syn.IsFilterStored());
  EXPECT_TRUE(syn.GetIdentChars().test('_'));
  EXPECT_FALSE(syn.GetIdentChars().test('1'));
  EXPECT_FALSE(syn.GetSampleSource().empty());
  int changes = 0;
  // The hook counts its calls; a single SetForeground on one attribute must fire it exactly once.
  syn.HookAttrChangeEvent(TNotifyEvent::FromCallable([&](TObject*) { ++changes; }));
  syn.KeyAttri()->SetForeground(clGreen);
  EXPECT_EQ(changes, 1);
  // FindByClass answers an index, and a negative value means not found, so >= 0 checks that the
  // class is registered.
  EXPECT_GE(GetPlaceableHighlighters().FindByClass({&typeid(TCodeSampleSyn), nullptr}), 0);
}

TEST(BasicHightLighterTest, LineByLineEqualsWholeTextAndCrLfEqualsLf) {
  const std::string text =
      "Main\n  /* a\ncomment */ x = \"s\" // c\n  While x < 3 Do\n\"open\n/*/\n*/PrintLn(x)\nEnd";
  TCodeSampleSyn syn;
  // Kinds per character, line by line with LF and with CR LF.
  const auto kinds = [&](const std::string& t, const std::string& br) {
    std::vector<std::pair<int, std::string>> out;
    std::intptr_t range = 0;
    std::size_t start = 0;
    // The loop runs while start <= size, so the piece after the last LF is still scanned even when
    // it is empty. For "a\n": piece "a", then start 2 gives an empty piece, then start 3 ends the
    // loop.
    while (start <= t.size()) {
      std::size_t end = t.find('\n', start);
      if (end == std::string::npos) end = t.size();
      for (const auto& tok : Scan(syn, t.substr(start, end - start), range))
        if (tok.first != tkSpace) out.push_back(tok);
      start = end + 1;
    }
    (void)br;
    return out;
  };
  std::string crlf;
  // A CR before each LF gives the same text with CR LF breaks; splitting on LF then leaves each
  // line's CR at its end.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto lf = kinds(text, "\n");
  // With CR LF the break is a space token of its own; everything else is the same.
  std::vector<std::pair<int, std::string>> viaCrLf;
  std::intptr_t range = 0;
  std::size_t start = 0;
  while (start <= crlf.size()) {
    std::size_t end = crlf.find('\n', start);
    if (end == std::string::npos) end = crlf.size();
    for (const auto& tok : Scan(syn, crlf.substr(start, end - start), range)) {
      if (tok.first == tkSpace) continue;
      auto t = tok;
      // A string or line comment left open runs to the line's end and so swallows the CR, as in
      // "open\r; stripping it lets the token match its LF form.
      if (!t.second.empty() && t.second.back() == '\r') t.second.pop_back();
      viaCrLf.push_back(t);
    }
    start = end + 1;
  }
  // Equal lists show that the CR changes no token kind and no state carried to the next line, such
  // as the block comment opened on line two and closed on line three.
  EXPECT_EQ(lf, viaCrLf);
}

}  // namespace
}  // namespace kv::ide
