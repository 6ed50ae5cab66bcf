// Physics data from outside: arbitrary bytes read as a scene object's behaviours (dynamic and
// static ones with their collision elements) followed by a collection of joints, then their load
// hooks, with no engine loaded. Data that reads is written again and must read back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "meshes/physics/ODEElements.h"
#include "meshes/physics/ODEJoints.h"
#include "meshes/physics/ODEUnit.h"
#include "platform/Streams.h"
#include "scene/GLBehaviours.h"
#include "scene/GLWorld.h"

namespace {

std::string Write(kv::scene::TGLBaseSceneObject& obj, kv::meshes::TODEJointList& joints) {
  kv::TStringStream out;
  kv::scene::TBinaryWriter w(&out);
  obj.Behaviours().WriteToFiler(w);
  joints.Joints().WriteToFiler(w);
  return out.DataString();
}

// Reads both collections and ends the load; false when the data is refused.
bool Read(const std::string& bytes, kv::scene::TGLBaseSceneObject& obj,
          kv::meshes::TODEJointList& joints) {
  kv::TStringStream in(bytes);
  kv::scene::TBinaryReader r(&in);
  bool read = false;
  try {
    obj.Behaviours().ReadFromFiler(r);
    joints.Joints().ReadFromFiler(r);
    read = true;
  } catch (const kv::Exception&) {
  }
  obj.Behaviours().Loaded();
  joints.Loaded();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::meshes::RegisterODEClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::scene::TGLWorld world;
  auto* obj = world.Objects().AddNewChild<kv::scene::TGLBaseSceneObject>();
  obj->SetName("A");
  kv::meshes::TODEJointList joints;
  if (!Read(std::string(reinterpret_cast<const char*>(data), size), *obj, joints)) return 0;

  const std::string saved = Write(*obj, joints);
  auto* again = world.Objects().AddNewChild<kv::scene::TGLBaseSceneObject>();
  kv::meshes::TODEJointList joints2;
  KV_FUZZ_CHECK(Read(saved, *again, joints2));
  KV_FUZZ_CHECK(Write(*again, joints2) == saved);
  return 0;
}
