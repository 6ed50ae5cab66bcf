// The picture bridge: the RGBA buffer filled from the picture layer's graphics and exported as a
// 32-bit bitmap, the picture layer's registered formats as the scene sees them, and the scan
// lines of a bitmap. The one place where the scene's images meet Qt. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/qt/Bitmap.h"
#include "platform/qt/GraphicRegistry.h"
#include "scene/GLGraphics.h"

namespace kv::scene {

// A bitmap of the picture layer whose width is a multiple of 4: row 0 of dest is the bottom
// scan line (dest.VerticalReverseOnAssign false) or the top one (true). The 24-bit form gives
// alpha 255 (any bitmap that is not pf32bit holds opaque pixels); the 32-bit form keeps the
// alpha bytes. Another width, or a 32-bit bitmap given to the 24-bit form, is an assertion
// failure (GLGraphics).
void AssignFrom24BitBitmap(TGLBitmap32& dest, const TBitmap& bitmap);
void AssignFrom32BitBitmap(TGLBitmap32& dest, const TBitmap& bitmap);
// Any graphic: a bitmap of a width that is a multiple of 4 directly; anything else drawn on an
// opaque 24-bit bitmap whose width is rounded up to a multiple of 4 (stretched over it when the
// width had to grow). Returns false when source is not a graphic.
bool AssignGraphicToBitmap32(TGLBitmap32& dest, const TPersistent* source);
// A new 32-bit bitmap of the buffer's size, top scan line from the buffer's last row.
std::unique_ptr<TBitmap> Create32BitBitmap(const TGLBitmap32& source);
// The first byte of scan line row (0 at the top) of a bitmap; not range-checked.
const void* GetBitmapScanLine(const TBitmap& bitmap, int row);

struct TPictureRegisteredFormat {
  std::string Line;              // "<extension>=<description>"
  TGraphicFactory GraphicClass;  // what the format's files are read with
};
// Appends one entry per format registered with the picture layer, in the registry's order.
void GetPictureRegisteredFormats(std::vector<TPictureRegisteredFormat>& list);
// The graphic class registered for the extension (with or without its '.', any case), or an
// empty factory; an empty extension gives an empty factory.
TGraphicFactory FindGraphicClassByExtension(const std::string& extension);

// Makes the buffer take graphics through Assign, registers the picture-holding texture image
// kinds and the ".bmp" file extension of the texture images. Called once at start-up; a
// second call changes nothing.
void InstallGLPictureBridge();

}  // namespace kv::scene
