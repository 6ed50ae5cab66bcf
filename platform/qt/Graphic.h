// The base of every picture kind: size, drawing, streaming, transparency, progress reports.
//
// Graphics live on the user-interface thread.
#pragma once

#include <QRect>
#include <cstdint>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Method.h"
#include "platform/Persistent.h"
#include "platform/Progress.h"
#include "platform/Streams.h"

class QPainter;

namespace kv {

// How far a graphic's long work (reading a file) has come.
using TProgressEvent = TMethod<void(TObject* sender, TProgressStage stage, uint8_t percentDone,
                                    const std::string& message)>;

// The base of every picture kind: a size, drawing into a rectangle, streaming, transparency.
class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }

  // Draws the graphic stretched into rect; transparent parts leave what is below.
  virtual void Draw(QPainter& painter, const QRect& rect) const = 0;

  // True when the pixels carry their own alpha (not only a transparent colour).
  virtual bool SupportsPartialTransparency() const { return false; }

  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);

  // Replace the graphic with the stream's content / write it. A damaged stream raises
  // EInvalidGraphic (or a stream error) and leaves the graphic as it was.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) const = 0;
  // A kind that reads files beside the one named (a palette file, say) overrides the loading.
  virtual void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // The graphic's part of a picture's stored form (after the class name). By default the
  // graphic's own stream format; bitmap kinds store a 4-byte size and then a BMP file.
  virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
  virtual void WriteData(TStream& stream) const { SaveToStream(stream); }

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  void Changed();
  void Progress(TProgressStage stage, uint8_t percentDone, const std::string& message) {
    OnProgress(this, stage, percentDone, message);
  }

 private:
  bool transparent_ = false;
};

}  // namespace kv
