// Colours of an installed development tool, taken over by a highlighter as its "user settings".
// The tool lists its installed versions as sub-keys of its product key under the local-machine
// root; each version keeps its colours under the current-user root, one entry per attribute:
// in the old style under "<product>\<version>\Highlight" (blanks in entry names written as
// '_'), in the new style under "<product>\<version>\Editor\Highlight".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/CodeEditHighlighter.h"

namespace kv::editor {

// One attribute and the tool's name for it.
struct TIdeSettingsEntry {
  TCodeHighlighterAttributes* Attr;
  std::string EntryName;
};

// Versions is emptied and filled with the version sub-key names (sorted); empty when the
// product key does not exist.
void EnumIdeVersions(RegistryStore& store, std::string_view productKey, TStrings& versions);

// The name of version Index of the product, or "" when Index lies outside the list.
std::string IdeVersionName(RegistryStore& store, std::string_view productKey, int index);

// Reads every entry in order from the version's colours, stopping at the first that fails
// (missing or damaged); True when all were read. Attributes read before a failure keep their
// new values: the caller restores its copies.
bool LoadIdeAttributes(RegistryStore& store, std::string_view productKey,
                       const std::string& version, bool oldStyle,
                       const std::vector<TIdeSettingsEntry>& entries);

// Copies of attributes, put back as a whole.
class TAttributeCopies {
 public:
  explicit TAttributeCopies(const std::vector<TCodeHighlighterAttributes*>& attrs);
  void Restore() const;

 private:
  struct Values {
    TColor Background, Foreground;
    TFontStyles Style;
  };
  std::vector<TCodeHighlighterAttributes*> attrs_;
  std::vector<Values> copies_;
};

}  // namespace kv::editor
