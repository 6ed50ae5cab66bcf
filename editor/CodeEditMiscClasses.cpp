// Common editor classes; see the header.
#include "editor/CodeEditMiscClasses.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "editor/CodeEditMiscProcs.h"
#include "platform/Cp1256.h"

namespace kv::editor {

// ---- TCodeSelectedColor -----------------------------------------------------------------

void TCodeSelectedColor::Assign(const TPersistent* source) {
  // Other sources go to the base Assign. Both colours are copied and OnChange fires even when
  // nothing differs.
  const auto* src = dynamic_cast<const TCodeSelectedColor*>(source);
  if (!src) return TPersistent::Assign(source);
  background_ = src->background_;
  foreground_ = src->foreground_;
  OnChange(this);
}

void TCodeSelectedColor::SetBackground(TColor value) {
  // OnChange fires only when Store reports that the value changed.
  if (Store(background_, value)) OnChange(this);
}

void TCodeSelectedColor::SetForeground(TColor value) {
  if (Store(foreground_, value)) OnChange(this);
}

// ---- TCodeGutter ------------------------------------------------------------------------

TCodeGutter::TCodeGutter() {
  font_.Name = "Terminal";
  font_.SetSize(8);
  font_.Style = 0;
}

void TCodeGutter::Changed() { OnChange(this); }

void TCodeGutter::SetFont(const TFont& value) {
  if (Store(font_, value)) Changed();
}

void TCodeGutter::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeGutter*>(source);
  if (!src) return TPersistent::Assign(source);
  font_ = src->font_;
  color_ = src->color_;
  width_ = src->width_;
  showLineNumbers_ = src->showLineNumbers_;
  digitCount_ = src->digitCount_;
  autoSizeDigitCount_ = src->autoSizeDigitCount_;
  leadingZeros_ = src->leadingZeros_;
  zeroStart_ = src->zeroStart_;
  leftOffset_ = src->leftOffset_;
  rightOffset_ = src->rightOffset_;
  cursor_ = src->cursor_;
  visible_ = src->visible_;
  useFontStyle_ = src->useFontStyle_;
  autoSize_ = src->autoSize_;
  Changed();
}

void TCodeGutter::SetColor(TColor value) {
  if (Store(color_, value)) Changed();
}
void TCodeGutter::SetWidth(int value) {
  if (Store(width_, value)) Changed();
}
void TCodeGutter::SetShowLineNumbers(bool value) {
  if (Store(showLineNumbers_, value)) Changed();
}
void TCodeGutter::SetDigitCount(int value) {
  // The count is clamped to 2..12 (1 gives 2, 20 gives 12), and the auto-sized count is reset to
  // it so the width follows until the next AutoSizeDigitCount.
  value = std::clamp(value, 2, 12);
  if (Store(digitCount_, value)) {
    autoSizeDigitCount_ = digitCount_;
    Changed();
  }
}
void TCodeGutter::SetLeadingZeros(bool value) {
  if (Store(leadingZeros_, value)) Changed();
}
void TCodeGutter::SetZeroStart(bool value) {
  if (Store(zeroStart_, value)) Changed();
}
void TCodeGutter::SetLeftOffset(int value) {
  if (Store(leftOffset_, std::max(value, 0))) Changed();
}
void TCodeGutter::SetRightOffset(int value) {
  if (Store(rightOffset_, std::max(value, 0))) Changed();
}
void TCodeGutter::SetCursor(int value) {
  if (Store(cursor_, value)) Changed();
}
void TCodeGutter::SetVisible(bool value) {
  if (Store(visible_, value)) Changed();
}
void TCodeGutter::SetUseFontStyle(bool value) {
  if (Store(useFontStyle_, value)) Changed();
}
void TCodeGutter::SetAutoSize(bool value) {
  if (Store(autoSize_, value)) Changed();
}

