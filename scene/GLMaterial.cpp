// Materials, library materials, their collection and the material library.
#include "scene/GLMaterial.h"

#include <GL/gl.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/Paths.h"
#include "scene/GLContext.h"
#include "scene/GLStateCache.h"
#include "scene/RenderContextInfo.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/XOpenGL.h"

namespace kv::scene {

namespace {

constexpr const char* kUnit = "GLMaterial";
// How many library-material references SetLibMaterialName follows before it treats the chain as
// endless.
constexpr int kMaxReferenceChain = 16;

// Ends the router's recording on every path out of a library material's Apply.
class TTexCoordUpdate {
 public:
  // Starts the router's recording; the destructor ends it on every return from Apply, including
  // the early return for a replacing shader.
  TTexCoordUpdate() { XGLBeginUpdate(); }
  ~TTexCoordUpdate() { XGLEndUpdate(); }
  TTexCoordUpdate(const TTexCoordUpdate&) = delete;
  TTexCoordUpdate& operator=(const TTexCoordUpdate&) = delete;
};

// The frame's blending state: blending off, alpha test on, anything with alpha above 0.
void RestoreBlendingDefault(TGLStateCache& states) {
  // What UnApply restores after any blending mode other than opaque.
  states.Disable(stBlend);
  states.Enable(stAlphaTest);
  glAlphaFunc(GL_GREATER, 0);
}

// Whether the current context has the multitexture entry points, looked up on the first need:
// nothing else may have asked for them before the first material with a second texture.
bool MultitextureAvailable() { return GL().HasMultitexture() || LoadMultitexture(); }

// A second texture may be drawn: the context has a second unit and the router allows it (the
// router would feed a forbidden unit no coordinates).
bool SecondUnitUsable() {
  // The router is asked first, so the multitexture entry points are looked up only when it allows
  // a second unit.
  return !XGLSecondTextureUnitForbidden() && MultitextureAvailable() &&
         GLCaps().maxTextureUnits > 1;
}

bool TextureEnabled(const TGLMaterial& m) {
  // HasTexture is checked first, so Texture(), which creates a texture when none exists, only
  // reads here; the const_cast is needed because Texture() is non-const.
  return m.HasTexture() && const_cast<TGLMaterial&>(m).Texture()->Enabled();
}

}  // namespace

// --- TGLMaterial ---

TGLMaterial::TGLMaterial(TPersistent* owner)
    : TGLUpdateAbleObject(owner), front_(std::make_unique<TGLFaceProperties>(this)) {}

// Drops both links so that neither the library material nor the library keeps a pointer to this
// material.
TGLMaterial::~TGLMaterial() {
  if (libMaterial_) libMaterial_->UnRegisterUser(this);
  if (materialLibrary_) materialLibrary_->RemoveClient(this);
}

void TGLMaterial::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TGLMaterial*>(source);
  if (!src) {
    TGLUpdateAbleObject::Assign(source);
    return;
  }
  // Assigning to itself returns at once, with no notice.
  if (src == this) return;
  front_->Assign(src->front_.get());
  // A source without back properties leaves this material without them too; a source with them has
  // them created here if needed.
  if (src->back_)
    BackProperties()->Assign(src->back_.get());
  else
    back_.reset();
  blendingMode_ = src->blendingMode_;
  materialOptions_ = src->materialOptions_;
  faceCulling_ = src->faceCulling_;
  if (src->texture_)
    Texture()->Assign(src->texture_.get());
  else
    texture_.reset();
  if (src->textureEx_)
    TextureEx()->Assign(src->textureEx_.get());
  else
    textureEx_.reset();
  // The library comes first, which resolves the current name against it; then the source's name is
  // set, which resolves again and may throw on a cyclic reference.
  SetMaterialLibrary(src->materialLibrary_);
  SetLibMaterialName(src->libMaterialName_);
  NotifyChange(this);
}

