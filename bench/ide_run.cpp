// Runs from the code window on Qt's offscreen platform, with the real interpreter thread:
// how long Esc takes to end a run (the question answered Yes at once by the bench) until the
// worker has ended and F9 is enabled again, for four kinds of busy program, against a bound of
// 200 ms; 100,000 PrintLN lines into the output pane beside QPlainTextEdit::appendPlainText of
// the same lines; and replace-all over 100,000 lines of ten matches each beside a
// QTextDocument find-and-replace loop.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "bench/QtRunning.h"
#include "editor/qt/CodeEditWidget.h"
#include "ide/MainU.h"
#include "ide/OutMemo.h"
#include "lang/Interpreter.h"
#include "platform/Registry.h"
#include "widgets/ArDialogs.h"
#include "widgets/Menus.h"

using namespace kv;
using namespace kv::lang;
using namespace kv::editor;
using namespace kv::widgets;
using namespace kv::ide;

namespace {

using bench::Clock;
using bench::Ms;
using bench::Spin;
using bench::TYesAnswerer;
using bench::WriteFile;

// name is the label of the case's RESULT line, and program is the source text written to the file
// before the runs.
struct TStopCase {
  const char* name;
  const char* program;
  // Whether the run has reached the state the stop is measured in.
  std::function<bool(TMainForm&)> ready;
};

// Esc-to-stopped latency of Program: the best of Passes runs.
double StopLatency(TMainForm& window, const std::string& path, const TStopCase& c, int passes) {
  // Every case writes the same path. Closing all pages and opening it again makes the page hold
  // this case's program.
  WriteFile(path, c.program);
  window.CloseAllPages();
  window.OpenFile(path);
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    window.CompileAndRun();
    // If the run never reaches its ready state within Spin's wait, the case returns -1. That -1 is
    // printed as its latency.
    if (!Spin([&] { return c.ready(window); })) {
      std::fprintf(stderr, "%s: the run did not get going\n", c.name);
      return -1;
    }
    // Kept alive only for the stop, so the question StopCompile raises is answered during this
    // pass.
    TYesAnswerer yes;
    TMenuItem* f9 = window.MenuItem("CompileAndRunMenu");
    const auto t0 = Clock::now();
    window.StopCompile();
    // The stop counts as ended only when both hold: no run is active and the F9 menu item is
    // enabled again. Spin's result is not checked, so a timeout records the wait itself.
    Spin([&] { return !window.Running() && f9->Enabled(); });
    best = std::min(best, Ms(t0, Clock::now()));
  }
  return best;
}

