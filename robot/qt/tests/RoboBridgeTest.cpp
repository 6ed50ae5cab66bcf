// The robot window driven by programs: a real interpreter on its worker thread, the Qt invoker
// over the event loop, the window's operations on the user-interface thread.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "meshes/GLBaseMesh.h"
#include "platform/Beep.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/qt/QtUiInvoker.h"
#include "robot/qt/RoboU.h"
#include "robot/qt/ViewrU.h"
#include "robot/tests/ArmMeshes.h"
#include "robot/tests/ForwardingRobot.h"
#include "scene/qt/GLQtContext.h"

namespace kv::robot {
using namespace kv::lang;
using namespace kv::scene;

namespace {

// Passes every operation to the window and notes the joint calls with the thread they ran on.
class TSpyRobot : public TForwardingRobot {
 public:
  using TForwardingRobot::TForwardingRobot;
  std::vector<std::pair<int, double>> Joints;
  bool AllOnUiThread = true;

  bool SetJointAngle(int joint, double angle) override {
    Joints.push_back({joint, angle});
    return TForwardingRobot::SetJointAngle(joint, angle);
  }

 protected:
  void Noted() override {
    if (QThread::currentThread() != qApp->thread()) AllOnUiThread = false;
  }
};

// Counts the paint events a widget receives while it lives.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~TPaintCounter() override { widget_->removeEventFilter(this); }
  int Paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) ++Paints;
    return false;
  }

 private:
  QWidget* widget_;
};

class RoboBridgeTest : public ::testing::Test {
 protected:
  RoboBridgeTest() {
    TRoboFormServices s;
    s.Arm.OpenResource = ProgramMeshes();
    s.ShowMessage = [](const std::string&) {};
    s.Beep = [](int, int) {};
    s.Contexts = &contexts_;
    form_ = std::make_unique<TRoboForm>(std::move(s));
    dir_ =
        std::filesystem::temp_directory_path() / ("kv_robot_bridge_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  ~RoboBridgeTest() override {
    interp_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the program on the worker thread, with robot as the run's robot window.
  void Start(const std::string& text, TRoboOps& robot) {
    const std::filesystem::path file = dir_ / "p.kvr";
    std::ofstream(file, std::ios::binary) << text;
    interp_ = std::make_unique<TZidudUdavizoz>(
        nullptr, nullptr, nullptr,
        [this](TErrorCode code, TErrorKind, int, int, const std::string&, const std::string&,
               const std::string&) { errors_.push_back(code); },
        [this](const std::string& t, bool nl) { out_ += Cp1256ToUtf8(t) + (nl ? "\n" : ""); },
        nullptr, nullptr, invoker_, std::string(KV_SOURCE_ROOT) + "/resources/Key.bin");
    interp_->SetRobot(&robot);
    interp_->SetBeepSink(std::make_shared<RecordingBeepSink>());
    InstallProgramSteps(*interp_);
    interp_->SetOnTerminate([this] {
      ended_ = true;
      endLoop_.quit();
    });
    interp_->Run(file.string());
  }
  // Runs the event loop until the run's end notification (a run that ends by itself).
  void WaitForEnd() {
    if (!ended_) {
      QTimer limit;
      limit.setSingleShot(true);
      QObject::connect(&limit, &QTimer::timeout, &endLoop_, [this] { endLoop_.exit(1); });
      limit.start(60000);
      ASSERT_EQ(endLoop_.exec(), 0) << "the run did not end";
    }
    interp_->WaitFor();
  }
  // Stops the run and waits for its thread (a stopped run sends no end notification).
  void StopAndWait() {
    interp_->Stop();
    interp_->WaitFor();
  }

  QtUiInvoker invoker_;
  QEventLoop endLoop_;
  bool ended_ = false;
  TGLQtContextManager contexts_;  // outlives the window's viewers
  std::unique_ptr<TRoboForm> form_;
  std::unique_ptr<TZidudUdavizoz> interp_;
  std::filesystem::path dir_;
  std::string out_;
  std::vector<TErrorCode> errors_;
};

TEST_F(RoboBridgeTest, OperationsArriveInOrderOnTheUiThreadAndReadsSeeTheWrites) {
  TSpyRobot spy(*form_);
  Start(
      "Main\n"
      "  i := 1;\n"
      "  While i <= 1000 Do\n"
      "    Rotate(0, i);\n"
      "    i := i + 1;\n"
      "  EndWhile\n"
      "  MoveX := 1;\n"
      "  Grip := 40;\n"
      "  PrintLN(MoveX, \" \", Grip);\n"
      "End;\n",
      spy);
  WaitForEnd();
  EXPECT_TRUE(errors_.empty());
  ASSERT_EQ(spy.Joints.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    if (spy.Joints[size_t(i)] != std::pair<int, double>(0, i + 1)) {
      ADD_FAILURE() << "call " << i << " out of order";
      break;
    }
  }
  EXPECT_TRUE(spy.AllOnUiThread);
  EXPECT_EQ(out_, "1 40\n");
  EXPECT_EQ(form_->SpinEdit(1)->value(), 1000);
}

TEST_F(RoboBridgeTest, ResetFromTheWorkerShowsTheWindowAtTheNextTick) {
  Start("Main\n  Rotate(1, 20);\n  Reset;\nEnd;\n", *form_);
  WaitForEnd();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->isVisible(); }));
  EXPECT_FALSE(form_->Timer(3)->isActive());
  EXPECT_EQ(form_->Arm().Arm1()->TurnAngle(), 0);
  EXPECT_NE(form_->ViewrForm(1), nullptr);
}

