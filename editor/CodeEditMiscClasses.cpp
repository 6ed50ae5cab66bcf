// Common editor classes; see the header.
#include "editor/CodeEditMiscClasses.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "editor/CodeEditMiscProcs.h"
#include "platform/Cp1256.h"

namespace kv {

// ---- TCodeSelectedColor -----------------------------------------------------------------

void TCodeSelectedColor::Assign(const TPersistent* Source) {
  const auto* src = dynamic_cast<const TCodeSelectedColor*>(Source);
  if (!src) return TPersistent::Assign(Source);
  background_ = src->background_;
  foreground_ = src->foreground_;
  OnChange(this);
}

void TCodeSelectedColor::SetBackground(TColor Value) {
  if (Store(background_, Value)) OnChange(this);
}

void TCodeSelectedColor::SetForeground(TColor Value) {
  if (Store(foreground_, Value)) OnChange(this);
}

// ---- TCodeGutter ------------------------------------------------------------------------

TCodeGutter::TCodeGutter() {
  font_.Name = "Terminal";
  font_.SetSize(8);
  font_.Style = 0;
}

void TCodeGutter::Changed() { OnChange(this); }

void TCodeGutter::SetFont(const TFont& Value) {
  if (Store(font_, Value)) Changed();
}

void TCodeGutter::Assign(const TPersistent* Source) {
  const auto* src = dynamic_cast<const TCodeGutter*>(Source);
  if (!src) return TPersistent::Assign(Source);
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

void TCodeGutter::SetColor(TColor Value) {
  if (Store(color_, Value)) Changed();
}
void TCodeGutter::SetWidth(int Value) {
  if (Store(width_, Value)) Changed();
}
void TCodeGutter::SetShowLineNumbers(bool Value) {
  if (Store(showLineNumbers_, Value)) Changed();
}
void TCodeGutter::SetDigitCount(int Value) {
  Value = std::clamp(Value, 2, 12);
  if (Store(digitCount_, Value)) {
    autoSizeDigitCount_ = digitCount_;
    Changed();
  }
}
void TCodeGutter::SetLeadingZeros(bool Value) {
  if (Store(leadingZeros_, Value)) Changed();
}
void TCodeGutter::SetZeroStart(bool Value) {
  if (Store(zeroStart_, Value)) Changed();
}
void TCodeGutter::SetLeftOffset(int Value) {
  if (Store(leftOffset_, std::max(Value, 0))) Changed();
}
void TCodeGutter::SetRightOffset(int Value) {
  if (Store(rightOffset_, std::max(Value, 0))) Changed();
}
void TCodeGutter::SetCursor(int Value) {
  if (Store(cursor_, Value)) Changed();
}
void TCodeGutter::SetVisible(bool Value) {
  if (Store(visible_, Value)) Changed();
}
void TCodeGutter::SetUseFontStyle(bool Value) {
  if (Store(useFontStyle_, Value)) Changed();
}
void TCodeGutter::SetAutoSize(bool Value) {
  if (Store(autoSize_, Value)) Changed();
}

void TCodeGutter::AutoSizeDigitCount(int LinesCount) {
  if (visible_ && autoSize_ && showLineNumbers_) {
    long long n = zeroStart_ ? static_cast<long long>(LinesCount) - 1 : LinesCount;
    if (n < 0) n = -n;
    int digits = 1;
    while (n >= 10) {
      n /= 10;
      ++digits;
    }
    digits = std::max(digits, digitCount_);
    if (Store(autoSizeDigitCount_, digits)) Changed();
  } else {
    autoSizeDigitCount_ = digitCount_;
  }
}

std::string TCodeGutter::FormatLineNumber(int Line) const {
  const long long number = zeroStart_ ? static_cast<long long>(Line) - 1 : Line;
  std::string digits = std::to_string(number);
  const std::size_t width = static_cast<std::size_t>(autoSizeDigitCount_);
  if (digits.size() >= width) return digits;
  // Blanks before the number become zeros; a minus sign stays where it stands ("00-1").
  return std::string(width - digits.size(), leadingZeros_ ? '0' : ' ') + digits;
}

int TCodeGutter::RealGutterWidth(int CharWidth) const {
  if (!visible_) return 0;
  if (showLineNumbers_) return leftOffset_ + rightOffset_ + autoSizeDigitCount_ * CharWidth + 2;
  return width_;
}

// ---- Method chains ----------------------------------------------------------------------

void TCodeMethodChain::AddEntry(std::shared_ptr<TEntry> Entry) {
  if (!Entry->Id.HasCode())
    throw ECodeMethodChain(ClassName() + ".Entry : the parameter `AEvent' must be specified.");
  entries_.push_back(std::move(Entry));
}

void TCodeMethodChain::RemoveEntry(const MethodIdentity& Id) {
  if (!Id.HasCode())
    throw ECodeMethodChain(ClassName() + ".Remove: the parameter `AEvent' must be specified.");
  std::erase_if(entries_, [&](const std::shared_ptr<TEntry>& entry) {
    if (!(entry->Id == Id)) return false;
    entry->Removed = true;
    return true;
  });
}

bool TCodeMethodChain::DoHandleException(const std::exception& E) {
  if (!OnException) throw;
  bool doContinue = true;
  OnException(this, E, doContinue);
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

void TCodeNotifyEventChain::Add(const TNotifyEvent& Event) {
  auto entry = std::make_shared<TNotifyEntry>();
  entry->Id = Event.Identity();
  entry->Event = Event;
  AddEntry(std::move(entry));
}

void TCodeNotifyEventChain::Remove(const TNotifyEvent& Event) { RemoveEntry(Event.Identity()); }

void TCodeNotifyEventChain::ExecuteOne(const TEntry& Entry) {
  static_cast<const TNotifyEntry&>(Entry).Event(sender_);
}

}  // namespace kv
