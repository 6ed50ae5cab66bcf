// Reads arbitrary bytes as the archive of each typed vector list. A list that loads is saved
// back, and that archive must load into a list that saves to the same bytes with the same items
// (a count that disagrees with the block, or a field dropped on one side, shows up); its clone
// must save the same too. Then the list is used (reverse, extents, sum).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "scene/VectorLists.h"

namespace {

template <typename L>
void RoundTrip(const std::string& bytes) {
  L list;
  try {
    list.LoadFromString(bytes);
  } catch (const std::exception&) {
    return;
  }
  const std::string saved = list.SaveToString();
  L again;
  again.LoadFromString(saved);  // what the list writes must read back
  KV_FUZZ_CHECK(again.Count() == list.Count());
  KV_FUZZ_CHECK(again.SaveToString() == saved);
  if (list.Count() > 0)
    KV_FUZZ_CHECK(std::memcmp(again.ItemAddress(0), list.ItemAddress(0),
                              std::size_t(list.Count()) * std::size_t(list.ItemSize())) == 0);
  std::unique_ptr<kv::scene::TPersistentObject> clone(list.CreateClone());
  KV_FUZZ_CHECK(clone->SaveToString() == saved);
  list.Reverse();
  if constexpr (std::is_base_of_v<kv::scene::TBaseVectorList, L>) {
    kv::scene::TAffineVector mn, mx;
    list.GetExtents(mn, mx);
    (void)list.Sum();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RoundTrip<kv::scene::TAffineVectorList>(bytes);
  RoundTrip<kv::scene::TVectorList>(bytes);
  RoundTrip<kv::scene::TQuaternionList>(bytes);
  RoundTrip<kv::scene::TTexPointList>(bytes);
  RoundTrip<kv::scene::TIntegerList>(bytes);
  RoundTrip<kv::scene::TSingleList>(bytes);
  RoundTrip<kv::scene::TByteList>(bytes);
  return 0;
}
