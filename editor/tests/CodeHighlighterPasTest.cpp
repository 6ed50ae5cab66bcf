// The Pascal highlighter: lines to tokens and kinds, ranges across lines, keyword conditions,
// version rules and the user settings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "editor/CodeHighlighterPas.h"
#include "editor/tests/HighlighterScan.h"

namespace kv::editor {

// The test reaches the keyword list and the word hash directly, to check that every listed word
// hashes below 192; both are only declared here.
std::vector<std::string> PasKeywordWords();
int PasWordHash(std::string_view word);

namespace {

using test::KindsWithTheirAttributes;
using test::Scan;
using test::Tokens;
// Token kinds as GetTokenKind reports them; 4 has no constant here, and kOther (9) is a kind of
// its own whose tokens still take the symbol attribute, as EachKindHasItsAttribute shows.
constexpr int kAsm = 0, kComment = 1, kIdent = 2, kKey = 3, kNumber = 5, kSpace = 6, kString = 7,
              kSymbol = 8, kOther = 9, kFloat = 10, kHex = 11, kDirective = 12, kChar = 13;

// In these cases one character decides the split: "1..9" stays two numbers around "..", while
// "1.5e-3" and "2E+10" are floats, and "1-3" has no exponent letter, so its minus is a symbol. An
// unclosed string runs to the line's end and doubled quotes stay inside the string. Control
// characters below the blank join the whitespace, while the NUL byte is a token of its own.
TEST(CodeHighlighterPasTest, TokensOfOneLine) {
  struct Case {
    std::string line;
    Tokens tokens;
  } cases[] = {
      {"1..9", {{"1", kNumber}, {"..", kSymbol}, {"9", kNumber}}},
      {"1.5e-3", {{"1.5e-3", kFloat}}},
      {"1-3", {{"1", kNumber}, {"-", kSymbol}, {"3", kNumber}}},
      {"2E+10;", {{"2E+10", kFloat}, {";", kSymbol}}},
      {"$5E", {{"$5E", kHex}}},
      {"#32#$0D", {{"#32", kChar}, {"#$0D", kChar}}},
      {"'it''s' x", {{"'it''s'", kString}, {" ", kSpace}, {"x", kIdent}}},
      {"'open", {{"'open", kString}}},
      {"''''", {{"''''", kString}}},
      {"{$R+}", {{"{$R+}", kDirective}}},
      {"{ c }x", {{"{ c }", kComment}, {"x", kIdent}}},
      {"(* c *)(.", {{"(* c *)", kComment}, {"(.", kSymbol}}},
      {"(*)", {{"(*)", kComment}}},  // the opening star does not close the comment
      {"a:=b<>c<=d>=e",
       {{"a", kIdent},
        {":=", kSymbol},
        {"b", kIdent},
        {"<>", kSymbol},
        {"c", kIdent},
        {"<=", kSymbol},
        {"d", kIdent},
        {">=", kSymbol},
        {"e", kIdent}}},
      {"@@p.)", {{"@@", kSymbol}, {"p", kIdent}, {".)", kSymbol}}},
      {"x // note", {{"x", kIdent}, {" ", kSpace}, {"// note", kComment}}},
      {"IF if If_ x1",
       {{"IF", kKey},
        {" ", kSpace},
        {"if", kKey},
        {" ", kSpace},
        {"If_", kIdent},
        {" ", kSpace},
        {"x1", kIdent}}},
      {"`\x80\xC7", {{"`", kOther}, {"\x80", kOther}, {"\xC7", kOther}}},
      {"\t \x01x", {{"\t \x01", kSpace}, {"x", kIdent}}},
      {std::string("a\0b", 3), {{"a", kIdent}, {std::string(1, '\0'), kOther}, {"b", kIdent}}},
      {"\r\nx\n", {{"\r\n", kSpace}, {"x", kIdent}, {"\n", kSpace}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new highlighter for each case, so an unclosed string or comment in one line does not carry
    // its range into the next.
    TCodePasSyn syn;
    EXPECT_EQ(Scan(syn, c.line), c.tokens);
  }
}

// Every token's attribute is the one of its kind (an unknown character takes the symbols');
// the lines hold every kind, assembler code too.
TEST(CodeHighlighterPasTest, EachKindHasItsAttribute) {
  TCodePasSyn syn;
  // Kind 9 maps to the symbol attribute and the rest each to their own, 13 kinds in all.
  const std::map<int, TCodeHighlighterAttributes*> of = {
      {kAsm, syn.AsmAttri()},       {kComment, syn.CommentAttri()}, {kIdent, syn.IdentifierAttri()},
      {kKey, syn.KeyAttri()},       {kNumber, syn.NumberAttri()},   {kSpace, syn.SpaceAttri()},
      {kString, syn.StringAttri()}, {kSymbol, syn.SymbolAttri()},   {9, syn.SymbolAttri()},
      {10, syn.FloatAttri()},       {11, syn.HexAttri()},           {12, syn.DirectiveAttri()},
      {13, syn.CharAttri()}};
  // KindsWithTheirAttributes looks kinds up with at(), so a kind outside the map fails the test; a
  // set as large as the map therefore means each of the 13 kinds appeared. The backtick and \x80
  // give kOther, and the second line gives kAsm.
  EXPECT_EQ(KindsWithTheirAttributes(
                syn, {"x := 'a' + #32 + $F + 1 + 1.5; {$R+} { c } ` \x80", "asm mov ax end"}, of)
                .size(),
            of.size());
}

TEST(CodeHighlighterPasTest, CommentsCarryTheirRangeToTheNextLine) {
  TCodePasSyn syn;
  syn.ResetRange();
  EXPECT_EQ(Scan(syn, "x { open"), (Tokens{{"x", kIdent}, {" ", kSpace}, {"{ open", kComment}}));
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsBor));
  // An empty line yields no tokens and leaves the brace comment open.
  EXPECT_EQ(Scan(syn, ""), Tokens{});
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsBor));
  // The comment token ends with the closing brace; the rest of the line is normal code again.
  EXPECT_EQ(Scan(syn, "still } y"), (Tokens{{"still }", kComment}, {" ", kSpace}, {"y", kIdent}}));
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsUnKnown));

  EXPECT_EQ(Scan(syn, "(* a"), (Tokens{{"(* a", kComment}}));
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsAnsi));
  // A brace does not close a star comment; only "*)" does, so "} b" stays comment text.
  EXPECT_EQ(Scan(syn, "} b *) c"), (Tokens{{"} b *)", kComment}, {" ", kSpace}, {"c", kIdent}}));
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsUnKnown));
}

