// The code window on a real event loop: tabs, files, the go-to list, the status bar, the
// error line, the read-only switch, shortcuts, bookmarks and closing.
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include "editor/CodeEditPrint.h"
#include "editor/qt/CodeEditWidget.h"
#include "ide/BasicHightLighter.h"
#include "ide/EditorFrameU.h"
#include "ide/FolderList.h"
#include "ide/tests/IdeTestSupport.h"
#include "platform/Cp1256.h"
#include "platform/tests/WithoutFileOverride.h"
#include "widgets/StyledMenu.h"

namespace kv::ide::test {
using namespace kv::editor;
using namespace kv::widgets;
using namespace kv::test;

namespace {

namespace fs = std::filesystem;

std::string Ar(const char* utf8) { return Utf8ToCp1256(utf8); }

// Qt's warnings while it lives.
class TWarnings {
 public:
  TWarnings() {
    std::lock_guard lock(mutex_);
    current_ = this;
    previous_ = qInstallMessageHandler(&Record);
  }
  ~TWarnings() {
    std::lock_guard lock(mutex_);
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  TWarnings(const TWarnings&) = delete;
  TWarnings& operator=(const TWarnings&) = delete;
  long Count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return std::count(texts_.begin(), texts_.end(), text);
  }

 private:
  static void Record(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(mutex_);
    if (current_ && type == QtWarningMsg) current_->texts_.push_back(message.toStdString());
  }
  static inline std::mutex mutex_;
  static inline TWarnings* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  std::vector<std::string> texts_;
};

TEST_F(IdeWindowTest, TabsAreNamedAndTheGoToListFollows) {
  const std::string prog = NewFile("prog.kvr");
  window_->NewMenu();
  window_->NewMenu();
  EXPECT_EQ(Title(), "");  // New leaves the caption
  ASSERT_TRUE(window_->OpenFile(prog));
  window_->NewMenu();
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"Unit1", "Unit2", "prog.kvr", "Unit3"}));
  EXPECT_EQ(GoToCaptions(), TabCaptions());
  EXPECT_EQ(CheckedGoTo(), 3);
  EXPECT_EQ(Title(), prog);  // still the opened file's path

  // Re-opening, also by another spelling of the same file, only activates its tab.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_.path().toStdString());
  EXPECT_TRUE(window_->OpenFile("./prog.kvr"));
  fs::current_path(cwd);
  fs::create_symlink(prog, Path("link.kvr"));
  EXPECT_TRUE(window_->OpenFile(Path("link.kvr")));
  EXPECT_EQ(window_->PageCount(), 4);
  EXPECT_EQ(window_->PageControl1()->ActivePageIndex(), 2);
  EXPECT_EQ(CheckedGoTo(), 2);
  EXPECT_EQ(Title(), prog);

  // A file of the same name in another folder gets a tab of its own.
  fs::create_directory(Path("sub"));
  const std::string other = NewFile("sub/prog.kvr");
  EXPECT_TRUE(window_->OpenFile(other));
  EXPECT_EQ(window_->PageCount(), 5);

  // Failed opens make no tab and use up no unit number.
  answers_.Answer({"OK", "OK"});
  EXPECT_FALSE(window_->OpenFile(Path("missing.kvr")));
  EXPECT_FALSE(window_->OpenFile(Path("sub")));
  EXPECT_EQ(answers_.Messages().size(), 2u);
  EXPECT_EQ(window_->PageCount(), 5);
  window_->NewMenu();
  EXPECT_EQ(TabCaptions().back(), "Unit4");

  // The go-to list activates by index.
  window_->MenuItem("N34")->Items(1)->Action()->trigger();
  EXPECT_EQ(window_->PageControl1()->ActivePageIndex(), 1);
  EXPECT_EQ(CheckedGoTo(), 1);
}

TEST_F(IdeWindowTest, AnyBytesLoad) {
  using namespace std::string_literals;
  std::string bytes = "first\r\nzero\0byte\nmixed\rlast without break"s;
  for (int c = 128; c < 256; ++c) bytes += char(c);
  const std::string file = NewFile("bytes.kvr", bytes);
  answers_.Answer({"OK"});  // the NUL byte is warned of
  ASSERT_TRUE(window_->OpenFile(file));
  EXPECT_GE(window_->ActiveEditor()->Lines().GetCount(), 3);
}

