// The TIFF strip decompressors.
#include "imaging/formats/TiffDecoders.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace kv::imaging {

// ---------------------------------------------------------------------------------------------
// Fax

namespace {

// A run code as a string of '0' and '1' characters, first bit first, with the run it stands for;
// Enter packs the string into lookup slots.
struct TFaxCode {
  const char* bits;
  int run;
};

// Modified Huffman codes: terminating runs 0..63, make-up runs of 64 and above.
constexpr TFaxCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// Black runs in the same layout as the white ones; Decode looks in the black table only while a
// black run is due.
constexpr TFaxCode kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Make-up runs both colours share.
constexpr TFaxCode kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The two-dimensional modes.
enum TMode : int8_t { mBad, mPass, mHorizontal, mV0, mVR1, mVR2, mVR3, mVL1, mVL2, mVL3, mExt };
// Maps each two-dimensional mode code to its mode; mExt is entered only so that Decode can
// recognise it and treat the row as damaged.
constexpr struct {
  const char* bits;
  TMode mode;
} kModeCodes[] = {
    {"0001", mPass},   {"001", mHorizontal}, {"1", mV0},       {"011", mVR1},     {"000011", mVR2},
    {"0000011", mVR3}, {"010", mVL1},        {"000010", mVL2}, {"0000010", mVL3}, {"0000001", mExt},
};

// Run tables are indexed by the next kRunBits bits, so each holds 1 << 13 = 8192 slots and every
// run code must be at most 13 bits long.
constexpr int kRunBits = 13;  // the longest run code
// Mode codes are at most seven bits, so the mode table holds 128 slots.
constexpr int kModeBits = 7;

// length is the number of bits to skip after a match; run -1 marks bit patterns that begin no
// code, which readRun reports as damage.
struct TRunEntry {
  int16_t run = -1;  // -1: no code
  uint8_t length = 0;
};
// mBad stays in the slots that no mode code begins.
struct TModeEntry {
  TMode mode = mBad;
  uint8_t length = 0;
};

struct TFaxTables {
  std::array<TRunEntry, 1 << kRunBits> white{}, black{};
  std::array<TModeEntry, 1 << kModeBits> modes{};
};

// Packs the code's bits into v, then passes every slot whose top `length` bits equal v to value,
// counting through all `bits - length` low bits; for example, a 5-bit code in the 13-bit run table
// fills 256 slots. The code must be no longer than bits.
template <class Table, class Value>
void Enter(Table& table, int bits, const char* code, Value value) {
  const int length = int(std::strlen(code));
  uint32_t v = 0;
  for (int i = 0; i < length; ++i) v = v << 1 | uint32_t(code[i] == '1');
  const int free = bits - length;
  for (uint32_t rest = 0; rest < (1u << free); ++rest) value(table[(v << free) | rest], length);
}

// Builds the tables once, on the first call, as a function-local static; C++11 and later make that
// initialisation thread-safe.
const TFaxTables& FaxTables() {
  static const TFaxTables tables = [] {
    TFaxTables t;
    auto runs = [](auto& table, const auto& codes) {
      for (const TFaxCode& c : codes)
        Enter(table, kRunBits, c.bits, [&](TRunEntry& e, int length) {
          e.run = int16_t(c.run);
          e.length = uint8_t(length);
        });
    };
    runs(t.white, kWhiteCodes);
    // Each colour's table also takes the shared make-up codes of 1792 and above.
    runs(t.white, kExtendedCodes);
    runs(t.black, kBlackCodes);
    runs(t.black, kExtendedCodes);
    for (const auto& c : kModeCodes)
      Enter(t.modes, kModeBits, c.bits, [&](TModeEntry& e, int length) {
        e.mode = c.mode;
        e.length = uint8_t(length);
      });
    return t;
  }();
  return tables;
}

// Bits from the highest of each byte; past the end of the data, zero bits (which make no code,
// so every reader of codes stops there).
class TBitReader {
 public:
  // Fills at once, so Peek sees loaded bits before the first Skip.
  TBitReader(const uint8_t* data, int64_t size) : data_(data), size_(size) { Fill(); }
  // Returns the top n bits of the buffer; n is taken to be between 1 and 32.
  uint32_t Peek(int n) const { return uint32_t(buffer_ >> (64 - n)); }
  // Shifts the used bits out at the top and refills once fewer than 32 remain, so a later Peek of
  // up to 32 bits reads loaded bits; callers skip at most 32 at a time.
  void Skip(int n) {
    buffer_ <<= n;
    count_ -= n;
    consumed_ += n;
    if (count_ < 32) Fill();
  }
  // Counts bits consumed rather than bytes loaded, because Fill reads ahead into zero padding past
  // the data.
  bool AtEnd() const { return consumed_ >= size_ * 8; }
  int64_t BitsUsed() const { return consumed_; }
  // Aligns relative to the start of this reader's data. Example: 21 bits used with bits 8 gives
  // extra 5, so 3 bits are skipped.
  void AlignTo(int bits) {
    const int64_t extra = consumed_ % bits;
    if (extra != 0) Skip(int(std::min<int64_t>(bits - extra, 32)));
  }

