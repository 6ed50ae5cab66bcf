// The Object Pascal highlighter: keywords by language version, brace and parenthesis-star
// comments, line comments, compiler directives, inline assembler blocks, strings, character
// codes, decimal, float and hexadecimal numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/CodeLineHighlighter.h"

namespace kv::editor {

// Token kinds (GetTokenKind numbers).
enum class TPasTokenKind : std::uint8_t {
  tkAsm = 0,
  tkComment = 1,
  tkIdentifier = 2,
  tkKey = 3,
  tkNull = 4,  // end of line
  tkNumber = 5,
  tkSpace = 6,
  tkString = 7,
  tkSymbol = 8,
  tkUnknown = 9,
  tkFloat = 10,
  tkHex = 11,
  tkDirective = 12,
  tkChar = 13,
};

// The scanner state carried from line to line.
enum class TPasRange : std::uint8_t {
  rsAnsi = 1,      // inside (* *)
  rsAnsiAsm = 2,   // the same inside an assembler block
  rsAsm = 3,       // inside an assembler block
  rsBor = 4,       // inside { }
  rsBorAsm = 5,    // the same inside an assembler block
  rsProperty = 6,  // inside a property declaration
  rsExports = 7,   // inside an exports clause
  rsUnKnown = 8,   // normal
};

// Language versions selecting the version-dependent keywords.
enum class TPascalVersion : std::uint8_t { pv1 = 1, pv2, pv3, pv4, pv5, pv6 };

class TCodePasSyn final : public TCodeLineHighlighter {
 public:
  explicit TCodePasSyn(TComponent* owner = nullptr);

  // Attributes.
  TCodeHighlighterAttributes* AsmAttri() const { return asmAttri_; }
  TCodeHighlighterAttributes* CommentAttri() const { return commentAttri_; }
  TCodeHighlighterAttributes* DirectiveAttri() const { return directiveAttri_; }
  TCodeHighlighterAttributes* IdentifierAttri() const { return identifierAttri_; }
  TCodeHighlighterAttributes* KeyAttri() const { return keyAttri_; }
  TCodeHighlighterAttributes* NumberAttri() const { return numberAttri_; }
  TCodeHighlighterAttributes* FloatAttri() const { return floatAttri_; }
  TCodeHighlighterAttributes* HexAttri() const { return hexAttri_; }
  TCodeHighlighterAttributes* SpaceAttri() const { return spaceAttri_; }
  TCodeHighlighterAttributes* StringAttri() const { return stringAttri_; }
  TCodeHighlighterAttributes* CharAttri() const { return charAttri_; }
  TCodeHighlighterAttributes* SymbolAttri() const { return symbolAttri_; }

  // Kept equal to (version 4 or later); never streamed. Setting it does nothing: the version
  // property replaced it.
  bool D4syntax() const { return d4syntax_; }
  void SetD4syntax(bool) {}
  // Stores the version; D4syntax follows; below version 3 package keywords are off.
  TPascalVersion PascalVersion() const { return pascalVersion_; }
  void SetPascalVersion(TPascalVersion value);
  // True raises a version below 3 to 3.
  bool PackageSource() const { return packageSource_; }
  void SetPackageSource(bool value);

  bool GetEol() const override { return tokenId_ == TPasTokenKind::tkNull; }
  int GetTokenKind() const override { return int(Kind()); }
  TCodeHighlighterAttributes* GetTokenAttribute() const override {
    return attributeOf_[std::size_t(Kind())];
  }
  std::intptr_t GetRange() const override { return std::intptr_t(range_); }
  // A value the scanner does not know scans as normal.
  void SetRange(std::intptr_t value) override;
  void ResetRange() override { range_ = TPasRange::rsUnKnown; }
  void Next() override;
  std::string GetSampleSource() const override;
  std::string GetLanguageName() const override { return "ObjectPascal"; }

  // The colours of an installed Pascal development tool (see CodeHighlighterUserSettings.h),
  // under kPasUserSettingsKey of Store; without a store there are none.
  // Versions named from "2" or "3" keep the old style. When any read fails every attribute
  // read gets its copy back. Char, Float, Hex and Directive, which the tool does not keep, then
  // take the colours and style of String, Number, Number and Comment.
  bool UseUserSettings(int index) override;

  // The raw kind of the current token, before the assembler rule of GetTokenKind.
  TPasTokenKind TokenID() const { return tokenId_; }

 private:
  // Between asm and end everything but comments, blanks and the line end is assembler.
  TPasTokenKind Kind() const {
    if (range_ == TPasRange::rsAsm && !asmStart_ && tokenId_ != TPasTokenKind::tkComment &&
        tokenId_ != TPasTokenKind::tkSpace && tokenId_ != TPasTokenKind::tkNull)
      return TPasTokenKind::tkAsm;
    return tokenId_;
  }
  void CommentBody(bool brace);
  void CommentToken();
  void LineComment();
  void Keyword(const char* word, int length, int first, int end);

  TCodeHighlighterAttributes* asmAttri_;
  TCodeHighlighterAttributes* commentAttri_;
  TCodeHighlighterAttributes* directiveAttri_;
  TCodeHighlighterAttributes* identifierAttri_;
  TCodeHighlighterAttributes* keyAttri_;
  TCodeHighlighterAttributes* numberAttri_;
  TCodeHighlighterAttributes* floatAttri_;
  TCodeHighlighterAttributes* hexAttri_;
  TCodeHighlighterAttributes* spaceAttri_;
  TCodeHighlighterAttributes* stringAttri_;
  TCodeHighlighterAttributes* charAttri_;
  TCodeHighlighterAttributes* symbolAttri_;
  // The attribute of each token kind (none at the line's end).
  std::array<TCodeHighlighterAttributes*, 14> attributeOf_{};

  bool d4syntax_ = true;  // invariant: == (pascalVersion_ >= pv4)
  TPascalVersion pascalVersion_ = TPascalVersion::pv6;
  bool packageSource_ = true;  // invariant: false when pascalVersion_ < pv3

  TPasTokenKind tokenId_ = TPasTokenKind::tkNull;
  TPasRange range_ = TPasRange::rsUnKnown;
  bool asmStart_ = false;  // the token is the keyword asm
};

// The filter of Pascal source files.
inline constexpr const char* kPascalFilter =
    "Pascal Files (*.pas,*.dpr,*.dpk,*.inc)|*.pas;*.dpr;*.dpk;*.inc";

// The product key of the Pascal tool whose colours are taken over.
inline constexpr const char* kPasUserSettingsKey = "Software\\Kinovar\\Pascal";

// Adds the class to the placeable highlighters (once). The program's start calls it.
void RegisterCodeHighlighterPas();

}  // namespace kv::editor
