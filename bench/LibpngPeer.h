// The peer of the PNG benchmarks: libpng asked for what our readers give, 32-bit B, G, R, A
// pixels (palettes and grey expanded, 16-bit samples cut to 8, an opaque alpha added, interlaced
// passes joined).
#pragma once

#include <png.h>

namespace kv::bench {

// Reads the header and sets libpng's transformations; the rows read afterwards are the pixels.
inline void ReadInfoAsBgra(png_structp png, png_infop info) {
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

}  // namespace kv::bench
