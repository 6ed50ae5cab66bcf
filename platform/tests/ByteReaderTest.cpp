// The bounded byte reader: numbers of each width in each byte order, ranges nested in ranges
// that stop at their end, a parent that resumes after its child, and limits at and past their
// value; over memory and over a stream alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ByteReader.h"
#include "platform/tests/FaultStream.h"

namespace kv {
namespace {

// Faults come back as these, so that a test can tell them apart.
struct TSeenFault {
  // Kept apart from Context so a test can check both the fault's kind and the context the rules
  // passed in; FaultOf joins them into one string.
  TByteFault Fault;
  std::string Context;
};
// The raiser every test reader gets through Rules: it throws, so a faulting read never returns,
// and a null context becomes an empty string.
[[noreturn]] void RaiseSeen(TByteFault fault, const void* context) {
  throw TSeenFault{fault, context != nullptr ? static_cast<const char*>(context) : ""};
}

// What running `read` gives: "" or the fault's number and context.
std::string FaultOf(const std::function<void()>& read) {
  try {
    read();
    return "";
  } catch (const TSeenFault& f) {
    return "fault " + std::to_string(int(f.Fault)) + " " + f.Context;
  }
}
// Makes the same text as FaultOf; the default context matches the one Rules passes, so an expected
// fault is written as Fault(kind).
std::string Fault(TByteFault f, const char* context = "ctx") {
  return "fault " + std::to_string(int(f)) + " " + context;
}

// The same bytes as memory and as a stream: every case runs over both.
class TSource {
 public:
  TSource(std::string bytes, bool overStream) : bytes_(std::move(bytes)) {
    if (overStream) stream_ = std::make_unique<TStringStream>(bytes_);
  }
  // A source with a stream gives a reader over the whole stream, otherwise one over bytes_; each
  // test keeps its source alive as long as the reader.
  std::unique_ptr<TByteReader> Reader(const TByteRules& rules) {
    if (stream_) return std::make_unique<TByteReader>(*stream_, rules);
    return std::make_unique<TByteReader>(bytes_.data(), bytes_.size(), rules);
  }
  TStringStream* Stream() { return stream_.get(); }

 private:
  std::string bytes_;
  std::unique_ptr<TStringStream> stream_;
};

// The defaults are the largest values of their types, so range size and nesting depth are
// unbounded unless a test passes its own limits.
TByteRules Rules(std::uint64_t maxRange = UINT64_MAX, int maxDepth = INT_MAX) {
  return {&RaiseSeen, "ctx", maxRange, maxDepth};
}

// The length is given because the bytes hold zeros, which would end a plain C string early; the
// last four, read big-endian, are the float 1.0.
const std::string kBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x3F\x80\x00\x00", 12);

TEST(ByteReaderTest, ReadsEachWidthInEachByteOrder) {
  struct Case {
    const char* name;
    std::function<std::uint64_t(TByteReader&)> read;
    std::uint64_t value;
    std::uint64_t after;
  };
  // Each value is widened to 64 bits so one table holds every width, and after is the offset the
  // read leaves. I16LE gives 0x0201, which is positive, so no sign shows.
  const Case cases[] = {
      {"U8", [](TByteReader& r) { return r.U8(); }, 0x01, 1},
      {"U16LE", [](TByteReader& r) { return r.U16LE(); }, 0x0201, 2},
      {"U16BE", [](TByteReader& r) { return r.U16BE(); }, 0x0102, 2},
      {"U32LE", [](TByteReader& r) { return r.U32LE(); }, 0x04030201, 4},
      {"U32BE", [](TByteReader& r) { return r.U32BE(); }, 0x01020304, 4},
      {"U64LE", [](TByteReader& r) { return r.U64LE(); }, 0x0807060504030201, 8},
      {"U64BE", [](TByteReader& r) { return r.U64BE(); }, 0x0102030405060708, 8},
      {"U16 named big", [](TByteReader& r) { return r.U16(true); }, 0x0102, 2},
      {"U32 named little", [](TByteReader& r) { return r.U32(false); }, 0x04030201, 4},
      {"I16LE", [](TByteReader& r) { return std::uint64_t(std::int64_t(r.I16LE())); }, 0x0201, 2},
      {"F32BE at 8",
       [](TByteReader& r) {
         r.Skip(8);
         return std::uint64_t(r.F32BE());
       },
       1, 12},
      {"F32LE at 8 is not 1",
       [](TByteReader& r) {
         // Little-endian, the same four bytes are 0x0000803F, a tiny number, so the comparison
         // yields 0.
         r.Skip(8);
         return std::uint64_t(r.F32LE() == 1.0f);
       },
       0, 12},
  };
  // A fresh source per case, so each read starts at offset 0 and no stream position carries over
  // from the case before.
  for (bool overStream : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (overStream ? " over a stream" : " over memory"));
      TSource source(kBytes, overStream);
      std::unique_ptr<TByteReader> r = source.Reader(Rules());
      EXPECT_EQ(c.read(*r), c.value);
      EXPECT_EQ(r->Offset(), c.after);
    }
  }
  // These helpers read from a plain pointer with no reader: 0xFFFE taken as a signed 16-bit value
  // is -2.
  EXPECT_EQ(std::int16_t(LoadU16BE("\xFF\xFE")), -2);
  EXPECT_EQ(LoadF64BE("\x3F\xF0\0\0\0\0\0\0"), 1.0);
  EXPECT_EQ(LoadF64LE("\0\0\0\0\0\0\xF0\x3F"), 1.0);
}