// A NUL byte ends a line in the line store, so saving turns it into a line end: opening such a
// file warns of it, naming the file, once; other files open without a word.
TEST_F(IdeWindowTest, OpeningAFileWithNulBytesWarnsThatSavingChangesThem) {
  window_->show();
  ASSERT_TRUE(window_->OpenFile(NewFile("plain.kvr")));  // the answerer fails on any question
  // The NUL lies past the first block the check reads.
  const std::string file = NewFile("nul.kvr", std::string(70000, 'x') + '\0' + "y\r\n");
  QString caption;
  answers_.WhileShown = [&] { caption = QApplication::activeModalWidget()->windowTitle(); };
  answers_.Answer({"OK"});
  ASSERT_TRUE(window_->OpenFile(file));
  ASSERT_EQ(answers_.Messages().size(), 1u);
  EXPECT_EQ(caption.toStdString(), "تحذير. ");
  const QStringList lines = QString::fromStdString(answers_.Messages()[0]).split(u'\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].toStdString(), kArNulBytes);
  EXPECT_TRUE(lines[1].contains(QString::fromStdString(file)));
  EXPECT_TRUE(lines[2].contains(QString::fromUtf8(kArNulBytesSaved)));
  EXPECT_EQ(window_->PageCount(), 2);
  EXPECT_EQ(window_->ActiveFrame()->FileName(), file);
  ASSERT_TRUE(window_->OpenFile(file));  // its tab comes forward, without a second word
  EXPECT_EQ(answers_.Messages().size(), 1u);
}

TEST_F(IdeWindowTest, ADropOpensTheFirstTwentyOneFilesInOrder) {
  window_->show();
  QList<QUrl> urls;
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    const std::string name = "f" + std::to_string(i) + ".kvr";
    urls << QUrl::fromLocalFile(QString::fromStdString(NewFile(name)));
    names.push_back(name);
  }
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  // A drop goes where the drag entered.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  delete mime;
  names.resize(21);
  EXPECT_EQ(TabCaptions(), names);
}

// A dropped file opens by the name the file system gives it, bytes whether or not they are UTF-8:
// the drop's URL carries them escaped.
TEST_F(IdeWindowTest, ADroppedFileOpensByItsNamesBytes) {
  window_->show();
  const std::vector<std::string> names = {"bad_\xff.kvr", "Тест.kvr", "a b.kvr", "100%.kvr"};
  QList<QUrl> urls;
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    // The name's bytes as they stand: not through a Unicode string, which has no "\xff".
    paths.push_back(dir_.path().toStdString() + "/" + name);
    WriteFile(paths.back(), "Main\r\nEnd;\r\n");
    urls << QUrl::fromEncoded("file://" +
                              QByteArray::fromStdString(paths.back()).toPercentEncoding("/"));
  }
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  delete mime;
  ASSERT_EQ(window_->PageCount(), int(names.size()));
  for (int i = 0; i < int(names.size()); ++i) {
    SCOPED_TRACE(names[std::size_t(i)]);
    EXPECT_EQ(window_->Frame(i)->FileName(), paths[std::size_t(i)]);
    EXPECT_EQ(window_->Frame(i)->CodeEditor()->LineText(1), "Main");
  }
  EXPECT_TRUE(answers_.Messages().empty());
}

// The window's editors share their font records and gutter images, which the window holds.
TEST_F(IdeWindowTest, TheTabsEditorsShareOneFontRecord) {
  window_->NewMenu();
  window_->NewMenu();
  const auto* first = window_->Frame(0)->CodeEditor()->TextDrawer().FontStock().FontsInfo();
  EXPECT_EQ(window_->Frame(1)->CodeEditor()->TextDrawer().FontStock().FontsInfo(), first);
  EXPECT_EQ(window_->EditorResources().Fonts.Count(), 1);
  window_->CloseActivePage();
  window_->CloseActivePage();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window_->EditorResources().Fonts.Count(), 0);
  // A closed tab whose sheet is still to be freed when the window goes.
  window_->NewMenu();
  window_->CloseActivePage();
  window_.reset();
}

TEST_F(IdeWindowTest, SaveAllStartsAtTheActiveTabAndReturnsToIt) {
  for (int i = 0; i < 3; ++i) window_->NewMenu();
  for (int i = 0; i < 3; ++i) files_->saves.push_back(Path("s" + std::to_string(i) + ".kvr"));
  window_->PageControl1()->SetActivePageIndex(1);
  window_->PageControl1Change();
  window_->SaveAll();
  EXPECT_EQ(files_->activeAtSave, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(window_->PageControl1()->ActivePageIndex(), 1);
  EXPECT_EQ(window_->Frame(1)->FileName(), Path("s0.kvr"));
  EXPECT_EQ(Title(), Path("s0.kvr"));
  // Save As renames the tab; the go-to item keeps its "UnitN".
  EXPECT_EQ(TabCaptions()[1], "s0.kvr");
  EXPECT_EQ(GoToCaptions()[1], "Unit2");
}

TEST_F(IdeWindowTest, CloseAllStopsAtACancelAndTheLastCloseEmptiesTheWindow) {
  window_->show();
  window_->NewMenu();
  window_->NewMenu();
  QTest::keyClicks(window_->ActiveEditor(), "x");
  ASSERT_TRUE(window_->ActiveEditor()->Modified());
  answers_.Answer({"Cancel"});
  EXPECT_EQ(window_->CloseAllPages(), 2);
  answers_.Answer({"Cancel"});
  window_->ExitMenu();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(terminated_, 0);

  answers_.Answer({"No"});
  EXPECT_EQ(window_->CloseAllPages(), 0);
  EXPECT_EQ(answers_.Pending(), 0u);
  EXPECT_EQ(Title(), "");
  EXPECT_FALSE(Child<QWidget>("PageControl1")->isVisible());
  EXPECT_TRUE(Child<QWidget>("Panel3")->isVisible());
  for (const char* name : {"SaveMenu", "SaveAsMenu", "SaveAllMenu", "PrintMenu", "CloseMenu",
                           "CloseAllMenu", "PrintPreviewMenu"})
    EXPECT_FALSE(window_->MenuItem(name)->Enabled()) << name;
  // With no module every command does nothing.
  for (const char* name : {"UndoMenu", "RedoMenu", "CopyMenu", "CutMenu", "PasteMenu", "DelMenu",
                           "SelAllMenu", "N42", "AddBookMark3", "GoToBookMark3"})
    window_->MenuItem(name)->Action()->trigger();
  window_->Save();
  window_->SaveAs();
  window_->SaveAll();
  window_->CloseActivePage();
  window_->IndentInc();
  EXPECT_EQ(window_->PageCount(), 0);
  EXPECT_EQ(window_->BoundEditor(), nullptr);

  // Panel3's double click makes a module again.
  QTest::mouseDClick(Child<QWidget>("Panel3"), Qt::LeftButton);
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"Unit3"}));
  EXPECT_EQ(window_->BoundEditor(), window_->ActiveEditor());
}

