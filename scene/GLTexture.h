// Textures of the scene. Sections: what the texture expects of its owners, the texture itself
// (an image of GLTextureImage.h, lazy upload, parameters, binding on unit 0 through the state
// cache or on any unit), and extra textures on chosen units. UI thread only; the GL work needs
// the texture's context current.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Collection.h"
#include "scene/GLColor.h"
#include "scene/GLContext.h"
#include "scene/GLGraphics.h"
#include "scene/GLMisc.h"
#include "scene/GLTextureImage.h"
#include "scene/GLTextureTypes.h"
#include "scene/VectorTypes.h"

namespace kv::scene {

struct TRenderContextInfo;

// ---------------------------------------------------------------------------------------------
// What the texture expects of its owners (filled by the materials).

// A material: told when a texture switches between drawn and not drawn, or back to user
// mapping, so that display lists are rebuilt with or without texture coordinates.
class TGLTexMapChangeNotifiable {
 public:
  virtual void NotifyTexMapChange(TObject* sender) = 0;

 protected:
  ~TGLTexMapChangeNotifiable() = default;
};

// A library material's texture matrix, loaded for a texture applied on another unit.
class TGLTextureMatrixSource {
 public:
  virtual bool TextureMatrixIsIdentity() const = 0;
  virtual const TMatrix& TextureMatrix() const = 0;

 protected:
  ~TGLTextureMatrixSource() = default;
};

// ---------------------------------------------------------------------------------------------
// The texture

// The GL values of the settings, in enumeration order.
GLenum GLMagFilter(TGLMagFilter f);
GLenum GLMinFilter(TGLMinFilter f);
GLenum GLTextureMode(TGLTextureMode m);

enum TGLTextureChange : std::uint8_t { tcImage = 1, tcParams = 2 };

class TGLTexture : public TGLUpdateAbleObject, public TGLTextureImageOwner {
 public:
  // Disabled, a persistent image (the registry's "TGLPersistentImage", or a blank image while
  // the picture bridge is not installed), both change flags set.
  explicit TGLTexture(TPersistent* owner);
  ~TGLTexture() override;
  TGLTexture(const TGLTexture&) = delete;
  TGLTexture& operator=(const TGLTexture&) = delete;

  // nil: disabled, a fresh persistent image. A texture: its settings (not brightness, gamma,
  // filtering quality, environment colour, normal-map scale) and image. A graphic or picture:
  // the image assigns it. Both change flags set.
  void Assign(const TPersistent* source) override;
  // An extra-texture owner hears of it first; then as every updatable object.
  void NotifyChange(TObject* sender) override;
  void NotifyImageChange() override;
  void NotifyParamsChange();

  TGLTextureImage* Image() const { return image_.get(); }
  // nil: a fresh persistent image, nothing notified. Otherwise an image of the given one's
  // class (made when the class differs) assigns it.
  void SetImage(const TGLTextureImage* image);
  std::string ImageClassName() const;
  // Empty or the current class: nothing. An unregistered name raises ETexture
  // "Unknown texture image class <name>" and keeps the image.
  void SetImageClassName(const std::string& name);

