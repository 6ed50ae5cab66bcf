// The source reader and the lexer. Every scanner works on the trimmed current line of the top
// file with bounds checks against its length; Col is 1-based as the positions are reported.
#include "lang/LexicalU.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "lang/ErrorU.h"
#include "lang/Values.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"

namespace kv::lang {
namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Only ASCII letters count, so a byte above 127 (such as a code page 1256 letter) starts no
// identifier and comes out of NextToken as an unknown-character token.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Trimming removes blanks and every control character (bytes up to the space).
bool IsTrimmed(unsigned char c) { return c <= ' '; }

std::string BaseName(const std::string& path) {
  // Both separators are accepted: "dir\\sub/a.txt" gives "a.txt", and a path ending in a separator
  // gives an empty name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
  return out;
}

// The "C" locale for literal conversion, made once and never changed.
locale_t ClassicLocale() {
  // A function-local static is initialised once, on first use, even with several threads, and the
  // locale lives until the program ends.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return loc;
}

}  // namespace

TLexer::TLexer(const TSymbolTable& keywords, TReportFn report, TNewFileFn onNewFile)
    : keywords_(keywords), report_(std::move(report)), onNewFile_(std::move(onNewFile)) {}

TLexer::~TLexer() = default;

// --- The open-file stack ---

bool TLexer::OpenSourceFile(const std::string& fileName) {
  std::error_code ec;
  // The error_code form does not throw: a missing path or a directory sets ec and is reported like
  // an oversized file.
  const auto size = std::filesystem::file_size(fileName, ec);
  if (ec || size > kMaxSourceBytes) {
    ReportDamaged(fileName);
    return false;
  }
  // Any std::exception raised while opening or pushing is reported as damaged and turned into
  // false.
  try {
    PushFile(fileName, TSourceLines::Open(fileName, int64_t(kMaxSourceBytes)));
  } catch (const std::exception&) {
    ReportDamaged(fileName);
    return false;
  }
  return true;
}

bool TLexer::OpenSourceText(const std::string& fileName, std::string bytes) {
  // Only the size is checked here; the text itself is never rejected.
  if (bytes.size() > kMaxSourceBytes) {
    ReportDamaged(fileName);
    return false;
  }
  PushFile(fileName, TSourceLines(std::move(bytes)));
  return true;
}

void TLexer::ReportDamaged(const std::string& fileName) {
  if (report_)
    report_(emFileDamaged, ekSystem, ErrorText(emFileDamaged, ReadableFileName(fileName)));
}

void TLexer::PushFile(const std::string& fileName, TSourceLines reader) {
  open_.push_back(std::make_unique<TFile>(fileName, std::move(reader)));
  // The file is already on the stack when onNewFile_ runs, so the callback sees it as
  // CurrentFile().
  if (onNewFile_) onNewFile_(BaseName(fileName), fileName);
}

void TLexer::CloseCurrentFile() {
  if (open_.empty()) return;
  std::unique_ptr<TFile> f = std::move(open_.back());
  open_.pop_back();
  // The record is kept on closed_ so that IsFileIncluded still finds the file after it is closed.
  f->Reader.Release();  // the rest of the file is not needed any more
  closed_.push_back(std::move(f));
}

bool TLexer::IsFileIncluded(std::string_view fileName) const {
  // The stored path text is compared, not the file's identity: two different spellings of one path
  // do not match.
  for (const auto* list : {&closed_, &open_})
    for (const auto& f : *list)
      if (AsciiSameText(f->FileName, fileName)) return true;
  return false;
}

// Open files are dropped without moving to closed_, so IsFileIncluded forgets them.
void TLexer::FreeOpenFiles() { open_.clear(); }
void TLexer::FreeClosedFiles() { closed_.clear(); }

// --- Scanning ---

bool TLexer::ReadNextLine() {
  TFile* f = CurrentFile();
  if (!f) return false;
  std::string raw;
  while (f->Reader.ReadLine(raw)) {
    // LineNo counts every raw line, blank ones included, so reported line numbers match the file
    // as written.
    ++f->LineNo;
    size_t b = 0, e = raw.size();
    while (b < e && IsTrimmed(static_cast<unsigned char>(raw[b]))) ++b;
    while (e > b && IsTrimmed(static_cast<unsigned char>(raw[e - 1]))) --e;
    // A line holding only blanks and control bytes is skipped, but it has already been counted.
    if (b == e) continue;
    // Trimmed in place and handed over: a long line is not held twice.
    raw.resize(e);
    raw.erase(0, b);
    f->Line.swap(raw);
    f->Indent = int(b);
    f->Col = 1;
    return true;
  }
  // At the end of the file the line is emptied, so a scanner that runs afterwards finds nothing to
  // read; LineNo keeps the last count.
  f->Line.clear();
  f->Indent = 0;
  f->Col = 1;
  return false;
}

