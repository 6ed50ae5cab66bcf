// The start-up as real processes: the program started again hands its files to the running
// instance (here the test, holding the lock and serving the socket as the program does), and
// a killed instance leaves its lock to the next start.
#include <signal.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTranslator>
#include <QTreeView>
#include <filesystem>
#include <optional>
#include <thread>

#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/StartupU.h"
#include "ide/tests/IdeTestSupport.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/qt/HandOverServer.h"
#include "platform/tests/HeldConnections.h"
#include "widgets/StyledPageControl.h"

namespace kv::ide::test {
using namespace kv::test;
namespace {

namespace fs = std::filesystem;

template <typename F>
bool PumpUntil(F done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class StartupTest : public IdeWindowTest {
 protected:
  void SetUp() override {
    IdeWindowTest::SetUp();
    root_ = dir_.path().toStdString();
    for (const char* d : {"rt", "config", "data", "my files/sub"})
      fs::create_directories(root_ + "/" + d);
    fs::permissions(root_ + "/rt", fs::perms::owner_all);
    a_ = root_ + "/my files/a.kvr";
    b_ = root_ + "/my files/sub/b.kvr";
    WriteFile(a_, "Main\r\nEnd;\r\n");
    WriteFile(b_, "Main\r\n  PrintLN(1);\r\nEnd;\r\n");
  }

  // The program with Args, started in Cwd with the test's folders and no display at all.
  std::unique_ptr<QProcess> Start(const QStringList& args, const std::string& cwd) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root_ + "/rt"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root_ + "/config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(root_ + "/data"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");  // a window would fail without a display
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(QString::fromStdString(cwd));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QString::fromStdString(ProgramDir() + "/kinovar"), args);
    EXPECT_TRUE(process->waitForStarted());
    return process;
  }

  int Finish(QProcess& process) {
    EXPECT_TRUE(PumpUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return process.exitCode();
  }

  // The running instance: the lock, the socket and the code window behind the queue.
  void BecomeRunningInstance() {
    TMainFormServices services;
    services.Alert = [this](QWidget*) { ++alerts_; };
    services.EndHandOvers = [this] { server_->Stop(); };
    MakeWindow(std::move(services));
    lock_ = std::make_unique<TInstanceLock>(root_ + "/rt");
    ASSERT_FALSE(lock_->AlreadyRunning());
    server_ = std::make_unique<THandOverServer>(
        ListenHandOver(HandOverSocketPath(root_ + "/rt")),
        [this](std::vector<std::string> files) { queue_.Push(std::move(files)); });
    window_->show();
    queue_.SetReceiver([this](const std::vector<std::string>& files) { window_->AppMSG(files); });
  }

  std::string RegistryFile() const { return root_ + "/config/kinovar/registry"; }

  // For a dialog held open: starts a later start handing b.kvr over at the first call, then
  // tells whether its files have reached this instance (waiting, or opened at once). Records
  // the number of tabs at that moment.
  std::function<bool()> UntilBHandedOver(int* tabsThen) {
    return [this, tabsThen, tabs = -1]() mutable {
      if (!later_) {
        tabs = window_->PageCount();
        later_ = Start({"b.kvr"}, root_ + "/my files/sub");
        return false;
      }
      const bool waiting = queue_.Pending() > 0 || window_->HeldDeliveries() > 0;
      if (!waiting && window_->PageCount() == tabs) return false;
      *tabsThen = window_->PageCount();
      return true;
    };
  }
  std::unique_ptr<QProcess> later_;

  std::string root_, a_, b_;
  std::unique_ptr<TInstanceLock> lock_;
  std::unique_ptr<THandOverServer> server_;
  THandOverQueue queue_;
  int alerts_ = 0;
};

TEST_F(StartupTest, ALaterStartHandsItsFilesOverAbsoluteAndEnds) {
  BecomeRunningInstance();
  window_->OpenFile(a_);
  auto b = Start({"b.kvr", "../a.kvr"}, root_ + "/my files/sub");
  EXPECT_EQ(Finish(*b), 0);
  ASSERT_TRUE(PumpUntil([&] { return window_->PageCount() == 2; }));
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"a.kvr", "b.kvr"}));
  EXPECT_EQ(window_->PageControl1()->ActivePageIndex(), 0);  // a.kvr, the last one named
  EXPECT_EQ(alerts_, 1);
  RegistryStore written(RegistryFile());
  TRegistry reg(HKEY_LOCAL_MACHINE, written);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kHandOverKey));
  EXPECT_EQ(reg.ReadString(kDumpValue), b_ + "\r\n" + a_ + "\r\n");
}

