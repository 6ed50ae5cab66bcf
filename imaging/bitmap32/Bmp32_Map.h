// The 32-bit ARGB pixel map: a pixel store (a pixel buffer of the platform) that the program's
// own loops fill and read, with update counting, change notification, clipping, copying between
// maps, and the "Data" form of form resources. The bitmap that the platform also draws on, and
// that exchanges pixels with the platform's pictures, is TBitmap32 (imaging/qt/Bmp32_Image.h).
//
// Threads: a bitmap is used from one thread at a time; Lock/Unlock bracket whole-bitmap work
// by whoever hands a bitmap between threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/bitmap32/Bmp32.h"
#include "imaging/bitmap32/Bmp32_Resamplers.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"
#include "platform/Method.h"
#include "platform/Persistent.h"
#include "platform/PixelBuffer.h"
#include "platform/Streams.h"

namespace kv::imaging {

// A broken internal rule ("Unpaired TThreadPersistent.EndUpdate (Bmp32)").
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// The pixel store cannot be made: its size is out of range or memory ran out. The bitmap is
// Empty afterwards.
class EBitmapSizeError : public Exception {
 public:
  using Exception::Exception;
};

// Messages of the pixel store's failures.
namespace messages {
inline constexpr const char* kCantAllocateDib = "Can't allocate the DIB handle";
inline constexpr const char* kCantCreateDc = "Can't create compatible DC";
inline constexpr const char* kUnpairedEndUpdate = "Unpaired TThreadPersistent.EndUpdate";
}  // namespace messages

// Change notification with nesting: OnChange fires from Changed only outside every
// BeginUpdate/EndUpdate pair.
class TNotifiablePersistent : public TPersistent {
 public:
  TNotifyEvent OnChange;

  virtual void Changed();
  virtual void BeginUpdate();
  // Raises EAssertionFailed, count unchanged, when no BeginUpdate is open.
  virtual void EndUpdate();
  int32_t UpdateCount() const { return updateCount_; }

 protected:
  int32_t updateCount_ = 0;  // nesting depth of BeginUpdate, never negative
};

class TThreadPersistent : public TNotifiablePersistent {
 public:
  // Recursive: the holder may lock again.
  void Lock();
  void Unlock();
  // How many holders wait for or hold the lock.
  int32_t LockCount() const { return lockCount_.load(); }

 private:
  std::recursive_mutex lock_;
  std::atomic<int32_t> lockCount_{0};
};

class TCustomMap : public TThreadPersistent {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetWidth(int32_t width) { SetSize(width, height_); }
  void SetHeight(int32_t height) { SetSize(width_, height); }
  TRect BoundsRect() const { return {0, 0, width_, height_}; }

  TNotifyEvent OnResize;

  // Makes the map newWidth x newHeight, storing the result in width and height.
  virtual void ChangeSize(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight);
  virtual void Delete() { SetSize(0, 0); }
  virtual bool Empty() const { return width_ == 0 || height_ == 0; }
  // Fires OnResize.
  virtual void Resized();
  // Negative sizes count as 0. The current size: false, nothing happens. Otherwise ChangeSize,
  // Changed, Resized, and true.
  virtual bool SetSize(int32_t newWidth, int32_t newHeight);

 protected:
  int32_t height_ = 0;  // never negative
  int32_t width_ = 0;   // never negative
};

enum TDrawMode : uint8_t { dmOpaque, dmBlend, dmCustom, dmTransparent };
enum TCombineMode : uint8_t { cmBlend, cmMerge };
enum TWrapMode : uint8_t { wmClamp, wmRepeat, wmMirror };

// The platform's bitmap-info header with its one colour entry: how the pixel store is described
// to a blit that takes raw rows.
struct TBitmapInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // negative: rows run top-down
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
struct TBitmapInfo {
  TBitmapInfoHeader bmiHeader;
  uint32_t bmiColors[1] = {0};
};
static_assert(sizeof(TBitmapInfoHeader) == 40 && sizeof(TBitmapInfo) == 44);
inline constexpr uint32_t BI_RGB = 0;

// Info of an area change that names a rectangle.
inline constexpr uint32_t AREAINFO_RECT = 0x80000000u;

using TPixelCombineEvent = TMethod<void(TColor32 f, TColor32& b, TColor32 m)>;
using TAreaChangedEvent = TMethod<void(TObject* sender, const TRect& area, uint32_t info)>;

class TCustomBitmap32 : public TCustomMap, public TSampledPixels {
 public:
  // An Empty map: no pixel store.
  TCustomBitmap32();
  // Takes the lock and frees the store without firing any event: whoever listens may already
  // be going away with the map's owner.
  ~TCustomBitmap32() override;
  TCustomBitmap32(const TCustomBitmap32&) = delete;
  TCustomBitmap32& operator=(const TCustomBitmap32&) = delete;

