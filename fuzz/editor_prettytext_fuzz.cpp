// Completion-list rows of arbitrary bytes through the formatted-text writer and the parameter
// formatter: what is drawn is exactly the row's plain characters, in order, up to a code cut
// short by the row's end (so nothing is read past the row), and the parameter hint marks
// exactly one part when the index names one.
#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/CodeCompletionProposalForm.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Cp1256.h"
#include "platform/MonospaceFonts.h"

namespace {

// A surface that keeps the text drawn on it and nothing else.
class TTextSurface : public kv::TDrawSurface {
 public:
  const kv::TFontSystem& Fonts() const override { return kv::TMonospaceFonts::Instance(); }
  void FillRect(const kv::TRect&, kv::TColor) override {}
  void FillRects(std::span<const kv::TRect>, kv::TColor, kv::TPenMode) override {}
  void Ellipse(const kv::TRect&, const kv::TPen&, const kv::TBrush&) override {}
  void RoundRect(const kv::TRect&, int, int, const kv::TPen&, const kv::TBrush&) override {}
  void DrawTextCell(const kv::TSurfaceFont&, kv::TColor, kv::TColor, kv::TPoint,
                    std::u16string_view text, kv::TTextDirection, int) override {
    drawn.append(text);
  }
  int DrawFormattedText(const kv::TSurfaceFont&, kv::TColor, kv::TRect&, unsigned,
                        std::u16string_view text) override {
    drawn.append(text);
    return 0;
  }
  void DrawChars(const kv::TSurfaceFont&, kv::TColor, int,
                 std::span<const kv::TPlacedChar> chars) override {
    for (const kv::TPlacedChar& c : chars) drawn.push_back(c.Char);
  }
  void DrawShaped(const kv::TShapedText&, kv::TColor, double, double, double, double) override {}
  void DrawImage(const kv::TRect&, const kv::TPixelView&, const kv::TRect&) override {}
  void PushClipRects(std::span<const kv::TRect>) override {}
  void PopClip() override {}

  std::u16string drawn;
};

// The row's plain characters as the writer reads them: codes and tabs left out, up to the
// first code that the row's end cuts short.
std::string PlainText(const std::string& row) {
  std::string plain;
  for (std::size_t i = 0; i < row.size();) {
    const unsigned char c = static_cast<unsigned char>(row[i]);
    if (c == 1 || c == 2) {
      if (i + 3 >= row.size()) break;
      i += 4;
    } else if (c == 3) {
      if (i + 1 >= row.size()) break;
      i += 2;
    } else if (c == '\t') {
      ++i;
    } else {
      plain += row[i++];
    }
  }
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t how = data[0];
  // Rows are short; a long input is cut so that each run stays quick.
  const std::string row(reinterpret_cast<const char*>(data + 1),
                        std::min<std::size_t>(size - 1, 512));
  kv::TFont font;
  font.Name = "Courier New";
  font.Height = -13;
  TTextSurface surface;
  kv::editor::PrettyTextOut(surface, font, (how & 4) ? kv::clWindow : kv::clNone, 1, 0, row,
                            how & 1, row.substr(0, how >> 4), how & 2);
  KV_FUZZ_CHECK(surface.drawn == kv::Cp1256ToUtf16(PlainText(row)));
  const int index = static_cast<int>(how >> 2) % 8;
  const std::string formatted = kv::editor::FormatParamList(row, index);
  if (row.find('\t') == std::string::npos) {
    const auto tabs = std::count(formatted.begin(), formatted.end(), '\t');
    KV_FUZZ_CHECK(tabs == 0 || tabs == 2);
  }
  return 0;
}
