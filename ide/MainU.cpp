// TMainForm: the code window, its tabs, menus, buttons and file operations.
#include "ide/MainU.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "editor/CodeAutoCorrect.h"
#include "editor/CodeCompletionProposal.h"
#include "editor/CodeEditAutoComplete.h"
#include "editor/CodeEditPrint.h"
#include "editor/qt/CodeCompletionPopup.h"
#include "ide/AboutU.h"
#include "ide/BasicHightLighter.h"
#include "ide/EditorFrameU.h"
#include "ide/HelpU.h"
#include "ide/OutMemo.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Update.h"
#include "platform/qt/DialogStacking.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtUiInvoker.h"
#include "platform/qt/WindowCaption.h"
#include "widgets/ArDialogs.h"
#include "widgets/GradLabel.h"
#include "widgets/ImageList.h"
#include "widgets/Menus.h"
#include "widgets/StyledMenu.h"
#include "widgets/StyledPageControl.h"
#include "widgets/TextDirection.h"

namespace kv::ide {
using namespace kv::lang;
using namespace kv::editor;
using namespace kv::widgets;

namespace fs = std::filesystem;

namespace {

// The path as the file system names it, made absolute; comparable across "./a", links and
// the absolute form. A path that cannot be resolved is compared as given.
fs::path CanonicalPath(const std::string& path) {
  // Relative paths are made absolute first; if even that fails, the path is returned untouched.
  // weakly_canonical then resolves links and "." or ".." in the part of the path that exists and
  // keeps the rest as written, so a tab's file that has since been deleted can still match. For
  // example, "./src/../a.txt" run from /home/u becomes /home/u/a.txt.
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return fs::path(path);
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

// Unlike CanonicalPath, links are not resolved here. This is the form stored in a frame and shown
// in captions, so the user sees the names they chose. For example, "dir/./x.kv" becomes
// <cwd>/dir/x.kv; on error the input comes back unchanged.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Takes the last path component only; a path that ends in a separator gives an empty name.
std::string FileNamePart(const std::string& path) { return fs::path(path).filename().string(); }

// The read-only attribute: the owner may not write the file. (Asking whether the file is
// writable would say yes to root for every file.)
bool HasReadOnlyAttribute(const std::string& path) {
  // An empty name (an untitled module) or a stat failure (a missing file) counts as not read-only,
  // so such modules stay editable. Only the owner's write bit decides: a file with mode 0444 is
  // read-only, and one with 0644 is not.
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

// What happened (UTF-8), the file's path (file system) and a note on it (why, or what follows;
// Arabic or English), each on a line of its own: the path keeps its left-to-right order inside
// the right-to-left box, and the note reads in its own direction.
void ShowFileMessage(TMsgDlgType type, const char* what, const std::string& path,
                     const QString& note) {
  // Only the first part goes through the UTF-8 conversion; the path is taken as it comes from the
  // file system. The dialog offers a single OK button.
  ArMessageDlg(Utf8(what) + u'\n' + IsolateLeftToRight(QString::fromStdString(path)) + u'\n' +
                   IsolateFirstStrong(note),
               type, Btn(mbOK), 0);
}

// Shorthand for a file message with the error icon; OpenFile and SaveFrameTo report through it.
void ShowFileError(const char* what, const std::string& path, const QString& reason) {
  ShowFileMessage(mtError, what, path, reason);
}

// Whether the file holds a NUL byte (an unreadable file holds none).
bool HasNulBytes(const std::string& path) {
  // Reads in 64 KiB blocks. gcount limits the scan to the bytes actually read, so a short final
  // block is never searched past its end. A stream that failed to open is false from the start,
  // and the loop never runs.
  std::ifstream in(path, std::ios::binary);
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    if (std::memchr(buffer, '\0', std::size_t(in.gcount()))) return true;
  }
  return false;
}

// Why Path cannot be opened as a module, or nothing when it can.
std::optional<std::string> CannotOpenReason(const std::string& path) {
  // The error_code overload turns a missing path or a refused lookup into a reason instead of an
  // exception. The checks run in this order: exists, directory, regular file, readable. status
  // follows links, so a link to a regular file passes.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return std::string("الملف غير موجود");
  if (fs::is_directory(status)) return std::string("هذا مجلد وليس ملفاً");
  if (!fs::is_regular_file(status)) return std::string("ليس ملفاً عادياً");
  // Readability is tested by opening the file; the probe closes when the function returns.
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return std::string("لا يمكن قراءة الملف");
  return std::nullopt;
}

}  // namespace

// A caller may pass its own file dialogs; a null pointer gives the Qt ones. All later opens and
// saves go through dialogs_.
TMainForm::TMainForm(RegistryStore& store, TMainFormServices services,
                     std::unique_ptr<TFileDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      store_(store),
      services_(std::move(services)),
      dialogs_(dialogs ? std::move(dialogs) : MakeQtFileDialogs()),
      editorResources_(std::make_unique<TCodeEditResources>()) {
  // The object names set here and below are how the widgets are found again by name, for example
  // PicButton13 in SetRobot.
  setObjectName("MainForm");
  // No module is open: the caption is empty, also where the window system would fill it.
  KeepEmptyCaptionEmpty(this);
  setLayoutDirection(Qt::RightToLeft);
  setAcceptDrops(true);

  // The print component and the editor companions are built before any widget, so
  // BindEditorComponents has something to bind once the first tab appears.
  codeEditPrint1_ = std::make_unique<TCodeEditPrint>();
  codeEditPrint1_->SetName("CodeEditPrint1");
  BuildEditorCompanions();

  // BuildLayout must come before BuildMenus: the tabs' menu is attached to pageControl1_, which
  // only BuildLayout creates. BuildMenus in turn fills fileItems_, n34_ and n42_, which NewMenu
  // and OpenFile use later.
  BuildLayout();
  BuildButtons();
  BuildMenus();
  BuildPanes();
  BuildSearchForms();
  BuildStyledMenu();
  ApplyLook();
  // The filter is installed on the whole application, so eventFilter sees every widget's Enter
  // event for the hint line as well as the double clicks on the placeholder panel.
  qApp->installEventFilter(this);
  // FormCreate runs last because it sizes the window and creates the shared highlighter after
  // every widget exists.
  FormCreate();
}

TMainForm::~TMainForm() {
  // The application-wide filter goes first, so no event reaches a window that is half taken apart;
  // any run still going is ended before the tabs go.
  qApp->removeEventFilter(this);
  EndRun();
  // The frames' editors refer to the shared highlighter and resources: they go before them,
  // those of closed tabs still waiting to be freed too.
  while (pageControl1_->PageCount() > 0) delete pageControl1_->Pages(0);
  // A sheet already freed by its deleteLater leaves a null QPointer here, and deleting null does
  // nothing.
  for (const QPointer<TStyledTabSheet>& sheet : closedSheets_) delete sheet.data();
}

// ---- building the window -----------------------------------------------------------------

void TMainForm::BuildLayout() {
  // The column from top to bottom holds panel4_, gradLabel3_, the middle row, and the status panel
  // panel7_.
  auto* central = new QWidget(this);
  central->setObjectName("CentralWidget");
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  panel4_ = new QFrame(central);
  panel4_->setObjectName("Panel4");
  column->addWidget(panel4_);
  gradLabel3_ = new TGradLabel(central);
  gradLabel3_->setObjectName("GradLabel3");
  column->addWidget(gradLabel3_);

  // The variables pane sits physically left and the help physically right whatever the
  // window's direction: this row is laid out left to right.
  auto* middle = new QWidget(central);
  middle->setObjectName("MiddlePanel");
  middle->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(middle);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  variablesDockerPanel_ = new QFrame(middle);
  variablesDockerPanel_->setObjectName("VariablesDockerPanel");
  // The row is left to right, but the pane's own content keeps the right-to-left direction of the
  // rest of the window.
  variablesDockerPanel_->setLayoutDirection(Qt::RightToLeft);
  variablesDockerPanel_->setFixedWidth(200);
  row->addWidget(variablesDockerPanel_);

  containerPanel_ = new QWidget(middle);
  containerPanel_->setObjectName("ContainerPanel");
  auto* containerRow = new QHBoxLayout(containerPanel_);
  containerRow->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget(containerPanel_);
  content->setObjectName("ContentPanel");
  content->setLayoutDirection(Qt::RightToLeft);
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  pageControl1_ = new TStyledPageControl(content);
  pageControl1_->setObjectName("PageControl1");
  // The tabs stay hidden until the first module exists; until then panel3_ fills the same space,
  // with the same stretch.
  pageControl1_->hide();
  pageControl1_->OnChange = TNotifyEvent::FromCallable([this](TObject*) { PageControl1Change(); });
  contentColumn->addWidget(pageControl1_, 1);
  panel3_ = new QFrame(content);
  panel3_->setObjectName("Panel3");
  panel3_->setFrameShape(QFrame::StyledPanel);
  panel3_->setToolTip(Utf8(kArNewUnitHint));
  // panel3_ and gradLabel7_ are both watched, so a double click on the placeholder or on its label
  // opens a new unit (see eventFilter).
  panel3_->installEventFilter(this);
  contentColumn->addWidget(panel3_, 1);
  auto* panel3Fill = new QVBoxLayout(panel3_);
  panel3Fill->setContentsMargins(0, 0, 0, 0);
  gradLabel7_ = new TGradLabel(panel3_);
  gradLabel7_->setObjectName("GradLabel7");
  gradLabel7_->setToolTip(Utf8(kArNewUnitHint));
  gradLabel7_->installEventFilter(this);
  panel3Fill->addWidget(gradLabel7_);
  outputErrorDokerPanel_ = new QFrame(content);
  outputErrorDokerPanel_->setObjectName("OutputErrorDokerPanel");
  contentColumn->addWidget(outputErrorDokerPanel_);
  containerRow->addWidget(content, 1);
  row->addWidget(containerPanel_, 1);
  column->addWidget(middle, 1);

  panel7_ = new QFrame(central);
  panel7_->setObjectName("Panel7");
  panel7_->setFrameShape(QFrame::StyledPanel);
  auto* panel7Fill = new QVBoxLayout(panel7_);
  panel7Fill->setContentsMargins(0, 0, 0, 0);
  gradLabel4_ = new TGradLabel(panel7_);
  gradLabel4_->setObjectName("GradLabel4");
  panel7Fill->addWidget(gradLabel4_);
  // The status texts lie on the label's gradient.
  auto* status = new QHBoxLayout(gradLabel4_);
  status->setContentsMargins(4, 2, 4, 2);
  label4_ = new QLabel(gradLabel4_);
  label5_ = new QLabel(gradLabel4_);
  label6_ = new QLabel(gradLabel4_);
  label7_ = new QLabel(gradLabel4_);
  label4_->setObjectName("Label4");
  label5_->setObjectName("Label5");
  label6_->setObjectName("Label6");
  label7_->setObjectName("Label7");
  // The first three status labels keep at least 110 pixels each; label7_ takes the rest of the
  // width and shows the hint texts.
  for (QLabel* label : {label4_, label5_, label6_}) {
    label->setMinimumWidth(110);
    status->addWidget(label);
  }
  status->addWidget(label7_, 1);
  column->addWidget(panel7_);
  setCentralWidget(central);

  // The hidden tool bar of the window's design: only its two save buttons still follow the
  // file items.
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar");
  // Both buttons start disabled and are switched together with the file menu items in
  // EnableFileItems. Index 0 is Save, and index 1 is Save All.
  for (const char* name : {"ToolButton3", "ToolButton4"}) {
    QAction* action = toolBar_->addAction(QString());
    action->setObjectName(name);
    action->setEnabled(false);
    toolBarSaveButtons_.push_back(action);
  }
  // As with the other slots in this file, the handler runs through GuardEvent.
  connect(toolBarSaveButtons_[0], &QAction::triggered, this,
          [this] { GuardEvent([&] { Save(); }); });
  connect(toolBarSaveButtons_[1], &QAction::triggered, this,
          [this] { GuardEvent([&] { SaveAll(); }); });
  toolBar_->hide();
}

TMenuItem* TMainForm::AddItem(TMenuItem* parent, const char* name, const char* caption,
                              TShortCut shortCut, std::function<void()> action) {
  // The item is owned by its parent menu item; only the raw pointer comes back.
  TMenuItem* item = parent->Add(std::make_unique<TMenuItem>());
  item->SetName(name);
  // The item's QAction carries the same name, so findChild on the window can reach it.
  item->Action()->setObjectName(name);
  // Captions are written as UTF-8 in the source and converted to code page 1256 for the menu.
  item->SetCaption(Utf8ToCp1256(caption));
  if (shortCut != scNone) item->SetShortCut(shortCut);
  // Items given no action get no OnClick, so the submenu holders and the plain entries do nothing
  // when chosen.
  if (action) item->OnClick = TNotifyEvent::FromCallable([action](TObject*) { action(); });
  return item;
}

void TMainForm::BuildMenus() {
  mainMenu1_ = new TMainMenu(this);
  mainMenu1_->setObjectName("MainMenu1");
  mainMenu1_->SetRightToLeft(true);
  TMenuItem* root = mainMenu1_->Items();

  TMenuItem* file = AddItem(root, "N1", "ملف");
  AddItem(file, "NewMenu", "جديد", ShortCut('N', ssCtrl), [this] { NewMenu(); });
  AddItem(file, "OpenMenu", "فتح ...", ShortCut('O', ssCtrl), [this] { OpenMenu(); });
  fileItems_.push_back(AddItem(file, "SaveMenu", "حفظ", ShortCut('S', ssCtrl), [this] { Save(); }));
  fileItems_.push_back(AddItem(file, "SaveAsMenu", "حفظ باسم ...", scNone, [this] { SaveAs(); }));
  fileItems_.push_back(AddItem(file, "SaveAllMenu", "حفظ الكل", ShortCut('S', ssCtrl | ssShift),
                               [this] { SaveAll(); }));
  fileItems_.push_back(AddItem(file, "PrintPreviewMenu", "معاينة قبل الطباعة ..."));
  fileItems_.push_back(AddItem(file, "PrintMenu", "طباعة ...", ShortCut('P', ssCtrl)));
  fileItems_.push_back(AddItem(file, "CloseMenu", "اغلاق الملف", ShortCut('W', ssCtrl),
                               [this] { CloseActivePage(); }));
  fileItems_.push_back(AddItem(file, "CloseAllMenu", "إغلاق الكل", ShortCut('Q', ssCtrl),
                               [this] { CloseAllPages(); }));
  AddItem(file, "N2", "-");
  AddItem(file, "ExitMenu", "خروج", ShortCut('X', ssAlt), [this] { ExitMenu(); });
  // Every file item except New, Open and Exit needs a module; they stay disabled until NewMenu
  // calls EnableFileItems(true).
  for (TMenuItem* item : fileItems_) item->SetEnabled(false);

  TMenuItem* edit = AddItem(root, "N3", "تحرير");
  AddItem(edit, "UndoMenu", "تراجع", ShortCut('Z', ssCtrl), [this] { UndoMenu(); });
  AddItem(edit, "RedoMenu", "تكرار", ShortCut('Y', ssCtrl), [this] { RedoMenu(); });
  AddItem(edit, "N4", "-");
  AddItem(edit, "CopyMenu", "نسخ", scNone, [this] { CopyMenu(); });
  AddItem(edit, "CutMenu", "قص", scNone, [this] { CutMenu(); });
  AddItem(edit, "PasteMenu", "لصق", scNone, [this] { PasteMenu(); });
  AddItem(edit, "DelMenu", "حذف", scNone, [this] { DelMenu(); });
  AddItem(edit, "N5", "-");
  AddItem(edit, "SelAllMenu", "تحديد الكل", scNone, [this] { SelAllMenu(); });

  TMenuItem* search = AddItem(root, "N6", "بحث");
  AddItem(search, "SearchMenu", "بحث", ShortCut('F', ssCtrl), [this] { SearchMenu(); });
  AddItem(search, "FindInFilesMenu", "بحث في الملفات")->SetEnabled(false);
  AddItem(search, "ReplaceMenu", "بحث و استبدال", ShortCut('R', ssCtrl), [this] { ReplaceMenu(); });
  AddItem(search, "SearchAgainMenu", "بحث مرة أخرى", ShortCut(VK_F3, ssNone),
          [this] { SearchAgainMenu(); });

  AddItem(root, "N7", "عرض");

  TMenuItem* compile = AddItem(root, "N8", "ترجمة");
  AddItem(compile, "CompileMenu", "ترجمة الكود", ShortCut(VK_F9, ssCtrl))->SetVisible(false);
  AddItem(compile, "CompileAndRunMenu", "ترجمة و تنفيذ", ShortCut(VK_F9, ssNone),
          [this] { CompileAndRun(); });

  TMenuItem* help = AddItem(root, "N9", "تعليمات");
  AddItem(help, "N10", "التوابع و الكلمات المفتاحية", ShortCut(VK_F1, ssNone),
          [this] { N10Click(); });
  AddItem(help, "N12", "حول", scNone, [this] { N12Click(); });
  setMenuBar(mainMenu1_->MenuBar());

  // The tabs' menu.
  popupMenu1_ = new TPopupMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  popupMenu1_->SetRightToLeft(true);
  TMenuItem* tabs = popupMenu1_->Items();
  AddItem(tabs, "N31", "إغلاق الوحدة", scNone, [this] { CloseActivePage(); });
  // n34_ gets one radio child per tab, in tab order. GoToUnitClick, RemovePage and
  // PageControl1Change all rely on the child index matching the tab index.
  n34_ = AddItem(tabs, "N34", "انتقال إلى الوحدة      ");
  // The check mark mirrors the active editor's read-only state and is reset by NewMenu, OpenFile,
  // PageControl1Change and ReadOnly.
  n42_ = AddItem(tabs, "N42", "للقراءة فقط", scNone, [this] { ReadOnly(); });
  AddItem(tabs, "N43", "-");
  AddItem(tabs, "N44", "خصائص");
  pageControl1_->SetPopupMenu(popupMenu1_->Menu());

  // Every editor's menu.
  popupMenu3_ = new TPopupMenu(this);
  popupMenu3_->setObjectName("PopupMenu3");
  popupMenu3_->SetRightToLeft(true);
  TMenuItem* editorItems = popupMenu3_->Items();
  AddItem(editorItems, "Copy1", "نسخ", scNone, [this] { CopyMenu(); });
  AddItem(editorItems, "Paste1", "لصق", scNone, [this] { PasteMenu(); });
  AddItem(editorItems, "Cut1", "قص", scNone, [this] { CutMenu(); });
  AddItem(editorItems, "N51", "-");
  TMenuItem* addMark = AddItem(editorItems, "N52", "إضافة علامة مرجعية         ");
  TMenuItem* gotoMark = AddItem(editorItems, "N53", "الذهاب لعلامة مرجعية");
  // Ten numbered pairs, 0 to 9. Each item's Tag holds its number, and all the items share the two
  // handlers, which read that Tag.
  for (int n = 0; n <= 9; ++n) {
    const std::string digit = std::to_string(n);
    TMenuItem* add = AddItem(addMark, ("AddBookMark" + digit).c_str(), digit.c_str());
    add->SetTag(n);
    add->OnClick = TNotifyEvent(this, &TMainForm::AddBookMark);
    TMenuItem* go = AddItem(gotoMark, ("GoToBookMark" + digit).c_str(), digit.c_str());
    go->SetTag(n);
    go->OnClick = TNotifyEvent(this, &TMainForm::GoToBookMark);
  }
  AddItem(editorItems, "N54", "-");
  AddItem(editorItems, "Search1", "بحث", scNone, [this] { SearchMenu(); });
  AddItem(editorItems, "Replace1", "استبدال", scNone, [this] { ReplaceMenu(); });
  AddItem(editorItems, "N55", "-");
  AddItem(editorItems, "CloseUnit1", "إغلاق الوحدة", scNone, [this] { CloseActivePage(); });
  AddItem(editorItems, "CloseAll1", "إغلاق الكل", scNone, [this] { CloseAllPages(); });
}

void TMainForm::BuildStyledMenu() {
  styledMenu1_ = new TStyledMenu(this);
  styledMenu1_->setObjectName("StyledMenu1");
  // The menu's look comes from the program's stored menu settings.
  ApplyProgramMenuSettings(*styledMenu1_);
}

TMenuItem* TMainForm::MenuItem(const std::string& name) const {
  // The lambda is a std::function so it can call itself. The search is depth first, parent before
  // children.
  std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* item) -> TMenuItem* {
    if (item->Name() == name) return item;
    for (int i = 0; i < item->Count(); ++i)
      if (TMenuItem* found = find(item->Items(i))) return found;
    return nullptr;
  };
  // The menus are searched in this order: main, tabs, editor. The first match wins, so a name used
  // in two menus resolves to the earlier one.
  for (TMenu* menu : {static_cast<TMenu*>(mainMenu1_), static_cast<TMenu*>(popupMenu1_),
                      static_cast<TMenu*>(popupMenu3_)})
    if (TMenuItem* found = find(menu->Items())) return found;
  return nullptr;
}

// ---- tabs -------------------------------------------------------------------------------

int TMainForm::PageCount() const { return pageControl1_->PageCount(); }

TEditorFrame* TMainForm::Frame(int index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  // NewMenu puts the frame directly in the sheet's layout, so a direct-child search finds it. An
  // index of -1, such as ActivePageIndex with no tab, gives nullptr.
  return pageControl1_->Pages(index)->findChild<TEditorFrame*>(QString(),
                                                               Qt::FindDirectChildrenOnly);
}

TStyledTabSheet* TMainForm::ActiveSheet() const { return pageControl1_->ActivePage(); }

int TMainForm::PageIndexOf(const TEditorFrame* frame) const {
  // Gives -1 for null and for a frame whose sheet RemovePage has already taken off the tabs but
  // that is not yet freed; the save and close paths use this to notice a module that has gone.
  if (!frame) return -1;
  for (int i = 0; i < PageCount(); ++i)
    if (Frame(i) == frame) return i;
  return -1;
}

TEditorFrame* TMainForm::ActiveFrame() const { return Frame(pageControl1_->ActivePageIndex()); }

TCodeEdit* TMainForm::ActiveEditor() const {
  TEditorFrame* frame = ActiveFrame();
  return frame ? frame->CodeEditor() : nullptr;
}

void TMainForm::BindEditorComponents(TCustomCodeEdit* editor) {
  // The bound editor is remembered so RemovePage can unbind the companions before that editor is
  // freed.
  boundEditor_ = editor;
  if (codeCompletionProposal1_) codeCompletionProposal1_->SetEditor(editor);
  if (autoComplete_) autoComplete_->SetEditor(editor);
  if (codeAutoCorrect1_) codeAutoCorrect1_->SetEditor(editor);
}

// The built-in functions the completion list offers: the text shown, the word inserted.
static constexpr std::pair<const char*, const char*> kCompletionRows[] = {
    {"Print(Intem1, Item2, ...)", "Print"},
    {"PrintLN(Intem1, Item2, ...)", "PrintLN"},
    {"Input(Var)", "Input"},
    {"True", "True"},
    {"False", "False"},
    {"Sin(Number): Number", "Sin"},
    {"Cos(Number): Number", "Cos"},
    {"Tan(Number): Number", "Tan"},
    {"Cotan(Number): Number", "Cotan"},
    {"ArcSin(Number): Number", "ArcSin"},
    {"ArcCos(Number): Number", "ArcCos"},
    {"Log(Number): Number", "Log"},
    {"Exp(Number): Number", "Exp"},
    {"Abs(Number): Number", "Abs"},
    {"Length(String): Integer", "Length"},
    {"UpperCase(String): String", "UpperCase"},
    {"LowerCase(String): String", "LowerCase"},
    {"StrToInt(String): Integer", "StrToInt"},
    {"IntToStr(Integer): String", "IntToStr"},
    {"FloatToStr(Float): String", "FloatToStr"},
    {"StrToFloat(String): Float", "StrToFloat"},
    {"Chr(Integer ASCII Code): String[1]", "Chr"},
    {"ASCII(String[1]): Integer ASCII Code", "ASCII"},
    {"Round(Number): Integer", "Round"},
    {"ArcTan(Number): Number", "ArcTan"},
    {"ArcCoTan(Number): Number", "ArcCoTan"},
    {"Random(Integer): Integer", "Random"},
    {"GetTickCount(0): Number", "GetTickCount"},
    {"IsInt(String): Boolean", "IsInt"},
    {"IsFloat(String): Boolean", "IsFloat"},
    {"Power(Number, Number): Number", "Power"},
    {"ArcTan2(Number, Number): Number", "ArcTan2"},
    {"ShL(Integer, Integer): Integer", "ShL"},
    {"ShR(Integer, Integer): Integer", "ShR"},
    {"Pos(String, String): Integer", "Pos"},
    {"GetChar(String, Integer): String[1]", "GetChar"},
};

void TMainForm::BuildEditorCompanions() {
  codeAutoCorrect1_ = std::make_unique<TCodeAutoCorrect>();
  codeAutoCorrect1_->SetName("CodeAutoCorrect1");
  codeAutoCorrect1_->SetIgnoreCase(true);
  codeAutoCorrect1_->SetBeepOnAutoCorrect(true);
  codeAutoCorrect1_->SetEnabled(true);
  codeAutoCorrect1_->SetMaintainCase(false);
  codeAutoCorrect1_->SetAutoCorrectOnMouseDown(false);
  // Each CRLF-ended line pairs the text before its comma with the text that replaces it, ignoring
  // case.
  codeAutoCorrect1_->ReplaceItems().SetText(
      "?ew,EndWhile\r\n?ei,EndIf\r\n?e,End\r\n?in,Include\r\n?pro,Procedure\r\n");

  codeCompletionProposal1_ =
      std::make_unique<TCodeCompletionProposal>(nullptr, TCodeCompletionPopup::Maker());
  TCodeCompletionProposal& list = *codeCompletionProposal1_;
  list.SetName("CodeCompletionProposal1");
  // Settings are applied between SetLoading and Loaded, and the rows are added last.
  list.SetLoading();
  list.SetDefaultType(ctCode);
  list.SetOptions(scoLimitToMatchedText | scoUseInsertList | scoEndCharCompletion);
  list.SetPosition(0);
  list.SetNbLinesInWindow(8);
  list.SetClSelect(clHighlight);
  list.SetClSelectedText(clHighlightText);
  list.SetClBackground(clWindow);
  list.SetWidth(262);
  list.SetBiggestWord("CONSTRUCTOR");
  list.SetEndOfTokenChr("()[]. ");
  // The list opens on "." or on Ctrl+Space; the end-of-token characters close the word being
  // completed.
  list.SetTriggerChars(".");
  list.SetClTitleBackground(clBtnFace);
  TFont font;
  font.Name = "Courier New";
  font.Height = -13;
  font.Color = clBlue;
  font.Charset = ARABIC_CHARSET;
  list.SetFont(font);
  TFont titleFont;
  titleFont.Name = "Tahoma";
  titleFont.Height = -11;
  titleFont.Style = fsBold;
  titleFont.Color = clBtnText;
  titleFont.Charset = ARABIC_CHARSET;
  list.SetTitleFont(titleFont);
  list.SetShortCut(ShortCut(VK_SPACE, ssCtrl));
  list.SetTimerInterval(1000);
  // The shown text carries the signature, and only the second column goes into the code.
  for (const auto& [shown, inserted] : kCompletionRows) list.AddItem(shown, inserted);
  list.Loaded();
}

void TMainForm::EnableFileItems(bool on) {
  // The menu items and the tool bar buttons always change together, so neither can offer saving
  // when the other does not.
  for (TMenuItem* item : fileItems_) item->SetEnabled(on);
  for (QAction* action : toolBarSaveButtons_) action->setEnabled(on);
}

void TMainForm::ShowError(const std::string& utf8Text) {
  // Texts from e.what() go through the same UTF-8 to code page 1256 conversion as the fixed
  // messages.
  ArMessageDlg(Utf8ToCp1256(utf8Text), mtError, Btn(mbOK), 0);
}

// ---- operations -------------------------------------------------------------------------

void TMainForm::FormCreate() {
  // The service is optional; without it no file type is registered and no message is shown.
  if (services_.RegisterFileType) {
    try {
      services_.RegisterFileType();
    } catch (const std::exception& e) {
      // The window is still usable without the association.
      ShowError(std::string("تعذر تسجيل نوع الملف:\n") + e.what());
    }
  }
  // One highlighter serves every editor that NewMenu creates; the destructor frees the tabs before
  // this member goes.
  highlighter_ = std::make_unique<TCodeSampleSyn>();
  autoComplete_ = std::make_unique<TCodeAutoComplete>();
  autoComplete_->SetName("AutoComplete");
  try {
    // The templates file is looked for beside the program; Ctrl+J in an editor expands its
    // entries.
    autoComplete_->AutoCompleteList().LoadFromFile(BesideProgram("Code Templates"));
  } catch (const std::exception& e) {
    // Without the file the window works; Ctrl+J then expands nothing.
    ShowError(e.what());
  }
  unitCounter_ = 0;
  setAcceptDrops(true);
  // A window manager maximises on request; without one (or when it declines) the window would
  // keep its minimal size with no room for the editor, so it starts as large as the screen allows.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(screen->availableGeometry());
  // Maximising is still requested after the geometry is set, so a window manager that honours it
  // gets the usual maximised state.
  setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::FormShow() {
  // Arguments that do not name an existing file are skipped without a message.
  for (const std::string& arg : services_.CommandLine)
    if (FileExists(arg)) OpenFile(arg);
}

void TMainForm::NewMenu() {
  pageControl1_->show();
  panel3_->hide();
  auto* sheet = new TStyledTabSheet(pageControl1_);
  // The tab's content runs left to right, so code reads normally inside the right-to-left window.
  sheet->setLayoutDirection(Qt::LeftToRight);
  // Untitled tabs are numbered Unit1, Unit2, and so on. OpenFile takes the number back, so opening
  // a file after two new units leaves the counter at 2, and the next new unit is Unit3.
  ++unitCounter_;
  const std::string caption = "Unit" + std::to_string(unitCounter_);
  sheet->SetCaption(caption);
  sheet->SetStyledPageControl(pageControl1_);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* frame = new TEditorFrame(sheet, *this);
  layout->addWidget(frame);
  // -1 marks no line as the error line.
  frame->SetErrorLine(-1);
  pageControl1_->SetActivePage(sheet);
  frame->show();

  TCodeEdit* editor = frame->CodeEditor();
  editor->SetModified(false);
  editor->SetHighlighter(highlighter_.get());
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  // All editors share popupMenu3_; its items act on ActiveEditor, which is this editor, because
  // the click reaches it in its visible tab.
  connect(editor, &QWidget::customContextMenuRequested, editor, [this, editor](const QPoint& pos) {
    GuardEvent([&] {
      const QPoint global = editor->mapToGlobal(pos);
      popupMenu3_->Popup(global.x(), global.y());
    });
  });
  // Ctrl+J expands the templates loaded in FormCreate.
  editor->AddKey(ecAutoCompletion, 'J', ssCtrl);
  editor->setFocus();
  BindEditorComponents(editor);

  // The new radio item takes the tab's caption and is the only one checked; the new module starts
  // writable.
  TMenuItem* item = n34_->Add(std::make_unique<TMenuItem>());
  item->SetName("GoTo" + caption);
  item->SetCaption(caption);
  item->SetRadioItem(true);
  item->OnClick = TNotifyEvent(this, &TMainForm::GoToUnitClick);
  for (int i = 0; i < n34_->Count(); ++i) n34_->Items(i)->SetChecked(n34_->Items(i) == item);
  n42_->SetChecked(false);

  EnableFileItems(true);
  // The status bar is filled only after the editor is bound and the menus are set.
  frame->UpdateStatusBar();
}

int TMainForm::FindPage(const std::string& path) const {
  // Untitled frames have an empty name and never match. Comparing resolved paths means "./a.kv",
  // its absolute form and a link to it all find the same tab. Each call resolves every tab's name
  // again.
  const fs::path wanted = CanonicalPath(path);
  for (int i = 0; i < PageCount(); ++i) {
    TEditorFrame* frame = Frame(i);
    if (frame && !frame->FileName().empty() && CanonicalPath(frame->FileName()) == wanted) return i;
  }
  return -1;
}

bool TMainForm::OpenFile(const std::string& path) {
  if (path.empty()) return false;
  const int found = FindPage(path);
  // A file already open is only brought to the front; the result is still true.
  if (found >= 0) {
    pageControl1_->SetActivePageIndex(found);
    PageControl1Change();
    return true;
  }
  // The reason is checked before any tab exists, so a bad path leaves the tabs untouched.
  if (auto reason = CannotOpenReason(path)) {
    ShowFileError(kArCannotOpen, path, Utf8(*reason));
    return false;
  }
  NewMenu();
  // The tab will carry the file's name, so it does not use up a UnitN number.
  --unitCounter_;
  // The last tab is taken as the one NewMenu has just made.
  TEditorFrame* frame = Frame(PageCount() - 1);
  TCodeEdit* editor = frame->CodeEditor();
  try {
    editor->Lines().LoadFromFile(path);
  } catch (const std::exception& e) {
    // A load that fails takes away the fresh tab, and AfterPageRemoved brings back the placeholder
    // or the previous tab.
    RemovePage(frame);
    AfterPageRemoved();
    ShowFileError(kArCannotOpen, path, ToQString(e.what()));
    return false;
  }
  // Without this, undo could return the editor to the empty unit it started as.
  editor->ClearUndo();
  editor->SetModified(false);
  const std::string absolute = AbsolutePath(path);
  frame->SetFileName(absolute);
  setWindowTitle(QString::fromStdString(absolute));
  // The real name, whatever its characters: the code page of the program's texts is not
  // asked to write it.
  const QString name = FileNameText(FileNamePart(absolute));
  // The tab and its n34_ item, the last one because it was just added, both show the file's own
  // name.
  pageControl1_->Pages(PageIndexOf(frame))->SetCaptionText(name);
  n34_->Items(n34_->Count() - 1)->SetCaptionText(name);
  // The module opens read-only exactly when the file lacks the owner's write bit.
  const bool readOnly = HasReadOnlyAttribute(absolute);
  editor->SetReadOnly(readOnly);
  n42_->SetChecked(readOnly);
  frame->UpdateStatusBar();
  // The line store ends a line at each NUL byte, so saving would change them without a word.
  if (HasNulBytes(absolute))
    ShowFileMessage(mtWarning, kArNulBytes, absolute, Utf8(kArNulBytesSaved));
  return true;
}

void TMainForm::OpenMenu() {
  // Each chosen file is opened in turn; a failure shows its own message, and the rest still open.
  for (const std::string& file : dialogs_->OpenFiles(this)) OpenFile(file);
}

void TMainForm::DropFiles(const std::vector<std::string>& files) {
  // Files past kMaxDroppedFiles are ignored, and empty names are skipped.
  const std::size_t count = std::min<std::size_t>(files.size(), kMaxDroppedFiles);
  for (std::size_t i = 0; i < count; ++i)
    if (!files[i].empty()) OpenFile(files[i]);
}

bool TMainForm::SaveFrameTo(TEditorFrame* frame, const std::string& fileName) {
  if (!frame) return false;
  TCodeEdit* editor = frame->CodeEditor();
  try {
    // The modified flag is cleared only after a successful write; a failure shows a message,
    // returns false and leaves the module marked modified.
    editor->Lines().SaveToFile(fileName);
  } catch (const std::exception& e) {
    ShowFileError(kArCannotSave, fileName, ToQString(e.what()));
    return false;
  }
  editor->SetModified(false);
  frame->UpdateStatusBar();
  return true;
}

void TMainForm::Save() { SaveFrame(ActiveFrame()); }

void TMainForm::SaveFrame(TEditorFrame* frame) {
  if (!frame) return;
  // An untitled module always goes through Save As. A titled one is written only when modified, so
  // Save on an unchanged module does nothing.
  if (frame->FileName().empty())
    SaveFrameAs(frame);
  else if (frame->CodeEditor()->Modified())
    SaveFrameTo(frame, frame->FileName());
}

void TMainForm::SaveAs() { SaveFrameAs(ActiveFrame()); }

void TMainForm::SaveFrameAs(TEditorFrame* frame) {
  if (!frame) return;
  // The dialog's event loop may switch tabs (the end of a run jumps to its error) or even
  // close this one: what is saved is the module the dialog was opened for, if it is still there.
  const QPointer<TEditorFrame> held(frame);
  const std::optional<std::string> chosen = dialogs_->SaveFile(this, frame->FileName());
  // The frame may be gone, or taken off the tabs but not yet freed (a live QPointer with no
  // index). A cancelled dialog gives no name or an empty one. In each of these cases nothing is
  // saved.
  if (!held || PageIndexOf(held) < 0 || !chosen || chosen->empty()) return;
  // The chosen name is stored in absolute form, as OpenFile stores it.
  const std::string name = AbsolutePath(*chosen);
  if (!SaveFrameTo(held, name)) return;
  if (!held) return;  // closed while the failure was shown
  held->SetFileName(name);
  // The index is looked up again after the save, because the failure dialog's event loop could
  // have moved tabs.
  if (TStyledTabSheet* sheet = pageControl1_->Pages(PageIndexOf(held)))
    sheet->SetCaptionText(FileNameText(FileNamePart(name)));
  // The caption names the module shown, which need not be this one any more.
  if (ActiveFrame() == held) setWindowTitle(QString::fromStdString(name));
}

void TMainForm::SaveAll() {
  const int count = PageCount();
  if (count == 0) return;
  // With no active tab, -1 becomes 0.
  const int first = std::max(0, pageControl1_->ActivePageIndex());
  // The modules as they stand now, from the active one round: a save dialog on the way may
  // let tabs come and go, and each save acts on its own module.
  std::vector<QPointer<TEditorFrame>> frames;
  // The order starts at the active tab and wraps round. For example, with 4 tabs and tab 2 active,
  // the order is 2, 3, 0, 1.
  for (int round = 0; round < count; ++round) frames.emplace_back(Frame((first + round) % count));
  for (const QPointer<TEditorFrame>& frame : frames) {
    const int index = PageIndexOf(frame);
    if (index < 0) continue;
    // Each module is brought to the front before its save, so a Save As dialog belongs to the
    // module in view.
    pageControl1_->SetActivePageIndex(index);
    PageControl1Change();
    SaveFrame(frame);
  }
  // Ends on the module that was active at the start, if it is still open.
  if (const int index = PageIndexOf(frames.front()); index >= 0) {
    pageControl1_->SetActivePageIndex(index);
    PageControl1Change();
  }
}

void TMainForm::RemovePage(TEditorFrame* frame) {
  const int index = PageIndexOf(frame);
  if (index < 0) return;
  TStyledTabSheet* sheet = pageControl1_->Pages(index);
  // The n34_ child at the same index as the tab is this tab's item.
  if (TMenuItem* item = n34_->Items(index)) n34_->Remove(item);
  // The companions let go of this editor before its sheet is freed.
  if (boundEditor_ == frame->CodeEditor()) BindEditorComponents(nullptr);
  // The sheet may be closed from a handler of its own editor: it leaves the tabs now and is
  // freed when control is back in the event loop.
  sheet->SetStyledPageControl(nullptr);
  sheet->hide();
  sheet->deleteLater();
  // Its editor uses what the window shares with the editors: if the window goes first, the
  // sheet goes before that.
  std::erase_if(closedSheets_, [](const QPointer<TStyledTabSheet>& s) { return s.isNull(); });
  closedSheets_.emplace_back(sheet);
  // The caption is cleared; when other tabs remain, AfterPageRemoved sets it again for the new
  // active one.
  setWindowTitle(QString());
}

void TMainForm::CloseActivePage() {
  // The question's event loop may make another tab the active one: the answer is about this.
  const QPointer<TEditorFrame> frame(ActiveFrame());
  if (!frame) return;
  if (frame->CodeEditor()->Modified()) {
    // Only a modified module asks the question; an unmodified one is closed at once.
    const int answer = ArMessageDlg(Utf8ToCp1256(kArSaveChanges), mtInformation, mbYesNoCancel, 0);
    // The dialog's event loop may have closed the module already; then there is nothing left to
    // do.
    if (!frame || PageIndexOf(frame) < 0) return;
    if (answer == mrYes) {
      SaveFrame(frame);
      // A cancelled save dialog or a failed save keeps the module and its edits.
      if (!frame || frame->FileName().empty() || !FileExists(frame->FileName()) ||
          frame->CodeEditor()->Modified())
        return;
    } else if (answer != mrNo) {
      // Cancel, or closing the dialog, keeps the module.
      return;
    }
  }
  RemovePage(frame);
  AfterPageRemoved();
}

void TMainForm::AfterPageRemoved() {
  if (PageCount() > 0) {
    // If removing the tab left none active, the first tab becomes active before the window is
    // brought in line with it.
    if (!pageControl1_->ActivePage()) pageControl1_->SetActivePageIndex(0);
    PageControl1Change();
    return;
  }
  // With no tabs left, the companions are unbound, the file items disabled, and the placeholder
  // shown again.
  BindEditorComponents(nullptr);
  EnableFileItems(false);
  pageControl1_->hide();
  panel3_->show();
}

int TMainForm::CloseAllPages() {
  // There is at most one attempt per tab present at the start. A close that leaves the count
  // unchanged means the user kept a module, and the loop stops there. For example, with 3 tabs and
  // Cancel on the second question, the result is 2.
  const int rounds = PageCount();
  for (int i = 0; i < rounds; ++i) {
    const int before = PageCount();
    CloseActivePage();
    if (PageCount() == before) break;
  }
  return PageCount();
}

void TMainForm::ExitMenu() {
  // The window closes only when every module has gone; close() then passes through closeEvent,
  // which finds no tab.
  if (CloseAllPages() == 0) close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Kept open unless every module has gone: a failure on the way keeps it open too.
  event->ignore();
  // A close asked for while this one's questions are open is ignored.
  if (closing_) return;
  GuardEvent([&] {
    bool keep = false;
    {
      // closing_ is set for the duration of the questions, so a second close request meets the
      // check above.
      const TRestore<bool> closing(closing_, true);
      // With no tabs, there is nothing to ask; with tabs, the window stays if any remain after the
      // attempt.
      keep = PageCount() > 0 && CloseAllPages() > 0;
    }
    if (keep) return;
    // A later start handed files over while a question of this close was open: it was told they
    // would be opened, so the window stays and opens them, as if they had come before. The gate
    // lets them through once this command is back in the event loop.
    if (handOversHeld_ > 0) {
      // The window stays open; the gate is passed on the next turn of the event loop, once this
      // handler has returned.
      QTimer::singleShot(0, this, [this] { GuardEvent([&] { gate_.Pass([] {}); }); });
      return;
    }
    event->accept();
    // Further hand-overs are ended before the run ends and the program terminates;
    // QCoreApplication::quit is the fallback without a Terminate service.
    if (services_.EndHandOvers) services_.EndHandOvers();
    EndRun();
    if (services_.Terminate)
      services_.Terminate();
    else
      QCoreApplication::quit();
  });
}

void TMainForm::ReadOnly() {
  TEditorFrame* frame = ActiveFrame();
  if (!frame) {
    n42_->SetChecked(false);
    return;
  }
  TCodeEdit* editor = frame->CodeEditor();
  // A file with the read-only attribute cannot be made writable from here; the message is shown
  // instead. An untitled module has no attribute and toggles freely.
  if (HasReadOnlyAttribute(frame->FileName())) {
    ArMessageDlg(Utf8ToCp1256(kArUnitReadOnly), mtConfirmation, Btn(mbOK), 0);
    // The item stays checked for this module; the one shown now may be another.
    TCodeEdit* shown = ActiveEditor();
    n42_->SetChecked(shown == editor || (shown && shown->ReadOnly()));
    return;
  }
  editor->SetReadOnly(!editor->ReadOnly());
  // The check mark is set from the editor's state after the toggle.
  n42_->SetChecked(editor->ReadOnly());
}

void TMainForm::PageControl1Change() {
  TEditorFrame* frame = ActiveFrame();
  if (!frame) return;
  // An untitled module gives an empty caption.
  setWindowTitle(QString::fromStdString(frame->FileName()));
  BindEditorComponents(frame->CodeEditor());
  n42_->SetChecked(frame->CodeEditor()->ReadOnly());
  const int active = pageControl1_->ActivePageIndex();
  // The radio item at the active index is checked and every other is cleared, relying on the n34_
  // order matching the tabs.
  for (int i = 0; i < n34_->Count(); ++i) n34_->Items(i)->SetChecked(i == active);
  frame->UpdateStatusBar();
}

void TMainForm::GoToUnitClick(TObject* sender) {
  // The item's position under n34_ is the tab's index; a sender no longer in the list gives -1 and
  // nothing happens.
  const int index = n34_->IndexOf(static_cast<TMenuItem*>(sender));
  if (index < 0 || index >= PageCount()) return;
  pageControl1_->SetActivePageIndex(index);
  PageControl1Change();
}

void TMainForm::UndoMenu() {
  // Each edit command does nothing when no module is open.
  if (TCodeEdit* e = ActiveEditor()) e->Undo();
}
void TMainForm::RedoMenu() {
  if (TCodeEdit* e = ActiveEditor()) e->Redo();
}
void TMainForm::CopyMenu() {
  if (TCodeEdit* e = ActiveEditor()) e->CopyToClipboard();
}
void TMainForm::CutMenu() {
  if (TCodeEdit* e = ActiveEditor()) e->CutToClipboard();
}
void TMainForm::PasteMenu() {
  if (TCodeEdit* e = ActiveEditor()) e->PasteFromClipboard();
}
void TMainForm::DelMenu() {
  // Delete sends the editor's delete-character command, the same command the key would send.
  if (TCodeEdit* e = ActiveEditor()) e->CommandProcessor(ecDeleteChar, '\0', nullptr);
}
void TMainForm::SelAllMenu() {
  if (TCodeEdit* e = ActiveEditor()) e->SelectAll();
}
void TMainForm::IndentInc() {
  if (TCodeEdit* e = ActiveEditor()) e->CommandProcessor(ecBlockIndent, '\0', nullptr);
}
void TMainForm::IndentDec() {
  if (TCodeEdit* e = ActiveEditor()) e->CommandProcessor(ecBlockUnindent, '\0', nullptr);
}

// The bookmark number is the item's Tag, not its caption read as a number.
void TMainForm::AddBookMark(TObject* sender) {
  // The Tag is checked to be 0 to 9 before being added to the command base. For example, Tag 3
  // gives ecSetMarker0 + 3.
  const auto n = static_cast<TMenuItem*>(sender)->Tag();
  if (TCodeEdit* e = ActiveEditor(); e && n >= 0 && n <= 9)
    e->CommandProcessor(TCodeEditorCommand(ecSetMarker0 + n), '\0', nullptr);
}

void TMainForm::GoToBookMark(TObject* sender) {
  const auto n = static_cast<TMenuItem*>(sender)->Tag();
  if (TCodeEdit* e = ActiveEditor(); e && n >= 0 && n <= 9)
    e->CommandProcessor(TCodeEditorCommand(ecGotoMarker0 + n), '\0', nullptr);
}

void TMainForm::N10Click() {
  // The item does nothing until SetHelpForm has supplied a help window; otherwise it shows or
  // hides that window.
  if (!helpForm_) return;
  helpForm_->setVisible(!helpForm_->isVisible());
}

void TMainForm::N12Click() {
  // Links in the dialog open through the OpenLink service when one is given, and otherwise through
  // the desktop.
  TfrmAbout about(SupportDir(), services_.OpenLink ? services_.OpenLink : OpenLinkWithDesktop,
                  this);
  ExecAbove(about);
}

void TMainForm::SetHelpForm(TfrmHelp* help) {
  helpForm_ = help;
  if (!help) return;
  help->hide();
  // The help window becomes a plain child widget in containerPanel_'s row, after the content, with
  // a fixed width. It starts hidden, and N10Click toggles it.
  help->setParent(containerPanel_, Qt::Widget);
  help->setFixedWidth(kHelpWidth);
  containerPanel_->layout()->addWidget(help);  // the row runs left to right: help is rightmost
}

void TMainForm::AppMSG(const std::vector<std::string>& files) {
  // The counter counts hand-overs not yet let through the gate; closeEvent reads it to keep the
  // window open. It drops inside the callback, when the gate runs it.
  ++handOversHeld_;
  gate_.Pass([this, files] {
    --handOversHeld_;
    show();
    raise();
    activateWindow();
    // The window is brought forward and flagged with the Alert service, or with
    // QApplication::alert when there is none, before the files open.
    if (services_.Alert)
      services_.Alert(this);
    else
      QApplication::alert(this);
    for (const std::string& file : files) OpenFile(file);
  });
}
void TMainForm::SetRobot(TRoboOps* robot, QWidget* window) {
  robot_ = robot;
  robotWindow_ = window;
  // The robot button works only while there is a window to show.
  if (auto* button = findChild<QWidget*>("PicButton13")) button->setEnabled(window != nullptr);
}

void TMainForm::PicButton13Click() {
  if (robotWindow_) robotWindow_->show();
}

// An empty tool tip clears the hint line.
void TMainForm::ApplicationEvents1Hint(const QString& hint) { label7_->setText(hint); }

// ---- window events ----------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // FormShow runs on the first show only, so command-line files open in a visible window.
  if (shown_) return;
  shown_ = true;
  GuardEvent([&] { FormShow(); });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted here; URLs that are not local files are dropped later in
  // dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  GuardEvent([&] {
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
      if (url.isLocalFile()) files.push_back(LocalFileName(url));
    DropFiles(files);
  });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == panel3_ || watched == gradLabel7_) &&
      event->type() == QEvent::MouseButtonDblClick) {
    // The double click is consumed, so the placeholder itself never sees it.
    GuardEvent([&] { NewMenu(); });
    return true;
  }
  // The application's hint: the hint of whatever the pointer has just entered.
  if (event->type() == QEvent::Enter && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // Enter events arrive from every widget in the application; only those in this window change
    // the hint.
    if (widget->window() == this) GuardEvent([&] { ApplicationEvents1Hint(widget->toolTip()); });
  }
  // Other events, and the Enter events above, still go on to the base filter, so their widgets
  // receive them as usual.
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace kv::ide