TEST_F(RoboBridgeTest, AStopWhileACallIsQueuedMeansItNeverRuns) {
  RunControl control;
  InvokeResult result = InvokeResult::Done;
  TRoboLink link(form_.get(), [&](const std::function<void()>& call) {
    result = invoker_.InvokeAndWait(call, control);
  });
  std::thread worker([&] { link.Do([](TRoboOps& r) { r.SetJointAngle(0, 45); }); });
  // The call waits in the event queue; the UI thread has not run it.
  while (invoker_.QueuedCount() == 0) std::this_thread::yield();
  control.RequestStop();
  QCoreApplication::processEvents();
  worker.join();
  EXPECT_EQ(result, InvokeResult::Stopped);
  EXPECT_EQ(form_->Arm().Waist()->RollAngle(), 0);
  EXPECT_TRUE(form_->Arm().TracerNodes().empty());
}

TEST_F(RoboBridgeTest, ViewsKeepRepaintingDuringATightRotateLoop) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->PicButton5Click();  // views 1, 3, 5 and 6
  std::vector<TViewrForm*> views;
  for (int k : {1, 3, 5, 6}) views.push_back(form_->ViewrForm(k));
  Start(
      "Main\n"
      "  i := 0;\n"
      "  While True Do\n"
      "    Rotate(0, i);\n"
      "    i := i + 1;\n"
      "  EndWhile\n"
      "End;\n",
      *form_);
  // Every view draws again and again while the worker keeps posting operations.
  std::vector<int> start;
  for (TViewrForm* v : views) start.push_back(v->GLWorldViewer1()->Buffer().FrameCount());
  const bool painted = QTest::qWaitFor(
      [&] {
        for (size_t i = 0; i < views.size(); ++i)
          if (views[i]->GLWorldViewer1()->Buffer().FrameCount() < start[i] + 5) return false;
        return true;
      },
      30000);
  EXPECT_TRUE(painted);
  EXPECT_FALSE(interp_->Finished());
  StopAndWait();
  EXPECT_GT(form_->SpinEdit(1)->value(), 0);
}

