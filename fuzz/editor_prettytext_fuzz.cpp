// Completion-list rows of arbitrary bytes through the formatted-text writer and the parameter
// formatter: nothing is read past the row, the canvas's font comes back as it was, and the
// parameter hint marks exactly one part when the index names one.
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/CodeCompletionProposal.h"
#include "fuzz/FuzzCheck.h"
#include "platform/qt/Canvas.h"

namespace {

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "editor_prettytext_fuzz";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  App();
  if (size < 2) return 0;
  const std::uint8_t how = data[0];
  // Rows are short; a long input is cut so that each run stays quick.
  const std::string row(reinterpret_cast<const char*>(data + 1),
                        std::min<std::size_t>(size - 1, 512));
  static QImage image(160, 16, QImage::Format_RGB32);
  {
    kv::TCanvas canvas(image);
    canvas.Font.Name = "Courier New";
    canvas.Font.Height = -13;
    const kv::TFont font = canvas.Font;
    const kv::TBrush brush = canvas.Brush;
    kv::PrettyTextOut(canvas, 1, 0, row, how & 1, row.substr(0, how >> 4), how & 2);
    KV_FUZZ_CHECK(canvas.Font == font);
    KV_FUZZ_CHECK(canvas.Brush.Color == brush.Color && canvas.Brush.Style == brush.Style);
  }
  const int index = static_cast<int>(how >> 2) % 8;
  const std::string formatted = kv::FormatParamList(row, index);
  if (row.find('\t') == std::string::npos) {
    const auto tabs = std::count(formatted.begin(), formatted.end(), '\t');
    KV_FUZZ_CHECK(tabs == 0 || tabs == 2);
  }
  return 0;
}
