// The byte writer: numbers of each width in each byte order, read back by the bounded reader;
// runs of numbers; numbers put back at offsets written before, and never past them.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace kv {
namespace {

// Each case holds a write, the exact bytes it must produce and a read that must take them back.
// The read runs on the writer's own bytes and AtEnd must then hold, so the reader consumes exactly
// as many bytes as were written. For example, U32LE(0x01020304) gives 04 03 02 01, and a reader
// that took two or eight bytes would fail.
TEST(ByteWriterTest, WritesEachWidthInEachByteOrderAsTheReaderReadsIt) {
  // std::function lets every case hold a lambda of its own type in one array.
  struct Case {
    const char* name;
    std::function<void(TByteWriter&)> write;
    std::string bytes;
    std::function<bool(TByteReader&)> readsBack;
  };
  // Expected bytes that contain zeros are built with an explicit length, since a plain literal
  // would stop at the first zero byte.
  const Case cases[] = {
      {"U8", [](TByteWriter& w) { w.U8(0x81); }, "\x81",
       [](TByteReader& r) { return r.U8() == 0x81; }},
      {"U16LE", [](TByteWriter& w) { w.U16LE(0x0102); }, "\x02\x01",
       [](TByteReader& r) { return r.U16LE() == 0x0102; }},
      {"U16BE", [](TByteWriter& w) { w.U16BE(0x0102); }, "\x01\x02",
       [](TByteReader& r) { return r.U16BE() == 0x0102; }},
      {"U32LE", [](TByteWriter& w) { w.U32LE(0x01020304); }, "\x04\x03\x02\x01",
       [](TByteReader& r) { return r.U32LE() == 0x01020304; }},
      {"U32BE", [](TByteWriter& w) { w.U32BE(0x01020304); }, "\x01\x02\x03\x04",
       [](TByteReader& r) { return r.U32BE() == 0x01020304; }},
      {"U64LE", [](TByteWriter& w) { w.U64LE(0x0102030405060708); },
       "\x08\x07\x06\x05\x04\x03\x02\x01",
       [](TByteReader& r) { return r.U64LE() == 0x0102030405060708; }},
      {"U64BE", [](TByteWriter& w) { w.U64BE(0x0102030405060708); },
       "\x01\x02\x03\x04\x05\x06\x07\x08",
       [](TByteReader& r) { return r.U64BE() == 0x0102030405060708; }},
      {"I16LE -2", [](TByteWriter& w) { w.I16LE(-2); }, "\xFE\xFF",
       [](TByteReader& r) { return r.I16LE() == -2; }},
      {"I32BE -2", [](TByteWriter& w) { w.I32BE(-2); }, "\xFF\xFF\xFF\xFE",
       [](TByteReader& r) { return r.I32BE() == -2; }},
      {"F32LE 1", [](TByteWriter& w) { w.F32LE(1.0f); }, std::string("\0\0\x80\x3F", 4),
       [](TByteReader& r) { return r.F32LE() == 1.0f; }},
      {"F32BE 1", [](TByteWriter& w) { w.F32BE(1.0f); }, std::string("\x3F\x80\0\0", 4),
       [](TByteReader& r) { return r.F32BE() == 1.0f; }},
      {"F64LE 1", [](TByteWriter& w) { w.F64LE(1.0); }, std::string("\0\0\0\0\0\0\xF0\x3F", 8),
       [](TByteReader& r) { return r.F64LE() == 1.0; }},
      {"F64BE -0.5", [](TByteWriter& w) { w.F64BE(-0.5); }, std::string("\xBF\xE0\0\0\0\0\0\0", 8),
       [](TByteReader& r) { return r.F64BE() == -0.5; }},
      {"U16 named big", [](TByteWriter& w) { w.U16(0x0102, true); }, "\x01\x02",
       [](TByteReader& r) { return r.U16(true) == 0x0102; }},
      {"U32 named little", [](TByteWriter& w) { w.U32(0x01020304, false); }, "\x04\x03\x02\x01",
       [](TByteReader& r) { return r.U32(false) == 0x01020304; }},
      {"a run of U32LE",
       [](TByteWriter& w) {
         // The second value's bytes differ from the first's, so a swap inside a value or between
         // values shows. 0xA0B0C0D0 little-endian is D0 C0 B0 A0, placed after the first value's
         // four bytes.
         const std::uint32_t run[2] = {0x01020304, 0xA0B0C0D0};
         w.U32LEs(run, 2);
       },
       "\x04\x03\x02\x01\xD0\xC0\xB0\xA0",
       [](TByteReader& r) {
         // Zero-filled, so a read that stores nothing cannot pass on leftover values.
         std::uint32_t run[2] = {};
         r.U32LEs(run, 2);
         return run[0] == 0x01020304 && run[1] == 0xA0B0C0D0;
       }},
      {"a zero-terminated string", [](TByteWriter& w) { w.ZString("arm"); },
       std::string("arm\0", 4), [](TByteReader& r) { return r.ZString() == "arm"; }},
      {"raw bytes and zeros",
       [](TByteWriter& w) {
         // Raw writes the string's bytes with no terminator, unlike ZString. Zeros(2) then adds
         // the two zero bytes, for four in all.
         w.Raw("ab");
         w.Zeros(2);
       },
       std::string("ab\0\0", 4),
       [](TByteReader& r) { return r.Bytes(4) == std::string("ab\0\0", 4); }},
  };
  for (const Case& c : cases) {
    // Tags any failure in this iteration with the case's name.
    SCOPED_TRACE(c.name);
    // A fresh writer per case, so every case starts from zero bytes.
    TByteWriter w;
    c.write(w);
    EXPECT_EQ(w.Bytes(), c.bytes);
    // Size must agree with the length of Bytes.
    EXPECT_EQ(w.Size(), c.bytes.size());
    TByteReader r(w.Bytes().data(), w.Size());
    EXPECT_TRUE(c.readsBack(r));
    // Fails if the read took fewer bytes than the write produced.
    EXPECT_TRUE(r.AtEnd());
  }
}

// A number stored in place in the order a file names for itself reads back in that order.
TEST(ByteWriterTest, StoresInPlaceInTheByteOrderNamed) {
  struct Case {
    bool bigEndian;
    const char* bytes;
  };
  // Each case gives the expected bytes for one byte order of 0x0102.
  for (const Case c : {Case{false, "\x02\x01"}, Case{true, "\x01\x02"}}) {
    SCOPED_TRACE(c.bigEndian);
    // StoreU16 writes into plain memory rather than into a writer; the buffer starts zeroed.
    char place[2] = {};
    StoreU16(place, 0x0102, c.bigEndian);
    EXPECT_EQ(std::string(place, 2), c.bytes);
    // LoadU16 with the same flag must undo StoreU16.
    EXPECT_EQ(LoadU16(place, c.bigEndian), 0x0102);
  }
}

// A length reserved before the bytes it counts is filled in afterwards, in either byte order;
// a number put where nothing was written yet is refused and changes nothing.
TEST(ByteWriterTest, NumbersPutBackOnlyWhereBytesWereWritten) {
  TByteWriter w;
  w.U16LE(0x4D4D);
  // The offset of the length about to be reserved: 2, after the two-byte U16LE.
  const std::size_t size = w.Size();
  // Reserves four bytes at offsets 2 to 5 to be filled in later.
  w.U32LE(0);
  w.Raw("data");
  // Size is now 10 (2 + 4 + 4), so the stored length counts the whole buffer. It goes in as 0A 00
  // 00 00.
  w.U32LEAt(size, std::uint32_t(w.Size()));
  EXPECT_EQ(w.Bytes(), std::string("\x4D\x4D\x0A\0\0\0data", 10));
  // Offsets 6 to 9 are the last four bytes, so a put ending exactly at Size is allowed. It
  // overwrites "data" big-endian with the bytes 0x61 to 0x64.
  w.U32BEAt(6, 0x61626364);
  EXPECT_EQ(w.Bytes().substr(6), "abcd");
  // The signed put stores -1 as four FF bytes over the earlier length.
  w.I32LEAt(2, -1);
  EXPECT_EQ(w.Bytes().substr(2, 4), "\xFF\xFF\xFF\xFF");

  const std::string before = w.Bytes();
  // Offset 7 would end at 11, past the 10 bytes written, and 10 would start at the end. size_t(-1)
  // plus 4 wraps round to 3 in unsigned arithmetic, so that case needs a bound check that cannot
  // overflow.
  for (const std::size_t at : {std::size_t(7), std::size_t(10), std::size_t(-1)}) {
    SCOPED_TRACE(at);
    EXPECT_THROW(w.U32LEAt(at, 1), std::out_of_range);
    // A refused put must leave every byte unchanged, with no partial write.
    EXPECT_EQ(w.Bytes(), before);
  }

  // Taken, the bytes leave an empty writer; cleared, it starts again.
  EXPECT_EQ(w.Take(), before);
  // Take hands over the bytes and leaves the writer with none.
  EXPECT_EQ(w.Size(), 0u);
  w.U8(1);
  // Clear drops the byte 1, so only 2 remains.
  w.Clear();
  w.U8(2);
  EXPECT_EQ(w.Bytes(), "\x02");
  // A writer built from a string starts with its bytes, and later writes append after them.
  TByteWriter after(std::string("ab"));
  after.U8('c');
  EXPECT_EQ(after.Bytes(), "abc");
}

}  // namespace
}  // namespace kv
