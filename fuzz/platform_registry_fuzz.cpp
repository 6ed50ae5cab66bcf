// The registry file reader on arbitrary bytes: damage raises ERegistryException, never a crash
// or a read outside the bytes; whatever it accepts is written back to a file that reads the
// same again. An accepted file is then opened as a store and every key of every root is walked
// with the typed reads: each read either gives a value of its own type or raises the
// registry's error, as the stored type says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "platform/Registry.h"

namespace {

template <typename F>
bool Succeeds(F&& read) {
  try {
    read();
    return true;
  } catch (const kv::ERegistryException&) {
    return false;
  }
}

void ReadEveryValue(kv::TRegistry& reg) {
  for (const std::string& name : reg.GetValueNames()) {
    KV_FUZZ_CHECK(reg.ValueExists(name));
    const kv::TRegDataType type = reg.GetDataType(name);
    const int bytes = reg.GetDataSize(name);
    KV_FUZZ_CHECK(bytes >= 0);
    const bool isString =
        type == kv::TRegDataType::rdString || type == kv::TRegDataType::rdExpandString;
    std::string text;
    if (Succeeds([&] { text = reg.ReadString(name); })) KV_FUZZ_CHECK(isString);
    if (Succeeds([&] { (void)reg.ReadInteger(name); }))
      KV_FUZZ_CHECK(type == kv::TRegDataType::rdInteger && bytes == 4);
    if (Succeeds([&] { (void)reg.ReadBool(name); }))
      KV_FUZZ_CHECK(type == kv::TRegDataType::rdInteger);
    std::string binary;
    if (Succeeds([&] { binary = reg.ReadBinaryData(name); }))
      KV_FUZZ_CHECK(static_cast<int>(binary.size()) == bytes);
  }
}

// Visits at most 10,000 keys and 8 MB of key paths: every visit passes the whole path, and a
// file of keys 512 levels deep with long names holds paths of 130 KB.
void Walk(kv::RegistryStore& store, kv::HKEY root) {
  kv::TRegistry reg(root, store);
  std::vector<std::string> pending{""};
  size_t pathBytes = 0;
  for (size_t visited = 0; !pending.empty() && visited < 10000; ++visited) {
    const std::string path = std::move(pending.back());
    pending.pop_back();
    if ((pathBytes += path.size()) > (size_t(8) << 20)) break;
    KV_FUZZ_CHECK(reg.OpenKeyReadOnly("\\" + path));
    ReadEveryValue(reg);
    for (const std::string& sub : reg.GetKeyNames())
      pending.push_back(path.empty() ? sub : path + "\\" + sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kv::RegistryStore::Tree tree;
  try {
    tree = kv::RegistryStore::Parse(bytes);
  } catch (const kv::ERegistryException&) {
    return 0;
  }
  const std::string written = kv::RegistryStore::Serialize(tree);
  try {
    if (kv::RegistryStore::Serialize(kv::RegistryStore::Parse(written)) != written)
      __builtin_trap();
  } catch (const kv::ERegistryException&) {
    __builtin_trap();  // a file the store writes must read back
  }

  // The same bytes as a settings file.
  kv::RegistryStore store(kv::fuzz::WriteFuzzFile("registry", bytes));
  for (kv::HKEY root : {kv::HKEY_CLASSES_ROOT, kv::HKEY_CURRENT_USER, kv::HKEY_LOCAL_MACHINE,
                        kv::HKEY_USERS, kv::HKEY_CURRENT_CONFIG})
    Walk(store, root);
  return 0;
}
