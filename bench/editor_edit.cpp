// One keystroke in the middle of a 100,000-line text with the repaint of what it invalidated,
// a full window of text painted, and undo plus redo of a 10,000-line paste; beside
// QPlainTextEdit doing the same in the same run.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "editor/qt/CodeEditWidget.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// n numbered CRLF lines; the same builder makes the 100,000-line text and the 10,000-line paste.
std::string Lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "  value = value * 2 + " + std::to_string(i) + "  // step\r\n";
  return text;
}

void Result(const char* name, double ours, double peer, const char* unit) {
  std::printf("RESULT %s: ours %.3f %s; QPlainTextEdit %.3f %s; ratio %.2f\n", name, ours, unit,
              peer, unit, ours / peer);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string text = Lines(100000);
  const std::string paste = Lines(10000);
  // Keystroke and full-paint figures are means over 300 and 50 repeats; the undo-plus-redo figure
  // is a single measurement.
  constexpr int kKeys = 300, kPaints = 50;
  double key[2], full[2], undo[2];

  {
    kv::editor::TCodeEdit edit;
    edit.resize(800, 600);
    edit.show();
    edit.SetText(text);
    edit.SetCaretXY({10, 50000});
    QApplication::processEvents();
    auto t0 = Clock::now();
    for (int i = 0; i < kKeys; ++i) {
      edit.CommandProcessor(kv::editor::ecChar, 'x', nullptr);
      // Each keystroke is painted before the next is sent, so a keystroke's figure includes the
      // paint it caused.
      QApplication::processEvents();  // paints what the keystroke invalidated
    }
    key[0] = Ms(Clock::now() - t0) / kKeys;
    t0 = Clock::now();
    // repaint() paints the whole viewport at once, so each repeat paints a full window of text.
    for (int i = 0; i < kPaints; ++i) edit.viewport()->repaint();
    full[0] = Ms(Clock::now() - t0) / kPaints;
    QApplication::clipboard()->setText(QString::fromLatin1(paste.c_str()));
    // The paste happens outside the timing; only the undo of the 10,000 lines and their redo are
    // timed, together.
    edit.PasteFromClipboard();
    t0 = Clock::now();
    edit.Undo();
    edit.Redo();
    undo[0] = Ms(Clock::now() - t0);
  }
  {
    QPlainTextEdit peer;
    peer.setLineWrapMode(QPlainTextEdit::NoWrap);
    peer.resize(800, 600);
    peer.show();
    peer.setPlainText(QString::fromLatin1(text.c_str()));
    QTextCursor c(peer.document()->findBlockByNumber(49999));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 9);
    peer.setTextCursor(c);
    QApplication::processEvents();
    auto t0 = Clock::now();
    for (int i = 0; i < kKeys; ++i) {
      // One character per keystroke at the cursor, matching ecChar with 'x'.
      peer.insertPlainText(QStringLiteral("x"));
      QApplication::processEvents();
    }
    key[1] = Ms(Clock::now() - t0) / kKeys;
    t0 = Clock::now();
    for (int i = 0; i < kPaints; ++i) peer.viewport()->repaint();
    full[1] = Ms(Clock::now() - t0) / kPaints;
    peer.insertPlainText(QString::fromLatin1(paste.c_str()));
    t0 = Clock::now();
    peer.undo();
    peer.redo();
    undo[1] = Ms(Clock::now() - t0);
  }
  Result("editor_keystroke", key[0], key[1], "ms");
  Result("editor_full_paint", full[0], full[1], "ms");
  Result("editor_undo_redo", undo[0], undo[1], "ms");
  return 0;
}
