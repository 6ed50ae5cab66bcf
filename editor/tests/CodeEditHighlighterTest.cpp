// The highlighter base: attributes and their change events, line-by-line scanning with the
// carried range, copying, and storage in the registry in every layout it was written in.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/CodeEditHighlighter.h"

namespace kv::editor {
namespace {

// A small highlighter: words are keywords when upper case, "{...}" comments may span lines
// (range 1 inside one), blanks are whitespace.
class TTestSyn : public TCodeCustomHighlighter {
 public:
  // Attributes are added as Comment, Identifier, Key, String, Space, so attrs_ indexes and token
  // kinds 0 to 4 follow this order, not the name order GetAttribute uses.
  explicit TTestSyn(TComponent* owner = nullptr) : TCodeCustomHighlighter(owner) {
    for (const char* name : {"Comment", "Identifier", "Key", "String", "Space"}) {
      attrs_.push_back(AddAttribute(std::make_unique<TCodeHighlighterAttributes>(name)));
    }
    // These values are set before the change event is wired, and the stored-rules test expects
    // them to count as the defaults.
    attrs_[0]->SetForeground(clGreen);
    attrs_[2]->SetStyle(fsBold);
    SetAttributesOnChange(TNotifyEvent(this, &TTestSyn::DefHighlightChange));
  }
  TCodeHighlighterAttributes* GetDefaultAttribute(int index) const override {
    return (index >= 0 && index < 5) ? attrs_[size_t(index)] : nullptr;
  }
  // End of line is reached only once pos_ is at the line's end and no token is pending. An empty
  // line is therefore at end of line right after SetLine.
  bool GetEol() const override { return pos_ >= line_.size() && tokenEnd_ == pos_; }
  std::string GetToken() const override { return line_.substr(pos_, tokenEnd_ - pos_); }
  TCodeHighlighterAttributes* GetTokenAttribute() const override { return attrs_[size_t(kind_)]; }
  int GetTokenKind() const override { return kind_; }
  int GetTokenPos() const override { return int(pos_); }
  // Range 1 means the line ended inside an unclosed "{" comment. The scanning test passes it to
  // the next line through SetRange.
  std::intptr_t GetRange() const override { return inComment_ ? 1 : 0; }
  void SetRange(std::intptr_t value) override { inComment_ = value == 1; }
  void ResetRange() override { inComment_ = false; }
  void SetLine(const std::string& line, int) override {
    line_ = line;
    tokenEnd_ = 0;
    Next();
  }
  void Next() override {
    pos_ = tokenEnd_;
    // At the end, tokenEnd_ is left equal to pos_, so more Next calls keep GetEol true.
    if (pos_ >= line_.size()) return;
    size_t p = pos_;
    // A carried range makes the line start as comment text even without "{". The comment ends
    // after the first "}", which clears inComment_, or it runs to the line's end and leaves the
    // flag set.
    if (inComment_ || line_[p] == '{') {
      inComment_ = true;
      while (p < line_.size() && line_[p] != '}') ++p;
      if (p < line_.size()) {
        ++p;
        inComment_ = false;
      }
      kind_ = 0;
    } else if (line_[p] == ' ') {
      while (p < line_.size() && line_[p] == ' ') ++p;
      kind_ = 4;
    } else {
      bool upper = true;
      // A word stops at a blank or a "{", so "x{a}" splits into an identifier and a comment. Any
      // character that is not lower case keeps upper true, so a run of digits alone counts as a
      // keyword.
      while (p < line_.size() && line_[p] != ' ' && line_[p] != '{')
        upper &= !std::islower(line_[p++]);
      kind_ = upper ? 2 : 1;
    }
    tokenEnd_ = p;
  }
  std::string GetSampleSource() const override { return sample_; }
  void SetSampleSource(const std::string& value) override { sample_ = value; }

