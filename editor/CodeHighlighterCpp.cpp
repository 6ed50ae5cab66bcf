// The C and C++ scanner: a dispatch on the current character with longest-match operators,
// comments, strings and preprocessor lines that run on from line to line in the range, and a
// case-sensitive keyword check by hash.
#include "editor/CodeHighlighterCpp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kv {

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
const char* const kCppKeywords[] = {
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

int WordHash(std::string_view word) {
  int h = 0;
  for (char c : word) h += std::max<int>(kCharHash[static_cast<unsigned char>(c)], 0);
  return h;
}

bool IsAsmKeyword(const char* k) {
  return std::strcmp(k, "asm") == 0 || std::strcmp(k, "_asm") == 0 || std::strcmp(k, "__asm") == 0;
}

// A keyword with its length, as the buckets keep it.
struct CppKeyword {
  const char* Word = nullptr;
  std::size_t Length = 0;
  bool Asm = false;
};

// The keywords of each hash value, and the lengths of the words of each hash (bit n for n
// letters).
struct CppKeywordIndex {
  std::array<std::vector<CppKeyword>, kCppHashLimit> Buckets;
  std::array<std::uint32_t, kCppHashLimit> Lengths{};
};

const CppKeywordIndex& Keywords() {
  static const CppKeywordIndex index = [] {
    CppKeywordIndex x;
    for (const char* k : kCppKeywords) {
      const size_t hash = size_t(WordHash(k)), length = std::strlen(k);
      x.Lengths[hash] |= std::uint32_t{1} << length;
      x.Buckets[hash].push_back({k, length, IsAsmKeyword(k)});
    }
    return x;
  }();
  return index;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSpaceChar(unsigned char c) { return c >= 1 && c <= 32 && c != 10 && c != 13; }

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
  switch (value) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 10:
    case 11:
      range_ = R(value);
      break;
    default:
      range_ = R::rsUnknown;
  }
}

bool TCodeCppSyn::DirectiveLine() const {
  for (char c : line_) {
    if (!(static_cast<unsigned char>(c) <= 32 && c != '\0')) return c == '#';
  }
  return false;
}

