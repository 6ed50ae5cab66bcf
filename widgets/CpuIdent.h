// Processor identification: vendor, family and model, cache sizes and instruction-set flags,
// and from these a code-path target. The string and move routines read it once to pick their
// fastest variants. Plain C++; the identification instruction is reached through <cpuid.h>.
#pragma once

#include <cstdint>

namespace kv::widgets {

// Vendor indexes (0 = none of them).
enum TCpuVendor : std::uint8_t {
  cvUnknown = 0,
  cvAMD = 1,        // "AuthenticAMD"
  cvCentaur = 2,    // "CentaurHauls"
  cvCyrix = 3,      // "CyrixInstead"
  cvIntel = 4,      // "GenuineIntel"
  cvTransmeta = 5,  // "GenuineTMx86"
  cvNexGen = 6,     // "NexGenDriven"
  cvRise = 7,       // "RiseRiseRise"
  cvUMC = 8,        // "UMC UMC UMC "
  cvNSC = 9,        // "Geode by NSC"
  cvSiS = 10,       // "SiS SiS SiS"
};
inline constexpr int kCpuVendorCount = 10;
// The identification string of a vendor index (1..10); "" for others.
const char* CpuVendorString(int vendor);

// Instruction-set flags (bits of InstructionFlags).
using TCpuInstructionFlags = std::uint16_t;
inline constexpr TCpuInstructionFlags isFPU = 1;          // floating-point unit
inline constexpr TCpuInstructionFlags isTSC = 2;          // time-stamp counter
inline constexpr TCpuInstructionFlags isCX8 = 4;          // compare-exchange of 8 bytes
inline constexpr TCpuInstructionFlags isSEP = 8;          // fast system call
inline constexpr TCpuInstructionFlags isCMOV = 16;        // conditional move
inline constexpr TCpuInstructionFlags isMMX = 32;         // MMX
inline constexpr TCpuInstructionFlags isFXSR = 64;        // fast floating-point save
inline constexpr TCpuInstructionFlags isSSE = 128;        // SSE
inline constexpr TCpuInstructionFlags isSSE2 = 256;       // SSE2
inline constexpr TCpuInstructionFlags isSSE3 = 512;       // SSE3
inline constexpr TCpuInstructionFlags isMONITOR = 1024;   // monitor/wait (vendor 4 only)
inline constexpr TCpuInstructionFlags isCX16 = 2048;      // compare-exchange of 16 bytes
inline constexpr TCpuInstructionFlags isX64 = 4096;       // 64-bit mode
inline constexpr TCpuInstructionFlags isExMMX = 8192;     // MMX extensions
inline constexpr TCpuInstructionFlags isEx3DNow = 16384;  // 3DNow! extensions
inline constexpr TCpuInstructionFlags is3DNow = 32768;    // 3DNow!

// Code-path targets.
enum TCpuTarget : std::uint8_t {
  ctPlain = 0,         // nothing assumed
  ctBlended = 1,       // floating point, conditional move and MMX
  ctPentium3 = 2,      // vendor 4, family 6, model above 6
  ctPentiumM = 3,      // vendor 4, family 6, model 9 or 13
  ctPentium4 = 4,      // vendor 4, family 15
  ctPentium4SSE3 = 5,  // the same with SSE3
  ctPentium4x64 = 6,   // the same with 64-bit mode
  ctAthlon = 7,        // vendor 1, family 6
  ctAthlonXP = 8,      // the same with SSE
  ctOpteron = 9,       // vendor 1, family 15
  ctOpteronSSE3 = 10,  // the same with SSE3
};

// The copy handed to readers: Vendor to InstructionFlags, 20 bytes (the vendor byte, three
// bytes of alignment, then the others in order).
struct TCPUInfo {
  std::uint8_t Vendor = cvUnknown;
  std::uint32_t Signature = 0;  // leaf 1, EAX
  std::uint8_t EffFamily = 0;
  std::uint8_t EffModel = 0;
  std::uint16_t CodeL1CacheSize = 0;  // KB (a trace cache in thousands of operations)
  std::uint16_t DataL1CacheSize = 0;  // KB
  std::uint16_t L2CacheSize = 0;      // KB
  std::uint16_t L3CacheSize = 0;      // KB
  TCpuInstructionFlags InstructionFlags = 0;

  bool operator==(const TCPUInfo&) const = default;
};
static_assert(sizeof(TCPUInfo) == 20, "the reader's copy is 20 bytes");

// The processor record: the reader's copy and the target.
struct TCpuRecord {
  TCPUInfo Info;
  std::uint8_t Target = ctPlain;
};

// The four registers of one identification leaf.
struct TCpuidRegs {
  std::uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};

// What Identify asks of the processor. Leaf 2 answers successive runs on successive calls, as
// the instruction does.
class TCpuidSource {
 public:
  virtual ~TCpuidSource() = default;
  // Whether the identification instruction exists.
  virtual bool HasCpuid() = 0;
  virtual TCpuidRegs Cpuid(std::uint32_t leaf) = 0;
  // The floating-point test of a processor without the identification instruction.
  virtual bool FpuPresent() = 0;
  // Whether an SSE instruction runs (the operating system allows it).
  virtual bool SseAllowed() = 0;
};

// Fills the record from Source and computes the target. Pure apart from asking Source.
TCpuRecord Identify(TCpuidSource& source);
// The target from an identified record (vendor, family, model and flags).
std::uint8_t CpuTarget(const TCPUInfo& info);

// The source over this machine's processor: <cpuid.h> on x86 and x86-64, the SSE probe under a
// SIGILL guard; elsewhere no identification instruction.
class TMachineCpuidSource : public TCpuidSource {
 public:
  bool HasCpuid() override;
  TCpuidRegs Cpuid(std::uint32_t leaf) override;
  bool FpuPresent() override;
  bool SseAllowed() override;
};

// This machine's record, identified on first use (thread-safe) and read-only afterwards. The
// program's start calls it once so that identification happens before anything is timed.
const TCpuRecord& ProcessorRecord();
// Copies this machine's record, Vendor to InstructionFlags.
void GetCPUInfo(TCPUInfo& info);

}  // namespace kv::widgets
