// TMainForm: the code window. One tab per source module, each holding an editor frame; the
// file operations, the editing commands, bookmarks, the go-to-unit list, the status bar, and
// the entry points of search, help, about and the robot window. Right to left; the editors
// stay left to right. UI thread only; there is one code window, and its owner passes it to
// those who use it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ide/DeliveryGate.h"
#include "ide/EditorFrameHost.h"
#include "lang/Interpreter.h"
#include "platform/Object.h"
#include "platform/VirtualKeys.h"

class QFrame;
class QIcon;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {
class RegistryStore;
class QtUiInvoker;
}  // namespace kv
namespace kv::editor {
class TCodeEdit;
class TCodeEditPrint;
class TCodeAutoComplete;
class TCodeAutoCorrect;
class TCodeCompletionProposal;
class TCustomCodeEdit;
struct TCodeEditResources;
}  // namespace kv::editor
namespace kv::widgets {
class TGradLabel;
class TImageList;
class TMainMenu;
class TMenuItem;
class TPicButton;
class TPopupMenu;
class TStyledMenu;
class TStyledPageControl;
class TStyledTabSheet;
}  // namespace kv::widgets
namespace kv::lang {
enum class TErrorCode : int;  // lang/ErrorU.h
enum class TErrorKind : int;
enum class TNameKind : int;  // lang/Interpreter.h
class TRoboOps;
}  // namespace kv::lang

namespace kv::ide {

class TOutMemo;
class TEditorFrame;
class TCodeSampleSyn;
class TReplaceForm;
class TSearchForm;
class TfrmHelp;

// The open and save dialogs, behind a seam so that tests can answer them.
class TFileDialogs {
 public:
  virtual ~TFileDialogs() = default;
  // The files chosen (absolute file-system paths, in the dialog's order); none when cancelled.
  virtual std::vector<std::string> OpenFiles(QWidget* parent) = 0;
  // The name chosen, starting from Start (may be empty); nothing when cancelled.
  virtual std::optional<std::string> SaveFile(QWidget* parent, const std::string& start) = 0;
};

// Qt's own (non-native) file dialogs with the program's filter.
std::unique_ptr<TFileDialogs> MakeQtFileDialogs();
// The filter of both dialogs, in Qt's form.
QString SourceFileFilter();

// What the window is given by the program's start.
struct TMainFormServices {
  // Registers the source file type at every start (may be empty; a failure is reported and
  // the window's creation goes on).
  std::function<void()> RegisterFileType;
  // Ends the program once the code window has closed (the default quits the application).
  std::function<void()> Terminate;
  // Told once the window has decided to close, before the run is ended and Terminate is
  // called: from then on the program takes no more hand-overs (may be empty).
  std::function<void()> EndHandOvers;
  // Files named on the command line, opened when the window is first shown (if they exist).
  std::vector<std::string> CommandLine;
  // Opens a link of the about window (the default: the desktop's program for it).
  std::function<void(const std::string& url)> OpenLink;
  // Draws the user's attention to the window (the default: the application's alert).
  std::function<void(QWidget* window)> Alert;
};

// Message texts of the window.
inline constexpr const char* kArSaveChanges = "هل تريد حفظ التغييرات على الملف الحالي؟";
inline constexpr const char* kArUnitReadOnly = "الوحدة الحالية هي للقراءة فقط.";
inline constexpr const char* kArNewUnitHint = "انقر نقراً مضاعفاً لإضافة وحدة جديدة";
inline constexpr const char* kArCannotOpen = "تعذر فتح الملف:";
inline constexpr const char* kArCannotSave = "تعذر حفظ الملف:";
// A file with NUL bytes is opened: the line store ends a line at each, so saving changes them.
inline constexpr const char* kArNulBytes = "يحتوي الملف على محارف فارغة (NUL):";
inline constexpr const char* kArNulBytesSaved = "عند حفظ الملف سيصبح كل منها نهاية سطر.";

// The pictures of the variables and procedures tree (images of ImageList2).
inline constexpr int kTreeProcedures = 0;
inline constexpr int kTreeVariables = 1;
inline constexpr int kTreeName = 2;

// The most files one drop opens.
inline constexpr int kMaxDroppedFiles = 21;

class TMainForm : public QMainWindow, public TObject, public TEditorFrameHost {
 public:
  // Store: the program's settings store; dialogs: none for Qt's own.
  TMainForm(RegistryStore& store, TMainFormServices services,
            std::unique_ptr<TFileDialogs> dialogs = nullptr, QWidget* parent = nullptr);
  ~TMainForm() override;

