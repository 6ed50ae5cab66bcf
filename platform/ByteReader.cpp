// The one bounded byte reader.
#include "platform/ByteReader.h"

#include <algorithm>

namespace kv {

namespace {

// Stream strings are looked through for their terminator in blocks of this many bytes.
constexpr std::size_t kStringBlock = 4096;

}  // namespace

TByteReader::TByteReader(const void* data, std::size_t size, const TByteRules& rules)
    : data_(static_cast<const unsigned char*>(data)), end_(size), rules_(rules) {}

TByteReader::TByteReader(TStream& stream, const TByteRules& rules)
    : stream_(&stream), streamAt_(&ownStreamAt_), rules_(rules) {
  const std::int64_t at = stream.Position();
  const std::int64_t size = stream.Size();
  ownStreamAt_ = at;
  begin_ = pos_ = std::uint64_t(at);
  end_ = std::uint64_t(std::max(at, size));
}

TByteReader::TByteReader(TStream& stream, std::uint64_t begin, std::uint64_t end,
                         const TByteRules& rules)
    : stream_(&stream),
      streamAt_(&ownStreamAt_),
      begin_(begin),
      pos_(begin),
      end_(end),
      rules_(rules) {
  if (begin > end || end > std::uint64_t(std::max<std::int64_t>(stream.Size(), 0))) {
    begin_ = pos_ = end_ = 0;
    Fail(TByteFault::kPastEnd);
  }
}

void TByteReader::ReadStream(void* into, std::uint64_t count) {
  if (*streamAt_ != std::int64_t(pos_)) MoveStream();
  // Unknown until the read is whole: a read that raises may leave the stream anywhere.
  *streamAt_ = kUnknown;
  const std::int64_t got = stream_->Read(into, std::int64_t(count));
  if (got != std::int64_t(count)) ReadOn(static_cast<char*>(into), count, got);
  pos_ += count;
  *streamAt_ = std::int64_t(pos_);
}

void TByteReader::MoveStream() {
  *streamAt_ = kUnknown;  // should the seek fail
  stream_->SetPosition(std::int64_t(pos_));
  *streamAt_ = std::int64_t(pos_);
}

void TByteReader::ReadOn(char* into, std::uint64_t count, std::int64_t got) {
  // A stream may give a large count in parts (a file, a gigabyte at a time); none is the end.
  for (;;) {
    if (got <= 0 || std::uint64_t(got) > count) Fail(TByteFault::kShortRead);
    into += got;
    count -= std::uint64_t(got);
    if (count == 0) return;
    got = stream_->Read(into, std::int64_t(count));
  }
}

std::uint8_t TByteReader::PeekU8() {
  const std::uint64_t at = pos_;
  const std::uint8_t b = U8();
  pos_ = at;
  // Over a stream the byte stays unread there too, for code that reads the stream itself.
  if (stream_ != nullptr) {
    *streamAt_ = kUnknown;
    stream_->SetPosition(std::int64_t(pos_));
    *streamAt_ = std::int64_t(pos_);
  }
  return b;
}

std::string TByteReader::Bytes(std::uint64_t count) {
  Require(count);
  std::string bytes(std::size_t(count), '\0');
  Read(bytes.data(), count);
  return bytes;
}

std::uint64_t TByteReader::SkipZString() {
  if (data_ != nullptr) {
    const void* zero = std::memchr(data_ + pos_, 0, std::size_t(end_ - pos_));
    if (zero == nullptr) Fail(TByteFault::kPastEnd);
    const auto length = std::uint64_t(static_cast<const unsigned char*>(zero) - (data_ + pos_));
    pos_ += length + 1;
    return length;
  }
  char block[kStringBlock];
  std::uint64_t length = 0;
  for (;;) {
    const auto count = std::size_t(std::min<std::uint64_t>(end_ - pos_, kStringBlock));
    if (count == 0) Fail(TByteFault::kPastEnd);
    Read(block, count);
    if (const void* zero = std::memchr(block, 0, count)) {
      const auto inBlock = std::size_t(static_cast<const char*>(zero) - block);
      length += inBlock;
      pos_ -= count - inBlock - 1;  // just after the terminator
      return length;
    }
    length += count;
  }
}

std::string TByteReader::ZString() {
  const std::uint64_t start = pos_;
  const std::uint64_t length = SkipZString();
  const std::uint64_t after = pos_;
  pos_ = start;
  std::string text = Bytes(length);
  pos_ = after;
  return text;
}

TStream& TByteReader::HandOver() {
  if (stream_ == nullptr) Fail(TByteFault::kPastEnd);
  if (*streamAt_ != std::int64_t(pos_)) stream_->SetPosition(std::int64_t(pos_));
  *streamAt_ = kUnknown;
  return *stream_;
}

void TByteReader::Follow() {
  if (stream_ == nullptr) return;
  const std::int64_t at = stream_->Position();
  *streamAt_ = at;
  if (at < std::int64_t(begin_) || std::uint64_t(at) > end_) Fail(TByteFault::kPastEnd);
  pos_ = std::uint64_t(at);
}

void TByteReader::Fail(TByteFault fault) const {
  if (rules_.Raise != nullptr) rules_.Raise(fault, rules_.Context);
  throw EReadError(std::string(messages::kStreamRead));
}

}  // namespace kv
