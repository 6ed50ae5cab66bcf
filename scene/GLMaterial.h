// Materials of the scene: how a scene object is coloured (front and back face properties,
// blending, face culling, options, a texture and extra textures), or instead a reference by
// name to a material of a material library. A library holds named library materials (each a
// material with a texture matrix, a second texture and a shader) and the folders in which
// their texture files are searched; it saves them to and loads them from a stream. UI thread
// only; Apply, UnApply and the handle operations need the rendering context current.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Collection.h"
#include "platform/Method.h"
#include "scene/GLColor.h"
#include "scene/GLMisc.h"
#include "scene/GLShader.h"
#include "scene/GLTexture.h"
#include "scene/PersistentClasses.h"

namespace kv::scene {

struct TRenderContextInfo;
class TGLLibMaterial;
class TGLLibMaterials;
class TGLMaterialLibrary;

enum TBlendingMode : std::uint8_t {
  bmOpaque,
  bmTransparency,
  bmAdditive,
  bmAlphaTest50,
  bmAlphaTest100,
  bmModulate,
};

// A set of options, one bit each.
enum TMaterialOption : std::uint8_t { moIgnoreFog = 1, moNoLighting = 2 };
using TMaterialOptions = std::uint8_t;

enum TFaceCulling : std::uint8_t { fcBufferDefault, fcCull, fcNoCull };

class TGLMaterial : public TGLUpdateAbleObject, public TGLTexMapChangeNotifiable {
 public:
  // owner: a scene object, a library material or nil; not owned. Front properties only.
  explicit TGLMaterial(TPersistent* owner);
  ~TGLMaterial() override;
  TGLMaterial(const TGLMaterial&) = delete;
  TGLMaterial& operator=(const TGLMaterial&) = delete;

  // From a material: colours, blending, options, culling, textures, library and name; then
  // one notice.
  void Assign(const TPersistent* source) override;
  // A library-material owner tells its users; any other owner as every updatable object.
  void NotifyChange(TObject* sender) override;
  // A texture switched between drawn and not drawn: display lists built with the material
  // are stale.
  void NotifyTexMapChange(TObject* sender) override;

  TGLFaceProperties* FrontProperties() const { return front_.get(); }
  // Made on first read.
  TGLFaceProperties* BackProperties();
  bool HasBackProperties() const { return back_ != nullptr; }
  void SetFrontProperties(const TGLFaceProperties* value);
  void SetBackProperties(const TGLFaceProperties* value);
  TBlendingMode BlendingMode() const { return blendingMode_; }
  void SetBlendingMode(TBlendingMode value);
  TMaterialOptions MaterialOptions() const { return materialOptions_; }
  void SetMaterialOptions(TMaterialOptions value);
  TFaceCulling FaceCulling() const { return faceCulling_; }
  void SetFaceCulling(TFaceCulling value);
  // Made on first read; a library material's hooks its texture-file search into each one.
  TGLTexture* Texture();
  bool HasTexture() const { return texture_ != nullptr; }
  // nil frees the texture; anything else is assigned into it.
  void SetTexture(const TGLTexture* value);
  // Made on first read.
  TGLTextureEx* TextureEx();
  bool HasTextureEx() const { return textureEx_ != nullptr; }
  void SetTextureEx(const TGLTextureEx* value);

  TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Stores the library and resolves LibMaterialName in it again.
  void SetMaterialLibrary(TGLMaterialLibrary* library);
  const std::string& LibMaterialName() const { return libMaterialName_; }
  // Resolves the name in the library (none without a library). A reference that would lead
  // back to this material, or a chain of 16 references, raises EAssertionFailed
  // "Error: Cyclic material reference detected!" and changes nothing.
  void SetLibMaterialName(const std::string& name);
  // The library material in force, or nil.
  TGLLibMaterial* LibMaterial() const { return libMaterial_; }

  // Drawn with blending: the library material's answer when one is referenced.
  bool Blended() const;
  void Apply(TRenderContextInfo& rci);
  // Undoes what Apply did; true when another pass is wanted.
  bool UnApply(TRenderContextInfo& rci);
  void PrepareBuildList();
  void DestroyHandles();
  void Loaded();

 private:
  friend class TGLLibMaterial;
  friend class TGLMaterialLibrary;
  void ApplyFace(TRenderContextInfo& rci, TGLFaceProperties* face, GLenum side);
  void HookTexture();

