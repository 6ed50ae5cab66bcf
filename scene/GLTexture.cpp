// Textures and extra textures. Long because one texture carries its image, settings, GL handle
// and coordinate generation.
//
// Sections: GL helpers (matrices, bindings, texture units); the texture: the GL values of its
// settings, its image and settings, its handle and upload, applying it; extra textures: the
// items, the list.
#include "scene/GLTexture.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "scene/GLCapabilities.h"
#include "scene/GLContext.h"
#include "scene/GLFunctions.h"
#include "scene/GLMatrixScope.h"
#include "scene/GLStateCache.h"
#include "scene/GLWorld.h"
#include "scene/RenderContextInfo.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/XOpenGL.h"

namespace kv::scene {

namespace {

// Passed to every SceneAssert in this file, to name where a failed check happened.
constexpr const char* kUnit = "GLTexture";

// S and T alike: the first axis.
constexpr TVector kDefaultMapping{1, 0, 0, 0};

// A camera-space rotation into the current matrix, as GL wants it (normalised, transposed).
void LoadTransposed(const TMatrix& matrix) {
  // Works on a copy, so the caller's matrix stays as it is. For an orthonormal rotation the
  // transpose is also its inverse, so this loads the opposite turn of the one given.
  TMatrix m = matrix;
  NormalizeMatrix(m);
  TransposeMatrix(m);
  glLoadMatrixf(&m[0].X);
}

// Multiplies the current matrix by the model-view rotation, treated the same way as in
// LoadTransposed. When the context has no model-view matrix, the current matrix is left unchanged.
void MultTransposedModelView(const TRenderContextInfo& rci) {
  if (!rci.modelViewMatrix) return;
  TMatrix m = *rci.modelViewMatrix;
  NormalizeMatrix(m);
  TransposeMatrix(m);
  glMultMatrixf(&m[0].X);
}

// Gives the glGet name that reports the texture bound to a target, so that binding can be saved
// and restored. Any target other than the cube map and the rectangle is asked about as 2D.
GLenum BindingOf(GLenum target) {
  switch (target) {
    case GL_TEXTURE_CUBE_MAP_ARB:
      return GL_TEXTURE_BINDING_CUBE_MAP_ARB;
    case GL_TEXTURE_RECTANGLE_NV:
      return GL_TEXTURE_BINDING_RECTANGLE_NV;
    default:
      return GL_TEXTURE_BINDING_2D;
  }
}

// The entry point is loaded the first time it is needed. Both the loaded function and the
// capability flag must be present, so a driver that exports the function without the extension
// still gives false.
bool HasMultitexture() {
  if (!GL().ActiveTextureARB) LoadMultitexture();
  return GL().ActiveTextureARB != nullptr && GLCaps().ARB_multitexture;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The texture

GLenum GLMagFilter(TGLMagFilter f) { return f == maNearest ? GL_NEAREST : GL_LINEAR; }

// The table is indexed by the enum's value, so its rows must stay in TGLMinFilter order: the
// fourth value, for instance, gives GL_LINEAR_MIPMAP_NEAREST.
GLenum GLMinFilter(TGLMinFilter f) {
  static constexpr GLenum kValues[] = {GL_NEAREST,
                                       GL_LINEAR,
                                       GL_NEAREST_MIPMAP_NEAREST,
                                       GL_LINEAR_MIPMAP_NEAREST,
                                       GL_NEAREST_MIPMAP_LINEAR,
                                       GL_LINEAR_MIPMAP_LINEAR};
  return kValues[f];
}

GLenum GLTextureMode(TGLTextureMode m) {
  // Indexed by the TGLTextureMode value, the same way as the min filter table.
  static constexpr GLenum kValues[] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
  return kValues[m];
}

// ---- the texture: image and settings ----

TGLTexture::TGLTexture(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      envColor_(std::make_unique<TGLColor>(this, TColorVector{0, 0, 0, 0})) {
  // Gives the texture an image from the start, so every later method can dereference image_
  // without a check.
  MakeImage(nullptr);
}

TGLTexture::~TGLTexture() = default;

// Without a class, the persistent image is preferred, and the blank image is taken when that one
// is not registered.
void TGLTexture::MakeImage(const TGLTextureImageClass* imageClass) {
  if (!imageClass) imageClass = FindGLTextureImageClass("TGLPersistentImage");
  if (!imageClass) imageClass = FindGLTextureImageClass("TGLBlankImage");
  std::unique_ptr<TGLTextureImage> image = imageClass->Create(this);
  // The image's request for a texture goes on to the texture's own handler. That handler is looked
  // up when the call happens, so a handler set after the image was made is still reached.
  image->OnTextureNeeded = [this](TObject* sender, std::string& name) {
    if (OnTextureNeeded) OnTextureNeeded(sender, name);
  };
  image_ = std::move(image);
}

void TGLTexture::Assign(const TPersistent* source) {
  // A null source disables the texture and gives it a fresh default image. Both change flags are
  // set, so the next GetHandle uploads again.
  if (!source) {
    disabled_ = true;
    SetImage(nullptr);
    changes_ = tcImage | tcParams;
    return;
  }
  if (auto* t = dynamic_cast<const TGLTexture*>(source)) {
    // Assigning a texture to itself would otherwise copy its image onto itself.
    if (t == this) return;
    imageAlpha_ = t->imageAlpha_;
    textureMode_ = t->textureMode_;
    textureWrap_ = t->textureWrap_;
    textureFormat_ = t->textureFormat_;
    compression_ = t->compression_;
    minFilter_ = t->minFilter_;
    magFilter_ = t->magFilter_;
    mappingMode_ = t->mappingMode_;
    // A source that never made its coordinates has the defaults, and so has the copy.
    CopyMapping(t->mapS_.get(), mapS_);
    CopyMapping(t->mapT_.get(), mapT_);
    disabled_ = t->disabled_;
    // May replace the image with one of the source image's class before copying its content.
    SetImage(t->image_.get());
    // Set directly rather than through the notify methods, so no change notification is sent from
    // here.
    changes_ = tcImage | tcParams;
    return;
  }
  // A graphic or a picture goes to the image, which knows the picture layer.
  try {
    // Any other source goes to the image. Only when the image refuses it with a conversion error
    // does the base class get it.
    image_->Assign(source);
  } catch (const EConvertError&) {
    TGLUpdateAbleObject::Assign(source);
  }
}

void TGLTexture::NotifyChange(TObject* sender) {
  // An extra-texture item that owns this texture hears of the change first; then the base class's
  // notification runs.
  if (auto* item = dynamic_cast<TGLTextureExItem*>(GetOwner())) item->NotifyChange(sender);
  TGLUpdateAbleObject::NotifyChange(sender);
}

void TGLTexture::NotifyImageChange() {
  // tcImage makes the next GetHandle upload the pixels again, not only the parameters.
  changes_ |= tcImage;
  NotifyChange(this);
}

void TGLTexture::NotifyParamsChange() {
  changes_ |= tcParams;
  NotifyChange(this);
}

void TGLTexture::SetImage(const TGLTextureImage* image) {
  // A null image stands for the default one: a new image of the preferred class replaces the
  // current one.
  if (!image) {
    MakeImage(nullptr);
    return;
  }
  if (image == image_.get()) return;
  const TGLTextureImage& given = *image;
  const TGLTextureImage& held = *image_;
  // Content can only be copied between images of one dynamic type, so an image of another type is
  // first rebuilt from its registered class name. An unregistered class throws and leaves the held
  // image as it was.
  if (typeid(given) != typeid(held)) {
    const TGLTextureImageClass* c = FindGLTextureImageClass(image->ClassName());
    if (!c) throw ETexture("Unknown texture image class " + image->ClassName());
    MakeImage(c);
  }
  image_->Assign(image);
}

std::string TGLTexture::ImageClassName() const { return image_->ClassName(); }

// Lists the properties worth saving: those that differ from their defaults, plus a few that are
// always kept. A texture at its defaults except a nearest mag filter gives Image, MagFilter, both
// mapping coordinates, EnvColor, and Disabled while it is enabled.
std::vector<std::string> TGLTexture::StoredProperties() const {
  std::vector<std::string> out;
  auto add = [&out](bool stored, const char* name) {
    if (stored) out.push_back(name);
  };
  add(ImageClassName() != "TGLPersistentImage", "ImageClassName");
  add(true, "Image");
  add(imageAlpha_ != tiaDefault, "ImageAlpha");
  add(imageBrightness_ != 1.0f, "ImageBrightness");
  add(imageGamma_ != 1.0f, "ImageGamma");
  add(magFilter_ != maLinear, "MagFilter");
  add(minFilter_ != miLinearMipmapLinear, "MinFilter");
  add(textureMode_ != tmDecal, "TextureMode");
  add(textureWrap_ != twBoth, "TextureWrap");
  add(textureFormat_ != tfDefault, "TextureFormat");
  add(compression_ != tcDefault, "Compression");
  add(filteringQuality_ != tfIsotropic, "FilteringQuality");
  add(mappingMode_ != tmmUser, "MappingMode");
  add(true, "MappingSCoordinates");
  add(true, "MappingTCoordinates");
  add(true, "EnvColor");
  add(!disabled_, "Disabled");
  add(normalMapScale_ != 0.125f, "NormalMapScale");
  return out;
}

void TGLTexture::SetImageClassName(const std::string& name) {
  // An empty name or the current class changes nothing, so no change is signalled.
  if (name.empty() || name == image_->ClassName()) return;
  // Looked up before the image goes, so that an unknown name loses nothing.
  const TGLTextureImageClass* c = FindGLTextureImageClass(name);
  if (!c) throw ETexture("Unknown texture image class " + name);
  MakeImage(c);
  NotifyImageChange();
}

// Each generated setter ignores a value equal to the stored one; otherwise it stores the value and
// calls the given notify method. Settings that alter the pixels use NotifyImageChange, and those
// that alter only GL parameters use NotifyParamsChange.
#define KV_TEXTURE_SETTER(Name, field, notify)    \
  void TGLTexture::Set##Name(decltype(field) v) { \
    if (v == field) return;                       \
    field = v;                                    \
    notify();                                     \
  }
KV_TEXTURE_SETTER(ImageAlpha, imageAlpha_, NotifyImageChange)
KV_TEXTURE_SETTER(ImageBrightness, imageBrightness_, NotifyImageChange)
KV_TEXTURE_SETTER(ImageGamma, imageGamma_, NotifyImageChange)
KV_TEXTURE_SETTER(MagFilter, magFilter_, NotifyParamsChange)
KV_TEXTURE_SETTER(MinFilter, minFilter_, NotifyParamsChange)
KV_TEXTURE_SETTER(TextureMode, textureMode_, NotifyParamsChange)
KV_TEXTURE_SETTER(TextureWrap, textureWrap_, NotifyParamsChange)
KV_TEXTURE_SETTER(TextureFormat, textureFormat_, NotifyParamsChange)
KV_TEXTURE_SETTER(Compression, compression_, NotifyParamsChange)
KV_TEXTURE_SETTER(FilteringQuality, filteringQuality_, NotifyParamsChange)
#undef KV_TEXTURE_SETTER

void TGLTexture::SetNormalMapScale(float v) {
  // The scale only feeds the normal-map conversion in PrepareImage, so for any other format the
  // value is just kept.
  if (v == normalMapScale_) return;
  normalMapScale_ = v;
  if (textureFormat_ == tfNormalMap) NotifyImageChange();
}

void TGLTexture::SetEnvColor(const TGLColor* c) {
  // A null colour resets the environment colour to transparent black. The change is signalled even
  // when the colour was already that.
  envColor_->Initialize(c ? c->Color() : TColorVector{0, 0, 0, 0});
  NotifyParamsChange();
}

TGLCoordinates4* TGLTexture::MappingOf(std::unique_ptr<TGLCoordinates4>& slot) {
  // Created on first use with the default plane (1, 0, 0, 0), so a texture that never asks for its
  // coordinates holds none.
  if (!slot) slot = std::make_unique<TGLCoordinates4>(this, kDefaultMapping, csVector);
  return slot.get();
}

TGLCoordinates4* TGLTexture::MappingSCoordinates() { return MappingOf(mapS_); }
TGLCoordinates4* TGLTexture::MappingTCoordinates() { return MappingOf(mapT_); }

void TGLTexture::CopyMapping(const TGLCoordinates4* from, std::unique_ptr<TGLCoordinates4>& to) {
  // With no source coordinates, existing ones go back to the default without notifying. Absent
  // ones stay absent, and MappingOf turns them into the default when asked.
  if (from)
    MappingOf(to)->Assign(from);
  else if (to)
    to->SetVectorSilently(kDefaultMapping);
}

void TGLTexture::SetMappingSCoordinates(const TGLCoordinates4* c) {
  // Creates the coordinates if needed before copying into them; the T setter below works the same
  // way.
  MappingSCoordinates()->Assign(c);
}

void TGLTexture::SetMappingTCoordinates(const TGLCoordinates4* c) {
  MappingTCoordinates()->Assign(c);
}

void TGLTexture::NotifyOwnerTexMapChange() {
  // An owner that reacts to texture-mapping changes is told directly. An extra-texture item passes
  // the change on to its list's owner. Any other owner gets an ordinary change.
  if (auto* m = dynamic_cast<TGLTexMapChangeNotifiable*>(GetOwner()))
    m->NotifyTexMapChange(this);
  else if (auto* item = dynamic_cast<TGLTextureExItem*>(GetOwner()))
    item->NotifyTexMapChange(this);
  else
    NotifyChange(this);
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode v) {
  if (v == mappingMode_) return;
  mappingMode_ = v;
  // Back to user mapping, texture coordinates come from the mesh again: its lists must be
  // rebuilt with them.
  if (v == tmmUser)
    NotifyOwnerTexMapChange();
  else
    NotifyChange(this);
}

void TGLTexture::SetDisabled(bool v) {
  if (v == disabled_) return;
  // Switching the texture on or off changes whether the mesh's texture coordinates are needed, so
  // it takes the texture-mapping path.
  disabled_ = v;
  NotifyOwnerTexMapChange();
}

// ---- the texture: handle and upload ----

void TGLTexture::DestroyHandles() {
  // Once the handle is gone, both change flags make the next GetHandle create it again and upload
  // everything. The memory size is unknown (-1) until then.
  handle_.DestroyHandle();
  changes_ = tcImage | tcParams;
  requiredMemorySize_ = -1;
}

GLenum TGLTexture::OpenGLTextureFormat() const {
  const TGLCapabilities& caps = GLCaps();
  // tfDefault is treated as RGBA. Compression is only considered when GL supports compressed
  // textures and the format is not floating point; a tcDefault setting counts as no compression.
  const TGLTextureFormat format = textureFormat_ == tfDefault ? tfRGBA : textureFormat_;
  TGLTextureCompression compression = tcNone;
  if (caps.ARB_texture_compression && !IsFloatType())
    compression = compression_ == tcDefault ? tcNone : compression_;
  // Floating-point formats have their own internal formats, chosen by which float extension GL
  // offers, and are never compressed.
  if (format == tfRGBAFloat16) return caps.ATI_texture_float ? 0x881A : 0x888A;
  if (format == tfRGBAFloat32) return caps.ATI_texture_float ? 0x8814 : 0x888B;
  // Rows in TGLTextureFormat order from tfRGB: uncompressed, compressed.
  static constexpr GLenum kFormats[][2] = {
      {GL_RGB8, GL_COMPRESSED_RGB_ARB},
      {GL_RGBA8, GL_COMPRESSED_RGBA_ARB},
      {GL_RGB5, GL_COMPRESSED_RGB_ARB},
      {GL_RGBA4, GL_COMPRESSED_RGBA_ARB},
      {GL_ALPHA8, GL_COMPRESSED_ALPHA_ARB},
      {GL_LUMINANCE8, GL_COMPRESSED_LUMINANCE_ARB},
      {GL_LUMINANCE8_ALPHA8, GL_COMPRESSED_LUMINANCE_ALPHA_ARB},
      {GL_INTENSITY8, GL_COMPRESSED_INTENSITY_ARB},
      {GL_RGB8, GL_COMPRESSED_RGB_ARB},  // tfNormalMap
  };
  // The row is the format's offset from tfRGB. For example, tfRGBA is the second row and gives
  // GL_RGBA8, or GL_COMPRESSED_RGBA_ARB when compressed.
  const auto& row = kFormats[format - tfRGB];
  if (compression == tcNone) return row[0];
  // The hint stays set on the context. tcStandard asks for GL_DONT_CARE, tcHighQuality for
  // GL_NICEST, and any other compression for GL_FASTEST.
  glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, compression == tcStandard      ? GL_DONT_CARE
                                          : compression == tcHighQuality ? GL_NICEST
                                                                         : GL_FASTEST);
  return row[1];
}

// Makes a handle and sets its parameters without uploading pixels, then clears the change flags.
// After that, GetHandle does not try the upload until something changes again.
GLuint TGLTexture::AllocateHandle() {
  if (handle_.Handle() == 0) {
    handle_.AllocateHandle();
    SceneAssert(handle_.Handle() != 0, kUnit);
  }
  const GLenum target = image_->NativeTextureTarget();
  // Without cube-map support, the handle is returned unbound and unprepared.
  if (target == GL_TEXTURE_CUBE_MAP_ARB && !GLCaps().ARB_texture_cube_map) {
    changes_ = 0;
    return handle_.Handle();
  }
  GL().BindTexture(target, handle_.Handle());
  PrepareParams(target);
  changes_ = 0;
  return handle_.Handle();
}

GLuint TGLTexture::GetHandle() {
  // Fast path: a handle that exists and has no pending change is used as it is.
  if (handle_.Handle() != 0 && changes_ == 0) return handle_.Handle();
  const GLenum target = image_->NativeTextureTarget();
  if (target == GL_TEXTURE_CUBE_MAP_ARB && !GLCaps().ARB_texture_cube_map) return AllocateHandle();
  // The upload binds the texture on the active unit; the binding in force before comes back
  // afterwards, so that the state cache's record of it stays true.
  GLint previous = 0;
  // Queried before anything is bound, so the binding can be put back on both the normal path and
  // the failure path.
  glGetIntegerv(BindingOf(target), &previous);
  if (handle_.Handle() == 0) {
    handle_.AllocateHandle();
    SceneAssert(handle_.Handle() != 0, kUnit);
  }
  try {
    GL().BindTexture(target, handle_.Handle());
    PrepareParams(target);
    if (target == GL_TEXTURE_CUBE_MAP_ARB) {
      // The six face targets are consecutive values in GL, from positive X to negative Z, so the
      // loop uploads each face once. Images whose faces are not usable get only their parameters.
      if (image_->CubeMapFacesUsable())
        for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB;
             face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB; ++face)
          PrepareImage(face);
    } else {
      PrepareImage(target);
    }
  } catch (...) {
    GL().BindTexture(target, GLuint(previous));
    throw;
  }
  // Only a finished upload counts: after a failure the next use tries again.
  changes_ = 0;
  GL().BindTexture(target, GLuint(previous));
  return handle_.Handle();
}

void TGLTexture::PrepareImage(GLenum target) {
  // The bitmap is fetched for this target, since a cube-map image gives one bitmap per face.
  TGLBitmap32* bitmap = image_->GetBitmap32(target);
  // Hands the bitmap back to the image on every way out of this method, including the early return
  // for an empty bitmap and an exception from the upload.
  struct TRelease {
    TGLTextureImage* image;
    ~TRelease() { image->ReleaseBitmap32(); }
  } release{image_.get()};
  if (!bitmap || bitmap->IsEmpty()) return;
  // Computed before the pixels are changed; for a compressed format this also sets the compression
  // hint.
  const GLenum format = OpenGLTextureFormat();
  // The wrap flags tell the conversion whether the image tiles horizontally and vertically. With
  // twBoth both are true; with twNone neither is.
  if (textureFormat_ == tfNormalMap)
    bitmap->GrayScaleToNormalMap(normalMapScale_,
                                 textureWrap_ == twBoth || textureWrap_ == twHorizontal,
                                 textureWrap_ == twBoth || textureWrap_ == twVertical);
  // Rewrites the alpha channel from the pixels before the upload; tiaDefault keeps the image's own
  // alpha.
  switch (imageAlpha_) {
    case tiaDefault:
      break;
    case tiaAlphaFromIntensity:
    case tiaLuminance:
      bitmap->SetAlphaFromIntensity();
      break;
    case tiaSuperBlackTransparent:
      bitmap->SetAlphaTransparentColorFromColor(clBlack);
      break;
    case tiaLuminanceSqrt:
      bitmap->SetAlphaFromIntensity();
      bitmap->SetAlphaFromSqrtIntensity();
      break;
    case tiaOpaque:
      bitmap->SetAlphaToValue(255);
      break;
    case tiaTopLeftPointColorTransparent:
      // The first pixel in the bitmap's data is the key colour.
      bitmap->SetAlphaTransparentColorFromPixel32(bitmap->Data()[0]);
      break;
    case tiaInverseLuminance:
      bitmap->SetAlphaFromIntensity();
      bitmap->InvertAlpha();
      break;
    case tiaInverseLuminanceSqrt:
      bitmap->SetAlphaFromIntensity();
      bitmap->SetAlphaFromSqrtIntensity();
      bitmap->InvertAlpha();
      break;
    default:
      SceneAssert(false, kUnit);
  }
  // A factor of exactly 1 changes nothing, so the pass over the pixels is skipped.
  if (imageBrightness_ != 1.0f) bitmap->BrightnessCorrection(imageBrightness_);
  if (imageGamma_ != 1.0f) bitmap->GammaCorrection(imageGamma_);
  // Errors left by earlier calls are reported here, before the upload, so they are not blamed on
  // it.
  CheckOpenGLError();
  bitmap->RegisterAsOpenGLTexture(target, minFilter_, format, texWidth_, texHeight_);
  GLint size = 0;
  // When GL rejects the compressed-size query for this texture, the size is recorded as unknown
  // (-1). The error is then cleared, so the next check does not report it.
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
  requiredMemorySize_ = glGetError() != GL_NO_ERROR ? -1 : size;
  ClearGLError();
}

void TGLTexture::PrepareParams(GLenum target) {
  const TGLCapabilities& caps = GLCaps();
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // The unpack state may have been changed elsewhere. These values make GL read the bitmap as
  // tightly packed rows with 4-byte alignment, which 32-bit pixels always meet.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Float textures clamp to the edge and use nearest sampling. The exception is 16-bit floats on
  // the ATI extension, which keep the chosen filters.
  if (IsFloatType()) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool filtered = caps.ATI_texture_float && textureFormat_ == tfRGBAFloat16;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filtered ? GLMinFilter(minFilter_) : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filtered ? GLMagFilter(magFilter_) : GL_NEAREST);
    return;
  }
  // Edge clamping exists from GL 1.2 or with its extension; older GL falls back to GL_CLAMP.
  const bool edge = caps.AtLeast(1, 2) || caps.EXT_texture_edge_clamp;
  const GLint clamp = edge ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  GLint s = GL_REPEAT, t = GL_REPEAT;
  // The wrap setting names the direction that repeats: twVertical clamps S, so the image repeats
  // only along T, and twHorizontal clamps T.
  switch (textureWrap_) {
    case twBoth:
      break;
    case twNone:
      s = t = clamp;
      break;
    case twVertical:
      s = clamp;
      break;
    case twHorizontal:
      t = clamp;
      break;
  }
  GLenum minFilter = GLMinFilter(minFilter_);
  if (target == GL_TEXTURE_RECTANGLE_NV) {
    // A rectangle texture takes neither repeat nor mipmaps: both would only leave GL errors.
    s = t = GL_CLAMP_TO_EDGE;
    // The nearest-based filters map to GL_NEAREST and the rest to GL_LINEAR;
    // miLinearMipmapNearest, for example, gives GL_LINEAR.
    minFilter = (minFilter_ == miNearest || minFilter_ == miNearestMipmapNearest ||
                 minFilter_ == miNearestMipmapLinear)
                    ? GL_NEAREST
                    : GL_LINEAR;
  }
  glTexParameteri(target, GL_TEXTURE_WRAP_S, s);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, t);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(GLMagFilter(magFilter_)));
  // Anisotropy 1 is plain isotropic filtering; any other quality setting asks for 2.
  if (caps.EXT_texture_filter_anisotropic)
    glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                    filteringQuality_ == tfIsotropic ? 1 : 2);
}

