// The keyword file: the shipped Key.bin against the token codes, matching rules, and the
// damaged and missing cases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "platform/LineReader.h"
#include "platform/Streams.h"

namespace kv::lang {
namespace {

// A keyword file of its own for one test, removed afterwards.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    path_ = (std::filesystem::temp_directory_path() /
             ("kv_key_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++)))
                .string();
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

TToken Lex(const TSymbolTable& keywords, const std::string& text) {
  TLexer lexer(keywords, nullptr);
  lexer.OpenSourceText("t", text);
  return lexer.NextToken();
}

TEST(KeywordsTest, ShippedFileHoldsTheCodesInOrder) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(DefaultKeywordFile()));
  ASSERT_EQ(lines.size(), 76u);
  const std::pair<int, const char*> spots[] = {
      {tkInclude, "INCLUDE"},       {tkWhile, "WHILE"},
      {tkEndCase, "ENDCASE"},       {tkMain, "MAIN"},
      {tkBreak, "BREAK"},           {tkReset, "Reset"},
      {tkFullScreen, "FullScreen"}, {tkSin, "Sin"},
      {tkIsFloat, "IsFloat"},       {tkPower, "Power"},
      {tkGetChar, "GetChar"},       {tkRotate, "Rotate"},
      {tkShowAxis, "ShowAxis"},     {tkGrip, "Grip"},
      {tkConnected, "Connected"},
  };
  for (const auto& [code, word] : spots) EXPECT_EQ(lines[size_t(code)], word) << code;

  TSymbolTable table;
  ASSERT_EQ(table.Load(DefaultKeywordFile()), TSymbolTable::TLoadResult::Ok);
  for (size_t i = 0; i < lines.size(); ++i) {
    const TSymbol* s = table.FindSymbol(lines[i]);
    ASSERT_NE(s, nullptr) << lines[i];
    EXPECT_EQ(s->Code, int(i)) << lines[i];
  }
}

TEST(KeywordsTest, MatchingIgnoresTheCaseOfLettersOnly) {
  TSymbolTable table;
  ASSERT_EQ(table.Load(DefaultKeywordFile()), TSymbolTable::TLoadResult::Ok);
  for (const char* w : {"while", "While", "WHILE"}) EXPECT_EQ(Lex(table, w), tkWhile) << w;
  EXPECT_EQ(Lex(table, "getchar"), tkGetChar);
  EXPECT_EQ(Lex(table, "WHILEX"), tkIdent);
  EXPECT_EQ(table.FindSymbol("whil"), nullptr);
}

TEST(KeywordsTest, TrailingBlankMakesTheWordAnIdentifier) {
  TempFile key("INCLUDE\nWHILE \nDO\r\n");
  TSymbolTable table;
  ASSERT_EQ(table.Load(key.Path()), TSymbolTable::TLoadResult::Ok);
  EXPECT_EQ(Lex(table, "while"), tkIdent);
  EXPECT_EQ(Lex(table, "do"), tkDo);  // CR LF ends the line; the CR is not part of the word
  EXPECT_EQ(Lex(table, "include"), tkInclude);
}

TEST(KeywordsTest, LaterDuplicateLineWins) {
  TempFile key("A\nB\nA\n");
  TSymbolTable table;
  ASSERT_EQ(table.Load(key.Path()), TSymbolTable::TLoadResult::Ok);
  EXPECT_EQ(table.FindSymbol("a")->Code, 2);
  EXPECT_EQ(table.FindSymbol("B")->Code, 1);
}

// Codes from 78 up belong to the lexer: a word on such a line would be read as a string or
// an operator token.
TEST(KeywordsTest, LinesFromIndex78OnAreIgnored) {
  std::string text;
  for (int i = 0; i < 90; ++i) text += "W" + std::to_string(i) + "\n";
  TempFile key(text);
  TSymbolTable table;
  ASSERT_EQ(table.Load(key.Path()), TSymbolTable::TLoadResult::Ok);
  EXPECT_EQ(table.FindSymbol("W77")->Code, 77);
  EXPECT_EQ(table.FindSymbol("W78"), nullptr);
  EXPECT_EQ(Lex(table, "W80"), tkIdent);
  EXPECT_EQ(table.Symbols().size(), 78u);
}

TEST(KeywordsTest, MissingOrUnreadableFile) {
  TSymbolTable table;
  EXPECT_EQ(table.Load("/nonexistent/Key.bin"), TSymbolTable::TLoadResult::Missing);
  EXPECT_TRUE(table.Symbols().empty());
  EXPECT_EQ(Lex(table, "while"), tkIdent);
  // A folder exists but cannot be read as a file.
  EXPECT_EQ(table.Load(std::filesystem::temp_directory_path().string()),
            TSymbolTable::TLoadResult::Damaged);
}

// A pipe or an endless file in the keyword file's place must not hold up the compile.
TEST(KeywordsTest, PipeOrOversizedFileIsDamaged) {
  const std::string fifo =
      (std::filesystem::temp_directory_path() / ("kv_key_fifo_" + std::to_string(::getpid())))
          .string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TSymbolTable table;
  EXPECT_EQ(table.Load(fifo), TSymbolTable::TLoadResult::Damaged);
  std::filesystem::remove(fifo);

  // The words before the limit stay; the line cut by it does not count.
  TempFile big("WHILE\nDO\n" + std::string(kMaxKeywordFileBytes, 'x'));
  EXPECT_EQ(table.Load(big.Path()), TSymbolTable::TLoadResult::Damaged);
  ASSERT_EQ(table.Symbols().size(), 2u);
  EXPECT_EQ(table.FindSymbol("do")->Code, 1);

  // Beyond the limit lie only lines that are ignored anyway.
  std::string text;
  for (int i = 0; i < kKeywordLimit; ++i) text += "W" + std::to_string(i) + "\n";
  TempFile tail(text + std::string(kMaxKeywordFileBytes, '\n'));
  table.Clear();
  EXPECT_EQ(table.Load(tail.Path()), TSymbolTable::TLoadResult::Ok);
  EXPECT_EQ(table.Symbols().size(), size_t(kKeywordLimit));
}

}  // namespace
}  // namespace kv::lang
