// Reads arbitrary bytes as a persistent-object list archive (items of every list class by
// name, nested lists) and then as a stream of tagged values: any input must end in a clear
// exception or a loaded list, never a crash, a hang or an out-of-bounds read. A list that loads
// is saved back; that archive must load and save again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "scene/PersistentClasses.h"
#include "scene/SceneBase.h"
#include "scene/VectorLists.h"

namespace {

template <typename L>
void Register() {
  kv::scene::RegisterClass(L().ClassName(),
                           [] { return std::unique_ptr<kv::TPersistent>(new L()); });
}

// Loads an archive into a fresh list and saves it again; false when it does not load.
bool Reload(const std::string& bytes, std::string& saved) {
  // An owning list: a damaged file leaves nothing behind.
  kv::scene::TPersistentObjectList list(kv::scene::TItemOwnership::Owned);
  bool loaded = true;
  try {
    list.LoadFromString(bytes);
    saved = list.SaveToString();
  } catch (const std::exception&) {
    loaded = false;
  }
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every list class, whether or not the scene core enters it by itself.
  Register<kv::scene::TPersistentObjectList>();
  Register<kv::scene::TAffineVectorList>();
  Register<kv::scene::TVectorList>();
  Register<kv::scene::TQuaternionList>();
  Register<kv::scene::TTexPointList>();
  Register<kv::scene::TIntegerList>();
  Register<kv::scene::TSingleList>();
  Register<kv::scene::TByteList>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string saved;
  if (Reload(bytes, saved)) {
    std::string again;
    KV_FUZZ_CHECK(Reload(saved, again));  // what a list writes must read back
    KV_FUZZ_CHECK(again == saved);
  }
  // Every typed read, in the order the tags ask for.
  kv::TStringStream s(bytes);
  kv::scene::TBinaryReader r(&s);
  try {
    for (int guard = 0; guard < 100000; ++guard) {
      switch (r.NextValue()) {
        case kv::scene::vaList:
          r.ReadListBegin();
          break;
        case kv::scene::vaNull:
          r.ReadListEnd();
          break;
        case kv::scene::vaInt8:
        case kv::scene::vaInt16:
        case kv::scene::vaInt32:
          r.ReadInteger();
          break;
        case kv::scene::vaFalse:
        case kv::scene::vaTrue:
          r.ReadBoolean();
          break;
        case kv::scene::vaExtended:
          r.ReadFloat();
          break;
        default:
          r.ReadString();
          break;
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