  RegistryStore& Store() const { return store_; }
  int UnitCounter() const { return unitCounter_; }
  TCodeSampleSyn* Highlighter() const { return highlighter_.get(); }
  editor::TCodeEditPrint* CodeEditPrint1() const { return codeEditPrint1_.get(); }
  widgets::TStyledPageControl* PageControl1() const { return pageControl1_; }
  widgets::TStyledMenu* StyledMenu1() const { return styledMenu1_; }
  widgets::TMainMenu* MainMenu1() const { return mainMenu1_; }
  widgets::TPopupMenu* PopupMenu1() const { return popupMenu1_; }
  widgets::TPopupMenu* PopupMenu3() const { return popupMenu3_; }
  // The pictures of the menu items and tool-bar buttons, and those of the variables and
  // procedures tree (0 procedures and functions, 1 variables, 2 a name under either). Empty
  // when their files beside the program are missing.
  widgets::TImageList* ImageList1() const { return imageList1_.get(); }
  widgets::TImageList* ImageList2() const { return imageList2_.get(); }
  // A menu item of the window by its name ("N42", "SaveMenu", ...); none when unknown.
  widgets::TMenuItem* MenuItem(const std::string& name) const;
  // The editor the completion list, the template expander and the auto-corrector act on.
  editor::TCustomCodeEdit* BoundEditor() const { return boundEditor_; }
  // The code-template expander (loaded from "Code Templates" beside the program), the
  // auto-corrector and the completion list of the window.
  editor::TCodeAutoComplete* AutoComplete() const { return autoComplete_.get(); }
  editor::TCodeAutoCorrect* CodeAutoCorrect1() const { return codeAutoCorrect1_.get(); }
  editor::TCodeCompletionProposal* CodeCompletionProposal1() const {
    return codeCompletionProposal1_.get();
  }

  // ---- tabs ----
  int PageCount() const;
  TEditorFrame* Frame(int index) const;
  TEditorFrame* ActiveFrame() const;
  editor::TCodeEdit* ActiveEditor() const;
  widgets::TStyledTabSheet* ActiveSheet() const;

  // ---- operations ----
  void FormCreate();
  void FormShow();
  void NewMenu();
  // Activates the tab of Path, or opens Path in a new tab. False when the file could not be
  // read (the error was shown and no tab was made).
  bool OpenFile(const std::string& path);
  int FindPage(const std::string& path) const;
  void OpenMenu();
  // The dropped files: the first kMaxDroppedFiles local files are opened in order.
  void DropFiles(const std::vector<std::string>& files);
  void Save();
  void SaveAs();
  void SaveAll();
  void CloseActivePage();
  int CloseAllPages();
  void ExitMenu();
  void ReadOnly();
  void PageControl1Change();
  void GoToUnitClick(TObject* sender);
  void UndoMenu();
  void RedoMenu();
  void CopyMenu();
  void CutMenu();
  void PasteMenu();
  void DelMenu();
  void SelAllMenu();
  void AddBookMark(TObject* sender);
  void GoToBookMark(TObject* sender);
  void IndentInc();
  void IndentDec();
  void SearchMenu();
  void ReplaceMenu();
  void SearchAgainMenu();
  // F1: docks the help window at the right of ContainerPanel and shows it, or hides it.
  void N10Click();
  // The about window, modal.
  void N12Click();
  // The help window toggled by N10Click; the window takes it over (docked, hidden).
  void SetHelpForm(TfrmHelp* help);
  TfrmHelp* HelpForm() const { return helpForm_; }
  // Files handed over by a later start: the window comes forward and asks for attention, and
  // each file is opened (or its tab activated) in order. Passes the delivery gate. The window
  // does not close while a hand-over waits there: an exit stops to open its files.
  void AppMSG(const std::vector<std::string>& files);
  // The deliveries the gate holds while a question or dialog is open (see TDeliveryGate).
  std::size_t HeldDeliveries() const { return gate_.Held(); }
  void PicButton13Click();
  void ApplicationEvents1Hint(const QString& hint);

