// The C++ highlighter: lines to tokens, kinds and symbol codes, ranges across lines, numbers,
// assembler code and the user settings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "editor/CodeHighlighterCpp.h"
#include "editor/tests/HighlighterScan.h"

namespace kv::editor {

// Declared here rather than in the header; the keyword test calls them to count the table's words
// and to bound each word's hash below 207.
std::vector<std::string> CppKeywordWords();
int CppWordHash(std::string_view word);

namespace {

using test::KindsWithTheirAttributes;
using test::Scan;
using test::Tokens;
// Token kind codes as GetTokenKind returns them; the value 5 is not used by any case in these
// tests.
constexpr int kAsm = 0, kComment = 1, kDirective = 2, kIdent = 3, kKey = 4, kNumber = 6, kSpace = 7,
              kString = 8, kSymbol = 9, kIllegal = 10, kChar = 11, kFloat = 12, kHex = 13,
              kOctal = 14;

// Each case pins where the scanner splits and how it labels the pieces. "09" stays a plain number
// because a non-octal digit drops the octal kind. In "12z" and "2e" a letter straight after the
// digits makes the digits illegal and leaves the letter to start an identifier. "1-3" shows a
// minus only joins a number after an exponent letter. An unclosed "'open" runs to the end of the
// line. "#" is a directive only when spaces alone precede it. The NUL byte is one illegal char and
// does not end the line.
TEST(CodeHighlighterCppTest, TokensOfOneLine) {
  struct Case {
    std::string line;
    Tokens tokens;
  } cases[] = {
      {"Int int", {{"Int", kIdent}, {" ", kSpace}, {"int", kKey}}},
      {"0x1F 017 1.5e-3 .5 09",
       {{"0x1F", kHex},
        {" ", kSpace},
        {"017", kOctal},
        {" ", kSpace},
        {"1.5e-3", kFloat},
        {" ", kSpace},
        {".5", kFloat},
        {" ", kSpace},
        {"09", kNumber}}},
      {"12z 10UL 1.0f 2e",
       {{"12", kIllegal},
        {"z", kIdent},
        {" ", kSpace},
        {"10UL", kNumber},
        {" ", kSpace},
        {"1.0f", kFloat},
        {" ", kSpace},
        {"2", kIllegal},
        {"e", kIdent}}},
      {"1-3", {{"1", kNumber}, {"-", kSymbol}, {"3", kNumber}}},
      {"\"a\\\"b\\\\\" 'x' '\\'' 'open",
       {{"\"a\\\"b\\\\\"", kString},
        {" ", kSpace},
        {"'x'", kChar},
        {" ", kSpace},
        {"'\\''", kChar},
        {" ", kSpace},
        {"'open", kChar}}},
      {"  #include <a> // c", {{"  ", kSpace}, {"#include <a> ", kDirective}, {"// c", kComment}}},
      {"x # y", {{"x", kIdent}, {" ", kSpace}, {"#", kIllegal}, {" ", kSpace}, {"y", kIdent}}},
      {"$\\`@\x80\xFF",
       {{"$", kIllegal},
        {"\\", kIllegal},
        {"`", kIllegal},
        {"@", kIllegal},
        {"\x80", kIllegal},
        {"\xFF", kIllegal}}},
      {std::string("a\0b", 3), {{"a", kIdent}, {std::string(1, '\0'), kIllegal}, {"b", kIdent}}},
      {"/*/ x */y", {{"/*/ x */", kComment}, {"y", kIdent}}},
      {"__asm_ _asm", {{"__asm_", kIdent}, {" ", kSpace}, {"_asm", kKey}}},
  };
  // Each case gets a new highlighter, so a range left open by one line cannot leak into the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TCodeCppSyn syn;
    // SCOPED_TRACE prints the source line, so a failing comparison shows which case it came from.
    EXPECT_EQ(Scan(syn, c.line), c.tokens);
  }
}

// Every token's attribute is the one of its kind; the lines hold every kind, assembler code too.
TEST(CodeHighlighterCppTest, EachKindHasItsAttribute) {
  // Maps each kind code to the attribute object the highlighter should hand out for it, with 14
  // entries, one per kind.
  TCodeCppSyn syn;
  const std::map<int, TCodeHighlighterAttributes*> of = {
      {kAsm, syn.AsmAttri()},         {kComment, syn.CommentAttri()},
      {kDirective, syn.DirecAttri()}, {kIdent, syn.IdentifierAttri()},
      {kKey, syn.KeyAttri()},         {kNumber, syn.NumberAttri()},
      {kSpace, syn.SpaceAttri()},     {kString, syn.StringAttri()},
      {kSymbol, syn.SymbolAttri()},   {kIllegal, syn.InvalidAttri()},
      {kChar, syn.CharAttri()},       {kFloat, syn.FloatAttri()},
      {kHex, syn.HexAttri()},         {kOctal, syn.OctalAttri()}};
  // The helper's result must be as large as the map. The three lines supply the kinds: "@" gives
  // the illegal kind, and "asm" turns "mov" and "ax" into assembler tokens.
  EXPECT_EQ(
      KindsWithTheirAttributes(
          syn, {"#define X", "x = \"s\" + 'c' + 1 + 1.5 + 0x1F + 017 + @; /* c */", "asm mov ax;"},
          of)
          .size(),
      of.size());
}

// Each text is scanned alone, and its first token must be a symbol of the given length and
// extended code. The longest operator wins: ">>=" is 3 chars, not ">>" then "=". ".." yields a
// single-char point, and a lone "/" is a divide, not a comment.
TEST(CodeHighlighterCppTest, SymbolCodes) {
  struct Case {
    const char* text;
    int length;
    TCppSymbolKind code;
  } cases[] = {
      {">>=", 3, TCppSymbolKind::xtkShiftRightAssign},
      {"<<=", 3, TCppSymbolKind::xtkShiftLeftAssign},
      {">>", 2, TCppSymbolKind::xtkShiftRight},
      {"<<", 2, TCppSymbolKind::xtkShiftLeft},
      {"->", 2, TCppSymbolKind::xtkArrow},
      {"::", 2, TCppSymbolKind::xtkScopeResolution},
      {"...", 3, TCppSymbolKind::xtkEllipse},
      {"||", 2, TCppSymbolKind::xtkLogOr},
      {"&=", 2, TCppSymbolKind::xtkAndAssign},
      {"&&", 2, TCppSymbolKind::xtkLogAnd},
      {"|=", 2, TCppSymbolKind::xtkIncOrAssign},
      {"==", 2, TCppSymbolKind::xtkLogEqual},
      {"!=", 2, TCppSymbolKind::xtkNotEqual},
      {"--", 2, TCppSymbolKind::xtkDecrement},
      {"-=", 2, TCppSymbolKind::xtkSubtractAssign},
      {"++", 2, TCppSymbolKind::xtkIncrement},
      {"+=", 2, TCppSymbolKind::xtkAddAssign},
      {"/=", 2, TCppSymbolKind::xtkDivideAssign},
      {"%=", 2, TCppSymbolKind::xtkModAssign},
      {"*=", 2, TCppSymbolKind::xtkMultiplyAssign},
      {"^=", 2, TCppSymbolKind::xtkXorAssign},
      {">=", 2, TCppSymbolKind::xtkGreaterThanEqual},
      {"<=", 2, TCppSymbolKind::xtkLessThanEqual},
      {"..", 1, TCppSymbolKind::xtkPoint},
      {"~", 1, TCppSymbolKind::xtkBitComplement},
      {"?", 1, TCppSymbolKind::xtkQuestion},
      {"[", 1, TCppSymbolKind::xtkSquareOpen},
      {"]", 1, TCppSymbolKind::xtkSquareClose},
      {"(", 1, TCppSymbolKind::xtkRoundOpen},
      {")", 1, TCppSymbolKind::xtkRoundClose},
      {",", 1, TCppSymbolKind::xtkComma},
      {"/", 1, TCppSymbolKind::xtkDivide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TCodeCppSyn syn;
    // SetLine scans the first token at once, so no Next is needed before reading its kind, text
    // and code.
    syn.SetLine(c.text, 0);
    EXPECT_EQ(syn.GetTokenKind(), kSymbol);
    EXPECT_EQ(int(syn.GetToken().size()), c.length);
    EXPECT_EQ(syn.GetExtTokenID(), c.code);
  }
  // A non-symbol token reports xtkNone, so the extended code does not keep a stale value from an
  // earlier symbol.
  TCodeCppSyn syn;
  syn.SetLine("x", 0);
  EXPECT_EQ(syn.GetExtTokenID(), TCppSymbolKind::xtkNone);
}

TEST(CodeHighlighterCppTest, RangesAcrossLines) {
  TCodeCppSyn syn;
  // A comment opened and closed on a directive line returns to the directive.
  syn.ResetRange();
  syn.SetLine("#define X /* c */ 1", 0);
  EXPECT_EQ(syn.GetToken(), "#define X ");
  syn.Next();
  EXPECT_EQ(syn.GetToken(), "/* c */");
  EXPECT_EQ(syn.GetTokenKind(), kComment);
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsMultiLineDirective));
  syn.Next();
  EXPECT_EQ(syn.GetToken(), " 1");
  EXPECT_EQ(syn.GetTokenKind(), kDirective);
  syn.Next();
  // Without a trailing backslash the directive ends with its line, so the range falls back to
  // rsUnknown.
  EXPECT_TRUE(syn.GetEol());
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsUnknown));

  // One that runs on becomes a plain block comment.
  const auto lines = test::ScanLines(syn, {"#if A /* c", "d */ x"});
  EXPECT_EQ(lines[0], (Tokens{{"#if A ", kDirective}, {"/* c", kComment}}));
  EXPECT_EQ(lines[1], (Tokens{{"d */", kComment}, {" ", kSpace}, {"x", kIdent}}));
  syn.ResetRange();
  Scan(syn, "#if A /* c");
  // The unclosed comment drops the directive: the range left is rsAnsiC, so the next line scans as
  // a plain comment.
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsAnsiC));
  // The opening star of a directive's comment does not close it.
  syn.ResetRange();
  EXPECT_EQ(Scan(syn, "#if A /*/ c */ B"),
            (Tokens{{"#if A ", kDirective}, {"/*/ c */", kComment}, {" B", kDirective}}));

  // A directive and a string continued by a backslash.
  const auto cont = test::ScanLines(syn, {"#define M(a) \\", "  a + 1", "s = \"ab\\", "cd\" + x"});
  EXPECT_EQ(cont[0], (Tokens{{"#define M(a) \\", kDirective}}));
  EXPECT_EQ(cont[1], (Tokens{{"  a + 1", kDirective}}));
  EXPECT_EQ(
      cont[2],
      (Tokens{{"s", kIdent}, {" ", kSpace}, {"=", kSymbol}, {" ", kSpace}, {"\"ab\\", kString}}));
  EXPECT_EQ(
      cont[3],
      (Tokens{{"cd\"", kString}, {" ", kSpace}, {"+", kSymbol}, {" ", kSpace}, {"x", kIdent}}));
  syn.ResetRange();
  Scan(syn, "#define M \\");
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsMultiLineDirective));
  // An empty line has no tokens, yet it still ends the directive continuation that the backslash
  // opened.
  EXPECT_EQ(Scan(syn, ""), Tokens{});  // an empty line ends the continuation
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsUnknown));
  Scan(syn, "\"open \\");
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsMultiLineString));

  // Block comments in and out.
  syn.ResetRange();
  Scan(syn, "a /* b");
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsAnsiC));
  // An empty line inside a block comment keeps rsAnsiC, unlike the directive case above.
  Scan(syn, "");
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsAnsiC));
  EXPECT_EQ(Scan(syn, "*/b"), (Tokens{{"*/", kComment}, {"b", kIdent}}));
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsUnknown));

  // A range the scanner does not know scans as normal.
  syn.SetRange(6);
  // After scanning, the unknown range is replaced by rsUnknown.
  EXPECT_EQ(Scan(syn, "x"), (Tokens{{"x", kIdent}}));
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsUnknown));
}

