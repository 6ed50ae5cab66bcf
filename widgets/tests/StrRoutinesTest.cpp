// The move and search variants against plain results, the selection and the upper-case table.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cp1256.h"
#include "widgets/StrRoutines.h"

namespace kv::widgets {
namespace {

struct MoveVariant {
  const char* name;
  void (*move)(const void*, void*, int);
};
const MoveVariant kMoves[] = {
    {"plain", MovePlain},
    {"mmx", MoveMMX},
    {"sse", MoveSSE},
    {"sse-stream", [](const void* s, void* d, int n) { MoveSSEWithLimit(s, d, n, 0); }},
    {"sse-cached", [](const void* s, void* d, int n) { MoveSSEWithLimit(s, d, n, INT32_MIN); }},
    {"wide", MoveWide},
    {"slot", Move},
};

TEST(StrRoutinesTest, MoveEqualsACopyThroughASeparateBuffer) {
  std::vector<int> counts;
  for (int n = 0; n <= 40; ++n) counts.push_back(n);
  for (int n : {68, 69, 72, 127, 128, 129, 1023, 1024, 2047, 2048, 2049, 4100, 100000})
    counts.push_back(n);
  constexpr int kSlack = 17 + 16 + 8;
  for (const MoveVariant& v : kMoves) {
    for (int n : counts) {
      // One buffer per count; sizes, overlaps and alignments vary inside it. The whole buffer
      // is compared, so a write outside the destination shows as well as a wrong byte.
      const std::size_t size = std::size_t(n) + 2 * kSlack;
      std::vector<unsigned char> buf(size), expected(size), temp(std::size_t(n) + 1);
      for (int align = 0; align < 16; ++align) {
        if (n == 100000 && align % 5 != 0) continue;  // the big count at a few alignments
        for (int overlap = -17; overlap <= 17; ++overlap) {
          for (std::size_t i = 0; i < size; ++i) buf[i] = (unsigned char)(i * 7 + 3 + n);
          expected = buf;
          const std::size_t src = std::size_t(17 + align);
          const std::size_t dst = std::size_t(std::ptrdiff_t(src) + overlap);
          if (n > 0) {
            std::memcpy(temp.data(), buf.data() + src, std::size_t(n));
            std::memcpy(expected.data() + dst, temp.data(), std::size_t(n));
          }
          v.move(buf.data() + src, buf.data() + dst, n);
          if (buf != expected) {
            ADD_FAILURE() << v.name << " count " << n << " align " << align << " overlap "
                          << overlap;
            return;
          }
        }
      }
    }
  }
}

TEST(StrRoutinesTest, MoveBetweenSeparateBuffers) {
  // Ranges apart from each other take the streaming path of the large move.
  for (const MoveVariant& v : kMoves) {
    for (int n : {2047, 2048, 2049, 4100, 100000}) {
      for (int srcAlign = 0; srcAlign < 16; srcAlign += 3) {
        for (int dstAlign = 0; dstAlign < 64; dstAlign += 7) {
          std::vector<unsigned char> src(std::size_t(n) + 16), dst(std::size_t(n) + 128, 0xEE);
          for (std::size_t i = 0; i < src.size(); ++i) src[i] = (unsigned char)(i * 13 + n);
          std::vector<unsigned char> expected = dst;
          std::memcpy(expected.data() + dstAlign, src.data() + srcAlign, std::size_t(n));
          v.move(src.data() + srcAlign, dst.data() + dstAlign, n);
          if (dst != expected) {
            ADD_FAILURE() << v.name << " count " << n << " source " << srcAlign << " dest "
                          << dstAlign;
            return;
          }
        }
      }
    }
  }
}

TEST(StrRoutinesTest, WideMoveFarBeyondTheCachesStreamsRangesApartAndCopiesOverlapsWhole) {
  // Past sixteen times the large-move limit (8 bytes a unit), or 8 MiB when no L2 is known.
  const std::size_t far =
      LargeMoveLimit() != 0 ? std::size_t(-std::int64_t(LargeMoveLimit())) * 16 * 8 : 8u << 20;
  const std::size_t n = far + 4100;
  std::vector<unsigned char> buf(2 * n + 256);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = (unsigned char)(i * 13 + i / 251);
  const std::vector<unsigned char> original = buf;
  struct Case {
    const char* name;
    std::size_t src, dst;
  } cases[] = {{"apart", 5, n + 97}, {"overlapping up", 3, 4}, {"overlapping down", 40, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buf = original;
    std::vector<unsigned char> expected = original;
    std::memmove(expected.data() + c.dst, original.data() + c.src, n);
    MoveWide(buf.data() + c.src, buf.data() + c.dst, int(n));
    EXPECT_TRUE(buf == expected);
  }
}

TEST(StrRoutinesTest, MoveOfANegativeCountDoesNothing) {
  for (const MoveVariant& v : kMoves) {
    char a[8] = "abcdefg", b[8] = "1234567";
    v.move(a, b, -5);
    EXPECT_STREQ(b, "1234567") << v.name;
  }
}

TEST(StrRoutinesTest, LargeMoveLimitIsHalfTheL2InEightByteUnits) {
  EXPECT_EQ(LargeMoveLimitFor(0), 0);  // unknown: every large SSE move bypasses the cache
  EXPECT_EQ(LargeMoveLimitFor(512), -32768);
  EXPECT_EQ(LargeMoveLimit(), LargeMoveLimitFor(ProcessorRecord().Info.L2CacheSize));
}

// Exact heap copies, so that a read past either end is caught by the address sanitizer.
class Exact {
 public:
  explicit Exact(std::string_view s) : data_(new char[s.size() + 1]), size_(s.size()) {
    std::memcpy(data_.get() + 1, s.data(), s.size());
  }
  std::string_view view() const { return {data_.get() + 1, size_}; }

 private:
  std::unique_ptr<char[]> data_;  // one byte before the text, none after it
  std::size_t size_;
};

struct SearchVariant {
  const char* name;
  int (*pos)(std::string_view, std::string_view);
  int (*charPos)(char, std::string_view);
};
// Every variant this processor can run.
const std::vector<SearchVariant> kSearches = [] {
  std::vector<SearchVariant> v = {{"plain", PosPlain, CharPosPlain}, {"mmx", PosMMX, CharPosMMX},
                                  {"sse", PosSSE, CharPosSSE},       {"sse2", PosSSE2, CharPosSSE2},
                                  {"wide", PosSSE2, CharPosWide},    {"slot", Pos, CharPos}};
  if (HaveVectors64()) v.push_back({"512", Pos512, CharPos512});
  return v;
}();

TEST(StrRoutinesTest, PosCases) {
  const std::string sixteen = "0123456789abcdef";
  const std::string longText = std::string(40, 'x') + "needle" + std::string(40, 'x') + "needle";
  struct Case {
    std::string sub, s;
    int expected;
  } cases[] = {
      {"", "abc", 0},
      {"a", "", 0},
      {"", "", 0},
      {"a", "ba", 2},
      {"abc", "ab", 0},
      {"ab", "ab", 1},
      {"fg", sixteen + "ghij", 16},  // across a 16-byte boundary
      {"789abcdefghi", sixteen + "ghij", 8},
      {"needle", longText, 41},
      {"needlf", longText, 0},
      {"xn", longText, 40},
      {"aab", std::string(100, 'a') + "b", 99},
      {"\xC7\xE1", "\xE3\xD1\xCD\xC8\xC7 \xC7\xE1\xD9\xC7\xE1\xE3", 7},
      {std::string("a\0b", 3), std::string("xxa\0ba", 6), 3},
  };
  for (const SearchVariant& v : kSearches) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(v.name) + " \"" + c.sub + "\" in \"" + c.s + "\"");
      Exact sub(c.sub), s(c.s);
      EXPECT_EQ(v.pos(sub.view(), s.view()), c.expected);
    }
  }
}

