// The texture images that hold pictures of the picture layer: the persistent image (a picture
// stored with the component), the picture-file image (a file named by the image, read at each
// upload), and the cube map (six pictures, one per face). With them, the table of graphic
// classes by file extension that texture files are read with. UI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/qt/Graphic.h"
#include "platform/qt/GraphicRegistry.h"
#include "platform/qt/Picture.h"
#include "scene/GLTexture.h"

namespace kv::scene {

// Appends the lower-cased extension (with its '.') and the class that reads it; no duplicate
// check, the first entry of an extension wins.
void RegisterGraphicFileExtension(const std::string& extension, TGraphicFactory graphicClass);
// A graphic read from the file: the class by the extension table, else by the picture layer's
// registered formats. Null when the file does not exist or no class reads its extension; a
// damaged file raises the picture layer's error.
std::unique_ptr<TGraphic> CreateGraphicFromFile(const std::string& fileName);

// Keeps its RGBA bitmap between GetBitmap32 and ReleaseBitmap32; its picture tells it of
// every change (which invalidates the image) except while the image fills it itself.
class TGLPictureImage : public TGLTextureImage {
 public:
  explicit TGLPictureImage(TPersistent* owner);
  ~TGLPictureImage() override;
  // A persistent image's picture, a graphic or a picture (copied), or an RGBA buffer (as a
  // 32-bit bitmap); nil and anything else: the framework's error.
  void Assign(const TPersistent* source) override;
  int Width() const override { return picture_ ? picture_->Width() : 0; }
  int Height() const override { return picture_ ? picture_->Height() : 0; }
  // Made on first access.
  TPicture* Picture();
  // The picture's graphic as RGBA (bottom row first); empty without a graphic.
  TGLBitmap32* GetBitmap32(GLenum target) override;
  void ReleaseBitmap32() override { bitmap_.reset(); }

 protected:
  std::unique_ptr<TGLBitmap32> bitmap_;
  std::unique_ptr<TPicture> picture_;
};

class TGLPersistentImage : public TGLPictureImage {
 public:
  using TGLPictureImage::TGLPictureImage;
  std::string FriendlyName() const override { return "Persistent Image"; }
  std::string FriendlyDescription() const override;
  void SetPicture(const TPicture* value) { Picture()->Assign(value); }
  // In the format of the file's extension.
  void SaveToFile(const std::string& fileName) override;
  // The file named (after the texture-needed event; '\' and case resolved) becomes the
  // picture. A missing or unreadable-kind file empties the picture and raises ETexture
  // "Could not open file: <name>"; a damaged file raises the picture layer's error and keeps
  // the picture.
  void LoadFromFile(const std::string& fileName) override;
};

class TGLPicFileImage : public TGLPictureImage {
 public:
  using TGLPictureImage::TGLPictureImage;
  // From a picture-file image: its file name (through the setter, so the image is
  // invalidated); others as a picture image.
  void Assign(const TPersistent* source) override;
  std::string FriendlyName() const override { return "PicFile Image"; }
  std::string FriendlyDescription() const override {
    return "Image data is retrieved from a file.";
  }
  const std::string& PictureFileName() const { return pictureFileName_; }
  // A different name (exact case): stored, the missing-file report re-armed, invalidated.
  void SetPictureFileName(const std::string& value);
  // Empties the picture and releases the bitmap, then as every image.
  void Invalidate() override;
  // Reads the file named by PictureFileName at each call. A missing file raises ETexture
  // "Could not open file: <name>" once per name and then gives an empty bitmap.
  TGLBitmap32* GetBitmap32(GLenum target) override;
  // The file holds just the name.
  void SaveToFile(const std::string& fileName) override;
  // A file of 512 bytes or more, or holding a zero byte, is an image: its name is taken. A
  // shorter text file holds the name of the image. A missing file: its name is taken, so that
  // a search along texture folders still sees it.
  void LoadFromFile(const std::string& fileName) override;

 private:
  std::string pictureFileName_;
  bool missingFileReported_ = false;
};

class TGLCubeMapImage : public TGLTextureImage {
 public:
  explicit TGLCubeMapImage(TPersistent* owner);
  ~TGLCubeMapImage() override;
  // From a cube map: the six faces, then Invalidate.
  void Assign(const TPersistent* source) override;
  int Width() const override { return faces_[0]->Width(); }
  int Height() const override { return faces_[0]->Height(); }
  std::string FriendlyName() const override { return "CubeMap Image"; }
  GLenum NativeTextureTarget() const override { return 0x8513; }  // GL_TEXTURE_CUBE_MAP
  bool CubeMapFacesUsable() const override;
  // Face index 0..5: PX, NX, PY, NY, PZ, NZ.
  TPicture* Face(int index) const { return faces_.at(std::size_t(index)).get(); }
  TPicture* PicturePX() const { return Face(0); }
  TPicture* PictureNX() const { return Face(1); }
  TPicture* PicturePY() const { return Face(2); }
  TPicture* PictureNY() const { return Face(3); }
  TPicture* PicturePZ() const { return Face(4); }
  TPicture* PictureNZ() const { return Face(5); }
  void SetFace(int index, const TPicture* value) { Face(index)->Assign(value); }
  // A fresh bitmap per call (the previous one freed): the face of the cube-face target (PX
  // for any other target), top row first.
  TGLBitmap32* GetBitmap32(GLenum target) override;
  void ReleaseBitmap32() override { bitmap_.reset(); }
  // Version 256 (bytes 00 01), then the six faces as bitmap files. An empty face raises
  // ETexture (it could not be read back); the old file stays until the whole is written.
  void SaveToFile(const std::string& fileName) override;
  // A wrong version or fewer than six bitmaps raises and leaves the faces as they were.
  void LoadFromFile(const std::string& fileName) override;

 private:
  std::unique_ptr<TGLBitmap32> bitmap_;
  std::array<std::unique_ptr<TPicture>, 6> faces_;
};

}  // namespace kv::scene