void TCodeCppSyn::Symbol(TCppSymbolKind kind, int length) {
  tokenId_ = K::tkSymbol;
  extTokenId_ = kind;
  run_ += length;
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

void TCodeCppSyn::IdentOrKeyword() {
  const std::array<std::int8_t, 256>& table = kCharHash;
  // The string's terminating NUL has no hash, so it ends the word without a length check.
  const char* const text = line_.c_str();
  const int start = run_;
  int i = run_, hash = 0;
  for (int v; (v = table[static_cast<unsigned char>(text[i])]) >= 0; ++i) hash += v;
  run_ = i;
  tokenId_ = K::tkIdentifier;
  if (hash >= kCppHashLimit) return;
  const size_t length = size_t(i - start);
  const CppKeywordIndex& keywords = Keywords();
  if (length >= 32 || !(keywords.Lengths[size_t(hash)] >> length & 1)) return;
  for (const CppKeyword& k : keywords.Buckets[size_t(hash)]) {
    if (k.Length != length || std::memcmp(k.Word, text + start, length) != 0) continue;
    tokenId_ = K::tkKey;
    if (k.Asm) {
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
  const int len = int(line_.size());
  auto at = [&](int i) -> unsigned char {
    return i < len ? static_cast<unsigned char>(line_[size_t(i)]) : 0;
  };
  auto digits = [&] {
    while (IsDigit(at(run_))) ++run_;
  };
  const int start = run_;
  bool isFloat = false, isHex = false;
  if (at(run_) == '0' && (at(run_ + 1) == 'x' || at(run_ + 1) == 'X')) {
    isHex = true;
    run_ += 2;
    while (IsHexDigit(at(run_))) ++run_;
  } else {
    digits();
    if (at(run_) == '.' && at(run_ + 1) != '.') {
      isFloat = true;
      ++run_;
      digits();
    }
    if (at(run_) == 'e' || at(run_) == 'E') {
      int j = run_ + 1;
      if (at(j) == '+' || at(j) == '-') ++j;
      if (IsDigit(at(j))) {
        isFloat = true;
        run_ = j;
        digits();
      }
    }
  }
  while (at(run_) == 'l' || at(run_) == 'L' || at(run_) == 'u' || at(run_) == 'U' ||
         (isFloat && (at(run_) == 'f' || at(run_) == 'F')))
    ++run_;
  bool isOctal = false;
  if (!isHex && !isFloat && at(start) == '0' && IsDigit(at(start + 1))) {
    isOctal = true;
    for (int i = start + 1; i < run_ && IsDigit(at(i)); ++i)
      if (at(i) > '7') isOctal = false;
  }
  tokenId_ = isHex ? K::tkHex : isFloat ? K::tkFloat : isOctal ? K::tkOctal : K::tkNumber;
  if (IsLetter(at(run_)) || at(run_) == '_') tokenId_ = K::tkUnknown;
}

void TCodeCppSyn::Next() {
  asmStart_ = false;
  tokenPos_ = run_;
  extTokenId_ = X::xtkNone;
  const int len = int(line_.size());
  auto at = [&](int i) -> unsigned char {
    return i < len ? static_cast<unsigned char>(line_[size_t(i)]) : 0;
  };

  // Outside every range (the usual case) there is nothing to carry on from the line before.
  if (range_ != R::rsUnknown) {
    // A continuation set by this line waits for the next one.
    if (run_ >= len && run_ > 0 &&
        (range_ == R::rsMultiLineString || range_ == R::rsMultiLineDirective)) {
      tokenId_ = K::tkNull;
      return;
    }
    switch (range_) {
      case R::rsAnsiC:
      case R::rsAnsiCAsm:
      case R::rsAnsiCAsmBlock:
      case R::rsDirectiveComment:
        if (run_ >= len) {
          tokenId_ = K::tkNull;
          if (range_ == R::rsDirectiveComment) range_ = R::rsAnsiC;
          return;
        }
        // A preprocessor line stops before its comment's opening "/*".
        return BlockComment(range_ == R::rsDirectiveComment && at(run_) == '/' &&
                            at(run_ + 1) == '*' && run_ + 1 < len);
      case R::rsMultiLineString:
        range_ = R::rsUnknown;
        if (run_ >= len) break;
        return StringBody();
      case R::rsMultiLineDirective:
        range_ = R::rsUnknown;
        if (run_ >= len) break;
        return DirectiveBody();
      case R::rsAsm:
      case R::rsAsmBlock:
        break;
      default:
        range_ = R::rsUnknown;
    }
  }

  if (run_ >= len) {
    tokenId_ = K::tkNull;
    return;
  }
  const unsigned char c = at(run_);
  if (c == ' ') {  // blanks, the commonest token, before the dispatch
    tokenId_ = K::tkSpace;
    const char* const text = line_.c_str();  // its terminating NUL is no blank
    int i = run_ + 1;
    while (IsSpaceChar(static_cast<unsigned char>(text[i]))) ++i;
    run_ = i;
    return;
  }
  // The second and third characters, or 0 past the line's end.
  const unsigned char c1 = at(run_ + 1), c2 = at(run_ + 2);
  switch (c) {
    case '\r':
      tokenId_ = K::tkSpace;
      run_ += c1 == '\n' && run_ + 1 < len ? 2 : 1;
      return;
    case '\n':
      tokenId_ = K::tkSpace;
      ++run_;
      return;
    case 'A' ... 'Z':
    case 'a' ... 'z':
    case '_':
      return IdentOrKeyword();
    case '0' ... '9':
      return NumberToken();
    case '.':
      if (c1 == '.' && c2 == '.' && run_ + 2 < len) return Symbol(X::xtkEllipse, 3);
      if (IsDigit(c1)) return NumberToken();
      return Symbol(X::xtkPoint, 1);
    case '"':
      ++run_;
      return StringBody();
    case '\'':
      tokenId_ = K::tkChar;
      ++run_;
      while (run_ < len) {
        const unsigned char ch = at(run_);
        if (ch == '\\' && run_ + 1 < len && (at(run_ + 1) == '\'' || at(run_ + 1) == '\\')) {
          run_ += 2;
        } else {
          ++run_;
          if (ch == '\'') break;
        }
      }
      return;
    case '#':
      if (DirectiveLine()) return DirectiveBody();
      tokenId_ = K::tkUnknown;
      ++run_;
      return;
    case '/':
      if (c1 == '*' && run_ + 1 < len) {
        range_ = range_ == R::rsAsm        ? R::rsAnsiCAsm
                 : range_ == R::rsAsmBlock ? R::rsAnsiCAsmBlock
                                           : R::rsAnsiC;
        return BlockComment(true);
      }
      if (c1 == '/' && run_ + 1 < len) {
        tokenId_ = K::tkComment;
        run_ = len;
        return;
      }
      if (c1 == '=' && run_ + 1 < len) return Symbol(X::xtkDivideAssign, 2);
      return Symbol(X::xtkDivide, 1);
    case '{':
      Symbol(X::xtkBraceOpen, 1);
      if (range_ == R::rsAsm) {
        range_ = R::rsAsmBlock;
        asmStart_ = true;
      }
      return;
    case '}':
      Symbol(X::xtkBraceClose, 1);
      if (range_ == R::rsAsmBlock) range_ = R::rsUnknown;
      return;
    case ';':
      Symbol(X::xtkSemiColon, 1);
      if (range_ == R::rsAsm) range_ = R::rsUnknown;
      return;
    // Operators by longest match. c1 and c2 are 0 past the line's end, which matches none.
    case '+':
      if (c1 == '=') return Symbol(X::xtkAddAssign, 2);
      if (c1 == '+') return Symbol(X::xtkIncrement, 2);
      return Symbol(X::xtkAdd, 1);
    case '-':
      if (c1 == '>') return Symbol(X::xtkArrow, 2);
      if (c1 == '=') return Symbol(X::xtkSubtractAssign, 2);
      if (c1 == '-') return Symbol(X::xtkDecrement, 2);
      return Symbol(X::xtkSubtract, 1);
    case '&':
      if (c1 == '=') return Symbol(X::xtkAndAssign, 2);
      if (c1 == '&') return Symbol(X::xtkLogAnd, 2);
      return Symbol(X::xtkAnd, 1);
    case '|':
      if (c1 == '=') return Symbol(X::xtkIncOrAssign, 2);
      if (c1 == '|') return Symbol(X::xtkLogOr, 2);
      return Symbol(X::xtkIncOr, 1);
    case '=':
      if (c1 == '=') return Symbol(X::xtkLogEqual, 2);
      return Symbol(X::xtkAssign, 1);
    case '!':
      if (c1 == '=') return Symbol(X::xtkNotEqual, 2);
      return Symbol(X::xtkLogComplement, 1);
    case '%':
      if (c1 == '=') return Symbol(X::xtkModAssign, 2);
      return Symbol(X::xtkMod, 1);
    case '*':
      if (c1 == '=') return Symbol(X::xtkMultiplyAssign, 2);
      return Symbol(X::xtkStar, 1);
    case '^':
      if (c1 == '=') return Symbol(X::xtkXorAssign, 2);
      return Symbol(X::xtkXor, 1);
    case ':':
      if (c1 == ':') return Symbol(X::xtkScopeResolution, 2);
      return Symbol(X::xtkColon, 1);
    case '<':
      if (c1 == '<')
        return Symbol(c2 == '=' ? X::xtkShiftLeftAssign : X::xtkShiftLeft, c2 == '=' ? 3 : 2);
      if (c1 == '=') return Symbol(X::xtkLessThanEqual, 2);
      return Symbol(X::xtkLessThan, 1);
    case '>':
      if (c1 == '>')
        return Symbol(c2 == '=' ? X::xtkShiftRightAssign : X::xtkShiftRight, c2 == '=' ? 3 : 2);
      if (c1 == '=') return Symbol(X::xtkGreaterThanEqual, 2);
      return Symbol(X::xtkGreaterThan, 1);
    case '~':
      return Symbol(X::xtkBitComplement, 1);
    case ',':
      return Symbol(X::xtkComma, 1);
    case '?':
      return Symbol(X::xtkQuestion, 1);
    case '(':
      return Symbol(X::xtkRoundOpen, 1);
    case ')':
      return Symbol(X::xtkRoundClose, 1);
    case '[':
      return Symbol(X::xtkSquareOpen, 1);
    case ']':
      return Symbol(X::xtkSquareClose, 1);
    default:
      if (IsSpaceChar(c)) {
        tokenId_ = K::tkSpace;
        // The string's terminating NUL is no blank.
        const char* const text = line_.c_str();
        int i = run_ + 1;
        while (IsSpaceChar(static_cast<unsigned char>(text[i]))) ++i;
        run_ = i;
        return;
      }
      // '$', '\', '`', '@', codes 127..255, and a NUL byte inside the line.
      tokenId_ = K::tkUnknown;
      ++run_;
      return;
  }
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

}  // namespace kv
