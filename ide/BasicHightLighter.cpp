// The language's highlighter: the scanner, the word tables and the attributes.
#include "ide/BasicHightLighter.h"

#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/Cp1256.h"

namespace kv::ide {
using namespace kv::editor;

namespace {

// The words, compared without letter case; the list spelling does not matter.
constexpr std::string_view kKeywords[] = {
    "IF",   "DO",    "END",     "CALL",  "MAIN",     "BREAK",  "ENDIF",    "ELSE",
    "THEN", "WHILE", "INCLUDE", "UNTIL", "ENDWHILE", "RESULT", "FUNCTION", "PROCEDURE"};
// Their mixed spelling (such as "SlEEP") has no effect: WordTable upper-cases each entry, so a
// word written in any letter case in a program matches.
constexpr std::string_view kBuiltIns[] = {
    "AND",       "ABS",      "Beep",     "CHR",        "OR",         "CLS",         "LOG",
    "TAN",       "COS",      "SHL",      "ASCII",      "SIN",        "FALSE",       "SHR",
    "EXP",       "NOT",      "POS",      "COTAN",      "SlEEP",      "ArcTan",      "ARCCOS",
    "GetChar",   "TRUE",     "ARCSIN",   "RANDOM",     "LENGTH",     "IsInt",       "ROUND",
    "ArcCoTan",  "PRINT",    "POWER",    "INPUT",      "IsFloat",    "LowerCase",   "PRINTLN",
    "UpperCase", "IntToStr", "StrToInt", "StrToFloat", "FloatToStr", "GetTickCount"};
// The counts must follow the lists. The longest word, "GetTickCount", has twelve letters, which is
// the limit WordKind checks before it looks anything up.
static_assert(std::size(kKeywords) == 16 && std::size(kBuiltIns) == 41);

// Built on the first call and kept. Keywords go in first and emplace never overwrites, so a word
// placed in both lists would stay a keyword.
const std::unordered_map<std::string, TtkTokenKind>& WordTable() {
  static const auto table = [] {
    std::unordered_map<std::string, TtkTokenKind> t;
    for (std::string_view w : kKeywords) t.emplace(AsciiUpperCase(w), tkKey);
    for (std::string_view w : kBuiltIns) t.emplace(AsciiUpperCase(w), tkBuiltInFunction);
    return t;
  }();
  return table;
}

// ASCII letters and underscore only. Digits and bytes above 127 are not word characters, so "n1"
// scans as the word "n" followed by an unknown "1".
constexpr bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

constexpr std::string_view kSample =
    "// A small program of the language\r\n"
    "/* Counting down,\r\n"
    "   then a greeting */\r\n"
    "Main\r\n"
    "  n = 10\r\n"
    "  While n > 0 Do\r\n"
    "    PrintLn(IntToStr(n))\r\n"
    "    n = n - 1\r\n"
    "  EndWhile\r\n"
    "  Print(\"Hello\")\r\n"
    "End\r\n";

// The class is placeable as soon as the program holds this unit.
const bool kRegistered = [] {
  RegisterPlaceableHighlighter<TCodeSampleSyn>();
  return true;
}();

}  // namespace

// Each attribute is styled and then handed to the base class's list as a unique_ptr. The member
// keeps a raw pointer to it for GetTokenAttribute and the accessors.
TCodeSampleSyn::TCodeSampleSyn(TComponent* owner) : TCodeCustomHighlighter(owner) {
  (void)kRegistered;
  bracktesAttri_ = new TCodeHighlighterAttributes("Bracktes");
  bracktesAttri_->SetForeground(clRed);
  AddAttribute(std::unique_ptr<TCodeHighlighterAttributes>(bracktesAttri_));
  builtInFunctionsAttri_ = new TCodeHighlighterAttributes("BuiltInFunctions");
  builtInFunctionsAttri_->SetForeground(clBlue);
  AddAttribute(std::unique_ptr<TCodeHighlighterAttributes>(builtInFunctionsAttri_));
  commentAttri_ = new TCodeHighlighterAttributes("Comment");
  commentAttri_->SetStyle(fsItalic);
  commentAttri_->SetForeground(clRed);
  AddAttribute(std::unique_ptr<TCodeHighlighterAttributes>(commentAttri_));
  identifierAttri_ = new TCodeHighlighterAttributes("Operator");
  AddAttribute(std::unique_ptr<TCodeHighlighterAttributes>(identifierAttri_));
  keyAttri_ = new TCodeHighlighterAttributes("Key");
  keyAttri_->SetStyle(fsBold);
  AddAttribute(std::unique_ptr<TCodeHighlighterAttributes>(keyAttri_));
  spaceAttri_ = new TCodeHighlighterAttributes("Space");
  AddAttribute(std::unique_ptr<TCodeHighlighterAttributes>(spaceAttri_));
  stringAttri_ = new TCodeHighlighterAttributes("String");
  stringAttri_->SetForeground(clNavy);
  AddAttribute(std::unique_ptr<TCodeHighlighterAttributes>(stringAttri_));
  SetAttributesOnChange(TNotifyEvent(static_cast<TCodeCustomHighlighter*>(this),
                                     &TCodeCustomHighlighter::DefHighlightChange));
  SetDefaultFilter(kYzkDefaultFilter);
  (void)WordTable();
}

TCodeHighlighterAttributes* TCodeSampleSyn::GetDefaultAttribute(int index) const {
  switch (index) {
    case CODE_ATTR_COMMENT:
      return commentAttri_;
    case CODE_ATTR_IDENTIFIER:
      return identifierAttri_;
    case CODE_ATTR_KEYWORD:
      return keyAttri_;
    case CODE_ATTR_STRING:
      return stringAttri_;
    case CODE_ATTR_WHITESPACE:
      return spaceAttri_;
    default:
      return nullptr;
  }
}

// Bytes 128 to 255 are never set, since IsIdentChar accepts only ASCII ranges.
TCodeCharSet TCodeSampleSyn::GetIdentChars() const {
  TCodeCharSet set;
  for (int c = 0; c < 256; ++c)
    if (IsIdentChar(static_cast<char>(c))) set.set(static_cast<std::size_t>(c));
  return set;
}

std::string TCodeSampleSyn::GetSampleSource() const { return std::string(kSample); }

bool TCodeSampleSyn::IsFilterStored() const { return DefaultFilter() != kYzkDefaultFilter; }

bool TCodeSampleSyn::IsKeyword(const std::string& word) const { return WordKind(word) == tkKey; }

// Upper-cases a copy and looks it up. "EndWhile" becomes "ENDWHILE" and gives tkKey, while
// "Counter" misses and gives tkIdentifier.
TtkTokenKind TCodeSampleSyn::WordKind(std::string_view word) {
  // No listed word is longer than twelve letters.
  if (word.empty() || word.size() > 12) return tkIdentifier;
  std::string upper(word);
  for (char& c : upper) c = AsciiUpper(c);
  const auto& table = WordTable();
  const auto it = table.find(upper);
  return it == table.end() ? tkIdentifier : it->second;
}

// The token runs from its start to run_, which Next has already moved past it; at the end of the
// line the token is empty.
std::string TCodeSampleSyn::GetToken() const {
  return line_.substr(static_cast<std::size_t>(tokenPos_),
                      static_cast<std::size_t>(run_ - tokenPos_));
}

TCodeHighlighterAttributes* TCodeSampleSyn::GetTokenAttribute() const {
  switch (tokenID_) {
    case tkBracktes:
      return bracktesAttri_;
    case tkBuiltInFunction:
      return builtInFunctionsAttri_;
    case tkComment:
      return commentAttri_;
    case tkIdentifier:
    case tkUnknown:
      return identifierAttri_;
    case tkKey:
      return keyAttri_;
    case tkSpace:
      return spaceAttri_;
    case tkString:
      return stringAttri_;
    default:
      return nullptr;
  }
}

// Only the position is reset. range_ stays as SetRange left it, so a block comment still open on
// the previous line continues here. The first token is scanned at once.
void TCodeSampleSyn::SetLine(const std::string& line, int) {
  line_ = line;
  run_ = 0;
  Next();
}

// At the end of the line it gives tkNull without moving, so repeated calls stay there. CR LF is
// one token, and so is a lone CR or LF. Any other run takes bytes 1 to 32, so "  \t\r\n" is one
// five-byte token.
void TCodeSampleSyn::LineEndOrSpace() {
  const char c = At(run_);
  if (c == '\0') {
    tokenID_ = tkNull;
    return;
  }
  tokenID_ = tkSpace;
  ++run_;
  if (c == '\r' && At(run_) == '\n') {
    ++run_;
  } else if (c != '\n' && c != '\r') {
    while (run_ < static_cast<int>(line_.size())) {
      const unsigned char n = static_cast<unsigned char>(line_[static_cast<std::size_t>(run_)]);
      if (n < 1 || n > 32) break;
      ++run_;
    }
  }
}

void TCodeSampleSyn::BlockCommentProc() {
  const char c = At(run_);
  if (c == '\0' || c == '\n' || c == '\r') {
    LineEndOrSpace();  // range 2 stays
    return;
  }
  tokenID_ = tkComment;
  while (!AtLineEnd(run_)) {
    if (At(run_) == '*' && At(run_ + 1) == '/') {
      run_ += 2;
      range_ = rsUnKnown;
      return;
    }
    ++run_;
  }
}

// A range left at rsLineComment does not outlast the line: the next call to Next resets it before
// giving the end-of-line token.
void TCodeSampleSyn::LineCommentProc() {
  tokenID_ = tkComment;
  while (!AtLineEnd(run_)) ++run_;
  if (At(run_) == '\r') range_ = rsUnKnown;
}

// There are no escapes: the string ends at the first quote after the opening one, so "a"b gives
// the string "a" and then the word b. An unclosed string runs to the line's end.
void TCodeSampleSyn::StringProc() {
  tokenID_ = tkString;
  while (!AtLineEnd(run_)) {
    if (At(run_) == '"') {
      ++run_;
      range_ = rsUnKnown;
      return;
    }
    ++run_;
  }
}

void TCodeSampleSyn::Next() {
  tokenPos_ = run_;
  if (range_ == rsBlockComment) {
    BlockCommentProc();
    return;
  }
  // Every token except a block comment's continuation starts from rsUnKnown, which is why no other
  // range carries over to the next line.
  range_ = rsUnKnown;
  const unsigned char c = static_cast<unsigned char>(At(run_));
  if (c == 0 || c <= 32) {
    LineEndOrSpace();
  } else if (c == '"') {
    ++run_;
    range_ = rsString;
    StringProc();
  } else if (c == '/') {
    ++run_;
    if (At(run_) == '*') {
      // The search for the end starts at this star: "/*/" is a whole comment.
      range_ = rsBlockComment;
      BlockCommentProc();
    } else if (At(run_) == '/') {
      range_ = rsLineComment;
      LineCommentProc();
    } else {
      tokenID_ = tkIdentifier;
    }
  } else if (IsIdentChar(static_cast<char>(c))) {
    int end = run_;
    while (end < static_cast<int>(line_.size()) &&
           IsIdentChar(line_[static_cast<std::size_t>(end)]))
      ++end;
    stringLen_ = end - run_;
    tokenID_ = WordKind(std::string_view(line_).substr(static_cast<std::size_t>(run_),
                                                       static_cast<std::size_t>(stringLen_)));
    run_ = end;
  } else {
    // Digits, operators, brackets and bytes above 127 each form a one-byte tkUnknown token, so
    // brackets never get tkBracktes.
    ++run_;
    tokenID_ = tkUnknown;
  }
}

}  // namespace kv::ide