TEST_F(IdeWindowTest, AReadOnlyFileStaysReadOnly) {
  const std::string file = NewFile("locked.kvr");
  ::chmod(file.c_str(), 0444);
  ASSERT_TRUE(window_->OpenFile(file));
  EXPECT_TRUE(window_->ActiveEditor()->ReadOnly());
  EXPECT_TRUE(window_->MenuItem("N42")->Checked());
  answers_.Answer({"OK"});
  window_->MenuItem("N42")->Action()->trigger();
  ASSERT_EQ(answers_.Messages().size(), 1u);
  EXPECT_EQ(answers_.Messages()[0], "الوحدة الحالية هي للقراءة فقط.");
  EXPECT_TRUE(window_->MenuItem("N42")->Checked());
  EXPECT_TRUE(window_->ActiveEditor()->ReadOnly());

  // A writable module toggles.
  ASSERT_TRUE(window_->OpenFile(NewFile("free.kvr")));
  EXPECT_FALSE(window_->MenuItem("N42")->Checked());
  window_->MenuItem("N42")->Action()->trigger();
  EXPECT_TRUE(window_->ActiveEditor()->ReadOnly());
  EXPECT_TRUE(window_->MenuItem("N42")->Checked());
  window_->GoToUnitClick(window_->MenuItem("N34")->Items(0));
  EXPECT_TRUE(window_->MenuItem("N42")->Checked());
}

TEST_F(IdeWindowTest, TheStatusBarFollowsTheCaretAndTheModifiedState) {
  window_->resize(900, 700);
  window_->show();
  ASSERT_TRUE(window_->OpenFile(NewFile("s.kvr", "abc\r\ndefgh\r\n")));
  QLabel* line = Child<QLabel>("Label4");
  QLabel* column = Child<QLabel>("Label5");
  QLabel* state = Child<QLabel>("Label6");
  EXPECT_EQ(Text(line), "رقم السطر: 1");
  EXPECT_EQ(Text(column), "رقم العمود: 1");
  EXPECT_EQ(Text(state), "محفوظ");
  TCodeEdit* editor = window_->ActiveEditor();
  QTest::keyClicks(editor, "xy");
  EXPECT_EQ(Text(column), "رقم العمود: 3");
  EXPECT_EQ(Text(state), "الملف معدل");
  QApplication::processEvents();
  const TPoint at = editor->RowColumnToPixels({4, 2});
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(at.X + 1, at.Y + editor->LineHeight() / 2));
  EXPECT_EQ(Text(line), "رقم السطر: 2");
  EXPECT_EQ(Text(column), "رقم العمود: 4");
}

TEST_F(IdeWindowTest, TheErrorLineIsMaroonUntilTheFirstEdit) {
  window_->resize(900, 700);
  window_->show();
  ASSERT_TRUE(window_->OpenFile(NewFile("e.kvr", "one\r\ntwo\r\nthree\r\n")));
  TEditorFrame* frame = window_->ActiveFrame();
  TCodeEdit* editor = frame->CodeEditor();
  frame->SetErrorLine(2);
  QApplication::processEvents();
  const TPoint at = editor->RowColumnToPixels({20, 2});
  const QPoint probe(at.X, at.Y + editor->LineHeight() / 2);
  EXPECT_EQ(editor->viewport()->grab().toImage().pixelColor(probe), QColor(128, 0, 0));
  QTest::keyClicks(editor, "z");
  QApplication::processEvents();
  EXPECT_EQ(frame->ErrorLine(), -1);
  EXPECT_NE(editor->viewport()->grab().toImage().pixelColor(probe), QColor(128, 0, 0));
}

TEST_F(IdeWindowTest, WindowShortcutsWinOverTheEditorsKeys) {
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(window_->PageCount(), 1);
  TCodeEdit* editor = window_->ActiveEditor();
  editor->setFocus();
  QTest::keyClicks(editor, "ab");
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "cd");
  const std::string typed = editor->Text();
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(editor->Text(), typed);
  QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);  // redo, not "delete line"
  EXPECT_EQ(editor->Text(), typed);
  // Ctrl+J is the template command on every editor.
  void* data = nullptr;
  EXPECT_EQ(editor->TranslateKeyCode('J', ssCtrl, data), ecAutoCompletion);
}