  // ---- runs (MainRun.cpp) ----
  // Saves the active module and runs it; nothing while a run is going or when the save did not
  // happen. A run halted by a failure is ended first, so that F9 runs the program again.
  void CompileAndRun();
  // Esc: holds the run and asks; Yes ends it (no error jump), No lets it go on. A run halted by
  // a failure is ended without a question.
  void StopCompile();
  // The run ended by itself: release it, then jump to the first error. The interpreter's end
  // notification reaches it through the delivery gate.
  void CompilerTerminated();
  void ErrorsListViewDblClick();
  void ListView1DblClick();
  void TabSet1Change(int index);
  void TabSet2Change(int index);
  // The interpreter's callbacks (UI thread).
  void AddVarNode(const std::string& name, lang::TNameKind kind);
  void AddProcNode(const std::string& name, lang::TNameKind kind);
  void AddFileItem(const std::string& name, const std::string& path);
  void AddError(lang::TErrorCode code, lang::TErrorKind kind, int column, int line,
                const std::string& message, const std::string& hint, const std::string& fileName);
  void PrintText(const std::string& text, bool newLine);
  // Reaches the window through the delivery gate.
  void RequestInput(const std::string& currentText);
  void ClearOutput();
  // Enter in input mode: hands the typed text over.
  void InputEntered();
  lang::TZidudUdavizoz* Compiler() const { return compiler_.get(); }
  // The robot window that runs' robot statements move (null: they move nothing), and the window
  // the robot button shows (null: the button stays disabled). Neither is owned.
  void SetRobot(lang::TRoboOps* robot, QWidget* window = nullptr);
  lang::TRoboOps* Robot() const { return robot_; }
  bool Running() const { return compiler_ != nullptr; }
  // The run stopped at a failure (message 36) and waits to be ended.
  bool RunHalted() const { return compiler_ != nullptr && halted_; }
  TOutMemo* OutMemo() const { return outMemo_; }

  // Binds the completion list, the template expander and the auto-corrector to Editor (none
  // unbinds them): the one place every rebinding goes through.
  void BindEditorComponents(editor::TCustomCodeEdit* editor);

  // ---- TEditorFrameHost ----
  QLabel* LineLabel() const override { return label4_; }
  QLabel* ColumnLabel() const override { return label5_; }
  QLabel* ModifiedLabel() const override { return label6_; }
  bool ReplaceAsks() const override;
  bool ReplaceFlagSet() const override;
  editor::TCodeEditResources& EditorResources() override { return *editorResources_; }
  // Sets the replace window's "ask before replacing" box and its replace flag.
  void SetReplaceState(bool asks, bool replaceFlag);

  // ---- the search and replace windows (MainSearch.cpp) ----
  TSearchForm* SearchForm() const { return searchForm_; }
  TReplaceForm* ReplaceForm() const { return replaceForm_; }
  // A search text new to one window's history: the other window's search lists (and the replace
  // window's replacement list) take From's history. The windows share their histories through
  // the code window that holds them both, so that neither needs to know the other.
  void ShareSearchHistory(const TSearchForm& from);
  void ShareSearchHistory(const TReplaceForm& from);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  // MainButtons.cpp: the row of picture buttons.
  void BuildButtons();
  // MainLook.cpp: the tab control's settings, the gradient labels' colours and text styles,
  // and the image lists with the pictures they give the menus, the tool bar and the tree.
  void ApplyLook();
  // The tree's picture for a root or a name (an image of ImageList2).
  QIcon TreeIcon(int index) const;
  void BuildMenus();
  void BuildStyledMenu();
  // The auto-corrector and the completion list with the window's settings and rows.
  void BuildEditorCompanions();
  widgets::TMenuItem* AddItem(widgets::TMenuItem* parent, const char* name, const char* caption,
                              TShortCut shortCut = 0, std::function<void()> action = {});
  void EnableFileItems(bool on);
  void ShowError(const std::string& utf8Text);
  // The index of Frame's tab, or -1 when it has none (any more).
  int PageIndexOf(const TEditorFrame* frame) const;
  // Saves Frame's module to FileName; False (error shown, module still modified) on failure.
  bool SaveFrameTo(TEditorFrame* frame, const std::string& fileName);
  // Save and Save As of one module. Whatever a dialog's event loop does meanwhile (a hand-over,
  // the end of a run), they act on that module and never on the one active afterwards.
  void SaveFrame(TEditorFrame* frame);
  void SaveFrameAs(TEditorFrame* frame);
  // Takes Frame's tab and go-to item away (the sheet is freed later).
  void RemovePage(TEditorFrame* frame);
  // After a tab has gone: the next one becomes the active module, or the window shows none.
  void AfterPageRemoved();
  widgets::TMenuItem* GoToList() const { return n34_; }
  void BuildPanes();
  // MainSearch.cpp: the search and replace windows, made once and reused.
  void BuildSearchForms();
  // Ends the active run (the worker first), releases it and enables the run triggers.
  void EndRun();
  void SetRunTriggers(bool enabled);
  void LeaveInputMode();
  // The run has reported the failure that halts it: its error row comes to the front, and F9
  // and Esc may end it.
  void ShowHaltedRun(QTreeWidgetItem* row);
  // Passes a delivery of the active run through the gate; once let through it acts only if that
  // run is still the active one (a run ended meanwhile takes its deliveries with it).
  void PassRunDelivery(std::function<void()> delivery);

