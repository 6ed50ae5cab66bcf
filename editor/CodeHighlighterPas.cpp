// The Object Pascal scanner: a dispatch on the current character, comments that run on from
// line to line in the range, and a keyword check by hash with conditions on the range, the
// language version and package sources.
#include "editor/CodeHighlighterPas.h"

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
constexpr PasKeyword kPasKeywords[] = {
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

constexpr int WordHash(std::string_view word) {
  int h = 0;
  for (char c : word) h += std::max<int>(kCharHash[static_cast<unsigned char>(c)], 0);
  return h;
}

constexpr int kPasKeywordCount = int(std::size(kPasKeywords));
constexpr int kPasLongestKeyword = 16;  // room for the longest word

// A keyword as the index keeps it: its letters in lower case and its length; the ranges in
// which it is one (bit n for range n), the language version from which on it is one and whether
// only with package keywords; and what it does: the range after it (none: the range stays) and
// whether it starts an assembler block.
struct PasIndexEntry {
  std::array<char, kPasLongestKeyword> Lower{};
  std::uint8_t Length = 0;
  std::uint16_t Ranges = 0;
  TPascalVersion Version{};
  bool Package = false;
  TPasRange Then{};
  bool Asm = false;
};

// A word's place in the index: its hash and length. Every identifier of a hash below the limit
// and shorter than the longest keyword has one.
constexpr int kPasKeys = kPasHashLimit * kPasLongestKeyword;
constexpr int PasKey(int hash, int length) { return hash * kPasLongestKeyword + length; }

// Made by the compiler; a keyword too long for the index, or with a hash past its end, stops
// the build.
constexpr TKeywordIndex<PasIndexEntry, kPasKeys, kPasKeywordCount> kIndex =
    MakeKeywordIndex<PasIndexEntry, kPasKeys, kPasKeywordCount>(
        [](int i) {
          const std::string_view word = kPasKeywords[i].Word;
          const int hash = WordHash(word);
          if (word.size() >= size_t(kPasLongestKeyword) || hash >= kPasHashLimit)
            throw "a keyword too long for the index, or with a hash past its end";
          return PasKey(hash, int(word.size()));
        },
        [](PasIndexEntry& e, int i) {
          const std::string_view word = kPasKeywords[i].Word;
          for (size_t j = 0; j < word.size(); ++j) e.Lower[j] = char(word[j] | 0x20);
          e.Length = std::uint8_t(word.size());
          const PasKeyword& k = kPasKeywords[i];
          constexpr std::uint16_t every = 0x1fe /* ranges 1 to 8 */,
                                  property = 1 << unsigned(R::rsProperty),
                                  exports = 1 << unsigned(R::rsExports);
          switch (k.When) {
            case Cond::Always:
            case Cond::Package:
            case Cond::Version:
              e.Ranges = every;
              break;
            case Cond::InProperty:
            case Cond::VersionInProperty:
              e.Ranges = property;
              break;
            case Cond::InExports:
              e.Ranges = exports;
              break;
            case Cond::InPropertyOrExports:
              e.Ranges = property | exports;
              break;
          }
          e.Version = TPascalVersion(k.Version);
          e.Package = k.When == Cond::Package;
          e.Then = k.Does == Effect::End        ? R::rsUnKnown
                   : k.Does == Effect::Asm      ? R::rsAsm
                   : k.Does == Effect::Exports  ? R::rsExports
                   : k.Does == Effect::Property ? R::rsProperty
                                                : TPasRange{};
          e.Asm = k.Does == Effect::Asm;
        });

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The blanks: codes 1 to 32 but the line breaks.
constexpr std::uint64_t kBlanks =
    (std::uint64_t{1} << 33) - 2 - (std::uint64_t{1} << 10) - (std::uint64_t{1} << 13);
bool IsBlank(unsigned char c) { return c <= 32 && (kBlanks >> c & 1); }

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
  // A value that names no state (a damaged or foreign one) starts the line afresh.
  range_ = value >= std::intptr_t(R::rsAnsi) && value <= std::intptr_t(R::rsUnKnown) ? R(value)
                                                                                     : R::rsUnKnown;
}