  std::unique_ptr<TGLFaceProperties> front_, back_;
  std::unique_ptr<TGLTexture> texture_;
  std::unique_ptr<TGLTextureEx> textureEx_;
  TGLMaterialLibrary* materialLibrary_ = nullptr;  // not owned; tells this material it goes
  TGLLibMaterial* libMaterial_ = nullptr;          // not owned; lists this material as a user
  std::string libMaterialName_;
  TBlendingMode blendingMode_ = bmOpaque;
  TMaterialOptions materialOptions_ = 0;
  TFaceCulling faceCulling_ = fcBufferDefault;
  // What the last Apply changed, so that UnApply undoes exactly that.
  bool lightingDisabled_ = false;
  bool fogDisabled_ = false;
  bool blendingApplied_ = false;
};

class TGLLibMaterial : public TCollectionItem, public TGLTextureMatrixSource, public TGLShaderUser {
 public:
  // Named "LibMaterial" made unique in the collection.
  explicit TGLLibMaterial(TCollection* collection);
  // Detaches every user: a material forgets library, name and reference; a library material
  // forgets its second texture.
  ~TGLLibMaterial() override;
  // From a library material: name, material, texture offset and scale, second texture,
  // shader and tag.
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return name_; }

  const std::string& Name() const { return name_; }
  // While the library is loading the name is taken as it is; otherwise a name another
  // material has gets 1, 2, 3, ... appended.
  void SetName(const std::string& name);
  std::uint32_t NameHashKey() const { return nameHashKey_; }
  static std::uint32_t ComputeNameHashKey(const std::string& name);

  TGLMaterial& Material() const { return *material_; }
  void SetMaterial(const TGLMaterial* value) { material_->Assign(value); }
  // Free-style coordinates; a change recomputes the texture matrix.
  TGLCoordinates* TextureOffset() const { return offset_.get(); }
  TGLCoordinates* TextureScale() const { return scale_.get(); }
  void SetTextureOffset(const TGLCoordinates* value) { offset_->SetAsVector(value->AsVector()); }
  void SetTextureScale(const TGLCoordinates* value) { scale_->SetAsVector(value->AsVector()); }
  void CalculateTextureMatrix();
  bool TextureMatrixIsIdentity() const override { return identity_; }
  const TMatrix& TextureMatrix() const override { return matrix_; }
  // A second library material whose texture goes to the second texture unit.
  const std::string& Texture2Name() const { return texture2Name_; }
  void SetTexture2Name(const std::string& name);
  TGLShader* Shader() const { return shader_; }
  void SetShader(TGLShader* shader);
  int Tag = 0;

  bool Blended() const { return material_->Blended(); }
  void Apply(TRenderContextInfo& rci);
  // True when another pass is wanted.
  bool UnApply(TRenderContextInfo& rci);

  // The library holding this material (through its collection), or nil.
  TGLMaterialLibrary* Library() const;
  // Tells every user of a change.
  void NotifyUsers() override;
  void ShaderDestroyed(TGLShader* shader) override;

 private:
  friend class TGLMaterial;
  void RegisterUser(TPersistent* user);
  void UnRegisterUser(TPersistent* user);
  void NotifyUsersOfTexMapChange();
  // The texture-needed hook of the material's texture.
  void TextureNeeded(TObject* sender, std::string& textureFileName);

  std::vector<TPersistent*> users_;  // materials and library materials; not owned
  std::string name_;
  std::uint32_t nameHashKey_ = 0;
  std::unique_ptr<TGLMaterial> material_;
  std::unique_ptr<TGLCoordinates> offset_, scale_;
  bool identity_ = true;
  TMatrix matrix_;
  std::string texture2Name_;
  TGLShader* shader_ = nullptr;               // not owned; tells this material it goes
  TGLLibMaterial* libMatTexture2_ = nullptr;  // resolved on first Apply; lists this as a user
  // What the last Apply did.
  bool texture2Applied_ = false;
  bool matrixApplied_ = false;
  bool notifying_ = false;
};

