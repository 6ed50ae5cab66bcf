// Processor-dispatched string and move routines: a memory move, a substring search and a
// character search, each in variants for the instruction sets the processor identification
// finds, one of each chosen once into a routine slot; and a 256-entry upper-case table of code
// page 1256. Every variant gives the plain variant's results. Plain C++ (SSE intrinsics where
// the processor has them).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "widgets/CpuIdent.h"

namespace kv::widgets {

// Copies count bytes from source to dest, correct for overlapping ranges. Nothing when count
// is 0 or negative, or source = dest.
using TMoveProc = void (*)(const void* source, void* dest, int count);
// 1-based index of the first occurrence of subStr in s; 0 when either is empty or there is
// none. Searches the first 2^31-1 bytes of s at most (the index is a 32-bit integer).
using TPosProc = int (*)(std::string_view subStr, std::string_view s);
// 1-based index of the first ch in s; 0 when s is empty or ch does not occur.
using TCharPosProc = int (*)(char ch, std::string_view s);

// The variants, each callable directly. The plain ones run everywhere; the others only on a
// processor with the instruction set they are named after (the MMX and SSE searches share one
// eight-bytes-at-a-time routine in general registers, which runs everywhere too).
void MovePlain(const void* source, void* dest, int count);  // 8-byte blocks
void MoveMMX(const void* source, void* dest, int count);    // 8-byte blocks, string move from 1 KB
void MoveSSE(const void* source, void* dest, int count);    // 16-byte registers, streaming stores
int PosPlain(std::string_view subStr, std::string_view s);
int PosMMX(std::string_view subStr, std::string_view s);
int PosSSE(std::string_view subStr, std::string_view s);
int PosSSE2(std::string_view subStr, std::string_view s);
int CharPosPlain(char ch, std::string_view s);
int CharPosMMX(char ch, std::string_view s);
int CharPosSSE(char ch, std::string_view s);
int CharPosSSE2(char ch, std::string_view s);
// For processors with 32-byte vectors, whose C library then moves and searches 32 bytes or
// more at a time: its routines where they are the fastest. The move keeps the table of small
// moves and, between ranges apart and far beyond the caches, the streaming large move of the
// SSE variant; the character search is the C library's.
void MoveWide(const void* source, void* dest, int count);
int CharPosWide(char ch, std::string_view s);
// For processors with 64-byte vectors as well (AVX-512 with byte operations), where searches
// of our own 64 bytes at a time outrun the C library's; elsewhere only in a build without them
// (where they are the wide character search and the SSE2 substring search).
int CharPos512(char ch, std::string_view s);
int Pos512(std::string_view subStr, std::string_view s);

// Whether this build has the SSE variants (x86 and x86-64); elsewhere they are the plain ones.
bool HaveSseVariants();
// Whether this processor has 32-byte vector instructions and the operating system keeps their
// registers (what the wide variants are chosen by).
bool HaveWideVectors();
// Whether it also has 64-byte vector instructions with byte operations, kept by the system
// likewise, and this build has the variant that uses them.
bool HaveVectors64();

// The move's large-copy threshold for the SSE variant, in 8-byte units and negative: minus half
// of the L2 cache (L2 KB × 64); 0 when no L2 size is known, which sends every large SSE move
// past the cache.
std::int32_t LargeMoveLimitFor(std::uint16_t l2CacheKB);

// The routines picked for a set of instruction flags: SSE2, else SSE, else MMX, else plain (the
// move has one variant for SSE and SSE2). With SSE2 and wide vectors, the move and the
// character search are the wide variants; with 64-byte vectors too, both searches are the
// 64-byte ones.
struct TStrRoutineSlots {
  TMoveProc MoveSlot;
  TPosProc PosSlot;
  TCharPosProc CharPosSlot;
};
TStrRoutineSlots SelectStrRoutines(TCpuInstructionFlags flags, bool wideVectors = false,
                                   bool vectors64 = false);

// The process-wide state, set up on first use from this machine's processor record (the
// program's start calls InitStrRoutines once), read-only afterwards.
void InitStrRoutines();
// Inline, so that a call through a slot costs one guarded load and the indirect call.
inline const TStrRoutineSlots& StrRoutineSlots() {
  static const TStrRoutineSlots chosen = SelectStrRoutines(ProcessorRecord().Info.InstructionFlags,
                                                           HaveWideVectors(), HaveVectors64());
  return chosen;
}
std::int32_t LargeMoveLimit();
// Entry i: character i in upper case by the code page's own case (a letter whose capital the
// code page lacks stays as it is).
const std::array<unsigned char, 256>& UpperTable();
std::array<unsigned char, 256> MakeUpperTable();

// Calls through the slots.
inline void Move(const void* source, void* dest, int count) {
  StrRoutineSlots().MoveSlot(source, dest, count);
}
inline int Pos(std::string_view subStr, std::string_view s) {
  return StrRoutineSlots().PosSlot(subStr, s);
}
inline int CharPos(char ch, std::string_view s) { return StrRoutineSlots().CharPosSlot(ch, s); }

// For tests: the SSE move with an explicit large-move limit instead of this machine's.
void MoveSSEWithLimit(const void* source, void* dest, int count, std::int32_t largeMoveLimit);

}  // namespace kv::widgets
