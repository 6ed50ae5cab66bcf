// TSourceLines: the lines of one source file as the lexer reads them. A file is read a block
// at a time, so that a long program is never held whole while it is parsed: only the block
// being scanned is. Lines follow the platform's one rule (platform/LineReader.h); each block is
// cut right after a complete line break, so that it splits exactly as the whole text would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/LineReader.h"

namespace kv {
class TFileStream;
}  // namespace kv

namespace kv::lang {

class TSourceLines {
 public:
  // The lines of a text held in memory.
  explicit TSourceLines(std::string bytes);
  // The lines of the file at Path (a file-system path), of which at most MaxBytes are read.
  // Raises the stream's error when the file cannot be opened or read.
  static TSourceLines Open(const std::string& path, int64_t maxBytes);
  TSourceLines(TSourceLines&&) noexcept;
  TSourceLines& operator=(TSourceLines&&) noexcept;
  ~TSourceLines();

  // The next line into line (its break removed); false (line emptied) when the text is used
  // up. A read failure of the file raises EReadError.
  bool ReadLine(std::string& line);
  // True when no line is left to read.
  bool AtEnd() const { return block_.AtEnd(); }
  // Gives up the rest of the text (and the file).
  void Release();

 private:
  TSourceLines();
  // Makes the block hold the next lines when it is used up and the text has more.
  void Refill();

  LineReader block_{std::string()};  // lines read from the file but not yet given out
  std::unique_ptr<TFileStream> file_;
  std::string rest_;  // bytes read after the block's last complete break
  int64_t left_ = 0;  // bytes of the file not yet read
};

}  // namespace kv::lang