void TGLMaterial::NotifyChange(TObject* sender) {
  // Changes made inside an update block give no notice here.
  if (UpdateCounter() != 0) return;
  // When a library material owns this material, every material that uses it hears of the change,
  // then this material's own handler runs; the base notice is not sent.
  if (auto* lib = dynamic_cast<TGLLibMaterial*>(GetOwner())) {
    lib->NotifyUsers();
    if (OnNotifyChange) OnNotifyChange(this);
    return;
  }
  TGLUpdateAbleObject::NotifyChange(sender);
}

void TGLMaterial::NotifyTexMapChange(TObject* sender) {
  // A texture-mapping change rebuilds an owning structure, reaches the users of an owning library
  // material, or falls back to an ordinary notice.
  if (auto* structure = dynamic_cast<TGLStructureOwner*>(GetOwner()))
    structure->StructureChanged();
  else if (auto* lib = dynamic_cast<TGLLibMaterial*>(GetOwner()))
    lib->NotifyUsersOfTexMapChange();
  else
    NotifyChange(sender);
}

TGLFaceProperties* TGLMaterial::BackProperties() {
  // Created on first use, so merely reading a material's back properties gives it some.
  if (!back_) back_ = std::make_unique<TGLFaceProperties>(this);
  return back_.get();
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties* value) {
  front_->Assign(value);
  NotifyChange(this);
}

void TGLMaterial::SetBackProperties(const TGLFaceProperties* value) {
  BackProperties()->Assign(value);
  NotifyChange(this);
}

void TGLMaterial::SetBlendingMode(TBlendingMode value) {
  if (value == blendingMode_) return;
  blendingMode_ = value;
  NotifyChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions value) {
  if (value == materialOptions_) return;
  materialOptions_ = value;
  NotifyChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling value) {
  if (value == faceCulling_) return;
  faceCulling_ = value;
  NotifyChange(this);
}

// Only a material owned by a library material has its texture's file requests sent to the
// library's search paths.
void TGLMaterial::HookTexture() {
  auto* lib = dynamic_cast<TGLLibMaterial*>(GetOwner());
  if (!lib || !texture_) return;
  texture_->OnTextureNeeded = [lib](TObject* sender, std::string& name) {
    lib->TextureNeeded(sender, name);
  };
}

TGLTexture* TGLMaterial::Texture() {
  if (!texture_) {
    // Created on first access and hooked at once.
    texture_ = std::make_unique<TGLTexture>(this);
    HookTexture();
  }
  return texture_.get();
}

void TGLMaterial::SetTexture(const TGLTexture* value) {
  // nil removes the texture; neither branch sends a notice here.
  if (!value) {
    texture_.reset();
    return;
  }
  Texture()->Assign(value);
}

TGLTextureEx* TGLMaterial::TextureEx() {
  if (!textureEx_) textureEx_ = std::make_unique<TGLTextureEx>(this);
  return textureEx_.get();
}

void TGLMaterial::SetTextureEx(const TGLTextureEx* value) { TextureEx()->Assign(value); }

// The name is resolved again even when the library is unchanged, so a library material added since
// then can now be found.
void TGLMaterial::SetMaterialLibrary(TGLMaterialLibrary* library) {
  if (library != materialLibrary_) {
    if (materialLibrary_) materialLibrary_->RemoveClient(this);
    materialLibrary_ = library;
    if (materialLibrary_) materialLibrary_->AddClient(this);
  }
  SetLibMaterialName(libMaterialName_);
}