TEST_F(IdeWindowTest, BookmarksThroughTheEditorsMenu) {
  window_->show();
  ASSERT_TRUE(window_->OpenFile(NewFile("b.kvr", "a\r\nb\r\nc\r\nd\r\n")));
  TCodeEdit* editor = window_->ActiveEditor();
  editor->SetCaretXY({1, 3});
  window_->MenuItem("AddBookMark7")->Action()->trigger();
  EXPECT_TRUE(editor->IsBookmark(7));
  editor->SetCaretXY({1, 1});
  window_->MenuItem("GoToBookMark7")->Action()->trigger();
  EXPECT_EQ(editor->CaretY(), 3);
}

// The styled menus' items that open submenus (go to unit, add and go to bookmark) show their
// arrows at the left of the right-to-left menus; the other items show nothing there.
TEST_F(IdeWindowTest, SubmenuItemsOfTheStyledMenusShowTheirArrows) {
  window_->show();
  window_->NewMenu();  // the go-to list gets its first unit
  for (TPopupMenu* popup : {window_->PopupMenu1(), window_->PopupMenu3()}) {
    QMenu* menu = popup->Menu();
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    int arrows = 0;
    for (int i = 0; i < popup->Items()->Count(); ++i) {
      TMenuItem* item = popup->Items()->Items(i);
      if (item->IsLine()) continue;
      const QRect r = menu->actionGeometry(item->Action());
      int ink = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x < r.left() + 14; ++x)
          if (qGray(image.pixel(x, y)) < 100) ++ink;
      EXPECT_EQ(ink > 0, item->Count() > 0) << item->Name();
      arrows += item->Count() > 0;
    }
    EXPECT_GE(arrows, 1);
  }
}

// A handler that fails (here the file dialog, as a broken desktop would) stops at the event
// boundary with a warning, whichever way the user reached it. The window keeps its module and
// goes on working; closing it too, once the dialog answers again.
TEST_F(IdeWindowTest, AFailingHandlerLeavesTheWindowWorking) {
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::mouseDClick(Child<QWidget>("Panel3"), Qt::LeftButton);
  ASSERT_EQ(window_->PageCount(), 1);
  QTest::keyClicks(window_->ActiveEditor(), "Main");
  const std::string failure = "the dialog failed";
  files_->failure = failure;
  TWarnings warnings;
  struct Way {
    const char* name;
    std::function<void()> go;
  };
  const Way ways[] = {
      {"tool bar save", [&] { Child<QAction>("ToolButton3")->trigger(); }},
      {"tool bar save all", [&] { Child<QAction>("ToolButton4")->trigger(); }},
      {"save button", [&] { QTest::mouseClick(Child<QWidget>("PicButton4"), Qt::LeftButton); }},
      {"Ctrl+S", [&] { QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier); }},
      {"Ctrl+O", [&] { QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier); }},
      {"closing, saving first", [&] {
         answers_.Answer({"Yes"});
         window_->close();
       }}};
  long failed = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_NO_THROW(way.go());
    EXPECT_EQ(warnings.Count(failure), ++failed);
    EXPECT_TRUE(window_->isVisible());
    ASSERT_EQ(window_->PageCount(), 1);
    EXPECT_TRUE(window_->ActiveEditor()->Modified());
  }
  EXPECT_EQ(answers_.Pending(), 0u);
  EXPECT_EQ(terminated_, 0);

  files_->failure.clear();
  QTest::keyClicks(window_->ActiveEditor(), "X");
  files_->saves.push_back(Path("kept.kvr"));
  answers_.Answer({"Yes"});
  window_->close();
  EXPECT_EQ(ReadFile(Path("kept.kvr")).substr(0, 5), "MainX");
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(terminated_, 1);
}

TEST_F(IdeWindowTest, AFailedSaveKeepsTheFileAndTheModule) {
  window_->show();
  const std::string file = NewFile("keep.kvr", "old\r\n");
  ASSERT_TRUE(window_->OpenFile(file));
  QTest::keyClicks(window_->ActiveEditor(), "new ");
  // The folder goes read-only for everyone; root passes permission checks, so the folder is
  // replaced by a file of its name, which no rename can go into.
  window_->ActiveFrame()->SetFileName(Path("gone/keep.kvr"));
  WriteFile(Path("gone"), "");
  answers_.Answer({"OK"});
  window_->Save();
  EXPECT_EQ(answers_.Messages().size(), 1u);
  EXPECT_TRUE(window_->ActiveEditor()->Modified());
  EXPECT_EQ(ReadFile(file), "old\r\n");
  // Closing after a failed save keeps the tab too.
  answers_.Answer({"Yes", "OK"});
  window_->CloseActivePage();
  EXPECT_EQ(window_->PageCount(), 1);
}

