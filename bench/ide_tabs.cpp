// Opening modules into tabs on Qt's offscreen platform: 20 files of 5,000 lines opened into
// the code window's tabs with the language highlighter and each tab painted once, and one
// 100,000-line file opened until painted; beside a QTabWidget of QPlainTextEdits with a
// QSyntaxHighlighter doing the same in the same run.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/MainU.h"
#include "platform/Registry.h"
#include "widgets/StyledPageControl.h"

using namespace kv;
using namespace kv::ide;

namespace {

// Each pass calls reset before starting the clock, so teardown from the previous pass is never
// timed, and the smallest time is kept. For example, passes of 120, 95 and 101 ms return 95. The
// 1e30 start lets the first pass always win.
double BestMs(const std::function<void()>& run, const std::function<void()>& reset, int passes) {
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    reset();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// The file is opened in binary mode so the "\r\n" endings are written byte for byte and are never
// translated. Each loop step writes two lines: an assignment whose trailing "//" comment holds a
// quoted number, and an If line. Together they give the highlighters keywords, strings and
// comments to colour.
void WriteProgram(const std::string& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  out << "Program\r\n";
  for (int i = 0; i < lines - 2; ++i)
    out << "  x := x + " << i << "  // step \"" << i
        << "\"\r\n  If x > 10 Then PrintLN(x) EndIf\r\n";
  out << "End\r\n";
}

// The peer's colouring: the same kinds of words, comments and strings by regular expressions.
class TPeerHighlighter : public QSyntaxHighlighter {
 public:
  // The three formats are set once here and reused for every block this highlighter colours.
  explicit TPeerHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
    keyword_.setFontWeight(QFont::Bold);
    comment_.setForeground(Qt::red);
    string_.setForeground(Qt::blue);
  }

 protected:
  // The order of the three passes decides overlaps, because a later setFormat overwrites an
  // earlier one. The comment format goes last, so the quoted string inside "// step \"7\"" ends up
  // in comment colour. The static expressions are built once and shared by every block and every
  // instance.
  void highlightBlock(const QString& text) override {
    static const QRegularExpression words(
        "\\b(Program|End|If|Then|Else|EndIf|While|Do|EndWhile|For|To|Procedure|Var)\\b",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression strings("\"[^\"]*\"");
    for (auto it = words.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      setFormat(int(m.capturedStart()), int(m.capturedLength()), keyword_);
    }
    for (auto it = strings.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      setFormat(int(m.capturedStart()), int(m.capturedLength()), string_);
    }
    const int comment = int(text.indexOf("//"));
    if (comment >= 0) setFormat(comment, int(text.size()) - comment, comment_);
  }

 private:
  QTextCharFormat keyword_, comment_, string_;
};

// The highlighter is parented to the document, so it is deleted along with the edit. It is
// attached before setPlainText, so the new text is coloured as it loads. Grabbing the viewport
// forces one paint, matching what oursOpen does for our editor.
void PeerOpen(QTabWidget& tabs, const std::string& path) {
  QFile file(QString::fromStdString(path));
  file.open(QIODevice::ReadOnly);
  auto* edit = new QPlainTextEdit;
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  new TPeerHighlighter(edit->document());
  edit->setPlainText(QString::fromLatin1(file.readAll()));
  tabs.addTab(edit, QString::fromStdString(path));
  tabs.setCurrentWidget(edit);
  edit->viewport()->grab();
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set only when QT_QPA_PLATFORM is empty, so a value from the caller
  // wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The temporary directory and every file written into it are removed when dir is destroyed as
  // main returns.
  QTemporaryDir dir;
  std::vector<std::string> small;
  for (int i = 0; i < 20; ++i) {
    small.push_back((dir.path() + QString("/m%1.kvr").arg(i)).toStdString());
    WriteProgram(small.back(), 5000);
  }
  const std::string large = (dir.path() + "/large.kvr").toStdString();
  WriteProgram(large, 100000);

  RegistryStore store;
  TMainFormServices services;
  services.Terminate = [] {};
  TMainForm window(store, services);
  window.resize(1000, 700);
  window.show();
  // This runs as BestMs's reset, so the events that closing queues are handled before the clock
  // starts, not during the next timed run.
  auto closeAll = [&] {
    window.CloseAllPages();
    QApplication::processEvents();
  };
  // The timed open ends only after the active editor's viewport has been painted once by grab.
  auto oursOpen = [&](const std::string& path) {
    window.OpenFile(path);
    window.ActiveEditor()->viewport()->grab();
  };

  QTabWidget tabs;
  tabs.resize(1000, 700);
  tabs.show();
  // Deleting a page widget removes its tab and shifts the others down, so index 0 is deleted until
  // none are left.
  auto peerClear = [&] {
    while (tabs.count() > 0) delete tabs.widget(0);
    QApplication::processEvents();
  };

  const double oursTabs = BestMs(
      [&] {
        for (const auto& f : small) oursOpen(f);
      },
      closeAll, 3);
  const double peerTabs = BestMs(
      [&] {
        for (const auto& f : small) PeerOpen(tabs, f);
      },
      peerClear, 3);
  // The first large pass starts with closeAll, which clears the twenty small tabs left by the
  // earlier measurement.
  const double oursLarge = BestMs([&] { oursOpen(large); }, closeAll, 3);
  const double peerLarge = BestMs([&] { PeerOpen(tabs, large); }, peerClear, 3);
  closeAll();
  peerClear();

  std::printf("20 tabs of 5,000 lines: ours %.1f ms, QTabWidget %.1f ms\n", oursTabs, peerTabs);
  std::printf("one 100,000-line file: ours %.1f ms, QTabWidget %.1f ms\n", oursLarge, peerLarge);
  // The ratio is ours divided by the peer, so a value above 1 means ours took longer. For example,
  // 300 / 200 prints 1.50.
  std::printf("RESULT ide_open_tabs: ours %.1f ms; QTabWidget+QPlainTextEdit %.1f ms; ratio %.2f\n",
              oursTabs, peerTabs, oursTabs / peerTabs);
  std::printf(
      "RESULT ide_open_large: ours %.1f ms; QTabWidget+QPlainTextEdit %.1f ms; ratio %.2f\n",
      oursLarge, peerLarge, oursLarge / peerLarge);
  return 0;
}