void TGLMaterial::SetLibMaterialName(const std::string& name) {
  TGLLibMaterial* found =
      materialLibrary_ ? materialLibrary_->Materials().GetLibMaterialByName(name) : nullptr;
  // The chain of references from the found material must end, and must not come back here
  // (applying would recurse without end).
  TGLLibMaterial* step = found;
  bool cyclic = false;
  // Example: this material refers to A, A's material refers to B, and B's material refers to this
  // one; the third step finds it and throws. A chain still going after 16 steps throws too.
  for (int i = 0; i < kMaxReferenceChain && step && !cyclic; ++i) {
    cyclic = step->material_.get() == this;
    step = step->material_->libMaterial_;
  }
  // When this throws, the name, the link and the registrations stay as they were.
  if (cyclic || step) throw EAssertionFailed("Error: Cyclic material reference detected!");
  // The name is kept even when no library material has it; the link is then empty.
  libMaterialName_ = name;
  if (found == libMaterial_) return;
  if (libMaterial_) libMaterial_->UnRegisterUser(this);
  libMaterial_ = found;
  if (libMaterial_) libMaterial_->RegisterUser(this);
  // A new link changes which textures apply, hence a texture-mapping notice rather than a plain
  // one.
  NotifyTexMapChange(this);
}

bool TGLMaterial::Blended() const {
  // A linked library material decides, and this material's own mode does not count.
  if (libMaterial_) return libMaterial_->Blended();
  switch (blendingMode_) {
    case bmTransparency:
    case bmAdditive:
    case bmModulate:
      return true;
    default:
      return false;
  }
}

void TGLMaterial::ApplyFace(TRenderContextInfo& rci, TGLFaceProperties* face, GLenum side) {
  // Lit faces get the full material; with lighting off, the face's no-lighting path is used
  // instead.
  if (rci.GLStates->IsEnabled(stLighting))
    face->Apply(rci, side);
  else
    face->ApplyNoLighting(rci, side);
}

void TGLMaterial::Apply(TRenderContextInfo& rci) {
  // A linked material applies only through its library material; its own properties are not sent.
  if (libMaterial_) {
    libMaterial_->Apply(rci);
    return;
  }
  TGLStateCache& states = *rci.GLStates;
  // These flags record what this call changed, so that UnApply undoes just that.
  lightingDisabled_ = false;
  fogDisabled_ = false;
  blendingApplied_ = false;
  // The counter lets nested materials share one disable: lighting comes back only when the last of
  // them unapplies.
  if ((materialOptions_ & moNoLighting) && states.IsEnabled(stLighting)) {
    states.Disable(stLighting);
    ++rci.lightingDisabledCounter;
    lightingDisabled_ = true;
  }
  ApplyFace(rci, front_.get(), GL_FRONT);

  const bool cullOn = states.IsEnabled(stCullFace);
  // fcBufferDefault follows the buffer's bufferFaceCull and changes the cull state only when it
  // differs; the back face gets its properties whenever culling ends up off.
  switch (faceCulling_) {
    case fcBufferDefault:
      if (cullOn) {
        if (!rci.bufferFaceCull) {
          states.Disable(stCullFace);
          BackProperties()->Apply(rci, GL_BACK);
        }
      } else if (rci.bufferFaceCull) {
        states.Enable(stCullFace);
      } else {
        BackProperties()->Apply(rci, GL_BACK);
      }
      break;
    case fcCull:
      if (!cullOn) states.Enable(stCullFace);
      break;
    case fcNoCull:
      if (cullOn) states.Disable(stCullFace);
      BackProperties()->Apply(rci, GL_BACK);
      break;
    default:
      SceneAssert(false, kUnit);
  }

  // With blending requests ignored, the blend state is left to whoever set it, and UnApply
  // restores nothing.
  if (!rci.ignoreBlendingRequests) {
    switch (blendingMode_) {
      case bmOpaque:
        // Whatever an earlier object left: opaque material draws unblended.
        states.Disable(stBlend);
        break;
      case bmTransparency:
        states.Enable(stBlend);
        states.Enable(stAlphaTest);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case bmAdditive:
        states.Enable(stBlend);
        states.Enable(stAlphaTest);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
      // The alpha-test modes leave blending as it is and only raise the threshold, to half or to
      // full alpha.
      case bmAlphaTest50:
        states.Enable(stAlphaTest);
        glAlphaFunc(GL_GEQUAL, 0.5f);
        break;
      case bmAlphaTest100:
        states.Enable(stAlphaTest);
        glAlphaFunc(GL_GEQUAL, 1.0f);
        break;
      case bmModulate:
        states.Enable(stBlend);
        states.Enable(stAlphaTest);
        // Multiplies the destination by the source colour.
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
      default:
        SceneAssert(false, kUnit);
    }
    blendingApplied_ = blendingMode_ != bmOpaque;
  }

  // Fog is counted the same way as lighting.
  if ((materialOptions_ & moIgnoreFog) && states.IsEnabled(stFog)) {
    states.Disable(stFog);
    ++rci.fogDisabledCounter;
    fogDisabled_ = true;
  }

  if (textureEx_) {
    // The plain texture wins over the extended set when unit 0 of the set is not enabled;
    // otherwise the set applies if it holds any texture.
    if (texture_ && !TGLTextureEx::IsTextureEnabled(textureEx_.get(), 0))
      texture_->Apply(rci);
    else if (textureEx_->Count() > 0)
      textureEx_->Apply(rci);
  } else if (texture_) {
    texture_->Apply(rci);
  }
}

