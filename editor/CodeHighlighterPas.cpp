// The Object Pascal scanner: a dispatch on the current character, comments that run on from
// line to line in the range, and a keyword check by hash with conditions on the range, the
// language version and package sources.
#include "editor/CodeHighlighterPas.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace kv {

namespace {

using K = TPasTokenKind;
using R = TPasRange;

// ---- character tables, built once ----

// The keyword hash of each identifier character (letters 1..26 either case, '_' 31, digits 0);
// -1 for every other character.
constexpr std::array<std::int8_t, 256> kCharHash = [] {
  std::array<std::int8_t, 256> hash{};
  hash.fill(-1);
  for (int c = '0'; c <= '9'; ++c) hash[size_t(c)] = 0;
  for (int c = 'A'; c <= 'Z'; ++c)
    hash[size_t(c)] = hash[size_t(c + 32)] = std::int8_t(c - 'A' + 1);
  hash['_'] = 31;
  return hash;
}();

// ---- keywords ----

// When a word is a keyword.
enum class Cond : std::uint8_t {
  Always,
  InProperty,           // only in a property declaration
  InExports,            // only in an exports clause
  InPropertyOrExports,  // either
  Package,              // only when package keywords are on
  Version,              // only from the given language version on
  VersionInProperty,    // both
};
// What a keyword does to the range.
enum class Effect : std::uint8_t { None, End, Asm, Exports, Property };

struct PasKeyword {
  const char* Word;
  Cond When = Cond::Always;
  std::uint8_t Version = 0;
  Effect Does = Effect::None;
};

constexpr int kPasHashLimit = 192;  // hashes from here on are identifiers

// clang-format off
const PasKeyword kPasKeywords[] = {
    {"If"}, {"Do"}, {"And"}, {"As"}, {"Of"}, {"End", Cond::Always, 0, Effect::End}, {"In"},
    {"Far"}, {"Cdecl", Cond::Version, 2}, {"Is"}, {"Read", Cond::InProperty}, {"Case"}, {"on"},
    {"Label"}, {"Mod"}, {"File"}, {"Or"}, {"Asm", Cond::Always, 0, Effect::Asm},
    {"name", Cond::InExports}, {"Nil"}, {"To"}, {"Div"}, {"Begin"}, {"Near"}, {"For"}, {"Shl"},
    {"Packed"}, {"Else"}, {"Var"}, {"Set"}, {"package", Cond::Package}, {"Shr"}, {"Then"},
    {"Not"}, {"Pascal"}, {"Raise"}, {"Class"}, {"Object"}, {"Index", Cond::InPropertyOrExports},
    {"Out"}, {"Goto"}, {"While"}, {"Xor"}, {"Safecall", Cond::Version, 3}, {"With"},
    {"Dispid", Cond::Version, 3}, {"Public"}, {"Record"}, {"Array"}, {"Try"}, {"Inline"},
    {"Unit"}, {"Uses"}, {"Repeat"}, {"Type"}, {"Default"}, {"Dynamic"}, {"Message"},
    {"Stdcall", Cond::Version, 2}, {"Const"}, {"Except"}, {"Write", Cond::InProperty}, {"Until"},
    {"Finally"}, {"Stored", Cond::InProperty}, {"Interface"}, {"deprecated", Cond::Version, 6},
    {"Abstract"}, {"Forward"}, {"Library"}, {"String"}, {"Program"}, {"Downto"}, {"Private"},
    {"overload", Cond::Version, 4}, {"Inherited"}, {"Assembler"},
    {"Readonly", Cond::VersionInProperty, 3}, {"Absolute"}, {"contains", Cond::Package},
    {"Published"}, {"Override"}, {"Threadvar", Cond::Version, 3}, {"Export"},
    {"Nodefault", Cond::InProperty}, {"External"}, {"Automated", Cond::Version, 3}, {"Register"},
    {"platform", Cond::Version, 6}, {"Function"}, {"Virtual"}, {"Procedure"}, {"Protected"},
    {"requires", Cond::Package}, {"Exports", Cond::Always, 0, Effect::Exports},
    {"Implements", Cond::VersionInProperty, 4}, {"Dispinterface", Cond::Version, 3},
    {"Reintroduce", Cond::Version, 4}, {"Property", Cond::Always, 0, Effect::Property},
    {"Finalization", Cond::Version, 2}, {"Writeonly", Cond::VersionInProperty, 3},
    {"Destructor"}, {"Constructor"}, {"Implementation"}, {"Initialization"},
    {"Resourcestring", Cond::Version, 3}, {"Stringresource", Cond::Version, 3},
};
// clang-format on

int WordHash(std::string_view word) {
  int h = 0;
  for (char c : word) h += std::max<int>(kCharHash[static_cast<unsigned char>(c)], 0);
  return h;
}

// A keyword as the buckets keep it: its letters in lower case, and its length.
struct PasBucketEntry {
  const PasKeyword* Keyword = nullptr;
  std::string Lower;
};

// The keywords of each hash value, in table order, and the lengths of the words of each hash
// (bit n for n letters).
struct PasKeywordIndex {
  std::array<std::vector<PasBucketEntry>, kPasHashLimit> Buckets;
  std::array<std::uint32_t, kPasHashLimit> Lengths{};
};

const PasKeywordIndex& Keywords() {
  static const PasKeywordIndex index = [] {
    PasKeywordIndex x;
    for (const PasKeyword& k : kPasKeywords) {
      std::string lower = k.Word;
      for (char& c : lower) c = char(c | 0x20);
      const size_t hash = size_t(WordHash(k.Word));
      x.Lengths[hash] |= std::uint32_t{1} << lower.size();
      x.Buckets[hash].push_back({&k, std::move(lower)});
    }
    return x;
  }();
  return index;
}

// Text is an identifier: letters compare without case (a digit or '_' matches no letter).
bool SameLetters(const std::string& lower, const char* text, int length) {
  if (int(lower.size()) != length) return false;
  for (int i = 0; i < length; ++i)
    if (lower[size_t(i)] != (text[i] | 0x20)) return false;
  return true;
}

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsSpaceChar(unsigned char c) { return c >= 1 && c <= 32 && c != 10 && c != 13; }

}  // namespace

