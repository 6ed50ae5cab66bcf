// The completion list and the template expander. Filtering and repainting the open list per
// typed character, over the code window's 36 rows and over 10,000 rows, through real key events
// into the list; beside QCompleter over a QStringListModel of the same words, given the same
// prefixes and repainting its popup (means per keystroke). Expanding a 50-line template at line
// 50,000 of a 100,000-line text and repainting; beside QPlainTextEdit::insertPlainText of the
// same body over the same name (medians of 15 expansions).
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTextBlock>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/CodeCompletionProposal.h"
#include "editor/CodeEditAutoComplete.h"
#include "editor/qt/CodeCompletionPopup.h"
#include "editor/qt/CodeEditWidget.h"

namespace {

using Clock = std::chrono::steady_clock;
// Fractional milliseconds of a steady-clock duration, so sub-millisecond keystroke times keep
// their precision.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the times by value, so sorting leaves the caller's vector alone, and returns the element
// at size/2: for the 15 expansion times that is index 7, the true middle. The vector must not be
// empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One RESULT line per measure; the ratio is ours over the peer, so a figure below 1 means ours
// took less time.
void Result(const char* name, const char* unit, double ours, const char* peerName, double peer) {
  std::printf("RESULT %s: ours %.4f %s; %s %.4f %s; ratio %.2f\n", name, ours, unit, peerName, peer,
              unit, ours / peer);
}

// The 36 rows of the small case. OursFilter inserts each row up to its '(', and inserts rows
// without one, such as True, whole, since find returns npos and substr then keeps the whole
// string.
const char* const kBuiltIns[] = {"Print(Intem1, Item2, ...)",
                                 "PrintLN(Intem1, Item2, ...)",
                                 "Input(Var)",
                                 "True",
                                 "False",
                                 "Sin(Number): Number",
                                 "Cos(Number): Number",
                                 "Tan(Number): Number",
                                 "Cotan(Number): Number",
                                 "ArcSin(Number): Number",
                                 "ArcCos(Number): Number",
                                 "Log(Number): Number",
                                 "Exp(Number): Number",
                                 "Abs(Number): Number",
                                 "Length(String): Integer",
                                 "UpperCase(String): String",
                                 "LowerCase(String): String",
                                 "StrToInt(String): Integer",
                                 "IntToStr(Integer): String",
                                 "FloatToStr(Float): String",
                                 "StrToFloat(String): Float",
                                 "Chr(Integer ASCII Code): String[1]",
                                 "ASCII(String[1]): Integer ASCII Code",
                                 "Round(Number): Integer",
                                 "ArcTan(Number): Number",
                                 "ArcCoTan(Number): Number",
                                 "Random(Integer): Integer",
                                 "GetTickCount(0): Number",
                                 "IsInt(String): Boolean",
                                 "IsFloat(String): Boolean",
                                 "Power(Number, Number): Number",
                                 "ArcTan2(Number, Number): Number",
                                 "ShL(Integer, Integer): Integer",
                                 "ShR(Integer, Integer): Integer",
                                 "Pos(String, String): Integer",
                                 "GetChar(String, Integer): String[1]"};

// 10,000 words built from syllables, so that prefixes narrow the list step by step.
std::vector<std::string> ManyWords() {
  // Each of i's four decimal digits, lowest first, picks a syllable, so all 10,000 words differ.
  // For example, i = 123 gives the digits 3, 2, 1 and 0, hence "tu", "ri", "mo" and "ka", and the
  // row "Turimoka(Value): Number".
  const char* const syllables[] = {"ka", "mo", "ri", "tu", "se", "la", "po", "ni", "ve", "do"};
  std::vector<std::string> words;
  for (int i = 0; i < 10000; ++i) {
    std::string w;
    int n = i;
    for (int k = 0; k < 4; ++k) {
      w += syllables[n % 10];
      n /= 10;
    }
    // Capitalises the first letter; every syllable starts lower-case, so the shift always lands on
    // a capital.
    w[0] = char(w[0] - 'a' + 'A');
    words.push_back(w + "(Value): Number");
  }
  return words;
}

// The keystrokes: each word typed letter by letter (the list narrowing), then erased again.
std::vector<std::string> Prefixes(const std::vector<std::string>& typed) {
  // For example, "Po" yields "P", "Po", "P" and "". A word of n letters gives 2n keystrokes ending
  // at the empty prefix, so each next word starts from the full list and neighbouring entries
  // differ by one character, which SendKey relies on.
  std::vector<std::string> prefixes;
  for (const std::string& word : typed) {
    for (std::size_t n = 1; n <= word.size(); ++n) prefixes.push_back(word.substr(0, n));
    for (std::size_t n = word.size(); n-- > 0;) prefixes.push_back(word.substr(0, n));
  }
  return prefixes;
}

// Turns one step of the prefix list into one key press. A shorter next prefix is a single
// Backspace; otherwise the last character of next is typed. Only one-character differences are
// handled.
void SendKey(QWidget* w, const std::string& previous, const std::string& next) {
  if (next.size() < previous.size()) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(w, &e);
    return;
  }
  const char c = next.back();
  // Letters map to Qt's Key_A to Key_Z whatever their case, with Shift added for capitals. Other
  // characters, such as the 2 of ArcTan2, keep their character code, which Qt's key codes for
  // digits share.
  const int key = (c >= 'a' && c <= 'z')   ? Qt::Key_A + (c - 'a')
                  : (c >= 'A' && c <= 'Z') ? Qt::Key_A + (c - 'A')
                                           : c;
  QKeyEvent e(QEvent::KeyPress, key, (c >= 'A' && c <= 'Z') ? Qt::ShiftModifier : Qt::NoModifier,
              QString(QChar::fromLatin1(c)));
  QApplication::sendEvent(w, &e);
}

