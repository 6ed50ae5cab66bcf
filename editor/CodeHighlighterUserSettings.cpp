// Reading another tool's colours into highlighter attributes.
#include "editor/CodeHighlighterUserSettings.h"

#include <algorithm>

namespace kv::editor {

// Brackets the refill in BeginUpdate/EndUpdate so listeners see one change, and clears first so
// versions no longer installed do not linger.
void EnumIdeVersions(RegistryStore& store, std::string_view productKey, TStrings& versions) {
  versions.BeginUpdate();
  versions.Clear();
  for (const std::string& name : store.SubKeyNames(HKEY_LOCAL_MACHINE, productKey))
    versions.Add(name);
  versions.EndUpdate();
}

std::string IdeVersionName(RegistryStore& store, std::string_view productKey, int index) {
  // The names are read afresh on each call, so Index refers to the order SubKeyNames returns now;
  // a negative or too large index yields the empty string.
  const std::vector<std::string> names = store.SubKeyNames(HKEY_LOCAL_MACHINE, productKey);
  return index >= 0 && index < int(names.size()) ? names[size_t(index)] : std::string();
}

bool LoadIdeAttributes(RegistryStore& store, std::string_view productKey,
                       const std::string& version, bool oldStyle,
                       const std::vector<TIdeSettingsEntry>& entries) {
  // For product "P" and version "3": old style "P\3\Highlight", new style "P\3\Editor\Highlight".
  const std::string key =
      std::string(productKey) + "\\" + version + (oldStyle ? "\\Highlight" : "\\Editor\\Highlight");
  for (const TIdeSettingsEntry& e : entries) {
    std::string name = e.EntryName;
    // Old-style entries store blanks as '_': "Reserved word" is read as "Reserved_word".
    if (oldStyle) std::replace(name.begin(), name.end(), ' ', '_');
    if (!e.Attr->LoadFromIdeRegistry(store, HKEY_CURRENT_USER, key, name, oldStyle)) return false;
  }
  return true;
}

TAttributeCopies::TAttributeCopies(const std::vector<TCodeHighlighterAttributes*>& attrs)
    : attrs_(attrs) {
  // Copies are pushed in the order of attrs_, so Restore pairs them by index.
  for (TCodeHighlighterAttributes* a : attrs)
    copies_.push_back({a->Background(), a->Foreground(), a->Style()});
}

void TAttributeCopies::Restore() const {
  for (size_t i = 0; i < attrs_.size(); ++i) {
    attrs_[i]->SetBackground(copies_[i].Background);
    attrs_[i]->SetForeground(copies_[i].Foreground);
    attrs_[i]->SetStyle(copies_[i].Style);
  }
}

}  // namespace kv::editor