// The rest of a comment from the current position: to '}' or "*)" inclusive (the range then
// leaves the comment), or to the line end or a line break, keeping the range.
void TCodePasSyn::CommentBody(bool brace) {
  const char* const text = line_.c_str();  // text[len] is the terminating NUL
  const int len = int(line_.size());
  int run = run_;
  for (; run < len; ++run) {
    const char c = text[run];
    if (brace ? c == '}' : c == '*' && text[run + 1] == ')') {
      run_ = run + (brace ? 1 : 2);
      range_ = range_ == R::rsBorAsm || range_ == R::rsAnsiAsm ? R::rsAsm : R::rsUnKnown;
      return;
    }
    if (c == '\n' || c == '\r') break;
  }
  run_ = run;
}

// From "//" to the line break or the line's end.
void TCodePasSyn::LineComment() {
  const char* const text = line_.c_str();
  const int len = int(line_.size());
  const char* end = text + len;
  if (const void* lf = std::memchr(text + run_, '\n', size_t(len - run_)))
    end = static_cast<const char*>(lf);
  if (const void* cr = std::memchr(text + run_, '\r', size_t(end - text - run_)))
    end = static_cast<const char*>(cr);
  tokenId_ = K::tkComment;
  run_ = int(end - text);
}

// The first token of a line that begins inside a comment (the line is not empty).
void TCodePasSyn::CommentToken() {
  const char* const text = line_.c_str();
  const unsigned char c = static_cast<unsigned char>(text[run_]);
  if (c == '\r' || c == '\n') {
    tokenId_ = K::tkSpace;
    run_ += c == '\r' && text[run_ + 1] == '\n' ? 2 : 1;
    return;
  }
  const bool brace = range_ == R::rsBor || range_ == R::rsBorAsm;
  tokenId_ = brace && text[run_ + 1] == '$' ? K::tkDirective : K::tkComment;
  CommentBody(brace);
}

// The word of Length letters at Word, whose index entries are First up to End, becomes a keyword
// when it is one in the current range, version and package setting.
void TCodePasSyn::Keyword(const char* word, int length, int first, int end) {
  for (int e = first; e < end; ++e) {
    const PasIndexEntry& entry = kIndex.Entries[size_t(e)];
    // Letters compare without case; a digit or '_' matches no letter.
    int j = 0;
    while (j < length && entry.Lower[size_t(j)] == (word[j] | 0x20)) ++j;
    if (j < length) continue;
    // The conditions and effects without branches: the word's bucket and letters are known.
    const bool on = (entry.Ranges >> unsigned(range_) & 1) & (pascalVersion_ >= entry.Version) &
                    (packageSource_ | !entry.Package);
    if (!on) return;
    tokenId_ = K::tkKey;
    if (entry.Then != TPasRange{}) range_ = entry.Then;
    asmStart_ = entry.Asm;
    return;
  }
}

