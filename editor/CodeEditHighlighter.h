// The highlighter interface of the editor: a scanner that splits one line at a time into tokens
// and gives each a named text attribute, with a range state carried from line to line. Also
// the attribute class, its registry persistence and the list of placeable highlighter classes.
//
// How the editor drives a highlighter for each line: SetRange(state stored for the line before,
// or ResetRange for the first line); SetLine(text, index); while !GetEol(): GetTokenPos,
// GetToken, GetTokenAttribute (GetTokenKind where needed), Next; then GetRange() is the state
// stored for this line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "editor/CodeEditMiscClasses.h"
#include "editor/CodeEditMiscProcs.h"
#include "platform/Colors.h"
#include "platform/Component.h"
#include "platform/Font.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

namespace kv::editor {

// The platform registry with read-only opening of a key (relative to the current key, or
// absolute with a leading "\"). Every operation it needs lives in TRegistry already.
class TBetterRegistry : public TRegistry {
 public:
  using TRegistry::TRegistry;
};

// One named text attribute: colours and font style of the tokens a highlighter gives it.
class TCodeHighlighterAttributes : public TPersistent {
 public:
  explicit TCodeHighlighterAttributes(std::string name);

  // From another attribute: Name, Background, Foreground and Style; Changed once when any of
  // the three values changed. Other sources raise EConvertError.
  void Assign(const TPersistent* source) override;
  // Fires OnChange(this) when set.
  virtual void Changed();

  // Reads the attribute from another editor's colour settings. oldStyle: the string value
  // attrName of key attrKey, seven comma-separated fields; otherwise the seven values of key
  // attrKey\attrName. False, with the attribute unchanged, when a key or value is missing or
  // damaged (a colour index outside the 16-colour table, a short field list, a wrong kind).
  // Reads store, the settings store the program made at its start.
  virtual bool LoadFromIdeRegistry(RegistryStore& store, HKEY rootKey, const std::string& attrKey,
                                   const std::string& attrName, bool oldStyle);

  TColor Background() const { return background_; }
  TColor Foreground() const { return foreground_; }
  TFontStyles Style() const { return style_; }
  TColor BackgroundDefault() const { return backgroundDefault_; }
  TColor ForegroundDefault() const { return foregroundDefault_; }
  TFontStyles StyleDefault() const { return styleDefault_; }
  const std::string& Name() const { return name_; }
  // Store and call Changed when the value differs.
  void SetBackground(TColor value);
  void SetForeground(TColor value);
  void SetStyle(TFontStyles value);

  // Streamed with a form only when different from the recorded default.
  bool IsBackgroundStored() const { return background_ != backgroundDefault_; }
  bool IsForegroundStored() const { return foreground_ != foregroundDefault_; }
  bool IsStyleStored() const { return style_ != styleDefault_; }
  // The defaults take the current values.
  void InternalSaveDefaultValues();

  // The style as bits 1 bold, 2 italic, 4 underline, 8 strike-out; other bits are ignored.
  // The setter first sets bold or nothing, then adds italic, underline and strike-out one at
  // a time, each step a style change of its own.
  int IntegerStyle() const;
  void SetIntegerStyle(int value);

  // Sub-key Name of the registry's current key, with integer values "Background",
  // "Foreground" and "Style" (each read only when present). The registry is back on its
  // current key afterwards. False when the sub-key cannot be opened or a value is damaged (not
  // a four-byte integer); the attribute is then unchanged.
  bool LoadFromRegistry(TBetterRegistry& reg);
  bool SaveToRegistry(TBetterRegistry& reg);

  TNotifyEvent OnChange;