bool TGLMaterial::UnApply(TRenderContextInfo& rci) {
  if (libMaterial_) return libMaterial_->UnApply(rci);
  TGLStateCache& states = *rci.GLStates;
  // Restores the frame's default blending, not the state from before Apply.
  if (blendingApplied_) {
    RestoreBlendingDefault(states);
    blendingApplied_ = false;
  }
  if (lightingDisabled_) {
    lightingDisabled_ = false;
    // Lighting returns only when the count reaches zero, so an outer material that disabled it
    // keeps it off.
    if (--rci.lightingDisabledCounter == 0) states.Enable(stLighting);
  }
  if (fogDisabled_) {
    fogDisabled_ = false;
    if (--rci.fogDisabledCounter == 0) states.Enable(stFog);
  }
  // The same choice as in Apply, so the texture that was applied is the one unapplied.
  if (textureEx_) {
    if (texture_ && !TGLTextureEx::IsTextureEnabled(textureEx_.get(), 0))
      texture_->UnApply(rci);
    else if (textureEx_->Count() > 0)
      textureEx_->UnApply(rci);
  } else if (texture_) {
    texture_->UnApply(rci);
  }
  // False: a material needs only one pass.
  return false;
}

void TGLMaterial::PrepareBuildList() {
  // Only an enabled texture prepares for a build list.
  if (texture_ && texture_->Enabled()) texture_->PrepareBuildList();
}

void TGLMaterial::DestroyHandles() {
  if (texture_) texture_->DestroyHandles();
}

void TGLMaterial::Loaded() {
  if (textureEx_) textureEx_->Loaded();
}

// --- TGLLibMaterial ---

TGLLibMaterial::TGLLibMaterial(TCollection* collection)
    : TCollectionItem(collection),
      material_(std::make_unique<TGLMaterial>(this)),
      offset_(std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 0}, csUnknown)),
      scale_(std::make_unique<TGLCoordinates>(this, TVector{1, 1, 1, 0}, csUnknown)),
      matrix_(IdentityHmgMatrix) {
  // A new item takes a name unique in its collection: LibMaterial, then LibMaterial1, LibMaterial2
  // and so on.
  if (auto* c = dynamic_cast<TGLLibMaterials*>(collection))
    name_ = c->MakeUniqueName("LibMaterial");
  else
    name_ = "LibMaterial";
  nameHashKey_ = ComputeNameHashKey(name_);
  // Changing the offset or the scale recomputes the texture matrix, which also notifies users.
  offset_->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
  scale_->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
}