  TGLTextureImageAlpha ImageAlpha() const { return imageAlpha_; }
  void SetImageAlpha(TGLTextureImageAlpha v);
  float ImageBrightness() const { return imageBrightness_; }
  void SetImageBrightness(float v);
  float ImageGamma() const { return imageGamma_; }
  void SetImageGamma(float v);
  TGLMagFilter MagFilter() const { return magFilter_; }
  void SetMagFilter(TGLMagFilter v);
  TGLMinFilter MinFilter() const { return minFilter_; }
  void SetMinFilter(TGLMinFilter v);
  TGLTextureMode TextureMode() const { return textureMode_; }
  void SetTextureMode(TGLTextureMode v);
  TGLTextureWrap TextureWrap() const { return textureWrap_; }
  void SetTextureWrap(TGLTextureWrap v);
  TGLTextureFormat TextureFormat() const { return textureFormat_; }
  void SetTextureFormat(TGLTextureFormat v);
  TGLTextureCompression Compression() const { return compression_; }
  void SetCompression(TGLTextureCompression v);
  TGLTextureFilteringQuality FilteringQuality() const { return filteringQuality_; }
  void SetFilteringQuality(TGLTextureFilteringQuality v);
  TGLTextureMappingMode MappingMode() const { return mappingMode_; }
  void SetMappingMode(TGLTextureMappingMode v);
  // (1, 0, 0, 0) each, made on first read; their own setters notify the texture.
  TGLCoordinates4* MappingSCoordinates();
  TGLCoordinates4* MappingTCoordinates();
  // Copy without notifying.
  void SetMappingSCoordinates(const TGLCoordinates4* c);
  void SetMappingTCoordinates(const TGLCoordinates4* c);
  TGLColor* EnvColor() const { return envColor_.get(); }
  void SetEnvColor(const TGLColor* c);
  bool Disabled() const { return disabled_; }
  void SetDisabled(bool v);
  bool Enabled() const { return !disabled_; }
  void SetEnabled(bool v) { SetDisabled(!v); }
  float NormalMapScale() const { return normalMapScale_; }
  // Notifies only while the format is tfNormalMap.
  void SetNormalMapScale(float v);

  // The published properties a stored form keeps, in stream order: the image class only for
  // an image that is not a persistent one; Image, the mapping coordinates and EnvColor always;
  // brightness, gamma and the normal-map scale away from 1, 1 and 0.125; the others away from
  // their defaults.
  std::vector<std::string> StoredProperties() const;

  TTextureNeededEvent OnTextureNeeded;

  std::uint8_t Changes() const { return changes_; }
  int TexWidth() const { return texWidth_; }
  int TexHeight() const { return texHeight_; }
  // The compressed size GL reports for level 0, or -1.
  int RequiredMemorySize() const { return requiredMemorySize_; }
  TGLTextureHandle& TextureHandle() { return handle_; }
  bool IsHandleAllocated() const { return handle_.Handle() != 0; }
  bool IsFloatType() const {
    return textureFormat_ == tfRGBAFloat16 || textureFormat_ == tfRGBAFloat32;
  }

  // Needs a current context. The name, uploading first when anything changed; the binding of
  // the texture target is the same afterwards as before.
  GLuint GetHandle();
  // Allocates a name when there is none; binds and sends the parameters.
  GLuint AllocateHandle();
  void PrepareBuildList() { GetHandle(); }
  void DestroyHandles();
  // The GL internal format for the format and compression settings (and the capabilities).
  GLenum OpenGLTextureFormat() const;

  void Apply(TRenderContextInfo& rci);
  void UnApply(TRenderContextInfo& rci);
  void ApplyAsTexture2(TRenderContextInfo& rci, const TGLTextureMatrixSource* libMaterial) {
    ApplyAsTextureN(2, rci, libMaterial);
  }
  void UnApplyAsTexture2(TRenderContextInfo& rci, const TGLTextureMatrixSource* libMaterial) {
    UnApplyAsTextureN(2, rci, libMaterial);
  }
  // Unit n - 1 (n >= 1); libMaterial may be nil.
  void ApplyAsTextureN(int n, TRenderContextInfo& rci, const TGLTextureMatrixSource* libMaterial);
  void UnApplyAsTextureN(int n, TRenderContextInfo& rci, const TGLTextureMatrixSource* libMaterial);

 protected:
  virtual void PrepareImage(GLenum target);
  virtual void PrepareParams(GLenum target);

 private:
  void MakeImage(const TGLTextureImageClass* imageClass);
  // The owner material's or extra-texture item's tex-map notice; without either, NotifyChange.
  void NotifyOwnerTexMapChange();
  void ApplyMappingMode();
  void UnApplyMappingMode();
  // The mapping coordinates in slot, made with their default when missing.
  TGLCoordinates4* MappingOf(std::unique_ptr<TGLCoordinates4>& slot);
  // Assign's copy of one of them: the source's value, or the default when it has none.
  void CopyMapping(const TGLCoordinates4* from, std::unique_ptr<TGLCoordinates4>& to);

