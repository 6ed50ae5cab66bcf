// Header and footer of the print settings: copying them and their text items.
#include "editor/CodeEditPrintHeaderFooter.h"

namespace kv::editor {

THeaderFooter::THeaderFooter(THeaderFooterType type) : type_(type) {
  defaultFont_.Name = "Arial";
  defaultFont_.Height = -13;
  defaultFont_.Color = clBlack;
}

// Only the default font is set here; the frame, colours and flags take their field initializers,
// and the item list starts empty.
void THeaderFooter::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const THeaderFooter*>(source);
  if (src == nullptr) return TPersistent::Assign(source);
  if (src == this) return;
  frameTypes_ = src->frameTypes_;
  shadedColor_ = src->shadedColor_;
  lineColor_ = src->lineColor_;
  defaultFont_ = src->defaultFont_;
  romanNumbers_ = src->romanNumbers_;
  mirrorPosition_ = src->mirrorPosition_;
  Clear();
  // Each item's own font is passed, never null, so the copy keeps that font and not this object's
  // default.
  for (const auto& item : src->items_)
    Add(item->Text(), &item->Font(), item->Alignment(), item->LineNumber());
}

int THeaderFooter::Add(const std::string& text, const TFont* font, TPrintAlignment alignment,
                       int lineNumber) {
  items_.push_back(std::make_unique<THeaderFooterItem>(text, font ? *font : defaultFont_,
                                                       lineNumber, alignment));
  // The new item is last, so its index is the count minus one: 0 for the first.
  return int(items_.size()) - 1;
}

void THeaderFooter::Clear() { items_.clear(); }

const THeaderFooterItem* THeaderFooter::Items(int index) const {
  return index >= 0 && index < int(items_.size()) ? items_[size_t(index)].get() : nullptr;
}

}  // namespace kv::editor
