// Texture images: the source of a texture's pixels, a class registry by name, and the blank and
// float-data kinds; the picture-holding kinds live in the picture bridge
// (scene/qt/GLPictureImages.h). An image sits below the texture that owns it and tells it of
// changes through TGLTextureImageOwner. UI thread only.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "scene/GLGraphics.h"
#include "scene/GLMisc.h"

namespace kv::scene {

// A texture problem a user can cause: "Could not open file: <name>", an unknown image class.
class ETexture : public Exception {
 public:
  using Exception::Exception;
};

// (sender, file name): the handler may change the name.
using TTextureNeededEvent = std::function<void(TObject* sender, std::string& textureFileName)>;

// The texture as its image sees it (TGLTexture): told when the image's pixels change.
class TGLTextureImageOwner {
 public:
  // Marks the image changed and notifies.
  virtual void NotifyImageChange() = 0;

 protected:
  ~TGLTextureImageOwner() = default;
};

class TGLTextureImage : public TGLUpdateAbleObject {
 public:
  // owner: the texture (nil allowed: then nothing is ever notified); another class raises
  // EConvertError "Invalid class typecast".
  explicit TGLTextureImage(TPersistent* owner);
  TGLTextureImageOwner* OwnerTexture() const { return ownerTexture_; }

  // Marks the owner texture's image changed and notifies it; nothing without an owner.
  void NotifyChange(TObject* sender) override;
  virtual int Height() const = 0;
  virtual int Width() const = 0;
  virtual std::string FriendlyName() const = 0;
  virtual std::string FriendlyDescription() const { return FriendlyName(); }
  virtual GLenum NativeTextureTarget() const { return GL_TEXTURE_2D; }
  // The RGBA pixels for target (an upload target of the texture); kept by the image until
  // ReleaseBitmap32. Never nil.
  virtual TGLBitmap32* GetBitmap32(GLenum target) = 0;
  virtual void ReleaseBitmap32() {}
  virtual void SaveToFile(const std::string& fileName) = 0;
  // The base only asks OnTextureNeeded (its answer is not used).
  virtual void LoadFromFile(const std::string& fileName);
  // Releases the bitmap, marks the texture's image changed, notifies.
  virtual void Invalidate();
  // For a cube-map target: true when the six faces are square, of one size and not empty.
  // Only the cube-map kind answers; every other kind raises EConvertError "Invalid class
  // typecast".
  virtual bool CubeMapFacesUsable() const;

  TTextureNeededEvent OnTextureNeeded;

 protected:
  // OnTextureNeeded with a copy of name; the possibly changed copy.
  std::string TextureNeeded(const std::string& name);
  // The picture OnChange handler of the picture kinds.
  void PictureChanged(TObject*) { Invalidate(); }

 private:
  TGLTextureImageOwner* ownerTexture_;  // not owned
};

// A registered image kind: its class name (compared with exact case) and its constructor.
struct TGLTextureImageClass {
  std::string ClassName;
  std::function<std::unique_ptr<TGLTextureImage>(TPersistent* owner)> Create;
};
// Appends (no duplicate check). The core registers the blank and float-data kinds on first use
// of the registry; the picture bridge the others.
void RegisterGLTextureImageClass(const TGLTextureImageClass& imageClass);
// The first class registered under exactly name, or nil.
const TGLTextureImageClass* FindGLTextureImageClass(const std::string& name);
// Every registered class in registration order.
std::vector<TGLTextureImageClass> GetGLTextureImageClasses();

// A size and no pixels of its own: the texture is drawn into through GL. The float-data kind
// differs in name, file section and target (a rectangle texture).
class TGLBlankImage : public TGLTextureImage {
 public:
  explicit TGLBlankImage(TPersistent* owner);
  ~TGLBlankImage() override;
  // From the same kind: width and height, then Invalidate; others: the framework's error.
  void Assign(const TPersistent* source) override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // On a change: store, values below 1 become 1, Invalidate (a value below 1 always
  // invalidates).
  void SetWidth(int value);
  void SetHeight(int value);
  std::string FriendlyName() const override { return "Blank Image"; }
  std::string FriendlyDescription() const override;
  // A bitmap of Width x Height (the width rounded up to a multiple of 4), pixels undefined.
  TGLBitmap32* GetBitmap32(GLenum target) override;
  void ReleaseBitmap32() override { bitmap_.reset(); }
  // "[<section>]\r\nWidth=<w>\r\nHeight=<h>", no final line break.
  void SaveToFile(const std::string& fileName) override;
  // Reads Width and Height (either kind's section); sizes below 1 become 1, nothing is
  // invalidated. A missing file raises ETexture "Could not open file: <name>"; a missing or
  // bad entry raises EConvertError (a Width read before it stays).
  void LoadFromFile(const std::string& fileName) override;

 protected:
  virtual const char* Section() const { return "BlankImage"; }

 private:
  std::unique_ptr<TGLBitmap32> bitmap_;
  int width_ = 256;
  int height_ = 256;
};

class TGLFloatDataImage : public TGLBlankImage {
 public:
  using TGLBlankImage::TGLBlankImage;
  std::string FriendlyName() const override { return "FloatData Image"; }
  std::string FriendlyDescription() const override {
    return "Image to be dynamically generated by OpenGL";
  }
  GLenum NativeTextureTarget() const override { return 0x84F5; }  // GL_TEXTURE_RECTANGLE_NV

 protected:
  const char* Section() const override { return "FloatDataImage"; }
};

// path, with a '\' after it when it does not end with one.
std::string WithTrailingBackslash(const std::string& path);

}  // namespace kv::scene
