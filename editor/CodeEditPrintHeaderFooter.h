// Header and footer of the print settings: frame, colours, a default font and a list of text
// items, each with its own copy of a font.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/CodeEditPrintTypes.h"
#include "platform/Colors.h"
#include "platform/Font.h"
#include "platform/Persistent.h"

namespace kv::editor {

// One text of a header or footer.
class THeaderFooterItem : public TObject {
 public:
  THeaderFooterItem(std::string text, const TFont& font, int lineNumber, TPrintAlignment alignment)
      : text_(std::move(text)), font_(font), lineNumber_(lineNumber), alignment_(alignment) {}

  const std::string& Text() const { return text_; }
  const TFont& Font() const { return font_; }  // the item's own copy
  int LineNumber() const { return lineNumber_; }
  TPrintAlignment Alignment() const { return alignment_; }

 private:
  std::string text_;
  TFont font_;
  int lineNumber_;
  TPrintAlignment alignment_;
};

enum class THeaderFooterType : std::uint8_t { hftHeader, hftFooter };

class THeaderFooter : public TPersistent {
 public:
  explicit THeaderFooter(THeaderFooterType type);

  // Copies the settings and replaces the items by copies of the other's items (with their own
  // fonts). Other sources raise EConvertError.
  void Assign(const TPersistent* source) override;

  // Appends an item holding a copy of Font, or of DefaultFont when Font is null; its index.
  int Add(const std::string& text, const TFont* font, TPrintAlignment alignment, int lineNumber);
  void Clear();
  int Count() const { return int(items_.size()); }
  // The index-th item; nullptr outside the list.
  const THeaderFooterItem* Items(int index) const;

  THeaderFooterType Type() const { return type_; }
  TFrameTypes FrameTypes() const { return frameTypes_; }
  void SetFrameTypes(TFrameTypes value) { frameTypes_ = value; }
  TColor ShadedColor() const { return shadedColor_; }
  void SetShadedColor(TColor value) { shadedColor_ = value; }
  TColor LineColor() const { return lineColor_; }
  void SetLineColor(TColor value) { lineColor_ = value; }
  const TFont& DefaultFont() const { return defaultFont_; }
  void SetDefaultFont(const TFont& value) { defaultFont_ = value; }
  bool RomanNumbers() const { return romanNumbers_; }
  void SetRomanNumbers(bool value) { romanNumbers_ = value; }
  bool MirrorPosition() const { return mirrorPosition_; }
  void SetMirrorPosition(bool value) { mirrorPosition_ = value; }

 private:
  THeaderFooterType type_;
  TFrameTypes frameTypes_ = FrameSet(ftLine);
  TColor shadedColor_ = clSilver;
  TColor lineColor_ = clBlack;
  TFont defaultFont_;  // "Arial", 10 points, black
  bool romanNumbers_ = false;
  bool mirrorPosition_ = false;
  std::vector<std::unique_ptr<THeaderFooterItem>> items_;
};

class THeader : public THeaderFooter {
 public:
  THeader() : THeaderFooter(THeaderFooterType::hftHeader) {}
};

class TFooter : public THeaderFooter {
 public:
  TFooter() : THeaderFooter(THeaderFooterType::hftFooter) {}
};

}  // namespace kv::editor
