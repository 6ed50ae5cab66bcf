// Reads arbitrary bytes as a material library archive, replacing the materials and keeping
// them: any input must end in a loaded library or a clear exception that leaves the library
// exactly as it was, never a crash, a hang, a leak or an out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/Streams.h"
#include "scene/GLMaterial.h"
#include "scene/qt/GLPictureBridge.h"

namespace {

std::string Save(kv::scene::TGLMaterialLibrary& lib) {
  kv::TStringStream s;
  lib.SaveToStream(&s);
  return s.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::scene::InstallGLPictureBridge();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool keep : {false, true}) {
    kv::scene::TGLMaterialLibrary lib;
    lib.KeepMaterialsOnLoad = keep;
    kv::scene::TGLLibMaterial* a = lib.Materials().Add();
    a->SetName("A");
    a->Material().SetBlendingMode(kv::scene::bmAdditive);
    const std::string before = Save(lib);
    kv::TStringStream stream(bytes);
    try {
      lib.LoadFromStream(&stream);
    } catch (const std::exception&) {
      KV_FUZZ_CHECK(Save(lib) == before);
      KV_FUZZ_CHECK(lib.Materials().Count() == 1 && lib.Materials().Items(0) == a);
      continue;
    }
    // What loaded saves.
    Save(lib);
  }
  return 0;
}
