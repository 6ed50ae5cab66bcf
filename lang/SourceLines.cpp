// Reading a source file a block at a time. A block given to the line reader ends where the
// line break before it is complete: after a NUL, after an LF not followed by a NUL, or after a
// CR followed by neither an LF nor a NUL (a break is one of CR, LF, NUL, then optionally one CR,
// one LF and one NUL in that order). What follows the cut is kept for the next block.
#include "lang/SourceLines.h"

#include <algorithm>

#include "platform/Streams.h"

namespace kv::lang {

namespace {

constexpr int64_t kBlockBytes = int64_t(64) << 10;

// The last place in text (From <= p < size, 0 < p) after which the line break is complete, or
// 0 when there is none there.
size_t LastCut(const std::string& text, size_t from) {
  for (size_t p = text.size(); p-- > std::max<size_t>(from, 1);) {
    const char before = text[p - 1], next = text[p];
    if (before == '\0' || (before == '\n' && next != '\0') ||
        (before == '\r' && next != '\n' && next != '\0'))
      return p;
  }
  return 0;
}

}  // namespace

TSourceLines::TSourceLines() = default;
TSourceLines::TSourceLines(std::string bytes) : block_(std::move(bytes)) {}
TSourceLines::TSourceLines(TSourceLines&&) noexcept = default;
TSourceLines& TSourceLines::operator=(TSourceLines&&) noexcept = default;
TSourceLines::~TSourceLines() = default;

TSourceLines TSourceLines::Open(const std::string& path, int64_t maxBytes) {
  TSourceLines lines;
  lines.file_ = std::make_unique<TFileStream>(path, FileMode::OpenRead);
  lines.left_ = std::min(lines.file_->Size(), maxBytes);
  lines.Refill();
  return lines;
}

bool TSourceLines::ReadLine(std::string& line) {
  if (!block_.ReadLine(line)) return false;
  // The next line is ready before it is asked for, so that AtEnd tells the truth.
  Refill();
  return true;
}

void TSourceLines::Release() {
  block_ = LineReader(std::string());
  file_.reset();
  std::string().swap(rest_);
  left_ = 0;
}

void TSourceLines::Refill() {
  while (block_.AtEnd() && (file_ || !rest_.empty())) {
    const size_t had = rest_.size();
    if (file_) {
      const int64_t want = std::min(left_, kBlockBytes);
      rest_.resize(had + size_t(want));
      const int64_t got = want > 0 ? file_->Read(rest_.data() + had, want) : 0;
      rest_.resize(had + size_t(got));
      left_ -= got;
      // The end of the file, or of what may be read of it (a file that shrank ends early).
      if (got == 0 || left_ == 0) file_.reset();
    }
    size_t cut = rest_.size();
    if (file_) {
      // Only the places the new bytes make are looked at: those before had no cut, so that a
      // long line is looked through once.
      cut = LastCut(rest_, had);
      if (cut == 0) continue;  // a line longer than what was read so far: read on
    }
    // The block takes the bytes up to the cut (a long line is not copied); what follows
    // waits for the next one.
    std::string next = rest_.substr(cut);
    rest_.resize(cut);
    block_ = LineReader(std::move(rest_));
    rest_ = std::move(next);
  }
  // A block used up gives its bytes back (a long line would otherwise stay held twice).
  if (block_.AtEnd()) block_ = LineReader(std::string());
}

}  // namespace kv::lang
