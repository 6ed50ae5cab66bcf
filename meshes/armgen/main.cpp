// kv_armgen: writes the arm's link meshes as 3DS files, their manifest and the resource table
// that the build compiles into the program.
//   kv_armgen DIR          obj01.3DS .. obj12.3DS, manifest.txt and ArmResources.cpp in DIR
//   kv_armgen --dense FILE the dense variant for the benchmarks
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "meshes/armgen/ArmGen.h"

namespace {

// Writes only when the content differs, so that an unchanged table is not compiled again.
bool WriteFile(const std::string& path, const std::string& bytes) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  if (!out) std::cerr << "kv_armgen: cannot write " << path << "\n";
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv::meshes::armgen;
  if (argc == 3 && std::string(argv[1]) == "--dense")
    return WriteFile(argv[2], kv::meshes::WriteScene3DS(MakeDenseScene())) ? 0 : 1;
  if (argc != 2) {
    std::cerr << "usage: kv_armgen DIR | kv_armgen --dense FILE\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::string manifest;
  std::vector<std::pair<std::string, std::string>> files;
  bool ok = true;
  for (const TArmLink& link : MakeArmLinks()) {
    std::string bytes = kv::meshes::WriteScene3DS(link.Scene);
    ok = WriteFile(dir + "/" + link.Resource + ".3DS", bytes) && ok;
    manifest += ManifestLine(link);
    files.emplace_back(link.Resource, std::move(bytes));
  }
  ok = WriteFile(dir + "/manifest.txt", manifest) && ok;
  ok = WriteFile(dir + "/ArmResources.cpp", ResourceSource(files)) && ok;
  return ok ? 0 : 1;
}
