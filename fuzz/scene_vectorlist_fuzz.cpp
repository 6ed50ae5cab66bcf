// Reads arbitrary bytes as the archive of each typed vector list; a list that loads is then
// used (extents, sum, clone) so that a count that disagrees with the block shows up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "scene/VectorLists.h"

namespace {

template <typename L>
void Load(const std::string& bytes) {
  L list;
  try {
    list.LoadFromString(bytes);
  } catch (const std::exception&) {
    return;
  }
  std::unique_ptr<kv::TPersistentObject> clone(list.CreateClone());
  list.Reverse();
  if constexpr (std::is_base_of_v<kv::TBaseVectorList, L>) {
    kv::TAffineVector mn, mx;
    list.GetExtents(mn, mx);
    (void)list.Sum();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Load<kv::TAffineVectorList>(bytes);
  Load<kv::TVectorList>(bytes);
  Load<kv::TQuaternionList>(bytes);
  Load<kv::TTexPointList>(bytes);
  Load<kv::TIntegerList>(bytes);
  Load<kv::TSingleList>(bytes);
  Load<kv::TByteList>(bytes);
  return 0;
}
