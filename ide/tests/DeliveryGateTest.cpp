// Every question and dialog of the code window, and its popup menu, against every delivery that
// can arrive inside its event loop: a later start's hand-over, the end of a run with and without
// errors (and its jump to the first error), a run's input request and its halting failure. The
// delivery waits until the question has closed and its command has acted on what it asked about;
// then it comes, in full. So it does during a drag of text and while the completion list paints.
// The real window, the real interpreter thread on the real event loop.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabBar>
#include <QTreeWidget>
#include <QUrl>
#include <cctype>
#include <tuple>

#include "editor/CodeCompletionProposal.h"
#include "editor/qt/CodeCompletionPopup.h"
#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/OutMemo.h"
#include "ide/ReplaceU.h"
#include "ide/SearchU.h"
#include "ide/tests/IdeTestSupport.h"
#include "platform/Cp1256.h"
#include "widgets/Menus.h"

namespace kv::ide::test {
using namespace kv::editor;
using namespace kv::widgets;

namespace {

// The deliveries. Each run waits at its first Input when the question is asked; the delivery is
// set off from inside the question's event loop.
enum class TDelivery { HandOver, RunEnd, RunEndWithErrors, InputRequest, HaltingFailure };

const char* NameOf(TDelivery d) {
  switch (d) {
    case TDelivery::HandOver:
      return "a hand-over";
    case TDelivery::RunEnd:
      return "a run's end";
    case TDelivery::RunEndWithErrors:
      return "a run's end with errors";
    case TDelivery::InputRequest:
      return "an input request";
    case TDelivery::HaltingFailure:
      return "a halting failure";
  }
  return "";
}

// Line 3 reads the tracer's clearing, which reports errors at line 3, or fails so that the run
// halts; line 4 holds what the replace question is about.
std::string ProgramFor(TDelivery d) {
  const char* line3 = d == TDelivery::RunEndWithErrors ? " x := TraceClear;\n"
                      : d == TDelivery::RunEnd         ? " x := 1;\n"
                      : d == TDelivery::HaltingFailure ? " x := Cotan(0);\n"
                                                       : " Input(b);\n";
  return std::string("Main\n Input(a);\n") + line3 + " PrintLN(\"aaa aaa\");\nEnd;\n";
}

class DeliveryGateTest : public IdeWindowTest {
 public:
  void SetUp() override {
    IdeWindowTest::SetUp();
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { PollDialogs(); });
    poll_.start();
  }
  void TearDown() override {
    if (!run_.empty()) ::chmod(run_.c_str(), 0644);
    IdeWindowTest::TearDown();
  }

