// The picture: it holds one graphic of any registered kind, reads it from files and stores it.
//
// A picture lives on the user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Method.h"
#include "platform/Persistent.h"
#include "platform/Streams.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/GraphicRegistry.h"

namespace kv {

class TBitmap;

// Holds one graphic of any registered kind.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The graphic as a bitmap; a graphic of another kind (or none) is replaced by an empty bitmap.
  TBitmap* Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // The graphic class registered for the file's extension reads the file; an unknown
  // extension raises EInvalidGraphic "Unknown picture file extension (.<ext>)".
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // From a picture or a graphic (copied), nil (empties); others through their AssignTo.
  void Assign(const TPersistent* source) override;

  // The stored form of a picture in a form resource: the class name as a length-prefixed
  // string (empty for no graphic), then the graphic's data (TGraphic::ReadData). An unknown
  // class raises EInvalidGraphic naming it; the picture is replaced only when all was read.
  void ReadData(TStream& stream);
  void WriteData(TStream& stream) const;

  // The file-format registry (GraphicRegistry.h) under the names the picture class gives it:
  // extension without the dot, compared without regard to case. The class the factory makes
  // is also registered by its name, so the stored form finds it.
  using TFileFormat = TGraphicFileFormat;
  static void RegisterFileFormat(std::string_view extension, std::string_view description,
                                 TGraphicFactory factory) {
    RegisterGraphicFileFormat(extension, description, std::move(factory));
  }
  static std::unique_ptr<TGraphic> CreateForExtension(std::string_view extension) {
    return CreateGraphicForExtension(extension);
  }
  // The description registered with the extension ("" when none).
  static std::string FileFormatDescription(std::string_view extension) {
    return GraphicFileFormatDescription(extension);
  }
  // Every registered file format, in the registry's order (by extension).
  static std::vector<TFileFormat> RegisteredFileFormats() { return RegisteredGraphicFileFormats(); }

  TNotifyEvent OnChange;

 private:
  void GraphicChanged(TObject* sender);
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace kv
