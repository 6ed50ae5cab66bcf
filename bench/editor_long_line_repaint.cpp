// The editor widget repainting its whole view over one very long line (a 200 MB line of code
// with a comment begun near its start, coloured by the program's own highlighter), shown from
// the line's start and scrolled three quarters into it, beside the same repaint over an
// 80-column line that begins the same way: what a repaint costs must not grow with the line.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "editor/qt/CodeEditWidget.h"
#include "ide/BasicHightLighter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLongLine = 200u << 20;
constexpr int kRepaints = 300;

std::string MakeLine(std::size_t length) {
  std::string line = "x := \"some text\" + y; /* ";
  const std::string words = "PrintLN(counter) WHILE x < 10 DO \"text\" ENDWHILE ";
  while (line.size() < length) line += words;
  line.resize(length);
  return line;
}

// Milliseconds per repaint of the whole view.
double Repaint(kv::editor::TCodeEdit& edit) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kRepaints; ++i) (void)edit.viewport()->grab();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kRepaints;
}

void Result(const char* name, double ours, double peer) {
  std::printf("RESULT %s: ours %.3f ms; 80-column line %.3f ms; ratio %.2f\n", name, ours, peer,
              ours / peer);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kv::ide::TCodeSampleSyn highlighter;
  kv::editor::TCodeEdit shortEdit, longEdit;
  for (kv::editor::TCodeEdit* edit : {&shortEdit, &longEdit}) {
    edit->SetHighlighter(&highlighter);
    edit->SetOptions(edit->Options() &
                     ~kv::editor::eoScrollPastEol);  // scrolls as far as the line goes
    edit->resize(800, 600);
    edit->show();
  }
  QApplication::processEvents();
  shortEdit.SetText(MakeLine(80) + "\r\n");
  longEdit.SetText(MakeLine(kLongLine) + "\r\n");
  const int farColumn = int(kLongLine / 4 * 3);
  // The first paint of a text indexes its long lines; the rounds take turns so that the
  // machine's moods fall on all three alike, and the best round of each counts.
  (void)shortEdit.viewport()->grab();
  (void)longEdit.viewport()->grab();
  double best[3] = {1e300, 1e300, 1e300};
  for (int round = 0; round < 5; ++round) {
    best[0] = std::min(best[0], Repaint(shortEdit));
    longEdit.SetLeftChar(1);
    best[1] = std::min(best[1], Repaint(longEdit));
    longEdit.SetLeftChar(farColumn);
    best[2] = std::min(best[2], Repaint(longEdit));
  }
  Result("editor_long_line_repaint", best[1], best[0]);
  Result("editor_long_line_repaint_far", best[2], best[0]);
  return 0;
}