  // Two modules, run.kvr active and running the delivery's program (or Program), waiting for
  // its first input.
  void StartRun(TDelivery d, const std::string& program = {}) {
    delivery_ = d;
    window_->resize(800, 600);
    window_->show();
    other_ = NewFile("other.kvr", "Main\nEnd;\n");
    run_ = NewFile("run.kvr", program.empty() ? ProgramFor(d) : program);
    handed_ = NewFile("handed.kvr", "Main\nEnd;\n");
    ASSERT_TRUE(window_->OpenFile(other_));
    ASSERT_TRUE(window_->OpenFile(run_));
    window_->CompileAndRun();
    ASSERT_TRUE(window_->Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->OutMemo()->InputMode(); }, 30000));
  }

  TEditorFrame* RunFrame() const { return window_->Frame(window_->FindPage(run_)); }
  TMainForm& Window() { return *window_; }
  TDialogAnswerer& Answers() { return answers_; }
  TFakeFileDialogs::TState& Files() { return *files_; }
  std::string PathOf(const std::string& name) const { return Path(name); }

  // Sets the delivery off; called once, inside the question's event loop.
  void Trigger() {
    if (delivery_ == TDelivery::HandOver)
      window_->AppMSG({handed_});
    else
      window_->InputEntered();  // the answer to the first Input: the run goes on
  }
  // The delivery has had its effect on the window.
  bool Delivered() const {
    switch (delivery_) {
      case TDelivery::HandOver:
        return window_->FindPage(handed_) >= 0;
      case TDelivery::RunEnd:
      case TDelivery::RunEndWithErrors:
        return !window_->Running();
      case TDelivery::InputRequest:
        return window_->OutMemo()->InputMode();
      case TDelivery::HaltingFailure:
        return window_->RunHalted();
    }
    return false;
  }
  // Whether the question may close: the delivery has arrived (held, or, wrongly, delivered). A
  // question asked while the run is held (Stop's) gets nothing of the run until it is answered.
  std::function<bool()> UntilArrived(bool runHeld) {
    return [this, runHeld, triggered = false]() mutable {
      if (!triggered) {
        triggered = true;
        Trigger();
      }
      const bool fromRun = delivery_ != TDelivery::HandOver;
      if (!(runHeld && fromRun) && window_->HeldDeliveries() == 0 && !Delivered()) return false;
      deliveredWhileOpen_ = Delivered();
      return true;
    };
  }

  // After the command: the delivery comes once the question has closed, in full.
  void ExpectDeliveredAfterwards() {
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window_->HeldDeliveries() == 0 && Delivered(); }, 30000));
    switch (delivery_) {
      case TDelivery::HandOver:
        EXPECT_EQ(window_->ActiveFrame()->FileName(), handed_);
        EXPECT_EQ(Title(), handed_);
        break;
      case TDelivery::RunEnd:
        EXPECT_EQ(window_->findChild<QTreeWidget*>("ErrorsListView")->topLevelItemCount(), 0);
        EXPECT_TRUE(window_->MenuItem("CompileAndRunMenu")->Enabled());
        break;
      case TDelivery::RunEndWithErrors: {
        // The jump: the run's module (opened again if it was closed), its caret on the error.
        EXPECT_GT(window_->findChild<QTreeWidget*>("ErrorsListView")->topLevelItemCount(), 0);
        EXPECT_EQ(window_->findChild<QTabBar*>("TabSet1")->currentIndex(), 0);
        ASSERT_NE(window_->ActiveFrame(), nullptr);
        EXPECT_EQ(window_->ActiveFrame()->FileName(), run_);
        EXPECT_EQ(window_->ActiveEditor()->CaretY(), 3);
        EXPECT_EQ(window_->ActiveFrame()->ErrorLine(), 3);
        break;
      }
      case TDelivery::InputRequest:
        EXPECT_TRUE(window_->Running());
        break;
      case TDelivery::HaltingFailure: {
        // The run is held with its error in front, selected; F9 runs the program again.
        EXPECT_TRUE(window_->Running());
        auto* errors = window_->findChild<QTreeWidget*>("ErrorsListView");
        ASSERT_NE(errors->currentItem(), nullptr);
        EXPECT_EQ(errors->currentItem()->text(0), "36");
        EXPECT_EQ(window_->findChild<QTabBar*>("TabSet1")->currentIndex(), 0);
        EXPECT_TRUE(window_->MenuItem("CompileAndRunMenu")->Enabled());
        break;
      }
    }
  }

  // The dialogs that are no message box (the replace window, the about window): Step runs on
  // each poll while one shows, until it returns true.
  std::function<bool(QWidget*)> dialogStep_;
  std::string other_, run_, handed_;
  bool deliveredWhileOpen_ = false;

 private:
  void PollDialogs() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible() || dynamic_cast<TMessageForm*>(dialog) ||
        dialog->objectName().startsWith("Fake") || !dialogStep_)
      return;
    if (dialogStep_(dialog)) dialogStep_ = nullptr;
  }

  QTimer poll_;
  TDelivery delivery_ = TDelivery::HandOver;
};

// One question or dialog of the code window: what it is asked about, the command that asks (and
// returns once it is answered, the delivery set off inside it), and what the command did.
struct TQuestion {
  const char* id;
  std::function<void(DeliveryGateTest&)> ask;
  std::function<void(DeliveryGateTest&)> actedOn;
};

// A message box of the window: answered with Button once the delivery has arrived.
void AnswerBox(DeliveryGateTest& t, const char* button, bool runHeld = false) {
  t.Answers().Answer({button});
  t.Answers().OpenUntil = t.UntilArrived(runHeld);
}

