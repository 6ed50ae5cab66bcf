// Reads arbitrary bytes as a cube-map file: either an error with the six faces as they were,
// or six faces read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Streams.h"
#include "scene/PersistentClasses.h"
#include "scene/qt/GLPictureImages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const kv::scene::TAFIOHooks hooks(
      [&](const std::string&, std::uint16_t) -> std::unique_ptr<kv::TStream> {
        return std::make_unique<kv::TStringStream>(bytes);
      });
  kv::scene::TGLCubeMapImage cube(nullptr);
  try {
    cube.LoadFromFile("cube");
  } catch (const std::exception&) {
    for (int i = 0; i < 6; ++i)
      if (cube.Face(i)->Graphic()) std::abort();
    return 0;
  }
  for (int i = 0; i < 6; ++i)
    if (!cube.Face(i)->Graphic()) std::abort();
  return 0;
}