 private:
  TColor background_ = clNone;  // clNone: the editor's own colour
  TColor backgroundDefault_ = clNone;
  TColor foreground_ = clNone;  // clNone: the editor's font colour
  TColor foregroundDefault_ = clNone;
  std::string name_;  // storage name ("Comment", "Key", ...)
  TFontStyles style_ = 0;
  TFontStyles styleDefault_ = 0;
};

// What a highlighter can do beyond scanning.
using THighlighterCapabilities = std::uint8_t;
inline constexpr THighlighterCapabilities hcUserSettings = 1;  // reads another tool's colours
inline constexpr THighlighterCapabilities hcRegistry = 2;      // keeps its settings in the registry

// Standard attribute indexes of GetDefaultAttribute.
inline constexpr int CODE_ATTR_COMMENT = 0;
inline constexpr int CODE_ATTR_IDENTIFIER = 1;
inline constexpr int CODE_ATTR_KEYWORD = 2;
inline constexpr int CODE_ATTR_STRING = 3;
inline constexpr int CODE_ATTR_WHITESPACE = 4;

// The base of every highlighter. Owns its attributes; tells AttrChangeHooks when an attribute
// or Enabled changes.
class TCodeCustomHighlighter : public TComponent {
 public:
  explicit TCodeCustomHighlighter(TComponent* owner = nullptr);
  ~TCodeCustomHighlighter() override;

  // From another highlighter: same-named attributes, the sample source (when the source is of
  // this class or a class derived from it), word-break characters, DefaultFilter and Enabled.
  // Other sources raise EConvertError.
  void Assign(const TPersistent* source) override;

  virtual int GetAttribCount() const;
  // In name order; none outside 0..Count-1.
  virtual TCodeHighlighterAttributes* GetAttribute(int index) const;
  // 0 comment, 1 identifier, 2 keyword, 3 string, 4 whitespace; none for other indexes.
  virtual TCodeHighlighterAttributes* GetDefaultAttribute(int index) const = 0;
  virtual std::string GetDefaultFilter() const;
  virtual TCodeCharSet GetIdentChars() const;  // base: every character from 33 to 255
  virtual void SetWordBreakChars(const TCodeCharSet& chars);
  virtual std::string GetSampleSource() const;  // base: empty
  virtual bool IsFilterStored() const;          // base: True
  virtual void SetDefaultFilter(const std::string& value);
  virtual void SetSampleSource(const std::string& value);    // base: nothing
  virtual THighlighterCapabilities GetCapabilities() const;  // base: registry
  virtual std::string GetLanguageName() const;               // base: "<Unknown>"

  virtual bool GetEol() const = 0;
  virtual std::intptr_t GetRange() const;  // base: 0
  virtual std::string GetToken() const = 0;
  virtual TCodeHighlighterAttributes* GetTokenAttribute() const = 0;  // none: editor defaults
  virtual int GetTokenKind() const = 0;
  virtual int GetTokenPos() const = 0;                    // 0-based start of the current token
  virtual bool IsKeyword(const std::string& word) const;  // base: False
  virtual void Next() = 0;
  virtual void SetLine(const std::string& line, int lineNumber) = 0;
  virtual void SetRange(std::intptr_t value);  // base: nothing
  virtual void ResetRange();                   // base: nothing
  virtual bool UseUserSettings(int index);     // base: False
  // Whether a line may be scanned from any token boundary inside it: started there with the
  // range GetRange gave while the token before was current, the scanner gives the same tokens
  // as a scan from the line's start, and no token depends on more than its own text and a few
  // characters after it (not on where the line starts or ends). The editor then scans a long
  // line only around what it paints. Base: True.
  virtual bool ScansFromAnyToken() const;
  virtual void EnumUserSettings(TStrings& settings);  // base: empties Settings

  // key under rootKey of store (the settings store the program made at its start), with one
  // sub-key per attribute. Load: True when the key opened and every attribute loaded (it stops
  // at the first that fails, keeping those loaded before). Save: opens or creates the key; True
  // when every attribute was written.
  virtual bool LoadFromRegistry(RegistryStore& store, HKEY rootKey, const std::string& key);
  virtual bool SaveToRegistry(RegistryStore& store, HKEY rootKey, const std::string& key);

  // Calls Next until GetEol.
  void NextToEol();