std::vector<TQuestion> Questions() {
  return {
      {"SaveChangesQuestionOfCloseAnsweredNo",
       [](DeliveryGateTest& t) {
         t.RunFrame()->CodeEditor()->SetModified(true);
         AnswerBox(t, "No");
         t.Window().CloseActivePage();
       },
       [](DeliveryGateTest& t) {
         EXPECT_LT(t.Window().FindPage(t.run_), 0);  // the module asked about is closed
         EXPECT_GE(t.Window().FindPage(t.other_), 0);
       }},
      {"SaveAs",
       [](DeliveryGateTest& t) {
         t.Files().saves.push_back(t.PathOf("copy.kvr"));
         t.Files().saveOpenUntil = t.UntilArrived(false);
         t.Window().SaveAs();
       },
       [](DeliveryGateTest& t) {
         EXPECT_EQ(t.Window().ActiveFrame()->FileName(), t.PathOf("copy.kvr"));
         EXPECT_EQ(ReadFile(t.PathOf("copy.kvr")), ReadFile(t.run_));
       }},
      {"Open",
       [](DeliveryGateTest& t) {
         WriteFile(t.PathOf("opened.kvr"), "Main\nEnd;\n");
         t.Files().opens.push_back({t.PathOf("opened.kvr")});
         t.Files().openOpenUntil = t.UntilArrived(false);
         t.Window().OpenMenu();
       },
       [](DeliveryGateTest& t) {
         EXPECT_EQ(t.Window().ActiveFrame()->FileName(), t.PathOf("opened.kvr"));
       }},
      {"ReplaceQuestionAnsweredYes",
       [](DeliveryGateTest& t) {
         t.Window().ActiveEditor()->SetCaretXY({1, 1});
         t.Window().SetReplaceState(true, true);
         t.dialogStep_ = [](QWidget* dialog) {
           auto* form = dynamic_cast<TReplaceForm*>(dialog);
           if (!form) return false;
           form->ComboBox1()->setEditText("aaa");
           form->ComboBox3()->setEditText("ZZ");
           form->Button1Click();
           return true;
         };
         AnswerBox(t, "Yes");
         t.Window().ReplaceMenu();
       },
       [](DeliveryGateTest& t) {
         TCodeEdit* editor = t.RunFrame()->CodeEditor();
         EXPECT_EQ(editor->LineText(4), " PrintLN(\"ZZ aaa\");");
         EXPECT_NE(editor->LineText(3).find(';'), std::string::npos);
         EXPECT_EQ(editor->LineText(3).find("ZZ"), std::string::npos);
       }},
      {"ReadOnlyNotice",
       [](DeliveryGateTest& t) {
         ASSERT_EQ(::chmod(t.run_.c_str(), 0444), 0);
         AnswerBox(t, "OK");
         t.Window().ReadOnly();
       },
       [](DeliveryGateTest& t) {
         EXPECT_EQ(t.Window().ActiveFrame(), t.RunFrame());
         EXPECT_TRUE(t.Window().MenuItem("N42")->Checked());
       }},
      {"StopQuestionAnsweredNo",
       [](DeliveryGateTest& t) {
         AnswerBox(t, "No", true);
         t.Window().StopCompile();
       },
       [](DeliveryGateTest& t) {
         // The run goes on: what it does next (or its end) comes after the question.
         EXPECT_NE(t.Window().Compiler(), nullptr);
       }},
      {"SearchWindowNotFound",
       [](DeliveryGateTest& t) {
         t.Window().ActiveEditor()->SetCaretXY({2, 2});
         t.Window().SearchForm()->ComboBox1()->setEditText("nowhere");
         AnswerBox(t, "OK");
         t.Window().SearchForm()->Button1Click();
       },
       [](DeliveryGateTest& t) {
         EXPECT_EQ(t.RunFrame()->CodeEditor()->CaretXY(), (TPoint{2, 2}));
       }},
      {"ReplaceWindowNotFound",
       [](DeliveryGateTest& t) {
         t.Window().ActiveEditor()->SetCaretXY({2, 2});
         t.dialogStep_ = [](QWidget* dialog) {
           auto* form = dynamic_cast<TReplaceForm*>(dialog);
           if (!form) return false;
           form->ComboBox1()->setEditText("nowhere");
           form->ComboBox3()->setEditText("ZZ");
           form->Button2Click();
           return true;
         };
         AnswerBox(t, "OK");
         t.Window().ReplaceMenu();
       },
       [](DeliveryGateTest& t) {
         EXPECT_EQ(t.RunFrame()->CodeEditor()->CaretXY(), (TPoint{2, 2}));
       }},
      {"FileMenuCloseChosen",
       [](DeliveryGateTest& t) {
         // The menu bar's File menu, opened and chosen from with the mouse: Close closes the
         // module that was active when the menu opened.
         QMenuBar* bar = t.Window().menuBar();
         QMenu* menu = t.Window().MenuItem("N1")->SubMenu();
         ASSERT_NE(menu, nullptr);
         QTest::mouseClick(bar, Qt::LeftButton, {},
                           bar->actionGeometry(menu->menuAction()).center());
         ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }));
         ASSERT_TRUE(QTest::qWaitFor(t.UntilArrived(false), 30000));
         QAction* close = t.Window().MenuItem("CloseMenu")->Action();
         QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(close).center());
         EXPECT_FALSE(menu->isVisible());
       },
       [](DeliveryGateTest& t) {
         EXPECT_LT(t.Window().FindPage(t.run_), 0);
         EXPECT_GE(t.Window().FindPage(t.other_), 0);
       }},
      {"AboutWindow",
       [](DeliveryGateTest& t) {
         t.dialogStep_ = [&t, until = t.UntilArrived(false)](QWidget* dialog) mutable {
           if (dialog->objectName() != "frmAbout" || !until()) return false;
           static_cast<QDialog*>(dialog)->reject();
           return true;
         };
         t.Window().N12Click();
       },
       [](DeliveryGateTest& t) { EXPECT_EQ(t.Window().ActiveFrame(), t.RunFrame()); }},
  };
}