// ---- the texture: applying it ----

void TGLTexture::ApplyMappingMode() {
  // Sets one generation mode on S and T, and on R for cube maps, whose lookups take three
  // coordinates. Then it switches generation on.
  auto gen = [](GLint mode, bool r) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
    if (r) glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    if (r) glEnable(GL_TEXTURE_GEN_R);
  };
  switch (mappingMode_) {
    case tmmUser:
      // User mapping takes its coordinates from the mesh, so nothing is generated.
      break;
    case tmmObjectLinear:
    case tmmEyeLinear: {
      const bool object = mappingMode_ == tmmObjectLinear;
      const GLenum plane = object ? GL_OBJECT_PLANE : GL_EYE_PLANE;
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, object ? GL_OBJECT_LINEAR : GL_EYE_LINEAR);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, object ? GL_OBJECT_LINEAR : GL_EYE_LINEAR);
      // The planes are the S and T coordinates, created with the default plane if they were never
      // set.
      glTexGenfv(GL_S, plane, &MappingSCoordinates()->AsAddress()->X);
      glTexGenfv(GL_T, plane, &MappingTCoordinates()->AsAddress()->X);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      break;
    }
    case tmmSphere:
      gen(GL_SPHERE_MAP, false);
      break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
      // Without cube-map support, no coordinates are generated.
      if (GLCaps().ARB_texture_cube_map) gen(GL_REFLECTION_MAP_ARB, true);
      break;
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
      if (GLCaps().ARB_texture_cube_map) gen(GL_NORMAL_MAP_ARB, true);
      break;
    default:
      SceneAssert(false, kUnit);
  }
}