  // Adds attr under its Name; the highlighter owns it and the attribute it answers stays valid
  // as long as the highlighter. A second attribute of the same name raises EStringListError
  // "String list does not allow duplicates" (attr is then freed).
  TCodeHighlighterAttributes* AddAttribute(std::unique_ptr<TCodeHighlighterAttributes> attr);
  // For every attribute, last to first: OnChange := event and the current values become its
  // defaults, so that only later changes are streamed.
  void SetAttributesOnChange(const TNotifyEvent& event);
  // Tells every listener of AttrChangeHooks, with the highlighter as sender.
  void DefHighlightChange(TObject* sender);
  void HookAttrChangeEvent(const TNotifyEvent& event);
  void UnhookAttrChangeEvent(const TNotifyEvent& event);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  const TCodeCharSet& WordBreakChars() const { return wordBreakChars_; }
  const std::string& DefaultFilter() const { return defaultFilter_; }

 protected:
  const TStringList& Attributes() const { return attributes_; }

 private:
  TStringList attributes_;  // sorted, duplicates rejected; objects owned
  TCodeNotifyEventChain attrChangeHooks_;
  bool enabled_ = true;
  TCodeCharSet wordBreakChars_;
  std::string defaultFilter_;
};

// Default word-break characters: ! " ' ( ) * + , - . / : ; = ? [ \ ] ^ { | }
TCodeCharSet CodeDefaultWordBreakChars();

// The 16-colour table of the other tools' settings, (red, green, blue) entries 0..15.
TColor CodeIdeColor(int index);

// The list of highlighter classes that a designer could place. A class is known by a factory
// that makes an instance and by its type identity. The caller owns what Create makes; to give
// it to an owner, pass it on with owner.InsertComponent(made.release()).
struct TCodeHighlighterClass {
  const std::type_info* Type;
  std::unique_ptr<TCodeCustomHighlighter> (*Create)();
  bool operator==(const TCodeHighlighterClass& other) const { return *Type == *other.Type; }
};

class TCodeHighlighterList {
 public:
  int Count() const { return int(classes_.size()); }
  int FindByClass(const TCodeHighlighterClass& cls) const;
  const TCodeHighlighterClass& Items(int index) const { return classes_.at(size_t(index)); }
  void Add(const TCodeHighlighterClass& cls) { classes_.push_back(cls); }
  // Takes the class out; nothing when it is not listed.
  void Remove(const TCodeHighlighterClass& cls);

 private:
  std::vector<TCodeHighlighterClass> classes_;
};

// The program's list of placeable classes, made on first use and alive until the program
// ends. It is the one piece of state of the editor that is the whole process's: the units of
// the program's highlighters register their classes into it as they start, before anything
// could be handed a list. Only start-up writes it; nothing in the program reads it.
TCodeHighlighterList& GetPlaceableHighlighters();

// Adds the class to List (the program's by default) unless it is already listed; True when it
// was added. T derives from TCodeCustomHighlighter and can be made without an owner.
bool RegisterPlaceableHighlighter(const TCodeHighlighterClass& cls,
                                  TCodeHighlighterList& list = GetPlaceableHighlighters());
template <typename T>
TCodeHighlighterClass CodeHighlighterClassOf() {
  return TCodeHighlighterClass{&typeid(T), []() -> std::unique_ptr<TCodeCustomHighlighter> {
                                 return std::make_unique<T>();
                               }};
}
template <typename T>
void RegisterPlaceableHighlighter() {
  RegisterPlaceableHighlighter(CodeHighlighterClassOf<T>());
}

// A registration for the life of this object: the class is listed while it lives and taken
// out again when it goes, unless it was listed before. Tests register their own classes so,
// one after another, and leave the program's list as they found it.
class TPlaceableHighlighterRegistration {
 public:
  explicit TPlaceableHighlighterRegistration(
      const TCodeHighlighterClass& cls, TCodeHighlighterList& list = GetPlaceableHighlighters())
      : list_(list), cls_(cls), added_(RegisterPlaceableHighlighter(cls, list)) {}
  ~TPlaceableHighlighterRegistration() {
    if (added_) list_.Remove(cls_);
  }
  TPlaceableHighlighterRegistration(const TPlaceableHighlighterRegistration&) = delete;
  TPlaceableHighlighterRegistration& operator=(const TPlaceableHighlighterRegistration&) = delete;

 private:
  TCodeHighlighterList& list_;
  TCodeHighlighterClass cls_;
  bool added_;
};

}  // namespace kv::editor