TEST(CodeHighlighterPasTest, AssemblerBlocks) {
  TCodePasSyn syn;
  const auto lines =
      test::ScanLines(syn, {"asm { c", " } mov ax, 1 (* d", "*) end; x", "asm (* e *) nop end"});
  // The comment opened after asm keeps the assembler state underneath it, so the next line returns
  // to assembler tokens once the brace closes.
  EXPECT_EQ(lines[0], (Tokens{{"asm", kKey}, {" ", kSpace}, {"{ c", kComment}}));
  // Inside the block every token other than blanks and comments is kAsm, the comma and the number
  // included.
  EXPECT_EQ(lines[1], (Tokens{{" }", kComment},
                              {" ", kSpace},
                              {"mov", kAsm},
                              {" ", kSpace},
                              {"ax", kAsm},
                              {",", kAsm},
                              {" ", kSpace},
                              {"1", kAsm},
                              {" ", kSpace},
                              {"(* d", kComment}}));
  // end leaves the block as a keyword, and the semicolon and identifier after it are plain Pascal
  // again.
  EXPECT_EQ(lines[2], (Tokens{{"*)", kComment},
                              {" ", kSpace},
                              {"end", kKey},
                              {";", kSymbol},
                              {" ", kSpace},
                              {"x", kIdent}}));
  // A comment closed on the same line inside the block does not end the block.
  EXPECT_EQ(lines[3], (Tokens{{"asm", kKey},
                              {" ", kSpace},
                              {"(* e *)", kComment},
                              {" ", kSpace},
                              {"nop", kAsm},
                              {" ", kSpace},
                              {"end", kKey}}));
  // The ranges inside: brace comment in assembler 5, back to 3; star comment 2.
  syn.ResetRange();
  // Each scan continues from the range the previous one left, since the highlighter keeps it
  // between lines.
  Scan(syn, "asm {");
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsBorAsm));
  Scan(syn, "}");
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsAsm));
  Scan(syn, "(*");
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsAnsiAsm));
}