bool TLexer::SkipBlanks() {
  TFile* f = CurrentFile();
  if (!f) return false;
  for (;;) {
    const std::string& line = f->Line;
    size_t i = size_t(f->Col - 1);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    f->Col = int(i + 1);
    if (i >= line.size()) {
      if (!ReadNextLine()) return false;
      continue;
    }
    // A lone "/" or "/" followed by another character is left for ScanOperator as "/" or "/=".
    if (line.size() - i < 2 || line[i] != '/') return true;
    if (line[i + 1] == '/') {
      // A line comment drops the rest of the line by moving on to the next one.
      if (!ReadNextLine()) return false;
      continue;
    }
    if (line[i + 1] != '*') return true;
    // A block comment: the search for its end starts at the opener's own star, so "/*/" is a
    // whole comment. Comments do not nest.
    size_t from = i + 1;
    for (;;) {
      size_t end = f->Line.find("*/", from);
      if (end != std::string::npos) {
        f->Col = int(end + 3);
        break;
      }
      // A file that ends inside a block comment ends the scan: the caller sees the end of the
      // file.
      if (!ReadNextLine()) return false;
      from = 0;
    }
  }
}

TToken TLexer::NextToken() {
  // A pushed-back token is returned without rescanning, so the literal slots still hold its
  // values.
  if (pushBack_) {
    pushBack_ = false;
    return token_;
  }
  // At the end of the file token_ becomes tkEof, and every later call returns it again.
  if (!SkipBlanks()) return token_ = tkEof;
  TFile& f = *CurrentFile();
  tokenPos_ = TPosition{f.LineNo, f.Col + f.Indent};
  // ScanNumber runs first and claims every '.' and digit start, so ".5" is a real literal rather
  // than a separator followed by a number.
  bool found = ScanNumber(f) || ScanString(f);
  if (!found) {
    // An unclosed string leaves Col on the line's last character, where scanning goes on.
    tokenPos_ = TPosition{f.LineNo, f.Col + f.Indent};
    found = ScanIdentifier(f) || ScanOperator(f);
  }
  if (found) {
    // Only the line and its indent are kept, not the token's column.
    lastPos_ = TPosition{f.LineNo, f.Indent};
    return token_;
  }
  // ScanString may have moved Col to the line's last character; Col is always on a character.
  unknownChar_ = f.Line[size_t(f.Col - 1)];
  // Moving past the byte means one unknown character yields exactly one token.
  ++f.Col;
  return token_ = tkUnknownChar;
}

void TLexer::Report(TErrorCode code) {
  if (report_) report_(code, ekSyntax, ErrorText(code));
}

// number = ( digit | "." ) { digit } [ "." { digit } ] [ ( "E" | "e" ) [ "+" | "-" ] { digit | "."
// } ]
bool TLexer::ScanNumber(TFile& f) {
  const std::string& line = f.Line;
  size_t i = size_t(f.Col - 1);
  const size_t start = i;
  // at() gives 0 past the end, and 0 matches no digit, point, exponent letter or sign, so every
  // loop stops at the line's end without its own bounds check.
  auto at = [&](size_t k) { return static_cast<unsigned char>(k < line.size() ? line[k] : 0); };
  if (!IsDigit(at(i)) && at(i) != '.') return false;
  bool isReal = at(i) == '.';
  bool hadPoint = isReal;
  ++i;
  while (IsDigit(at(i))) ++i;
  if (at(i) == '.') {
    if (hadPoint) {
      // Col is moved before each Report so that ScanPosition() at report time lies just past the
      // offending character. Example: "1..2" reports at column 3, yields the real 1.0, and
      // scanning resumes at ".2".
      f.Col = int(i + 1);
      Report(emRepeatedPoint);
    } else {
      ++i;
      isReal = hadPoint = true;
      while (IsDigit(at(i))) ++i;
      if (at(i) == '.') {
        f.Col = int(i + 1);
        Report(emRepeatedPoint);
      }
    }
  }
  f.Col = int(i + 1);
  // A lone point, as in ". " or ".e5", gives the real 0 after the report; in ".e5" the "e5" is
  // then read as an identifier.
  if (i - start == 1 && line[start] == '.') {
    Report(emNoDigitAfterPoint);
    realLit_ = 0.0;
    token_ = tkReal;
    return true;
  }
  if (at(i) == 'E' || at(i) == 'e') {
    ++i;
    isReal = true;
    if (at(i) == '+' || at(i) == '-') ++i;
    int digits = 0;
    while (IsDigit(at(i)) || at(i) == '.') {
      if (at(i) == '.') {
        f.Col = int(i + 1);
        Report(emPointInExponent);
      } else {
        ++digits;
      }
      ++i;
    }
    f.Col = int(i + 1);
    // An exponent without digits, as in "1e", also fails LiteralToReal, so emBadReal follows. A
    // point in the exponent, as in "1e2.5", has the same sequel.
    if (digits == 0) Report(emBadExponent);
  }
  std::string_view text(line.data() + start, i - start);
  if (isReal) {
    token_ = tkReal;
    if (!LiteralToReal(text, realLit_)) {
      realLit_ = 0.0;
      Report(emBadReal);
    }
  } else {
    token_ = tkInteger;
    if (!LiteralToInt(text, intLit_)) {
      // An out-of-range literal such as "2147483648" is reported and read as 0, so parsing can go
      // on.
      intLit_ = 0;
      Report(emBadInteger);
    }
  }
  return true;
}