  RegistryStore& store_;
  TMainFormServices services_;
  std::unique_ptr<TFileDialogs> dialogs_;
  std::unique_ptr<TCodeSampleSyn> highlighter_;
  // Shared by the frames' editors, which the destructor frees first.
  std::unique_ptr<editor::TCodeEditResources> editorResources_;
  // The sheets of closed tabs until they are freed (see RemovePage).
  std::vector<QPointer<widgets::TStyledTabSheet>> closedSheets_;
  std::unique_ptr<editor::TCodeEditPrint> codeEditPrint1_;
  std::unique_ptr<editor::TCodeAutoComplete> autoComplete_;
  std::unique_ptr<editor::TCodeAutoCorrect> codeAutoCorrect1_;
  std::unique_ptr<editor::TCodeCompletionProposal> codeCompletionProposal1_;
  int unitCounter_ = 0;
  bool shown_ = false;
  bool closing_ = false;
  // Hand-overs passed to the gate and not yet delivered.
  int handOversHeld_ = 0;
  editor::TCustomCodeEdit* boundEditor_ = nullptr;

  std::unique_ptr<widgets::TImageList> imageList1_;
  std::unique_ptr<widgets::TImageList> imageList2_;
  QFrame* panel4_ = nullptr;
  widgets::TGradLabel* gradLabel3_ = nullptr;  // the strip under the button row
  std::vector<widgets::TPicButton*> picButtons_;
  QToolBar* toolBar_ = nullptr;
  std::vector<QAction*> toolBarSaveButtons_;
  QFrame* variablesDockerPanel_ = nullptr;
  QWidget* containerPanel_ = nullptr;
  widgets::TStyledPageControl* pageControl1_ = nullptr;
  QFrame* panel3_ = nullptr;
  widgets::TGradLabel* gradLabel7_ = nullptr;  // the background of Panel3
  QFrame* outputErrorDokerPanel_ = nullptr;
  QFrame* panel7_ = nullptr;
  widgets::TGradLabel* gradLabel4_ = nullptr;  // the background of the status bar
  QLabel* label4_ = nullptr;
  QLabel* label5_ = nullptr;
  QLabel* label6_ = nullptr;
  QLabel* label7_ = nullptr;

  widgets::TMainMenu* mainMenu1_ = nullptr;
  widgets::TPopupMenu* popupMenu1_ = nullptr;
  widgets::TPopupMenu* popupMenu3_ = nullptr;
  widgets::TStyledMenu* styledMenu1_ = nullptr;
  widgets::TMenuItem* n34_ = nullptr;           // the go-to-unit list
  widgets::TMenuItem* n42_ = nullptr;           // read-only
  std::vector<widgets::TMenuItem*> fileItems_;  // enabled while a module exists

  // Runs.
  std::unique_ptr<QtUiInvoker> invoker_;
  lang::TRoboOps* robot_ = nullptr;
  QPointer<QWidget> robotWindow_;
  std::unique_ptr<lang::TZidudUdavizoz> compiler_;
  bool halted_ = false;     // the active run reported a halting failure; false without a run
  unsigned runSerial_ = 0;  // counts the runs started, so that a held delivery knows its own
  QAction* stopExecution_ = nullptr;
  QTreeWidget* treeView1_ = nullptr;
  QTreeWidgetItem* varRoot_ = nullptr;
  QTreeWidgetItem* procRoot_ = nullptr;
  QTreeWidget* listView1_ = nullptr;
  QTabBar* tabSet2_ = nullptr;
  QStackedWidget* leftStack_ = nullptr;
  QTreeWidget* errorsListView_ = nullptr;
  TOutMemo* outMemo_ = nullptr;
  QTabBar* tabSet1_ = nullptr;
  QStackedWidget* outStack_ = nullptr;
  widgets::TGradLabel* gradLabel1_ = nullptr;  // the title of the output and errors
  widgets::TGradLabel* gradLabel2_ = nullptr;  // the title of the tree and the file list
  TfrmHelp* helpForm_ = nullptr;

  TSearchForm* searchForm_ = nullptr;    // a Qt child of the window
  TReplaceForm* replaceForm_ = nullptr;  // a Qt child of the window

  // Last, so that deliveries still held when the window goes are dropped before anything they
  // would use.
  TDeliveryGate gate_;
};

}  // namespace kv::ide
