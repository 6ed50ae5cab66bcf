// A small TIFF writer for the tests: a header, the strips, one directory (or a chain) with its
// long values after it, in either byte order.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteWriter.h"

namespace kv::imaging::tifftest {

enum : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, UNDEFINED = 7 };

struct Tag {
  uint16_t tag;
  uint16_t type;
  std::vector<uint32_t> values;  // RATIONAL: numerator and denominator pairs
};

// A number of 1, 2 or 4 bytes in the file's byte order.
inline void Put(std::string& out, uint32_t v, int bytes, bool mm) {
  TByteWriter w;
  if (bytes == 1)
    w.U8(uint8_t(v));
  else if (bytes == 2)
    w.U16(uint16_t(v), mm);
  else
    w.U32(v, mm);
  out += w.Bytes();
}

inline int TypeBytes(uint16_t type) {
  return type == SHORT ? 2 : type == LONG ? 4 : type == RATIONAL ? 4 : 1;
}

// The strips follow the header; tags 273 and 279 name them unless the caller gives its own. A
// tag given without values is left out.
// `next` is the offset written as the directory's next offset (0: the last).
inline std::string Tiff(bool mm, std::vector<Tag> tags, const std::vector<std::string>& strips,
                        uint32_t next = 0) {
  std::string out = mm ? "MM" : "II";
  Put(out, 42, 2, mm);
  Put(out, 0, 4, mm);  // the directory's offset, set below
  std::vector<uint32_t> offsets, sizes;
  for (const std::string& s : strips) {
    offsets.push_back(uint32_t(out.size()));
    sizes.push_back(uint32_t(s.size()));
    out += s;
  }
  auto has = [&](uint16_t t) {
    return std::any_of(tags.begin(), tags.end(), [&](const Tag& x) { return x.tag == t; });
  };
  if (!has(273)) tags.push_back({273, LONG, offsets});
  if (!has(279)) tags.push_back({279, LONG, sizes});
  std::erase_if(tags, [](const Tag& t) { return t.values.empty(); });
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
  if (out.size() % 2) out.push_back('\0');
  const uint32_t ifd = uint32_t(out.size());
  std::string head = out.substr(0, 4);
  Put(head, ifd, 4, mm);
  out.replace(0, 8, head);
  std::string dir, extra;
  Put(dir, uint32_t(tags.size()), 2, mm);
  const uint32_t extraAt = ifd + 2 + uint32_t(tags.size()) * 12 + 4;
  for (const Tag& t : tags) {
    std::string data;
    for (uint32_t v : t.values) Put(data, v, TypeBytes(t.type), mm);
    const uint32_t count =
        t.type == RATIONAL ? uint32_t(t.values.size() / 2) : uint32_t(t.values.size());
    Put(dir, t.tag, 2, mm);
    Put(dir, t.type, 2, mm);
    Put(dir, count, 4, mm);
    if (data.size() <= 4) {
      data.resize(4, '\0');
      dir += data;
    } else {
      Put(dir, extraAt + uint32_t(extra.size()), 4, mm);
      extra += data;
    }
  }
  Put(dir, next, 4, mm);
  return out + dir + extra;
}

// The usual tags of a picture: size, samples, bits, photometric, compression.
inline std::vector<Tag> Basic(uint32_t w, uint32_t h, uint32_t spp, uint32_t bps,
                              uint32_t photometric, uint32_t compression = 1) {
  return {{256, SHORT, {w}},
          {257, SHORT, {h}},
          {258, SHORT, std::vector<uint32_t>(spp, bps)},
          {259, SHORT, {compression}},
          {262, SHORT, {photometric}},
          {277, SHORT, {spp}}};
}

inline std::string Deflated(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 6);
  out.resize(size);
  return out;
}

// Bits written as '0' and '1' characters (others ignored), packed from the highest bit.
inline std::string Bits(const std::string& text) {
  std::string out;
  int n = 0;
  uint8_t b = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    b = uint8_t(b << 1 | (c == '1'));
    if (++n == 8) {
      out.push_back(char(b));
      n = 0;
      b = 0;
    }
  }
  if (n) out.push_back(char(b << (8 - n)));
  return out;
}

}  // namespace kv::imaging::tifftest