void TGLTexture::UnApplyMappingMode() {
  // Only user mapping leaves generation untouched. The other modes switch off all three
  // coordinates, R included, whether or not it was switched on.
  if (mappingMode_ == tmmUser) return;
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
}

void TGLTexture::Apply(TRenderContextInfo& rci) {
  TGLStateCache& states = *rci.GLStates;
  // A disabled texture switches off 2D and rectangle texturing through the cache, so the cache's
  // record stays true.
  if (disabled_) {
    states.Disable(stTexture2D);
    states.Disable(stTextureRect);
    XGLMapTexCoordToMain();
    return;
  }
  const GLenum target = image_->NativeTextureTarget();
  if (target == GL_TEXTURE_2D) {
    states.Enable(stTexture2D);
    // GetHandle may upload first. It restores the previous binding, so the cache's record of unit
    // 0 is still right when the cache binds the handle.
    states.SetGLCurrentTexture(0, GL_TEXTURE_2D, GetHandle());
  } else if (target == GL_TEXTURE_RECTANGLE_NV) {
    states.Enable(stTextureRect);
    states.SetGLCurrentTexture(0, GL_TEXTURE_RECTANGLE_NV, GetHandle());
  } else if (GLCaps().ARB_texture_cube_map) {
    states.Enable(stTextureCubeMap);
    states.SetGLCurrentTexture(0, GL_TEXTURE_CUBE_MAP_ARB, GetHandle());
    // The texture matrix turns the generated cube-map vectors; the model-view matrix is made
    // current again at the end.
    GL().MatrixMode(GL_TEXTURE);
    // With no model-view matrix in the context, the identity is used.
    const TMatrix modelView = rci.modelViewMatrix ? *rci.modelViewMatrix : IdentityHmgMatrix;
    switch (mappingMode_) {
      case tmmCubeMapReflection:
      case tmmCubeMapNormal:
        LoadTransposed(modelView);
        break;
      case tmmCubeMapLight0: {
        // The light in the scene's first slot; an empty slot leaves the matrix alone.
        if (TGLWorldLight* light = rci.scene ? rci.scene->Lights(0) : nullptr) {
          LoadTransposed(light->LightObject().GetAbsoluteMatrix());
          MultTransposedModelView(rci);
        }
        break;
      }
      case tmmCubeMapCamera: {
        // Builds a basis from the camera. The first row is up crossed with the direction, the
        // second is the negated direction, and the third is up. W is zeroed in each row so they
        // are pure directions, and the last row is the homogeneous unit row.
        TMatrix m;
        VectorCrossProduct(rci.cameraUp, rci.cameraDirection, m[0]);
        m[0].W = 0;
        VectorNegate(rci.cameraDirection, m[1]);
        m[1].W = 0;
        m[2] = rci.cameraUp;
        m[2].W = 0;
        m[3] = {0, 0, 0, 1};
        LoadTransposed(m);
        MultTransposedModelView(rci);
        break;
      }
      default:
        break;
    }
    GL().MatrixMode(GL_MODELVIEW);
  }
  // The environment mode and colour are set on whichever unit is active, which is unit 0 here.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(GLTextureMode(textureMode_)));
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->AsAddress());
  ApplyMappingMode();
  XGLMapTexCoordToMain();
}