TEST(CodeHighlighterCppTest, AssemblerCode) {
  TCodeCppSyn syn;
  syn.ResetRange();
  // Inside braces after "asm", words, numbers and the comma are assembler tokens, while the braces
  // stay symbols. The closing brace ends assembler mode, so "x" is an identifier again.
  EXPECT_EQ(Scan(syn, "asm { mov ax, 1 } x"), (Tokens{{"asm", kKey},
                                                      {" ", kSpace},
                                                      {"{", kSymbol},
                                                      {" ", kSpace},
                                                      {"mov", kAsm},
                                                      {" ", kSpace},
                                                      {"ax", kAsm},
                                                      {",", kAsm},
                                                      {" ", kSpace},
                                                      {"1", kAsm},
                                                      {" ", kSpace},
                                                      {"}", kSymbol},
                                                      {" ", kSpace},
                                                      {"x", kIdent}}));
  // Without braces the assembler statement ends at ";", which is itself a symbol, not assembler.
  EXPECT_EQ(Scan(syn, "__asm mov ax, 1; y"), (Tokens{{"__asm", kKey},
                                                     {" ", kSpace},
                                                     {"mov", kAsm},
                                                     {" ", kSpace},
                                                     {"ax", kAsm},
                                                     {",", kAsm},
                                                     {" ", kSpace},
                                                     {"1", kAsm},
                                                     {";", kSymbol},
                                                     {" ", kSpace},
                                                     {"y", kIdent}}));
  // Block comments inside assembler code return to it.
  const auto lines = test::ScanLines(syn, {"asm { /* a", "b */ nop", "}"});
  // After the "}" line the range is back to rsUnknown. The comment that closed on line two
  // returned to the block's assembler mode, so "nop" is assembler.
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsUnknown));
  EXPECT_EQ(lines[1], (Tokens{{"b */", kComment}, {" ", kSpace}, {"nop", kAsm}}));
  syn.ResetRange();
  Scan(syn, "asm { /* a");
  // A comment opened in a braced block and a comment opened in a brace-less statement leave
  // different ranges. Closing each one must restore the matching assembler mode.
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsAnsiCAsmBlock));
  syn.ResetRange();
  Scan(syn, "asm /* a");
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsAnsiCAsm));
  Scan(syn, "*/");
  // Closing the comment restores rsAsm: the brace-less statement has not reached its ";" yet.
  EXPECT_EQ(syn.GetRange(), int(TCppRange::rsAsm));
}