TGLLibMaterial::~TGLLibMaterial() {
  // Releases the shader and the second-texture link before the users are detached.
  SetShader(nullptr);
  SetTexture2Name("");
  // Users detach themselves from the list while it is walked: work on a copy.
  const std::vector<TPersistent*> users = std::move(users_);
  users_.clear();
  for (TPersistent* user : users) {
    // The fields are cleared directly rather than through the setters, which would look the name
    // up again and send notices.
    if (auto* m = dynamic_cast<TGLMaterial*>(user)) {
      if (m->materialLibrary_) m->materialLibrary_->RemoveClient(m);
      m->materialLibrary_ = nullptr;
      m->libMaterialName_.clear();
      m->libMaterial_ = nullptr;
    } else if (auto* l = dynamic_cast<TGLLibMaterial*>(user)) {
      l->libMatTexture2_ = nullptr;
      l->texture2Name_.clear();
    }
  }
}

void TGLLibMaterial::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TGLLibMaterial*>(source);
  if (!src) {
    TCollectionItem::Assign(source);
    return;
  }
  if (src == this) return;
  // The name may come back with a number appended when another item already holds it.
  SetName(src->name_);
  material_->Assign(src->material_.get());
  // Offset and scale are set silently, so that the matrix is computed and users are notified only
  // once, at the end.
  offset_->SetVectorSilently(src->offset_->AsVector());
  scale_->SetVectorSilently(src->scale_->AsVector());
  SetTexture2Name(src->texture2Name_);
  SetShader(src->shader_);
  Tag = src->Tag;
  CalculateTextureMatrix();
}

std::uint32_t TGLLibMaterial::ComputeNameHashKey(const std::string& name) {
  // Starts from the length, then doubles and adds each character, wrapping modulo 2^32: for "ab"
  // it goes 2, then 97 + 4 = 101, then 98 + 202 = 300. Equal keys only narrow the search; names
  // are still compared.
  std::uint32_t h = static_cast<std::uint32_t>(name.size());
  for (unsigned char c : name) h = c + 2 * h;
  return h;
}

TGLMaterialLibrary* TGLLibMaterial::Library() const {
  auto* c = dynamic_cast<TGLLibMaterials*>(Collection());
  return c ? c->Library() : nullptr;
}

void TGLLibMaterial::SetName(const std::string& name) {
  if (name == name_) return;
  auto* c = dynamic_cast<TGLLibMaterials*>(Collection());
  TGLMaterialLibrary* lib = Library();
  std::string value = name;
  // While the library is loading, names are taken as stored, duplicates included; otherwise a name
  // held by another item gets a number appended.
  if (c && !(lib && lib->Loading())) {
    TGLLibMaterial* other = c->GetLibMaterialByName(name);
    if (other && other != this) value = c->MakeUniqueName(name);
  }
  name_ = value;
  nameHashKey_ = ComputeNameHashKey(name_);
}

void TGLLibMaterial::CalculateTextureMatrix() {
  static constexpr TVector kNoOffset{0, 0, 0, 0}, kUnitScale{1, 1, 1, 0};
  // Compared byte for byte with offset 0 and scale 1 (W 0 in both); any other value gives a
  // scale-and-translate matrix.
  if (std::memcmp(&offset_->AsVector(), &kNoOffset, sizeof(TVector)) == 0 &&
      std::memcmp(&scale_->AsVector(), &kUnitScale, sizeof(TVector)) == 0) {
    identity_ = true;
    matrix_ = IdentityHmgMatrix;
  } else {
    identity_ = false;
    CreateScaleAndTranslationMatrix(scale_->AsVector(), offset_->AsVector(), matrix_);
  }
  // Users hear of every recomputation, even when the matrix is unchanged.
  NotifyUsers();
}

void TGLLibMaterial::SetTexture2Name(const std::string& name) {
  // The resolved link is dropped even when the name stays the same, so Apply looks it up afresh.
  if (libMatTexture2_) {
    libMatTexture2_->UnRegisterUser(this);
    libMatTexture2_ = nullptr;
  }
  // An unchanged name sends no notice.
  if (name == texture2Name_) return;
  texture2Name_ = name;
  NotifyUsers();
}

