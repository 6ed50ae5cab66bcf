// Reads arbitrary bytes as a scene object's stored "BehavioursData" and "EffectsData" (with a
// registered test behaviour and effect): any input ends in a clear exception that leaves the
// object's collections as they were, or in collections that store back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/Streams.h"
#include "scene/BaseSceneObject.h"
#include "scene/GLBehaviours.h"

namespace {

class TFuzzBehaviour : public kv::scene::TGLBehaviour {
 public:
  KV_XCOLLECTION_ITEM(TFuzzBehaviour)
  void WriteToFiler(kv::scene::TVirtualWriter& writer) const override {
    TGLBehaviour::WriteToFiler(writer);
    writer.WriteFloat(speed_);
  }
  void ReadFromFiler(kv::scene::TVirtualReader& reader) override {
    TGLBehaviour::ReadFromFiler(reader);
    speed_ = reader.ReadFloat();
  }
  double speed_ = 0;
};
const kv::scene::TXCollectionItemClass& TFuzzBehaviour::XClass() {
  static const auto cls = kv::scene::MakeXClass<TFuzzBehaviour>(
      "TFuzzBehaviour", kv::scene::TGLBehaviour::XClass(), "Speed");
  return cls;
}

class TFuzzEffect : public kv::scene::TGLObjectPostEffect {
 public:
  KV_XCOLLECTION_ITEM(TFuzzEffect)
};
const kv::scene::TXCollectionItemClass& TFuzzEffect::XClass() {
  static const auto cls = kv::scene::MakeXClass<TFuzzEffect>(
      "TFuzzEffect", kv::scene::TGLObjectPostEffect::XClass(), "Glow");
  return cls;
}

// Hands the same bytes to one property, or writes what the object stores.
struct TFiler : kv::TFiler {
  void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                            const TStreamProc& writeData, bool hasData) override {
    if (!input.empty()) {
      if (name != only) return;
      kv::TStringStream s(input);
      readData(s);
    } else if (hasData) {
      kv::TStringStream s;
      writeData(s);
      written[name] = s.DataString();
    }
  }
  std::string input, only;
  std::map<std::string, std::string> written;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    kv::scene::RegisterXCollectionItemClass(TFuzzBehaviour::XClass());
    kv::scene::RegisterXCollectionItemClass(TFuzzEffect::XClass());
    return true;
  }();
  (void)registered;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* property : {"BehavioursData", "EffectsData"}) {
    kv::scene::TGLBaseSceneObject object(nullptr);
    TFuzzBehaviour::XClass().Create(object.Behaviours());
    TFuzzEffect::XClass().Create(object.Effects());
    TFiler in;
    in.input = bytes;
    in.only = property;
    try {
      object.DefineProperties(in);
    } catch (const std::exception&) {
      // Nothing of the damaged data stays: each collection still holds its one item.
      if (object.Behaviours().Count() != 1 || object.Effects().Count() != 1) std::abort();
      continue;
    }
    // What was read stores back, and reads back to the same.
    TFiler out;
    object.DefineProperties(out);
    kv::scene::TGLBaseSceneObject again(nullptr);
    TFiler in2;
    in2.input = out.written[property];
    in2.only = property;
    if (!in2.input.empty()) again.DefineProperties(in2);
    TFiler out2;
    again.DefineProperties(out2);
    if (out2.written[property] != out.written[property]) std::abort();
  }
  return 0;
}