TEST(ByteReaderTest, RangesStopAtTheirEndAndParentsResumeAfterThem) {
  struct Case {
    const char* name;
    std::function<std::string(TByteReader&)> read;
    std::string result;  // what the reads gave, or the fault
  };
  const Case cases[] = {
      {"a read up to the end", [](TByteReader& r) { return r.Bytes(12).substr(11); },
       std::string(1, '\0')},
      {"a read one past the end", [](TByteReader& r) { return r.Bytes(13); },
       Fault(TByteFault::kPastEnd)},
      {"a run of numbers up to the end",
       [](TByteReader& r) {
         // Three words take exactly the 12 bytes: run[0] is 0x04030201 = 67305985, and run[2] is
         // 3F 80 00 00 read little-endian, 0x803F = 32831.
         std::uint32_t run[3] = {};
         r.U32LEs(run, 3);
         return std::to_string(run[0]) + " " + std::to_string(run[2]);
       },
       "67305985 32831"},
      {"a run of numbers one past the end",
       [](TByteReader& r) {
         std::uint32_t run[4] = {};
         r.U32LEs(run, 4);
         return std::string();
       },
       Fault(TByteFault::kPastEnd)},
      {"a skip past the end",
       [](TByteReader& r) {
         r.Skip(10);
         return std::to_string(r.U32LE());
       },
       Fault(TByteFault::kPastEnd)},
      {"a seek to the end and one past",
       [](TByteReader& r) {
         r.Seek(12);
         r.Seek(13);
         return std::string();
       },
       Fault(TByteFault::kPastEnd)},
      {"a nested range at its parent's end",
       [](TByteReader& r) {
         r.Skip(4);
         // The child covers offsets 4 to 11. U32BE gives 0x05060708 = 84281096 and leaves 4 in the
         // child, while the parent already has 0 left: taking a range moves the parent past all of
         // it.
         TByteReader chunk = r.Sub(8);
         const std::uint32_t value = chunk.U32BE();
         return std::to_string(value) + " " + std::to_string(chunk.Left()) + " " +
                std::to_string(r.Left());
       },
       "84281096 4 0"},
      {"a nested range one past its parent's end",
       [](TByteReader& r) {
         r.Skip(4);
         return std::to_string(r.Sub(9).Size());
       },
       Fault(TByteFault::kPastEnd)},
      {"a child cannot read past its own end",
       [](TByteReader& r) {
         TByteReader chunk = r.Sub(3);
         chunk.U16LE();
         return std::to_string(chunk.U16LE());
       },
       Fault(TByteFault::kPastEnd)},
      {"a grandchild is bounded by its parent",
       [](TByteReader& r) {
         TByteReader chunk = r.Sub(6);
         TByteReader inner = chunk.Sub(4);
         // After the grandchild takes 4, the child of 6 has only 2 left, so asking it for 3
         // faults.
         return std::to_string(inner.U32LE()) + " " + std::to_string(chunk.Sub(3).Size());
       },
       Fault(TByteFault::kPastEnd)},
      {"the parent resumes after a child it read part of",
       [](TByteReader& r) {
         std::string seen;
         {
           // Only one of the child's four bytes is read, yet the parent goes on at offset 4 (value
           // 5) and ends at 5.
           TByteReader chunk = r.Sub(4);
           seen = std::to_string(chunk.U8());
         }
         seen += " " + std::to_string(r.U8());
         return seen + " " + std::to_string(r.Offset());
       },
       "1 5 5"},
      {"parent and child read in turn",
       [](TByteReader& r) {
         TByteReader chunk = r.Sub(4);
         const int a = chunk.U8();
         // The parent is already past the child's range, so it reads 5 while the child goes on to
         // its own second byte, 2; the same result over a stream shows each reader keeps its own
         // place.
         const int b = r.U8();
         const int c = chunk.U8();
         return std::to_string(a) + std::to_string(b) + std::to_string(c);
       },
       "152"},
      {"a string ended in the range",
       [](TByteReader& r) {
         r.Skip(9);
         const std::string s = r.ZString();
         return std::to_string(s.size()) + " " + std::to_string(r.Offset());
       },
       "1 11"},
      {"a string without its end in the range",
       [](TByteReader& r) {
         TByteReader chunk = r.Sub(10);
         return chunk.ZString();
       },
       Fault(TByteFault::kPastEnd)},
      {"a count of items that fits and one that does not",
       [](TByteReader& r) {
         // Fits tells whether count items of a size fit in what is left: 3×4 and 4×3 are exactly
         // 12, UINT64_MAX×2 overflows and does not fit, and 5 items of size 0 take nothing.
         return std::to_string(r.Fits(3, 4)) + std::to_string(r.Fits(4, 3)) +
                std::to_string(r.Fits(UINT64_MAX, 2)) + std::to_string(r.Fits(5, 0));
       },
       "1101"},
  };
  for (bool overStream : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (overStream ? " over a stream" : " over memory"));
      TSource source(kBytes, overStream);
      std::unique_ptr<TByteReader> r = source.Reader(Rules());
      std::string result;
      // result is set only when no fault is thrown, so the text compared is either the fault or
      // what the reads gave.
      const std::string fault = FaultOf([&] { result = c.read(*r); });
      EXPECT_EQ(fault.empty() ? result : fault, c.result);
    }
  }
}

