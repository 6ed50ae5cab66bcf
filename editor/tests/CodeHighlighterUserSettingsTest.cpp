// Both highlighters taking over another tool's colours from a settings-store fixture, in the
// old and the new style, and restoring everything when an entry is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/CodeHighlighterCpp.h"
#include "editor/CodeHighlighterPas.h"

namespace kv::editor {
namespace {

// Writes one tool version's colours: every entry red on white and bold, except Key, which is
// blue on the default background and italic.
void WriteVersion(RegistryStore& store, const std::string& product, const std::string& version,
                  bool oldStyle, const std::vector<std::string>& entries) {
  ASSERT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, product + "\\" + version));
  TRegistry reg(HKEY_CURRENT_USER, store);
  const std::string base =
      product + "\\" + version + (oldStyle ? "\\Highlight" : "\\Editor\\Highlight");
  // name is taken by copy, so turning blanks into underscores for the old style leaves entries
  // untouched.
  for (std::string name : entries) {
    const bool key = name == "Reserved word";
    // The old style stores every entry as one comma-separated value under Highlight, named with
    // underscores for blanks; the new style gives each entry its own key with one value per field.
    if (oldStyle) {
      for (char& c : name)
        if (c == ' ') c = '_';
      ASSERT_TRUE(reg.OpenKey("\\" + base, true));
      reg.WriteString(name, key ? "0,0,I,0,1,12,0" : "0,0,B,0,0,9,15");
    } else {
      ASSERT_TRUE(reg.OpenKey("\\" + base + "\\" + name, true));
      // Colour indices 9, 12 and 15 come back as red, blue and white in the checks below.
      reg.WriteInteger("Foreground Color", key ? 12 : 9);
      reg.WriteInteger("Background Color", 15);
      reg.WriteString("Bold", key ? "False" : "True");
      reg.WriteString("Italic", key ? "True" : "False");
      reg.WriteString("Underline", "False");
      reg.WriteString("Default Foreground", "False");
      // Key's default background is why its background reads clWindow after loading.
      reg.WriteString("Default Background", key ? "True" : "False");
    }
  }
}

// The lowercase "string" is the entry name as the Pascal highlighter reads it.
const std::vector<std::string> kPasEntries = {"Assembler",     "Comment", "Identifier",
                                              "Reserved word", "Number",  "Whitespace",
                                              "string",        "Symbol"};

TEST(CodeHighlighterUserSettingsTest, PascalInBothStyles) {
  RegistryStore store;
  WriteVersion(store, kPasUserSettingsKey, "3.0", true, kPasEntries);
  WriteVersion(store, kPasUserSettingsKey, "7.0", false, kPasEntries);
  // Index 0 is the old-style 3.0 and index 1 the new-style 7.0, in the order EnumUserSettings
  // lists them; both must give the same attributes.
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    TCodePasSyn syn;
    syn.SetSettingsStore(&store);
    TStringList versions;
    syn.EnumUserSettings(versions);
    ASSERT_EQ(versions.Count(), 2);
    EXPECT_EQ(versions[0], "3.0");
    EXPECT_EQ(versions[1], "7.0");
    ASSERT_TRUE(syn.UseUserSettings(index));
    EXPECT_EQ(syn.StringAttri()->Foreground(), RGB(255, 0, 0));
    EXPECT_EQ(syn.StringAttri()->Background(), RGB(255, 255, 255));
    EXPECT_EQ(syn.SymbolAttri()->Style(), fsBold);
    EXPECT_EQ(syn.KeyAttri()->Foreground(), RGB(0, 0, 255));
    EXPECT_EQ(syn.KeyAttri()->Background(), clWindow);
    EXPECT_EQ(syn.KeyAttri()->Style(), fsItalic);
    // Those the tool does not keep follow String, Number, Number and Comment.
    EXPECT_EQ(syn.CharAttri()->Foreground(), RGB(255, 0, 0));
    EXPECT_EQ(syn.HexAttri()->Style(), fsBold);
    EXPECT_EQ(syn.DirectiveAttri()->Background(), RGB(255, 255, 255));
  }
}

