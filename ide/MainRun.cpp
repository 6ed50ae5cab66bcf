// The code window's side of a run: the panes the interpreter's seven callbacks fill, starting
// and stopping the run, input in the output pane and the jump to the first error.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/MainU.h"
#include "ide/OutMemo.h"
#include "lang/ErrorU.h"
#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtUiInvoker.h"
#include "widgets/ArDialogs.h"
#include "widgets/GradLabel.h"
#include "widgets/Menus.h"
#include "widgets/StyledPageControl.h"
#include "widgets/TextDirection.h"

namespace kv::ide {
using namespace kv::lang;
using namespace kv::editor;
using namespace kv::widgets;

namespace {

constexpr const char* kArPanesTitle = "الخرج و الأخطاء   ";
constexpr const char* kArWaitingForInput = "الخرج و الأخطاء - انتظار الإدخال";
constexpr const char* kArPanesTitleAfterInput = "الخرج و الأخطاء ";
constexpr const char* kArStopQuestion = "هل تريد بالتأكيد إيقاف عملية الترجمة و التنفيذ؟";
// The error list's text for the kind of a report.
const char* ErrorKindText(TErrorKind kind) {
  switch (kind) {
    case ekSyntax:
      return "خطأ نحوي";
    case ekGrammar:
      return "خطأ قواعدي";
    case ekSystem:
      return "خطأ نظام";
    case ekRunTime:
      return "خطأ تنفيذي";
  }
  return "";
}

constexpr int kErrorsTab = 0;
constexpr int kOutputTab = 1;
// Columns of an error row.
enum { colCode, colKind, colLine, colColumn, colMessage, colHint, colFile };
// The file of an error row, and the path of a row of the file list, as the interpreter named
// it: the file-system bytes (the text shows that name, readable).
constexpr int kFileRole = Qt::UserRole;

std::string FileOfRow(const QTreeWidgetItem* row, int column) {
  return row->data(column, kFileRole).toByteArray().toStdString();
}

}  // namespace

void TMainForm::BuildPanes() {
  invoker_ = std::make_unique<QtUiInvoker>();

  // Left: the tree of names and the list of files, chosen by TabSet2.
  auto* left = new QVBoxLayout(variablesDockerPanel_);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  gradLabel2_ = new TGradLabel(variablesDockerPanel_);
  gradLabel2_->setObjectName("GradLabel2");
  gradLabel2_->setMinimumHeight(18);
  leftStack_ = new QStackedWidget(variablesDockerPanel_);
  treeView1_ = new QTreeWidget(leftStack_);
  treeView1_->setObjectName("TreeView1");
  treeView1_->setHeaderHidden(true);
  treeView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  varRoot_ = new QTreeWidgetItem(treeView1_, {Utf8("المتحولات")});
  procRoot_ = new QTreeWidgetItem(treeView1_, {Utf8("الإجراءات و التوابع")});
  listView1_ = new QTreeWidget(leftStack_);
  listView1_->setObjectName("ListView1");
  listView1_->setLayoutDirection(Qt::LeftToRight);
  listView1_->setRootIsDecorated(false);
  listView1_->setHeaderLabels({Utf8("الملف"), Utf8("المسار")});
  listView1_->setColumnWidth(1, 300);
  connect(listView1_, &QTreeWidget::itemDoubleClicked, this,
          [this] { GuardEvent([&] { ListView1DblClick(); }); });
  leftStack_->addWidget(treeView1_);
  leftStack_->addWidget(listView1_);
  tabSet2_ = new QTabBar(variablesDockerPanel_);
  tabSet2_->setObjectName("TabSet2");
  tabSet2_->addTab(Utf8("المتحولات و التوابع"));
  tabSet2_->addTab(Utf8("الملفات"));
  connect(tabSet2_, &QTabBar::currentChanged, this,
          [this](int i) { GuardEvent([&] { TabSet2Change(i); }); });
  TabSet2Change(0);
  left->addWidget(gradLabel2_);
  left->addWidget(leftStack_, 1);
  left->addWidget(tabSet2_);

  // Bottom: the title, the errors and the output, chosen by TabSet1.
  auto* bottom = new QVBoxLayout(outputErrorDokerPanel_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  gradLabel1_ = new TGradLabel(outputErrorDokerPanel_);
  gradLabel1_->setObjectName("GradLabel1");
  gradLabel1_->SetCaption(Utf8ToCp1256(kArPanesTitle));
  gradLabel1_->setMinimumHeight(18);
  outStack_ = new QStackedWidget(outputErrorDokerPanel_);
  outStack_->setMinimumHeight(150);
  errorsListView_ = new QTreeWidget(outStack_);
  errorsListView_->setObjectName("ErrorsListView");
  errorsListView_->setLayoutDirection(Qt::RightToLeft);
  errorsListView_->setRootIsDecorated(false);
  errorsListView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  errorsListView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  errorsListView_->setHeaderLabels({Utf8("رقم الخطأ"), Utf8("نوع الخطأ"), Utf8("سطر"), Utf8("عمود"),
                                    Utf8("الخطأ"), Utf8("إقتراح الحل"), Utf8("اسم الملف")});
  const int widths[] = {60, 100, 40, 40, 250, 1, 250};
  for (int i = 0; i < 7; ++i) errorsListView_->setColumnWidth(i, widths[i]);
  errorsListView_->setColumnHidden(colHint, true);
  connect(errorsListView_, &QTreeWidget::itemDoubleClicked, this,
          [this] { GuardEvent([&] { ErrorsListViewDblClick(); }); });
  // The output sits on a plain panel of its own, for the menu painter's flat frame.
  auto* memoPanel = new QFrame(outStack_);
  memoPanel->setObjectName("OutMemoPanel");
  auto* memoLayout = new QVBoxLayout(memoPanel);
  memoLayout->setContentsMargins(0, 0, 0, 0);
  outMemo_ = new TOutMemo(memoPanel);
  outMemo_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  outMemo_->OnEnter = [this] { InputEntered(); };
  memoLayout->addWidget(outMemo_);
  outStack_->addWidget(errorsListView_);
  outStack_->addWidget(memoPanel);
  tabSet1_ = new QTabBar(outputErrorDokerPanel_);
  tabSet1_->setObjectName("TabSet1");
  tabSet1_->addTab(Utf8("الأخطاء"));
  tabSet1_->addTab(Utf8("الخرج"));
  connect(tabSet1_, &QTabBar::currentChanged, this,
          [this](int i) { GuardEvent([&] { TabSet1Change(i); }); });
  tabSet1_->setCurrentIndex(kOutputTab);
  TabSet1Change(kOutputTab);
  bottom->addWidget(gradLabel1_);
  bottom->addWidget(outStack_, 1);
  bottom->addWidget(tabSet1_);

  stopExecution_ = new QAction(this);
  stopExecution_->setObjectName("StopExecution");
  stopExecution_->setShortcut(QKeySequence(Qt::Key_Escape));
  stopExecution_->setShortcutContext(Qt::WindowShortcut);
  connect(stopExecution_, &QAction::triggered, this,
          [this] { GuardEvent([&] { StopCompile(); }); });
  addAction(stopExecution_);
}

void TMainForm::TabSet1Change(int index) { outStack_->setCurrentIndex(index); }
void TMainForm::TabSet2Change(int index) {
  leftStack_->setCurrentIndex(index);
  // The pane's title names what it shows.
  gradLabel2_->SetCaption(FromQString(tabSet2_->tabText(index)));
}

void TMainForm::SetRunTriggers(bool enabled) {
  if (TMenuItem* item = MenuItem("CompileAndRunMenu")) item->SetEnabled(enabled);
  if (auto* button = findChild<QWidget*>("PicButton12")) button->setEnabled(enabled);
  pageControl1_->setEnabled(enabled);
}

void TMainForm::CompileAndRun() {
  if (RunHalted()) EndRun();
  if (compiler_ || PageCount() == 0) return;
  const QPointer<TEditorFrame> frame(ActiveFrame());
  if (!frame) return;
  // The run reads the file on disk: only a module saved now runs. A save dialog's event loop
  // may switch tabs; the module run is the one F9 was pressed for.
  SaveFrame(frame);
  if (!frame || compiler_ || frame->FileName().empty() || frame->CodeEditor()->Modified()) return;

  SetRunTriggers(false);
  compiler_.reset(new TZidudUdavizoz(
      [this](const std::string& n, TNameKind k) { AddVarNode(n, k); },
      [this](const std::string& n, TNameKind k) { AddProcNode(n, k); },
      [this](const std::string& n, const std::string& p) { AddFileItem(n, p); },
      [this](TErrorCode code, TErrorKind kind, int column, int line, const std::string& message,
             const std::string& hint,
             const std::string& file) { AddError(code, kind, column, line, message, hint, file); },
      [this](const std::string& text, bool newLine) { PrintText(text, newLine); },
      [this](const std::string& current) {
        PassRunDelivery([this, current] { RequestInput(current); });
      },
      [this] { ClearOutput(); }, *invoker_));
  InstallProgramSteps(*compiler_);
  compiler_->SetRobot(robot_);
  errorsListView_->clear();
  listView1_->clear();
  qDeleteAll(varRoot_->takeChildren());
  qDeleteAll(procRoot_->takeChildren());
  outMemo_->clear();
  outMemo_->setFocus();
  ++runSerial_;
  compiler_->SetOnTerminate([this] { PassRunDelivery([this] { CompilerTerminated(); }); });
  // File names are bytes: the run opens the file by the very name the module was saved under.
  compiler_->Run(frame->FileName());
}

void TMainForm::EndRun() {
  if (!compiler_) return;
  // A pending Input returns; the worker ends before anything of it is released.
  compiler_->SetInput(" ");
  LeaveInputMode();
  compiler_->Stop();
  compiler_->WaitFor();
  compiler_->FreeOpenFiles();
  compiler_->FreeClosedFiles();
  compiler_.reset();
  halted_ = false;
  SetRunTriggers(true);
}

void TMainForm::PassRunDelivery(std::function<void()> delivery) {
  gate_.Pass([this, run = runSerial_, delivery = std::move(delivery)] {
    if (compiler_ && run == runSerial_) delivery();
  });
}

void TMainForm::StopCompile() {
  if (!compiler_) return;
  if (halted_) {
    EndRun();
    return;
  }
  const TRunState state = compiler_->State();
  if (state == TRunState::Paused || state == TRunState::Halted || state == TRunState::Ended) return;
  compiler_->Pause();
  // What the worker posted before the pause shows now, so that nothing of the run can appear
  // while the question is open (its event loop would run it).
  invoker_->RunQueued();
  if (!compiler_) return;  // that was the end of the run
  // The Arabic right-to-left dialog like every other question: the toolkit's box reads LTR.
  const int answer = ArMessageDlg(Utf8ToCp1256(kArStopQuestion), mtConfirmation, mbYesNo, 0);
  if (!compiler_) return;  // the run ended while the question was open
  if (answer == mrYes)
    EndRun();
  else
    compiler_->Resume();
}

void TMainForm::CompilerTerminated() {
  if (compiler_) {
    compiler_->WaitFor();
    compiler_->FreeOpenFiles();
    compiler_->FreeClosedFiles();
    compiler_.reset();
  }
  halted_ = false;
  LeaveInputMode();
  SetRunTriggers(true);
  if (errorsListView_->topLevelItemCount() > 0) {
    errorsListView_->setCurrentItem(errorsListView_->topLevelItem(0));
    ErrorsListViewDblClick();
    tabSet1_->setCurrentIndex(kErrorsTab);
  }
}

void TMainForm::ErrorsListViewDblClick() {
  QTreeWidgetItem* row = errorsListView_->currentItem();
  if (!row) return;
  if (compiler_) EndRun();
  const std::string file = FileOfRow(row, colFile);
  // A file that cannot be opened leaves every module unmarked.
  if (file.empty() || !OpenFile(file)) return;
  const int index = FindPage(file);
  TEditorFrame* frame = Frame(index);
  if (!frame) return;
  const int line = row->text(colLine).toInt();
  const int column = row->text(colColumn).toInt();
  TCodeEdit* editor = frame->CodeEditor();
  editor->setFocus();
  frame->SetErrorLine(line);
  editor->CommandProcessor(ecPageTop, '\0', nullptr);
  editor->CommandProcessor(ecLineStart, '\0', nullptr);
  editor->SetCaretX(column);
  editor->SetCaretY(line);
}

void TMainForm::ListView1DblClick() {
  if (QTreeWidgetItem* row = listView1_->currentItem()) OpenFile(FileOfRow(row, 1));
}

void TMainForm::AddVarNode(const std::string& name, TNameKind) {
  treeView1_->setUpdatesEnabled(false);
  (new QTreeWidgetItem(varRoot_, {ToQString(name)}))->setIcon(0, TreeIcon(kTreeName));
  varRoot_->setExpanded(true);
  treeView1_->setUpdatesEnabled(true);
}

void TMainForm::AddProcNode(const std::string& name, TNameKind) {
  treeView1_->setUpdatesEnabled(false);
  (new QTreeWidgetItem(procRoot_, {ToQString(name)}))->setIcon(0, TreeIcon(kTreeName));
  procRoot_->setExpanded(true);
  treeView1_->setUpdatesEnabled(true);
}

void TMainForm::AddFileItem(const std::string& name, const std::string& path) {
  auto* row = new QTreeWidgetItem(listView1_, {FileNameText(name), FileNameText(path)});
  row->setData(1, kFileRole, QByteArray::fromStdString(path));
}

void TMainForm::AddError(TErrorCode code, TErrorKind kind, int column, int line,
                         const std::string& message, const std::string& hint,
                         const std::string& fileName) {
  const QString kindText = Utf8(ErrorKindText(kind));
  const QString file = FileNameText(fileName);
  // The list reads right to left: the path is shown isolated, so that it keeps its order.
  auto* row = new QTreeWidgetItem(
      errorsListView_,
      {QString::number(int(code)), kindText, QString::number(line), QString::number(column),
       ToQString(message), ToQString(hint), file.isEmpty() ? file : IsolateLeftToRight(file)});
  row->setData(colFile, kFileRole, QByteArray::fromStdString(fileName));
  // A failure while the program runs holds the worker until the run is ended (during the
  // compile it ends the compile, and the end of the run shows it).
  if (code == emSeriousError && compiler_ && compiler_->State() == TRunState::Running) {
    // Held with the rest: the jump to the row moves the focus, and F9 and Esc may then end the
    // run. The row itself is the learner's to see at once.
    PassRunDelivery([this, index = errorsListView_->indexOfTopLevelItem(row)] {
      if (QTreeWidgetItem* held = errorsListView_->topLevelItem(index)) ShowHaltedRun(held);
    });
  }
}

void TMainForm::ShowHaltedRun(QTreeWidgetItem* row) {
  halted_ = true;
  // Nothing more comes from the run: the learner reads the error, and F9 runs the program
  // again or Esc ends the run. The tabs stay disabled until then, as during any run.
  LeaveInputMode();
  tabSet1_->setCurrentIndex(kErrorsTab);
  errorsListView_->setCurrentItem(row);
  errorsListView_->scrollToItem(row);
  errorsListView_->setFocus();
  if (TMenuItem* item = MenuItem("CompileAndRunMenu")) item->SetEnabled(true);
  if (auto* button = findChild<QWidget*>("PicButton12")) button->setEnabled(true);
}

void TMainForm::PrintText(const std::string& text, bool newLine) {
  tabSet1_->setCurrentIndex(kOutputTab);
  QString q = ToQString(text);
  q.replace("\r\n", "\n").replace('\r', '\n');
  // The line end goes in with the text, as one change of the pane: the last line is empty
  // after the text when the text ends a line, or adds nothing to an empty last line.
  if (newLine && !(q.isEmpty() ? outMemo_->LastLineEmpty() : q.endsWith('\n'))) q += '\n';
  outMemo_->Append(q);
  outMemo_->setFocus();
}

void TMainForm::RequestInput(const std::string&) {
  tabSet1_->setCurrentIndex(kOutputTab);
  outMemo_->BeginInput();
  outMemo_->setFocus();
  gradLabel1_->SetCaption(Utf8ToCp1256(kArWaitingForInput));
}

void TMainForm::InputEntered() {
  if (!outMemo_->InputMode()) return;
  const std::string typed = FromQString(outMemo_->InputText());
  if (compiler_) compiler_->SetInput(typed);
  outMemo_->EndInput();
  outMemo_->Append("\n");
  gradLabel1_->SetCaption(Utf8ToCp1256(kArPanesTitleAfterInput));
}

void TMainForm::LeaveInputMode() {
  if (!outMemo_->InputMode()) return;
  outMemo_->EndInput();
  gradLabel1_->SetCaption(Utf8ToCp1256(kArPanesTitleAfterInput));
}

void TMainForm::ClearOutput() { outMemo_->clear(); }

}  // namespace kv::ide
