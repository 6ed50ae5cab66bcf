// The highlighter's registry loaders on an arbitrary settings file: every key of the file is
// offered as a highlighter's key, and each of its sub-keys is read as a text attribute. A key
// that does not hold an attribute leaves it unchanged; one that loads is saved to a fresh
// store and must load back to the same colours and style.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "editor/CodeEditHighlighter.h"
#include "fuzz/FuzzFiles.h"
#include "platform/Registry.h"

namespace {

bool Same(const kv::TCodeHighlighterAttributes& a, const kv::TCodeHighlighterAttributes& b) {
  return a.Background() == b.Background() && a.Foreground() == b.Foreground() &&
         a.Style() == b.Style();
}

void LoadAttributes(kv::RegistryStore& store, const std::string& key) {
  kv::TBetterRegistry reg(kv::HKEY_CURRENT_USER, store);
  if (!reg.OpenKeyReadOnly("\\" + key)) return;
  for (const std::string& name : reg.GetKeyNames()) {
    kv::TCodeHighlighterAttributes attr(name);
    const kv::TCodeHighlighterAttributes before(name);
    if (!attr.LoadFromRegistry(reg)) {
      KV_FUZZ_CHECK(Same(attr, before));
      continue;
    }
    KV_FUZZ_CHECK(reg.CurrentPath() == key);  // back on its key
    kv::RegistryStore fresh;
    kv::TBetterRegistry out(kv::HKEY_CURRENT_USER, fresh);
    KV_FUZZ_CHECK(out.OpenKey("\\Test", true));
    KV_FUZZ_CHECK(attr.SaveToRegistry(out));
    kv::TCodeHighlighterAttributes again(name);
    KV_FUZZ_CHECK(again.LoadFromRegistry(out));
    KV_FUZZ_CHECK(Same(again, attr));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)kv::RegistryStore::Parse(bytes);
  } catch (const kv::ERegistryException&) {
    return 0;
  }
  kv::RegistryStore store(kv::fuzz::WriteFuzzFile("registry", bytes));
  std::vector<std::string> pending{""};
  for (size_t visited = 0; !pending.empty() && visited < 2000; ++visited) {
    const std::string key = pending.back();
    pending.pop_back();
    LoadAttributes(store, key);
    kv::TRegistry reg(kv::HKEY_CURRENT_USER, store);
    if (!reg.OpenKeyReadOnly("\\" + key)) continue;
    for (const std::string& sub : reg.GetKeyNames())
      pending.push_back(key.empty() ? sub : key + "\\" + sub);
  }
  return 0;
}