 private:
  // Loads whole bytes below the bits already held until more than 56 are held; bytes past size_
  // load as 0 while at_ keeps counting.
  void Fill() {
    while (count_ <= 56) {
      const uint64_t byte = at_ < size_ ? data_[at_] : 0;
      ++at_;
      buffer_ |= byte << (56 - count_);
      count_ += 8;
    }
  }
  const uint8_t* data_;
  int64_t size_;
  int64_t at_ = 0;
  uint64_t buffer_ = 0;
  // Number of valid bits held at the top of buffer_.
  int count_ = 0;
  int64_t consumed_ = 0;
};

// Sets bits [from, to) of a row.
void SetBits(uint8_t* row, uint32_t from, uint32_t to) {
  // An empty or reversed range sets nothing.
  if (from >= to) return;
  uint32_t first = from >> 3, last = (to - 1) >> 3;
  // Bit 7 of a byte is its first pixel. Example: from 3, to 10 gives first 0, last 1, head 0x1F
  // and tail 0xC0, so pixels 3 to 9 are set.
  const uint8_t head = uint8_t(0xFF >> (from & 7)), tail = uint8_t(0xFF << (7 - ((to - 1) & 7)));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first] |= head;
  if (last > first + 1) std::memset(row + first + 1, 0xFF, last - first - 1);
  row[last] |= tail;
}

}  // namespace

TCCITTDecoder::TCCITTDecoder(TKind kind, uint32_t options, uint32_t width)
    : kind_(kind), options_(options), width_(width) {
  // Builds the shared tables here, so the first Decode does not pay for them.
  FaxTables();
}

void TCCITTDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                           int64_t unpackedSize) {
  const TFaxTables& tables = FaxTables();
  // Bytes of one row of 1-bit pixels, rounded up; a width of 0 makes Decode write nothing.
  const int64_t rowBytes = (int64_t(width_) + 7) / 8;
  if (rowBytes == 0 || packedSize <= 0 || unpackedSize <= 0) return;
  // Only whole rows are decoded; a partial row's bytes at the end stay as the caller set them.
  const int64_t rows = unpackedSize / rowBytes;
  TBitReader in(source, packedSize);
  const bool twoD = kind_ == fkGroup3 && (options_ & kGroup3TwoDimensional);
  const uint32_t w = width_;
  // Changing elements end with copies of w, so findB1 stops at them and b1 and b2 read w once the
  // row's changes run out.
  reference_.assign({w, w, w});  // an all-white row before the first
  int64_t row = 0;
  // One run of make-up codes and a terminating code; -1 when the bits make no code.
  auto readRun = [&](bool white) -> int64_t {
    // Adds make-up runs until a terminating code (below 64) arrives; for example, make-up 128
    // followed by terminating 5 gives 133.
    int64_t total = 0;
    for (;;) {
      const TRunEntry& e = (white ? tables.white : tables.black)[in.Peek(kRunBits)];
      // The AtEnd test is needed because the zero padding past the data could otherwise match a
      // code.
      if (e.run < 0 || in.AtEnd()) return -1;
      in.Skip(e.length);
      total += e.run;
      if (e.run < 64) return total;
      if (total > int64_t(w)) return -1;
    }
  };
  // Past an end-of-line code (eleven or more zero bits and a one); false when none follows.
  auto skipEol = [&]() {
    // Fewer than eleven leading zero bits means no end of line; nothing is skipped and the bits
    // are left for the row.
    if (in.Peek(11) != 0) return false;
    while (!in.AtEnd() && in.Peek(1) == 0) in.Skip(1);
    if (in.AtEnd()) return false;
    in.Skip(1);
    return true;
  };
  // `row` ends as the count of rows written, including a damaged one, and the final target advance
  // uses it.
  for (; row < rows && !in.AtEnd(); ++row) {
    uint8_t* out = target + row * rowBytes;
    // The row's pixels go in as changes of colour; the other colour's runs are set afterwards.
    coding_.clear();
    auto change = [&](uint32_t at) {
      // A run of 0 puts a second change at the same place; cancelling the pair keeps the colours
      // right. For example, a zero white run at the start makes the row begin black.
      if (!coding_.empty() && coding_.back() == at)
        coding_.pop_back();  // two changes at one place cancel
      else
        coding_.push_back(at);
    };
    bool oneD = true;
    if (kind_ == fkGroup3) {
      // Its result is ignored: a group 3 row may or may not begin with an end of line.
      skipEol();
      if (twoD) {
        // After the end of line, a 1 bit selects one-dimensional coding for this row and a 0 bit
        // selects two-dimensional coding.
        oneD = in.Peek(1) == 1;
        in.Skip(1);
      }
    }
    bool ok = true;
    if (oneD) {
      uint32_t a0 = 0;
      bool white = true;
      while (a0 < w) {
        const int64_t run = readRun(white);
        if (run < 0) {
          ok = false;
          break;
        }
        // Clamping to w means an overlong run ends the row without a change past its end.
        a0 = uint32_t(std::min<int64_t>(int64_t(a0) + run, w));
        if (a0 < w) change(a0);
        white = !white;
      }
    } else {
      // a0 starts at -1, before the first pixel, so a reference change at 0 can still be b1.
      int64_t a0 = -1;
      bool white = true;
      size_t b = 0;
      // b1 is the first reference change right of a0 that starts the colour opposite the current
      // one: even indices turn white to black, so a white coding position searches even slots. The
      // search restarts shortly before the last b, since a0 only moves right within a row.
      auto findB1 = [&]() {
        size_t i = b > 1 ? b - 2 : 0;
        if ((i & 1) != (white ? 0u : 1u)) ++i;
        while (reference_[i] < w && int64_t(reference_[i]) <= a0) i += 2;
        b = i;
      };
      while (a0 < int64_t(w)) {
        const TModeEntry& m = tables.modes[in.Peek(kModeBits)];
        if (m.mode == mBad || m.mode == mExt || in.AtEnd()) {
          ok = false;
          break;
        }
        in.Skip(m.length);
        findB1();
        const int64_t b1 = reference_[b], b2 = reference_[b + 1];
        if (m.mode == mPass) {
          // Pass mode moves a0 to b2 without changing colour.
          a0 = b2;
          continue;
        }
        if (m.mode == mHorizontal) {
          const int64_t r1 = readRun(white);
          const int64_t r2 = r1 < 0 ? -1 : readRun(!white);
          if (r2 < 0) {
            ok = false;
            break;
          }
          // At the row's start a0 is -1, so horizontal runs count from pixel 0.
          const int64_t start = std::max<int64_t>(a0, 0);
          const int64_t a1 = std::min<int64_t>(start + r1, w), a2 = std::min<int64_t>(a1 + r2, w);
          if (a1 < int64_t(w)) change(uint32_t(a1));
          if (a2 < int64_t(w)) change(uint32_t(a2));
          a0 = a2;
          continue;
        }
        // Indexed by TMode: mVR1 to mVR3 shift b1 by +1 to +3, mVL1 to mVL3 by -1 to -3, and mV0
        // not at all. Example: mVL2 (index 8) gives a1 = b1 - 2.
        static constexpr int kShift[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
        const int64_t a1 = b1 + kShift[m.mode];
        // A vertical position left of a0 or past the width cannot be coded, so the row counts as
        // damaged.
        if (a1 < std::max<int64_t>(a0, 0) || a1 > int64_t(w)) {
          ok = false;
          break;
        }
        // A change exactly at w ends the row and is not stored.
        if (a1 < int64_t(w)) change(uint32_t(a1));
        a0 = a1;
        white = !white;
      }
    }
    // Changes at even places start black runs.
    std::memset(out, 0, size_t(rowBytes));
    // Pairs of changes bound the black runs, and an odd count lets the last one reach the width.
    // Example: w 16 with changes {3, 10, 14} sets pixels 3 to 9 and 14 to 15.
    for (size_t i = 0; i < coding_.size(); i += 2)
      SetBits(out, std::min(coding_[i], w),
              i + 1 < coding_.size() ? std::min(coding_[i + 1], w) : w);
    if (!ok) {
      // A damaged row: group 3 finds the next end of line; the others cannot go on.
      if (kind_ != fkGroup3) {
        // Counts the damaged row, whose changes up to the fault are already drawn, so that target
        // moves past it.
        ++row;
        break;
      }
      while (!in.AtEnd() && in.Peek(12) != 1) in.Skip(1);
      // A damaged row cannot serve as the reference, so the next row is coded against an all-white
      // row.
      reference_.assign({w, w, w});
      continue;
    }
    // This row's changes, ended by copies of w, become the reference for the next row.
    reference_.assign(coding_.begin(), coding_.end());
    reference_.insert(reference_.end(), {w, w, w});
    if (kind_ == fkRLE) in.AlignTo(8);
    if (kind_ == fkRLEW) in.AlignTo(16);
  }
  // Rounded up to whole bytes, but never more than were given, since Skip can count bits past the
  // data.
  const int64_t used = std::min<int64_t>((in.BitsUsed() + 7) / 8, packedSize);
  source += used;
  target += row * rowBytes;
}

// ---------------------------------------------------------------------------------------------
// LZ77

void TLZ77Decoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                          int64_t unpackedSize) {
  // Nothing is asked for, so nothing is written.
  if (unpackedSize <= 0) return;
  // With no data, the whole output reads 0.
  if (packedSize <= 0) {
    std::memset(target, 0, size_t(unpackedSize));
    return;
  }
  // Made once and kept for later strips.
  if (whole_ == nullptr) whole_ = std::make_unique<TWholeInflater>();
  size_t wholeIn = 0, wholeOut = 0;
  // On success, wholeIn and wholeOut are the bytes read and written, and the rest of the output is
  // zeroed.
  if (whole_->Inflate(source, size_t(packedSize), target, size_t(unpackedSize), wholeIn,
                      wholeOut)) {
    std::memset(target + wholeOut, 0, size_t(unpackedSize) - wholeOut);
    source += wholeIn;
    target += wholeOut;
    return;
  }
  // Damaged, cut short or longer than the output: zlib keeps what was good up to the fault.
  std::memset(target, 0, size_t(unpackedSize));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EGraphicCompression("LZ77 decoder could not start");
  int64_t inLeft = packedSize, outLeft = unpackedSize;
  int status = Z_OK;
  while (status == Z_OK && inLeft > 0 && outLeft > 0) {
    // Chunks of at most 2^30 bytes fit zlib's uInt counters; the loop moves the pointers on and
    // feeds the next chunk.
    const uInt inChunk = uInt(std::min<int64_t>(inLeft, 1 << 30));
    const uInt outChunk = uInt(std::min<int64_t>(outLeft, 1 << 30));
    z.next_in = const_cast<Bytef*>(source);
    z.avail_in = inChunk;
    z.next_out = target;
    z.avail_out = outChunk;
    status = inflate(&z, Z_NO_FLUSH);
    const int64_t read = inChunk - z.avail_in, written = outChunk - z.avail_out;
    source += read;
    target += written;
    inLeft -= read;
    outLeft -= written;
    if (status == Z_BUF_ERROR && read == 0 && written == 0) break;  // the input ends early
  }
  // Copied before inflateEnd releases the stream.
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  // Z_STREAM_END and a short input (Z_BUF_ERROR) are not errors: the output written so far is
  // kept.
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR ||
      status == Z_STREAM_ERROR)
    throw EGraphicCompression("LZ77 decoder error: " + (message.empty() ? "bad data" : message));
}