void TGLLibMaterial::SetShader(TGLShader* shader) {
  if (shader == shader_) return;
  if (shader_) shader_->UnRegisterUser(this);
  shader_ = shader;
  if (shader_) shader_->RegisterUser(this);
  NotifyUsers();
}

void TGLLibMaterial::ShaderDestroyed(TGLShader* shader) {
  // Only the pointer is cleared; the shader is not asked to unregister this material.
  if (shader == shader_) shader_ = nullptr;
}

void TGLLibMaterial::RegisterUser(TPersistent* user) {
  // A user is listed once, however often it registers.
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void TGLLibMaterial::UnRegisterUser(TPersistent* user) {
  users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

void TGLLibMaterial::NotifyUsers() {
  // The flag stops endless notices when library materials refer to each other through their second
  // textures.
  if (notifying_) return;
  notifying_ = true;
  // Works on a copy, so users may register or unregister while they are being notified.
  const std::vector<TPersistent*> users = users_;
  for (TPersistent* user : users) {
    if (auto* m = dynamic_cast<TGLMaterial*>(user))
      m->NotifyChange(this);
    else if (auto* l = dynamic_cast<TGLLibMaterial*>(user))
      l->NotifyUsers();
  }
  notifying_ = false;
}

void TGLLibMaterial::NotifyUsersOfTexMapChange() {
  if (notifying_) return;
  notifying_ = true;
  const std::vector<TPersistent*> users = users_;
  for (TPersistent* user : users) {
    if (auto* m = dynamic_cast<TGLMaterial*>(user))
      m->NotifyTexMapChange(this);
    else if (auto* l = dynamic_cast<TGLLibMaterial*>(user))
      l->NotifyUsersOfTexMapChange();
  }
  notifying_ = false;
}

void TGLLibMaterial::TextureNeeded(TObject*, std::string& textureFileName) {
  if (TGLMaterialLibrary* lib = Library()) lib->FindTextureFile(textureFileName);
}

void TGLLibMaterial::Apply(TRenderContextInfo& rci) {
  TTexCoordUpdate update;
  texture2Applied_ = false;
  matrixApplied_ = false;
  if (shader_) {
    // A low-level shader is applied before the material, and the rest continues. A replacing
    // shader stands for everything: it counts as one application and returns.
    if (shader_->ShaderStyle() == ssLowLevel) {
      shader_->Apply(rci, this);
    } else if (shader_->ShaderStyle() == ssReplace) {
      shader_->Apply(rci, this);
      if (TGLMaterialLibrary* lib = Library()) ++lib->appliedCount_;
      return;
    }
  }
  // The second texture is used only when it is named and a second unit may be drawn.
  const bool secondUnit = !texture2Name_.empty() && SecondUnitUsable();
  if (secondUnit && !libMatTexture2_) {
    TGLMaterialLibrary* lib = Library();
    // Resolved once and then kept; a name that finds no material is cleared, so the lookup is not
    // retried.
    libMatTexture2_ = lib ? lib->Materials().GetLibMaterialByName(texture2Name_) : nullptr;
    if (libMatTexture2_)
      libMatTexture2_->RegisterUser(this);
    else
      texture2Name_.clear();
  }
  // The second material's texture must also be enabled; otherwise this applies as a single-texture
  // material.
  const bool useTexture2 = secondUnit && libMatTexture2_ && !texture2Name_.empty() &&
                           TextureEnabled(*libMatTexture2_->material_);
  if (useTexture2) {
    // With a second texture, the matrix is set whether or not this material has its own texture.
    if (!identity_) {
      rci.GLStates->SetGLTextureMatrix(matrix_);
      matrixApplied_ = true;
    }
    material_->Apply(rci);
    libMatTexture2_->material_->Texture()->ApplyAsTexture2(rci, libMatTexture2_);
    texture2Applied_ = true;
    // With its own texture both units get coordinates; without one, only the second unit does.
    if (TextureEnabled(*material_))
      XGLMapTexCoordToDual();
    else
      XGLMapTexCoordToSecond();
  } else {
    // Without a second texture, the matrix is set only when this material's own texture is enabled
    // to use it.
    if (TextureEnabled(*material_) && !identity_) {
      rci.GLStates->SetGLTextureMatrix(matrix_);
      matrixApplied_ = true;
    }
    material_->Apply(rci);
  }
  // A high-level shader is applied last, over the material's state.
  if (shader_ && shader_->ShaderStyle() == ssHighLevel) shader_->Apply(rci, this);
  // Every completed Apply raises the library's count; UnApply lowers it once the last pass ends.
  if (TGLMaterialLibrary* lib = Library()) ++lib->appliedCount_;
}

bool TGLLibMaterial::UnApply(TRenderContextInfo& rci) {
  TGLMaterialLibrary* lib = Library();
  // The count drops only on the final pass: while a shader asks for another pass, the application
  // is still open.
  auto finish = [lib](bool again) {
    if (!again && lib) --lib->appliedCount_;
    return again;
  };
  if (shader_) {
    const TGLShaderStyle style = shader_->ShaderStyle();
    // High-level and replacing shaders unapply first. A replacing shader ends here, and a
    // high-level one that asks for another pass stops before the material is undone.
    if (style == ssHighLevel || style == ssReplace) {
      const bool again = shader_->UnApply(rci);
      if (style == ssReplace || again) return finish(again);
    }
  }
  // Undone in reverse order: the second texture and its coordinate mapping, then the material,
  // then the texture matrix.
  if (texture2Applied_) {
    if (libMatTexture2_)
      libMatTexture2_->material_->Texture()->UnApplyAsTexture2(rci, libMatTexture2_);
    XGLMapTexCoordToMain();
    texture2Applied_ = false;
  }
  material_->UnApply(rci);
  if (matrixApplied_) {
    rci.GLStates->ResetGLTextureMatrix();
    matrixApplied_ = false;
  }
  bool again = false;
  // A low-level shader decides whether another pass is needed.
  if (shader_ && shader_->ShaderStyle() == ssLowLevel) again = shader_->UnApply(rci);
  return finish(again);
}

// --- TGLLibMaterials ---

TGLLibMaterials::TGLLibMaterials(TGLMaterialLibrary* owner)
    : TOwnedCollection(owner, ItemClass<TGLLibMaterial>()) {}

TGLMaterialLibrary* TGLLibMaterials::Library() const {
  return dynamic_cast<TGLMaterialLibrary*>(GetOwner());
}

TGLLibMaterial* TGLLibMaterials::GetLibMaterialByName(const std::string& name) const {
  // A linear search in which the hash filters out most names before the string compare; the first
  // match wins.
  const std::uint32_t hash = TGLLibMaterial::ComputeNameHashKey(name);
  for (int i = 0; i < Count(); ++i) {
    TGLLibMaterial* m = Items(i);
    if (m->NameHashKey() == hash && m->Name() == name) return m;
  }
  return nullptr;
}

std::string TGLLibMaterials::MakeUniqueName(const std::string& base) const {
  if (!GetLibMaterialByName(base)) return base;
  // Tries base1, base2 and so on until a free name turns up.
  for (long long i = 1;; ++i) {
    std::string name = base + std::to_string(i);
    if (!GetLibMaterialByName(name)) return name;
  }
}

void TGLLibMaterials::PrepareBuildList() {
  for (int i = 0; i < Count(); ++i) Items(i)->Material().PrepareBuildList();
}

void TGLLibMaterials::DestroyHandles() {
  for (int i = 0; i < Count(); ++i) Items(i)->Material().DestroyHandles();
}

void TGLLibMaterials::Loaded() {
  for (int i = 0; i < Count(); ++i) {
    Items(i)->Material().Loaded();
    // Matrices are recomputed after loading, so they match the loaded offsets and scales.
    Items(i)->CalculateTextureMatrix();
  }
}

// --- TGLMaterialLibrary ---

TGLMaterialLibrary::TGLMaterialLibrary(TComponent* owner)
    : TGLCadenceAbleComponent(owner), materials_(std::make_unique<TGLLibMaterials>(this)) {}

TGLMaterialLibrary::~TGLMaterialLibrary() {
  // The count is zero when each Apply has been matched by a final UnApply.
  if (appliedCount_ != 0) {
    // A programming error of the renderer; never thrown from a destructor.
    std::fputs("Unbalanced material application\n", stderr);
    assert(appliedCount_ == 0 && "Unbalanced material application");
  }
  // The items go first; their destruction detaches their users, which may remove clients from the
  // list walked next.
  materials_.reset();
  // The remaining clients forget the library, so their destructors do not call into it.
  for (TGLMaterial* m : clients_) m->materialLibrary_ = nullptr;
}

void TGLMaterialLibrary::AddClient(TGLMaterial* material) {
  if (std::find(clients_.begin(), clients_.end(), material) == clients_.end())
    clients_.push_back(material);
}

void TGLMaterialLibrary::RemoveClient(TGLMaterial* material) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), material), clients_.end());
}

