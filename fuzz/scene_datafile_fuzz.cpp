// Files of the scene's persistence with a file signature: arbitrary bytes are written to a
// file and read back as a signed persistent object (a list, through LoadFromFile and through
// a stream) and as a data file through the stream factory. A wrong signature raises
// EInvalidFileSignature before anything is read; a file that loads is saved and must load back
// to the same archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "platform/Streams.h"
#include "scene/PersistentClasses.h"
#include "scene/SceneBase.h"
#include "scene/VectorLists.h"

namespace {

const char kSignature[] = "KVFZ\x1A";

// An owning list whose files begin with a signature.
class TSignedList : public kv::scene::TPersistentObjectList {
 public:
  KV_PERSISTENT_OBJECT(TSignedList)
  TSignedList() : kv::scene::TPersistentObjectList(kv::scene::TItemOwnership::Owned) {}
  std::string GetFileSignature() const override { return kSignature; }
};

// A data file whose stream holds a signed list.
class TListFile : public kv::scene::TDataFile {
 public:
  using kv::scene::TDataFile::TDataFile;
  std::string ClassName() const override { return "TListFile"; }
  std::unique_ptr<kv::scene::TDataFile> NewInstance(kv::TPersistent* owner) const override {
    return std::make_unique<TListFile>(owner);
  }
  void LoadFromStream(kv::TStream* stream) override { list.LoadFromStream(stream); }
  void SaveToStream(kv::TStream* stream) override { list.SaveToStream(stream); }
  TSignedList list;
};

template <typename L>
void Register() {
  kv::scene::RegisterClass(L().ClassName(),
                           [] { return std::unique_ptr<kv::TPersistent>(new L()); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Register<TSignedList>();
  Register<kv::scene::TPersistentObjectList>();
  Register<kv::scene::TAffineVectorList>();
  Register<kv::scene::TVectorList>();
  Register<kv::scene::TIntegerList>();
  Register<kv::scene::TSingleList>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = kv::fuzz::WriteFuzzFile("data.kvf", bytes);
  const bool hasSignature = bytes.compare(0, sizeof kSignature - 1, kSignature) == 0;

  TSignedList list;
  bool loaded = true;
  try {
    list.LoadFromFile(path);
  } catch (const kv::scene::EInvalidFileSignature&) {
    KV_FUZZ_CHECK(!hasSignature && list.Count() == 0);
    loaded = false;
  } catch (const std::exception&) {
    loaded = false;
  }
  if (loaded) {
    const std::string saved = kv::fuzz::FuzzFolder() + "saved.kvf";
    list.SaveToFile(saved);
    TSignedList again;
    again.LoadFromFile(saved);  // what the list writes must read back
    KV_FUZZ_CHECK(again.SaveToString() == list.SaveToString());
  }

  TListFile file(nullptr);
  try {
    file.LoadFromFile(path);
    KV_FUZZ_CHECK(loaded && file.ResourceName == "data.kvf");
    KV_FUZZ_CHECK(file.list.SaveToString() == list.SaveToString());
  } catch (const std::exception&) {
    KV_FUZZ_CHECK(!loaded);
  }
  return 0;
}