void TGLTexture::UnApply(TRenderContextInfo& rci) {
  // A disabled texture switched nothing on in Apply, so there is nothing to undo.
  if (disabled_) return;
  TGLStateCache& states = *rci.GLStates;
  // The cache's bits tell which target Apply switched on, checked cube map first. A cube map also
  // loaded the texture matrix, which goes back to identity.
  if (states.IsEnabled(stTextureCubeMap)) {
    states.Disable(stTextureCubeMap);
    GL().MatrixMode(GL_TEXTURE);
    GL().LoadIdentity();
    GL().MatrixMode(GL_MODELVIEW);
  } else if (states.IsEnabled(stTexture2D)) {
    states.Disable(stTexture2D);
  } else {
    states.Disable(stTextureRect);
  }
  UnApplyMappingMode();
}

void TGLTexture::ApplyAsTextureN(int n, TRenderContextInfo& rci,
                                 const TGLTextureMatrixSource* libMaterial) {
  // n counts units from 1: n = 3 selects GL_TEXTURE2 and the cache's slot 2. Zero or a negative n
  // does nothing.
  if (disabled_ || n < 1) return;
  ActiveTexture(GL_TEXTURE0_ARB + GLenum(n - 1));
  const GLenum target = image_->NativeTextureTarget();
  if (target == GL_TEXTURE_2D) {
    // Enabled directly rather than through the cache. The cache keeps one set of enabled bits, not
    // one per unit, so going through it would change its record for unit 0.
    GL().Enable(target);
    rci.GLStates->SetGLCurrentTexture(n - 1, target, GetHandle());
    // A library material's texture matrix is loaded only when it differs from identity;
    // UnApplyAsTextureN checks the same condition.
    if (libMaterial && !libMaterial->TextureMatrixIsIdentity()) {
      GL().MatrixMode(GL_TEXTURE);
      GL().LoadMatrixf(&libMaterial->TextureMatrix()[0].X);
      GL().MatrixMode(GL_MODELVIEW);
    }
  } else if (GLCaps().ARB_texture_cube_map) {
    GL().Enable(target);
    rci.GLStates->SetGLCurrentTexture(n - 1, target, GetHandle());
    GL().MatrixMode(GL_TEXTURE);
    LoadTransposed(rci.modelViewMatrix ? *rci.modelViewMatrix : IdentityHmgMatrix);
    GL().MatrixMode(GL_MODELVIEW);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(GLTextureMode(textureMode_)));
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->AsAddress());
  ApplyMappingMode();
  // Unit 0 is active again on return, so later calls made through the cache act on unit 0.
  ActiveTexture(GL_TEXTURE0_ARB);
}

