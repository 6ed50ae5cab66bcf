// Files as strings through the stream factory; number helpers.
#include "scene/GLUtils.h"

#include <array>
#include <cmath>

#include "platform/Paths.h"
#include "scene/PersistentClasses.h"
#include "scene/SceneBase.h"

namespace kv::scene {

int RoundUpToPowerOf2(int n) {
  // The bound keeps r <<= 1 from overflowing int. For example, n = 5 walks 1, 2, 4, 8 and gives 8,
  // and any n of 1 or below gives 1.
  SceneAssert(n <= (1 << 30), "GLUtils");
  int r = 1;
  while (r < n) r <<= 1;
  return r;
}

void SaveStringToFile(const std::string& fileName, const std::string& data) {
  SaveBytesToFile(fileName, data);
}

std::string LoadStringFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return {};
  // The size comes from the stream once; for an empty file ReadBuffer is skipped and the result is
  // "".
  std::unique_ptr<TStream> fs = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  std::string data(static_cast<std::size_t>(fs->Size()), '\0');
  if (!data.empty()) fs->ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  return data;
}

std::int64_t SizeOfFile(const std::string& fileName) {
  if (!FileExists(fileName)) return 0;
  return CreateFileStream(fileName, fmOpenRead | fmShareDenyNone)->Size();
}

const std::uint8_t* GetSqrt255Array() {
  // Built once on the first call. Entry 64 is trunc(sqrt(64 / 255) * 255) = trunc(127.75) = 127,
  // and entries 0 and 255 map to themselves.
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[i] = static_cast<std::uint8_t>(std::trunc(std::sqrt(i / 255.0) * 255));
    return t;
  }();
  return table.data();
}

}  // namespace kv::scene