TEST(CodeHighlighterCppTest, KeywordTableAndClassFacts) {
  const std::vector<std::string> words = CppKeywordWords();
  // All 94 table words must scan as keywords when alone on a line.
  EXPECT_EQ(words.size(), 94u);
  for (const std::string& w : words) {
    // Each word's hash must stay below 207.
    EXPECT_LT(CppWordHash(w), 207) << w;
    TCodeCppSyn syn;
    syn.SetLine(w, 0);
    EXPECT_EQ(syn.GetTokenKind(), kKey) << w;
  }
  TCodeCppSyn syn;
  EXPECT_EQ(syn.GetLanguageName(), "C++");
  EXPECT_EQ(syn.GetDefaultFilter(), kCppFilter);
  EXPECT_FALSE(syn.IsFilterStored());
  EXPECT_EQ(syn.GetCapabilities(), hcRegistry | hcUserSettings);
  EXPECT_EQ(syn.GetAttribCount(), 14);
  EXPECT_EQ(syn.InvalidAttri()->Name(), "Illegal char");
  EXPECT_EQ(syn.DirecAttri()->Name(), "Preprocessor");
  EXPECT_EQ(syn.KeyAttri()->Style(), fsBold);
  EXPECT_EQ(syn.CommentAttri()->Style(), fsItalic);
  const TCodeCharSet ident = syn.GetIdentChars();
  // Letters, underscore and codes above 127 such as 200 are identifier chars, but 215 and 247 are
  // excluded, as is '#'.
  EXPECT_TRUE(ident.test('_') && ident.test('Z') && ident.test(200));
  EXPECT_FALSE(ident.test(215) || ident.test(247) || ident.test('#'));

  TStringList lines;
  lines.SetText(syn.GetSampleSource());
  ASSERT_EQ(lines.Count(), 21);
  EXPECT_EQ(lines[5], "  Caption = \"The number is \" + IntToStr(i);");
  EXPECT_EQ(lines[20], "}");
}

// No expectations: each short ending is scanned under every range from 0 to 12. Tokens that need a
// following char, such as "0x", "1e+" or "'\\", must stop at the line end instead of reading past
// it.
TEST(CodeHighlighterCppTest, LooksAheadOnlyInsideTheLine) {
  const char* endings[] = {".", "..", "/",  "/*", "'",  "'\\", "\"", "\"\\", "\\",
                           "#", "0",  "0x", "1.", "1e", "1e+", "<",  "<<",   ">>",
                           "-", "&",  "|",  "*",  "\r", "{",   "}",  ";",    "a"};
  for (int range = 0; range <= 12; ++range) {
    for (const char* e : endings) {
      SCOPED_TRACE(std::to_string(range) + " " + e);
      TCodeCppSyn syn;
      syn.SetRange(range);
      Scan(syn, e);
    }
  }
  TCodeCppSyn syn;
  // A 32767-char word is one identifier token; the scanner does not split long tokens.
  EXPECT_EQ(Scan(syn, std::string(32767, 'x')).size(), 1u);
}

}  // namespace
}  // namespace kv::editor