// Another local process holds more idle connections to the running instance than it keeps:
// a later start with files still hands them over.
TEST_F(StartupTest, ConnectionsHeldByAnotherProcessDoNotKeepALaterStartOut) {
  BecomeRunningInstance();
  THeldConnections idle(HandOverSocketPath(root_ + "/rt"), THandOverServer::kMaxConnections + 6);
  ASSERT_TRUE(PumpUntil([&] { return idle.Ready(); }));
  auto b = Start({"b.kvr"}, root_ + "/my files/sub");
  EXPECT_EQ(Finish(*b), 0);
  ASSERT_TRUE(PumpUntil([&] { return window_->PageCount() == 1; }));
  EXPECT_EQ(TabCaptions(), std::vector<std::string>{"b.kvr"});
}

// A pipe where the settings file should be: the later start neither waits for a writer nor
// touches it, and still hands its files over.
TEST_F(StartupTest, ASettingsFileThatIsAPipeHoldsNothingUp) {
  BecomeRunningInstance();
  fs::create_directories(fs::path(RegistryFile()).parent_path());
  ASSERT_EQ(::mkfifo(RegistryFile().c_str(), 0600), 0);
  auto b = Start({"b.kvr"}, root_ + "/my files/sub");
  EXPECT_EQ(Finish(*b), 0);
  ASSERT_TRUE(PumpUntil([&] { return window_->PageCount() == 1; }));
  EXPECT_TRUE(fs::is_fifo(RegistryFile()));
  EXPECT_FALSE(fs::exists(RegistryFile() + ".damaged"));
}

// A later start hands b.kvr over while Save As of an unsaved module is open: b.kvr opens once
// the dialog has closed, and the save writes the module it was asked for, under its new name.
TEST_F(StartupTest, AHandOverDuringSaveAsWaitsForItAndTheSaveKeepsItsModule) {
  BecomeRunningInstance();
  window_->NewMenu();
  QTest::keyClicks(window_->ActiveEditor(), "module a");
  const std::string saved = root_ + "/A_saved.kvr";
  files_->saves.push_back(saved);
  int tabsAtClose = -1;
  files_->saveOpenUntil = UntilBHandedOver(&tabsAtClose);
  window_->SaveAs();
  EXPECT_EQ(tabsAtClose, 1);
  EXPECT_EQ(Finish(*later_), 0);
  EXPECT_EQ(ReadFile(saved).substr(0, 8), "module a");
  ASSERT_TRUE(PumpUntil([&] { return window_->PageCount() == 2; }));
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"A_saved.kvr", "b.kvr"}));
  EXPECT_EQ(window_->Frame(0)->FileName(), saved);
  EXPECT_FALSE(window_->Frame(0)->CodeEditor()->Modified());
  EXPECT_EQ(window_->Frame(1)->FileName(), b_);
  EXPECT_EQ(ReadFile(b_), "Main\r\n  PrintLN(1);\r\nEnd;\r\n");
  EXPECT_EQ(window_->ActiveFrame(), window_->Frame(1));  // the handed-over file is shown
  EXPECT_EQ(Title(), b_);
}

// The same while the save-changes question of Close is open: No closes the module asked about.
TEST_F(StartupTest, AHandOverDuringTheCloseQuestionWaitsAndNoClosesTheModuleAskedAbout) {
  BecomeRunningInstance();
  ASSERT_TRUE(window_->OpenFile(a_));
  QTest::keyClicks(window_->ActiveEditor(), "edit ");
  int tabsAtAnswer = -1;
  answers_.Answer({"No"});
  answers_.OpenUntil = UntilBHandedOver(&tabsAtAnswer);
  window_->CloseActivePage();
  EXPECT_EQ(tabsAtAnswer, 1);
  EXPECT_EQ(Finish(*later_), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return queue_.Pending() == 0 && window_->HeldDeliveries() == 0 && window_->PageCount() == 1;
  }));
  EXPECT_EQ(TabCaptions(), std::vector<std::string>{"b.kvr"});
  EXPECT_EQ(window_->Frame(0)->FileName(), b_);
  EXPECT_EQ(ReadFile(a_), "Main\r\nEnd;\r\n");
}

