// The 3DS importer (unit GLFile3DS): turns the triangle meshes of a 3DS file into mesh objects
// of the base mesh that loads it, with normals from the faces' smoothing groups, one face group
// per material group, and the file's materials added to the mesh's material libraries. UI
// thread only.
#pragma once

#include "meshes/VectorFileFormats.h"

namespace kv::meshes {

class TFile3DS;

class TGL3DSVectorFile : public TVectorFile {
 public:
  static constexpr const char* kClassName = "TGL3DSVectorFile";
  using TVectorFile::TVectorFile;
  std::string ClassName() const override { return kClassName; }
  std::unique_ptr<scene::TDataFile> NewInstance(TPersistent* owner) const override {
    return std::make_unique<TGL3DSVectorFile>(owner);
  }
  static TDataFileCapabilities Capabilities() { return dfcRead; }
  // Appends one mesh object per visible mesh of three vertices or more, in the file's order.
  // A damaged file raises E3DSError (or the stream's read error): the mesh objects made before
  // stay. A material group naming a material the file lacks raises "Assertion failure
  // (GLFile3DS)". A texture file that cannot be read raises as the texture image does.
  void LoadFromStream(TStream* stream) override;

 private:
  // The face group's material name: the 3DS name, its library material made when missing.
  std::string MaterialFor(TFile3DS& file, const std::string& name);
  // The light-map library index of the material's self-illumination map, or -1.
  int LightmapFor(TFile3DS& file, const std::string& name, bool& attached);
};

// Registers the format twice: "3ds" (3D Studio files) and "prj" (3D Studio project files).
void RegisterGL3DSVectorFile();

}  // namespace kv::meshes