// read, write, index, stored, nodefault and readonly count as keywords only inside a property
// declaration, which the semicolon ends; name and index likewise only inside exports. Other rows
// tie a word to a version or to package source: implements is no keyword at pv3, deprecated and
// platform none at pv5, overload starts at pv4, cdecl is one at pv2 but not at pv1, and package
// and contains need package source. Case is ignored, while Stringresource, the letters of
// RESOURCESTRING reordered, stays an identifier.
TEST(CodeHighlighterPasTest, KeywordsUnderConditions) {
  struct Case {
    std::string line;
    std::string word;
    bool keyword;
    // Defaults: version pv6 with package source on.
    TPascalVersion version = TPascalVersion::pv6;
    bool package = true;
  } cases[] = {
      {"property X: Integer read FX write FX;", "read", true},
      {"property X: Integer read FX write FX;", "write", true},
      {"property X: Integer; read", "read", false},  // the semicolon ended the declaration
      {"read", "read", false},
      {"property P index 2 stored False nodefault;", "index", true},
      {"property P index 2 stored False nodefault;", "stored", true},
      {"property P index 2 stored False nodefault;", "nodefault", true},
      {"property P readonly;", "readonly", true},
      {"property P readonly;", "readonly", false, TPascalVersion::pv2, false},
      {"property P implements I;", "implements", false, TPascalVersion::pv3},
      {"exports F name 'G' index 3;", "name", true},
      {"exports F name 'G' index 3;", "index", true},
      {"exports F; name", "name", false},
      {"x deprecated", "deprecated", true},
      {"x deprecated", "deprecated", false, TPascalVersion::pv5},
      {"x platform", "platform", false, TPascalVersion::pv5},
      {"package p", "package", true},
      {"package p", "package", false, TPascalVersion::pv6, false},
      {"requires contains", "contains", false, TPascalVersion::pv6, false},
      {"x cdecl", "cdecl", true, TPascalVersion::pv2},
      {"x cdecl", "cdecl", false, TPascalVersion::pv1, false},
      {"overload", "overload", false, TPascalVersion::pv3},
      {"overload", "overload", true, TPascalVersion::pv4},
      {"RESOURCESTRING", "RESOURCESTRING", true},
      {"Stringresource", "Stringresource", false, TPascalVersion::pv2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " / " + c.word);
    TCodePasSyn syn;
    syn.SetPascalVersion(c.version);
    syn.SetPackageSource(c.package);
    syn.ResetRange();
    const Tokens tokens = Scan(syn, c.line);
    int kind = -1;
    for (const auto& [text, k] : tokens)
      if (text == c.word) kind = k;  // the last occurrence
    // The word must be a keyword when c.keyword holds and an identifier otherwise; a word not
    // found leaves -1 and fails either way.
    EXPECT_EQ(kind, c.keyword ? kKey : kIdent);
  }
}

TEST(CodeHighlighterPasTest, EveryKeywordHashIsBelowTheBound) {
  const std::vector<std::string> words = PasKeywordWords();
  // 107 listed words, each hashing below 192.
  EXPECT_EQ(words.size(), 107u);
  for (const std::string& w : words) EXPECT_LT(PasWordHash(w), 192) << w;
  // A word whose hash passes the bound is an identifier whatever its letters.
  TCodePasSyn syn;
  EXPECT_EQ(Scan(syn, "zzzzzzzz"), (Tokens{{"zzzzzzzz", kIdent}}));
}

TEST(CodeHighlighterPasTest, LineCommentsByVersion) {
  TCodePasSyn syn;
  syn.SetPascalVersion(TPascalVersion::pv2);
  // Line comments are recognised from pv2 on; at pv1 each slash is a symbol and the rest is read
  // as code.
  EXPECT_EQ(Scan(syn, "//x"), (Tokens{{"//x", kComment}}));
  syn.SetPascalVersion(TPascalVersion::pv1);
  EXPECT_EQ(Scan(syn, "//x"), (Tokens{{"/", kSymbol}, {"/", kSymbol}, {"x", kIdent}}));
}