  // --- the pixel store
  // Width x Height pixels, row 0 first, rows of exactly Width pixels; null when there is no
  // store. A new store reads as 0 (transparent black) until it is filled.
  TColor32* Bits() { return reinterpret_cast<TColor32*>(store_.Bits()); }
  const TColor32* Bits() const { return reinterpret_cast<const TColor32*>(store_.Bits()); }
  // The store as the platform's pixel buffer (pf32bit), empty when there is none.
  const TPixelBuffer& Store() const { return store_; }
  // No range checks: callers keep 0 <= X < Width and 0 <= Y < Height.
  TColor32* ScanLine(int32_t y) { return Bits() + size_t(y) * size_t(width_); }
  const TColor32* ScanLine(int32_t y) const { return Bits() + size_t(y) * size_t(width_); }
  TColor32* PixelPtr(int32_t x, int32_t y) { return ScanLine(y) + x; }
  const TColor32* PixelPtr(int32_t x, int32_t y) const { return ScanLine(y) + x; }
  TColor32& Pixel(int32_t x, int32_t y) { return *PixelPtr(x, y); }
  TColor32 Pixel(int32_t x, int32_t y) const { return ScanLine(y)[x]; }
  // The pixel inside ClipRect, OuterColor elsewhere.
  TColor32 PixelS(int32_t x, int32_t y) const override;

  // Header size 40, one plane, 32 bits per pixel, BI_RGB; width and -height of the last store
  // made (0 before the first).
  const TBitmapInfo& BitmapInfo() const { return bitmapInfo_; }

  bool Empty() const override { return store_.Empty() || width_ == 0 || height_ == 0; }
  // Drops the store, then makes a new store when both sides are at least 1 (its pixels read
  // 0), and calls HandleChanged. A store that cannot be made (too large for memory or beyond the
  // pixel buffer's limits) raises EBitmapSizeError "Can't allocate the DIB handle" and leaves
  // the map Empty at 0 x 0. Negative sizes count as 0.
  void ChangeSize(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight) override;

  // --- clipping
  const TRect& ClipRect() const { return clipRect_; }
  // Intersected with the bounds first.
  void SetClipRect(const TRect& r);
  void ResetClipRect() { SetClipRect(BoundsRect()); }
  const TFixedRect& FixedClipRect() const { return fixedClipRect_; }
  const TRect& Clip256Rect() const { return clip256Rect_; }  // 24.8 fixed point
  bool Clipping() const { return clipping_; }

  // --- properties
  TDrawMode DrawMode() const { return drawMode_; }
  void SetDrawMode(TDrawMode value);
  TCombineMode CombineMode() const { return combineMode_; }
  void SetCombineMode(TCombineMode value);
  TWrapMode WrapMode() const { return wrapMode_; }
  void SetWrapMode(TWrapMode value);
  uint32_t MasterAlpha() const { return masterAlpha_; }
  void SetMasterAlpha(uint32_t value);
  TColor32 OuterColor() const { return outerColor_; }
  void SetOuterColor(TColor32 value) { outerColor_ = value; }
  TColor32 PenColor() const { return penColor_; }
  void SetPenColor(TColor32 value) { penColor_ = value; }
  float StippleStep() const { return stippleStep_; }
  void SetStippleStep(float value) { stippleStep_ = value; }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);

  // Never null.
  TCustomResampler* Resampler() { return resampler_.get(); }
  const TCustomResampler* Resampler() const { return resampler_.get(); }
  // Takes ownership; null is not allowed and leaves the resampler as it was.
  void SetResampler(std::unique_ptr<TCustomResampler> resampler);
  std::string ResamplerClassName() const;
  // An unknown class name raises EConvertError and keeps the resampler.
  void SetResamplerClassName(const std::string& className);