 private:
  std::vector<TCodeHighlighterAttributes*> attrs_;
  std::string line_, sample_;
  size_t pos_ = 0, tokenEnd_ = 0;
  int kind_ = 0;
  bool inComment_ = false;
};

// A language derived from the one above.
class TDerivedSyn : public TTestSyn {
 public:
  using TTestSyn::TTestSyn;
};

// A bare highlighter, for the base behaviour.
class TBareSyn : public TCodeCustomHighlighter {
 public:
  using TCodeCustomHighlighter::TCodeCustomHighlighter;
  TCodeHighlighterAttributes* GetDefaultAttribute(int) const override { return nullptr; }
  bool GetEol() const override { return true; }
  std::string GetToken() const override { return {}; }
  TCodeHighlighterAttributes* GetTokenAttribute() const override { return nullptr; }
  int GetTokenKind() const override { return 0; }
  int GetTokenPos() const override { return 0; }
  void Next() override {}
  void SetLine(const std::string&, int) override {}
};

// Counts notifications and keeps the last sender, so tests can tell whether the attribute or the
// highlighter raised the event.
struct Counter {
  int calls = 0;
  TObject* sender = nullptr;
  void Changed(TObject* s) {
    ++calls;
    sender = s;
  }
};

TEST(CodeEditHighlighterTest, BaseHighlighterDefaults) {
  TBareSyn syn;
  EXPECT_EQ(syn.GetLanguageName(), "<Unknown>");
  EXPECT_EQ(syn.GetSampleSource(), "");
  EXPECT_EQ(syn.GetRange(), 0);
  EXPECT_TRUE(syn.Enabled());
  EXPECT_EQ(syn.GetCapabilities(), hcRegistry);
  EXPECT_FALSE(syn.IsKeyword("begin"));
  EXPECT_FALSE(syn.UseUserSettings(0));
  TCodeCharSet ident = syn.GetIdentChars();
  // Ident characters are codes 33 through 255: 256 codes minus the 33 codes from 0 to 32 gives
  // 223, and the blank (32) is excluded.
  EXPECT_EQ(ident.count(), 223u);
  EXPECT_FALSE(ident.test(32));
  EXPECT_TRUE(ident.test(33));
  EXPECT_TRUE(ident.test(255));
  EXPECT_EQ(syn.WordBreakChars(), MakeCharSet("!\"'()*+,-./:;=?[\\]^{|}"));
  TStringList settings;
  settings.Add("x");
  // The list is emptied even though the base has no settings of its own, so the "x" added above is
  // gone.
  syn.EnumUserSettings(settings);
  EXPECT_EQ(settings.Count(), 0);
}

TEST(CodeEditHighlighterTest, AttributesInNameOrderAndOutOfRangeGivesNone) {
  TTestSyn syn;
  ASSERT_EQ(syn.GetAttribCount(), 5);
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) names.push_back(syn.GetAttribute(i)->Name());
  // GetAttribute goes by name order, so Space comes before String even though it was added after
  // it.
  EXPECT_EQ(names, (std::vector<std::string>{"Comment", "Identifier", "Key", "Space", "String"}));
  EXPECT_EQ(syn.GetAttribute(-1), nullptr);
  EXPECT_EQ(syn.GetAttribute(5), nullptr);
  try {
    // A second attribute named Key is rejected with an exception, and the count stays at 5.
    syn.AddAttribute(std::make_unique<TCodeHighlighterAttributes>("Key"));
    FAIL() << "duplicate accepted";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  EXPECT_EQ(syn.GetAttribCount(), 5);
}

TEST(CodeEditHighlighterTest, AttributeChangesFireOnlyOnRealChanges) {
  TCodeHighlighterAttributes attr("Key");
  EXPECT_EQ(attr.Background(), clNone);
  EXPECT_EQ(attr.Foreground(), clNone);
  EXPECT_EQ(attr.Style(), 0);
  Counter counter;
  attr.OnChange = TNotifyEvent(&counter, &Counter::Changed);
  // Setting a value the attribute already has raises no notification.
  attr.SetForeground(clNone);
  EXPECT_EQ(counter.calls, 0);
  attr.SetForeground(clRed);
  attr.SetBackground(clBlue);
  attr.SetStyle(fsItalic);
  EXPECT_EQ(counter.calls, 3);
  EXPECT_EQ(counter.sender, &attr);

  TCodeHighlighterAttributes same("Other");
  same.SetForeground(clRed);
  same.SetBackground(clBlue);
  same.SetStyle(fsItalic);
  attr.Assign(&same);  // equal values: no change, but the name is taken
  EXPECT_EQ(counter.calls, 3);
  EXPECT_EQ(attr.Name(), "Other");
  same.SetForeground(clLime);
  same.SetStyle(fsBold);
  attr.Assign(&same);  // two values differ: one notification
  EXPECT_EQ(counter.calls, 4);
  EXPECT_EQ(attr.Foreground(), clLime);

  TStringList notAnAttribute;
  // Assign accepts only another attribute; any other object type throws EConvertError.
  EXPECT_THROW(attr.Assign(&notAnAttribute), EConvertError);
}

TEST(CodeEditHighlighterTest, StoredRulesFollowTheRecordedDefaults) {
  TTestSyn syn;
  TCodeHighlighterAttributes* comment = syn.GetDefaultAttribute(CODE_ATTR_COMMENT);
  // The constructor's values became the defaults: nothing is streamed.
  EXPECT_EQ(comment->ForegroundDefault(), clGreen);
  // A value is stored only while it differs from its recorded default, so setting the comment back
  // to clGreen makes it unstored again.
  EXPECT_FALSE(comment->IsForegroundStored());
  EXPECT_FALSE(syn.GetDefaultAttribute(CODE_ATTR_KEYWORD)->IsStyleStored());
  comment->SetForeground(clRed);
  EXPECT_TRUE(comment->IsForegroundStored());
  EXPECT_FALSE(comment->IsBackgroundStored());
  comment->SetForeground(clGreen);
  EXPECT_FALSE(comment->IsForegroundStored());
  comment->SetBackground(clYellow);
  EXPECT_TRUE(comment->IsBackgroundStored());
  comment->SetStyle(fsUnderline);
  EXPECT_TRUE(comment->IsStyleStored());
}

TEST(CodeEditHighlighterTest, IntegerStyle) {
  TCodeHighlighterAttributes attr("a");
  Counter counter;
  attr.OnChange = TNotifyEvent(&counter, &Counter::Changed);
  // 5 is bit 1 plus bit 4, which are bold and underline. Each is applied as its own change, hence
  // two notifications.
  attr.SetIntegerStyle(5);
  EXPECT_EQ(attr.Style(), fsBold | fsUnderline);
  EXPECT_EQ(counter.calls, 2);  // bold first, then underline added
  EXPECT_EQ(attr.IntegerStyle(), 5);
  // 0xFA keeps its low bits 2 and 8, which are italic and strikeout. This is the same pair the
  // round-trip test reads back as Style 2 | 8.
  attr.SetIntegerStyle(0xFA);  // bits above 8 are ignored
  EXPECT_EQ(attr.Style(), fsItalic | fsStrikeOut);
  attr.SetIntegerStyle(0);
  EXPECT_EQ(attr.Style(), 0);
}

TEST(CodeEditHighlighterTest, AttributeAndEnabledChangesReachTheHooks) {
  TTestSyn syn;
  Counter a, b;
  TNotifyEvent hookA(&a, &Counter::Changed), hookB(&b, &Counter::Changed);
  syn.HookAttrChangeEvent(hookA);
  syn.HookAttrChangeEvent(hookB);
  syn.GetDefaultAttribute(CODE_ATTR_STRING)->SetForeground(clPurple);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(a.sender, &syn);  // listeners hear the highlighter, not the attribute
  syn.SetEnabled(true);       // unchanged
  EXPECT_EQ(a.calls, 1);
  syn.SetEnabled(false);
  EXPECT_EQ(a.calls, 2);
  syn.UnhookAttrChangeEvent(hookA);
  syn.SetEnabled(true);
  EXPECT_EQ(a.calls, 2);
  // b was never unhooked, so it heard all three events: the string colour, the disable and the
  // enable.
  EXPECT_EQ(b.calls, 3);
}

TEST(CodeEditHighlighterTest, LineByLineScanningCarriesTheRange) {
  TTestSyn syn;
  // The first line ends inside "{note", so it leaves range 1 and the second line is comment up to
  // "}". The empty third line gives no tokens and ends with range 0.
  const std::vector<std::string> lines = {"IF x {note", "still} THEN", ""};
  std::vector<std::string> tokens;
  std::intptr_t range = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The first line starts from a reset range, and each later line gets the range the line before
    // it ended with.
    if (i == 0)
      syn.ResetRange();
    else
      syn.SetRange(range);
    syn.SetLine(lines[i], int(i));
    while (!syn.GetEol()) {
      tokens.push_back(std::to_string(syn.GetTokenPos()) + ":" + syn.GetToken() + ":" +
                       syn.GetTokenAttribute()->Name());
      syn.Next();
    }
    range = syn.GetRange();
    EXPECT_EQ(range, i == 0 ? 1 : 0);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"0:IF:Key", "2: :Space", "3:x:Identifier",
                                              "4: :Space", "5:{note:Comment", "0:still}:Comment",
                                              "6: :Space", "7:THEN:Key"}));
  syn.SetLine("a b c", 0);
  // NextToEol steps past every remaining token of "a b c".
  syn.NextToEol();
  EXPECT_TRUE(syn.GetEol());
}