TEST(CodeHighlighterPasTest, VersionProperties) {
  TCodePasSyn syn;
  // A new highlighter starts at pv6 with both D4syntax and package source on.
  EXPECT_EQ(syn.PascalVersion(), TPascalVersion::pv6);
  EXPECT_TRUE(syn.D4syntax());
  EXPECT_TRUE(syn.PackageSource());
  syn.SetPascalVersion(TPascalVersion::pv3);
  // D4syntax follows the version: on from pv4, off at pv3.
  EXPECT_FALSE(syn.D4syntax());
  EXPECT_TRUE(syn.PackageSource());
  syn.SetPascalVersion(TPascalVersion::pv2);
  // Dropping to pv2 also turns package source off, while pv3 kept it.
  EXPECT_FALSE(syn.PackageSource());
  syn.SetPackageSource(true);
  // Turning package source on at pv2 raises the version to pv3, the lowest version that kept
  // package source above.
  EXPECT_EQ(syn.PascalVersion(), TPascalVersion::pv3);
  syn.SetPascalVersion(TPascalVersion::pv4);
  EXPECT_TRUE(syn.D4syntax());
  syn.SetD4syntax(false);  // replaced by the version: no effect
  EXPECT_TRUE(syn.D4syntax());
}

TEST(CodeHighlighterPasTest, ClassFacts) {
  TCodePasSyn syn;
  EXPECT_EQ(syn.GetLanguageName(), "ObjectPascal");
  EXPECT_EQ(syn.GetDefaultFilter(), kPascalFilter);
  // The filter counts as stored only after it is set to something other than kPascalFilter.
  EXPECT_FALSE(syn.IsFilterStored());
  syn.SetDefaultFilter("All|*.*");
  EXPECT_TRUE(syn.IsFilterStored());
  EXPECT_EQ(syn.GetCapabilities(), hcRegistry | hcUserSettings);
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsUnKnown));
  syn.SetRange(42);  // unknown to the scanner: normal
  EXPECT_EQ(syn.GetRange(), int(TPasRange::rsUnKnown));
  // Twelve attributes for thirteen kinds, since kOther shares the symbol attribute.
  EXPECT_EQ(syn.GetAttribCount(), 12);
  EXPECT_EQ(syn.KeyAttri()->Name(), "Reserved word");
  EXPECT_EQ(syn.KeyAttri()->Style(), fsBold);
  EXPECT_EQ(syn.CommentAttri()->Style(), fsItalic);
  EXPECT_EQ(syn.DirectiveAttri()->Name(), "Preprocessor");
  EXPECT_EQ(syn.GetDefaultAttribute(5), syn.SymbolAttri());
  EXPECT_EQ(syn.GetDefaultAttribute(6), nullptr);
  const TCodeCharSet ident = syn.GetIdentChars();
  // Identifier characters include the underscore, letters and the bytes from 192 to 255 except 215
  // and 247; 191 and '$' are not among them.
  EXPECT_TRUE(ident.test('_') && ident.test('z') && ident.test(192) && ident.test(255));
  EXPECT_FALSE(ident.test(215) || ident.test(247) || ident.test('$') || ident.test(191));

  const std::string sample = syn.GetSampleSource();
  TStringList lines;
  lines.SetText(sample);
  // The sample has 21 lines with no blank one, and an assembler line at index 16.
  ASSERT_EQ(lines.Count(), 21);
  EXPECT_EQ(lines[0], "{ Syntax highlighting }");
  EXPECT_EQ(lines[16], "    mov AX, 1234H");
  EXPECT_EQ(lines[20], "end;");
  EXPECT_EQ(sample.find("\n\n"), std::string::npos);
}

TEST(CodeHighlighterPasTest, LooksAheadOnlyInsideTheLine) {
  // Every look-ahead at the very end of the line, in every range; the sanitizers and Scan's
  // checks catch a read past the end.
  const char* endings[] = {"(",  "(*",  ".", ":", "<", "@", "'", "''", "{", "1.",
                           "1e", "1e-", "$", "#", "/", "*", "}", "\r", ";", "a"};
  // Every range value from 0 to 9 is paired with every ending, so each look-ahead is tried from
  // every starting state.
  for (int range = 0; range <= 9; ++range) {
    for (const char* e : endings) {
      SCOPED_TRACE(std::to_string(range) + " " + e);
      TCodePasSyn syn;
      syn.SetRange(range);
      const std::string text(e);
      std::unique_ptr<char[]> exact(new char[text.size()]);
      std::memcpy(exact.get(), text.data(), text.size());
      Scan(syn, std::string(exact.get(), text.size()));
    }
  }
  TCodePasSyn syn;
  const std::string longLine(32767, 'a');
  // A 32767-letter word is still one identifier token.
  EXPECT_EQ(Scan(syn, longLine).size(), 1u);
}

}  // namespace
}  // namespace kv::editor