const std::vector<TQuestion>& TheQuestions() {
  static const std::vector<TQuestion> questions = Questions();
  return questions;
}

class DeliveryGateTableTest : public DeliveryGateTest,
                              public ::testing::WithParamInterface<std::tuple<int, TDelivery>> {};

TEST_P(DeliveryGateTableTest, TheDeliveryWaitsForTheQuestionWhichActsOnWhatItAskedAbout) {
  const TQuestion& question = TheQuestions()[std::size_t(std::get<0>(GetParam()))];
  StartRun(std::get<1>(GetParam()));
  question.ask(*this);
  EXPECT_FALSE(deliveredWhileOpen_) << "delivered while the question was open";
  EXPECT_EQ(answers_.Pending(), 0u);
  question.actedOn(*this);
  ExpectDeliveredAfterwards();
}

INSTANTIATE_TEST_SUITE_P(
    EveryQuestionAgainstEveryDelivery, DeliveryGateTableTest,
    ::testing::Combine(::testing::Range(0, int(Questions().size())),
                       ::testing::Values(TDelivery::HandOver, TDelivery::RunEnd,
                                         TDelivery::RunEndWithErrors, TDelivery::InputRequest,
                                         TDelivery::HaltingFailure)),
    [](const ::testing::TestParamInfo<std::tuple<int, TDelivery>>& param) {
      std::string name = std::string(TheQuestions()[std::size_t(std::get<0>(param.param))].id) +
                         "_against_" + NameOf(std::get<1>(param.param));
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// What arrives while a question is open waits in arrival order, and a delivery of a run that was
// ended meanwhile is dropped with its run.
TEST_F(DeliveryGateTest, HeldDeliveriesComeInOrderAndARunsOwnGoWithIt) {
  StartRun(TDelivery::InputRequest,
           "Main\n Input(a);\n Input(b);\n Input(c);\n PrintLN(\"aaa\");\nEnd;\n");
  answers_.Answer({"OK"});
  answers_.OpenUntil = [&, triggered = false]() mutable {
    if (!triggered) {
      triggered = true;
      window_->AppMSG({handed_});
      window_->InputEntered();
      window_->AppMSG({other_});
    }
    // Held (or, wrongly, delivered already).
    return window_->HeldDeliveries() == 3 || window_->FindPage(handed_) >= 0;
  };
  window_->SearchForm()->ComboBox1()->setEditText("nowhere");
  window_->SearchForm()->Button1Click();
  EXPECT_LT(window_->FindPage(handed_), 0) << "delivered while the question was open";
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->HeldDeliveries() == 0; }));
  // handed.kvr came first, then the input request, then other.kvr's tab was made active.
  EXPECT_GE(window_->FindPage(handed_), 0);
  EXPECT_TRUE(window_->OutMemo()->InputMode());
  EXPECT_EQ(window_->ActiveFrame()->FileName(), other_);

  // The learner answers while the open dialog shows; the run asks again, and its request waits.
  // The run is stopped before the dialog closes (Esc, Yes): its request goes with it, and the
  // pane does not wait for input that no run will read.
  answers_.Answer({"Yes"});
  bool stopped = false;
  files_->openOpenUntil = [&, step = 0]() mutable {
    if (step == 0) {
      step = 1;
      window_->InputEntered();
    } else if (step == 1 && (window_->HeldDeliveries() == 1 || window_->OutMemo()->InputMode())) {
      step = 2;
      EXPECT_EQ(window_->HeldDeliveries(), 1u) << "delivered while the dialog was open";
      window_->StopCompile();
      stopped = true;
    }
    return stopped;
  };
  window_->OpenMenu();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(window_->Running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->HeldDeliveries() == 0; }));
  EXPECT_FALSE(window_->OutMemo()->InputMode());
  EXPECT_EQ(answers_.Pending(), 0u);
}

