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
  FBG = src->FBG;
  FFG = src->FFG;
  OnChange(this);
}

void TCodeSelectedColor::SetBackground(TColor Value) {
  if (Store(FBG, Value)) OnChange(this);
}

void TCodeSelectedColor::SetForeground(TColor Value) {
  if (Store(FFG, Value)) OnChange(this);
}

// ---- TCodeGutter ------------------------------------------------------------------------

TCodeGutter::TCodeGutter() {
  FFont.Name = "Terminal";
  FFont.SetSize(8);
  FFont.Style = 0;
}

void TCodeGutter::Changed() { OnChange(this); }

void TCodeGutter::SetFont(const TFont& Value) {
  if (Store(FFont, Value)) Changed();
}

void TCodeGutter::Assign(const TPersistent* Source) {
  const auto* src = dynamic_cast<const TCodeGutter*>(Source);
  if (!src) return TPersistent::Assign(Source);
  FFont = src->FFont;
  FColor = src->FColor;
  FWidth = src->FWidth;
  FShowLineNumbers = src->FShowLineNumbers;
  FDigitCount = src->FDigitCount;
  FAutoSizeDigitCount = src->FAutoSizeDigitCount;
  FLeadingZeros = src->FLeadingZeros;
  FZeroStart = src->FZeroStart;
  FLeftOffset = src->FLeftOffset;
  FRightOffset = src->FRightOffset;
  FCursor = src->FCursor;
  FVisible = src->FVisible;
  FUseFontStyle = src->FUseFontStyle;
  FAutoSize = src->FAutoSize;
  Changed();
}

void TCodeGutter::SetColor(TColor Value) {
  if (Store(FColor, Value)) Changed();
}
void TCodeGutter::SetWidth(int Value) {
  if (Store(FWidth, Value)) Changed();
}
void TCodeGutter::SetShowLineNumbers(bool Value) {
  if (Store(FShowLineNumbers, Value)) Changed();
}
void TCodeGutter::SetDigitCount(int Value) {
  Value = std::clamp(Value, 2, 12);
  if (Store(FDigitCount, Value)) {
    FAutoSizeDigitCount = FDigitCount;
    Changed();
  }
}
void TCodeGutter::SetLeadingZeros(bool Value) {
  if (Store(FLeadingZeros, Value)) Changed();
}
void TCodeGutter::SetZeroStart(bool Value) {
  if (Store(FZeroStart, Value)) Changed();
}
void TCodeGutter::SetLeftOffset(int Value) {
  if (Store(FLeftOffset, std::max(Value, 0))) Changed();
}
void TCodeGutter::SetRightOffset(int Value) {
  if (Store(FRightOffset, std::max(Value, 0))) Changed();
}
void TCodeGutter::SetCursor(int Value) {
  if (Store(FCursor, Value)) Changed();
}
void TCodeGutter::SetVisible(bool Value) {
  if (Store(FVisible, Value)) Changed();
}
void TCodeGutter::SetUseFontStyle(bool Value) {
  if (Store(FUseFontStyle, Value)) Changed();
}
void TCodeGutter::SetAutoSize(bool Value) {
  if (Store(FAutoSize, Value)) Changed();
}

void TCodeGutter::AutoSizeDigitCount(int LinesCount) {
  if (FVisible && FAutoSize && FShowLineNumbers) {
    long long n = FZeroStart ? static_cast<long long>(LinesCount) - 1 : LinesCount;
    if (n < 0) n = -n;
    int digits = 1;
    while (n >= 10) {
      n /= 10;
      ++digits;
    }
    digits = std::max(digits, FDigitCount);
    if (Store(FAutoSizeDigitCount, digits)) Changed();
  } else {
    FAutoSizeDigitCount = FDigitCount;
  }
}

std::string TCodeGutter::FormatLineNumber(int Line) const {
  const long long number = FZeroStart ? static_cast<long long>(Line) - 1 : Line;
  std::string digits = std::to_string(number);
  const std::size_t width = static_cast<std::size_t>(FAutoSizeDigitCount);
  if (digits.size() >= width) return digits;
  // Blanks before the number become zeros; a minus sign stays where it stands ("00-1").
  return std::string(width - digits.size(), FLeadingZeros ? '0' : ' ') + digits;
}

int TCodeGutter::RealGutterWidth(int CharWidth) const {
  if (!FVisible) return 0;
  if (FShowLineNumbers) return FLeftOffset + FRightOffset + FAutoSizeDigitCount * CharWidth + 2;
  return FWidth;
}

// ---- Method chains ----------------------------------------------------------------------

void TCodeMethodChain::AddEntry(std::shared_ptr<TEntry> Entry) {
  if (!Entry->Id.HasCode())
    throw ECodeMethodChain(ClassName() + ".Entry : the parameter `AEvent' must be specified.");
  FEntries.push_back(std::move(Entry));
}

void TCodeMethodChain::RemoveEntry(const MethodIdentity& Id) {
  if (!Id.HasCode())
    throw ECodeMethodChain(ClassName() + ".Remove: the parameter `AEvent' must be specified.");
  std::erase_if(FEntries, [&](const std::shared_ptr<TEntry>& entry) {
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
  const auto entries = FEntries;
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
  static_cast<const TNotifyEntry&>(Entry).Event(FSender);
}

}  // namespace kv