TEST(CodeEditHighlighterTest, AssignCopiesSameNamedAttributesAndSettings) {
  TTestSyn source, target;
  source.GetDefaultAttribute(CODE_ATTR_KEYWORD)->SetForeground(clNavy);
  source.SetSampleSource("IF x THEN");
  source.SetDefaultFilter("Kinovar (*.kvr)|*.kvr");
  source.SetWordBreakChars(MakeCharSet(".,"));
  source.SetEnabled(false);
  Counter counter;
  target.HookAttrChangeEvent(TNotifyEvent(&counter, &Counter::Changed));
  // Two fresh TTestSyn differ only in the keyword colour, so one attribute notification plus one
  // for Enabled makes 2.
  target.Assign(&source);
  EXPECT_EQ(target.GetDefaultAttribute(CODE_ATTR_KEYWORD)->Foreground(), clNavy);
  EXPECT_EQ(target.GetSampleSource(), "IF x THEN");
  EXPECT_EQ(target.DefaultFilter(), "Kinovar (*.kvr)|*.kvr");
  EXPECT_EQ(target.WordBreakChars(), MakeCharSet(".,"));
  EXPECT_FALSE(target.Enabled());
  EXPECT_EQ(counter.calls, 2);  // the one changed attribute, then Enabled

  // Another class gives its attributes but not its sample.
  TBareSyn bare;
  bare.SetDefaultFilter("x");
  // A different class still passes its default filter across but not its sample source, so the
  // earlier sample stays.
  target.Assign(&bare);
  EXPECT_EQ(target.GetSampleSource(), "IF x THEN");
  EXPECT_EQ(target.DefaultFilter(), "x");
  // A class derived from the target's gives its sample; the target's own base class does not
  // give one to a derived highlighter.
  TDerivedSyn derived;
  derived.SetSampleSource("WHILE y");
  target.Assign(&derived);
  EXPECT_EQ(target.GetSampleSource(), "WHILE y");
  source.SetSampleSource("IF z THEN");
  // Assigning in the other direction, from the base class into the derived one, leaves the derived
  // sample untouched.
  derived.Assign(&source);
  EXPECT_EQ(derived.GetSampleSource(), "WHILE y");
  TStringList other;
  EXPECT_THROW(target.Assign(&other), EConvertError);
}