// string = '"' { character | '""' } '"'  on one line
bool TLexer::ScanString(TFile& f) {
  const std::string& line = f.Line;
  size_t i = size_t(f.Col - 1);
  if (i >= line.size() || line[i] != '"') return false;
  std::string value;
  ++i;
  while (i < line.size()) {
    if (line[i] == '"') {
      // A doubled quote stands for one quote, except as the line's last two characters: there
      // the first one closes the string and the second opens a new one.
      if (i + 2 < line.size() && line[i + 1] == '"') {
        value.push_back('"');
        i += 2;
        continue;
      }
      // i + 2 is the 1-based column just past the closing quote.
      f.Col = int(i + 2);
      strLit_ = std::move(value);
      token_ = tkString;
      return true;
    }
    value.push_back(line[i]);
    ++i;
  }
  f.Col = int(line.size() + 1);
  Report(emUnclosedString);
  // Col is left on the line's last character, so the text between the quotes is skipped. When the
  // opening quote is itself last, it becomes an unknown-character token.
  f.Col = int(line.size());
  return false;
}

// identifier = ( letter | "_" ) { letter | digit }
bool TLexer::ScanIdentifier(TFile& f) {
  const std::string& line = f.Line;
  size_t i = size_t(f.Col - 1);
  if (i >= line.size()) return false;
  unsigned char c = static_cast<unsigned char>(line[i]);
  if (!IsLetter(c) && c != '_') return false;
  // "_" may only start an identifier, so "_a_b" is read as "_a" followed by "_b".
  const size_t start = i++;
  while (i < line.size() && (IsLetter(static_cast<unsigned char>(line[i])) ||
                             IsDigit(static_cast<unsigned char>(line[i]))))
    ++i;
  ident_.assign(line, start, i - start);
  f.Col = int(i + 1);
  // Keyword lookup ignores the case of a-z, while ident_ keeps the spelling as written.
  const TSymbol* s = keywords_.FindSymbol(ident_);
  token_ = s ? TToken(s->Code) : TToken(tkIdent);
  return true;
}

// Longest match among the operators and separators.
bool TLexer::ScanOperator(TFile& f) {
  const std::string& line = f.Line;
  size_t i = size_t(f.Col - 1);
  if (i >= line.size()) return false;
  char next = i + 1 < line.size() ? line[i + 1] : '\0';
  char after = i + 2 < line.size() ? line[i + 2] : '\0';
  int len = 1;
  TToken t;
  switch (line[i]) {
    case '<':
      if (next == '=')
        t = tkLessEqual, len = 2;
      else if (next == '>')
        t = tkNotEqual, len = 2;
      else
        t = tkLess;
      break;
    case '>':
      if (next == '=')
        t = tkGreaterEqual, len = 2;
      else
        t = tkGreater;
      break;
    case '=':
      t = tkEqual;
      break;
    case ':':
      // ":=:" is tested before ":=" so that the longest operator wins; "==" gives two tkEqual
      // tokens.
      if (next == '=' && after == ':')
        t = tkExchange, len = 3;
      else if (next == '=')
        t = tkAssign, len = 2;
      else
        t = tkColon;
      break;
    case '+':
      t = tkPlus;
      break;
    case '-':
      t = tkMinus;
      break;
    case '*':
      if (next == '=')
        t = tkStarEqual, len = 2;
      else
        t = tkStar;
      break;
    case '/':
      if (next == '=')
        t = tkSlashEqual, len = 2;
      else
        t = tkSlash;
      break;
    case '(':
      t = tkOpenParen;
      break;
    case ')':
      t = tkCloseParen;
      break;
    case '[':
      t = tkOpenBracket;
      break;
    case ']':
      t = tkCloseBracket;
      break;
    case '^':
      t = tkPower;
      break;
    case ',':
      t = tkComma;
      break;
    case ';':
      t = tkSemicolon;
      break;
    case '.':
      t = tkDot;
      break;
    default:
      return false;
  }
  // int(i + 1) + len is the 1-based column of the first character after the operator.
  f.Col = int(i + 1) + len;
  token_ = t;
  return true;
}