// ---------------------------------------------------------------------------------------------
// JPEG

namespace {

// The manager comes first, so libjpeg's err pointer can be cast back to the whole struct in
// JpegFail.
struct TJpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return: the message is formatted, then control jumps back to
// Decode's setjmp.
void JpegFail(j_common_ptr info) {
  auto* failure = reinterpret_cast<TJpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// Warnings and trace messages are dropped.
void JpegQuiet(j_common_ptr, int) {}

}  // namespace

void TTIFFJPEGDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                              int64_t unpackedSize) {
  if (packedSize <= 0 || unpackedSize <= 0) return;
  jpeg_decompress_struct info{};
  TJpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegFail;
  failure.manager.emit_message = JpegQuiet;
  // Nothing with a destructor lives between the jump and its target.
  volatile int64_t written = 0;
  bool failed = false;
  if (setjmp(failure.jump) != 0) {
    failed = true;
  } else {
    jpeg_create_decompress(&info);
    // Reading a tables-only stream with require_image FALSE loads the quantisation and Huffman
    // tables, which the strip's own stream then uses.
    if (!tables_.empty()) {
      jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(tables_.data()),
                   static_cast<unsigned long>(tables_.size()));
      jpeg_read_header(&info, FALSE);
    }
    jpeg_mem_src(&info, source, static_cast<unsigned long>(packedSize));
    jpeg_read_header(&info, TRUE);
    if (info.num_components == 3) {
      // Declaring the stored colour space RGB as well makes libjpeg pass the three samples through
      // unconverted.
      if (!convertYCbCr_) info.jpeg_color_space = JCS_RGB;  // samples stored as they are
      info.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&info);
    // Kept for OutputComponents, so that the caller can check it against the layout's sample
    // count.
    components_ = info.output_components;
    const int64_t rowBytes = int64_t(info.output_width) * info.output_components;
    // Only whole rows that fit in unpackedSize are written; the rest stays as the caller set it.
    while (info.output_scanline < info.output_height && written + rowBytes <= unpackedSize) {
      JSAMPROW row = target + written;
      if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
      written = written + rowBytes;
    }
    // Abort rather than finish, so that rows left unread are not treated as an error.
    jpeg_abort_decompress(&info);
  }
  // Runs on both paths, including after a longjmp.
  jpeg_destroy_decompress(&info);
  if (failed) throw EGraphicCompression(std::string("JPEG decoder error: ") + failure.message);
  // The whole packed strip counts as consumed.
  source += packedSize;
  target += written;
}

