// The one byte writer.
#include "platform/ByteWriter.h"

#include <stdexcept>
#include <utility>

namespace kv {

std::string TByteWriter::Take() {
  std::string bytes = std::move(bytes_);
  // A moved-from std::string is left valid but unspecified, so clearing it keeps the promise that
  // the writer is empty afterwards.
  bytes_.clear();
  return bytes;
}

void TByteWriter::U32LEs(const std::uint32_t* values, std::size_t count) {
  unsigned char* at = Extend(count * 4);
  if constexpr (std::endian::native == std::endian::little) {
    if (count != 0) std::memcpy(at, values, count * 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) StoreU32LE(at + 4 * i, values[i]);
  }
}

void TByteWriter::ZString(std::string_view text) {
  bytes_.append(text);
  bytes_.push_back('\0');
}

unsigned char* TByteWriter::At(std::size_t offset, std::size_t count) {
  // Two comparisons rather than offset + count > size, so a huge offset cannot wrap around and
  // slip past the check.
  if (offset > bytes_.size() || count > bytes_.size() - offset)
    throw std::out_of_range("TByteWriter: a number put past the bytes written");
  return reinterpret_cast<unsigned char*>(bytes_.data() + offset);
}

}  // namespace kv
