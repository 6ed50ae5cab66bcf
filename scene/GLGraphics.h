// The uncompressed RGBA image from which every texture is uploaded, and the pixel routines it
// works with. Rows follow each other with no gap, row 0 first; a pixel is red, green, blue,
// alpha, the layout GL reads as GL_RGBA / GL_UNSIGNED_BYTE. Filled from the picture layer by
// the picture bridge (scene/qt/GLPictureBridge.h) or sized by the blank images; processed in
// place (alpha, brightness, gamma, normal map) and uploaded into the bound texture. UI thread.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Persistent.h"
#include "scene/GLTextureTypes.h"

namespace kv::scene {

struct TPixel24 {
  std::uint8_t r, g, b;
};
struct TPixel32 {
  std::uint8_t r, g, b, a;
};

// A size asked of the buffer is larger than it may hold: "Bitmap size <w> x <h> is too large".
class EGLBitmapSize : public Exception {
 public:
  using Exception::Exception;
};

// The most bytes a buffer holds (a 16384 x 16384 texture).
inline constexpr std::int64_t kGLBitmap32MaxBytes = std::int64_t(1) << 30;

// count 3-byte pixels blue, green, red into red, green, blue, 255; never reads past the source.
void ConvertBGR24ToRGBA32(const void* source, void* dest, int count);
// count 4-byte pixels blue, green, red, alpha into red, green, blue, alpha.
void ConvertBGRA32ToRGBA32(const void* source, void* dest, int count);
// The same with alpha 255 (the picture layer keeps opaque pixels as 4-byte words).
void ConvertBGRX32ToRGBA32(const void* source, void* dest, int count);
// The red, green and blue bytes of count RGBA pixels through a gamma table (gamma > 0,
// assertion) / a brightness table (factor >= 0, assertion); alpha untouched; count < 1 does
// nothing. Table values are rounded half to even.
void GammaCorrectPixels(void* data, int count, float gamma);
void BrightnessCorrectPixels(void* data, int count, float factor);
// The four floating-point RGBA internal formats of the NV and ATI extensions.
bool IsFloatTextureFormat(GLenum format);

class TGLBitmap32 : public TPersistent {
 public:
  TGLBitmap32() = default;
  ~TGLBitmap32() override;
  TGLBitmap32(const TGLBitmap32&) = delete;
  TGLBitmap32& operator=(const TGLBitmap32&) = delete;

  // nil empties; another buffer is copied (not its reverse flag); a graphic of the picture
  // layer goes through the picture bridge when it is installed; anything else: the
  // framework's conversion error.
  void Assign(const TPersistent* source) override;

  TPixel32* Data() const { return data_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int DataSize() const { return dataSize_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  // Widths round up to a multiple of 4; a negative width or height is an assertion failure
  // (GLGraphics); a size beyond kGLBitmap32MaxBytes raises EGLBitmapSize before anything
  // changes. Pixels are kept where old and new memory overlap.
  void SetWidth(std::int64_t value);
  void SetHeight(std::int64_t value);
  // Both at once, no width rounding (the picture bridge fills rows of exactly this width).
  void SetSize(int width, int height);
  TPixel32* GetScanLine(int row) const { return data_ + std::int64_t(row) * width_; }

  // Assignment from the picture layer: False puts the picture's bottom scan line in row 0.
  bool VerticalReverseOnAssign = false;

  void SetAlphaFromIntensity();
  // alpha 0 where red, green and blue are those of the colour given, else 255.
  void SetAlphaTransparentColor(TPixel24 color);
  void SetAlphaTransparentColorFromColor(TColor color);
  void SetAlphaTransparentColorFromPixel32(TPixel32 pixel);
  void SetAlphaToValue(std::uint8_t value);
  void InvertAlpha();
  void SetAlphaFromSqrtIntensity();
  void BrightnessCorrection(float factor);
  void GammaCorrection(float gamma);
  // The green channel as a height field turned into a normal map; wrapping edges read the
  // opposite side.
  void GrayScaleToNormalMap(float scale, bool wrapX, bool wrapY);

  // Uploads into the texture bound to target: sizes raised to powers of two (at most the
  // context's maximum), rescaled through GLU when they change, and for the mipmap filters every
  // level down to 1 x 1, each texel the mean of the texels it covers in the level above
  // (rounded half up; made here, in every context alike, rather than by the driver, whose
  // generation is switched off). Nothing happens for an empty buffer (the sizes are then not
  // written).
  void RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter, GLenum textureFormat,
                               int& textureWidth, int& textureHeight) const;
  void RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter, GLenum textureFormat) const;

 private:
  // Reallocates to width x height pixels (checked), keeping the overlap.
  void Resize(std::int64_t width, std::int64_t height);
  TPixel32* data_ = nullptr;  // malloc'ed, dataSize_ bytes; nil while empty
  int width_ = 0;
  int height_ = 0;
  int dataSize_ = 0;  // always width_ * height_ * 4
};

// The picture bridge's assignment of a graphic of the picture layer into a buffer: true when
// it handled the source. Installed by the Qt side at start-up; without it a graphic cannot be
// assigned.
using TGLBitmap32Assigner = std::function<bool(TGLBitmap32& dest, const TPersistent* source)>;
void SetGLBitmap32Assigner(TGLBitmap32Assigner assigner);

}  // namespace kv::scene