// The error boxes of opening and saving name the file on a line of its own, which reads left to
// right inside the right-to-left box.
TEST_F(IdeWindowTest, PathsInTheOpenAndSaveErrorsReadLeftToRight) {
  window_->show();
  QStringList lines;
  auto capture = [&] {
    auto* form = dynamic_cast<TMessageForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Message()->layoutDirection(), Qt::RightToLeft);
    lines = form->Message()->text().split(u'\n');
  };
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"open, a folder with an Arabic name",
       [&] { EXPECT_FALSE(window_->OpenFile(Path("برامج/lib.kvr"))); }},
      {"save, into a folder that is a file",
       [&] {
         ASSERT_TRUE(window_->OpenFile(NewFile("keep.kvr", "old\r\n")));
         QTest::keyClicks(window_->ActiveEditor(), "new ");
         WriteFile(Path("gone"), "");
         window_->ActiveFrame()->SetFileName(Path("gone/keep.kvr"));
         window_->Save();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    answers_.WhileShown = capture;
    answers_.Answer({"OK"});
    c.act();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(PathReadsLeftToRight(lines[1], Qt::RightToLeft)) << lines[1].toStdString();
  }
}

// Whether the text drawn in Area of Image (dark on light) ends, at its right, in a glyph that
// lies low: an underscore, not the top of a slash.
bool RightmostInkIsLow(const QImage& image, QRect area) {
  area &= image.rect();
  const auto ink = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    // Dark and grey: the text, not a coloured icon.
    return qGray(c.rgb()) < 140 && std::abs(c.red() - c.green()) < 40 &&
           std::abs(c.green() - c.blue()) < 40;
  };
  int top = area.bottom(), bottom = area.top(), right = -1;
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if (ink(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        right = x;
      }
  if (right < 0) return false;
  int rows = 0, sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    if (ink(right, y)) ++rows, sum += y;
  return 2 * sum > rows * (top + bottom);  // its ink below the middle of the text
}

// Qt's own file dialog of the window: right to left, with the folder box, its list of folders
// and the name box reading paths left to right. The folder's name ends in "_": drawn left to
// right the path ends, at its right, in that low glyph; drawn right to left its leading "/"
// stands there instead.
TEST_F(IdeWindowTest, TheFileDialogShowsPathsLeftToRight) {
  qApp->setLayoutDirection(Qt::RightToLeft);  // as the program's start sets it
  UseQtFileDialogs();
  ASSERT_TRUE(QDir(dir_.path()).mkpath("w/s3_"));
  NewFile("w/s3_/lib.kvr");
  const bool seen = WithOpenDialog([&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(Path("w/s3_")));
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    auto* folder = dialog->findChild<QComboBox*>("lookInCombo");
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(folder && name) << "the dialog has no folder or name box";
    QApplication::processEvents();
    QStyleOptionComboBox option;
    option.initFrom(folder);
    const QRect field = folder->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, folder);
    EXPECT_TRUE(RightmostInkIsLow(folder->grab().toImage(),
                                  field.adjusted(folder->iconSize().width() + 4, 0, 0, 0)))
        << folder->currentText().toStdString();

    folder->showPopup();
    QAbstractItemView* list = folder->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
    ASSERT_TRUE(first.data().toString().endsWith("s3_")) << first.data().toString().toStdString();
    list->setCurrentIndex(list->model()->index(1, 0, list->rootIndex()));  // dark on light
    const QRect row = list->visualRect(first) & list->viewport()->rect();
    // The row's icon sits at one of its ends: only the middle holds the path.
    const int icon = folder->iconSize().width() + 16;
    EXPECT_TRUE(
        RightmostInkIsLow(list->viewport()->grab().toImage(), row.adjusted(icon, 0, -icon, 0)));
    folder->hidePopup();

    name->setText(QString::fromStdString(Path("nowhere/new.kvr")));
    EXPECT_TRUE(PathReadsLeftToRight(name->text(), name->layoutDirection()));
  });
  qApp->setLayoutDirection(Qt::LeftToRight);
  EXPECT_TRUE(seen);
}

// Files typed together in the open dialog's name box open in the order typed, and the last one
// given is the active module, whether or not it was open already.
TEST_F(IdeWindowTest, FilesChosenTogetherOpenInTheOrderGiven) {
  UseQtFileDialogs();
  window_->show();
  ASSERT_TRUE(QDir(dir_.path()).mkpath("w"));
  for (const char* name : {"loop.kvr", "prog1.kvr", "saved1.kvr"})
    NewFile(std::string("w/") + name);
  ASSERT_TRUE(window_->OpenFile(Path("w/loop.kvr")));
  QTimer poll;
  poll.setInterval(5);
  bool accepted = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || accepted) return;
    accepted = true;
    dialog->setDirectory(QString::fromStdString(Path("w")));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* list = dialog->findChild<QTreeView*>("fileList");
    ASSERT_TRUE(name && list);
    // The folder's files as the learner sees them listed, and as the name box's completion
    // knows them.
    auto* known = dialog->findChild<QListView*>("listView");
    ASSERT_TRUE(known);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return list->model()->rowCount() == 3 && known->model()->rowCount(known->rootIndex()) == 3;
    }));
    // The names typed as a learner types them: the toolkit selects each in a list of its own
    // as it comes.
    QTest::keyClicks(name, "\"saved1.kvr\" \"prog1.kvr\" \"loop.kvr\"");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
  });
  poll.start();
  window_->OpenMenu();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"loop.kvr", "saved1.kvr", "prog1.kvr"}));
  EXPECT_EQ(window_->ActiveFrame()->FileName(), Path("w/loop.kvr"));
  EXPECT_EQ(Title(), Path("w/loop.kvr"));
}