// Each line holds ten "valK := old + 1; " pieces and a CR LF, so 100,000 lines give 1,000,000
// occurrences of "old".
std::string ReplaceText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    for (int k = 0; k < 10; ++k) text += "val" + std::to_string(k) + " := old + 1; ";
    text += "\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // A platform already chosen in the environment is kept; offscreen is only the fallback.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Line-buffers stdout, so each printed line appears at once even when the output goes to a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/run.kvr").toStdString();

  RegistryStore store;
  TMainFormServices services;
  services.Terminate = [] {};
  TMainForm window(store, services);
  window.resize(1000, 700);
  window.show();

  // ---- Esc until stopped ----
  auto running = [](TMainForm& w) {
    // Ready once a compiler exists, its state is Running, and the output pane has more than one
    // block, meaning the program has started printing.
    return w.Compiler() && w.Compiler()->State() == TRunState::Running &&
           w.OutMemo()->blockCount() > 1;
  };
  // The language allows 4,000 nested calls: the recursion goes to 3,990 and stays there.
  const TStopCase cases[] = {
      {"ide_stop_loop",
       "Main\r\n  PrintLN(\"go\");\r\n  i := 0;\r\n  While True Do\r\n    i := i + 1;\r\n"
       "  EndWhile\r\nEnd;\r\n",
       running},
      {"ide_stop_recursion",
       "Procedure R(n)\r\n  If n > 0 Then\r\n    Call R(n - 1);\r\n  Else\r\n    "
       "PrintLN(\"deep\");\r\n"
       "    While True Do\r\n      x := x + 1;\r\n    EndWhile\r\n  EndIf\r\nEnd\r\n"
       "Main\r\n  x := 0;\r\n  Call R(3990);\r\nEnd;\r\n",
       running},
      {"ide_stop_input", "Main\r\n  Input(x);\r\n  PrintLN(x);\r\nEnd;\r\n",
       [](TMainForm& w) { return w.OutMemo()->InputMode(); }},
      {"ide_stop_sleep", "Main\r\n  PrintLN(\"sleep\");\r\n  Sleep(100000);\r\nEnd;\r\n",
       [](TMainForm& w) { return w.OutMemo()->blockCount() > 1; }},
  };
  // Each of the four cases takes the best of 5 stops, in the order of cases, so stop[i] pairs with
  // cases[i].name.
  double stop[4];
  for (int i = 0; i < 4; ++i) stop[i] = StopLatency(window, path, cases[i], 5);

  // ---- 100,000 lines of output ----
  constexpr int kLines = 100000;
  WriteFile(path,
            "Main\r\n  i := 0;\r\n  While i < 100000 Do\r\n    PrintLN(\"line \", i);\r\n"
            "    i := i + 1;\r\n  EndWhile\r\nEnd;\r\n");
  window.CloseAllPages();
  window.OpenFile(path);
  double oursOutput = 1e30;
  // Each pass is timed from CompileAndRun to the run's end, so compiling is included along with
  // printing.
  for (int pass = 0; pass < 3; ++pass) {
    const auto t0 = Clock::now();
    window.CompileAndRun();
    if (!Spin([&] { return !window.Running(); })) {
      std::fprintf(stderr, "the output run did not end\n");
      return 1;
    }
    oursOutput = std::min(oursOutput, Ms(t0, Clock::now()));
  }
  // Printed in the summary, so a shortfall against the 100,000 lines written shows beside the
  // time.
  const int shown = window.OutMemo()->blockCount() - 1;
  QPlainTextEdit peerPane;
  peerPane.setLineWrapMode(QPlainTextEdit::NoWrap);
  peerPane.resize(800, 200);
  peerPane.show();
  double peerOutput = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    // The pane is cleared and pending events processed before the clock starts, so clearing is not
    // timed. The final processEvents inside the timed span lets the pane's updates happen.
    peerPane.clear();
    QApplication::processEvents();
    const auto t0 = Clock::now();
    for (int i = 0; i < kLines; ++i) peerPane.appendPlainText(QStringLiteral("line %1").arg(i));
    QApplication::processEvents();
    peerOutput = std::min(peerOutput, Ms(t0, Clock::now()));
  }

  // ---- replace-all ----
  const std::string text = ReplaceText(kLines);
  window.CloseAllPages();
  window.NewMenu();
  TCodeEdit* editor = window.ActiveEditor();
  // Undo is turned off and cleared before each pass, matching the peer document's
  // setUndoRedoEnabled(false).
  editor->SetMaxUndo(0);
  double oursReplace = 1e30;
  int replaced = 0;
  for (int pass = 0; pass < 3; ++pass) {
    editor->SetText(text);
    editor->ClearUndo();
    editor->SetCaretXY({1, 1});
    const auto t0 = Clock::now();
    replaced = editor->SearchReplace("old", "newer", ssoReplaceAll | ssoEntireScope);
    // grab renders the viewport, so the repaint after the replacement falls inside the measured
    // time.
    editor->viewport()->grab();
    oursReplace = std::min(oursReplace, Ms(t0, Clock::now()));
  }
  const QString peerText = QString::fromLatin1(text.data(), qsizetype(text.size()));
  double peerReplace = 1e30;
  int peerReplaced = 0;
  for (int pass = 0; pass < 3; ++pass) {
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setPlainText(peerText);
    const auto t0 = Clock::now();
    QTextCursor edit(&doc);
    // All insertions are grouped into one edit block, which Qt treats as a single operation.
    edit.beginEditBlock();
    peerReplaced = 0;
    // Each search continues from the cursor left after the previous insertion. Since "newer" holds
    // no "old", nothing is matched twice.
    for (QTextCursor found = doc.find(QStringLiteral("old")); !found.isNull();
         found = doc.find(QStringLiteral("old"), found)) {
      found.insertText(QStringLiteral("newer"));
      ++peerReplaced;
    }
    edit.endEditBlock();
    peerReplace = std::min(peerReplace, Ms(t0, Clock::now()));
  }

  std::printf("stop: loop %.1f ms, recursion %.1f ms, input %.1f ms, sleep %.1f ms\n", stop[0],
              stop[1], stop[2], stop[3]);
  std::printf("output: %d lines shown in %.1f ms; QPlainTextEdit %.1f ms\n", shown, oursOutput,
              peerOutput);
  std::printf("replace all: ours %d in %.1f ms; QTextDocument %d in %.1f ms\n", replaced,
              oursReplace, peerReplaced, peerReplace);
  // A ratio of 1 means exactly the 200 ms bound; a case that failed prints -1 and a negative
  // ratio.
  for (int i = 0; i < 4; ++i)
    std::printf("RESULT %s: ours %.1f ms; bound 200 ms; ratio %.3f\n", cases[i].name, stop[i],
                stop[i] / 200.0);
  std::printf(
      "RESULT ide_output_lines: ours %.1f ms; QPlainTextEdit::appendPlainText %.1f ms; "
      "ratio %.2f\n",
      oursOutput, peerOutput, oursOutput / peerOutput);
  std::printf(
      "RESULT ide_replace_all: ours %.1f ms; QTextDocument find+insertText %.1f ms; "
      "ratio %.2f\n",
      oursReplace, peerReplace, oursReplace / peerReplace);
  // The replaced module is dropped without the question whether to save it.
  editor->SetModified(false);
  // Closes the pages while the window and its editor still exist, before main's locals are
  // destroyed.
  window.CloseAllPages();
  return 0;
}
