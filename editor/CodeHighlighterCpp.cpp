// The C and C++ scanner: a dispatch on the current character with longest-match operators,
// comments, strings and preprocessor lines that run on from line to line in the range, and a
// case-sensitive keyword check by hash.
#include "editor/CodeHighlighterCpp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "editor/CodeKeywordIndex.h"

namespace kv::editor {

namespace {

using K = TCppTokenKind;
using R = TCppRange;
using X = TCppSymbolKind;

// The keyword hash of each identifier character ('A'..'Z' 1..26, 'a'..'z' 2..27, digits and
// '_' 0); -1 for every other character.
constexpr std::array<std::int8_t, 256> kCharHash = [] {
  std::array<std::int8_t, 256> hash{};
  hash.fill(-1);
  for (int c = '0'; c <= '9'; ++c) hash[size_t(c)] = 0;
  for (int c = 'A'; c <= 'Z'; ++c) {
    hash[size_t(c)] = std::int8_t(c - 'A' + 1);
    hash[size_t(c + 32)] = std::int8_t(c - 'A' + 2);
  }
  hash['_'] = 0;
  return hash;
}();

constexpr int kCppHashLimit = 207;  // hashes from here on are identifiers

// clang-format off
constexpr const char* kCppKeywords[] = {
    "if", "do", "cdecl", "case", "_cdecl", "__cdecl", "char", "asm", "_asm", "__asm", "catch",
    "for", "break", "else", "new", "__int8", "__int16", "int", "__int32", "__int64", "false",
    "bool", "long", "void", "enum", "delete", "_pascal", "__pascal", "pascal", "class", "float",
    "this", "goto", "auto", "__thread", "while", "friend", "signed", "double", "__try", "try",
    "__dispid", "true", "public", "inline", "__rtti", "__classid", "__declspec", "using", "const",
    "default", "_stdcall", "union", "__stdcall", "static", "__except", "wchar_t", "mutable",
    "_fastcall", "__fastcall", "short", "typeid", "sizeof", "__finally", "namespace", "switch",
    "typedef", "throw", "extern", "__import", "_import", "private", "template", "__closure",
    "unsigned", "return", "volatile", "_export", "__export", "__published", "explicit",
    "typename", "struct", "register", "continue", "__automated", "virtual", "protected",
    "operator", "dynamic_cast", "const_cast", "static_cast", "__property", "reinterpret_cast",
};
// clang-format on

constexpr int WordHash(std::string_view word) {
  int h = 0;
  for (char c : word) h += std::max<int>(kCharHash[static_cast<unsigned char>(c)], 0);
  return h;
}

constexpr int kCppKeywordCount = int(std::size(kCppKeywords));
constexpr int kCppLongestKeyword = 20;  // room for the longest word

// A keyword as the index keeps it: its letters, its length and whether it starts assembler.
struct CppIndexEntry {
  std::array<char, kCppLongestKeyword> Word{};
  std::uint8_t Length = 0;
  bool Asm = false;
};

// A word's place in the index: its hash and length. Every identifier of a hash below the limit
// and shorter than the longest keyword has one.
constexpr int kCppKeys = kCppHashLimit * kCppLongestKeyword;
constexpr int CppKey(int hash, int length) { return hash * kCppLongestKeyword + length; }

// Made by the compiler; a keyword too long for the index, or with a hash past its end, stops
// the build.
constexpr TKeywordIndex<CppIndexEntry, kCppKeys, kCppKeywordCount> kIndex =
    MakeKeywordIndex<CppIndexEntry, kCppKeys, kCppKeywordCount>(
        [](int i) {
          const std::string_view word = kCppKeywords[i];
          const int hash = WordHash(word);
          if (word.size() >= size_t(kCppLongestKeyword) || hash >= kCppHashLimit)
            throw "a keyword too long for the index, or with a hash past its end";
          return CppKey(hash, int(word.size()));
        },
        [](CppIndexEntry& e, int i) {
          const std::string_view word = kCppKeywords[i];
          for (size_t j = 0; j < word.size(); ++j) e.Word[j] = word[j];
          e.Length = std::uint8_t(word.size());
          e.Asm = word == "asm" || word == "_asm" || word == "__asm";
        });

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The blanks: codes 1 to 32 but the line breaks.
constexpr std::uint64_t kBlanks =
    (std::uint64_t{1} << 33) - 2 - (std::uint64_t{1} << 10) - (std::uint64_t{1} << 13);
bool IsBlank(unsigned char c) { return c <= 32 && (kBlanks >> c & 1); }

}  // namespace

// Exposed for the tests.
std::vector<std::string> CppKeywordWords() {
  return {std::begin(kCppKeywords), std::end(kCppKeywords)};
}
int CppWordHash(std::string_view word) { return WordHash(word); }

TCodeCppSyn::TCodeCppSyn(TComponent* owner)
    : TCodeLineHighlighter(owner, kCppFilter, kCppUserSettingsKey) {
  asmAttri_ = MakeAttribute("Assembler");
  commentAttri_ = MakeAttribute("Comment", fsItalic);
  identifierAttri_ = MakeAttribute("Identifier");
  invalidAttri_ = MakeAttribute("Illegal char");
  keyAttri_ = MakeAttribute("Reserved word", fsBold);
  numberAttri_ = MakeAttribute("Number");
  charAttri_ = MakeAttribute("Character");
  floatAttri_ = MakeAttribute("Float");
  hexAttri_ = MakeAttribute("Hexadecimal");
  octalAttri_ = MakeAttribute("Octal");
  spaceAttri_ = MakeAttribute("Space");
  stringAttri_ = MakeAttribute("String");
  symbolAttri_ = MakeAttribute("Symbol");
  direcAttri_ = MakeAttribute("Preprocessor");
  SetDefaultAttributes(
      {commentAttri_, identifierAttri_, keyAttri_, stringAttri_, spaceAttri_, symbolAttri_});
  for (auto [kind, attr] : {std::pair{K::tkAsm, asmAttri_},
                            {K::tkComment, commentAttri_},
                            {K::tkDirective, direcAttri_},
                            {K::tkIdentifier, identifierAttri_},
                            {K::tkKey, keyAttri_},
                            {K::tkNumber, numberAttri_},
                            {K::tkSpace, spaceAttri_},
                            {K::tkString, stringAttri_},
                            {K::tkSymbol, symbolAttri_},
                            {K::tkUnknown, invalidAttri_},
                            {K::tkChar, charAttri_},
                            {K::tkFloat, floatAttri_},
                            {K::tkHex, hexAttri_},
                            {K::tkOctal, octalAttri_}})
    attributeOf_[size_t(kind)] = attr;
}

void TCodeCppSyn::SetRange(std::intptr_t value) {
  // A value that names no state (a damaged or foreign one) starts the line afresh.
  for (const R range :
       {R::rsUnknown, R::rsAnsiC, R::rsAnsiCAsm, R::rsAnsiCAsmBlock, R::rsAsm, R::rsAsmBlock,
        R::rsDirectiveComment, R::rsMultiLineString, R::rsMultiLineDirective}) {
    if (value == std::intptr_t(range)) {
      range_ = range;
      return;
    }
  }
  range_ = R::rsUnknown;
}

bool TCodeCppSyn::DirectiveLine() const {
  for (char c : line_) {
    if (!(static_cast<unsigned char>(c) <= 32 && c != '\0')) return c == '#';
  }
  return false;
}

// From the current position to "*/" inclusive; Opening: the token begins with "/*". When the
// line ends first the comment goes on in the next line (a preprocessor-line comment as a
// plain one).
void TCodeCppSyn::BlockComment(bool opening) {
  const int len = int(line_.size());
  tokenId_ = K::tkComment;
  if (opening) run_ += 2;
  while (run_ < len) {
    if (line_[size_t(run_)] == '*' && run_ + 1 < len && line_[size_t(run_) + 1] == '/') {
      run_ += 2;
      switch (range_) {
        case R::rsDirectiveComment:
          range_ = run_ < len ? R::rsMultiLineDirective : R::rsUnknown;
          break;
        case R::rsAnsiCAsm:
          range_ = R::rsAsm;
          break;
        case R::rsAnsiCAsmBlock:
          range_ = R::rsAsmBlock;
          break;
        default:
          range_ = R::rsUnknown;
      }
      return;
    }
    ++run_;
  }
  if (range_ == R::rsDirectiveComment) range_ = R::rsAnsiC;
}

// From the current position to the closing quote; a backslash before a quote or a backslash
// escapes it; a backslash ending the line continues the string on the next.
void TCodeCppSyn::StringBody() {
  const int len = int(line_.size());
  tokenId_ = K::tkString;
  while (run_ < len) {
    const char c = line_[size_t(run_)];
    if (c == '\\' && run_ + 1 < len &&
        (line_[size_t(run_) + 1] == '"' || line_[size_t(run_) + 1] == '\\')) {
      run_ += 2;
    } else {
      ++run_;
      if (c == '"') return;
    }
  }
  if (len > 0 && line_[size_t(len) - 1] == '\\') range_ = R::rsMultiLineString;
}

// From the current position to the line end, stopping before a comment; a backslash ending
// the line continues the directive on the next.
void TCodeCppSyn::DirectiveBody() {
  const int len = int(line_.size());
  tokenId_ = K::tkDirective;
  while (run_ < len) {
    if (line_[size_t(run_)] == '/' && run_ + 1 < len) {
      const char next = line_[size_t(run_) + 1];
      if (next == '/' || next == '*') {
        range_ = next == '*' ? R::rsDirectiveComment : R::rsUnknown;
        if (run_ > tokenPos_) return;
        // A continued line that begins with the comment: the comment is this token.
        if (next == '*') return BlockComment(true);
        tokenId_ = K::tkComment;
        run_ = len;
        return;
      }
    }
    ++run_;
  }
  if (len > 0 && line_[size_t(len) - 1] == '\\') range_ = R::rsMultiLineDirective;
}

// The word of Length characters at Word, whose index entries are First up to End, becomes a
// keyword when it is one of them.
void TCodeCppSyn::Keyword(const char* word, int length, int first, int end) {
  for (int e = first; e < end; ++e) {
    const CppIndexEntry& entry = kIndex.Entries[size_t(e)];
    int j = 0;
    while (j < length && entry.Word[size_t(j)] == word[j]) ++j;
    if (j < length) continue;
    tokenId_ = K::tkKey;
    if (entry.Asm) {
      range_ = R::rsAsm;
      asmStart_ = true;
    }
    return;
  }
}

// Decimal, octal ('0' and octal digits), hexadecimal ("0x") and float ('.' or an exponent with
// an optional sign) numbers with their suffixes. A letter or '_' right after the number makes
// the number an illegal character.
void TCodeCppSyn::NumberToken() {
  // Each look goes at most one character past one that matched, so that the line's
  // terminating NUL ends every scan.
  const char* const text = line_.c_str();
  auto at = [text](int i) { return static_cast<unsigned char>(text[i]); };
  int run = run_;
  const int start = run;
  bool isFloat = false, isHex = false;
  if (at(run) == '0' && (at(run + 1) == 'x' || at(run + 1) == 'X')) {
    isHex = true;
    run += 2;
    while (IsHexDigit(at(run))) ++run;
  } else {
    while (IsDigit(at(run))) ++run;
    if (at(run) == '.' && at(run + 1) != '.') {
      isFloat = true;
      ++run;
      while (IsDigit(at(run))) ++run;
    }
    if (at(run) == 'e' || at(run) == 'E') {
      int j = run + 1;
      if (at(j) == '+' || at(j) == '-') ++j;
      if (IsDigit(at(j))) {
        isFloat = true;
        run = j;
        while (IsDigit(at(run))) ++run;
      }
    }
  }
  while (at(run) == 'l' || at(run) == 'L' || at(run) == 'u' || at(run) == 'U' ||
         (isFloat && (at(run) == 'f' || at(run) == 'F')))
    ++run;
  bool isOctal = false;
  if (!isHex && !isFloat && at(start) == '0' && IsDigit(at(start + 1))) {
    isOctal = true;
    for (int i = start + 1; i < run && IsDigit(at(i)); ++i)
      if (at(i) > '7') isOctal = false;
  }
  tokenId_ = isHex ? K::tkHex : isFloat ? K::tkFloat : isOctal ? K::tkOctal : K::tkNumber;
  if (IsLetter(at(run)) || at(run) == '_') tokenId_ = K::tkUnknown;
  run_ = run;
}

// The token at the current position when the line before left a range: true when it made the
// token, false when the scan goes on as outside every range.
bool TCodeCppSyn::RangeToken() {
  const int len = int(line_.size());
  auto at = [&](int i) -> unsigned char {
    return i < len ? static_cast<unsigned char>(line_[size_t(i)]) : 0;
  };
  // A continuation set by this line waits for the next one.
  if (run_ >= len && run_ > 0 &&
      (range_ == R::rsMultiLineString || range_ == R::rsMultiLineDirective)) {
    tokenId_ = K::tkNull;
    return true;
  }
  switch (range_) {
    case R::rsAnsiC:
    case R::rsAnsiCAsm:
    case R::rsAnsiCAsmBlock:
    case R::rsDirectiveComment:
      if (run_ >= len) {
        tokenId_ = K::tkNull;
        if (range_ == R::rsDirectiveComment) range_ = R::rsAnsiC;
        return true;
      }
      // A preprocessor line stops before its comment's opening "/*".
      BlockComment(range_ == R::rsDirectiveComment && at(run_) == '/' && at(run_ + 1) == '*' &&
                   run_ + 1 < len);
      return true;
    case R::rsMultiLineString:
      range_ = R::rsUnknown;
      if (run_ >= len) return false;
      StringBody();
      return true;
    case R::rsMultiLineDirective:
      range_ = R::rsUnknown;
      if (run_ >= len) return false;
      DirectiveBody();
      return true;
    case R::rsAsm:
    case R::rsAsmBlock:
      return false;
    default:
      range_ = R::rsUnknown;
      return false;
  }
}

// A token outside every range. Its rare kinds go to functions of their own, so that the
// common ones need no saved registers.
[[gnu::always_inline]] inline void TCodeCppSyn::PlainToken() {
  // The scans below look at most one character past one that matched, so that the line's
  // terminating NUL (text[len]) stops them without comparing positions; only literals, which
  // may hold a NUL byte, compare with the line's length.
  const char* const text = line_.c_str();
  const int len = int(line_.size());
  const int run = run_;
  if (run >= len) {
    tokenId_ = K::tkNull;
    return;
  }
  const unsigned char c = static_cast<unsigned char>(text[run]);
  if (c == ' ') {  // blanks, the commonest token, before the dispatch
    int i = run + 1;
    while (IsBlank(static_cast<unsigned char>(text[i]))) ++i;
    tokenId_ = K::tkSpace;
    run_ = i;
    return;
  }
  // The second character, or the terminating NUL past the line's end.
  const char c1 = text[run + 1];
  // A symbol: its kind and length.
  X symbol;
  int length = 1;
  switch (c) {
    case '\r':
      tokenId_ = K::tkSpace;
      run_ = run + (c1 == '\n' ? 2 : 1);
      return;
    case '\n':
      tokenId_ = K::tkSpace;
      run_ = run + 1;
      return;
    case 'A' ... 'Z':
    case 'a' ... 'z':
    case '_': {
      int i = run + 1, hash = kCharHash[c];
      for (int v; (v = kCharHash[static_cast<unsigned char>(text[i])]) >= 0; ++i) hash += v;
      tokenId_ = K::tkIdentifier;
      run_ = i;
      const int n = i - run;
      if (hash >= kCppHashLimit || n >= kCppLongestKeyword) return;
      const int key = CppKey(hash, n);
      const int first = kIndex.First[size_t(key)], end = kIndex.First[size_t(key) + 1];
      if (first != end) Keyword(text + run, n, first, end);
      return;
    }
    case '0' ... '9':
      return NumberToken();
    case '.':
      if (c1 == '.' && text[run + 2] == '.') {
        symbol = X::xtkEllipse;
        length = 3;
        break;
      }
      if (IsDigit(static_cast<unsigned char>(c1))) return NumberToken();
      symbol = X::xtkPoint;
      break;
    case '"':
      run_ = run + 1;
      return StringBody();
    case '\'': {
      tokenId_ = K::tkChar;
      int i = run + 1;
      while (i < len) {
        const char ch = text[i];
        if (ch == '\\' && (text[i + 1] == '\'' || text[i + 1] == '\\')) {
          i += 2;
        } else {
          ++i;
          if (ch == '\'') break;
        }
      }
      run_ = i;
      return;
    }
    case '#':
      return HashToken();
    case '/':
      if (c1 == '*') {
        range_ = range_ == R::rsAsm        ? R::rsAnsiCAsm
                 : range_ == R::rsAsmBlock ? R::rsAnsiCAsmBlock
                                           : R::rsAnsiC;
        return BlockComment(true);
      }
      if (c1 == '/') {
        tokenId_ = K::tkComment;
        run_ = len;
        return;
      }
      symbol = c1 == '=' ? X::xtkDivideAssign : X::xtkDivide;
      length = c1 == '=' ? 2 : 1;
      break;
    case '{':
      symbol = X::xtkBraceOpen;
      if (range_ == R::rsAsm) {
        range_ = R::rsAsmBlock;
        asmStart_ = true;
      }
      break;
    case '}':
      symbol = X::xtkBraceClose;
      if (range_ == R::rsAsmBlock) range_ = R::rsUnknown;
      break;
    case ';':
      symbol = X::xtkSemiColon;
      if (range_ == R::rsAsm) range_ = R::rsUnknown;
      break;
    // Operators by longest match. Past the line's end c1 is the NUL, which matches none.
    case '+':
      symbol = c1 == '=' ? X::xtkAddAssign : c1 == '+' ? X::xtkIncrement : X::xtkAdd;
      length = c1 == '=' || c1 == '+' ? 2 : 1;
      break;
    case '-':
      symbol = c1 == '>'   ? X::xtkArrow
               : c1 == '=' ? X::xtkSubtractAssign
               : c1 == '-' ? X::xtkDecrement
                           : X::xtkSubtract;
      length = c1 == '>' || c1 == '=' || c1 == '-' ? 2 : 1;
      break;
    case '&':
      symbol = c1 == '=' ? X::xtkAndAssign : c1 == '&' ? X::xtkLogAnd : X::xtkAnd;
      length = c1 == '=' || c1 == '&' ? 2 : 1;
      break;
    case '|':
      symbol = c1 == '=' ? X::xtkIncOrAssign : c1 == '|' ? X::xtkLogOr : X::xtkIncOr;
      length = c1 == '=' || c1 == '|' ? 2 : 1;
      break;
    case '=':
      symbol = c1 == '=' ? X::xtkLogEqual : X::xtkAssign;
      length = c1 == '=' ? 2 : 1;
      break;
    case '!':
      symbol = c1 == '=' ? X::xtkNotEqual : X::xtkLogComplement;
      length = c1 == '=' ? 2 : 1;
      break;
    case '%':
      symbol = c1 == '=' ? X::xtkModAssign : X::xtkMod;
      length = c1 == '=' ? 2 : 1;
      break;
    case '*':
      symbol = c1 == '=' ? X::xtkMultiplyAssign : X::xtkStar;
      length = c1 == '=' ? 2 : 1;
      break;
    case '^':
      symbol = c1 == '=' ? X::xtkXorAssign : X::xtkXor;
      length = c1 == '=' ? 2 : 1;
      break;
    case ':':
      symbol = c1 == ':' ? X::xtkScopeResolution : X::xtkColon;
      length = c1 == ':' ? 2 : 1;
      break;
    case '<':
      if (c1 == '<') {
        const bool assign = text[run + 2] == '=';
        symbol = assign ? X::xtkShiftLeftAssign : X::xtkShiftLeft;
        length = assign ? 3 : 2;
      } else {
        symbol = c1 == '=' ? X::xtkLessThanEqual : X::xtkLessThan;
        length = c1 == '=' ? 2 : 1;
      }
      break;
    case '>':
      if (c1 == '>') {
        const bool assign = text[run + 2] == '=';
        symbol = assign ? X::xtkShiftRightAssign : X::xtkShiftRight;
        length = assign ? 3 : 2;
      } else {
        symbol = c1 == '=' ? X::xtkGreaterThanEqual : X::xtkGreaterThan;
        length = c1 == '=' ? 2 : 1;
      }
      break;
    case '~':
      symbol = X::xtkBitComplement;
      break;
    case ',':
      symbol = X::xtkComma;
      break;
    case '?':
      symbol = X::xtkQuestion;
      break;
    case '(':
      symbol = X::xtkRoundOpen;
      break;
    case ')':
      symbol = X::xtkRoundClose;
      break;
    case '[':
      symbol = X::xtkSquareOpen;
      break;
    case ']':
      symbol = X::xtkSquareClose;
      break;
    default: {
      int i = run + 1;
      if (IsBlank(c)) {
        tokenId_ = K::tkSpace;
        while (IsBlank(static_cast<unsigned char>(text[i]))) ++i;
      } else {
        // '$', '\', '`', '@', codes 127..255, and a NUL byte inside the line.
        tokenId_ = K::tkUnknown;
      }
      run_ = i;
      return;
    }
  }
  tokenId_ = K::tkSymbol;
  extTokenId_ = symbol;
  run_ = run + length;
}

void TCodeCppSyn::HashToken() {
  if (DirectiveLine()) return DirectiveBody();
  tokenId_ = K::tkUnknown;
  ++run_;
}

void TCodeCppSyn::NextInRange() {
  if (!RangeToken()) PlainToken();
}

void TCodeCppSyn::Next() {
  asmStart_ = false;
  extTokenId_ = X::xtkNone;
  tokenPos_ = run_;
  // Outside every range (the usual case) there is nothing to carry on from the line before.
  if (range_ != R::rsUnknown) return NextInRange();
  PlainToken();
}

std::string TCodeCppSyn::GetSampleSource() const {
  return "// Syntax Highlighting\r\n"
         "void __fastcall TForm1::Button1Click(TObject *Sender)\r\n"
         "{\r\n"
         "  int number = 123456;\r\n"
         "  char c = 'a';\r\n"
         "  Caption = \"The number is \" + IntToStr(i);\r\n"
         "  for (int i = 0; i <= number; i++)\r\n"
         "  {\r\n"
         "    x -= 0xff;\r\n"
         "    x -= 023;\r\n"
         "    x += 1.0;\r\n"
         "    x += @; /* illegal character */\r\n"
         "  }\r\n"
         "  #ifdef USE_ASM\r\n"
         "    asm\r\n"
         "    {\r\n"
         "      ASM MOV AX, 0x1234\r\n"
         "      ASM MOV i, AX\r\n"
         "    }\r\n"
         "  #endif\r\n"
         "}";
}

bool TCodeCppSyn::UseUserSettings(int index) {
  return ReadUserSettings(
      index,
      {asmAttri_, commentAttri_, identifierAttri_, invalidAttri_, keyAttri_, numberAttri_,
       floatAttri_, hexAttri_, octalAttri_, spaceAttri_, stringAttri_, charAttri_, symbolAttri_,
       direcAttri_},
      [](const std::string& version) { return version[0] == '1'; },
      [this](bool oldStyle) {
        return std::vector<TIdeSettingsEntry>{{asmAttri_, oldStyle ? "Plain text" : "Assembler"},
                                              {commentAttri_, "Comment"},
                                              {identifierAttri_, "Identifier"},
                                              {invalidAttri_, "Illegal Char"},
                                              {keyAttri_, "Reserved word"},
                                              {numberAttri_, "Integer"},
                                              {floatAttri_, "Float"},
                                              {hexAttri_, "Hex"},
                                              {octalAttri_, "Octal"},
                                              {spaceAttri_, "Whitespace"},
                                              {stringAttri_, "String"},
                                              {charAttri_, "Character"},
                                              {symbolAttri_, "Symbol"},
                                              {direcAttri_, "Preprocessor"}};
      });
}

void RegisterCodeHighlighterCpp() { RegisterPlaceableHighlighter<TCodeCppSyn>(); }

}  // namespace kv::editor
