// The common part of the line-scanning highlighters.
#include "editor/CodeLineHighlighter.h"

#include <memory>

namespace kv::editor {

TCodeLineHighlighter::TCodeLineHighlighter(TComponent* owner, const char* filter,
                                           const char* productKey)
    : TCodeCustomHighlighter(owner), filter_(filter), productKey_(productKey) {
  // Sets DefaultFilter from the class's filter; IsFilterStored later compares against the same
  // filter_.
  SetDefaultFilter(filter);
}

TCodeHighlighterAttributes* TCodeLineHighlighter::MakeAttribute(const char* name,
                                                                TFontStyles style) {
  auto attr = std::make_unique<TCodeHighlighterAttributes>(name);
  attr->SetStyle(style);
  // AddAttribute takes ownership, so the returned pointer lives as long as the highlighter.
  return AddAttribute(std::move(attr));
}

void TCodeLineHighlighter::SetDefaultAttributes(
    const std::array<TCodeHighlighterAttributes*, 6>& defaults) {
  defaults_ = defaults;
  // Hooked after the attributes exist, so each of them reports changes through DefHighlightChange.
  SetAttributesOnChange(TNotifyEvent(this, &TCodeLineHighlighter::DefHighlightChange));
}

TCodeHighlighterAttributes* TCodeLineHighlighter::GetDefaultAttribute(int index) const {
  // Indexes outside 0..5 give null.
  return index >= 0 && index < int(defaults_.size()) ? defaults_[size_t(index)] : nullptr;
}

std::string TCodeLineHighlighter::GetToken() const {
  // Relies on tokenPos_ <= run_ <= line_.size(): with tokenPos_ 4 and run_ 9 it returns five
  // characters.
  return line_.substr(size_t(tokenPos_), size_t(run_ - tokenPos_));
}

void TCodeLineHighlighter::SetLine(const std::string& line, int) {
  line_ = line;
  run_ = 0;
  // Scans the first token at once, so GetToken and the token kind are valid right after SetLine.
  Next();
}

TCodeCharSet TCodeLineHighlighter::GetIdentChars() const {
  TCodeCharSet set = MakeCharSet("_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  for (int c = 192; c <= 255; ++c)
    if (c != 215 && c != 247) set.set(size_t(c));
  return set;
}

THighlighterCapabilities TCodeLineHighlighter::GetCapabilities() const {
  return THighlighterCapabilities(TCodeCustomHighlighter::GetCapabilities() | hcUserSettings);
}

bool TCodeLineHighlighter::IsFilterStored() const { return DefaultFilter() != filter_; }

void TCodeLineHighlighter::EnumUserSettings(TStrings& settings) {
  // Without a store the list is still emptied, so no versions of an earlier store remain.
  if (settingsStore_ == nullptr) return settings.Clear();
  EnumIdeVersions(*settingsStore_, productKey_, settings);
}

bool TCodeLineHighlighter::ReadUserSettings(
    int index, const std::vector<TCodeHighlighterAttributes*>& kept,
    bool (*oldStyle)(const std::string& version),
    const std::function<std::vector<TIdeSettingsEntry>(bool oldStyle)>& entries) {
  if (settingsStore_ == nullptr) return false;
  const std::string version = IdeVersionName(*settingsStore_, productKey_, index);
  // An unknown index returns before any copy or read, leaving every attribute untouched.
  if (version.empty()) return false;
  // Copies are taken before reading; they are put back only when LoadIdeAttributes fails, so a
  // read stopped halfway leaves none of Kept half-changed.
  const TAttributeCopies copies(kept);
  const bool old = oldStyle(version);
  if (LoadIdeAttributes(*settingsStore_, productKey_, version, old, entries(old))) return true;
  copies.Restore();
  return false;
}

}  // namespace kv::editor