void TGLTexture::UnApplyAsTextureN(int n, TRenderContextInfo&,
                                   const TGLTextureMatrixSource* libMaterial) {
  if (n < 1) return;
  ActiveTexture(GL_TEXTURE0_ARB + GLenum(n - 1));
  UnApplyMappingMode();
  const GLenum target = image_->NativeTextureTarget();
  // The texture matrix is reset only where ApplyAsTextureN loaded one: always for non-2D targets,
  // and for 2D when the library matrix is not identity.
  if (target != GL_TEXTURE_2D || (libMaterial && !libMaterial->TextureMatrixIsIdentity())) {
    GL().MatrixMode(GL_TEXTURE);
    GL().LoadIdentity();
    GL().MatrixMode(GL_MODELVIEW);
  }
  GL().Disable(target);
  ActiveTexture(GL_TEXTURE0_ARB);
}

// ---------------------------------------------------------------------------------------------
// Extra textures

TGLTextureExItem::TGLTextureExItem(TCollection* collection)
    : TCollectionItem(collection),
      texture_(std::make_unique<TGLTexture>(this)),
      offset_(std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 0}, csUnknown)),
      scale_(std::make_unique<TGLCoordinates>(this, TVector{1, 1, 1, 0}, csUnknown)),
      textureIndex_(ID()),
      matrix_(IdentityHmgMatrix) {
  // Any edit of the offset or the scale rebuilds the matrix.
  offset_->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
  scale_->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
}

