// The C and C++ highlighter: case-sensitive keywords with compiler-specific ones, block and
// line comments, preprocessor lines with continuation, inline assembler, strings with escapes
// and continuation, character literals, decimal, octal, hexadecimal and float numbers, and
// operators, each with its own sub-kind code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/CodeLineHighlighter.h"

namespace kv::editor {

// Token kinds (GetTokenKind numbers).
enum class TCppTokenKind : std::uint8_t {
  tkAsm = 0,
  tkComment = 1,
  tkDirective = 2,
  tkIdentifier = 3,
  tkKey = 4,
  tkNull = 5,  // end of line
  tkNumber = 6,
  tkSpace = 7,
  tkString = 8,
  tkSymbol = 9,
  tkUnknown = 10,  // illegal character
  tkChar = 11,
  tkFloat = 12,
  tkHex = 13,
  tkOctal = 14,
};

// Sub-kind of a symbol token.
enum class TCppSymbolKind : std::uint8_t {
  xtkAdd = 0,                // +
  xtkAddAssign = 1,          // +=
  xtkAnd = 2,                // &
  xtkAndAssign = 3,          // &=
  xtkArrow = 4,              // ->
  xtkAssign = 5,             // =
  xtkBitComplement = 6,      // ~
  xtkBraceClose = 7,         // }
  xtkBraceOpen = 8,          // {
  xtkColon = 9,              // :
  xtkComma = 10,             // ,
  xtkDecrement = 11,         // --
  xtkDivide = 12,            // /
  xtkDivideAssign = 13,      // /=
  xtkEllipse = 14,           // ...
  xtkGreaterThan = 15,       // >
  xtkGreaterThanEqual = 16,  // >=
  xtkIncOr = 17,             // |
  xtkIncOrAssign = 18,       // |=
  xtkIncrement = 19,         // ++
  xtkLessThan = 20,          // <
  xtkLessThanEqual = 21,     // <=
  xtkLogAnd = 22,            // &&
  xtkLogComplement = 23,     // !
  xtkLogEqual = 24,          // ==
  xtkLogOr = 25,             // ||
  xtkMod = 26,               // %
  xtkModAssign = 27,         // %=
  xtkMultiplyAssign = 28,    // *=
  xtkNotEqual = 29,          // !=
  xtkPoint = 30,             // .
  xtkQuestion = 31,          // ?
  xtkRoundClose = 32,        // )
  xtkRoundOpen = 33,         // (
  xtkScopeResolution = 34,   // ::
  xtkSemiColon = 35,         // ;
  xtkShiftLeft = 36,         // <<
  xtkShiftLeftAssign = 37,   // <<=
  xtkShiftRight = 38,        // >>
  xtkShiftRightAssign = 39,  // >>=
  xtkSquareClose = 40,       // ]
  xtkSquareOpen = 41,        // [
  xtkStar = 42,              // *
  xtkSubtract = 43,          // -
  xtkSubtractAssign = 44,    // -=
  xtkXor = 45,               // ^
  xtkXorAssign = 46,         // ^=
  xtkNone = 255,             // the token is not a symbol
};

// The scanner state carried from line to line.
enum class TCppRange : std::uint8_t {
  rsUnknown = 0,              // normal
  rsAnsiC = 1,                // inside a block comment
  rsAnsiCAsm = 2,             // block comment inside an assembler statement
  rsAnsiCAsmBlock = 3,        // block comment inside an assembler block
  rsAsm = 4,                  // inside an assembler statement
  rsAsmBlock = 5,             // inside an assembler block (braces)
  rsDirectiveComment = 7,     // block comment that started on a preprocessor line
  rsMultiLineString = 10,     // string continued on the next line
  rsMultiLineDirective = 11,  // preprocessor line continued
};

class TCodeCppSyn final : public TCodeLineHighlighter {
 public:
  explicit TCodeCppSyn(TComponent* owner = nullptr);

  TCodeHighlighterAttributes* AsmAttri() const { return asmAttri_; }
  TCodeHighlighterAttributes* CommentAttri() const { return commentAttri_; }
  TCodeHighlighterAttributes* DirecAttri() const { return direcAttri_; }
  TCodeHighlighterAttributes* IdentifierAttri() const { return identifierAttri_; }
  TCodeHighlighterAttributes* InvalidAttri() const { return invalidAttri_; }
  TCodeHighlighterAttributes* KeyAttri() const { return keyAttri_; }
  TCodeHighlighterAttributes* NumberAttri() const { return numberAttri_; }
  TCodeHighlighterAttributes* FloatAttri() const { return floatAttri_; }
  TCodeHighlighterAttributes* HexAttri() const { return hexAttri_; }
  TCodeHighlighterAttributes* OctalAttri() const { return octalAttri_; }
  TCodeHighlighterAttributes* SpaceAttri() const { return spaceAttri_; }
  TCodeHighlighterAttributes* StringAttri() const { return stringAttri_; }
  TCodeHighlighterAttributes* CharAttri() const { return charAttri_; }
  TCodeHighlighterAttributes* SymbolAttri() const { return symbolAttri_; }

