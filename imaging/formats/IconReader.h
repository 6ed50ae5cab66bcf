// Icon files: the largest image of the file (of two of the same size the deeper), whose entry is
// a device-independent bitmap with its AND mask, or a PNG file.
#pragma once

#include <string>

#include "platform/PixelBuffer.h"

namespace kv::imaging {

// The picture of the icon file's bytes as pf32bit pixels (a masked pixel is transparent black).
// A damaged file raises EInvalidGraphic "Icon image is not valid: " and the reason, or the
// bitmap reader's or the PNG image's error for a damaged entry.
TPixelBuffer DecodeIcon(const std::string& bytes);

}  // namespace kv::imaging