// ---------------------------------------------------------------------------------------------
// ThunderScan

void TThunderDecoder::Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                             int64_t unpackedSize) {
  // Indexed by a 2-bit delta code; code 2 adds no pixel.
  static constexpr int kTwoBit[4] = {0, 1, 0, -1};                  // 2: no pixel
  static constexpr int kThreeBit[8] = {0, 1, 2, 3, 0, -3, -2, -1};  // 4: no pixel
  // Two 4-bit pixels a byte, rounded up; a width of 0 writes nothing.
  const int64_t rowBytes = (int64_t(width_) + 1) / 2;
  if (rowBytes == 0) return;
  const int64_t rows = unpackedSize / rowBytes;
  const uint8_t* in = source;
  const uint8_t* end = source + std::max<int64_t>(packedSize, 0);
  int64_t row = 0;
  for (; row < rows && in < end; ++row) {
    uint8_t* out = target + row * rowBytes;
    std::memset(out, 0, size_t(rowBytes));
    uint32_t x = 0;
    int last = 0;
    // An even x goes in the high half of its byte and an odd x in the low half, so x 3 lands in
    // the low half of out[1]; pixels past the width are dropped.
    auto put = [&](int v) {
      if (x >= width_) return;
      out[x >> 1] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4));
      ++x;
    };
    while (x < width_ && in < end) {
      const uint8_t b = *in++;
      switch (b & 0xC0) {
        // The low six bits give the count, 0 to 63.
        case 0x00:  // a run of the last pixel
          for (int n = b & 0x3F; n > 0 && x < width_; --n) put(last);
          break;
        case 0x40:  // three 2-bit deltas
          // Deltas are read from the high bits down, each added to the last pixel modulo 16; for
          // example, last 15 plus delta 1 gives 0.
          for (int shift = 4; shift >= 0; shift -= 2) {
            const int d = (b >> shift) & 3;
            if (d == 2) continue;
            last = (last + kTwoBit[d]) & 15;
            put(last);
          }
          break;
        case 0x80:  // two 3-bit deltas
          for (int shift = 3; shift >= 0; shift -= 3) {
            const int d = (b >> shift) & 7;
            if (d == 4) continue;
            last = (last + kThreeBit[d]) & 15;
            put(last);
          }
          break;
        // Both top bits set: the low four bits are the pixel itself.
        default:  // a raw pixel
          last = b & 15;
          put(last);
      }
    }
  }
  // source moves past every byte read; target moves past every row begun, including a row cut
  // short when the data ran out.
  source = in;
  target += row * rowBytes;
}

}  // namespace kv::imaging