// Ours: the list open, each keystroke sent to it, the rows repainted.
double OursFilter(const std::vector<std::string>& rows, const std::vector<std::string>& prefixes,
                  int rounds) {
  // The list is filled and opened before the clock starts; each row is shown in full and inserts
  // the text before its '('.
  kv::editor::TCodeCompletionProposal list(nullptr, kv::editor::TCodeCompletionPopup::Maker());
  list.SetOptions(kv::editor::scoLimitToMatchedText | kv::editor::scoUseInsertList |
                  kv::editor::scoEndCharCompletion);
  for (const std::string& r : rows) list.AddItem(r, r.substr(0, r.find('(')));
  list.ResetAssignedList();
  list.Execute("", 100, 100, kv::editor::ctCode);
  QWidget* form = kv::editor::TCodeCompletionPopup::Of(list.Form());
  // Lets the opened list paint once outside the timing, so the first measured keystroke does not
  // pay for the initial paint.
  QApplication::processEvents();
  const auto t0 = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    std::string previous;
    for (const std::string& p : prefixes) {
      // Keys go straight to the list's form, not to an editor, so only filtering and its repaint
      // are timed.
      SendKey(form, previous, p);
      QApplication::processEvents();  // paints what the keystroke changed
      previous = p;
    }
  }
  // Mean per keystroke. For the 36-row case, 20 rounds of 68 keystrokes (34 letters typed, then
  // erased) give 1,360.
  const double ms = Ms(Clock::now() - t0) / double(rounds * prefixes.size());
  // A list that closed would take the later keystrokes without showing rows, so the run is
  // reported on stderr.
  if (!form->isVisible()) std::fprintf(stderr, "the list closed during the run\n");
  return ms;
}

// The peer: a completer over the same words, its prefix set per keystroke, its popup repainted.
// Both sides paint what a keystroke changed by processing the pending events.
double PeerFilter(const std::vector<std::string>& rows, const std::vector<std::string>& prefixes,
                  int rounds) {
  QStringList words;
  for (const std::string& r : rows) words << QString::fromLatin1(r.c_str());
  QStringListModel model(words);
  QLineEdit edit;
  // The edit and the popup rectangle are fixed at 262 by 20, and the popup shows at most 8 rows,
  // so every keystroke repaints an area of the same size.
  edit.resize(262, 20);
  edit.show();
  QCompleter completer(&model);
  completer.setCaseSensitivity(Qt::CaseInsensitive);
  completer.setMaxVisibleItems(8);
  completer.setWidget(&edit);
  // An empty prefix followed by complete() opens the popup over all words before the timing
  // starts, as ours is opened with "".
  completer.setCompletionPrefix(QString());
  completer.complete(QRect(0, 0, 262, 20));
  QApplication::processEvents();
  const auto t0 = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& p : prefixes) {
      // Per keystroke, the prefix is set and complete() is called again, which refilters
      // case-insensitively and shows the popup; selecting row 0 gives the popup a current item to
      // paint.
      completer.setCompletionPrefix(QString::fromLatin1(p.c_str()));
      completer.complete(QRect(0, 0, 262, 20));
      completer.popup()->setCurrentIndex(completer.completionModel()->index(0, 0));
      QApplication::processEvents();
    }
  }
  // Same divisor as OursFilter, so both figures are means per keystroke.
  return Ms(Clock::now() - t0) / double(rounds * prefixes.size());
}