// The modal dialogs of a command, each handled in turn by the next step given for it as it
// opens (the file dialog, a question inside it, ...). Each step gets the modal widget; it
// answers it (or not) itself.
class TModalSteps {
 public:
  using TStep = std::function<void(QWidget* modal)>;
  explicit TModalSteps(std::vector<TStep> steps) : steps_(std::move(steps)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || modal == last_ || next_ >= steps_.size()) return;
      last_ = modal;
      // Out of the poll, which does not come again while a step waits for a dialog it opened.
      QTimer::singleShot(0, modal, [this, modal, step = steps_[next_++]] {
        step(modal);
        // A step that failed leaves its dialog open: it is closed, so that the test goes on.
        if (::testing::Test::HasFatalFailure() && modal->isVisible())
          if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      });
    });
    poll_.start();
  }
  std::size_t Done() const { return next_; }

 private:
  std::vector<TStep> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> last_;
  QTimer poll_;
};

// The list of the file dialog, once it shows the folder Folder (bytes).
QTreeView* FileList(QFileDialog* dialog, const std::string& folder) {
  dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(folder)));
  auto* list = dialog->findChild<QTreeView*>("fileList");
  if (!list || !list->isVisible()) {
    ADD_FAILURE() << "the dialog shows no list of its own";
    return nullptr;
  }
  const auto* files = static_cast<const TFolderList*>(list->model());
  if (!QTest::qWaitFor([&] { return files->Folder() == folder && files->rowCount() > 0; })) {
    ADD_FAILURE() << "the list does not show " << folder;
    return nullptr;
  }
  return list;
}

// The row of the list whose name is Bytes, clicked as the learner clicks it.
bool ClickRow(QTreeView* list, const std::string& bytes) {
  if (!list) return false;
  const auto* files = static_cast<const TFolderList*>(list->model());
  const int row = files->RowOf(bytes);
  if (row < 0) {
    ADD_FAILURE() << "no row for " << bytes;
    return false;
  }
  const QModelIndex index = files->index(row, 0);
  list->scrollTo(index);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
  return true;
}

QPushButton* DialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  return buttons ? buttons->button(which) : nullptr;
}