TEST(StrRoutinesTest, PosFindsThePatternAtTheEndOfEveryLength) {
  for (const SearchVariant& v : kSearches) {
    for (std::size_t m : {2u, 3u, 12u}) {
      for (std::size_t n = m; n <= 70; ++n) {
        std::string text(n, 'a');
        std::string sub(m, 'a');
        sub.back() = 'b';
        text.replace(n - m, m, sub);
        Exact e(text), se(sub);
        ASSERT_EQ(v.pos(se.view(), e.view()), int(n - m + 1)) << v.name << " " << m << " " << n;
        text.back() = 'c';
        Exact absent(text);
        ASSERT_EQ(v.pos(se.view(), absent.view()), 0) << v.name << " " << m << " " << n;
      }
    }
  }
}

// The block searches flag candidates by a few of the pattern's characters and compare the rest
// of each: texts full of decoys that pass the flags (all but one middle character, or all but
// the last for short patterns) and fail the comparison, of every length up to some 300 bytes
// (the 16-, 64- and 128-candidate steps and their tails), the pattern at the start, inside and
// at the end, or absent.
TEST(StrRoutinesTest, PosSkipsDecoysAtEveryLength) {
  for (const SearchVariant& v : kSearches) {
    for (std::size_t m : {2u, 3u, 5u, 12u, 70u}) {
      std::string sub(m, 'c');
      sub[0] = 'a', sub[1] = 'b', sub[m - 1] = 'd';
      std::string decoy = sub;
      decoy[m >= 4 ? m / 2 : m - 1] = 'x';
      for (std::size_t n = m; n <= 320; n += n < 160 ? 1 : 7) {
        std::string text(n, '.');
        for (std::size_t at = 1; at + m <= n; at += m + 2) text.replace(at, m, decoy);
        ASSERT_EQ(v.pos(Exact(sub).view(), Exact(text).view()), 0)
            << v.name << " " << m << " " << n;
        for (std::size_t at : {std::size_t(0), (n - m) / 3, n - m}) {
          std::string marked = text;
          marked.replace(at, m, sub);
          ASSERT_EQ(v.pos(Exact(sub).view(), Exact(marked).view()), int(at) + 1)
              << v.name << " " << m << " " << n << " " << at;
        }
      }
    }
  }
}