std::string TLexer::TokenText(int code) const {
  // Keywords not listed here, and codes made only by the parser, give an empty text. The literal
  // and identifier cases read the slots, which belong to the last token of that kind scanned.
  switch (code) {
    case tkInclude:
      return Quoted("Include");
    case tkWhile:
      return Quoted("WHILE");
    case tkDo:
      return Quoted("DO");
    case tkIf:
      return Quoted("IF");
    case tkThen:
      return Quoted("THEN");
    case tkElse:
      return Quoted("ELSE");
    case tkEnd:
      return Quoted("END");
    case tkEndWhile:
      return Quoted("ENDWHILE");
    case tkEndIf:
      return Quoted("ENDIF");
    case tkProcedure:
      return Quoted("PROCEDURE");
    case tkFunction:
      return Quoted("FUNCTION");
    case tkResult:
      return Quoted("RESULT");
    case tkNot:
      return Quoted("NOT");
    case tkOr:
      return Quoted("OR");
    case tkAnd:
      return Quoted("AND");
    case tkPrint:
      return Quoted("PRINT");
    case tkMain:
      return Quoted("Main");
    case tkPower:
      return Quoted("Power");
    case tkString:
      // The value is shown with its quotes undoubled: the string a"b appears as "a"b".
      return Quoted(strLit_);
    case tkReal:
      return Quoted(FormatReal(realLit_, '.'));  // program text always has "."
    case tkInteger:
      return Quoted(std::to_string(intLit_));
    case tkKnownVar:
    case tkIdent:
    case tkUserCall:
      return Quoted(ident_);
    case tkUnknownChar:
      return std::string(1, unknownChar_);
    case tkLess:
      return Quoted("<");
    case tkLessEqual:
      return Quoted("<=");
    case tkGreater:
      return Quoted(">");
    case tkGreaterEqual:
      return Quoted(">=");
    case tkEqual:
      return Quoted("=");
    case tkNotEqual:
      return Quoted("<>");
    case tkAssign:
      return Quoted(":=");
    case tkPlus:
      return Quoted("+");
    case tkMinus:
      return Quoted("-");
    case tkStar:
      return Quoted("*");
    case tkSlash:
      return Quoted("/");
    case tkOpenParen:
      return Quoted("(");
    case tkCloseParen:
      return Quoted(")");
    case tkOpenBracket:
      return Quoted("U_OpenB");
    case tkCloseBracket:
      return Quoted("U_CloseB");
    case tkComma:
      return Quoted(",");
    case tkSemicolon:
      return Quoted(";");
    case tkDot:
      return Quoted(".");
    default:
      return std::string();
  }
}

// --- Positions ---

TPosition TLexer::ScanPosition() const {
  const TFile* f = CurrentFile();
  // With no open file the last position is the only place known.
  if (!f) return lastPos_;
  return TPosition{f->LineNo, f->Col + f->Indent};
}

TReportPlace TLexer::ErrorPosition() const {
  const TFile* f = CurrentFile();
  if (!f) return TReportPlace{lastPos_, std::string()};
  // Once the top file's reader is exhausted, the report uses lastPos_ (the line of the last token,
  // at its indent) instead of the scan position.
  return TReportPlace{f->HasUnreadLines() ? ScanPosition() : lastPos_, f->FileName};
}

// --- Number text ---

bool LiteralToReal(std::string_view text, double& value) {
  // A literal reads "." whatever the user's separator: a program means the same everywhere.
  if (text.empty()) return false;
  // The copy supplies the terminating NUL that strtod_l needs.
  std::string s(text);
  char* end = nullptr;
  // errno is cleared first because strtod_l only sets it on a range error.
  errno = 0;
  double v = strtod_l(s.c_str(), &end, ClassicLocale());
  // A partial parse fails, so "1e" and "1e2.5" are rejected.
  if (end != s.c_str() + s.size()) return false;
  // An overflow fails; an underflow gives the nearest representable value.
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;
  return true;
}

bool LiteralToInt(std::string_view text, int32_t& value) {
  int32_t v = 0;
  // from_chars accepts no "+" and no blanks, fails on empty text, and gives result_out_of_range
  // for a value past the int32 range.
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

}  // namespace kv::lang