TEST(CodeEditHighlighterTest, RegistryRoundTrip) {
  RegistryStore store;  // this test's own, in memory
  TTestSyn saved;
  saved.GetDefaultAttribute(CODE_ATTR_COMMENT)->SetBackground(clYellow);
  saved.GetDefaultAttribute(CODE_ATTR_STRING)->SetStyle(fsItalic | fsStrikeOut);
  saved.GetDefaultAttribute(CODE_ATTR_IDENTIFIER)->SetForeground(clWindowText);
  ASSERT_TRUE(saved.SaveToRegistry(store, HKEY_CURRENT_USER, "Software\\Kinovar\\Highlighter"));

  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Kinovar\\Highlighter\\String"));
  // The String key holds its style as the integer 2 | 8 and its unset foreground as clNone, so
  // values are written even when they are at their defaults.
  EXPECT_EQ(reg.ReadInteger("Style"), 2 | 8);
  EXPECT_EQ(TColor(reg.ReadInteger("Foreground")), clNone);

  TTestSyn loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry(store, HKEY_CURRENT_USER, "Software\\Kinovar\\Highlighter"));
  // Both sides are TTestSyn, so the same index names the same attribute in each.
  for (int i = 0; i < saved.GetAttribCount(); ++i) {
    SCOPED_TRACE(saved.GetAttribute(i)->Name());
    EXPECT_EQ(loaded.GetAttribute(i)->Background(), saved.GetAttribute(i)->Background());
    EXPECT_EQ(loaded.GetAttribute(i)->Foreground(), saved.GetAttribute(i)->Foreground());
    EXPECT_EQ(loaded.GetAttribute(i)->Style(), saved.GetAttribute(i)->Style());
  }
  // Loading from a key that does not exist returns false.
  EXPECT_FALSE(loaded.LoadFromRegistry(store, HKEY_CURRENT_USER, "Software\\Missing"));
}

