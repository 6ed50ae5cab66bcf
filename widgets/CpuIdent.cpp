// Processor identification over an injected source, and the source over this machine.
#include "widgets/CpuIdent.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <string_view>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define KV_CPU_X86 1
#else
#define KV_CPU_X86 0
#endif

namespace kv::widgets {

namespace {

// clang-format off
constexpr const char* kVendors[kCpuVendorCount + 1] = {
    "",             "AuthenticAMD", "CentaurHauls", "CyrixInstead", "GenuineIntel",
    "GenuineTMx86", "NexGenDriven", "RiseRiseRise", "UMC UMC UMC ", "Geode by NSC",
    "SiS SiS SiS"};
// clang-format on

// Leaf 1 feature bits: register bit -> instruction flag.
struct FeatureBit {
  std::uint8_t Bit;
  TCpuInstructionFlags Flag;
};
constexpr FeatureBit kLeaf1Edx[] = {{0, isFPU},   {4, isTSC},   {8, isCX8},
                                    {11, isSEP},  {15, isCMOV}, {23, isMMX},
                                    {24, isFXSR}, {25, isSSE},  {26, isSSE2}};
constexpr FeatureBit kLeaf1Ecx[] = {{0, isSSE3}, {3, isMONITOR}, {13, isCX16}};
constexpr FeatureBit kExtEdx[] = {{29, isX64}, {22, isExMMX}, {30, isEx3DNow}, {31, is3DNow}};

bool Bit(std::uint32_t reg, int bit) { return ((reg >> bit) & 1u) != 0; }

// The plain cache descriptors of leaf 2: which size each one sets.
enum class Cache : std::uint8_t { Code, Data, L2, L3 };
struct Descriptor {
  std::uint8_t Code;
  Cache Level;
  std::uint16_t KB;
};
// clang-format off
constexpr Descriptor kDescriptors[] = {
    {0x06, Cache::Code, 8},    {0x08, Cache::Code, 16},   {0x30, Cache::Code, 32},
    {0x71, Cache::Code, 16},   {0x72, Cache::Code, 32},
    {0x0A, Cache::Data, 8},    {0x66, Cache::Data, 8},
    {0x0C, Cache::Data, 16},   {0x60, Cache::Data, 16},   {0x67, Cache::Data, 16},
    {0x2C, Cache::Data, 32},   {0x68, Cache::Data, 32},
    {0x22, Cache::L3, 512},    {0x23, Cache::L3, 1024},   {0x25, Cache::L3, 2048},
    {0x29, Cache::L3, 4096},
    {0x39, Cache::L2, 128},    {0x3B, Cache::L2, 128},    {0x41, Cache::L2, 128},
    {0x79, Cache::L2, 128},
    {0x3C, Cache::L2, 256},    {0x42, Cache::L2, 256},    {0x7A, Cache::L2, 256},
    {0x82, Cache::L2, 256},
    {0x43, Cache::L2, 512},    {0x7B, Cache::L2, 512},    {0x7F, Cache::L2, 512},
    {0x83, Cache::L2, 512},    {0x86, Cache::L2, 512},
    {0x44, Cache::L2, 1024},   {0x78, Cache::L2, 1024},   {0x7C, Cache::L2, 1024},
    {0x84, Cache::L2, 1024},   {0x87, Cache::L2, 1024},
    {0x45, Cache::L2, 2048},   {0x7D, Cache::L2, 2048},   {0x85, Cache::L2, 2048},
};
// clang-format on

// One cache descriptor; unlisted descriptors leave the sizes as they are.
void ApplyDescriptor(std::uint8_t d, TCPUInfo& info) {
  const bool cyrixLike = info.Vendor == cvCyrix || info.Vendor == cvNSC;
  switch (d) {
    case 0x40:  // no further cache level
      if (info.L2CacheSize != 0) info.L3CacheSize = 0;
      return;
    case 0x70:  // a trace cache of 12 thousand operations, except on these vendors
      if (!cyrixLike) info.CodeL1CacheSize = 12;
      return;
    case 0x80:
      if (cyrixLike) info.CodeL1CacheSize = info.DataL1CacheSize = 8;
      return;
    default:
      break;
  }
  for (const Descriptor& e : kDescriptors) {
    if (e.Code != d) continue;
    switch (e.Level) {
      case Cache::Code:
        info.CodeL1CacheSize = e.KB;
        break;
      case Cache::Data:
        info.DataL1CacheSize = e.KB;
        break;
      case Cache::L2:
        info.L2CacheSize = e.KB;
        break;
      case Cache::L3:
        info.L3CacheSize = e.KB;
        break;
    }
    return;
  }
}

// The descriptor bytes of one register. A register with bit 31 set holds reserved bytes, not
// descriptors (the instruction's own rule): looking them up would take noise for cache sizes.
void ApplyRegister(std::uint32_t reg, int firstByte, TCPUInfo& info) {
  if (Bit(reg, 31)) return;
  for (int b = firstByte; b < 4; ++b) ApplyDescriptor(std::uint8_t(reg >> (8 * b)), info);
}

}  // namespace

const char* CpuVendorString(int vendor) {
  return vendor >= 1 && vendor <= kCpuVendorCount ? kVendors[vendor] : "";
}

TCpuRecord Identify(TCpuidSource& source) {
  TCpuRecord record;
  TCPUInfo& info = record.Info;
  // 1. Without the identification instruction only the floating-point test is left.
  if (!source.HasCpuid()) {
    if (source.FpuPresent()) info.InstructionFlags = isFPU;
    record.Target = CpuTarget(info);
    return record;
  }
  // 2. Highest standard leaf and vendor string (EBX, EDX, ECX).
  const TCpuidRegs leaf0 = source.Cpuid(0);
  const std::uint32_t maxLeaf = leaf0.Eax;
  char vendor[12];
  std::memcpy(vendor, &leaf0.Ebx, 4);
  std::memcpy(vendor + 4, &leaf0.Edx, 4);
  std::memcpy(vendor + 8, &leaf0.Ecx, 4);
  const std::string_view vendorText(vendor, 12);
  // An entry shorter than twelve characters matches the string's start: the last vendor's
  // own string carries a trailing blank that its entry leaves out.
  for (int v = kCpuVendorCount; v >= 1; --v) {
    if (vendorText.substr(0, std::strlen(kVendors[v])) == kVendors[v]) {
      info.Vendor = std::uint8_t(v);
      break;
    }
  }
  // 3. Family, model and features. The extended model joins only family 15, as the record
  // has always reported it (family 6 processors keep their base model).
  if (maxLeaf >= 1) {
    const TCpuidRegs leaf1 = source.Cpuid(1);
    info.Signature = leaf1.Eax;
    unsigned family = (leaf1.Eax >> 8) & 0xF;
    unsigned model = (leaf1.Eax >> 4) & 0xF;
    if (family == 15) {
      family = 15 + ((leaf1.Eax >> 20) & 0xFF);
      model += ((leaf1.Eax >> 16) & 0xF) << 4;
    }
    // An extended family above 240 cannot be held in a byte; it saturates rather than wrap
    // to a small family that would select a wrong target.
    info.EffFamily = std::uint8_t(family > 255 ? 255 : family);
    info.EffModel = std::uint8_t(model);
    for (const auto& f : kLeaf1Edx)
      if (Bit(leaf1.Edx, f.Bit)) info.InstructionFlags |= f.Flag;
    for (const auto& f : kLeaf1Ecx)
      if (Bit(leaf1.Ecx, f.Bit)) info.InstructionFlags |= f.Flag;
    if (info.Vendor == cvIntel && (info.Signature & 0x0FFF3FFF) < 0x633)
      info.InstructionFlags &= TCpuInstructionFlags(~isSEP);  // reported, but unusable
    if (info.Vendor != cvIntel) info.InstructionFlags &= TCpuInstructionFlags(~isMONITOR);
  }
  // 4. Cache descriptors; the first run's low byte says how many runs there are.
  if (maxLeaf > 1) {
    int runs = 1;
    for (int run = 0; run < runs; ++run) {
      const TCpuidRegs leaf2 = source.Cpuid(2);
      if (run == 0) runs = int(leaf2.Eax & 0xFF);
      ApplyRegister(leaf2.Eax, 1, info);
      ApplyRegister(leaf2.Ebx, 0, info);
      ApplyRegister(leaf2.Ecx, 0, info);
      ApplyRegister(leaf2.Edx, 0, info);
    }
  }
  // 5. Extended features.
  const std::uint32_t maxExt = source.Cpuid(0x80000000u).Eax;
  if (maxExt > 0x80000000u) {
    const TCpuidRegs ext1 = source.Cpuid(0x80000001u);
    for (const auto& f : kExtEdx)
      if (Bit(ext1.Edx, f.Bit)) info.InstructionFlags |= f.Flag;
  }
  // 6. SSE needs the operating system's consent as well as the processor's.
  if ((info.InstructionFlags & isSSE) && !source.SseAllowed())
    info.InstructionFlags &= TCpuInstructionFlags(~(isSSE | isSSE2 | isSSE3));
  // 7. Cache sizes of the extended leaves.
  if (maxExt > 0x80000005u) {
    const TCpuidRegs ext5 = source.Cpuid(0x80000005u);
    if (info.Vendor != cvCyrix && info.Vendor != cvIntel) {
      info.CodeL1CacheSize = std::uint16_t(ext5.Edx >> 24);
      info.DataL1CacheSize = std::uint16_t(ext5.Ecx >> 24);
    }
    const TCpuidRegs ext6 = source.Cpuid(0x80000006u);
    if (info.Vendor == cvAMD && (info.Signature & 0xFFF) == 0x630)
      info.L2CacheSize = 64;  // this model reports its cache wrongly
    else if (info.Vendor == cvCentaur && info.EffFamily == 6 &&
             (info.EffModel == 7 || info.EffModel == 8))
      info.L2CacheSize = std::uint16_t(ext6.Ecx >> 24);
    else
      info.L2CacheSize = std::uint16_t(ext6.Ecx >> 16);
  }
  record.Target = CpuTarget(info);
  return record;
}

std::uint8_t CpuTarget(const TCPUInfo& info) {
  const TCpuInstructionFlags f = info.InstructionFlags;
  std::uint8_t target = ((f & isFPU) && (f & isCMOV) && (f & isMMX)) ? ctBlended : ctPlain;
  if (info.Vendor == cvAMD) {
    if (info.EffFamily == 6)
      target = (f & isSSE) ? ctAthlonXP : ctAthlon;
    else if (info.EffFamily == 15)
      target = (f & isSSE3) ? ctOpteronSSE3 : ctOpteron;
  } else if (info.Vendor == cvIntel) {
    if (info.EffFamily == 6) {
      if (info.EffModel == 9 || info.EffModel == 13)
        target = ctPentiumM;
      else if (info.EffModel > 6)
        target = ctPentium3;
    } else if (info.EffFamily == 15) {
      target = (f & isX64) ? ctPentium4x64 : (f & isSSE3) ? ctPentium4SSE3 : ctPentium4;
    }
  }
  return target;
}

// ---- this machine ----

bool TMachineCpuidSource::HasCpuid() {
#if KV_CPU_X86
  // On 32-bit processors this toggles bit 21 of the flags register; on x86-64 it always holds.
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

TCpuidRegs TMachineCpuidSource::Cpuid(std::uint32_t leaf) {
  TCpuidRegs r;
#if KV_CPU_X86
  __cpuid(leaf, r.Eax, r.Ebx, r.Ecx, r.Edx);
#else
  (void)leaf;
#endif
  return r;
}

bool TMachineCpuidSource::FpuPresent() {
  // Every processor this program is built for has floating point in hardware, or the kernel
  // emulates it: the test the instruction-less processors needed always succeeds here.
  return true;
}

namespace {

#if KV_CPU_X86
// Where the trap goes back to: the probing thread's own, as the trap of an illegal instruction
// runs on the thread that executed it.
thread_local sigjmp_buf sseProbeJump;
void SseProbeTrap(int) { siglongjmp(sseProbeJump, 1); }

// Runs one SSE instruction with a trap for an illegal instruction in place of the one before,
// which it puts back.
bool ProbeSse() {
  struct sigaction trap {
  }, previous{};
  trap.sa_handler = SseProbeTrap;
  sigemptyset(&trap.sa_mask);
  if (sigaction(SIGILL, &trap, &previous) != 0) return false;
  volatile bool allowed = false;
  if (sigsetjmp(sseProbeJump, 1) == 0) {
    __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
    allowed = true;
  }
  sigaction(SIGILL, &previous, nullptr);
  return allowed;
}
#endif

}  // namespace

bool TMachineCpuidSource::SseAllowed() {
#if KV_CPU_X86
  // Once for the process: a signal's handler is the process's, and two probes at once would
  // each put back the other's trap, leaving it in place after both.
  static const bool allowed = ProbeSse();
  return allowed;
#else
  return false;
#endif
}

const TCpuRecord& ProcessorRecord() {
  static const TCpuRecord record = [] {
    TMachineCpuidSource source;
    return Identify(source);
  }();
  return record;
}

void GetCPUInfo(TCPUInfo& info) { info = ProcessorRecord().Info; }

}  // namespace kv::widgets