// Deleting String's key makes the read fail part way; every attribute read before it goes back to
// its earlier value.
TEST(CodeHighlighterUserSettingsTest, AMissingEntryRestoresEveryAttribute) {
  RegistryStore store;
  WriteVersion(store, kPasUserSettingsKey, "7.0", false, kPasEntries);
  ASSERT_TRUE(store.DeleteKey(
      HKEY_CURRENT_USER, std::string(kPasUserSettingsKey) + "\\7.0\\Editor\\Highlight\\string"));
  TCodePasSyn syn;
  syn.SetSettingsStore(&store);
  // Set before the failed read so the restore can be seen: String and Char must end up green
  // again.
  syn.StringAttri()->SetForeground(clGreen);
  ASSERT_FALSE(syn.UseUserSettings(0));
  // Asm .. Whitespace had been read before the failure; all are back.
  EXPECT_EQ(syn.AsmAttri()->Foreground(), clNone);
  EXPECT_EQ(syn.KeyAttri()->Style(), fsBold);
  EXPECT_EQ(syn.CommentAttri()->Style(), fsItalic);
  EXPECT_EQ(syn.StringAttri()->Foreground(), clGreen);
  EXPECT_EQ(syn.CharAttri()->Foreground(), clGreen);  // follows the restored String
  EXPECT_EQ(syn.DirectiveAttri()->Style(), fsItalic);

  EXPECT_FALSE(syn.UseUserSettings(1));  // outside the list
  EXPECT_FALSE(syn.UseUserSettings(-1));
  TCodePasSyn bare;  // no store: no settings
  TStringList versions;
  versions.Add("stale");
  // EnumUserSettings empties the list first, so the stale entry goes even without a store.
  bare.EnumUserSettings(versions);
  EXPECT_EQ(versions.Count(), 0);
  EXPECT_FALSE(bare.UseUserSettings(0));
}

TEST(CodeHighlighterUserSettingsTest, CppInBothStyles) {
  const std::vector<std::string> common = {
      "Comment", "Identifier", "Illegal Char", "Reserved word", "Integer", "Float",       "Hex",
      "Octal",   "Whitespace", "String",       "Character",     "Symbol",  "Preprocessor"};
  std::vector<std::string> oldEntries = common, newEntries = common;
  // The old style names the assembler entry Plain text and the new one Assembler; both load into
  // AsmAttri.
  oldEntries.push_back("Plain text");
  newEntries.push_back("Assembler");
  RegistryStore store;
  WriteVersion(store, kCppUserSettingsKey, "1.0", true, oldEntries);
  WriteVersion(store, kCppUserSettingsKey, "5.0", false, newEntries);
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    TCodeCppSyn syn;
    syn.SetSettingsStore(&store);
    // Octal, Hex and the others are read from entries of their own here, unlike the Pascal
    // attributes that follow String, Number or Comment.
    ASSERT_TRUE(syn.UseUserSettings(index));
    EXPECT_EQ(syn.AsmAttri()->Foreground(), RGB(255, 0, 0));
    EXPECT_EQ(syn.OctalAttri()->Style(), fsBold);
    EXPECT_EQ(syn.KeyAttri()->Style(), fsItalic);
    EXPECT_EQ(syn.DirecAttri()->Background(), RGB(255, 255, 255));
  }
  // The old style's assembler entry is "Plain text": without it the version fails whole.
  ASSERT_TRUE(store.DeleteValue(
      HKEY_CURRENT_USER, std::string(kCppUserSettingsKey) + "\\1.0\\Highlight", "Plain_text"));
  TCodeCppSyn syn;
  syn.SetSettingsStore(&store);
  // Symbol is set green beforehand so the failed read can be seen restoring it.
  syn.SymbolAttri()->SetForeground(clGreen);
  ASSERT_FALSE(syn.UseUserSettings(0));
  EXPECT_EQ(syn.SymbolAttri()->Foreground(), clGreen);
  EXPECT_EQ(syn.AsmAttri()->Foreground(), clNone);
}

}  // namespace
}  // namespace kv::editor
