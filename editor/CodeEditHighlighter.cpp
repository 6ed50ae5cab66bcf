// The highlighter base: attributes and their registry storage, the scanner's defaults, and the
// list of placeable highlighter classes.
#include "editor/CodeEditHighlighter.h"

#include <cxxabi.h>

#include <array>
#include <charconv>

#include "platform/Cp1256.h"

namespace kv::editor {
namespace {

// (red, green, blue) of the other tools' 16-colour table, entries 0..15.
constexpr std::array<TColor, 16> kIdeColors = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

// A registry string counts as true unless it is "0" or, in upper case, "FALSE".
bool IsTrue(const std::string& value) {
  // Comparison is exact for "0" and case-insensitive only for "FALSE", so "false" and "False" are
  // false, while "00", " 0" or "no" count as true.
  return !(value == "0" || AsciiUpperCase(value) == "FALSE");
}

// Gives a value only when the whole text is one decimal integer that fits an int. "12" gives 12
// and "-1" gives -1, while "12 ", "+3" and "7x" give nothing.
std::optional<int> ParseIndex(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects partial parses. For "7x", from_chars stops after the 7 and reports
  // success, and this check is what turns that into nothing.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A colour table entry, or nothing for an index outside the table.
std::optional<TColor> TableColor(std::optional<std::int64_t> index) {
  // ParseIndex results and 32-bit registry integers both convert to this 64-bit optional, so both
  // go through one range check. Entry 12 gives RGB(0, 0, 255), while 16 or -1 gives nothing.
  if (!index || *index < 0 || *index >= std::int64_t(kIdeColors.size())) return std::nullopt;
  return kIdeColors[size_t(*index)];
}

// Keeps empty fields, and the result is never empty. "a,,b" gives three fields ("a", "", "b"), a
// trailing comma adds an empty last field, and text without a comma is returned as the only field.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    fields.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

// The value of Name when it is a well-formed integer of the registry's current key.
std::optional<std::int32_t> ReadIntegerValue(TRegistry& reg, std::string_view name) {
  // A value of any other kind or size gives nothing, so ReadInteger is only called on a four-byte
  // integer value.
  if (reg.GetDataType(name) != TRegDataType::rdInteger || reg.GetDataSize(name) != 4)
    return std::nullopt;
  return reg.ReadInteger(name);
}

std::optional<std::string> ReadStringValue(TRegistry& reg, std::string_view name) {
  TRegDataType kind = reg.GetDataType(name);
  // Both plain and expandable string kinds are accepted; a value of any other kind gives nothing.
  if (kind != TRegDataType::rdString && kind != TRegDataType::rdExpandString) return std::nullopt;
  return reg.ReadString(name);
}

// Whether Object's class is Cls or a class derived from it. The language's runtime type
// information answers this for classes unknown here (a highlighter derived in the program) by
// the same upcast that matching an exception handler uses.
bool InheritsFrom(const TObject& object, const std::type_info& cls) {
  const std::type_info& own = typeid(object);
  if (own == cls) return true;
  // A type_info that does not describe a class cannot be a base, so the answer is false.
  const auto* target = dynamic_cast<const abi::__class_type_info*>(&cls);
  if (target == nullptr) return false;
  // dynamic_cast to void* gives the start of the most-derived object, which is the address
  // __do_upcast expects along with the dynamic type's own type_info.
  void* address = const_cast<void*>(dynamic_cast<const void*>(&object));
  return own.__do_upcast(target, &address);
}

// Strike-out is never set here, so a style loaded from another tool's settings never carries it.
TFontStyles StyleOf(bool bold, bool italic, bool underline) {
  return TFontStyles((bold ? fsBold : 0) | (italic ? fsItalic : 0) | (underline ? fsUnderline : 0));
}

}  // namespace

TColor CodeIdeColor(int index) {
  // Indexes outside 0..15, negatives included, give clNone instead of raising.
  return (index >= 0 && index < int(kIdeColors.size())) ? kIdeColors[size_t(index)] : clNone;
}

TCodeCharSet CodeDefaultWordBreakChars() { return MakeCharSet("!\"'()*+,-./:;=?[\\]^{|}"); }

// ---- TCodeHighlighterAttributes ----

TCodeHighlighterAttributes::TCodeHighlighterAttributes(std::string name) : name_(std::move(name)) {}

void TCodeHighlighterAttributes::Assign(const TPersistent* source) {
  // A null or non-attribute source goes to TPersistent::Assign.
  const auto* src = dynamic_cast<const TCodeHighlighterAttributes*>(source);
  if (src == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  name_ = src->name_;
  // The difference is measured before copying, so Changed fires at most once for the three values.
  // A differing name alone fires nothing.
  bool changed =
      background_ != src->background_ || foreground_ != src->foreground_ || style_ != src->style_;
  background_ = src->background_;
  foreground_ = src->foreground_;
  style_ = src->style_;
  if (changed) Changed();
}

void TCodeHighlighterAttributes::Changed() {
  if (OnChange) OnChange(this);
}

void TCodeHighlighterAttributes::SetBackground(TColor value) {
  // Repeated sets of the same colour return early and do not notify listeners.
  if (background_ == value) return;
  background_ = value;
  Changed();
}

void TCodeHighlighterAttributes::SetForeground(TColor value) {
  if (foreground_ == value) return;
  foreground_ = value;
  Changed();
}

void TCodeHighlighterAttributes::SetStyle(TFontStyles value) {
  if (style_ == value) return;
  style_ = value;
  Changed();
}

void TCodeHighlighterAttributes::InternalSaveDefaultValues() {
  // SetAttributesOnChange calls this. From then on, the Is...Stored checks compare against these
  // copies.
  backgroundDefault_ = background_;
  foregroundDefault_ = foreground_;
  styleDefault_ = style_;
}

int TCodeHighlighterAttributes::IntegerStyle() const {
  // Bold with underline gives 1 | 4 = 5; bold, italic, underline and strike-out together give 15.
  return (style_ & fsBold ? 1 : 0) | (style_ & fsItalic ? 2 : 0) | (style_ & fsUnderline ? 4 : 0) |
         (style_ & fsStrikeOut ? 8 : 0);
}

void TCodeHighlighterAttributes::SetIntegerStyle(int value) {
  // This first call replaces the whole style and drops any earlier italic, underline or
  // strike-out. Starting from bold, value 6 fires three changes: the empty set, then italic, then
  // italic with underline.
  SetStyle((value & 1) ? fsBold : 0);
  if (value & 2) SetStyle(TFontStyles(style_ | fsItalic));
  if (value & 4) SetStyle(TFontStyles(style_ | fsUnderline));
  if (value & 8) SetStyle(TFontStyles(style_ | fsStrikeOut));
}

bool TCodeHighlighterAttributes::LoadFromIdeRegistry(RegistryStore& store, HKEY rootKey,
                                                     const std::string& attrKey,
                                                     const std::string& attrName, bool oldStyle) {
  // Results go into locals and are applied only after every field has passed its checks, so any
  // false return leaves the attribute untouched.
  TBetterRegistry reg(rootKey, store);
  TColor background = clNone, foreground = clNone;
  TFontStyles style = 0;
  if (oldStyle) {
    if (!reg.OpenKeyReadOnly(attrKey)) return false;
    std::optional<std::string> value = ReadStringValue(reg, attrName);
    if (!value) return false;
    // Only fields f[2] to f[6] are read. f[2] holds the style letters, f[3] and f[4] are "1" for
    // the default foreground and background, and f[5] and f[6] hold the table indexes.
    std::vector<std::string> f = SplitCommas(*value);
    if (f.size() < 7) return false;  // f[0]..f[6] are the fields f1..f7
    // The default flag takes precedence: with f[4] equal to "1", f[6] is never parsed. Otherwise
    // "4" gives RGB(0, 0, 128), and "16" fails the whole load.
    if (f[4] == "1") {
      background = clWindow;
    } else if (auto c = TableColor(ParseIndex(f[6]))) {
      background = *c;
    } else {
      return false;
    }
    if (f[3] == "1") {
      foreground = clWindowText;
    } else if (auto c = TableColor(ParseIndex(f[5]))) {
      foreground = *c;
    } else {
      return false;
    }
    // Letters match case-sensitively anywhere in the field, so "BU" gives bold and underline,
    // while "b" gives no style.
    style = StyleOf(f[2].find('B') != std::string::npos, f[2].find('I') != std::string::npos,
                    f[2].find('U') != std::string::npos);
  } else {
    if (!reg.OpenKeyReadOnly(attrKey + "\\" + attrName)) return false;
    auto fgIndex = ReadIntegerValue(reg, "Foreground Color");
    auto bgIndex = ReadIntegerValue(reg, "Background Color");
    auto bold = ReadStringValue(reg, "Bold");
    auto italic = ReadStringValue(reg, "Italic");
    auto underline = ReadStringValue(reg, "Underline");
    auto defaultFg = ReadStringValue(reg, "Default Foreground");
    auto defaultBg = ReadStringValue(reg, "Default Background");
    // All seven values must be present and of the right kind, even an index whose colour a default
    // flag would override.
    if (!fgIndex || !bgIndex || !bold || !italic || !underline || !defaultFg || !defaultBg)
      return false;
    if (IsTrue(*defaultBg)) {
      background = clWindow;
    } else if (auto c = TableColor(*bgIndex)) {
      background = *c;
    } else {
      return false;
    }
    if (IsTrue(*defaultFg)) {
      foreground = clWindowText;
    } else if (auto c = TableColor(*fgIndex)) {
      foreground = *c;
    } else {
      return false;
    }
    style = StyleOf(IsTrue(*bold), IsTrue(*italic), IsTrue(*underline));
  }
  // Each setter fires Changed only when its value differs, so one load can notify listeners up to
  // three times.
  SetBackground(background);
  SetForeground(foreground);
  SetStyle(style);
  return true;
}

bool TCodeHighlighterAttributes::LoadFromRegistry(TBetterRegistry& reg) {
  // The current path is kept so that the absolute open below ("\" prefix) puts the registry back
  // on its key, whether the reads succeeded or not.
  const std::string key = reg.CurrentPath();
  if (!reg.OpenKeyReadOnly(name_)) return false;
  bool ok = true;
  std::optional<std::int32_t> values[3];
  const char* names[3] = {"Background", "Foreground", "Style"};
  for (int i = 0; i < 3; ++i) {
    // An absent value is skipped and leaves that part of the attribute as it was. A present but
    // damaged value fails the load, but the loop still finishes.
    if (!reg.ValueExists(names[i])) continue;
    values[i] = ReadIntegerValue(reg, names[i]);
    if (!values[i]) ok = false;
  }
  reg.OpenKeyReadOnly("\\" + key);
  if (!ok) return false;
  // Colours here are raw 32-bit TColor values, not indexes into the 16-colour table.
  if (values[0]) SetBackground(TColor(*values[0]));
  if (values[1]) SetForeground(TColor(*values[1]));
  if (values[2]) SetIntegerStyle(*values[2]);
  return true;
}

bool TCodeHighlighterAttributes::SaveToRegistry(TBetterRegistry& reg) {
  const std::string key = reg.CurrentPath();
  // Passing true creates the attribute's sub-key when it does not exist.
  if (!reg.OpenKey(name_, true)) return false;
  bool ok = true;
  try {
    reg.WriteInteger("Background", std::int32_t(background_));
    reg.WriteInteger("Foreground", std::int32_t(foreground_));
    reg.WriteInteger("Style", IntegerStyle());
  } catch (const ERegistryException&) {
    ok = false;  // the store could not be written; it keeps its previous content
  }
  // The registry returns to the remembered key even after a failed write, so the caller's loop
  // finds it where it left it.
  reg.OpenKey("\\" + key, false);
  return ok;
}

// ---- TCodeCustomHighlighter ----

TCodeCustomHighlighter::TCodeCustomHighlighter(TComponent* owner)
    : TComponent(owner), attrChangeHooks_(this), wordBreakChars_(CodeDefaultWordBreakChars()) {
  // Because the list is sorted, GetAttribute indexes follow name order, not the order of adding. A
  // repeated name raises inside AddAttribute.
  attributes_.SetSorted(true);
  attributes_.SetDuplicates(TDuplicates::Error);
}

TCodeCustomHighlighter::~TCodeCustomHighlighter() {
  // The list holds raw pointers, so every attribute is deleted here before the list is emptied.
  for (int i = attributes_.Count() - 1; i >= 0; --i) delete attributes_.Objects(i);
  attributes_.Clear();
}

void TCodeCustomHighlighter::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeCustomHighlighter*>(source);
  if (src == nullptr) {
    TComponent::Assign(source);
    return;
  }
  // Attributes are matched by name. Attributes with no namesake in the source keep their own
  // values.
  for (int i = 0; i < GetAttribCount(); ++i) {
    TCodeHighlighterAttributes* own = GetAttribute(i);
    for (int j = 0; j < src->GetAttribCount(); ++j) {
      TCodeHighlighterAttributes* theirs = src->GetAttribute(j);
      if (theirs->Name() == own->Name()) own->Assign(theirs);
    }
  }
  // The sample belongs to the language: only a source of this class (or a descendant) has one
  // that fits.
  if (InheritsFrom(*src, typeid(*this))) SetSampleSource(src->GetSampleSource());
  // These three are taken from any highlighter source. SetEnabled notifies the hooks only when
  // Enabled actually changes.
  SetWordBreakChars(src->WordBreakChars());
  SetDefaultFilter(src->GetDefaultFilter());
  SetEnabled(src->Enabled());
}

int TCodeCustomHighlighter::GetAttribCount() const { return attributes_.Count(); }

TCodeHighlighterAttributes* TCodeCustomHighlighter::GetAttribute(int index) const {
  // An out-of-range index gives null instead of raising.
  if (index < 0 || index >= attributes_.Count()) return nullptr;
  return static_cast<TCodeHighlighterAttributes*>(attributes_.Objects(index));
}

std::string TCodeCustomHighlighter::GetDefaultFilter() const { return defaultFilter_; }

TCodeCharSet TCodeCustomHighlighter::GetIdentChars() const {
  TCodeCharSet chars;
  // Codes 0 to 32 (control characters and space) are left out.
  for (int c = 33; c <= 255; ++c) chars.set(size_t(c));
  return chars;
}

void TCodeCustomHighlighter::SetWordBreakChars(const TCodeCharSet& chars) {
  wordBreakChars_ = chars;
}
std::string TCodeCustomHighlighter::GetSampleSource() const { return {}; }
bool TCodeCustomHighlighter::IsFilterStored() const { return true; }
void TCodeCustomHighlighter::SetDefaultFilter(const std::string& value) { defaultFilter_ = value; }
void TCodeCustomHighlighter::SetSampleSource(const std::string&) {}
THighlighterCapabilities TCodeCustomHighlighter::GetCapabilities() const { return hcRegistry; }
std::string TCodeCustomHighlighter::GetLanguageName() const { return "<Unknown>"; }
std::intptr_t TCodeCustomHighlighter::GetRange() const { return 0; }
bool TCodeCustomHighlighter::IsKeyword(const std::string&) const { return false; }
void TCodeCustomHighlighter::SetRange(std::intptr_t) {}
void TCodeCustomHighlighter::ResetRange() {}
bool TCodeCustomHighlighter::UseUserSettings(int) { return false; }
void TCodeCustomHighlighter::EnumUserSettings(TStrings& settings) { settings.Clear(); }

bool TCodeCustomHighlighter::LoadFromRegistry(RegistryStore& store, HKEY rootKey,
                                              const std::string& key) {
  TBetterRegistry reg(rootKey, store);
  if (!reg.OpenKeyReadOnly(key)) return false;
  // Each attribute opens its own sub-key and then returns the registry to this key, so the loop
  // reads sibling sub-keys. The first failure ends the load, and the attributes before it stay
  // changed.
  for (int i = 0; i < GetAttribCount(); ++i)
    if (!GetAttribute(i)->LoadFromRegistry(reg)) return false;
  return true;
}

bool TCodeCustomHighlighter::SaveToRegistry(RegistryStore& store, HKEY rootKey,
                                            const std::string& key) {
  TBetterRegistry reg(rootKey, store);
  // Saving stops at the first attribute that fails; those before it stay written.
  if (!reg.OpenKey(key, true)) return false;
  for (int i = 0; i < GetAttribCount(); ++i)
    if (!GetAttribute(i)->SaveToRegistry(reg)) return false;
  return true;
}

bool TCodeCustomHighlighter::ScansFromAnyToken() const { return true; }

// The loop ends only when GetEol reports the end of the line, so every Next must move the scanner
// toward it.
void TCodeCustomHighlighter::NextToEol() {
  while (!GetEol()) Next();
}

// release runs only after AddObject returns. If AddObject raises, the unique_ptr still owns attr
// and frees it.
TCodeHighlighterAttributes* TCodeCustomHighlighter::AddAttribute(
    std::unique_ptr<TCodeHighlighterAttributes> attr) {
  attributes_.AddObject(attr->Name(), attr.get());  // raises for a duplicate: attr is freed
  return attr.release();                            // now the list's
}

void TCodeCustomHighlighter::SetAttributesOnChange(const TNotifyEvent& event) {
  // Each attribute's current colours and style become its defaults here, so the highlighter's own
  // initial values have to be set before this call.
  for (int i = attributes_.Count() - 1; i >= 0; --i) {
    TCodeHighlighterAttributes* attr = GetAttribute(i);
    attr->OnChange = event;
    attr->InternalSaveDefaultValues();
  }
}

// The sender argument is not used. The chain was built with this highlighter and supplies it as
// the sender, so an attribute's OnChange can point here directly.
void TCodeCustomHighlighter::DefHighlightChange(TObject*) { attrChangeHooks_.Fire(); }

void TCodeCustomHighlighter::HookAttrChangeEvent(const TNotifyEvent& event) {
  attrChangeHooks_.Add(event);
}

void TCodeCustomHighlighter::UnhookAttrChangeEvent(const TNotifyEvent& event) {
  attrChangeHooks_.Remove(event);
}

void TCodeCustomHighlighter::SetEnabled(bool value) {
  // Setting the same value does nothing; a real change notifies the hooks even though no attribute
  // changed.
  if (enabled_ == value) return;
  enabled_ = value;
  DefHighlightChange(nullptr);
}

// ---- placeable highlighter classes ----

int TCodeHighlighterList::FindByClass(const TCodeHighlighterClass& cls) const {
  // Entries are compared by type identity only, so two entries with different factories for the
  // same type count as one.
  for (size_t i = 0; i < classes_.size(); ++i)
    if (classes_[i] == cls) return int(i);
  return -1;
}

TCodeHighlighterList& GetPlaceableHighlighters() {
  // The list is built on its first call, so registrations running from other units' start-up code
  // find it ready, whatever order the units start in.
  static TCodeHighlighterList list;
  return list;
}

void TCodeHighlighterList::Remove(const TCodeHighlighterClass& cls) {
  const int i = FindByClass(cls);
  // Only the first match is erased. Registration keeps duplicates out, so there is at most one.
  if (i >= 0) classes_.erase(classes_.begin() + i);
}

bool RegisterPlaceableHighlighter(const TCodeHighlighterClass& cls, TCodeHighlighterList& list) {
  // False for an already-listed class tells TPlaceableHighlighterRegistration not to remove,
  // later, a class it did not add.
  if (list.FindByClass(cls) >= 0) return false;
  list.Add(cls);
  return true;
}

}  // namespace kv::editor
