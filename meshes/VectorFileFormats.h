// The mesh-file formats: the process-wide list of registered formats chosen by a file name's
// extension, the base of every format class, and the error raised for an unknown extension.
// Formats are registered once at start-up (see MeshesUnit.h), before any mesh is loaded, and
// looked up on the UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "scene/PersistentClasses.h"

namespace kv::meshes {

class TGLBaseMesh;

enum TMeshNormalsOrientation : std::uint8_t { mnoDefault = 0, mnoInvert = 1 };

// What a format can do, as a set.
enum TDataFileCapability : std::uint8_t { dfcRead = 1, dfcWrite = 2 };
using TDataFileCapabilities = std::uint8_t;

// "Unknown file extension (<ext>), maybe you forgot ...": see FindFromFileName.
class EInvalidVectorFile : public Exception {
 public:
  using Exception::Exception;
};

// Base of the format classes: made for one load, save or add of a base mesh, which sets
// ResourceName (inherited) and the normals orientation before using it.
class TVectorFile : public scene::TDataFile {
 public:
  // owner must be a base mesh: "Assertion failure (GLVectorFileObjects, line 5780)" otherwise.
  // This and Owner() are defined with the mesh (GLBaseMesh.cpp), whose type they need.
  explicit TVectorFile(TPersistent* owner);
  std::string ClassName() const override { return "TVectorFile"; }
  // Reading only, unless a format says more.
  static TDataFileCapabilities Capabilities() { return dfcRead; }
  // The owning mesh (never nil).
  TGLBaseMesh* Owner() const;
  TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
  void SetNormalsOrientation(TMeshNormalsOrientation value) { normalsOrientation_ = value; }

 private:
  TMeshNormalsOrientation normalsOrientation_ = mnoDefault;
};

// A class reference to a format: its name, what it can do and its constructor. One record per
// class (VectorFileClass<T>()), so records compare by address.
struct TVectorFileClassInfo {
  const char* Name;
  TDataFileCapabilities (*Capabilities)();
  std::unique_ptr<TVectorFile> (*Create)(TPersistent* owner);
};
using TVectorFileClass = const TVectorFileClassInfo*;

template <typename T>
std::unique_ptr<TVectorFile> MakeVectorFile(TPersistent* owner) {
  return std::make_unique<T>(owner);
}
// T names itself with a static kClassName.
template <typename T>
inline constexpr TVectorFileClassInfo kVectorFileClassInfo{T::kClassName, &T::Capabilities,
                                                           &MakeVectorFile<T>};
template <typename T>
TVectorFileClass VectorFileClass() {
  return &kVectorFileClassInfo<T>;
}

// One registered format: Extension is stored lower-cased (code page 1256) without the dot.
class TVectorFileFormat : public scene::TPersistentObject {
 public:
  std::string ClassName() const override { return "TVectorFileFormat"; }
  std::string Extension;
  std::string Description;
  int DescriptionId = 0;  // carried, never read
  TVectorFileClass FormatClass = nullptr;
};

// The registered formats in registration order; owns its entries.
class TVectorFileFormatsList : public scene::TPersistentObjectList {
 public:
  TVectorFileFormatsList() : scene::TPersistentObjectList(scene::TItemOwnership::Owned) {}
  std::string ClassName() const override { return "TVectorFileFormatsList"; }
  // Appends an entry; duplicates are kept (the later one is found first).
  void Add(std::string_view ext, std::string_view desc, int descId, TVectorFileClass cls);
  // The class of the last entry whose extension equals ext lower-cased; nil when none.
  TVectorFileClass FindExt(std::string_view ext) const;
  // The format of the extension of fileName (after the last '.' that follows the last '\',
  // '/' or ':'), or EInvalidVectorFile naming it as written and "GLFile" + its upper case.
  TVectorFileClass FindFromFileName(std::string_view fileName) const;
  TVectorFileFormat* Items(int index) const { return static_cast<TVectorFileFormat*>(Get(index)); }
  // Whether formats that know material groups make one face group per material group (else
  // one face group for every face). On in this program; tests switch it and set it back.
  bool MaterialGroupsAsFaceGroups = true;
};

// The process-wide list, made on the first call; the same object on every call.
TVectorFileFormatsList& GetVectorFileFormats();
// Enters fileClass into the class registry by name, then appends it to the list.
void RegisterVectorFileFormat(std::string_view extension, std::string_view description,
                              TVectorFileClass fileClass);

// Lower / upper case of each byte as code page 1256 has it.
std::string Cp1256LowerCase(std::string_view text);
std::string Cp1256UpperCase(std::string_view text);

}  // namespace kv::meshes