// 100,000 CRLF lines, each numbered so that no two are alike.
std::string BigText() {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "  PrintLN(\"line\", " + std::to_string(i) + ");\r\n";
  return text;
}

std::string TemplateBody() {
  std::string body;
  for (int i = 0; i < 50; ++i)
    body +=
        i == 25 ? "  x := |0;\r\n" : "  PrintLN(\"template line " + std::to_string(i) + "\");\r\n";
  return body;
}

double OursExpand(const std::string& text, const std::string& body, int rounds) {
  kv::editor::TCodeEdit edit;
  edit.resize(800, 600);
  edit.show();
  edit.SetText(text);
  kv::editor::TCodeAutoComplete complete;
  // One entry headed by the name big, which is the word typed before each expansion.
  complete.AutoCompleteList().SetText("[big | fifty lines]\r\n" + body);
  complete.SetEditor(&edit);
  QApplication::processEvents();
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    edit.SetCaretXY({1, 50000});
    edit.CommandProcessor(kv::editor::ecChar, 'b', nullptr);
    edit.CommandProcessor(kv::editor::ecChar, 'i', nullptr);
    edit.CommandProcessor(kv::editor::ecChar, 'g', nullptr);
    // Repaints after typing and outside the timing, so the timed span is the expansion and the
    // repaint it causes.
    edit.viewport()->repaint();
    const auto t0 = Clock::now();
    edit.CommandProcessor(kv::editor::ecAutoCompletion, '\0', nullptr);
    edit.viewport()->repaint();
    times.push_back(Ms(Clock::now() - t0));
    // 100,049 is the 100,000 lines plus the 49 line breaks inside the 50-line body; the peer chops
    // the body's final newline so that it inserts the same count.
    if (edit.Lines().Count() != 100049) std::fprintf(stderr, "the template did not expand\n");
    // Two undos per round, as in the peer; the next round's line-count check reports it if the
    // text did not return to its starting state.
    edit.Undo();
    edit.Undo();
  }
  return Median(times);
}

double PeerExpand(const std::string& text, const std::string& body, int rounds) {
  QPlainTextEdit peer;
  peer.setLineWrapMode(QPlainTextEdit::NoWrap);
  peer.resize(800, 600);
  peer.show();
  // QPlainTextEdit splits blocks on "\n", so CRLF becomes LF in both the text and the insert.
  peer.setPlainText(
      QString::fromLatin1(text.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  QString insert =
      QString::fromLatin1(body.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // chop(1) drops the final newline and the '|' is removed, leaving 50 lines joined by 49 breaks.
  insert.chop(1);
  insert.remove(insert.indexOf('|'), 1);
  QApplication::processEvents();
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    // A cursor made from a block sits at its start. "big" is typed there and then selected
    // backwards with KeepAnchor, so insertPlainText replaces the typed name, as the expansion
    // does.
    QTextCursor c(peer.document()->findBlockByNumber(49999));
    c.insertText(QStringLiteral("big"));
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
    peer.setTextCursor(c);
    peer.viewport()->repaint();
    const auto t0 = Clock::now();
    peer.insertPlainText(insert);
    peer.viewport()->repaint();
    times.push_back(Ms(Clock::now() - t0));
    // Two undos: one for the insert and one for the typed "big".
    peer.undo();
    peer.undo();
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is built, because the platform plugin is chosen at construction;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const std::vector<std::string> builtIns(std::begin(kBuiltIns), std::end(kBuiltIns));
  const std::vector<std::string> prefixes36 =
      Prefixes({"Power", "ArcTan2", "StrToFloat", "GetChar", "Print"});
  // Ours runs first in each pair with the same prefixes. The 10,000-row case takes 3 rounds of 36
  // keystrokes (3 six-letter words typed, then erased).
  const double ours36 = OursFilter(builtIns, prefixes36, 20);
  const double peer36 = PeerFilter(builtIns, prefixes36, 20);

  const std::vector<std::string> many = ManyWords();
  const std::vector<std::string> prefixes10k = Prefixes({"Kamori", "Dovedo", "Setula"});
  const double ours10k = OursFilter(many, prefixes10k, 3);
  const double peer10k = PeerFilter(many, prefixes10k, 3);

  const std::string text = BigText();
  const std::string body = TemplateBody();
  const double oursExpand = OursExpand(text, body, 15);
  const double peerExpand = PeerExpand(text, body, 15);

  // The RESULT lines come last, after any stderr warnings from the runs.
  Result("completion_filter", "ms", ours36, "QCompleter", peer36);
  Result("completion_filter_10k", "ms", ours10k, "QCompleter", peer10k);
  Result("template_expand", "ms", oursExpand, "QPlainTextEdit", peerExpand);
  return 0;
}