TEST(CodeEditHighlighterTest, RegistryLoadStopsAtMissingOrDamagedAttributes) {
  RegistryStore store;  // this test's own, in memory
  TTestSyn saved;

  struct Case {
    const char* name;
    std::function<void(RegistryStore&)> damage;
  };
  const Case cases[] = {
      {"missing attribute key", [](RegistryStore& s) { s.DeleteKey(HKEY_CURRENT_USER, "H\\Key"); }},
      {"short integer",
       [](RegistryStore& s) {
         s.SetValue(HKEY_CURRENT_USER, "H\\Key", "Foreground",
                    {TRegDataType::rdInteger, "\x01\x02"});
       }},
      {"string in place of an integer",
       [](RegistryStore& s) {
         s.SetValue(HKEY_CURRENT_USER, "H\\Key", "Style", {TRegDataType::rdString, "1"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // damaged refers to the same store, not a copy, so each case first deletes H and saves again
    // from a clean state.
    RegistryStore& damaged = store;
    damaged.DeleteKey(HKEY_CURRENT_USER, "H");
    ASSERT_TRUE(saved.SaveToRegistry(store, HKEY_CURRENT_USER, "H"));
    // Comment's foreground is overwritten after the save, so the test can tell that Comment was
    // really loaded before the failure.
    ASSERT_TRUE(damaged.SetValue(HKEY_CURRENT_USER, "H\\Comment", "Foreground",
                                 {TRegDataType::rdInteger, std::string("\xFF\0\0\0", 4)}));
    c.damage(damaged);
    TTestSyn loaded;
    TCodeHighlighterAttributes* key = loaded.GetDefaultAttribute(CODE_ATTR_KEYWORD);
    key->SetForeground(clOlive);
    // Attributes load in name order, Comment before Key. Comment takes the written value, while
    // Key fails and keeps clOlive, so the whole load returns false.
    EXPECT_FALSE(loaded.LoadFromRegistry(store, HKEY_CURRENT_USER, "H"));
    // Attributes before the failing one are loaded; the failing one is left as it was.
    EXPECT_EQ(loaded.GetDefaultAttribute(CODE_ATTR_COMMENT)->Foreground(), clRed);
    EXPECT_EQ(key->Foreground(), clOlive);
  }

  // Values that are absent are simply not read.
  store.DeleteKey(HKEY_CURRENT_USER, "H");
  ASSERT_TRUE(saved.SaveToRegistry(store, HKEY_CURRENT_USER, "H"));
  // With one value missing the load still succeeds; only missing keys or damaged values make it
  // fail.
  ASSERT_TRUE(store.DeleteValue(HKEY_CURRENT_USER, "H\\Space", "Style"));
  TTestSyn loaded;
  EXPECT_TRUE(loaded.LoadFromRegistry(store, HKEY_CURRENT_USER, "H"));
}

TEST(CodeEditHighlighterTest, IdeRegistryOldStyle) {
  RegistryStore store;  // this test's own, in memory
  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("Tool\\Highlight", true));
  reg.WriteString("Comment", "x,y,BI,0,0,9,15");
  // With both flags at 1 the default window colours are used, so the indexes 99 are never checked.
  reg.WriteString("Defaults", "x,y,U,1,1,99,99");  // table entries unused
  reg.WriteString("BadIndex", "x,y,B,0,0,16,0");
  reg.WriteString("Short", "x,y,B,0,0,3");
  reg.WriteString("NotANumber", "x,y,B,0,0,red,0");
  reg.WriteInteger("WrongKind", 3);

  TCodeHighlighterAttributes attr("Comment");
  EXPECT_TRUE(
      attr.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, "Tool\\Highlight", "Comment", true));
  EXPECT_EQ(attr.Foreground(), RGB(255, 0, 0));
  EXPECT_EQ(attr.Background(), RGB(255, 255, 255));
  EXPECT_EQ(attr.Style(), fsBold | fsItalic);
  EXPECT_TRUE(
      attr.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, "Tool\\Highlight", "Defaults", true));
  EXPECT_EQ(attr.Foreground(), clWindowText);
  EXPECT_EQ(attr.Background(), clWindow);
  EXPECT_EQ(attr.Style(), fsUnderline);
  // These fail: index 16 is out of range, Short has only six fields, NotANumber has letters where
  // an index goes, WrongKind is an integer instead of a string, and Missing is absent. Each one
  // leaves attr as it was.
  for (const char* bad : {"BadIndex", "Short", "NotANumber", "WrongKind", "Missing"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(attr.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, "Tool\\Highlight", bad, true));
    EXPECT_EQ(attr.Foreground(), clWindowText);  // unchanged
  }
  // A key that does not exist fails as well.
  EXPECT_FALSE(attr.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, "NoKey", "Comment", true));
}

