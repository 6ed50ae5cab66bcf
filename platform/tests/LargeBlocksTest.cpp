// Large blocks: every size is usable to its end and given back, a large one starts on a huge
// page, and a size whose rounding would wrap is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/LargeBlocks.h"

namespace kv {
namespace {

TEST(LargeBlocksTest, EverySizeIsUsableToItsEnd) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, (std::size_t{4} << 20) - 1,
                                  std::size_t{4} << 20, (std::size_t{9} << 20) + 3}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(AllocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    if (bytes >= (std::size_t{4} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u);
    }
    FreeLargeBlock(block, bytes);
  }
}

TEST(LargeBlocksTest, ASizeNearTheAddressSpacesEndIsRefused) {
  // Rounded up to whole huge pages it would wrap around to a small block.
  for (const std::size_t bytes : {SIZE_MAX, SIZE_MAX - 16, SIZE_MAX - (std::size_t{2} << 20)}) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(AllocateLargeBlock(bytes), std::bad_alloc);
  }
}

TEST(LargeBlocksTest, AContainerGrowsThroughLargeBlocks) {
  std::vector<std::uint64_t, TLargeBlockAllocator<std::uint64_t>> v;
  for (std::uint64_t i = 0; i < (std::uint64_t{3} << 20); ++i) v.push_back(i * 7);
  EXPECT_EQ(v[(std::size_t{3} << 20) - 1], ((std::uint64_t{3} << 20) - 1) * 7);
}

}  // namespace
}  // namespace kv
