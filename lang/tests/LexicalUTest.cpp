// The lexer on small sources: token codes, values and positions, every lexical error with its
// position, comments, blanks, push-back and hostile bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/ErrorU.h"
#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "lang/Values.h"

namespace kv::lang {
namespace {

// Scans a whole text and writes down, in order, every error as "#code@line:col" and every
// token as "code:value@line:col".
class LexerRun {
 public:
  explicit LexerRun(const TSymbolTable& keywords)
      : lexer_(keywords, [this](TErrorCode code, TErrorKind kind, const std::string&) {
          TReportPlace p = lexer_.ErrorPosition();
          EXPECT_EQ(kind, ekSyntax);
          events_.push_back("#" + std::to_string(int(code)) + "@" + Pos(p.Pos));
        }) {}

  // events_ keeps growing across calls, so each case uses a fresh LexerRun.
  std::string Scan(const std::string& text, const std::string& name = "t.kvr") {
    lexer_.OpenSourceText(name, text);
    // The guard ends a scan that never reaches end of file, so a lexer fault fails the test
    // instead of hanging it.
    for (int guard = 0; guard < 10000; ++guard) {
      TToken t = lexer_.NextToken();
      if (t == tkEof) break;
      events_.push_back(std::to_string(t) + Value(t) + "@" + Pos(lexer_.TokenPosition()));
    }
    std::string out;
    for (const auto& e : events_) out += (out.empty() ? "" : " ") + e;
    return out;
  }
  TLexer& Lexer() { return lexer_; }

