// The registry file reader on arbitrary bytes: damage raises ERegistryException, never a crash
// or a read outside the bytes; whatever it accepts is written back to a file that reads the
// same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Registry.h"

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
  return 0;
}