TGLTextureExItem::~TGLTextureExItem() = default;

void TGLTextureExItem::Assign(const TPersistent* source) {
  // Sources that are not items go to the base collection item's Assign.
  auto* item = dynamic_cast<const TGLTextureExItem*>(source);
  if (!item) {
    TCollectionItem::Assign(source);
    return;
  }
  // Each setter notifies on its own. The final NotifyChange follows even when nothing changed.
  SetTexture(item->texture_.get());
  SetTextureIndex(item->textureIndex_);
  SetTextureOffset(item->offset_.get());
  SetTextureScale(item->scale_.get());
  NotifyChange(this);
}

std::string TGLTextureExItem::GetDisplayName() const {
  // For example, index 2 shows as "Tex [2]".
  return "Tex [" + std::to_string(textureIndex_) + "]";
}

void TGLTextureExItem::NotifyChange(TObject* sender) {
  // Only a TGLTextureEx collection is told; an item in any other collection notifies no one.
  if (auto* c = dynamic_cast<TGLTextureEx*>(Collection())) c->NotifyChange(sender);
}

void TGLTextureExItem::NotifyTexMapChange(TObject* sender) {
  auto* c = dynamic_cast<TGLTextureEx*>(Collection());
  if (!c) return;
  // The collection's owner is told only when it handles texture-mapping changes.
  if (auto* m = dynamic_cast<TGLTexMapChangeNotifiable*>(c->GetOwner()))
    m->NotifyTexMapChange(sender);
}