TEST_F(StartupTest, WithoutArgumentsALaterStartEndsAtOnceAndWritesNothing) {
  BecomeRunningInstance();
  auto c = Start({}, root_);
  EXPECT_EQ(Finish(*c), 0);
  EXPECT_FALSE(fs::exists(RegistryFile()));
  EXPECT_EQ(alerts_, 0);
}

TEST_F(StartupTest, TwoLaterStartsAtOnceBothGetTheirFilesOpened) {
  BecomeRunningInstance();
  auto b1 = Start({"a.kvr"}, root_ + "/my files");
  auto b2 = Start({"b.kvr"}, root_ + "/my files/sub");
  EXPECT_EQ(Finish(*b1), 0);
  EXPECT_EQ(Finish(*b2), 0);
  ASSERT_TRUE(PumpUntil([&] { return window_->PageCount() == 2; }));
  std::vector<std::string> tabs = TabCaptions();
  std::sort(tabs.begin(), tabs.end());
  EXPECT_EQ(tabs, (std::vector<std::string>{"a.kvr", "b.kvr"}));
}

TEST_F(StartupTest, HandOversBeforeTheWindowIsShownWaitForIt) {
  THandOverQueue queue;
  queue.Push({"/1"});
  queue.Push({"/2", "/3"});
  std::vector<std::string> got;
  queue.SetReceiver([&](const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      got.push_back(f);
      if (f == "/1") queue.Push({"/4"});  // arrives while the first is handled: waits its turn
    }
  });
  EXPECT_EQ(got, (std::vector<std::string>{"/1", "/2", "/3", "/4"}));
  EXPECT_EQ(queue.Pending(), 0u);
}

// A delivery that fails (the window raising) ends there; the queue is not left stuck on it.
TEST(HandOverQueueTest, AFailedDeliveryEndsOnlyItselfAndTheLaterOnesStillGoOut) {
  THandOverQueue queue;
  queue.Push({"/1"});
  queue.Push({"/2"});
  std::vector<std::string> got;
  EXPECT_NO_THROW(queue.SetReceiver([&](const std::vector<std::string>& files) {
    got.push_back(files.front());
    if (files.front() == "/1") throw std::runtime_error("the window failed");
  }));
  queue.Push({"/3"});
  EXPECT_EQ(got, (std::vector<std::string>{"/1", "/2", "/3"}));
  EXPECT_EQ(queue.Pending(), 0u);
}

// The lock is held but nothing takes the files (the holder is ending, or never listened): the
// later start never ends as if it had handed them over. It takes the lock once the holder has
// gone and opens them itself; while the holder stays, it says so and fails.
TEST_F(StartupTest, ALaterStartThatCannotHandOverTakesThePlaceOfTheHolderOrSaysSo) {
  lock_ = std::make_unique<TInstanceLock>(root_ + "/rt");
  ASSERT_FALSE(lock_->AlreadyRunning());
  RegistryStore store;
  {
    std::ostringstream err;
    TInstanceLock later(root_ + "/rt");
    EXPECT_EQ(HandOverToRunningInstance({"a.kvr"}, root_, later, store, err,
                                        std::chrono::milliseconds(0)),
              std::optional<int>(1));
    EXPECT_NE(err.str().find("neither took the files nor ended"), std::string::npos);
    EXPECT_TRUE(later.AlreadyRunning());
  }
  {
    std::ostringstream err;
    TInstanceLock later(root_ + "/rt");
    std::optional<int> status = 0;
    std::thread start(
        [&] { status = HandOverToRunningInstance({"a.kvr"}, root_, later, store, err); });
    lock_.reset();  // the holder ends
    start.join();
    EXPECT_EQ(status, std::nullopt);
    EXPECT_FALSE(later.AlreadyRunning());
    EXPECT_TRUE(TInstanceLock(root_ + "/rt").AlreadyRunning());
    EXPECT_EQ(err.str(), "");
  }

  BecomeRunningInstance();
  // A store whose folder is a file: nothing can be written there, whoever runs the test.
  std::ostringstream err;
  WriteFile(root_ + "/config/not a folder", "");
  RegistryStore unwritable(root_ + "/config/not a folder/registry");
  TInstanceLock later(root_ + "/rt");
  EXPECT_EQ(HandOverToRunningInstance({"a.kvr"}, root_, later, unwritable, err),
            std::optional<int>(1));
  EXPECT_NE(err.str().find("could not be handed over"), std::string::npos);
}