void TGLMaterialLibrary::Loaded() {
  materials_->Loaded();
  TGLCadenceAbleComponent::Loaded();
}

void TGLMaterialLibrary::DestroyHandles() { materials_->DestroyHandles(); }

void TGLMaterialLibrary::SetTexturePaths(const std::string& paths) {
  // Example: "a; b\c ;" gives "a/" and "b/c/"; empty pieces are skipped, so the trailing ';' adds
  // nothing.
  pathList_.clear();
  hasPathList_ = false;
  texturePaths_ = paths;
  if (paths.empty()) return;
  hasPathList_ = true;
  std::size_t start = 0;
  // The <= lets the piece after a final ';' be read; the loop stops once start passes the end.
  while (start <= paths.size()) {
    std::size_t end = paths.find(';', start);
    if (end == std::string::npos) end = paths.size();
    std::string piece = paths.substr(start, end - start);
    // Trimmed of blanks and control characters at both ends.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!piece.empty() && blank(piece.back())) piece.pop_back();
    std::size_t first = 0;
    while (first < piece.size() && blank(piece[first])) ++first;
    piece.erase(0, first);
    std::replace(piece.begin(), piece.end(), '\\', '/');
    if (!piece.empty()) {
      if (piece.back() != '/') piece += '/';
      pathList_.push_back(piece);
    }
    start = end + 1;
  }
}

void TGLMaterialLibrary::FindTextureFile(std::string& textureFileName) {
  // The handler may change the name before the search runs.
  if (OnTextureNeeded) OnTextureNeeded(this, textureFileName);
  if (!hasPathList_) return;
  // Names with a drive colon or a leading slash are used as they are.
  if (textureFileName.find(':') != std::string::npos) return;
  if (!textureFileName.empty() && (textureFileName[0] == '\\' || textureFileName[0] == '/')) return;
  // The first folder holding the file wins; if none does, the name is left unchanged.
  for (const std::string& folder : pathList_) {
    const std::string candidate = ResolveFileNameCase(folder + textureFileName);
    // When application file I/O is defined, it is asked whether the file exists, instead of the
    // file system.
    const bool exists =
        ApplicationFileIODefined() ? FileStreamExists(candidate) : FileExists(candidate);
    if (exists) {
      textureFileName = candidate;
      return;
    }
  }
}

TGLLibMaterial* TGLMaterialLibrary::LibMaterialByName(const TGLMaterialLibrary* library,
                                                      const std::string& name) {
  // A nil library gives nil.
  return library ? library->LibMaterialByName(name) : nullptr;
}

}  // namespace kv::scene