// A file whose name is not UTF-8 (the toolkit's own list leaves such names out) is listed by
// the file dialogs, opened from the Open dialog by the name's very bytes, and saved with Save As
// over another such file picked in the list, also one shown exactly as a third file is shown;
// keeping the name Save As starts with saves the module's own file, and a name typed is the name
// as typed. What is on disk is checked byte for byte.
TEST_F(IdeWindowTest, TheFileDialogsTakeANameAsTheBytesTheFileSystemHolds) {
  UseQtFileDialogs();
  window_->show();
  ASSERT_TRUE(QDir(dir_.path()).mkpath("w"));
  const std::string folder = Path("w");
  // Shown as "\uFFFD\uFFFD.kvr", "\uFFFD.kvr" and "\uFFFD.kvr": the last two look alike.
  const std::string opened = folder + "/\xff\xfe.kvr", fd = folder + "/\xfd.kvr",
                    fe = folder + "/\xfe.kvr";
  WriteFile(opened, "Main\r\nEnd;\r\n");
  WriteFile(fd, "fd\r\n");
  WriteFile(fe, "fe\r\n");
  ASSERT_EQ(::mkdir((folder + "/sub\xff").c_str(), 0755), 0);  // a folder the box cannot name

  // Open: the row picked, then Open.
  TModalSteps open({[&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    QTreeView* list = FileList(dialog, folder);
    ASSERT_TRUE(list);
    const auto* files = static_cast<const TFolderList*>(list->model());
    EXPECT_EQ(files->rowCount(), 4);
    const QModelIndex sub = files->index(files->RowOf("sub\xff"), 0);
    EXPECT_FALSE(files->flags(sub) & Qt::ItemIsEnabled) << "a folder the folder box cannot name";
    ASSERT_TRUE(ClickRow(list, "\xff\xfe.kvr"));
    QPushButton* ok = DialogButton(dialog, QDialogButtonBox::Open);
    ASSERT_TRUE(ok && ok->isEnabled());
    ok->click();
  }});
  window_->OpenMenu();
  EXPECT_EQ(open.Done(), 1u);
  ASSERT_EQ(window_->PageCount(), 1);
  EXPECT_EQ(window_->ActiveFrame()->FileName(), opened);
  EXPECT_EQ(window_->ActiveEditor()->LineText(1), "Main");
  QTest::keyClicks(window_->ActiveEditor(), "edit ");

  struct Case {
    const char* name;
    std::string pick;   // the row picked, if any
    std::string typed;  // typed into the name box, if anything
    bool byKey;         // Return in the list, else the Save button
    bool replaces;      // the file exists: the dialog asks first
    std::string saved;  // the file written
  };
  const Case cases[] = {
      {"another name that is not UTF-8, shown as a third file is", "\xfd.kvr", "", false, true, fd},
      {"the name it starts with, shown as another file is", "", "", false, true, fd},
      {"a name typed", "", "typed", false, false, folder + "/typed.KVR"},
      {"back to a name that is not UTF-8, picked, Return", "\xff\xfe.kvr", "", true, true, opened},
  };
  std::string edits = "edit ";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QTest::keyClicks(window_->ActiveEditor(), "x");
    edits += "x";
    const std::string fdBefore = ReadFile(fd), feBefore = ReadFile(fe),
                      openedBefore = ReadFile(opened);
    bool asked = false;
    TModalSteps saveAs({[&](QWidget* modal) {
                          auto* dialog = qobject_cast<QFileDialog*>(modal);
                          ASSERT_NE(dialog, nullptr);
                          QTreeView* list = FileList(dialog, folder);
                          auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                          ASSERT_TRUE(list && name);
                          if (!k.pick.empty()) {
                            ASSERT_TRUE(ClickRow(list, k.pick));
                          }
                          if (!k.typed.empty()) {
                            name->clear();
                            QTest::keyClicks(name, QString::fromStdString(k.typed));
                          }
                          QPushButton* ok = DialogButton(dialog, QDialogButtonBox::Save);
                          ASSERT_TRUE(ok && ok->isEnabled());
                          if (k.byKey)
                            QTest::keyClick(list, Qt::Key_Return);
                          else
                            ok->click();
                        },
                        [&](QWidget* modal) {
                          auto* box = qobject_cast<QMessageBox*>(modal);
                          ASSERT_NE(box, nullptr) << "not the question whether to replace the file";
                          asked = true;
                          box->button(QMessageBox::Yes)->click();
                        }});
    window_->SaveAs();
    EXPECT_EQ(asked, k.replaces);
    EXPECT_EQ(window_->ActiveFrame()->FileName(), k.saved);
    EXPECT_FALSE(window_->ActiveEditor()->Modified());
    EXPECT_EQ(ReadFile(k.saved), edits + "Main\r\nEnd;\r\n");
    for (const auto& [file, was] :
         {std::pair(fd, fdBefore), std::pair(fe, feBefore), std::pair(opened, openedBefore)})
      if (file != k.saved) {
        EXPECT_EQ(ReadFile(file), was);
      }
  }
  // Nothing was written under a name made from the text shown.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("\xef\xbf\xbd"), std::string::npos)
        << entry.path().filename().string();
  window_->CloseAllPages();
  fs::remove_all(folder);  // the toolkit's own removal of the test's folder skips these names
}

// A learner's file in a folder where only the teacher may add files: the file itself is
// writable, so Save writes it in place and the module is saved.
TEST_F(IdeWindowTest, AWritableFileInAFolderThatRefusesNewFilesIsSaved) {
  window_->show();
  fs::create_directory(Path("shared"));
  const std::string file = NewFile("shared/prog.kvr", "old\r\n");
  ASSERT_TRUE(window_->OpenFile(file));
  QTest::keyClicks(window_->ActiveEditor(), "new ");
  fs::permissions(Path("shared"), fs::perms::owner_write, fs::perm_options::remove);
  {
    TWithoutFileOverride guard;  // the folder refuses the superuser too
    ASSERT_TRUE(guard.Active());
    window_->Save();
  }
  fs::permissions(Path("shared"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(answers_.Messages().empty());
  EXPECT_FALSE(window_->ActiveEditor()->Modified());
  EXPECT_EQ(ReadFile(file), "new old\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("shared")), fs::directory_iterator()), 1);
}

TEST_F(IdeWindowTest, ClosingTheWindowAsksOnceAndEndsTheProgram) {
  window_->show();
  window_->NewMenu();
  QTest::keyClicks(window_->ActiveEditor(), "x");
  answers_.Answer({"Cancel"});
  EXPECT_FALSE(window_->close());
  EXPECT_EQ(answers_.Messages().size(), 1u);
  EXPECT_EQ(terminated_, 0);
  answers_.Answer({"No"});
  EXPECT_TRUE(window_->close());
  EXPECT_EQ(answers_.Messages().size(), 2u);
  EXPECT_EQ(terminated_, 1);
}

TEST_F(IdeWindowTest, AFailingRegistrationIsReportedAndTheWindowIsComplete) {
  TMainFormServices services;
  services.RegisterFileType = [] { throw std::runtime_error("no database"); };
  answers_.Answer({"OK"});
  MakeWindow(std::move(services));
  EXPECT_EQ(answers_.Messages().size(), 1u);
  ASSERT_NE(window_->Highlighter(), nullptr);
  window_->NewMenu();
  EXPECT_EQ(window_->ActiveEditor()->Highlighter(),
            static_cast<TCodeCustomHighlighter*>(window_->Highlighter()));
}

TEST_F(IdeWindowTest, CommandLineFilesThatExistOpenWhenShown) {
  TMainFormServices services;
  services.CommandLine = {NewFile("one.kvr"), Path("none.kvr"), NewFile("two.kvr")};
  MakeWindow(std::move(services));
  EXPECT_EQ(window_->PageCount(), 0);
  window_->show();
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"one.kvr", "two.kvr"}));
}