// Exposed for the tests: the keyword table's words and whether every hash is below the bound.
std::vector<std::string> PasKeywordWords() {
  std::vector<std::string> words;
  for (const PasKeyword& k : kPasKeywords) words.push_back(k.Word);
  return words;
}
int PasWordHash(std::string_view word) { return WordHash(word); }

TCodePasSyn::TCodePasSyn(TComponent* owner)
    : TCodeLineHighlighter(owner, kPascalFilter, kPasUserSettingsKey) {
  asmAttri_ = MakeAttribute("Assembler");
  commentAttri_ = MakeAttribute("Comment", fsItalic);
  directiveAttri_ = MakeAttribute("Preprocessor", fsItalic);
  identifierAttri_ = MakeAttribute("Identifier");
  keyAttri_ = MakeAttribute("Reserved word", fsBold);
  numberAttri_ = MakeAttribute("Number");
  floatAttri_ = MakeAttribute("Float");
  hexAttri_ = MakeAttribute("Hexadecimal");
  spaceAttri_ = MakeAttribute("Space");
  stringAttri_ = MakeAttribute("String");
  charAttri_ = MakeAttribute("Character");
  symbolAttri_ = MakeAttribute("Symbol");
  SetDefaultAttributes(
      {commentAttri_, identifierAttri_, keyAttri_, stringAttri_, spaceAttri_, symbolAttri_});
  for (auto [kind, attr] : {std::pair{K::tkAsm, asmAttri_},
                            {K::tkComment, commentAttri_},
                            {K::tkIdentifier, identifierAttri_},
                            {K::tkKey, keyAttri_},
                            {K::tkNumber, numberAttri_},
                            {K::tkSpace, spaceAttri_},
                            {K::tkString, stringAttri_},
                            {K::tkSymbol, symbolAttri_},
                            {K::tkUnknown, symbolAttri_},
                            {K::tkFloat, floatAttri_},
                            {K::tkHex, hexAttri_},
                            {K::tkDirective, directiveAttri_},
                            {K::tkChar, charAttri_}})
    attributeOf_[size_t(kind)] = attr;
}

