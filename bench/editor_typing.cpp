// A 100,000-line program coloured by the language highlighter: opening and colouring it, typing
// 1,000 characters through real key events (command, rescan, repaint of what changed), and
// typing "/*" on line 1 so that the colouring runs to the end; beside QPlainTextEdit with a
// QSyntaxHighlighter for the same words doing the same in the same run.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "editor/qt/CodeEditWidget.h"
#include "ide/BasicHightLighter.h"

namespace {

using Clock = std::chrono::steady_clock;
// Returns milliseconds as a double, so per-key times well under one millisecond keep their
// fraction.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Builds 100,000 lines: "Main", 99,998 body lines cycling through five shapes, and "End", each
// with CR LF. Only the While line varies, by embedding i, so lines are not all identical.
std::string Program() {
  std::string text = "Main\r\n";
  for (int i = 0; i < 99998; ++i) {
    switch (i % 5) {
      case 0:
        text += "  While n < " + std::to_string(i) + " Do\r\n";
        break;
      case 1:
        text += "    PrintLn(\"step\", IntToStr(n)) // count\r\n";
        break;
      case 2:
        text += "    n = n + Abs(x) / 2\r\n";
        break;
      case 3:
        text += "  EndWhile\r\n";
        break;
      default:
        text += "  If n > 3 Then Call Move(n) EndIf\r\n";
        break;
    }
  }
  return text + "End\r\n";
}

// The peer's colouring: the same words, strings and both comment kinds.
class TPeerHighlighter : public QSyntaxHighlighter {
 public:
  // The keyword list matches whole words in any case, so "While" and "WHILE" both match. The
  // string pattern makes the closing quote optional, so an unclosed string colours to the line's
  // end.
  explicit TPeerHighlighter(QTextDocument* d)
      : QSyntaxHighlighter(d),
        words_(
            QStringLiteral(
                "\\b(IF|DO|END|CALL|MAIN|BREAK|ENDIF|ELSE|THEN|WHILE|INCLUDE|UNTIL|ENDWHILE|RESULT|"
                "FUNCTION|PROCEDURE|AND|ABS|BEEP|CHR|OR|CLS|LOG|TAN|COS|SHL|ASCII|SIN|FALSE|SHR|"
                "EXP|"
                "NOT|POS|COTAN|SLEEP|ARCTAN|ARCCOS|GETCHAR|TRUE|ARCSIN|RANDOM|LENGTH|ISINT|ROUND|"
                "ARCCOTAN|PRINT|POWER|INPUT|ISFLOAT|LOWERCASE|PRINTLN|UPPERCASE|INTTOSTR|STRTOINT|"
                "STRTOFLOAT|FLOATTOSTR|GETTICKCOUNT)\\b"),
            QRegularExpression::CaseInsensitiveOption),
        strings_(QStringLiteral("\"[^\"]*\"?")) {}

 protected:
  // The order is kept: each setFormat overwrites what an earlier one set, so comments, coloured
  // last, win over keywords and strings inside them.
  void highlightBlock(const QString& text) override {
    for (auto it = words_.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      setFormat(int(m.capturedStart()), int(m.capturedLength()), Qt::blue);
    }
    for (auto it = strings_.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      setFormat(int(m.capturedStart()), int(m.capturedLength()), Qt::darkBlue);
    }
    const int line = text.indexOf(QStringLiteral("//"));
    if (line >= 0) setFormat(line, int(text.size()) - line, Qt::red);
    setCurrentBlockState(0);
    int start = previousBlockState() == 1 ? 0 : int(text.indexOf(QStringLiteral("/*")));
    while (start >= 0) {
      const int end = int(text.indexOf(QStringLiteral("*/"), start));
      if (end < 0) {
        setCurrentBlockState(1);
        setFormat(start, int(text.size()) - start, Qt::red);
        break;
      }
      setFormat(start, end + 2 - start, Qt::red);
      start = int(text.indexOf(QStringLiteral("/*"), end + 2));
    }
  }

