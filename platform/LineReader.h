// Reading text as lines of bytes. One rule serves the source reader, the editor's loader and
// the string lists: a line runs to the next CR, LF or NUL byte; after it one CR, then one LF,
// then one NUL are skipped. So CR LF, a lone CR, a lone LF and a NUL each end one line, LF CR
// gives an empty line between, and a break at the very end adds no empty line. Lines are
// returned without their break and without any conversion (cp1256 bytes as stored).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The line-break form of a text, as the editor saves it again: CR LF, LF alone or CR alone.
enum class LineBreakStyle { Dos = 0, Unix = 1, Mac = 2 };

// The bytes that end a line in the given style.
std::string_view LineBreakBytes(LineBreakStyle style);

class LineReader {
 public:
  // Reads from an in-memory buffer, which the reader copies.
  explicit LineReader(std::string bytes) : bytes_(std::move(bytes)) {}
  // Reads the whole file (a file-system path in UTF-8). A missing or unreadable file raises
  // EFOpenError naming it; a read failure raises EReadError.
  static LineReader FromFile(const std::string& fileName);

  // The next line into line; false (line emptied) when the text is used up.
  bool ReadLine(std::string& line);
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // Lines read so far, blank ones included.
  int LineNumber() const { return lineNumber_; }

  // What the breaks read so far were: Mac when a CR and no LF was met, Unix when an LF and no
  // CR was met, else Dos (also when no break was met at all).
  LineBreakStyle Style() const;
  bool SawCr() const { return sawCr_; }
  bool SawLf() const { return sawLf_; }

 private:
  std::string bytes_;
  size_t pos_ = 0;
  int lineNumber_ = 0;
  bool sawCr_ = false;
  bool sawLf_ = false;
};

// All lines of a text by the rule above; style, when given, receives the break form found.
std::vector<std::string> SplitLines(std::string_view bytes, LineBreakStyle* style = nullptr);

}  // namespace kv