  TNotifyEvent OnHandleChanged;
  TPixelCombineEvent OnPixelCombine;
  TAreaChangedEvent OnAreaChanged;

  // --- change notification
  void Changed() override;
  virtual void Changed(const TRect& area, uint32_t info);
  // Until EndMeasuring, pixel-changing calls only report their areas to callback.
  void BeginMeasuring(const TAreaChangedEvent& callback);
  void EndMeasuring();
  bool MeasuringMode() const { return measuringMode_; }

  // --- filling
  void Clear() { Clear(clBlack32); }
  // ClipRect (every pixel when not clipping) takes fillColor.
  void Clear(TColor32 fillColor);
  // Rows y1..y2-1, columns x1..x2-1, as far as they lie inside the bitmap (also while
  // measuring); then Changed with that area as given.
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value);
  // The same within ClipRect; while measuring only the area is reported.
  void FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value);
  void ResetAlpha() { ResetAlpha(255); }
  void ResetAlpha(uint8_t alphaValue);

  // --- copying and drawing (every pixel copied as it is, alpha included)
  // Dst takes this map's size and pixels.
  virtual void CopyMapTo(TCustomBitmap32& dst) const;
  // Dst takes the modes, master alpha, outer colour, resampler and font.
  virtual void CopyPropertiesTo(TCustomBitmap32& dst) const;
  // srcRect of this map (all of it by default) with its top-left at (dstX, dstY) of dst,
  // clipped to this map's bounds and dst's ClipRect. Dst may be this map.
  void DrawTo(TCustomBitmap32& dst, int32_t dstX, int32_t dstY) const;
  void DrawTo(TCustomBitmap32& dst, int32_t dstX, int32_t dstY, const TRect& srcRect) const;

  // From nil (empties) or another 32-bit map; anything else raises the platform's
  // EConvertError (TBitmap32 also takes the platform's pictures). Ends with Changed.
  void Assign(const TPersistent* source) override;

  // --- the "Data" property of form resources
  // Little-endian Width, Height (signed 32-bit), then Width x Height pixels (bytes blue, green,
  // red, alpha), top row first.
  virtual void WriteData(TStream& stream) const;
  // Reads what WriteData wrote. A negative or too large size or a short stream raises
  // EReadError before anything changes.
  virtual void ReadData(TStream& stream);
  // Whether a writer with this ancestor (null: none) stores "Data".
  bool DataNeedsWriting(const TPersistent* ancestor) const;
  // Both Empty, or both of the same class with the same size and pixels.
  bool Equals(const TCustomBitmap32& other) const;

 protected:
  // After every change of the store (ChangeSize); fires OnHandleChanged.
  virtual void HandleChanged();
  // The store itself, for a view over its bytes that lives no longer than the store does.
  TPixelBuffer& WritableStore() { return store_; }
  // Runs body between BeginUpdate and EndUpdate, then Changed, on every path (as the
  // platform's try/finally did).
  template <class Body>
  void InUpdate(Body&& body) {
    BeginUpdate();
    try {
      body();
    } catch (...) {
      EndUpdate();
      Changed();
      throw;
    }
    EndUpdate();
    Changed();
  }

 private:
  void ReleaseStore();
  void FillArea(const TRect& area, TColor32 value);

  TBitmapInfo bitmapInfo_;
  TPixelBuffer store_;        // pf32bit, Width x Height pixels, or empty
  TRect clipRect_;            // within the bounds
  TFixedRect fixedClipRect_;  // clipRect_ shl 16
  TRect clip256Rect_;         // clipRect_ shl 8
  bool clipping_ = false;     // clipRect_ != the bounds
  TDrawMode drawMode_ = dmOpaque;
  TCombineMode combineMode_ = cmBlend;
  TWrapMode wrapMode_ = wmClamp;
  TFont font_;
  uint32_t masterAlpha_ = 255;
  TColor32 outerColor_ = 0;
  TColor32 penColor_ = clWhite32;
  float stippleStep_ = 1.0f;
  bool measuringMode_ = false;
  TAreaChangedEvent oldOnAreaChanged_;  // saved while measuring
  std::unique_ptr<TCustomResampler> resampler_;
};

}  // namespace kv::imaging