void TCodePasSyn::SetPascalVersion(TPascalVersion value) {
  if (pascalVersion_ == value) return;
  pascalVersion_ = value;
  d4syntax_ = value >= TPascalVersion::pv4;
  if (value < TPascalVersion::pv3) packageSource_ = false;
  DefHighlightChange(this);
}

void TCodePasSyn::SetPackageSource(bool value) {
  if (packageSource_ == value) return;
  packageSource_ = value;
  if (value && pascalVersion_ < TPascalVersion::pv3) {
    pascalVersion_ = TPascalVersion::pv3;
    d4syntax_ = false;
  }
  DefHighlightChange(this);
}

void TCodePasSyn::SetRange(std::intptr_t value) {
  range_ = (value >= 1 && value <= 8) ? R(value) : R::rsUnKnown;
}

// The rest of a comment from the current position: to '}' or "*)" inclusive (the range then
// leaves the comment), or to the line end or a line break, keeping the range.
void TCodePasSyn::CommentBody(bool brace) {
  const int len = int(line_.size());
  while (run_ < len) {
    const char c = line_[size_t(run_)];
    if (brace && c == '}') {
      ++run_;
      range_ = range_ == R::rsBorAsm ? R::rsAsm : R::rsUnKnown;
      return;
    }
    if (!brace && c == '*' && run_ + 1 < len && line_[size_t(run_) + 1] == ')') {
      run_ += 2;
      range_ = range_ == R::rsAnsiAsm ? R::rsAsm : R::rsUnKnown;
      return;
    }
    if (c == '\n' || c == '\r') return;
    ++run_;
  }
}

void TCodePasSyn::IdentOrKeyword() {
  const std::array<std::int8_t, 256>& table = kCharHash;
  // The string's terminating NUL has no hash, so it ends the word without a length check.
  const char* const text = line_.c_str();
  const int start = run_;
  int i = run_, hash = 0;
  for (int v; (v = table[static_cast<unsigned char>(text[i])]) >= 0; ++i) hash += v;
  run_ = i;
  tokenId_ = K::tkIdentifier;
  if (hash >= kPasHashLimit) return;
  const PasKeywordIndex& keywords = Keywords();
  if (i - start >= 32 || !(keywords.Lengths[size_t(hash)] >> (i - start) & 1)) return;
  for (const PasBucketEntry& entry : keywords.Buckets[size_t(hash)]) {
    if (!SameLetters(entry.Lower, text + start, i - start)) continue;
    const PasKeyword* k = entry.Keyword;
    bool on = true;
    const bool version = pascalVersion_ >= TPascalVersion(k->Version);
    switch (k->When) {
      case Cond::Always:
        break;
      case Cond::InProperty:
        on = range_ == R::rsProperty;
        break;
      case Cond::InExports:
        on = range_ == R::rsExports;
        break;
      case Cond::InPropertyOrExports:
        on = range_ == R::rsProperty || range_ == R::rsExports;
        break;
      case Cond::Package:
        on = packageSource_;
        break;
      case Cond::Version:
        on = version;
        break;
      case Cond::VersionInProperty:
        on = version && range_ == R::rsProperty;
        break;
    }
    if (!on) return;
    tokenId_ = K::tkKey;
    switch (k->Does) {
      case Effect::None:
        break;
      case Effect::End:
        range_ = R::rsUnKnown;
        break;
      case Effect::Asm:
        range_ = R::rsAsm;
        asmStart_ = true;
        break;
      case Effect::Exports:
        range_ = R::rsExports;
        break;
      case Effect::Property:
        range_ = R::rsProperty;
        break;
    }
    return;
  }
}