TEST(ByteReaderTest, LimitsHoldAtTheirValueAndFaultPastIt) {
  // Limits small enough that a range of 5 faults for its size though 12 bytes are left, and a
  // third level of nesting faults for its depth.
  static constexpr std::uint64_t kLargest = 4;
  static constexpr int kDeepest = 2;
  struct Case {
    const char* name;
    std::function<void(TByteReader&)> read;
    std::string fault;
  };
  const Case cases[] = {
      {"a range of the largest size", [](TByteReader& r) { r.Sub(kLargest); }, ""},
      {"a range one past the largest", [](TByteReader& r) { r.Sub(kLargest + 1); },
       Fault(TByteFault::kTooLarge)},
      {"nesting at the deepest",
       [](TByteReader& r) {
         TByteReader one = r.Sub(3);
         TByteReader two = one.Sub(2);
         EXPECT_EQ(two.Depth(), kDeepest);
       },
       ""},
      {"nesting one past the deepest",
       [](TByteReader& r) {
         TByteReader one = r.Sub(3);
         TByteReader two = one.Sub(2);
         two.Sub(1);
       },
       Fault(TByteFault::kTooDeep)},
      {"a count at its limit", [](TByteReader& r) { EXPECT_EQ(r.Count(7, 7), 7u); }, ""},
      {"a count past its limit", [](TByteReader& r) { r.Count(8, 7); },
       Fault(TByteFault::kTooMany)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSource source(kBytes, false);
    std::unique_ptr<TByteReader> r = source.Reader(Rules(kLargest, kDeepest));
    EXPECT_EQ(FaultOf([&] { c.read(*r); }), c.fault);
  }
}

TEST(ByteReaderTest, StreamRangesKeepTheStreamInStep) {
  TStringStream stream(kBytes);
  stream.SetPosition(2);
  // A range over the stream's middle, and one whose end passes the stream's.
  TByteReader middle(stream, 4, 8, Rules());
  // The range is read from offset 4 although the stream stood at 2, and after four bytes the
  // stream is at 8, in step with the reader.
  EXPECT_EQ(middle.U32BE(), 0x05060708u);
  EXPECT_EQ(stream.Position(), 8);
  // A range of 13 from offset 4 would end at 17, past the stream's 12 bytes, so the fault comes as
  // the reader is made.
  EXPECT_EQ(FaultOf([&] { TByteReader past(stream, 4, 13, Rules()); }),
            Fault(TByteFault::kPastEnd));

  // Code that moves the stream between reads: the reader seeks back, or takes up the move.
  TByteReader r(stream, 0, 12, Rules());
  EXPECT_EQ(r.U8(), 1);
  // Without Follow, moving the stream does not move the reader: the next read goes back to its
  // offset 1 and gives 2, not the byte at 9.
  r.HandOver().SetPosition(9);
  EXPECT_EQ(r.U8(), 2);
  r.HandOver().SetPosition(9);
  // Follow makes the stream's position 9 the reader's own, so the next byte read is 0x80.
  r.Follow();
  EXPECT_EQ(r.U8(), 0x80);
  EXPECT_EQ(r.PeekU8(), 0);
  EXPECT_EQ(stream.Position(), 10);  // a peeked byte stays in the stream too

  // A skipped range is not read from the stream.
  TByteReader s(stream, 0, 12, Rules());
  s.Skip(11);
  EXPECT_EQ(s.U8(), 0);
  EXPECT_EQ(stream.Position(), 12);
}

TEST(ByteReaderTest, AStreamThatFailsIsAFaultOrItsOwnError) {
  TStringStream inner(kBytes);
  TFaultStream shortStream(inner, 2, TFaultStream::fkShort);
  TByteReader r(shortStream, Rules());
  EXPECT_EQ(r.U16LE(), 0x0201);
  // The fault stream gives only two bytes; the second read comes up short, which the reader
  // reports as kShortRead through the raiser.
  EXPECT_EQ(FaultOf([&] { r.U16LE(); }), Fault(TByteFault::kShortRead));

  // The first reader left the inner stream at 2, so it is put back at the start before being
  // wrapped again.
  inner.SetPosition(0);
  TFaultStream raising(inner, 1);
  TByteReader q(raising, Rules());
  // This stream throws its own EReadError, which reaches the caller as it is rather than as a
  // fault through the raiser.
  EXPECT_THROW(q.U8(), EReadError);
}

TEST(ByteReaderTest, WithoutARaiserAFaultIsTheStreamReadError) {
  TByteReader r(kBytes.data(), 2);
  try {
    // Two bytes cannot hold a 32-bit number, and with no rules given the fault is thrown as an
    // EReadError with that message.
    r.U32LE();
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
}

}  // namespace
}  // namespace kv