 private:
  static std::string Pos(TPosition p) {
    return std::to_string(p.Line) + ":" + std::to_string(p.Column);
  }
  // Only literals, identifiers and unknown characters get ":value"; any other token prints its
  // code alone.
  std::string Value(TToken t) const {
    switch (t) {
      case tkString:
        return ":" + lexer_.StrLit();
      case tkReal:
        // The point is passed explicitly, so the text does not depend on the locale.
        return ":" + FormatReal(lexer_.RealLit(), '.');
      case tkInteger:
        return ":" + std::to_string(lexer_.IntLit());
      case tkIdent:
        return ":" + lexer_.Ident();
      case tkUnknownChar:
        return ":" + std::string(1, lexer_.UnknownChar());
      default:
        return "";
    }
  }
  TLexer lexer_;
  std::vector<std::string> events_;
};

TSymbolTable ShippedKeywords() {
  TSymbolTable t;
  // EXPECT rather than ASSERT: on a failed load the table is still returned, and the cases then
  // fail token by token.
  EXPECT_EQ(t.Load(DefaultKeywordFile()), TSymbolTable::TLoadResult::Ok);
  return t;
}

struct Case {
  const char* text;
  const char* expected;
};

// Every case ends with an empty line, so that the file still has unread lines while its text
// is scanned and errors carry the scanner's own position.
TEST(LexerTest, TokensValuesPositionsAndErrors) {
  const Case cases[] = {
      // Numbers.
      {"12 345", "80:12@1:1 80:345@1:4"},
      {"1.2.3", "#11@1:4 79:1.2@1:1 79:0.3@1:4"},
      {".", "#12@1:2 79:0@1:1"},
      {".5 5.", "79:0.5@1:1 79:5@1:4"},
      {"1e5 1E+3 2e-2", "79:100000@1:1 79:1000@1:5 79:0.02@1:10"},
      {"1e", "#30@1:3 #38@1:3 79:0@1:1"},
      {"1e+", "#30@1:4 #38@1:4 79:0@1:1"},
      {"1e5.2", "#13@1:4 #38@1:6 79:0@1:1"},
      {"1.5.e3", "#11@1:4 79:1.5@1:1 #12@1:5 79:0@1:4 84:e3@1:5"},
      {"2147483647 2147483648", "80:2147483647@1:1 #39@1:22 80:0@1:12"},
      {"1e999", "#38@1:6 79:0@1:1"},
      {"-5", "96@1:1 80:5@1:2"},
      {"007", "80:7@1:1"},
      // Identifiers and keywords.
      {"_a1 a_b", "84:_a1@1:1 84:a@1:5 84:_b@1:6"},
      {"while While WHILE wHiLe", "1@1:1 1@1:7 1@1:13 1@1:19"},
      {"x1y2 Sin GetChar ArcTan2", "84:x1y2@1:1 32@1:6 62@1:10 58@1:18"},
      {"Main End; endwhile", "23@1:1 6@1:6 104@1:9 7@1:11"},
      // Strings.
      {"\"ab\"\"c\" \"\"", "78:ab\"c@1:1 78:@1:9"},
      {"\"a b\"x", "78:a b@1:1 84:x@1:6"},
      {"\"abc", "#14@1:5 84:c@1:4"},
      {"x := \"ab\"\"", "84:x@1:1 94@1:3 78:ab@1:6 #14@1:11 85:\"@1:10"},
      {"\"", "#14@1:2 85:\"@1:1"},
      // Operators, longest match first.
      {"< <= <> > >= = := :=: : + - * *= / /=",
       "88@1:1 89@1:3 93@1:6 90@1:9 91@1:11 92@1:14 94@1:16 114@1:19 115@1:23 95@1:25 "
       "96@1:27 97@1:29 111@1:31 98@1:34 110@1:36"},
      {"( ) [ ] ^ , ;", "99@1:1 100@1:3 101@1:5 102@1:7 57@1:9 103@1:11 104@1:13"},
      {"a:=:b<>c", "84:a@1:1 114@1:2 84:b@1:5 93@1:6 84:c@1:8"},
      // Unknown characters are stepped over without a message.
      {"!#$%&'?@\\`{|}~",
       "85:!@1:1 85:#@1:2 85:$@1:3 85:%@1:4 85:&@1:5 85:'@1:6 85:?@1:7 "
       "85:@@1:8 85:\\@1:9 85:`@1:10 85:{@1:11 85:|@1:12 85:}@1:13 "
       "85:~@1:14"},
      {"a\x01"
       "b",
       "84:a@1:1 85:\x01@1:2 84:b@1:3"},
      {"\xC7\xE1", "85:\xC7@1:1 85:\xE1@1:2"},
      // Blanks, indent and comments.
      {"   1.2.3   ", "#11@1:7 79:1.2@1:4 79:0.3@1:7"},
      {"\t x\t:= 1", "84:x@1:3 94@1:5 80:1@1:8"},
      {"a // b c\nd", "84:a@1:1 84:d@2:1"},
      {"a /* b\n c */ d", "84:a@1:1 84:d@2:7"},
      {"/*/ a", "84:a@1:5"},
      {"a /* b /* c */ d */", "84:a@1:1 84:d@1:16 97@1:18 98@1:19"},
      {"a/b", "84:a@1:1 98@1:2 84:b@1:3"},
      {"a /", "84:a@1:1 98@1:3"},
      {"\n\n  // only\n/* and\n this */\n", ""},
      {"a /* never closed\nb", "84:a@1:1"},
      // Line breaks: CR LF, CR and LF each end a line; a NUL byte ends one too.
      {"a\r\nb\rc\nd", "84:a@1:1 84:b@2:1 84:c@3:1 84:d@4:1"},
  };
  TSymbolTable keywords = ShippedKeywords();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The keyword table is loaded once and shared by every case.
    LexerRun run(keywords);
    EXPECT_EQ(run.Scan(std::string(c.text) + "\n\n"), c.expected);
  }
}

TEST(LexerTest, NulByteEndsALine) {
  TSymbolTable keywords = ShippedKeywords();
  LexerRun run(keywords);
  EXPECT_EQ(run.Scan(std::string("a\0b\0\0c", 7)), "84:a@1:1 84:b@2:1 84:c@4:1");
}

TEST(LexerTest, CrLfScansLikeLf) {
  TSymbolTable keywords = ShippedKeywords();
  // The text holds a lexical error (1.5e), so the error reports and their positions must match
  // too, not only the tokens.
  const std::string lf = "Main\n  x := \"a\" + 1.5e;\n\n  // c\nEnd;\n\n";
  std::string crlf;
  for (char c : lf) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  LexerRun a(keywords), b(keywords);
  EXPECT_EQ(a.Scan(lf), b.Scan(crlf));
}

// On the file's last line there are no unread lines: a report then carries the last
// position, which is the line of the last token and the indent of that line.
TEST(LexerTest, ErrorOnTheLastLineCarriesTheLastPosition) {
  TSymbolTable keywords = ShippedKeywords();
  {
    LexerRun run(keywords);
    EXPECT_EQ(run.Scan("x\n   y 1..2"), "84:x@1:1 84:y@2:4 #11@2:3 79:1@2:6 79:0.2@2:8");
  }
  {
    LexerRun run(keywords);
    EXPECT_EQ(run.Scan("  x\n1..2\n"), "84:x@1:3 #11@1:2 79:1@2:1 79:0.2@2:3");
  }
}

TEST(LexerTest, PushBackReturnsTheSameTokenOnce) {
  TSymbolTable keywords = ShippedKeywords();
  TLexer lexer(keywords, nullptr);
  lexer.OpenSourceText("p.kvr", "If x Then");
  EXPECT_EQ(lexer.NextToken(), tkIf);
  EXPECT_EQ(lexer.NextToken(), tkIdent);
  lexer.PushBack();
  // The pushed-back token also keeps its value: Ident still gives "x".
  EXPECT_EQ(lexer.NextToken(), tkIdent);
  EXPECT_EQ(lexer.Ident(), "x");
  EXPECT_EQ(lexer.NextToken(), tkThen);
  EXPECT_EQ(lexer.NextToken(), tkEof);
  // Once the text is used up, further calls keep returning end of file.
  EXPECT_EQ(lexer.NextToken(), tkEof);
}

TEST(LexerTest, OnlyBlankLinesAndCommentsGiveEndOfFileAtOnce) {
  TSymbolTable keywords = ShippedKeywords();
  TLexer lexer(keywords, nullptr);
  lexer.OpenSourceText("p.kvr", " \t\r\n\n// x\n/* y\n*/\n");
  EXPECT_FALSE(lexer.SkipBlanks());
  EXPECT_EQ(lexer.NextToken(), tkEof);
  // Five lines end in a line break, and the empty text after the last one is not counted, so
  // LineNo stays at 5.
  EXPECT_EQ(lexer.CurrentFile()->LineNo, 5);
}

TEST(LexerTest, ReadNextLineTrimsAndCountsEveryLine) {
  // An empty keyword table is enough here, since reading lines uses no keywords.
  TSymbolTable keywords;
  TLexer lexer(keywords, nullptr);
  lexer.OpenSourceText("p.kvr", "\n \x01\t\n \t abc \x7f\x02 \nx");
  ASSERT_TRUE(lexer.ReadNextLine());
  // f refers to the lexer's current file record, so it shows the later reads too.
  const TFile& f = *lexer.CurrentFile();
  EXPECT_EQ(f.Line, "abc \x7f");  // 0x7F is above the blank and stays
  EXPECT_EQ(f.Indent, 3);
  EXPECT_EQ(f.LineNo, 3);
  EXPECT_EQ(f.Col, 1);
  ASSERT_TRUE(lexer.ReadNextLine());
  EXPECT_EQ(f.Line, "x");
  EXPECT_FALSE(lexer.ReadNextLine());
  // A failed read leaves LineNo at the last line read.
  EXPECT_EQ(f.LineNo, 4);
}

TEST(LexerTest, TokenTextForMessage23) {
  TSymbolTable keywords = ShippedKeywords();
  TLexer lexer(keywords, nullptr);
  lexer.OpenSourceText("p.kvr", "\"s\" 2.5 7 name ! 1e20");
  // The keyword texts differ in case from token to token, so each spelling is checked one by one.
  EXPECT_EQ(lexer.TokenText(tkWhile), "\"WHILE\"");
  EXPECT_EQ(lexer.TokenText(tkInclude), "\"Include\"");
  EXPECT_EQ(lexer.TokenText(tkMain), "\"Main\"");
  EXPECT_EQ(lexer.TokenText(tkPower), "\"Power\"");
  EXPECT_EQ(lexer.TokenText(tkOpenBracket), "\"U_OpenB\"");
  EXPECT_EQ(lexer.TokenText(tkAssign), "\":=\"");
  for (int code : {int(tkUntil), int(tkCase), int(tkCall), int(tkSin), int(tkArcTan2), int(tkEof),
                   int(tkExchange), int(tkColon), 76})
    EXPECT_EQ(lexer.TokenText(code), "") << code;
  // Literals are quoted; 1e20 comes back as "1E20"; an unknown character is not quoted.
  const char* expected[] = {"\"s\"", "\"2.5\"", "\"7\"", "\"name\"", "!", "\"1E20\""};
  for (const char* e : expected) {
    TToken t = lexer.NextToken();
    EXPECT_EQ(lexer.TokenText(t), e);
  }
}

TEST(LexerTest, IncludedFilesAreKnownByFullPathInAnyCase) {
  TSymbolTable keywords;
  std::vector<std::string> announced;
  // The callback gets the bare name and the full path of each file, in the order the files are
  // opened.
  TLexer lexer(keywords, nullptr, [&](const std::string& name, const std::string& path) {
    announced.push_back(name + "|" + path);
  });
  lexer.OpenSourceText("/p/Main.kvr", "a");
  lexer.OpenSourceText("/p/lib/Util.kvr", "b");
  lexer.CloseCurrentFile();
  // The closed file and the one still open both count, and paths are compared without regard to
  // letter case.
  EXPECT_TRUE(lexer.IsFileIncluded("/P/LIB/util.KVR"));
  EXPECT_TRUE(lexer.IsFileIncluded("/p/main.kvr"));
  EXPECT_FALSE(lexer.IsFileIncluded("/p/Other.kvr"));
  EXPECT_EQ(lexer.OpenFileCount(), 1u);
  EXPECT_EQ(lexer.ClosedFiles().size(), 1u);
  EXPECT_EQ(announced,
            (std::vector<std::string>{"Main.kvr|/p/Main.kvr", "Util.kvr|/p/lib/Util.kvr"}));
  lexer.FreeOpenFiles();
  lexer.FreeClosedFiles();
  // Once both lists are freed, no file is known any more, and with no file open NextToken gives
  // end of file.
  EXPECT_FALSE(lexer.IsFileIncluded("/p/main.kvr"));
  EXPECT_EQ(lexer.NextToken(), tkEof);
}

TEST(LexerTest, RealLiteralsUseThePointWhateverTheLocale) {
  double v = 0;
  EXPECT_TRUE(LiteralToReal("1.25", v));
  EXPECT_EQ(v, 1.25);
  EXPECT_FALSE(LiteralToReal("1,25", v));
  EXPECT_TRUE(LiteralToReal("1e-400", v));  // underflow: the nearest value
  // An overflowing literal is refused, while an underflowing one is accepted.
  EXPECT_FALSE(LiteralToReal("1e400", v));
}

}  // namespace
}  // namespace kv::lang
