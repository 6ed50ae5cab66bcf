// The run-length decoders and the Targa encoder.
#include "imaging/formats/Decoders.h"

#include <algorithm>
#include <cstring>

namespace kv::imaging {

namespace {

// The input and output still open to one Decode call. Every step asks for what it needs and
// gets no more than is there.
struct Span {
  // The caller's pointers are held by reference, so every step moves them and Decode returns with
  // them past what it read and wrote.
  const uint8_t*& in;
  uint8_t*& out;
  // These are the bytes still readable and writable, and each step lowers them by exactly what it
  // used.
  int64_t inLeft, outLeft;

  // Reads one byte, or returns false with nothing moved once the input is spent, which ends the
  // decode loops below.
  bool Byte(uint8_t& b) {
    if (inLeft <= 0) return false;
    b = *in++;
    --inLeft;
    return true;
  }
  void Skip(int64_t n) {
    // A negative count skips nothing, and a count past the end stops at the end: Skip(5) with 3
    // bytes left moves 3.
    n = std::clamp<int64_t>(n, 0, inLeft);
    in += n;
    inLeft -= n;
  }
  // Copies n bytes, fewer when either side runs out; returns the bytes copied.
  int64_t Copy(int64_t n) {
    // Both sides bound the copy: Copy(10) with 4 input and 6 output bytes left copies 4, leaving
    // the input exhausted.
    n = std::min({n, inLeft, outLeft});
    if (n <= 0) return 0;
    std::memcpy(out, in, size_t(n));
    in += n;
    out += n;
    inLeft -= n;
    outLeft -= n;
    return n;
  }
  void Fill(int64_t n, uint8_t value) {
    // Only the output bounds a fill, because the value has already been read.
    n = std::min(n, outLeft);
    if (n <= 0) return;
    std::memset(out, value, size_t(n));
    out += n;
    outLeft -= n;
  }
};

}  // namespace

int64_t TRunLengthOnlyDecoder::Encode(const uint8_t*, uint8_t*, int64_t) {
  throw EGraphicCompression("This compression scheme can only be decoded.");
}

// ---------------------------------------------------------------------------------------------
// Targa

TTargaRLEDecoder::TTargaRLEDecoder(int colorDepth) : colorDepth_(colorDepth) {
  // Only these depths are accepted, and PixelBytes rounds them up, so 15 and 16 bits both take 2
  // bytes per pixel.
  if (colorDepth != 8 && colorDepth != 15 && colorDepth != 16 && colorDepth != 24 &&
      colorDepth != 32)
    throw EGraphicCompression(
        "Targa run-length data needs a pixel size of 8, 15, 16, 24 or 32 bits.");
}

void TTargaRLEDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                              int64_t unpackedSize) {
  // unpackedSize counts pixels here, so the room is pixels times bytes: 10 pixels at 24 bits give
  // 30 bytes.
  const int64_t size = PixelBytes();
  Span s{source, target, packedSize, unpackedSize * size};
  uint8_t h;
  while (s.outLeft > 0 && s.Byte(h)) {
    // The low seven bits hold the count less one: header 0x83 is a run of 4 and 0x05 a literal of
    // 6.
    const int64_t n = (h & 127) + 1;
    if (h & 128) {
      // A run whose pixel is not wholly in the input ends the decode.
      if (s.inLeft < size) break;
      const uint8_t* pixel = s.in;
      s.Skip(size);
      // Only whole pixels are written, so a run longer than the room stops once less than a
      // pixel's bytes remain.
      for (int64_t i = 0; i < n && s.outLeft >= size; ++i) {
        std::memcpy(s.out, pixel, size_t(size));
        s.out += size;
        s.outLeft -= size;
      }
    } else {
      // A literal cut short copies what fits, possibly part of a pixel, and the loop then ends on
      // the exhausted side.
      s.Copy(n * size);
    }
  }
}

int64_t TTargaRLEDecoder::Encode(const uint8_t* source, uint8_t* target, int64_t count) {
  // Runs of two or more equal pixels become run packets; everything else is gathered into
  // literal packets of up to 128 pixels.
  const size_t size = size_t(PixelBytes());
  auto same = [&](int64_t a, int64_t b) {
    return std::memcmp(source + size_t(a) * size, source + size_t(b) * size, size) == 0;
  };
  uint8_t* out = target;
  int64_t i = 0;
  while (i < count) {
    // Counts the equal pixels from i, up to 128, the most one header can hold.
    int64_t run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      *out++ = uint8_t(0x80 | (run - 1));
      std::memcpy(out, source + size_t(i) * size, size);
      out += size;
      i += run;
      continue;
    }
    // A literal grows until 128 pixels, the end, or the start of an equal pair, which is left for
    // a run packet: for A B C C it takes A B.
    int64_t literal = 1;
    while (i + literal < count && literal < 128 &&
           !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
      ++literal;
    *out++ = uint8_t(literal - 1);
    std::memcpy(out, source + size_t(i) * size, size_t(literal) * size);
    out += size_t(literal) * size;
    i += literal;
  }
  // Each packet adds one header byte to at least one pixel, so this stays within
  // MaxEncodedSize(count).
  return out - target;
}

// ---------------------------------------------------------------------------------------------
// The byte-oriented kinds

void TPackbitsRLEDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                                 int64_t unpackedSize) {
  Span s{source, target, packedSize, unpackedSize};
  uint8_t h;
  while (s.outLeft > 0 && s.Byte(h)) {
    // Read as a signed byte, 0..127 copies n + 1 bytes and -1..-127 repeats the next byte 1 - n
    // times (0xFE gives 3), while -128 is passed over.
    const int n = int8_t(h);
    if (n >= 0) {
      s.Copy(n + 1);
    } else if (n != -128) {
      uint8_t v;
      if (!s.Byte(v)) break;
      s.Fill(1 - n, v);
    }
  }
}

void TPCXRLEDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                            int64_t unpackedSize) {
  Span s{source, target, packedSize, unpackedSize};
  uint8_t h;
  while (s.outLeft > 0 && s.Byte(h)) {
    // With the top two bits set, the low six count repeats of the next byte (0xC3 gives 3, 0xC0
    // none); any other byte stands for itself once.
    if ((h & 0xC0) == 0xC0) {
      uint8_t v;
      if (!s.Byte(v)) break;
      s.Fill(h & 63, v);
    } else {
      s.Fill(1, h);
    }
  }
}

TSGIRLEDecoder::TSGIRLEDecoder(int sampleSize) : sampleSize_(sampleSize) {
  if (sampleSize != 8 && sampleSize != 16)
    throw EGraphicCompression("SGI run-length data needs a sample size of 8 or 16 bits.");
}

void TSGIRLEDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                            int64_t unpackedSize) {
  Span s{source, target, packedSize, unpackedSize};
  if (sampleSize_ == 8) {
    uint8_t h;
    while (s.outLeft > 0 && s.Byte(h)) {
      // For 8-bit samples a count of 0 ends the data, bit 7 marks a literal of n bytes, and
      // otherwise the next byte repeats n times.
      const int64_t n = h & 127;
      if (n == 0) break;
      if (h & 128) {
        s.Copy(n);
      } else {
        uint8_t v;
        if (!s.Byte(v)) break;
        s.Fill(n, v);
      }
    }
    return;
  }
  // Words as they lie in memory: the count is in the second byte, its top bit marks a literal.
  while (s.outLeft >= 2 && s.inLeft >= 2) {
    const uint8_t flags = s.in[1];
    s.Skip(2);
    const int64_t n = flags & 127;
    if (n == 0) break;
    if (flags & 128) {
      // Copies n words, trimmed to an even byte count so that no half word is written when the
      // output runs out.
      s.Copy(std::min(n * 2, s.outLeft & ~int64_t(1)));
    } else {
      // A repeated word needs both its bytes in the input, or decoding stops.
      if (s.inLeft < 2) break;
      const uint8_t word[2] = {s.in[0], s.in[1]};
      s.Skip(2);
      for (int64_t i = 0; i < n && s.outLeft >= 2; ++i) {
        s.out[0] = word[0];
        s.out[1] = word[1];
        s.out += 2;
        s.outLeft -= 2;
      }
    }
  }
}

void TCUTRLEDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                            int64_t unpackedSize) {
  Span s{source, target, packedSize, unpackedSize};
  // This is reset on each call so that RowEnded describes only this row.
  rowEnded_ = false;
  s.Skip(2);  // the row's byte count
  uint8_t h;
  while (s.outLeft > 0 && s.Byte(h)) {
    // A 0 closes the row early, and the rest of the row is left unwritten.
    if (h == 0) {
      rowEnded_ = true;
      return;
    }
    // With bit 7 set, the next byte repeats h & 127 times (0x85 then 9 writes five 9s); otherwise
    // h bytes follow as they are.
    if (h & 128) {
      uint8_t v;
      // When the input ends between header and value, rowEnded_ stays false, so the reader reports
      // a cut row unless the row is already full.
      if (!s.Byte(v)) return;
      s.Fill(h & 127, v);
    } else {
      s.Copy(h);
    }
  }
  // A full row still has its closing 0 ahead: left there, the next row would take it for the
  // first byte of its count and be read shifted.
  if (s.outLeft <= 0 && s.inLeft > 0 && *s.in == 0) {
    s.Skip(1);
    rowEnded_ = true;
  }
}

void TPSPRLEDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                            int64_t unpackedSize) {
  Span s{source, target, packedSize, unpackedSize};
  uint8_t h;
  while (s.outLeft > 0 && s.Byte(h)) {
    // Below 128 the header is a literal count, and from 128 up it is 128 plus a repeat count: 0x83
    // then v gives three v.
    if (h < 128) {
      s.Copy(h);
    } else {
      uint8_t v;
      if (!s.Byte(v)) break;
      s.Fill(h - 128, v);
    }
  }
}

void TRLADecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                         int64_t unpackedSize) {
  Span s{source, target, packedSize, unpackedSize};
  uint8_t h;
  while (s.outLeft > 0 && s.Byte(h)) {
    // The signed header works opposite to Packbits: 0..127 repeats the next byte n + 1 times, and
    // a negative one copies -n bytes, so 0xFD copies 3.
    const int n = int8_t(h);
    if (n >= 0) {
      uint8_t v;
      if (!s.Byte(v)) break;
      s.Fill(n + 1, v);
    } else {
      s.Copy(-n);
    }
  }
}

}  // namespace kv::imaging
