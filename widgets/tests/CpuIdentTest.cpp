// Processor identification over register tables, and the machine's own record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "widgets/CpuIdent.h"

namespace kv::widgets {
namespace {

// A processor described by its leaves; leaf 2 answers its runs in turn.
class TableSource : public TCpuidSource {
 public:
  // Answers for the other three probes; all start true, so a test turns off only the one it
  // checks.
  bool hasCpuid = true, fpu = true, sse = true;
  // A leaf missing from the map reads as all-zero registers, which is how tests leave a leaf out.
  std::map<std::uint32_t, TCpuidRegs> leaves;
  std::vector<TCpuidRegs> leaf2Runs;
  // Index of the next leaf-2 run; it also counts leaf-2 reads, up to the number of runs.
  std::size_t leaf2Next = 0;

  bool HasCpuid() override { return hasCpuid; }
  // With two runs, calls give run 0, run 1, then run 1 again, and leaf2Next stays at 2.
  TCpuidRegs Cpuid(std::uint32_t leaf) override {
    if (leaf == 2 && !leaf2Runs.empty())
      return leaf2Runs[leaf2Next < leaf2Runs.size() ? leaf2Next++ : leaf2Runs.size() - 1];
    auto it = leaves.find(leaf);
    return it == leaves.end() ? TCpuidRegs{} : it->second;
  }
  bool FpuPresent() override { return fpu; }
  bool SseAllowed() override { return sse; }