TEST(CodeEditHighlighterTest, IdeRegistryNewStyle) {
  RegistryStore store;  // this test's own, in memory
  auto write = [&](const char* name, int fg, int bg, const char* bold, const char* italic,
                   const char* underline, const char* defFg, const char* defBg) {
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey(std::string("Tool\\Editor\\Highlight\\") + name, true));
    reg.WriteInteger("Foreground Color", fg);
    reg.WriteInteger("Background Color", bg);
    reg.WriteString("Bold", bold);
    reg.WriteString("Italic", italic);
    reg.WriteString("Underline", underline);
    reg.WriteString("Default Foreground", defFg);
    reg.WriteString("Default Background", defBg);
  };
  write("Key", 4, 14, "True", "false", "FALSE", "0", "0");
  // Here Default Foreground "-1" counts as true, so the foreground becomes clWindowText. Bold "0"
  // and Underline "fAlSe" count as false, while "False " with its blank counts as true.
  write("Blank", 4, 14, "0", "False ", "fAlSe", "-1", "0");
  // Foreground index 16 with no default flag is out of range, so loading Range fails.
  write("Range", 16, 14, "0", "0", "0", "0", "0");
  // The default foreground flag is set, so the index -1 is never checked and the load succeeds.
  // Only the background index 3 is used.
  write("RangeUnused", -1, 3, "0", "0", "0", "True", "0");
  const std::string key = "Tool\\Editor\\Highlight";

  TCodeHighlighterAttributes attr("Key");
  EXPECT_TRUE(attr.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, key, "Key", false));
  EXPECT_EQ(attr.Foreground(), RGB(0, 0, 128));
  EXPECT_EQ(attr.Background(), RGB(0, 255, 255));
  EXPECT_EQ(attr.Style(), fsBold);
  // "False " with a blank counts as true; any letter case of "false" as false.
  EXPECT_TRUE(attr.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, key, "Blank", false));
  EXPECT_EQ(attr.Style(), fsItalic);
  EXPECT_EQ(attr.Foreground(), clWindowText);
  EXPECT_TRUE(attr.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, key, "RangeUnused", false));
  EXPECT_EQ(attr.Foreground(), clWindowText);
  EXPECT_EQ(attr.Background(), RGB(128, 128, 0));

  TCodeHighlighterAttributes other("Other");
  EXPECT_FALSE(other.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, key, "Range", false));
  // The failed load left other untouched.
  EXPECT_EQ(other.Foreground(), clNone);
  // Every one of the seven values must be there.
  ASSERT_TRUE(store.DeleteValue(HKEY_CURRENT_USER, key + "\\Key", "Underline"));
  // Removing only Underline is enough to make the whole load fail.
  EXPECT_FALSE(other.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, key, "Key", false));
  // A short integer is damage, not a colour.
  ASSERT_TRUE(store.SetValue(HKEY_CURRENT_USER, key + "\\Blank", "Foreground Color",
                             {TRegDataType::rdInteger, "\x04"}));
  // A one-byte integer is rejected and other keeps clNone.
  EXPECT_FALSE(other.LoadFromIdeRegistry(store, HKEY_CURRENT_USER, key, "Blank", false));
  EXPECT_EQ(other.Foreground(), clNone);
}

