// The highlighters' registry loaders on an arbitrary settings file: every key of the file is
// offered as a highlighter's key (both highlighters' own settings, another editor's colour
// settings in both layouts), and each of its sub-keys is read as a text attribute. What does
// not load leaves the attribute unchanged; what loads is saved to a fresh store and must load
// back to the same colours and styles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/CodeEditHighlighter.h"
#include "editor/CodeHighlighterCpp.h"
#include "editor/CodeHighlighterPas.h"
#include "editor/CodeHighlighterUserSettings.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "platform/Registry.h"

namespace {

bool Same(const kv::editor::TCodeHighlighterAttributes& a,
          const kv::editor::TCodeHighlighterAttributes& b) {
  return a.Background() == b.Background() && a.Foreground() == b.Foreground() &&
         a.Style() == b.Style();
}

// A highlighter's settings under key: loaded whole, they save and load back the same.
template <typename H>
void LoadHighlighter(kv::RegistryStore& store, const std::string& key) {
  H highlighter;
  if (!highlighter.LoadFromRegistry(store, kv::HKEY_CURRENT_USER, key)) return;
  kv::RegistryStore fresh;
  KV_FUZZ_CHECK(highlighter.SaveToRegistry(fresh, kv::HKEY_CURRENT_USER, "Test"));
  H again;
  KV_FUZZ_CHECK(again.LoadFromRegistry(fresh, kv::HKEY_CURRENT_USER, "Test"));
  for (int i = 0; i < highlighter.GetAttribCount(); ++i)
    KV_FUZZ_CHECK(Same(*again.GetAttribute(i), *highlighter.GetAttribute(i)));
}

// Key as another editor's product key: its versions, each read in both layouts.
void LoadIdeSettings(kv::RegistryStore& store, const std::string& key) {
  kv::TStringList versions;
  kv::editor::EnumIdeVersions(store, key, versions);
  kv::editor::TCodeCppSyn highlighter;
  std::vector<kv::editor::TIdeSettingsEntry> entries;
  for (int i = 0; i < highlighter.GetAttribCount(); ++i)
    entries.push_back({highlighter.GetAttribute(i), highlighter.GetAttribute(i)->Name()});
  for (int i = 0; i < versions.Count() && i < 8; ++i) {
    KV_FUZZ_CHECK(kv::editor::IdeVersionName(store, key, i) == versions[i]);
    for (bool oldStyle : {false, true})
      (void)kv::editor::LoadIdeAttributes(store, key, versions[i], oldStyle, entries);
  }
}

void LoadAttributes(kv::RegistryStore& store, const std::string& key) {
  kv::editor::TBetterRegistry reg(kv::HKEY_CURRENT_USER, store);
  if (!reg.OpenKeyReadOnly("\\" + key)) return;
  for (const std::string& name : reg.GetKeyNames()) {
    kv::editor::TCodeHighlighterAttributes attr(name);
    const kv::editor::TCodeHighlighterAttributes before(name);
    for (bool oldStyle : {false, true}) {
      kv::editor::TCodeHighlighterAttributes ide(name);
      if (!ide.LoadFromIdeRegistry(store, kv::HKEY_CURRENT_USER, key, name, oldStyle))
        KV_FUZZ_CHECK(Same(ide, before));
    }
    if (!attr.LoadFromRegistry(reg)) {
      KV_FUZZ_CHECK(Same(attr, before));
      continue;
    }
    KV_FUZZ_CHECK(reg.CurrentPath() == key);  // back on its key
    kv::RegistryStore fresh;
    kv::editor::TBetterRegistry out(kv::HKEY_CURRENT_USER, fresh);
    KV_FUZZ_CHECK(out.OpenKey("\\Test", true));
    KV_FUZZ_CHECK(attr.SaveToRegistry(out));
    kv::editor::TCodeHighlighterAttributes again(name);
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
    LoadHighlighter<kv::editor::TCodeCppSyn>(store, key);
    LoadHighlighter<kv::editor::TCodePasSyn>(store, key);
    LoadIdeSettings(store, key);
    kv::TRegistry reg(kv::HKEY_CURRENT_USER, store);
    if (!reg.OpenKeyReadOnly("\\" + key)) continue;
    for (const std::string& sub : reg.GetKeyNames())
      pending.push_back(key.empty() ? sub : key + "\\" + sub);
  }
  return 0;
}
