// The native mesh file ("glsm"): exactly the archive of a base mesh's mesh-object list.
#pragma once

#include "meshes/VectorFileFormats.h"

namespace kv::meshes {

class TGLGLSMVectorFile : public TVectorFile {
 public:
  static constexpr const char* kClassName = "TGLGLSMVectorFile";
  using TVectorFile::TVectorFile;
  std::string ClassName() const override { return kClassName; }
  std::unique_ptr<scene::TDataFile> NewInstance(TPersistent* owner) const override {
    return std::make_unique<TGLGLSMVectorFile>(owner);
  }
  static TDataFileCapabilities Capabilities() { return dfcRead | dfcWrite; }
  // Appends the mesh objects of the archive to the owner's list.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
};

}  // namespace kv::meshes
