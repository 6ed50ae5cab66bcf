// The language's own highlighter: keywords, built-in words, strings and comments of the
// program's language, coloured line by line in the code editor. Only a block comment carries
// over from one line to the next.
#pragma once

#include <cstdint>
#include <string>

#include "editor/CodeEditHighlighter.h"

namespace kv::ide {

// Token kinds, one byte, in this order.
enum TtkTokenKind : std::uint8_t {
  tkBracktes = 0,  // defined and configurable; the scanner never gives it
  tkBuiltInFunction = 1,
  tkComment = 2,
  tkIdentifier = 3,
  tkKey = 4,
  tkNull = 5,  // end of line
  tkSpace = 6,
  tkString = 7,
  tkUnknown = 8,
};

// Scanner state carried from one line to the next.
enum TRangeState : std::uint8_t {
  rsUnKnown = 0,
  rsLineComment = 1,
  rsBlockComment = 2,
  rsString = 3
};

inline constexpr const char* kYzkDefaultFilter = "YZK Files (*.yzk)(*.yzk)";
inline constexpr const char* kYzkLanguageName = "YZK";

class TCodeSampleSyn : public editor::TCodeCustomHighlighter {
 public:
  explicit TCodeSampleSyn(TComponent* owner = nullptr);

  // 0 comment, 1 identifier, 2 keyword, 3 string, 4 whitespace; none otherwise.
  editor::TCodeHighlighterAttributes* GetDefaultAttribute(int index) const override;
  editor::TCodeCharSet GetIdentChars() const override;  // 'A'..'Z', '_', 'a'..'z'
  std::string GetSampleSource() const override;
  bool IsFilterStored() const override;
  std::string GetLanguageName() const override { return kYzkLanguageName; }
  bool GetEol() const override { return tokenID_ == tkNull; }
  std::intptr_t GetRange() const override { return range_; }
  void SetRange(std::intptr_t value) override { range_ = static_cast<TRangeState>(value); }
  void ResetRange() override { range_ = rsUnKnown; }
  std::string GetToken() const override;
  // By kind: brackets, built-in, comment, identifier (also unknown), keyword, space, string;
  // none at the end of the line.
  editor::TCodeHighlighterAttributes* GetTokenAttribute() const override;
  int GetTokenKind() const override { return tokenID_; }
  int GetTokenPos() const override { return tokenPos_; }
  // Scans the next token. A zero byte ends the line; nothing is read past the line.
  void Next() override;
  void SetLine(const std::string& line, int lineNumber) override;
  bool IsKeyword(const std::string& word) const override;

  // The kind of a word (keyword, built-in or identifier), letter case ignored.
  static TtkTokenKind WordKind(std::string_view word);

  editor::TCodeHighlighterAttributes* BracktesAttri() const { return bracktesAttri_; }
  editor::TCodeHighlighterAttributes* BuiltInFunctionsAttri() const {
    return builtInFunctionsAttri_;
  }
  editor::TCodeHighlighterAttributes* CommentAttri() const { return commentAttri_; }
  editor::TCodeHighlighterAttributes* IdentifierAttri() const { return identifierAttri_; }
  editor::TCodeHighlighterAttributes* KeyAttri() const { return keyAttri_; }
  editor::TCodeHighlighterAttributes* SpaceAttri() const { return spaceAttri_; }
  editor::TCodeHighlighterAttributes* StringAttri() const { return stringAttri_; }

 private:
  char At(int i) const {
    return i < static_cast<int>(line_.size()) ? line_[static_cast<std::size_t>(i)] : '\0';
  }
  bool AtLineEnd(int i) const {
    const char c = At(i);
    return c == '\0' || c == '\n' || c == '\r';
  }
  void BlockCommentProc();
  void LineCommentProc();
  void StringProc();
  void LineEndOrSpace();

  // Owned by the attribute list of the base class.
  editor::TCodeHighlighterAttributes* bracktesAttri_;
  editor::TCodeHighlighterAttributes* builtInFunctionsAttri_;
  editor::TCodeHighlighterAttributes* commentAttri_;
  editor::TCodeHighlighterAttributes* identifierAttri_;
  editor::TCodeHighlighterAttributes* keyAttri_;
  editor::TCodeHighlighterAttributes* spaceAttri_;
  editor::TCodeHighlighterAttributes* stringAttri_;

  std::string line_;  // the current line; its end (or a zero byte) ends the scan
  int run_ = 0;       // invariant: 0..line_.size()
  int tokenPos_ = 0;
  TtkTokenKind tokenID_ = tkNull;
  TRangeState range_ = rsUnKnown;
  int stringLen_ = 0;  // length of the last looked-up word
};

}  // namespace kv::ide
