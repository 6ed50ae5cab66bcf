// The editor widget opening a generated 100,000-line text (a tab on every tenth line) at a
// fixed viewport and paging down to the end, rendering each page offscreen; beside
// QPlainTextEdit doing the same in the same run.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "editor/qt/CodeEditWidget.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string MakeText() {
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    if (i % 10 == 0) text += '\t';
    text += "  counter = counter + " + std::to_string(i) + "  Print(\"line\")\r\n";
  }
  return text;
}

void Result(const char* name, double ours, double peer) {
  std::printf("RESULT %s: ours %.1f ms; QPlainTextEdit %.1f ms; ratio %.2f\n", name, ours, peer,
              ours / peer);
}

}  // namespace

// Three rounds, each building fresh widgets, so every open starts from an empty editor; each
// figure is the best of the three.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string text = MakeText();
  const QString qtext = QString::fromLatin1(text.c_str());
  // 1e300 makes the first round's time the first minimum.
  double open[2] = {1e300, 1e300}, page[2] = {1e300, 1e300};
  for (int round = 0; round < 3; ++round) {
    {
      kv::editor::TCodeEdit edit;
      edit.resize(800, 600);
      edit.show();
      QApplication::processEvents();
      // The timing covers SetText plus a grab(), which renders the viewport offscreen, so painting
      // the first page counts as part of opening.
      auto t0 = Clock::now();
      edit.SetText(text);
      (void)edit.viewport()->grab();
      auto t1 = Clock::now();
      // Pages while the last line is not yet in the window; the TopLine check ends the loop if a
      // page-down no longer moves the view.
      while (edit.TopLine() + edit.LinesInWindow() <= edit.Lines().Count()) {
        const int before = edit.TopLine();
        edit.CommandProcessor(kv::editor::ecPageDown, '\0', nullptr);
        (void)edit.viewport()->grab();
        if (edit.TopLine() == before) break;
      }
      auto t2 = Clock::now();
      open[0] = std::min(open[0], Ms(t1 - t0));
      page[0] = std::min(page[0], Ms(t2 - t1));
    }
    {
      QPlainTextEdit peer;
      peer.setLineWrapMode(QPlainTextEdit::NoWrap);
      peer.resize(800, 600);
      peer.show();
      QApplication::processEvents();
      auto t0 = Clock::now();
      peer.setPlainText(qtext);
      (void)peer.viewport()->grab();
      auto t1 = Clock::now();
      QScrollBar* bar = peer.verticalScrollBar();
      // Steps by the page step until the bar reaches its maximum; setValue clamps values past the
      // end, so the last step lands on the maximum and ends the loop.
      while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        (void)peer.viewport()->grab();
      }
      auto t2 = Clock::now();
      open[1] = std::min(open[1], Ms(t1 - t0));
      page[1] = std::min(page[1], Ms(t2 - t1));
    }
  }
  Result("editor_control_open", open[0], open[1]);
  Result("editor_control_page", page[0], page[1]);
  return 0;
}