// Once the window has decided to close, a later start is no longer taken in: it learns so and
// would take the place of the ending program; the closed window opens nothing.
TEST_F(StartupTest, ALaterStartAfterTheWindowHasDecidedToCloseIsNotTakenIn) {
  BecomeRunningInstance();
  ASSERT_TRUE(window_->close());
  EXPECT_EQ(terminated_, 1);
  EXPECT_TRUE(server_->Stopped());
  std::ostringstream err;
  TInstanceLock later(root_ + "/rt");
  RegistryStore store;
  std::optional<int> status;
  std::thread start([&] {
    status = HandOverToRunningInstance({"b.kvr"}, root_ + "/my files/sub", later, store, err);
  });
  QApplication::processEvents();
  lock_.reset();  // the program ends
  start.join();
  EXPECT_EQ(status, std::nullopt);
  EXPECT_FALSE(later.AlreadyRunning());
  QApplication::processEvents();
  EXPECT_EQ(window_->PageCount(), 0);
  EXPECT_EQ(alerts_, 0);
}

// A later start hands b.kvr over while a question of the exit is open, whichever way the exit
// came (Alt+X, the window's close button) and whatever the answer: the later start ends at once,
// told that its file is taken, and the program keeps that promise: it closes the modules as
// answered, then stays, with b.kvr open, instead of ending. Only a later exit ends it.
TEST_F(StartupTest, AHandOverDuringTheExitsQuestionIsOpenedAndTheProgramStays) {
  struct Case {
    const char* name;
    bool altX;                      // else the window's close button
    const char* answer;             // to the save question about the edited module
    bool unnamed;                   // the edited module is new: Yes opens the save dialog
    std::vector<std::string> tabs;  // after the exit
  };
  const Case cases[] = {
      {"Alt+X, Yes", true, "Yes", false, {"b.kvr"}},
      {"Alt+X, No", true, "No", false, {"b.kvr"}},
      {"Alt+X, Cancel", true, "Cancel", false, {"c.kvr", "a.kvr", "b.kvr"}},
      {"close button, Yes", false, "Yes", false, {"b.kvr"}},
      {"close button, No", false, "No", false, {"b.kvr"}},
      {"Alt+X, Yes, held in the save dialog", true, "Yes", true, {"b.kvr"}},
  };
  const std::string c = NewFile("c.kvr", "c\r\n");
  const std::string saved = Path("saved.kvr");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WriteFile(a_, "Main\r\nEnd;\r\n");
    std::filesystem::remove(saved);
    alerts_ = 0;
    terminated_ = 0;
    later_.reset();
    server_.reset();
    lock_.reset();
    BecomeRunningInstance();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_TRUE(window_->OpenFile(c));
    if (k.unnamed)
      window_->NewMenu();
    else
      ASSERT_TRUE(window_->OpenFile(a_));
    QTest::keyClicks(window_->ActiveEditor(), "edit ");

    // The later start is made while the question (or the save dialog) is open, and has ended,
    // told its file is taken, before the learner answers.
    bool laterEndedFirst = false;
    auto untilHandedOver = [&, started = false]() mutable {
      if (!started) {
        started = true;
        later_ = Start({"b.kvr"}, root_ + "/my files/sub");
        return false;
      }
      if (window_->HeldDeliveries() == 0 || later_->state() != QProcess::NotRunning) return false;
      laterEndedFirst = later_->exitCode() == 0;
      return true;
    };
    answers_.Answer({k.answer});
    if (k.unnamed) {
      files_->saves.push_back(saved);
      files_->saveOpenUntil = untilHandedOver;
    } else {
      answers_.OpenUntil = untilHandedOver;
    }
    if (k.altX)
      QTest::keyClick(window_.get(), Qt::Key_X, Qt::AltModifier);
    else
      window_->close();
    EXPECT_TRUE(laterEndedFirst);
    EXPECT_EQ(answers_.Pending(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return window_->HeldDeliveries() == 0; }));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(terminated_, 0);
    EXPECT_FALSE(server_->Stopped());
    EXPECT_EQ(alerts_, 1);
    EXPECT_EQ(TabCaptions(), k.tabs);
    EXPECT_EQ(window_->Frame(window_->PageCount() - 1)->FileName(), b_);
    EXPECT_EQ(Title(), b_);
    if (k.unnamed)
      EXPECT_EQ(ReadFile(saved).substr(0, 5), "edit ");
    else
      EXPECT_EQ(ReadFile(a_).substr(0, 9),
                std::string(k.answer) == "Yes" ? "edit Main" : "Main\r\nEnd");

    // The next exit, with nothing handed over, ends the program.
    if (window_->PageCount() > 1) answers_.Answer({"No"});
    QTest::keyClick(window_.get(), Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(terminated_, 1);
    EXPECT_TRUE(server_->Stopped());
  }
}