  // Lays the vendor text into EBX, EDX, ECX in that order, as leaf 0 returns it, with maxLeaf in
  // EAX; shorter text is padded with zero bytes.
  void SetVendor(const char* text, std::uint32_t maxLeaf) {
    TCpuidRegs r;
    r.Eax = maxLeaf;
    char v[12] = {};
    std::memcpy(v, text, std::strlen(text));
    std::memcpy(&r.Ebx, v, 4);
    std::memcpy(&r.Edx, v + 4, 4);
    std::memcpy(&r.Ecx, v + 8, 4);
    leaves[0] = r;
  }
  void SetLeaf1(std::uint32_t eax, std::uint32_t edx, std::uint32_t ecx = 0) {
    leaves[1] = {eax, 0, ecx, edx};
  }
};

// The record must equal a default TCPUInfo, plus isFPU only when the probe finds one, with target
// ctPlain either way.
TEST(CpuIdentTest, WithoutIdentificationOnlyTheFloatingPointTestCounts) {
  for (bool fpu : {true, false}) {
    TableSource src;
    src.hasCpuid = false;
    src.fpu = fpu;
    const TCpuRecord r = Identify(src);
    TCPUInfo expected;
    expected.InstructionFlags = fpu ? isFPU : 0;
    EXPECT_EQ(r.Info, expected);
    EXPECT_EQ(r.Target, ctPlain);
  }
}

// Each index from 1 to kCpuVendorCount must round-trip through CpuVendorString; an unlisted string
// gives cvUnknown.
TEST(CpuIdentTest, VendorStringsGiveTheirIndex) {
  for (int v = 1; v <= kCpuVendorCount; ++v) {
    SCOPED_TRACE(v);
    TableSource src;
    src.SetVendor(CpuVendorString(v), 0);
    EXPECT_EQ(Identify(src).Info.Vendor, v);
  }
  TableSource sis;
  sis.SetVendor("SiS SiS SiS ", 0);  // as the processors report it
  EXPECT_EQ(Identify(sis).Info.Vendor, cvSiS);
  TableSource other;
  other.SetVendor("HygonGenuine", 0);
  EXPECT_EQ(Identify(other).Info.Vendor, cvUnknown);
}

TEST(CpuIdentTest, FamilyAndModel) {
  // Leaf 1 EAX holds stepping in bits 0..3, model 4..7, family 8..11, extended model 16..19 and
  // extended family 20..27; 0x0FF00F00 would give 15 + 255 = 270, held at 255.
  struct Case {
    std::uint32_t eax;
    int family, model;
  } cases[] = {
      {0x00A50F00, 25, 80},                        // family 15 + 10, model 0 + 5 << 4
      {0x00000F29, 15, 2},  {0x000106A5, 6, 10},   // family 6 keeps its base model
      {0x00000632, 6, 3},   {0x0FF00F00, 255, 0},  // an extended family past a byte saturates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eax);
    TableSource src;
    src.SetVendor("GenuineIntel", 1);
    src.SetLeaf1(c.eax, 0);
    const TCPUInfo info = Identify(src).Info;
    EXPECT_EQ(info.Signature, c.eax);
    EXPECT_EQ(info.EffFamily, c.family);
    EXPECT_EQ(info.EffModel, c.model);
  }
}

TEST(CpuIdentTest, FeatureFlagsWithTheirVendorRules) {
  // Nine EDX bits here and three ECX bits below: the twelve flags of 0x0FFF.
  const std::uint32_t allEdx = (1u << 0) | (1u << 4) | (1u << 8) | (1u << 11) | (1u << 15) |
                               (1u << 23) | (1u << 24) | (1u << 25) | (1u << 26);
  const std::uint32_t allEcx = (1u << 0) | (1u << 3) | (1u << 13);
  struct Case {
    const char* vendor;
    std::uint32_t signature;
    TCpuInstructionFlags expected;
  } cases[] = {
      {"GenuineIntel", 0x633, 0x0FFF},
      {"GenuineIntel", 0x632, 0x0FFF & ~isSEP},       // fast system call reported but unusable
      {"GenuineIntel", 0xF0004632, 0x0FFF & ~isSEP},  // reserved bits do not count
      {"AuthenticAMD", 0x632, 0x0FFF & ~isMONITOR},   // monitor only for vendor 4
  };
  // 0x633 (family 6, model 3, stepping 3) keeps isSEP while 0x632 (stepping 2) loses it;
  // 0xF0004632 adds only bits 14 and 28..31 and must act like 0x632.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor + std::to_string(c.signature));
    TableSource src;
    src.SetVendor(c.vendor, 1);
    src.SetLeaf1(c.signature, allEdx, allEcx);
    EXPECT_EQ(Identify(src).Info.InstructionFlags, c.expected);
  }
  // The extended leaf's bits, and a failing SSE probe clearing SSE, SSE2 and SSE3 only.
  TableSource src;
  src.SetVendor("AuthenticAMD", 1);
  src.SetLeaf1(0xF48, allEdx, allEcx);
  // Declaring 0x80000001 the highest extended leaf brings it into range; its four EDX bits raise
  // 0x0FFF to 0xFFFF.
  src.leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
  src.leaves[0x80000001u] = {0, 0, 0, (1u << 29) | (1u << 22) | (1u << 30) | (1u << 31)};
  // Leaf 1 still reports the SSE bits, so the failing probe alone must remove them.
  src.sse = false;
  EXPECT_EQ(Identify(src).Info.InstructionFlags,
            TCpuInstructionFlags(0xFFFF & ~isMONITOR & ~(isSSE | isSSE2 | isSSE3)));
}

TEST(CpuIdentTest, CacheDescriptorsOfLeafTwo) {
  {  // two runs: each contributes, the later size wins; EAX's low byte is the run count
    TableSource src;
    src.SetVendor("GenuineIntel", 2);
    // Run one has count byte 02 and descriptors 06, 43 and 0A; run two has 45 and 30. 0x0A gives
    // data L1 8, and the later 0x30 and 0x45 replace 0x06 and 0x43.
    src.leaf2Runs = {{0x00430602, 0x0000000A, 0, 0}, {0x00000001, 0x00000045, 0, 0x00000030}};
    const TCPUInfo info = Identify(src).Info;
    EXPECT_EQ(info.CodeL1CacheSize, 32);  // 0x06 then 0x30
    EXPECT_EQ(info.DataL1CacheSize, 8);
    EXPECT_EQ(info.L2CacheSize, 2048);  // 0x43 then 0x45
    EXPECT_EQ(src.leaf2Next, 2u);
  }
  {  // 0x40 clears L3 only when an L2 size is already known
    TableSource src;
    src.SetVendor("GenuineIntel", 2);
    // Bytes 01 (count), 29, 40: 0x29 sets L3 to 4096, and 0x40 meets no known L2 size.
    src.leaf2Runs = {{0x00402901, 0, 0, 0}};
    EXPECT_EQ(Identify(src).Info.L3CacheSize, 4096);
    TableSource known;
    known.SetVendor("GenuineIntel", 2);
    // Bytes are taken low to high, so 0x44 sets an L2 size before 0x40 clears L3.
    known.leaf2Runs = {{0x40442901, 0, 0, 0}};
    EXPECT_EQ(Identify(known).Info.L3CacheSize, 0);
  }
  {  // 0x70 and 0x80 by vendor
    struct Case {
      const char* vendor;
      int code, data;
    } cases[] = {{"GenuineIntel", 12, 0}, {"CyrixInstead", 8, 8}, {"Geode by NSC", 8, 8}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.vendor);
      TableSource src;
      src.SetVendor(c.vendor, 2);
      // Bytes 01, 70, 80: one run holding descriptors 0x70 and 0x80.
      src.leaf2Runs = {{0x00807001, 0, 0, 0}};
      const TCPUInfo info = Identify(src).Info;
      EXPECT_EQ(info.CodeL1CacheSize, c.code);
      EXPECT_EQ(info.DataL1CacheSize, c.data);
    }
  }
  {  // a register with bit 31 set holds no descriptors, EAX (whose low byte still counts the
     // runs) as well as the others
    TableSource src;
    src.SetVendor("GenuineIntel", 2);
    // Bit 31 of EAX drops 06 and 23, but its count byte 01 still holds; bit 31 of EBX drops 0x44;
    // only ECX's 0x2C counts, giving data L1 32.
    src.leaf2Runs = {{0x80230601, 0x80000044, 0x0000002C, 0}};
    const TCPUInfo info = Identify(src).Info;
    EXPECT_EQ(info.L2CacheSize, 0);
    EXPECT_EQ(info.L3CacheSize, 0);
    EXPECT_EQ(info.CodeL1CacheSize, 0);
    EXPECT_EQ(info.DataL1CacheSize, 32);
    EXPECT_EQ(src.leaf2Next, 1u);
  }
}

