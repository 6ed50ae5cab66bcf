// Measures of the toolkit-free monospaced fonts.
#include "platform/MonospaceFonts.h"

#include <algorithm>

namespace kv {

namespace {

// Proportions of the face in hundredths of an em.
constexpr int kAdvance = 60, kAscent = 85, kDescent = 30, kLine = kAscent + kDescent;

// Rounds half up: an em of 11 at 60 hundredths is (660 + 50) / 100 = 7 pixels.
int Scaled(int em, int hundredths) { return (em * hundredths + 50) / 100; }

class TMonospaceFont : public TSurfaceFont {
 public:
  explicit TMonospaceFont(const TFont& description) : TSurfaceFont(description) {
    const int h = description.Height;
    // A cell height is shrunk by 100/115 and rounded: Height 15 gives (1500 + 57) / 115 = 13
    // pixels of em.
    const int em = std::max(1, h < 0 ? -h : h > 0 ? (h * 100 + kLine / 2) / kLine : 11);
    // At least 1 keeps widths and ascents usable for tiny ems; the descent alone may round to 0
    // (em 1).
    advance_ = std::max(1, Scaled(em, kAdvance));
    metrics_.Ascent = std::max(1, Scaled(em, kAscent));
    metrics_.Descent = Scaled(em, kDescent);
    // Height is the sum of the rounded parts, not the rounded 1.15 em: em 11 gives 9 + 3 = 12.
    metrics_.Height = metrics_.Ascent + metrics_.Descent;
    metrics_.UnderlinePos = std::max(1, Scaled(em, 10));
    metrics_.StrikeOutPos = std::max(1, Scaled(em, 25));
    metrics_.LineWidth = std::max(1, Scaled(em, 6));
  }
  TFontMetrics Metrics() const override { return metrics_; }
  int Advance(char16_t) const override { return advance_; }
  // Counts UTF-16 code units, so a surrogate pair takes two advances.
  int TextWidth(std::u16string_view text) const override { return advance_ * int(text.size()); }
  bool FixedPitch() const override { return true; }

 private:
  int advance_ = 1;
  TFontMetrics metrics_;
};

}  // namespace

std::unique_ptr<TSurfaceFont> TMonospaceFonts::MakeFont(const TFont& description) const {
  return std::make_unique<TMonospaceFont>(description);
}

const TMonospaceFonts& TMonospaceFonts::Instance() {
  // A function-local static, built once on first use even when several threads call.
  static const TMonospaceFonts fonts;
  return fonts;
}

}  // namespace kv
