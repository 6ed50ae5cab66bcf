// Reads arbitrary bytes as an item collection of three registered item classes (one of them
// unique, one holding a collection of its own, so that collections nest as deep as the bytes
// say), then writes what was read and reads that again: any input ends in a clear exception
// or a collection that archives back to itself, never a crash, a hang, a leak or an
// out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Streams.h"
#include "scene/XCollection.h"

namespace {

class TFuzzCount : public kv::scene::TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TFuzzCount)
  void WriteToFiler(kv::scene::TVirtualWriter& writer) const override {
    TXCollectionItem::WriteToFiler(writer);
    writer.WriteInteger(count_);
    writer.WriteFloat(scale_);
  }
  void ReadFromFiler(kv::scene::TVirtualReader& reader) override {
    TXCollectionItem::ReadFromFiler(reader);
    count_ = reader.ReadInteger();
    scale_ = reader.ReadFloat();
  }
  std::int32_t count_ = 0;
  double scale_ = 0;
};
const kv::scene::TXCollectionItemClass& TFuzzCount::XClass() {
  static const auto cls = kv::scene::MakeXClass<TFuzzCount>(
      "TFuzzCount", kv::scene::TXCollectionItem::XClass(), "Count");
  return cls;
}

class TFuzzUnique : public kv::scene::TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TFuzzUnique)
};
const kv::scene::TXCollectionItemClass& TFuzzUnique::XClass() {
  static const auto cls = kv::scene::MakeXClass<TFuzzUnique>(
      "TFuzzUnique", kv::scene::TXCollectionItem::XClass(), "Unique", true);
  return cls;
}

// An item with a collection of its own, as a physics behaviour holds its elements: groups
// inside groups take the reader to its nesting limit.
class TFuzzGroup : public kv::scene::TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TFuzzGroup)
  void WriteToFiler(kv::scene::TVirtualWriter& writer) const override {
    TXCollectionItem::WriteToFiler(writer);
    inner_.WriteToFiler(writer);
  }
  void ReadFromFiler(kv::scene::TVirtualReader& reader) override {
    TXCollectionItem::ReadFromFiler(reader);
    inner_.ReadFromFiler(reader);
  }
  kv::scene::TXCollection inner_{this};
};
const kv::scene::TXCollectionItemClass& TFuzzGroup::XClass() {
  static const auto cls = kv::scene::MakeXClass<TFuzzGroup>(
      "TFuzzGroup", kv::scene::TXCollectionItem::XClass(), "Group");
  return cls;
}

std::string Archive(const kv::scene::TXCollection& c) {
  kv::TStringStream s;
  kv::scene::TBinaryWriter w(&s);
  c.WriteToFiler(w);
  return s.DataString();
}

void Load(kv::scene::TXCollection& c, const std::string& bytes) {
  kv::TStringStream s(bytes);
  kv::scene::TBinaryReader r(&s);
  c.ReadFromFiler(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    kv::scene::RegisterXCollectionItemClass(TFuzzCount::XClass());
    kv::scene::RegisterXCollectionItemClass(TFuzzUnique::XClass());
    kv::scene::RegisterXCollectionItemClass(TFuzzGroup::XClass());
    return true;
  }();
  (void)registered;
  kv::scene::TXCollection c(nullptr);
  try {
    Load(c, std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    if (c.Count() != 0) std::abort();  // a failed read leaves nothing half-read
    return 0;
  }
  // What was read archives back, and reading that gives the same archive.
  const std::string once = Archive(c);
  kv::scene::TXCollection again(nullptr);
  Load(again, once);
  if (Archive(again) != once) std::abort();
  return 0;
}