  std::unique_ptr<TGLTextureImage> image_;
  TGLTextureHandle handle_;
  std::unique_ptr<TGLColor> envColor_;
  std::unique_ptr<TGLCoordinates4> mapS_, mapT_;  // made on first read
  TGLTextureImageAlpha imageAlpha_ = tiaDefault;
  float imageBrightness_ = 1.0f;
  float imageGamma_ = 1.0f;
  TGLMagFilter magFilter_ = maLinear;
  TGLMinFilter minFilter_ = miLinearMipmapLinear;
  TGLTextureMode textureMode_ = tmDecal;
  TGLTextureWrap textureWrap_ = twBoth;
  TGLTextureFormat textureFormat_ = tfDefault;
  TGLTextureCompression compression_ = tcDefault;
  TGLTextureFilteringQuality filteringQuality_ = tfIsotropic;
  TGLTextureMappingMode mappingMode_ = tmmUser;
  bool disabled_ = true;
  float normalMapScale_ = 0.125f;
  std::uint8_t changes_ = tcImage | tcParams;
  int requiredMemorySize_ = -1;
  int texWidth_ = 0;
  int texHeight_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Extra textures

class TGLTextureExItem : public TCollectionItem {
 public:
  explicit TGLTextureExItem(TCollection* collection);
  ~TGLTextureExItem() override;
  void Assign(const TPersistent* source) override;
  // "Tex [<index>]".
  std::string GetDisplayName() const override;
  // To the collection, which passes it to its owner.
  void NotifyChange(TObject* sender);
  void NotifyTexMapChange(TObject* sender);

  TGLTexture* Texture() const { return texture_.get(); }
  void SetTexture(const TGLTexture* t);
  int TextureIndex() const { return textureIndex_; }
  // Below 0 becomes 0.
  void SetTextureIndex(int i);
  TGLCoordinates* TextureOffset() const { return offset_.get(); }
  TGLCoordinates* TextureScale() const { return scale_.get(); }
  void SetTextureOffset(const TGLCoordinates* c);
  void SetTextureScale(const TGLCoordinates* c);
  void CalculateTextureMatrix();
  bool TextureMatrixIsIdentity() const { return identity_; }
  const TMatrix& TextureMatrix() const { return matrix_; }

  // Pushes the item's texture matrix on its unit's stack and applies the texture there; a
  // failure leaves the stack and the unit as they were. Once applied, UnApply ends both.
  void Apply(TRenderContextInfo& rci);
  void UnApply(TRenderContextInfo& rci);

 private:
  // The texture's own end on the item's unit.
  void UnApplyTexture(TRenderContextInfo& rci);

  std::unique_ptr<TGLTexture> texture_;
  std::unique_ptr<TGLCoordinates> offset_, scale_;
  int textureIndex_ = 0;
  bool identity_ = false;
  TMatrix matrix_;
  bool applied_ = false;
};

class TGLTextureEx : public TCollection {
 public:
  // owner: the material (nil allowed), not owned.
  explicit TGLTextureEx(TGLUpdateAbleObject* owner);
  TPersistent* GetOwner() const override { return owner_; }
  TGLTextureExItem* Add() { return static_cast<TGLTextureExItem*>(TCollection::Add()); }
  TGLTextureExItem* Items(int i) const {
    return static_cast<TGLTextureExItem*>(TCollection::Items(i));
  }
  void Loaded();
  void NotifyChange(TObject* sender);
  // Needs multitexture; items on units below the maximum.
  void Apply(TRenderContextInfo& rci);
  void UnApply(TRenderContextInfo& rci);
  // False on a null collection.
  static bool IsTextureEnabled(const TGLTextureEx* self, int unit);

 private:
  TGLUpdateAbleObject* owner_;
};

}  // namespace kv::scene