void TGLTextureExItem::SetTexture(const TGLTexture* t) {
  texture_->Assign(t);
  NotifyChange(this);
}

void TGLTextureExItem::SetTextureIndex(int i) {
  // Negative indices are clamped: -3 becomes 0.
  i = std::max(i, 0);
  if (i == textureIndex_) return;
  textureIndex_ = i;
  NotifyChange(this);
}

void TGLTextureExItem::SetTextureOffset(const TGLCoordinates* c) {
  offset_->Assign(c);
  CalculateTextureMatrix();
}

void TGLTextureExItem::SetTextureScale(const TGLCoordinates* c) {
  scale_->Assign(c);
  CalculateTextureMatrix();
}

void TGLTextureExItem::CalculateTextureMatrix() {
  static constexpr TVector kNoOffset{0, 0, 0, 0}, kUnitScale{1, 1, 1, 0};
  // Compared byte for byte, so only an exact match counts. An offset of zero with scale (1, 1, 1,
  // 0) skips the matrix, while a scale of (2, 2, 1, 0) builds one; a component stored as -0.0 also
  // builds one.
  if (std::memcmp(&offset_->AsVector(), &kNoOffset, sizeof(TVector)) == 0 &&
      std::memcmp(&scale_->AsVector(), &kUnitScale, sizeof(TVector)) == 0) {
    identity_ = true;
  } else {
    identity_ = false;
    CreateScaleAndTranslationMatrix(scale_->AsVector(), offset_->AsVector(), matrix_);
  }
  NotifyChange(this);
}