// The offscreen platform has no drag loop (a drag there ends as it begins): a test of what comes
// during one runs on a virtual X server. Elsewhere this runs the current test again there, in a
// child process, reports its result, and answers false: the test is not to run here.
bool RunsOnAnXServer() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return true;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("xvfb-run",
              {"-a", "-s", "-screen 0 1280x1024x24", QCoreApplication::applicationFilePath(),
               QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
  EXPECT_TRUE(child.waitForStarted()) << "xvfb-run cannot be started";
  EXPECT_TRUE(child.waitForFinished(300000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
  return false;
}

// The middle of a cell of the editor's text.
QPoint CellPoint(const TCodeEdit& edit, int line, int column) {
  return {edit.GutterWidth() + 2 + (column - edit.LeftChar()) * edit.CharWidth() + 1,
          (line - edit.TopLine()) * edit.LineHeight() + edit.LineHeight() / 2};
}

// Selected text dragged in run.kvr's editor: a hand-over that comes while the drag is on waits
// until the drag has ended (the drop goes to the editor it was dragged in), then comes.
TEST_F(DeliveryGateTest, AHandOverDuringADragOfTextWaitsForTheDragToEnd) {
  if (!RunsOnAnXServer()) return;
  window_->resize(800, 600);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  other_ = NewFile("other.kvr", "Main\nEnd;\n");
  run_ = NewFile("run.kvr", "Main\n PrintLN(\"aaa\");\nEnd;\n");
  handed_ = NewFile("handed.kvr", "Main\nEnd;\n");
  ASSERT_TRUE(window_->OpenFile(other_));
  ASSERT_TRUE(window_->OpenFile(run_));
  TCodeEdit* editor = window_->ActiveEditor();
  editor->SetBlockBegin({2, 2});
  editor->SetBlockEnd({9, 2});
  QWidget* view = editor->viewport();

  // Inside the drag's loop: the hand-over comes; then the drag is called off.
  struct {
    bool seen = false;
    std::size_t held = 0;
    bool opened = false;
    std::string active;
  } during;
  QTimer inside;
  inside.setInterval(5);
  QObject::connect(&inside, &QTimer::timeout, [&] {
    if (during.seen || !view->findChild<QDrag*>()) return;
    during.seen = true;
    window_->AppMSG({handed_});
    during.held = window_->HeldDeliveries();
    during.opened = window_->FindPage(handed_) >= 0;
    during.active = window_->ActiveFrame()->FileName();
    QDrag::cancel();
  });
  inside.start();
  const QPoint from = CellPoint(*editor, 2, 4);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QTest::mouseMove(view, from + QPoint(6 * editor->CharWidth(), 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return during.seen && !view->findChild<QDrag*>(); }, 10000))
      << "no drag began";
  inside.stop();
  EXPECT_EQ(during.held, 1u);
  EXPECT_FALSE(during.opened) << "delivered during the drag";
  EXPECT_EQ(during.active, run_);

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window_->HeldDeliveries() == 0 && window_->FindPage(handed_) >= 0; }));
  EXPECT_EQ(window_->ActiveFrame()->FileName(), handed_);
}

// A key typed into the completion list lets the editor repaint before the list goes on: a
// hand-over that comes then waits until the list is done with the key, so that the list and its
// key stay with the editor they serve; then it comes.
TEST_F(DeliveryGateTest, AHandOverWhileTheCompletionListPaintsWaitsForIt) {
  window_->resize(800, 600);
  window_->show();
  other_ = NewFile("other.kvr", "Main\nEnd;\n");
  run_ = NewFile("run.kvr", "Main\n Po\nEnd;\n");
  handed_ = NewFile("handed.kvr", "Main\nEnd;\n");
  ASSERT_TRUE(window_->OpenFile(other_));
  ASSERT_TRUE(window_->OpenFile(run_));
  TCodeEdit* editor = window_->ActiveEditor();
  editor->setFocus();
  editor->SetCaretXY({4, 2});
  const auto press = [](QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &e);
  };
  press(editor, Qt::Key_Space, Qt::ControlModifier, " ");
  QWidget* list = TCodeCompletionPopup::Of(window_->CodeCompletionProposal1()->Form());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());

  // The hand-over arrives from the event loop the list runs as it paints.
  QTimer::singleShot(0, window_.get(), [&] { window_->AppMSG({handed_}); });
  press(list, Qt::Key_W, Qt::NoModifier, "w");
  EXPECT_EQ(editor->LineText(2), " Pow");
  EXPECT_EQ(window_->HeldDeliveries(), 1u);
  EXPECT_LT(window_->FindPage(handed_), 0) << "delivered while the list painted";
  EXPECT_EQ(window_->ActiveFrame()->FileName(), run_);

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window_->HeldDeliveries() == 0 && window_->FindPage(handed_) >= 0; }));
  EXPECT_EQ(window_->ActiveFrame()->FileName(), handed_);
}

}  // namespace
}  // namespace kv::ide::test