// Digits with '.', exponent letters and signs: ".." ends the number (a range such as 1..9),
// '.' or an exponent makes it a float, and a sign continues only right after the exponent.
void TCodePasSyn::NumberToken() {
  const int len = int(line_.size());
  tokenId_ = K::tkNumber;
  ++run_;
  while (run_ < len) {
    const char c = line_[size_t(run_)];
    if (c >= '0' && c <= '9') {
      ++run_;
    } else if (c == '.') {
      if (run_ + 1 < len && line_[size_t(run_) + 1] == '.') break;
      tokenId_ = K::tkFloat;
      ++run_;
    } else if (c == 'e' || c == 'E') {
      tokenId_ = K::tkFloat;
      ++run_;
    } else if (c == '+' || c == '-') {
      const char before = line_[size_t(run_) - 1];
      if (tokenId_ != K::tkFloat || (before != 'e' && before != 'E')) break;
      ++run_;
    } else {
      break;
    }
  }
}

void TCodePasSyn::Next() {
  asmStart_ = false;
  tokenPos_ = run_;
  const int len = int(line_.size());
  auto at = [&](int i) -> unsigned char {
    return i < len ? static_cast<unsigned char>(line_[size_t(i)]) : 0;
  };
  auto lineBreak = [&](unsigned char c) {
    tokenId_ = K::tkSpace;
    ++run_;
    if (c == '\r' && at(run_) == '\n') ++run_;
  };

  // A comment carried over from the line before.
  if (range_ == R::rsAnsi || range_ == R::rsAnsiAsm || range_ == R::rsBor ||
      range_ == R::rsBorAsm) {
    if (run_ >= len) {
      tokenId_ = K::tkNull;
      return;
    }
    const unsigned char c = at(run_);
    if (c == '\r' || c == '\n') return lineBreak(c);
    const bool brace = range_ == R::rsBor || range_ == R::rsBorAsm;
    tokenId_ = brace && at(run_ + 1) == '$' ? K::tkDirective : K::tkComment;
    return CommentBody(brace);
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
  switch (c) {
    case '\r':
    case '\n':
      return lineBreak(c);
    case 'A' ... 'Z':
    case 'a' ... 'z':
    case '_':
      return IdentOrKeyword();
    case '0' ... '9':
      return NumberToken();
    case '$':
      tokenId_ = K::tkHex;
      ++run_;
      while (IsHexDigit(at(run_)) && run_ < len) ++run_;
      return;
    case '#':
      tokenId_ = K::tkChar;
      ++run_;
      while (run_ < len && (at(run_) == '$' || IsHexDigit(at(run_)))) ++run_;
      return;
    case '\'':
      tokenId_ = K::tkString;
      ++run_;
      while (run_ < len) {
        const unsigned char s = at(run_);
        if (s == '\r' || s == '\n') break;
        ++run_;
        if (s == '\'') {
          if (at(run_) != '\'' || run_ >= len) break;
          ++run_;  // two quotes stand for one inside the string
        }
      }
      return;
    case '{':
      range_ = range_ == R::rsAsm ? R::rsBorAsm : R::rsBor;
      tokenId_ = at(run_ + 1) == '$' ? K::tkDirective : K::tkComment;
      return CommentBody(true);
    case '(':
      if (at(run_ + 1) == '*' && run_ + 1 < len) {
        range_ = range_ == R::rsAsm ? R::rsAnsiAsm : R::rsAnsi;
        tokenId_ = K::tkComment;
        run_ += 2;
        return CommentBody(false);
      }
      tokenId_ = K::tkSymbol;
      run_ += (at(run_ + 1) == '.' && run_ + 1 < len) ? 2 : 1;
      return;
    case '/':
      if (at(run_ + 1) == '/' && run_ + 1 < len && pascalVersion_ >= TPascalVersion::pv2) {
        tokenId_ = K::tkComment;
        while (run_ < len && at(run_) != '\r' && at(run_) != '\n') ++run_;
        return;
      }
      tokenId_ = K::tkSymbol;
      ++run_;
      return;
    case ':':
    case '>':
      tokenId_ = K::tkSymbol;
      run_ += (run_ + 1 < len && at(run_ + 1) == '=') ? 2 : 1;
      return;
    case '<':
      tokenId_ = K::tkSymbol;
      run_ += (run_ + 1 < len && (at(run_ + 1) == '=' || at(run_ + 1) == '>')) ? 2 : 1;
      return;
    case '.':
      tokenId_ = K::tkSymbol;
      run_ += (run_ + 1 < len && (at(run_ + 1) == ')' || at(run_ + 1) == '.')) ? 2 : 1;
      return;
    case ';':
      tokenId_ = K::tkSymbol;
      ++run_;
      if (range_ == R::rsProperty || range_ == R::rsExports) range_ = R::rsUnKnown;
      return;
    case '@':
      tokenId_ = K::tkSymbol;
      run_ += (run_ + 1 < len && at(run_ + 1) == '@') ? 2 : 1;
      return;
    case ')':
    case '!':
    case '"':
    case '%':
    case '&':
    case '*':
    case '+':
    case ',':
    case '-':
    case '=':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '}':
    case '~':
      tokenId_ = K::tkSymbol;
      ++run_;
      return;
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
      // '`', codes 127..255, and a NUL byte inside the line (the line's end is its length).
      tokenId_ = K::tkUnknown;
      ++run_;
      return;
  }
}

std::string TCodePasSyn::GetSampleSource() const {
  return "{ Syntax highlighting }\r\n"
         "procedure TForm1.Button1Click(Sender: TObject);\r\n"
         "var\r\n"
         "  Number, I, X: Integer;\r\n"
         "begin\r\n"
         "  Number := 123456;\r\n"
         "  Caption := 'The Number is' + #32 + IntToStr(Number);\r\n"
         "  for I := 0 to Number do\r\n"
         "  begin\r\n"
         "    Inc(X);\r\n"
         "    Dec(X);\r\n"
         "    X := X + 1.0;\r\n"
         "    X := X - $5E;\r\n"
         "  end;\r\n"
         "  {$R+}\r\n"
         "  asm\r\n"
         "    mov AX, 1234H\r\n"
         "    mov Number, AX\r\n"
         "  end;\r\n"
         "  {$R-}\r\n"
         "end;";
}

bool TCodePasSyn::UseUserSettings(int index) {
  const bool ok = ReadUserSettings(
      index,
      {stringAttri_, numberAttri_, keyAttri_, symbolAttri_, asmAttri_, commentAttri_,
       identifierAttri_, spaceAttri_},
      [](const std::string& version) { return version[0] == '2' || version[0] == '3'; },
      [this](bool) {
        return std::vector<TIdeSettingsEntry>{
            {asmAttri_, "Assembler"},         {commentAttri_, "Comment"},
            {identifierAttri_, "Identifier"}, {keyAttri_, "Reserved word"},
            {numberAttri_, "Number"},         {spaceAttri_, "Whitespace"},
            {stringAttri_, "string"},         {symbolAttri_, "Symbol"}};
      });
  // The tool keeps no colours of its own for these.
  for (auto [follower, leader] : {std::pair{charAttri_, stringAttri_},
                                  {floatAttri_, numberAttri_},
                                  {hexAttri_, numberAttri_},
                                  {directiveAttri_, commentAttri_}}) {
    follower->SetBackground(leader->Background());
    follower->SetForeground(leader->Foreground());
    follower->SetStyle(leader->Style());
  }
  return ok;
}

void RegisterCodeHighlighterPas() { RegisterPlaceableHighlighter<TCodePasSyn>(); }

}  // namespace kv