void TGLTextureExItem::Apply(TRenderContextInfo& rci) {
  // Cleared first, so that if this fails or returns early, UnApply does nothing.
  applied_ = false;
  if (!texture_->Enabled()) return;
  const GLenum unit = GL_TEXTURE0_ARB + GLenum(textureIndex_);
  // Popped here when the texture's upload below throws; once applied, UnApply pops it.
  TGLMatrixPush pushed(GL_TEXTURE, unit);
  // The texture matrix of the item's own unit is loaded: the stored matrix, or identity when the
  // offset and scale are at their defaults.
  if (identity_)
    GL().LoadIdentity();
  else
    GL().LoadMatrixf(&matrix_[0].X);
  GL().MatrixMode(GL_MODELVIEW);
  // Unit 0 is selected before the texture is applied. texture_->Apply works on the active unit,
  // and ApplyAsTextureN selects its own.
  ActiveTexture(GL_TEXTURE0_ARB);
  try {
    // Index 0 is the main texture and 1 is the second unit. Any higher index k goes through
    // ApplyAsTextureN with k + 1, which selects unit k.
    if (textureIndex_ == 0)
      texture_->Apply(rci);
    else if (textureIndex_ == 1)
      texture_->ApplyAsTexture2(rci, nullptr);
    else
      texture_->ApplyAsTextureN(textureIndex_ + 1, rci, nullptr);
  } catch (...) {
    // The texture's unit was switched on before its upload failed: off again, so that what is
    // drawn next is not textured by it. The first error is the one kept.
    try {
      UnApplyTexture(rci);
    } catch (...) {
    }
    throw;
  }
  // From here the push belongs to UnApply, so leaving this scope no longer pops it.
  pushed.HandOver();
  applied_ = true;
}

void TGLTextureExItem::UnApply(TRenderContextInfo& rci) {
  if (!applied_) return;
  // Cleared before the work, so a second UnApply, or one after a throw here, does nothing.
  applied_ = false;
  // The texture-matrix push that Apply handed over, popped after the texture's own UnApply,
  // also when that throws.
  TGLMatrixPush pushed(kTakeOverPush, GL_TEXTURE, GL_TEXTURE0_ARB + GLenum(textureIndex_));
  UnApplyTexture(rci);
}

void TGLTextureExItem::UnApplyTexture(TRenderContextInfo& rci) {
  // Mirrors the choice of method in Apply for the same index.
  if (textureIndex_ == 0)
    texture_->UnApply(rci);
  else if (textureIndex_ == 1)
    texture_->UnApplyAsTexture2(rci, nullptr);
  else
    texture_->UnApplyAsTextureN(textureIndex_ + 1, rci, nullptr);
}

// ---- the list of extra textures ----

TGLTextureEx::TGLTextureEx(TGLUpdateAbleObject* owner)
    : TCollection(ItemClass<TGLTextureExItem>()), owner_(owner) {}

void TGLTextureEx::Loaded() {
  // Each item's identity flag and matrix are rebuilt from the loaded offset and scale.
  for (int i = 0; i < Count(); ++i) Items(i)->CalculateTextureMatrix();
}

void TGLTextureEx::NotifyChange(TObject* sender) {
  // A list without an owner passes its changes nowhere.
  if (owner_) owner_->NotifyChange(sender);
}

void TGLTextureEx::Apply(TRenderContextInfo& rci) {
  // Without multitexturing nothing is applied, and UnApply skips in the same way, so the pair
  // stays balanced.
  if (!HasMultitexture()) return;
  std::uint32_t mask = 0;
  const int max = GLCaps().maxTextureUnits;
  try {
    for (int i = 0; i < Count(); ++i) {
      TGLTextureExItem* item = Items(i);
      // Items indexed at or above GL's unit count are skipped.
      if (item->TextureIndex() >= max) continue;
      // A unit gets a bit when the mesh must feed it its own coordinates: the texture is enabled,
      // the index is 1 to 31, and the mapping is user. Items at units 1 and 3 give a mask of 10
      // (binary 1010).
      item->Apply(rci);
      // Units beyond 31 cannot be named in the router's mask.
      if (item->Texture()->Enabled() && item->TextureIndex() > 0 && item->TextureIndex() < 32 &&
          item->Texture()->MappingMode() == tmmUser)
        mask |= std::uint32_t(1) << item->TextureIndex();
    }
  } catch (...) {
    // The material that called this never gets to its UnApply: the items applied before the
    // one that failed end here (each pops its texture matrix). The first error is the one kept.
    try {
      // UnApply skips each item whose applied_ flag is clear, and the failing item cleared its own
      // flag.
      UnApply(rci);
    } catch (...) {
    }
    throw;
  }
  // Called only when some unit needs mesh coordinates.
  if (mask != 0) XGLMapTexCoordToArbitraryAdd(mask);
}

void TGLTextureEx::UnApply(TRenderContextInfo& rci) {
  if (!HasMultitexture()) return;
  // Each item's applied_ flag decides whether it has anything to undo.
  for (int i = 0; i < Count(); ++i) Items(i)->UnApply(rci);
}

bool TGLTextureEx::IsTextureEnabled(const TGLTextureEx* self, int unit) {
  // Static, so it can be asked of a null list, which has no enabled units.
  if (!self) return false;
  for (int i = 0; i < self->Count(); ++i) {
    const TGLTextureExItem* item = self->Items(i);
    // Any one enabled item at that unit is enough, even if other items share the index.
    if (item->TextureIndex() == unit && item->Texture()->Enabled()) return true;
  }
  return false;
}

}  // namespace kv::scene
