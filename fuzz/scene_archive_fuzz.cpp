// Reads arbitrary bytes as a persistent-object list archive (mixed item classes by name,
// nested lists) and then as a stream of tagged values: any input must end in a clear
// exception or a loaded list, never a crash, a hang or an out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scene/PersistentClasses.h"
#include "scene/VectorLists.h"

namespace {

// Lists never free their items, so a loaded tree of lists is freed from the leaves up.
void FreeTree(kv::TPersistentObjectList* list) {
  for (int i = 0; i < list->Count(); ++i)
    if (auto* inner = dynamic_cast<kv::TPersistentObjectList*>(list->Get(i))) FreeTree(inner);
  list->Clean();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    kv::TPersistentObjectList list;
    try {
      list.LoadFromString(bytes);
    } catch (const std::exception&) {
    }
    FreeTree(&list);
  }
  // Every typed read, in the order the tags ask for.
  kv::TStringStream s(bytes);
  kv::TBinaryReader r(&s);
  try {
    for (int guard = 0; guard < 100000; ++guard) {
      switch (r.NextValue()) {
        case kv::vaList:
          r.ReadListBegin();
          break;
        case kv::vaNull:
          r.ReadListEnd();
          break;
        case kv::vaInt8:
        case kv::vaInt16:
        case kv::vaInt32:
          r.ReadInteger();
          break;
        case kv::vaFalse:
        case kv::vaTrue:
          r.ReadBoolean();
          break;
        case kv::vaExtended:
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