TEST_F(IdeWindowTest, ScenarioOfAUserSession) {
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::mouseDClick(Child<QWidget>("Panel3"), Qt::LeftButton);
  ASSERT_EQ(window_->PageCount(), 1);
  QTest::keyClicks(window_->ActiveEditor(), "Program");
  files_->saves.push_back(Path("first.kvr"));
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  const std::string saved = ReadFile(Path("first.kvr"));
  EXPECT_EQ(saved.substr(0, 7), "Program");
  EXPECT_EQ(Title(), Path("first.kvr"));

  const std::string second = NewFile("second.kvr", "x\r\n");
  files_->opens.push_back({second});
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(window_->PageCount(), 2);
  QTest::keyClicks(window_->ActiveEditor(), "2");
  window_->MenuItem("N34")->Items(0)->Action()->trigger();
  EXPECT_EQ(Title(), Path("first.kvr"));
  QTest::keyClicks(window_->ActiveEditor(), "1");

  answers_.Answer({"Cancel"});
  QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(window_->PageCount(), 2);
  answers_.Answer({"No", "Yes"});
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(window_->PageCount(), 0);
  EXPECT_EQ(answers_.Pending(), 0u);
  EXPECT_EQ(ReadFile(Path("first.kvr")), saved);   // not saved: No
  EXPECT_EQ(ReadFile(second).substr(0, 2), "2x");  // saved: Yes
}

TEST_F(IdeWindowTest, PromptedReplaceMapsTheAnswers) {
  window_->show();
  window_->NewMenu();
  TEditorFrame* frame = window_->ActiveFrame();
  struct Row {
    bool asks;
    bool flag;
    const char* button;
    TCodeReplaceAction want;
  };
  const Row rows[] = {
      {true, false, "Yes", raReplace},   {true, false, "No", raSkip},
      {true, false, "Cancel", raCancel}, {true, true, "YesToAll", raReplaceAll},
      {false, true, nullptr, raReplace}, {false, false, nullptr, raReplaceAll},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.button ? r.button : "no question");
    window_->SetReplaceState(r.asks, r.flag);
    if (r.button) answers_.Answer({r.button});
    TCodeReplaceAction action = raSkip;
    frame->CodeEditorReplaceText(nullptr, "a", "b", 1, 1, action);
    EXPECT_EQ(action, r.want);
  }
  EXPECT_EQ(answers_.Messages().size(), 4u);
  EXPECT_EQ(answers_.Messages()[0], "هل تريد استبدال الكلمة التالية؟");
}

TEST_F(IdeWindowTest, ControlsCarryTheirNamesAndHints) {
  for (const char* name :
       {"PageControl1", "Panel3", "Panel4", "Panel7", "Label4", "Label5", "Label6", "Label7",
        "VariablesDockerPanel", "ContainerPanel", "OutputErrorDokerPanel"})
    EXPECT_NE(Child<QWidget>(name), nullptr) << name;
  for (int i = 1; i <= 13; ++i) {
    const std::string name = "PicButton" + std::to_string(i);
    EXPECT_NE(Child<QWidget>(name.c_str()), nullptr) << name;
  }
  // The pictures beside the program give the buttons their size.
  EXPECT_EQ(Child<QWidget>("PicButton1")->size(), QSize(32, 32));
  EXPECT_FALSE(Child<QWidget>("PicButton6")->isEnabled());
  EXPECT_FALSE(Child<QWidget>("PicButton13")->isEnabled());
  // Once the robot window is handed over, the robot button shows it.
  {
    QWidget robotWindow;
    window_->SetRobot(nullptr, &robotWindow);
    EXPECT_TRUE(Child<QWidget>("PicButton13")->isEnabled());
    window_->PicButton13Click();
    EXPECT_TRUE(robotWindow.isVisible());
    window_->SetRobot(nullptr);
    EXPECT_FALSE(Child<QWidget>("PicButton13")->isEnabled());
  }
  EXPECT_EQ(Child<QWidget>("PicButton1")->toolTip().toStdString(), "إنشاء وحدة برمجية جديدة");
  EXPECT_EQ(window_->MenuItem("SaveAllMenu")->ShortCut(), ShortCut('S', ssCtrl | ssShift));
  EXPECT_EQ(window_->MenuItem("ExitMenu")->ShortCut(), ShortCut('X', ssAlt));
  EXPECT_FALSE(window_->MenuItem("CompileMenu")->Visible());
  EXPECT_EQ(window_->MenuItem("N34")->Caption(), Ar("انتقال إلى الوحدة      "));
  EXPECT_EQ(window_->CodeEditPrint1()->Name(), "CodeEditPrint1");
  EXPECT_TRUE(window_->StyledMenu1()->Active());
}

}  // namespace
}  // namespace kv::ide::test