TEST(CodeEditHighlighterTest, PlaceableClassesAreListedOnce) {
  TCodeHighlighterList list;  // the test's own: the program's list stays as it is
  int before = list.Count();
  // Registering TTestSyn twice lists it once, and TBareSyn adds the second entry, so the count
  // rises by 2.
  RegisterPlaceableHighlighter(CodeHighlighterClassOf<TTestSyn>(), list);
  RegisterPlaceableHighlighter(CodeHighlighterClassOf<TTestSyn>(), list);
  RegisterPlaceableHighlighter(CodeHighlighterClassOf<TBareSyn>(), list);
  ASSERT_EQ(list.Count(), before + 2);
  // The test expects new entries to follow the existing ones, so index before is TTestSyn's entry,
  // and Create makes an instance of that class.
  std::unique_ptr<TCodeCustomHighlighter> made = list.Items(before).Create();
  EXPECT_NE(dynamic_cast<TTestSyn*>(made.get()), nullptr);
}

TEST(CodeEditHighlighterTest, AScopedRegistrationLeavesTheListAsItFoundIt) {
  const TCodeHighlighterClass test = CodeHighlighterClassOf<TTestSyn>();
  const TCodeHighlighterClass bare = CodeHighlighterClassOf<TBareSyn>();
  TCodeHighlighterList& program = GetPlaceableHighlighters();
  const int before = program.Count();
  // TTestSyn must be absent from the program's list at the start, or the count checks below would
  // prove nothing.
  ASSERT_LT(program.FindByClass(test), 0);
  {
    const TPlaceableHighlighterRegistration registered(test);
    const TPlaceableHighlighterRegistration again(test);  // already listed: the first one's
    EXPECT_EQ(program.Count(), before + 1);
    EXPECT_GE(program.FindByClass(test), 0);
  }
  // Once both registrations have gone out of scope, the program's list has its old count and no
  // TTestSyn entry.
  EXPECT_EQ(program.Count(), before);
  EXPECT_LT(program.FindByClass(test), 0);
  // A class listed before a registration stays listed after it.
  TCodeHighlighterList own;
  RegisterPlaceableHighlighter(bare, own);
  { const TPlaceableHighlighterRegistration registered(bare, own); }
  EXPECT_EQ(own.Count(), 1);
  EXPECT_EQ(own.FindByClass(bare), 0);
}

}  // namespace
}  // namespace kv::editor
