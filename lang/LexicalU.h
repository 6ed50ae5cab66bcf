// The source reader and the lexer: a stack of open source files (an included file is read on
// top of its includer), lines trimmed with their indent counted, comments skipped, and the text
// turned into one-byte tokens with their values in the literal slots.
//
// Files are read as bytes (code page 1256 as the editor writes them); no scanner reads past the
// end of its line, and any byte sequence gives tokens and errors, never a fault.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lang/ErrorU.h"
#include "lang/Keywords.h"
#include "lang/SourceLines.h"

namespace kv::lang {

// A place in a source file as the learner sees it: 1-based line, column in the line as written.
struct TPosition {
  int Line = 0;
  int Column = 0;
};

// One open source file.
struct TFile {
  std::string Line;      // the current line, trimmed
  std::string FileName;  // the full path as opened (file-system bytes)
  TSourceLines Reader;   // the file's lines not yet read
  int LineNo = 0;        // lines read so far, blank ones included
  int Indent = 0;        // blanks removed from the start of the current line
  int Col = 1;           // 1-based scan position in Line; Line.size() + 1 at its end

  TFile(std::string fileName, TSourceLines reader)
      : FileName(std::move(fileName)), Reader(std::move(reader)) {}
  // True while the file has lines that have not been read yet.
  bool HasUnreadLines() const { return !Reader.AtEnd(); }
};

// Where and in which file a report made now belongs (see TLexer::ErrorPosition).
struct TReportPlace {
  TPosition Pos;
  std::string FileName;
};

class TLexer {
 public:
  // Reports one lexical error (code, kind, formatted message); the interpreter counts it and
  // passes it on. Called on the thread that scans.
  using TReportFn =
      std::function<void(TErrorCode code, TErrorKind kind, const std::string& message)>;
  // Announces an opened file: name without folder, full path (both file-system bytes).
  using TNewFileFn = std::function<void(const std::string& name, const std::string& path)>;

  // keywords must outlive the lexer.
  TLexer(const TSymbolTable& keywords, TReportFn report, TNewFileFn onNewFile = {});
  ~TLexer();
  TLexer(const TLexer&) = delete;
  TLexer& operator=(const TLexer&) = delete;

  // --- The open-file stack ---

  // Pushes fileName (a full file-system path, bytes as the file system has them) with an
  // empty line, LineNo 0 and Col 1, then announces it. For files that exist; a file that cannot
  // be opened reports message 29 (kind 2) with the path and pushes nothing: false. The file is
  // read a block at a time as it is scanned; a read failure later raises EReadError.
  bool OpenSourceFile(const std::string& fileName);
  // Pushes an in-memory text as a source file named fileName, then announces it. A text
  // longer than kMaxSourceBytes reports message 29 (kind 2) and pushes nothing: false.
  bool OpenSourceText(const std::string& fileName, std::string bytes);
  // Larger source files are refused as damaged: columns and line numbers stay within int.
  static constexpr size_t kMaxSourceBytes = size_t(256) << 20;
  // Moves the top file to the closed-file list. Nothing when the stack is empty.
  void CloseCurrentFile();
  // True if fileName names (letter case aside) a file that is open or already closed.
  bool IsFileIncluded(std::string_view fileName) const;
  // Drop every open file, resp. every closed-file record.
  void FreeOpenFiles();
  void FreeClosedFiles();
  // The file being read (top of the stack), or nullptr.
  TFile* CurrentFile() { return open_.empty() ? nullptr : open_.back().get(); }
  const TFile* CurrentFile() const { return open_.empty() ? nullptr : open_.back().get(); }
  size_t OpenFileCount() const { return open_.size(); }
  const std::vector<std::unique_ptr<TFile>>& ClosedFiles() const { return closed_; }

  // --- Scanning (all on the top file) ---

  // Reads lines until one is not blank after trimming (true) or the file ends (false).
  bool ReadNextLine();
  // Skips blanks and comments; false at the end of the file.
  bool SkipBlanks();
  // The next token; 81 at the end of the file. After PushBack the current token again.
  TToken NextToken();
  // Gives the current token back: the next NextToken returns it again.
  void PushBack() { pushBack_ = true; }
  TToken Token() const { return token_; }
  // Where the current token starts in the file as written (line, column).
  TPosition TokenPosition() const { return tokenPos_; }
  bool PushedBack() const { return pushBack_; }

  // Literal slots, valid for the token just read.
  const std::string& StrLit() const { return strLit_; }  // 78
  double RealLit() const { return realLit_; }            // 79
  int32_t IntLit() const { return intLit_; }             // 80
  const std::string& Ident() const { return ident_; }    // 84 and keywords, as written
  char UnknownChar() const { return unknownChar_; }      // 85

  // The text of a token for message 23: the keyword's name in quotes for the few keywords
  // that have one, a literal or identifier from the slots in quotes, an operator in quotes,
  // the bare character for 85, else empty.
  std::string TokenText(int code) const;

  // --- Positions of reports ---

  // The last position: set after every number, string, identifier and operator token to
  // (line of the token, indent of that line); the executor sets it before each statement.
  TPosition LastPosition() const { return lastPos_; }
  void SetLastPosition(TPosition pos) { lastPos_ = pos; }
  // The scanner's position in the file as written (LineNo, Col + Indent) of the top file.
  TPosition ScanPosition() const;
  // Where a report made now belongs: the scan position while the top file has unread lines,
  // else the last position; the file is always the top of the stack (empty when none).
  TReportPlace ErrorPosition() const;

 private:
  void PushFile(const std::string& fileName, TSourceLines reader);
  void ReportDamaged(const std::string& fileName);
  bool ScanNumber(TFile& f);
  bool ScanString(TFile& f);
  bool ScanIdentifier(TFile& f);
  bool ScanOperator(TFile& f);
  void Report(TErrorCode code);

  const TSymbolTable& keywords_;
  TReportFn report_;
  TNewFileFn onNewFile_;
  std::vector<std::unique_ptr<TFile>> open_;    // back() is the top of the stack
  std::vector<std::unique_ptr<TFile>> closed_;  // in the order they were closed
  TToken token_ = tkEof;
  bool pushBack_ = false;
  std::string strLit_;
  double realLit_ = 0.0;
  int32_t intLit_ = 0;
  std::string ident_;
  char unknownChar_ = 0;
  TPosition lastPos_;
  TPosition tokenPos_;
};

// The text-to-number conversions of literals. Always "." as the decimal separator, so that a
// program means the same on every machine. False when text is not a whole valid number.
bool LiteralToReal(std::string_view text, double& value);
bool LiteralToInt(std::string_view text, int32_t& value);

}  // namespace kv::lang