void TCodeGutter::AutoSizeDigitCount(int linesCount) {
  if (visible_ && autoSize_ && showLineNumbers_) {
    // With ZeroStart the highest number shown is one less: 1000 lines number 0..999, giving 3
    // digits before the minimum applies; 0 lines give -1, counted as 1 digit.
    long long n = zeroStart_ ? static_cast<long long>(linesCount) - 1 : linesCount;
    if (n < 0) n = -n;
    int digits = 1;
    while (n >= 10) {
      n /= 10;
      ++digits;
    }
    // The digit count is never below DigitCount: with DigitCount 4 and 99 lines the result stays
    // 4.
    digits = std::max(digits, digitCount_);
    if (Store(autoSizeDigitCount_, digits)) Changed();
  } else {
    // When not auto-sizing, the count goes back to DigitCount without firing Changed.
    autoSizeDigitCount_ = digitCount_;
  }
}

std::string TCodeGutter::FormatLineNumber(int line) const {
  const long long number = zeroStart_ ? static_cast<long long>(line) - 1 : line;
  std::string digits = std::to_string(number);
  const std::size_t width = static_cast<std::size_t>(autoSizeDigitCount_);
  if (digits.size() >= width) return digits;
  // Blanks before the number become zeros; a minus sign stays where it stands ("00-1").
  return std::string(width - digits.size(), leadingZeros_ ? '0' : ' ') + digits;
}

int TCodeGutter::RealGutterWidth(int charWidth) const {
  if (!visible_) return 0;
  // With line numbers the width is derived, ignoring Width: offsets 1 and 2, 4 digits and 8-pixel
  // characters give 1 + 2 + 32 + 2 = 37.
  if (showLineNumbers_) return leftOffset_ + rightOffset_ + autoSizeDigitCount_ * charWidth + 2;
  return width_;
}

// ---- Method chains ----------------------------------------------------------------------

void TCodeMethodChain::AddEntry(std::shared_ptr<TEntry> entry) {
  // An entry without code is refused with ECodeMethodChain; duplicates are not checked, so an
  // event added twice fires twice.
  if (!entry->Id.HasCode())
    throw ECodeMethodChain(ClassName() + ".Entry : the parameter `AEvent' must be specified.");
  entries_.push_back(std::move(entry));
}

void TCodeMethodChain::RemoveEntry(const MethodIdentity& id) {
  if (!id.HasCode())
    throw ECodeMethodChain(ClassName() + ".Remove: the parameter `AEvent' must be specified.");
  // Every matching entry is removed and flagged, so a Fire already walking its copy skips it.
  std::erase_if(entries_, [&](const std::shared_ptr<TEntry>& entry) {
    if (!(entry->Id == id)) return false;
    entry->Removed = true;
    return true;
  });
}

bool TCodeMethodChain::DoHandleException(const std::exception& e) {
  // The bare throw rethrows the exception being handled, which holds only because Fire calls this
  // from its catch block; without a handler the exception leaves Fire and later listeners do not
  // run.
  if (!OnException) throw;
  bool doContinue = true;
  // The handler may clear doContinue to stop the remaining listeners.
  OnException(this, e, doContinue);
  return doContinue;
}

void TCodeMethodChain::Fire() {
  // Walk a copy so that listeners may change the chain; the shared entries let the walk see
  // which listeners were removed meanwhile.
  const auto entries = entries_;
  for (const auto& entry : entries) {
    if (entry->Removed) continue;
    try {
      ExecuteOne(*entry);
    } catch (const std::exception& e) {
      if (!DoHandleException(e)) return;
    }
  }
}

void TCodeNotifyEventChain::Add(const TNotifyEvent& event) {
  auto entry = std::make_shared<TNotifyEntry>();
  entry->Id = event.Identity();
  entry->Event = event;
  AddEntry(std::move(entry));
}

void TCodeNotifyEventChain::Remove(const TNotifyEvent& event) { RemoveEntry(event.Identity()); }

void TCodeNotifyEventChain::ExecuteOne(const TEntry& entry) {
  // Every notify listener receives the chain's stored sender, not the chain itself.
  static_cast<const TNotifyEntry&>(entry).Event(sender_);
}

}  // namespace kv::editor