TEST(CpuIdentTest, ExtendedCacheLeaves) {
  struct Case {
    const char* vendor;
    std::uint32_t signature;
    int code, data, l2;
  } cases[] = {
      {"AuthenticAMD", 0x630, 64, 32, 64},  // this model's L2 is taken as 64
      {"AuthenticAMD", 0x631, 64, 32, 832},
      {"CentaurHauls", 0x670, 64, 32, 3},  // ECX bits 24..31
      {"CentaurHauls", 0x690, 64, 32, 832},
      {"GenuineIntel", 0x6F0, 0, 0, 832},  // L1 from these leaves not for vendor 4
      {"CyrixInstead", 0x630, 0, 0, 832},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    TableSource src;
    src.SetVendor(c.vendor, 1);
    src.SetLeaf1(c.signature, 0);
    src.leaves[0x80000000u] = {0x80000006u, 0, 0, 0};
    // ECX bits 24..31 (32) give the data L1 size, and EDX bits 24..31 (64) give the code L1 size.
    src.leaves[0x80000005u] = {0, 0, 32u << 24, 64u << 24};
    src.leaves[0x80000006u] = {0, 0, 0x03400000u, 0};  // bits 16..31 = 832, 24..31 = 3
    const TCPUInfo info = Identify(src).Info;
    EXPECT_EQ(info.CodeL1CacheSize, c.code);
    EXPECT_EQ(info.DataL1CacheSize, c.data);
    EXPECT_EQ(info.L2CacheSize, c.l2);
  }
}

TEST(CpuIdentTest, Targets) {
  // All three flags give ctBlended for an unmatched family; without isMMX, the fallback is
  // ctPlain.
  const TCpuInstructionFlags blended = isFPU | isCMOV | isMMX;
  struct Case {
    int vendor, family, model;
    TCpuInstructionFlags flags;
    int target;
  } cases[] = {
      {cvUnknown, 6, 0, blended, ctBlended},
      {cvUnknown, 6, 0, isFPU | isCMOV, ctPlain},
      {cvAMD, 6, 4, blended, ctAthlon},
      {cvAMD, 6, 4, isSSE, ctAthlonXP},
      {cvAMD, 15, 4, 0, ctOpteron},
      {cvAMD, 15, 4, isSSE3, ctOpteronSSE3},
      {cvAMD, 25, 4, blended, ctBlended},
      {cvIntel, 6, 9, 0, ctPentiumM},
      {cvIntel, 6, 13, 0, ctPentiumM},
      {cvIntel, 6, 7, 0, ctPentium3},
      {cvIntel, 6, 6, blended, ctBlended},
      {cvIntel, 15, 2, 0, ctPentium4},
      {cvIntel, 15, 3, isSSE3, ctPentium4SSE3},
      {cvIntel, 15, 4, isSSE3 | isX64, ctPentium4x64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vendor) + "/" + std::to_string(c.family) + "/" +
                 std::to_string(c.model));
    TCPUInfo info;
    info.Vendor = std::uint8_t(c.vendor);
    info.EffFamily = std::uint8_t(c.family);
    info.EffModel = std::uint8_t(c.model);
    info.InstructionFlags = c.flags;
    EXPECT_EQ(CpuTarget(info), c.target);
  }
}

// Pins the byte layout: 20 bytes, one-byte EffFamily and EffModel at 8 and 9, and InstructionFlags
// in bytes 18..19; reordering or widening a field fails here.
TEST(CpuIdentTest, ReaderCopyLayout) {
  EXPECT_EQ(sizeof(TCPUInfo), 20u);
  EXPECT_EQ(offsetof(TCPUInfo, Signature), 4u);
  EXPECT_EQ(offsetof(TCPUInfo, EffFamily), 8u);
  EXPECT_EQ(offsetof(TCPUInfo, EffModel), 9u);
  EXPECT_EQ(offsetof(TCPUInfo, CodeL1CacheSize), 10u);
  EXPECT_EQ(offsetof(TCPUInfo, L3CacheSize), 16u);
  EXPECT_EQ(offsetof(TCPUInfo, InstructionFlags), 18u);
}

TEST(CpuIdentTest, ThisMachine) {
  TCPUInfo info;
  // GetCPUInfo must fill the same record ProcessorRecord holds.
  GetCPUInfo(info);
  EXPECT_EQ(info, ProcessorRecord().Info);
#if defined(__x86_64__)
  // Every x86-64 processor has these, and the system lets SSE run.
  const TCpuInstructionFlags base =
      isFPU | isTSC | isCX8 | isCMOV | isMMX | isFXSR | isSSE | isSSE2;
  // Comparing the masked flags with base requires all of them, not just some.
  EXPECT_EQ(info.InstructionFlags & base, base);
  EXPECT_TRUE(info.InstructionFlags & isX64);
  EXPECT_NE(info.Signature, 0u);
#endif
}

}  // namespace
}  // namespace kv::widgets