void TCodePasSyn::Next() {
  asmStart_ = false;
  // The scans below look at most one character past the one they stand on, so that the line's
  // terminating NUL (text[len]) stops them without comparing positions; only strings, which may
  // hold a NUL byte, compare with the line's length.
  const char* const text = line_.c_str();
  const int len = int(line_.size());
  int run = run_;
  tokenPos_ = run;
  if (run >= len) {
    tokenId_ = K::tkNull;
    return;
  }
  // A comment carried over from the line before.
  constexpr unsigned kCommentRanges = 1u << unsigned(R::rsAnsi) | 1u << unsigned(R::rsAnsiAsm) |
                                      1u << unsigned(R::rsBor) | 1u << unsigned(R::rsBorAsm);
  if (kCommentRanges >> unsigned(range_) & 1) return CommentToken();

  const unsigned char c = static_cast<unsigned char>(text[run]);
  K kind = K::tkSymbol;
  if (c == ' ') {  // blanks, the commonest token, before the dispatch
    ++run;
    while (IsBlank(static_cast<unsigned char>(text[run]))) ++run;
    tokenId_ = K::tkSpace;
    run_ = run;
    return;
  }
  switch (c) {
    case '\r':
    case '\n':
      kind = K::tkSpace;
      run += c == '\r' && text[run + 1] == '\n' ? 2 : 1;
      break;
    case 'A' ... 'Z':
    case 'a' ... 'z':
    case '_': {
      int i = run + 1, hash = kCharHash[c];
      for (int v; (v = kCharHash[static_cast<unsigned char>(text[i])]) >= 0; ++i) hash += v;
      tokenId_ = K::tkIdentifier;
      run_ = i;
      const int length = i - run;
      if (hash >= kPasHashLimit || length >= kPasLongestKeyword) return;
      const int key = PasKey(hash, length);
      const int first = kIndex.First[size_t(key)], end = kIndex.First[size_t(key) + 1];
      if (first != end) Keyword(text + run, length, first, end);
      return;
    }
    case '0' ... '9':
      // Digits with '.', exponent letters and signs: ".." ends the number (a range such as
      // 1..9), '.' or an exponent makes it a float, and a sign continues only right after the
      // exponent.
      kind = K::tkNumber;
      for (++run;; ++run) {
        const char d = text[run];
        if (d >= '0' && d <= '9') continue;
        if (d == '.') {
          if (text[run + 1] == '.') break;
          kind = K::tkFloat;
        } else if (d == 'e' || d == 'E') {
          kind = K::tkFloat;
        } else if (d == '+' || d == '-') {
          const char before = text[run - 1];
          if (kind != K::tkFloat || (before != 'e' && before != 'E')) break;
        } else {
          break;
        }
      }
      break;
    case '$':
      kind = K::tkHex;
      ++run;
      while (IsHexDigit(static_cast<unsigned char>(text[run]))) ++run;
      break;
    case '#':
      kind = K::tkChar;
      ++run;
      while (text[run] == '$' || IsHexDigit(static_cast<unsigned char>(text[run]))) ++run;
      break;
    case '\'':
      kind = K::tkString;
      ++run;
      while (run < len) {
        const char s = text[run];
        if (s == '\r' || s == '\n') break;
        ++run;
        if (s == '\'') {
          if (text[run] != '\'') break;
          ++run;  // two quotes stand for one inside the string
        }
      }
      break;
    case '{':
      range_ = range_ == R::rsAsm ? R::rsBorAsm : R::rsBor;
      tokenId_ = text[run + 1] == '$' ? K::tkDirective : K::tkComment;
      return CommentBody(true);
    case '(':
      if (text[run + 1] == '*') {
        range_ = range_ == R::rsAsm ? R::rsAnsiAsm : R::rsAnsi;
        tokenId_ = K::tkComment;
        run_ = run + 2;
        return CommentBody(false);
      }
      run += text[run + 1] == '.' ? 2 : 1;
      break;
    case '/':
      if (text[run + 1] == '/' && pascalVersion_ >= TPascalVersion::pv2) return LineComment();
      ++run;
      break;
    case ':':
    case '>':
      run += text[run + 1] == '=' ? 2 : 1;
      break;
    case '<':
      run += text[run + 1] == '=' || text[run + 1] == '>' ? 2 : 1;
      break;
    case '.':
      run += text[run + 1] == ')' || text[run + 1] == '.' ? 2 : 1;
      break;
    case ';':
      ++run;
      if (range_ == R::rsProperty || range_ == R::rsExports) range_ = R::rsUnKnown;
      break;
    case '@':
      run += text[run + 1] == '@' ? 2 : 1;
      break;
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
      ++run;
      break;
    default:
      if (IsBlank(c)) {
        kind = K::tkSpace;
        ++run;
        while (IsBlank(static_cast<unsigned char>(text[run]))) ++run;
        break;
      }
      // '`', codes 127..255, and a NUL byte inside the line (the line's end is its length).
      kind = K::tkUnknown;
      ++run;
      break;
  }
  tokenId_ = kind;
  run_ = run;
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

}  // namespace kv::editor
