// Reading bytes as lines by the loader's line rule, and the bytes of each line-break style.
#include "platform/LineReader.h"

#include "platform/Streams.h"

namespace kv {

// Dos leaves the switch and shares the final return, so any value not listed also gets CR LF.
std::string_view LineBreakBytes(LineBreakStyle style) {
  switch (style) {
    case LineBreakStyle::Unix:
      return "\n";
    case LineBreakStyle::Mac:
      return "\r";
    case LineBreakStyle::Dos:
      break;
  }
  return "\r\n";
}

LineReader LineReader::FromFile(const std::string& fileName) {
  return LineReader(ReadWholeFile(fileName));
}

// One call consumes a line and at most one CR, one LF and one NUL after it: "a\r\n\0b" gives "a",
// then "b". A break at the very end leaves pos_ at the size, so the next call returns false and
// adds no empty line.
bool LineReader::ReadLine(std::string& line) {
  line.clear();
  const size_t size = bytes_.size();
  if (pos_ >= size) return false;
  size_t end = pos_;
  while (end < size && bytes_[end] != '\r' && bytes_[end] != '\n' && bytes_[end] != '\0') ++end;
  line.assign(bytes_, pos_, end - pos_);
  pos_ = end;
  if (pos_ < size && bytes_[pos_] == '\r') {
    sawCr_ = true;
    ++pos_;
  }
  if (pos_ < size && bytes_[pos_] == '\n') {
    sawLf_ = true;
    ++pos_;
  }
  if (pos_ < size && bytes_[pos_] == '\0') ++pos_;
  ++lineNumber_;
  return true;
}

LineBreakStyle LineReader::Style() const {
  // A text with both lone CR and lone LF breaks counts as Dos.
  if (sawCr_ && !sawLf_) return LineBreakStyle::Mac;
  if (sawLf_ && !sawCr_) return LineBreakStyle::Unix;
  return LineBreakStyle::Dos;
}

std::vector<std::string> SplitLines(std::string_view bytes, LineBreakStyle* style) {
  // The reader copies the bytes, so the caller's view need not outlive the call.
  LineReader reader{std::string(bytes)};
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  if (style) *style = reader.Style();
  return lines;
}

}  // namespace kv
