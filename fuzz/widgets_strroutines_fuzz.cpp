// Every variant of the move, substring search and character search against the plain results
// on input-chosen data, lengths, offsets and overlaps. The first bytes choose the geometry;
// the rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "widgets/StrRoutines.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::uint32_t Take(const uint8_t*& data, size_t& size, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) v = (v << 8) | *data;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const std::uint32_t count = Take(data, size, 2) % 5000;
  const int shift = int(Take(data, size, 1) % 81) - 40;  // destination minus source
  const std::uint32_t subLen = Take(data, size, 1) % 40;
  const char ch = char(Take(data, size, 1));
  const std::uint32_t limitSel = Take(data, size, 1);

  // The move: a buffer of the data, repeated to the count, with room for the shift both ways.
  if (size > 0) {
    const size_t room = 48;
    std::vector<char> base(count + 2 * room);
    for (size_t i = 0; i < base.size(); ++i) base[i] = char(data[i % size] ^ (i >> 8));
    const size_t src = room, dst = size_t(std::ptrdiff_t(room) + shift);
    std::vector<char> expected = base;
    std::memmove(expected.data() + dst, expected.data() + src, count);
    using MoveFn = void (*)(const void*, void*, int);
    const MoveFn moves[] = {kv::widgets::MovePlain, kv::widgets::MoveMMX, kv::widgets::MoveSSE};
    for (MoveFn move : moves) {
      std::vector<char> buf = base;
      move(buf.data() + src, buf.data() + dst, int(count));
      Check(buf == expected);
    }
    std::vector<char> buf = base;
    kv::widgets::MoveSSEWithLimit(buf.data() + src, buf.data() + dst, int(count),
                                  (limitSel & 1) ? 0 : -std::int32_t(limitSel));
    Check(buf == expected);
  }

  // The searches on exact heap copies, so that a read past the end is caught.
  const size_t textLen = size;
  std::unique_ptr<char[]> text(new char[textLen ? textLen : 1]);
  if (textLen) std::memcpy(text.get(), data, textLen);
  const std::string_view s(text.get(), textLen);
  const size_t subStart = textLen ? (subLen * 7) % textLen : 0;
  const size_t subSize = std::min<size_t>(subLen, textLen - subStart);
  std::unique_ptr<char[]> sub(new char[subSize ? subSize : 1]);
  if (subSize) std::memcpy(sub.get(), data + subStart, subSize);
  const std::string_view needle(sub.get(), subSize);

  const int charPos = kv::widgets::CharPosPlain(ch, s);
  Check(charPos == kv::widgets::CharPosMMX(ch, s) && charPos == kv::widgets::CharPosSSE(ch, s) &&
        charPos == kv::widgets::CharPosSSE2(ch, s));
  if (kv::widgets::HaveVectors64()) Check(charPos == kv::widgets::CharPos512(ch, s));
  const int pos = kv::widgets::PosPlain(needle, s);
  Check(pos == kv::widgets::PosMMX(needle, s) && pos == kv::widgets::PosSSE(needle, s) &&
        pos == kv::widgets::PosSSE2(needle, s));
  if (kv::widgets::HaveVectors64()) Check(pos == kv::widgets::Pos512(needle, s));
  // The plain results themselves, against the standard library.
  const size_t c = s.find(ch);
  Check(charPos == (c == std::string_view::npos ? 0 : int(c) + 1));
  const size_t p = needle.empty() ? std::string_view::npos : s.find(needle);
  Check(pos == (p == std::string_view::npos ? 0 : int(p) + 1));
  return 0;
}