 private:
  QRegularExpression words_, strings_;
};

// Sends only a key press, straight to the widget rather than through focus. Letters a to z map to
// Qt::Key_A onward and anything else goes as Key_Space, while the event's text carries the real
// character.
void Type(QWidget* w, char c) {
  const QString s(QChar::fromLatin1(c));
  QKeyEvent e(QEvent::KeyPress, c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : Qt::Key_Space,
              Qt::NoModifier, s);
  QApplication::sendEvent(w, &e);
}

// A ratio below 1 means the editor was faster than the peer.
void Result(const char* name, double ours, double peer) {
  std::printf("RESULT %s: ours %.3f ms; QPlainTextEdit %.3f ms; ratio %.2f\n", name, ours, peer,
              ours / peer);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is made, since the platform plugin is chosen at its
  // construction.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string text = Program();
  constexpr int kKeys = 1000;
  // In each pair, index 0 is the editor and index 1 is QPlainTextEdit.
  double open[2], key[2], comment[2];
  {
    kv::ide::TCodeSampleSyn syn;
    kv::editor::TCodeEdit edit;
    edit.resize(800, 600);
    edit.show();
    // Lets the first show and paint finish before the clock starts, so they are not counted in the
    // open time.
    QApplication::processEvents();
    auto t0 = Clock::now();
    edit.SetHighlighter(&syn);
    edit.SetText(text);
    // repaint paints at once, so the measured time includes drawing the visible lines and not only
    // colouring them.
    edit.viewport()->repaint();
    open[0] = Ms(Clock::now() - t0);
    edit.SetCaretXY({3, 50000});
    edit.setFocus();
    t0 = Clock::now();
    for (int i = 0; i < kKeys; ++i) {
      // Cycles through the eight characters of "while x ", so 1,000 keys type that word pair 125
      // times.
      Type(&edit, "while x "[i % 8]);
      QApplication::processEvents();  // paints what the keystroke invalidated
    }
    key[0] = Ms(Clock::now() - t0) / kKeys;
    edit.SetCaretXY({1, 1});
    t0 = Clock::now();
    // Types the two characters as editor commands rather than key events, then one repaint shows
    // the recoloured view.
    edit.CommandProcessor(kv::editor::ecChar, '/', nullptr);
    edit.CommandProcessor(kv::editor::ecChar, '*', nullptr);
    edit.viewport()->repaint();
    comment[0] = Ms(Clock::now() - t0);
    edit.SetHighlighter(nullptr);
  }
  {
    QPlainTextEdit peer;
    peer.setLineWrapMode(QPlainTextEdit::NoWrap);
    peer.resize(800, 600);
    peer.show();
    QApplication::processEvents();
    auto t0 = Clock::now();
    // The text is ASCII, so the Latin-1 conversion keeps every character. The highlighter is
    // attached after the text is set, and rehighlight colours every block once.
    peer.setPlainText(QString::fromLatin1(text.c_str()));
    TPeerHighlighter hl(peer.document());
    hl.rehighlight();
    peer.viewport()->repaint();
    open[1] = Ms(Clock::now() - t0);
    QTextCursor c(peer.document()->findBlockByNumber(49999));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    peer.setTextCursor(c);
    peer.setFocus();
    t0 = Clock::now();
    for (int i = 0; i < kKeys; ++i) {
      Type(&peer, "while x "[i % 8]);
      QApplication::processEvents();
    }
    key[1] = Ms(Clock::now() - t0) / kKeys;
    peer.moveCursor(QTextCursor::Start);
    t0 = Clock::now();
    Type(&peer, '/');
    peer.insertPlainText(QStringLiteral("*"));
    peer.viewport()->repaint();
    comment[1] = Ms(Clock::now() - t0);
  }
  Result("editor_typing_open", open[0], open[1]);
  Result("editor_typing_key", key[0], key[1]);
  Result("editor_comment_recolour", comment[0], comment[1]);
  return 0;
}