TEST(StrRoutinesTest, CharPosCases) {
  for (const SearchVariant& v : kSearches) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(v.charPos('a', Exact("").view()), 0);
    EXPECT_EQ(v.charPos('a', Exact("ba").view()), 2);
    EXPECT_EQ(v.charPos('q', Exact("0123456789abcdefq").view()), 17);
    EXPECT_EQ(v.charPos('\xFF', Exact(std::string(100, '\xFE') + "\xFF").view()), 101);
    EXPECT_EQ(v.charPos('\0', Exact(std::string("ab\0", 3)).view()), 3);
    // The last byte of lengths 1 to 33 (and the middle of 100), present and absent.
    for (std::size_t n = 1; n <= 100; n = n < 33 ? n + 1 : 100) {
      std::string text(n, '.');
      text.back() = 'z';
      ASSERT_EQ(v.charPos('z', Exact(text).view()), int(n)) << n;
      ASSERT_EQ(v.charPos('y', Exact(text).view()), 0) << n;
      if (n == 100) {
        text[40] = 'z';
        ASSERT_EQ(v.charPos('z', Exact(text).view()), 41);
        break;
      }
    }
    // Every length up to 600 at every start within a 64-byte line: the character at each end
    // of the range, and one in each of the four blocks that a step of 256 bytes reads together.
    std::string line(600 + 64, '.');
    for (std::size_t start = 0; start < 64; start += 7) {
      for (std::size_t n = 1; n <= 600; n += n < 80 ? 1 : 37) {
        const std::string_view text(line.data() + start, n);
        Exact e(text);
        ASSERT_EQ(v.charPos('z', e.view()), 0) << start << " " << n;
        for (std::size_t at : {std::size_t(0), n - 1, n / 5, n / 2, n * 3 / 4}) {
          std::string marked(text);
          marked[at] = 'z';
          marked[n - 1] = n - 1 == at ? 'z' : 'y';
          ASSERT_EQ(v.charPos('z', Exact(marked).view()), int(at) + 1) << start << " " << n;
        }
      }
    }
  }
}

TEST(StrRoutinesTest, SlotsAreChosenByFlags) {
  struct Case {
    TCpuInstructionFlags flags;
    bool wide;
    TMoveProc move;
    TPosProc pos;
    TCharPosProc charPos;
    bool vectors64 = false;
  } cases[] = {
      {isSSE2 | isSSE | isMMX, false, MoveSSE, PosSSE2, CharPosSSE2},
      {isSSE2, false, MoveSSE, PosSSE2, CharPosSSE2},
      {isSSE2 | isSSE | isMMX, true, MoveWide, PosSSE2, CharPosWide},
      {isSSE2 | isSSE | isMMX, true, MoveWide, Pos512, CharPos512, true},
      {isSSE | isMMX, false, MoveSSE, PosSSE, CharPosSSE},
      {isSSE | isMMX, true, MoveSSE, PosSSE, CharPosSSE},
      {isMMX, false, MoveMMX, PosMMX, CharPosMMX},
      {isFPU, false, MovePlain, PosPlain, CharPosPlain},
      {0, false, MovePlain, PosPlain, CharPosPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + (c.wide ? " wide" : ""));
    const TStrRoutineSlots slots = SelectStrRoutines(c.flags, c.wide, c.vectors64);
    EXPECT_EQ(slots.MoveSlot, c.move);
    EXPECT_EQ(slots.PosSlot, c.pos);
    EXPECT_EQ(slots.CharPosSlot, c.charPos);
  }
  const TStrRoutineSlots machine = SelectStrRoutines(ProcessorRecord().Info.InstructionFlags,
                                                     HaveWideVectors(), HaveVectors64());
  EXPECT_EQ(StrRoutineSlots().MoveSlot, machine.MoveSlot);
  EXPECT_EQ(StrRoutineSlots().PosSlot, machine.PosSlot);
  EXPECT_EQ(StrRoutineSlots().CharPosSlot, machine.CharPosSlot);
}

TEST(StrRoutinesTest, UpperTable) {
  const auto& up = UpperTable();
  for (int c = 0; c < 256; ++c) {
    if (c >= 'a' && c <= 'z') {
      EXPECT_EQ(up[std::size_t(c)], c - 32) << c;
    }
  }
  EXPECT_EQ(up['A'], 'A');
  EXPECT_EQ(up['5'], '5');
  EXPECT_EQ(up[0x9C], 0x8C);  // oe ligature: its capital is in the code page
  EXPECT_EQ(up[0xE9], 0xE9);  // e acute: its capital is not, so it stays
  EXPECT_EQ(up[0xC7], 0xC7);  // Arabic alef: no case
  EXPECT_EQ(up[0xE1], 0xE1);  // Arabic lam
  EXPECT_EQ(up, MakeUpperTable());
}

}  // namespace
}  // namespace kv::widgets
