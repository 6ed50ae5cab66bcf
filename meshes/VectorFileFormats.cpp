// The registry of mesh-file formats (the format base's tie to its mesh is in GLBaseMesh.cpp).
#include "meshes/VectorFileFormats.h"

#include "platform/Cp1256.h"
#include "scene/SceneBase.h"

namespace kv::meshes {
using namespace kv::scene;

std::string Cp1256LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Cp1256Lower(static_cast<unsigned char>(c)));
  return out;
}

std::string Cp1256UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Cp1256Upper(static_cast<unsigned char>(c)));
  return out;
}

void TVectorFileFormatsList::Add(std::string_view ext, std::string_view desc, int descId,
                                 TVectorFileClass cls) {
  auto format = std::make_unique<TVectorFileFormat>();
  format->Extension = Cp1256LowerCase(ext);
  format->Description = desc;
  format->DescriptionId = descId;
  format->FormatClass = cls;
  TPersistentObjectList::Add(format.release());
}

TVectorFileClass TVectorFileFormatsList::FindExt(std::string_view ext) const {
  const std::string wanted = Cp1256LowerCase(ext);
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->Extension == wanted) return Items(i)->FormatClass;
  return nullptr;
}

TVectorFileClass TVectorFileFormatsList::FindFromFileName(std::string_view fileName) const {
  const std::size_t dot = fileName.find_last_of(".\\/:");
  std::string_view ext;
  if (dot != std::string_view::npos && fileName[dot] == '.') ext = fileName.substr(dot + 1);
  if (TVectorFileClass cls = FindExt(ext)) return cls;
  throw EInvalidVectorFile("Unknown file extension (" + std::string(ext) +
                           "), maybe you forgot to add the support unit to your uses? (GLFile" +
                           Cp1256UpperCase(ext) + "?)");
}

TVectorFileFormatsList& GetVectorFileFormats() {
  // Lives to the end of the program, like the class registry the formats are entered into.
  static TVectorFileFormatsList* formats = new TVectorFileFormatsList;
  return *formats;
}

void RegisterVectorFileFormat(std::string_view extension, std::string_view description,
                              TVectorFileClass fileClass) {
  // Made by name without a mesh, a format fails its owner check.
  RegisterClass(fileClass->Name, [fileClass]() -> std::unique_ptr<TPersistent> {
    return fileClass->Create(nullptr);
  });
  GetVectorFileFormats().Add(extension, description, 0, fileClass);
}

}  // namespace kv::meshes
