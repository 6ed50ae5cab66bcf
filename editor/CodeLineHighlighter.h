// What the Pascal and C++ highlighters share: the line they scan, held as a copy, with the
// bounds of the current token; the six default attributes; the wider identifier characters;
// the filter constant; and the settings store from which another tool's colours are read.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editor/CodeEditHighlighter.h"
#include "editor/CodeHighlighterUserSettings.h"

namespace kv::editor {

class TCodeLineHighlighter : public TCodeCustomHighlighter {
 public:
  // 0 comment, 1 identifier, 2 keyword, 3 string, 4 whitespace, 5 symbol; none for others.
  TCodeHighlighterAttributes* GetDefaultAttribute(int index) const override;
  // The text from the token's start to the current position.
  std::string GetToken() const override;
  int GetTokenPos() const override { return tokenPos_; }
  // Keeps a copy of Line, starts at position 0 and scans the first token.
  void SetLine(const std::string& line, int lineNumber) override;
  // Digits, letters, '_' and the codes 192..255 except 215 and 247: wider than the scanners'
  // own identifiers (ASCII only), so that word-wise editing treats the code page's letters as
  // parts of words.
  TCodeCharSet GetIdentChars() const override;
  THighlighterCapabilities GetCapabilities()
      const override;                    // the inherited ones and user settings
  bool IsFilterStored() const override;  // when DefaultFilter differs from the class's filter

  // The store of the other tool's colours (not owned); without one there are no user settings.
  void SetSettingsStore(RegistryStore* store) { settingsStore_ = store; }
  // The tool's versions: the sub-keys of the product key under the local-machine root.
  void EnumUserSettings(TStrings& settings) override;

 protected:
  TCodeLineHighlighter(TComponent* owner, const char* filter, const char* productKey);

  // A new attribute with no colours, owned by the highlighter.
  TCodeHighlighterAttributes* MakeAttribute(const char* name, TFontStyles style = 0);
  // After the attributes are made: the defaults of GetDefaultAttribute, and every attribute
  // reports its changes to the highlighter's listeners.
  void SetDefaultAttributes(const std::array<TCodeHighlighterAttributes*, 6>& defaults);

  // Reads version Index of the tool's colours into the entries made for its style, stopping at
  // the first entry that fails; then every attribute of Kept gets its copy back. False without
  // a store, for an index outside the list, or when an entry failed.
  bool ReadUserSettings(
      int index, const std::vector<TCodeHighlighterAttributes*>& kept,
      bool (*oldStyle)(const std::string& version),
      const std::function<std::vector<TIdeSettingsEntry>(bool oldStyle)>& entries);

  std::string line_;
  int run_ = 0;       // current position; invariant: tokenPos_ <= run_ <= line_.size()
  int tokenPos_ = 0;  // start of the current token

 private:
  std::array<TCodeHighlighterAttributes*, 6> defaults_{};
  const char* filter_;
  const char* productKey_;
  RegistryStore* settingsStore_ = nullptr;  // not owned
};

}  // namespace kv::editor
