// The PNG row filters undone: one specialised loop per filter and pixel size, SSE2 where the
// processor has it (every x86-64 one does) and plain loops elsewhere, both giving the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::imaging {

// Filter types of the standard's filter method 0.
enum TPngFilterType : uint8_t {
  pfNone = 0,
  pfSub = 1,
  pfUp = 2,
  pfAverage = 3,
  pfPaeth = 4,
};

// Undoes the filter `type` of one row of n bytes: src holds the filtered bytes, dst receives the
// row, prev is the unfiltered row above (n zeros for the first row of an image or pass). bpp is
// the bytes of one whole pixel, 1 for depths below 8. src, dst and prev must not overlap.
// Returns false, writing nothing, when type is not one the standard defines.
bool PngUnfilterRow(uint8_t type, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n,
                    size_t bpp);

// Undoes the Sub filter in place: adds to each byte of row[0, n) the byte bpp before it, from
// the left. The same sums undo TIFF's horizontal differencing of 8-bit samples (bpp the samples
// of a pixel, 1 for separate planes).
void PngUndoSubInPlace(uint8_t* row, size_t n, size_t bpp);

// The Paeth predictor of the standard: whichever of a (left), b (above) and c (above left) is
// nearest to a + b - c, in that order of preference on ties.
inline uint8_t PngPaethPredictor(int a, int b, int c) {
  const int pa = b > c ? b - c : c - b;
  const int pb = a > c ? a - c : c - a;
  const int pc = a + b - 2 * c >= 0 ? a + b - 2 * c : 2 * c - a - b;
  // Two selects instead of a chain of branches: a wins only against the better of b and c.
  const int nearer = pb <= pc ? b : c;
  const int nearerDistance = pb <= pc ? pb : pc;
  return uint8_t(pa <= nearerDistance ? a : nearer);
}

}  // namespace kv::imaging