  bool GetEol() const override { return tokenId_ == TCppTokenKind::tkNull; }
  int GetTokenKind() const override { return int(Kind()); }
  TCodeHighlighterAttributes* GetTokenAttribute() const override {
    return attributeOf_[std::size_t(Kind())];
  }
  std::intptr_t GetRange() const override { return std::intptr_t(range_); }
  // A value the scanner does not know scans as normal.
  void SetRange(std::intptr_t value) override;
  void ResetRange() override { range_ = TCppRange::rsUnknown; }
  void Next() override;
  std::string GetSampleSource() const override;
  std::string GetLanguageName() const override { return "C++"; }

  // The colours of an installed C++ development tool (see CodeHighlighterUserSettings.h),
  // under kCppUserSettingsKey of Store; without a store there are none.
  // Versions named from "1" keep the old style (and call the assembler entry "Plain text").
  // When any read fails every attribute gets its copy back.
  bool UseUserSettings(int index) override;
  // False: a preprocessor line is known by its first character and a backslash at the line's
  // end continues a string or directive, so a piece of a line does not scan as the line does.
  bool ScansFromAnyToken() const override { return false; }

  // The sub-kind of the current token: its code for a symbol, xtkNone otherwise.
  TCppSymbolKind GetExtTokenID() const { return extTokenId_; }
  // The raw kind of the current token, before the assembler rule of GetTokenKind.
  TCppTokenKind TokenID() const { return tokenId_; }

 private:
  // Inside assembler code everything but comments, blanks and the line end is assembler.
  TCppTokenKind Kind() const {
    if ((range_ == TCppRange::rsAsm || range_ == TCppRange::rsAsmBlock) && !asmStart_ &&
        tokenId_ != TCppTokenKind::tkComment && tokenId_ != TCppTokenKind::tkSpace &&
        tokenId_ != TCppTokenKind::tkNull)
      return TCppTokenKind::tkAsm;
    return tokenId_;
  }
  void BlockComment(bool opening);
  void StringBody();
  void DirectiveBody();
  void Keyword(const char* word, int length, int first, int end);
  void NumberToken();
  bool RangeToken();
  void NextInRange();
  void PlainToken();
  void HashToken();
  bool DirectiveLine() const;

  TCodeHighlighterAttributes* asmAttri_;
  TCodeHighlighterAttributes* commentAttri_;
  TCodeHighlighterAttributes* identifierAttri_;
  TCodeHighlighterAttributes* invalidAttri_;
  TCodeHighlighterAttributes* keyAttri_;
  TCodeHighlighterAttributes* numberAttri_;
  TCodeHighlighterAttributes* charAttri_;
  TCodeHighlighterAttributes* floatAttri_;
  TCodeHighlighterAttributes* hexAttri_;
  TCodeHighlighterAttributes* octalAttri_;
  TCodeHighlighterAttributes* spaceAttri_;
  TCodeHighlighterAttributes* stringAttri_;
  TCodeHighlighterAttributes* symbolAttri_;
  TCodeHighlighterAttributes* direcAttri_;
  // The attribute of each token kind (none at the line's end).
  std::array<TCodeHighlighterAttributes*, 15> attributeOf_{};

  TCppTokenKind tokenId_ = TCppTokenKind::tkNull;
  TCppSymbolKind extTokenId_ = TCppSymbolKind::xtkNone;
  TCppRange range_ = TCppRange::rsUnknown;
  bool asmStart_ = false;  // the token is an assembler keyword
};

inline constexpr const char* kCppFilter = "C++ Files (*.c,*.cpp,*.h,*.hpp)|*.c;*.cpp;*.h;*.hpp";
// The product key of the C++ tool whose colours are taken over.
inline constexpr const char* kCppUserSettingsKey = "Software\\Kinovar\\C++";

// Adds the class to the placeable highlighters (once). The program's start calls it.
void RegisterCodeHighlighterCpp();

}  // namespace kv::editor