TEST_F(RoboBridgeTest, ABurstOfOperationsIsDrawnTogetherWhenTheCadenceEnds) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  TGLWorldBuffer& buffer = form_->ViewrForm(1)->GLWorldViewer1()->Buffer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return buffer.FrameCount() > 0; }));
  // The top bar shows nothing that the operations change: no cadence draws it again.
  TPaintCounter topBar(form_->Panel2());
  // The first change is drawn as usual; those right after it wait for the cadence's end.
  form_->SetJointAngle(0, 10);
  EXPECT_FALSE(form_->PaintsHeld());
  form_->SetJointAngle(0, 20);
  form_->SetGripper(50);
  EXPECT_TRUE(form_->PaintsHeld());
  EXPECT_EQ(form_->SpinEdit(1)->value(), 20);
  EXPECT_EQ(form_->SpinEdit(6)->value(), 50);
  const int frames = buffer.FrameCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->PaintsHeld(); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return buffer.FrameCount() > frames; }));
  // The spin edits' texts are drawn with the burst.
  EXPECT_EQ(form_->SpinEdit(1)->text(), "20");
  EXPECT_EQ(form_->SpinEdit(6)->text(), "50");
  // A change right after that belongs to the same burst: held until the next cadence ends.
  form_->SetJointAngle(0, 25);
  EXPECT_TRUE(form_->PaintsHeld());
  const int heldFrames = buffer.FrameCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->PaintsHeld(); }));
  EXPECT_GT(buffer.FrameCount(), heldFrames);
  EXPECT_EQ(form_->SpinEdit(1)->text(), "25");
  EXPECT_EQ(topBar.Paints, 0);
  // Changes by hand through the spin edits are drawn at once, however close together.
  for (int angle : {30, 40, 50}) {
    form_->SpinEdit(1)->setValue(angle);
    EXPECT_FALSE(form_->PaintsHeld()) << angle;
  }
  const int handFrames = buffer.FrameCount();
  EXPECT_TRUE(QTest::qWaitFor([&] { return buffer.FrameCount() > handFrames; }));
}

// The driver's pose line, as numbers: five angles, two finger Ys, target, tip, node count.
std::vector<double> LastPose(const std::string& err) {
  const size_t at = err.rfind("pose ");
  std::vector<double> v;
  if (at == std::string::npos) return v;
  std::istringstream in(err.substr(at + 5, err.find('\n', at) - at - 5));
  std::string word;
  while (in >> word)
    if (word.find_first_of("0123456789") != std::string::npos) v.push_back(std::stod(word));
  return v;
}

TEST_F(RoboBridgeTest, TheHeadlessDriverEndsInTheWindowsPose) {
  const std::string kvarm = ProgramDir() + "/kvarm";
  if (!FileExists(kvarm)) GTEST_SKIP() << "kvarm is not built beside the tests";
  const std::string program =
      "Main\n"
      "  Reset;\n"
      "  Trace := True;\n"
      "  Rotate(0, 30);\n"
      "  Rotate(1, 25);\n"
      "  Rotate(3, -40);\n"
      "  Grip := 100;\n"
      "  MoveX := 1;\n"
      "  MoveY := 0.5;\n"
      "  MoveZ := 0.5;\n"
      "  PrintLN(MoveX, \" \", MoveY, \" \", MoveZ, \" \", Grip, \" \", Trace);\n"
      "End;\n";
  Start(program, *form_);
  WaitForEnd();
  EXPECT_TRUE(errors_.empty());
  const std::string cmd =
      "cd '" + dir_.string() + "' && '" + kvarm + "' --pose p.kvr >out.txt 2>err.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream outFile(dir_ / "out.txt"), errFile(dir_ / "err.txt");
  const std::string out((std::istreambuf_iterator<char>(outFile)), {});
  const std::string err((std::istreambuf_iterator<char>(errFile)), {});
  EXPECT_EQ(out, out_);
  const std::vector<double> pose = LastPose(err);
  ASSERT_EQ(pose.size(), 14u) << err;
  TRoboArm& a = form_->Arm();
  const TVector target = a.Target()->GetAbsolutePosition();
  const TVector tip = a.ToolTip()->GetAbsolutePosition();
  const double expected[14] = {a.Waist()->RollAngle(),
                               a.Arm1()->TurnAngle(),
                               a.Arm2()->TurnAngle(),
                               a.Wrist()->TurnAngle(),
                               a.Hand()->RollAngle(),
                               a.Finger1()->Position().Y(),
                               a.Finger2()->Position().Y(),
                               target.X,
                               target.Y,
                               target.Z,
                               tip.X,
                               tip.Y,
                               tip.Z,
                               double(a.TracerNodes().size())};
  for (int i = 0; i < 14; ++i) EXPECT_NEAR(pose[size_t(i)], expected[i], 1e-5) << i;
}

}  // namespace
}  // namespace kv::robot