class TGLLibMaterials : public TOwnedCollection {
 public:
  explicit TGLLibMaterials(TGLMaterialLibrary* owner);
  TGLLibMaterial* Add() { return static_cast<TGLLibMaterial*>(TCollection::Add()); }
  TGLLibMaterial* Items(int index) const {
    return static_cast<TGLLibMaterial*>(TCollection::Items(index));
  }
  TGLLibMaterial* GetItems(int index) const { return Items(index); }
  TGLMaterialLibrary* Library() const;
  // The first item with this name (exact case), or nil.
  TGLLibMaterial* GetLibMaterialByName(const std::string& name) const;
  // base when no item has it, else base followed by 1, 2, 3, ... (the first free one).
  std::string MakeUniqueName(const std::string& base) const;
  void PrepareBuildList();
  void DestroyHandles();
  void Loaded();
};

using TTextureNeededMethod = TMethod<void(TObject* sender, std::string& textureFileName)>;

class TGLMaterialLibrary : public TGLCadenceAbleComponent {
 public:
  explicit TGLMaterialLibrary(TComponent* owner = nullptr);
  // A material still applied is reported (standard error and a debug assertion); the
  // library is destroyed all the same.
  ~TGLMaterialLibrary() override;

  TGLLibMaterials& Materials() { return *materials_; }
  const TGLLibMaterials& Materials() const { return *materials_; }
  void SetMaterials(const TGLLibMaterials* value) { materials_->Assign(value); }
  void Loaded() override;
  void DestroyHandles();

  // Folders separated by ';', each trimmed, '\' read as '/', one '/' added where missing,
  // empty pieces dropped.
  const std::string& TexturePaths() const { return texturePaths_; }
  void SetTexturePaths(const std::string& paths);
  // The folders; nil while TexturePaths is empty.
  const std::vector<std::string>* TexturePathList() const {
    return hasPathList_ ? &pathList_ : nullptr;
  }
  // The search of a texture file: OnTextureNeeded first; then a relative name (no ':', not
  // starting with '/' or '\') is tried in each folder in order, and the first that exists
  // (through the application's file hook when one is set) replaces it, with its case as found.
  void FindTextureFile(std::string& textureFileName);
  TTextureNeededMethod OnTextureNeeded;

  // Library materials applied and not yet un-applied.
  int AppliedCount() const { return appliedCount_; }

  // --- the archive ---
  // False: loading replaces the materials; true: records update the materials of their name
  // and add the others.
  bool KeepMaterialsOnLoad = false;
  // Writes / reads the archive at the stream's position. A damaged archive raises
  // (EFilerException for the version, EReadError, the picture layer's error for an image) and
  // leaves the library as it was.
  virtual void SaveToStream(TStream* stream);
  virtual void LoadFromStream(TStream* stream);
  void WriteToFiler(TVirtualWriter& writer);
  void ReadFromFiler(TVirtualReader& reader);
  // A new library material whose texture (linear mipmapped filtering, modulate, enabled)
  // takes its image from graphic.
  TGLLibMaterial* AddTextureMaterial(const std::string& name, const TPersistent* graphic);
  // nil for a nil library, else GetLibMaterialByName of its materials.
  static TGLLibMaterial* LibMaterialByName(const TGLMaterialLibrary* library,
                                           const std::string& name);
  TGLLibMaterial* LibMaterialByName(const std::string& name) const {
    return materials_->GetLibMaterialByName(name);
  }

 private:
  friend class TGLMaterial;
  friend class TGLLibMaterial;
  void AddClient(TGLMaterial* material);
  void RemoveClient(TGLMaterial* material);

  std::unique_ptr<TGLLibMaterials> materials_;
  std::string texturePaths_;
  std::vector<std::string> pathList_;
  bool hasPathList_ = false;
  int appliedCount_ = 0;
  std::vector<TGLMaterial*> clients_;  // materials naming this library; not owned
};

// How the archive meets pictures: the image rule and the bitmap file codec. The picture
// bridge installs them; without them no image is written, and an archive holding one raises
// EReadError.
struct TGLArchiveImageCodec {
  // The bytes of a bitmap file of the texture's picture, in place of what bytes held, when the
  // texture is enabled and holds a persistent image with a picture; false otherwise.
  bool (*SaveImage)(TGLTexture& texture, std::string& bytes) = nullptr;
  // A graphic read from the bitmap file that the stream holds from its position to its end;
  // a damaged file raises the picture layer's error.
  std::unique_ptr<TPersistent> (*LoadImage)(TStream& stream) = nullptr;
};
void SetGLArchiveImageCodec(const TGLArchiveImageCodec& codec);

}  // namespace kv::scene
