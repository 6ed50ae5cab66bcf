// Whole-bitmap pixel filters (alpha to grey, intensity to alpha) and runs of 32-bit words
// combined with a mask.
#pragma once

#include <cstdint>

#include "imaging/bitmap32/Bmp32.h"

namespace kv::imaging {

class TCustomBitmap32;

// Messages of the parameter checks.
namespace messages {
inline constexpr const char* kSourceNil = "The source is nil";
inline constexpr const char* kDestinationNil = "Destination is nil";
}  // namespace messages

// Src null raises kv::Exception "The source is nil", else Dst null "Destination is nil" (the
// source is tested first); else, when resizeDst, Dst takes Src's size.
void CheckParams(TCustomBitmap32* dst, const TCustomBitmap32* src, bool resizeDst = true);

// Dst takes Src's size; each Dst pixel becomes the opaque grey whose level is the Src pixel's
// alpha. Then Dst.Changed. Dst may be Src.
void AlphaToGrayscale(TCustomBitmap32* dst, const TCustomBitmap32* src);

// Dst takes Src's size; each Dst pixel keeps its colour and takes as alpha the intensity
// (61 R + 174 G + 21 B) >> 8 of the Src pixel. Then Dst.Changed. Dst may be Src.
void IntensityToAlpha(TCustomBitmap32* dst, const TCustomBitmap32* src);

// Each of count words at dst := word xor / or / and mask. A count of 0 or less does nothing.
void XorLine(TColor32* dst, uint32_t mask, int32_t count);
void OrLine(TColor32* dst, uint32_t mask, int32_t count);
void AndLine(TColor32* dst, uint32_t mask, int32_t count);

// dst[i] := src[i] xor / or / and mask for i in 0..count-1. The variant is chosen once from
// the processor's features; every variant gives the same words. src and dst may be the same
// run, but must not overlap otherwise.
void XorLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask);
void OrLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask);
void AndLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask);

// The word-by-word variants, whatever the processor (for comparison).
void XorLineExPlain(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask);
void OrLineExPlain(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask);
void AndLineExPlain(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask);

}  // namespace kv::imaging