TEST_F(StartupTest, AKilledInstanceLeavesTheLockToTheNextStart) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root_ + "/rt"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(root_ + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(root_ + "/data"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess a;
  a.setProcessEnvironment(env);
  a.start(QString::fromStdString(ProgramDir() + "/kinovar"), {});
  ASSERT_TRUE(a.waitForStarted());
  // The socket is made right after the lock is taken.
  const std::string socket = HandOverSocketPath(root_ + "/rt");
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(socket); }));
  EXPECT_TRUE(TInstanceLock(root_ + "/rt").AlreadyRunning());
  ::kill(pid_t(a.processId()), SIGKILL);
  ASSERT_TRUE(a.waitForFinished());
  EXPECT_FALSE(TInstanceLock(root_ + "/rt").AlreadyRunning());
  THandOverClient client;
  EXPECT_FALSE(client.Connect(socket));  // the dead instance's socket takes nobody
}

// Some letter is Arabic and none is Latin.
bool ReadsArabic(const QString& text) {
  bool arabic = false;
  for (const QChar c : text) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return false;
    arabic = arabic || c.script() == QChar::Script_Arabic;
  }
  return arabic;
}

class ApplicationTest : public IdeWindowTest {
 protected:
  void TearDown() override {
    IdeWindowTest::TearDown();
    // The other tests run on the application as their binary made it.
    delete translator_;
    qApp->setLayoutDirection(Qt::LeftToRight);
    qApp->setQuitOnLastWindowClosed(true);
  }
  QTranslator* translator_ = nullptr;
};

// From the program's start on, Qt's own texts read Arabic: a standard message box's buttons,
// and the code window's file dialog with its labels, buttons, columns and the files' sizes and
// dates.
TEST_F(ApplicationTest, QtsOwnTextsReadArabicFromTheStart) {
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFileInfo::exists(translations + "/qtbase_ar.qm"))
    GTEST_SKIP() << "Qt's Arabic translation is not installed: " << translations.toStdString()
                 << "/qtbase_ar.qm (Debian package qt6-translations-l10n)";
  translator_ = PrepareApplication(*qApp);
  ASSERT_NE(translator_, nullptr);
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

  QMessageBox box(QMessageBox::Question, QString(), QString(),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  for (QAbstractButton* button : box.buttons())
    EXPECT_TRUE(ReadsArabic(button->text())) << button->text().toStdString();

  UseQtFileDialogs();
  ASSERT_TRUE(QDir(dir_.path()).mkpath("w"));
  NewFile("w/lib.kvr", std::string(3000, 'x'));
  const bool seen = WithOpenDialog([&](QFileDialog* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) {
        EXPECT_TRUE(ReadsArabic(label->text())) << label->text().toStdString();
      }
    }
    for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
      EXPECT_TRUE(ReadsArabic(button->text())) << button->text().toStdString();
    dialog->setDirectory(QString::fromStdString(Path("w")));
    auto* details = dialog->findChild<QTreeView*>("fileList");
    ASSERT_NE(details, nullptr);
    const QAbstractItemModel* files = details->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->rowCount(details->rootIndex()) == 1; }));
    for (int column = 0; column < files->columnCount(details->rootIndex()); ++column) {
      const QString heading = files->headerData(column, Qt::Horizontal).toString();
      EXPECT_TRUE(ReadsArabic(heading)) << heading.toStdString();
    }
    for (const int column : {1, 3}) {  // the size and the date
      const QString detail = files->index(0, column, details->rootIndex()).data().toString();
      EXPECT_TRUE(ReadsArabic(detail)) << detail.toStdString();
    }
  });
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kv::ide::test
