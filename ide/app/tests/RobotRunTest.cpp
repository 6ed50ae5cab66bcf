// A learner's robot program run with F9 from the code window into the robot window: the real
// interpreter thread, the Qt invoker, the arm's meshes and its views drawn by OpenGL. What the
// views show is read from their frames at the points the scene projects to.
#include <QAction>

#include "editor/qt/CodeEditWidget.h"
#include "ide/OutMemo.h"
#include "ide/app/tests/RobotWindowProbe.h"
#include "ide/tests/IdeTestSupport.h"
#include "lang/Interpreter.h"
#include "platform/Cp1256.h"

namespace kv::ide::test {
namespace {

// The path's red over the sky or the floor (its edge pixels blended), not the arm's orange.
bool IsRed(QColor c) {
  return c.red() > 150 && c.green() < 110 && c.blue() < 140 && c.blue() + 10 >= c.green();
}
bool IsOrange(QColor c) {
  return c.red() > 120 && c.green() > 50 && c.red() > c.green() + 40 && c.green() > c.blue() + 40;
}
// The target's white wire, dotted and blended, lighter than the sky and the floor.
bool IsWire(QColor c) { return c.red() >= 195 && c.blue() >= 225; }

TPoint3 Mid(const TPoint3& a, const TPoint3& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

class RobotRunTest : public IdeWindowTest {
 protected:
  void SetUp() override {
    IdeWindowTest::SetUp();
    robot_ = std::make_unique<TRobotWindowProbe>();
    window_->SetRobot(&robot_->Ops(), robot_->Window());
    window_->resize(800, 600);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    robot_.reset();
    IdeWindowTest::TearDown();
  }

  // The keys go to the code window (the robot window, kept on top, may have taken the focus).
  void Activate() {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  // Puts the program (UTF-8) in the active module, or a new one saved as name, and presses F9.
  void Run(const std::string& program, const std::string& name = {}) {
    if (!name.empty()) {
      window_->NewMenu();
      files_->saves.push_back(Path(name));
    }
    window_->ActiveEditor()->SetText(Utf8ToCp1256(program));
    window_->ActiveEditor()->SetModified(true);
    Activate();
    QTest::keyClick(window_->ActiveEditor(), Qt::Key_F9);
    ASSERT_TRUE(window_->Running());
  }
  bool WaitEnd() {
    return QTest::qWaitFor([this] { return !window_->Running(); }, 60000);
  }
  // Presses Esc in the code window, answering its question with the button named.
  void Esc(const char* answer) {
    answers_.Answer({answer});
    Activate();
    QTest::keyClick(window_->ActiveEditor(), Qt::Key_Escape);
  }
  std::string Output() const { return window_->OutMemo()->toPlainText().toStdString(); }

  // Whether a pixel within 2 of where p projects has the colour.
  bool Near(const QImage& frame, const TPoint3& p, bool (*colour)(QColor)) const {
    const QPoint at = robot_->Pixel(frame, p);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const QPoint q = at + QPoint(dx, dy);
        if (frame.rect().contains(q) && colour(frame.pixelColor(q))) return true;
      }
    return false;
  }
  static int CountOf(const QImage& frame, bool (*colour)(QColor)) {
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) n += colour(frame.pixelColor(x, y));
    return n;
  }

  std::unique_ptr<TRobotWindowProbe> robot_;
};

constexpr const char* kReach =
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
    "  PrintLN(MoveX, \" \", MoveY, \" \", MoveZ, \" \", Grip, \" \", Trace);\n";

TEST_F(RobotRunTest, AProgramMovesTheArmInTheRobotWindowAndDrawsItsPath) {
  ASSERT_TRUE(robot_->Messages().empty()) << robot_->Messages().front();
  ASSERT_EQ(robot_->LoadedMeshes(), 11);
  EXPECT_FALSE(robot_->Window()->isVisible());
  // The middle of the lower arm, orange where the arm is.
  const TPoint3 lowerArmAtRest = Mid(robot_->Elbow(), robot_->Wrist());

  Run(std::string(kReach) + "End;\n", "reach.kvr");
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(Output(), "1 0.5 0.5 100 True\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return robot_->Window()->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(robot_->Window()));
  ASSERT_NE(robot_->View1(), nullptr);
  EXPECT_EQ(robot_->ViewCount(), 1);

  QImage frame = robot_->Frame();
  EXPECT_TRUE(Near(frame, Mid(robot_->Elbow(), robot_->Wrist()), IsOrange));
  EXPECT_FALSE(Near(frame, lowerArmAtRest, IsOrange));
  // Five nodes of Reset, three of the turns, three of the target's search.
  const std::vector<TPoint3> nodes = robot_->TracerNodes();
  ASSERT_EQ(nodes.size(), 5u + 3u + 3u);
  int inView = 0;
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    const TPoint3 mid = Mid(nodes[i], nodes[i + 1]);
    if (!frame.rect().contains(robot_->Pixel(frame, mid))) continue;
    SCOPED_TRACE(i);
    EXPECT_TRUE(Near(frame, mid, IsRed));
    ++inView;
  }
  EXPECT_GE(inView, 3);
  const TPoint3 t = robot_->Target();
  EXPECT_TRUE(Near(frame, t, IsRed));
  EXPECT_TRUE(Near(frame, {t.x + 0.1f, t.y + 0.1f, t.z - 0.1f}, IsWire));
  EXPECT_TRUE(Near(frame, {t.x - 0.1f, t.y + 0.1f, t.z - 0.1f}, IsWire));
  EXPECT_FALSE(Near(frame, t, IsWire));

  // The same program ending in clearing the path leaves no red.
  Run(std::string(kReach) + "  TraceClear := True;\nEnd;\n");
  ASSERT_TRUE(WaitEnd());
  EXPECT_TRUE(robot_->TracerNodes().empty());
  frame = robot_->Frame();
  EXPECT_EQ(CountOf(frame, IsRed), 0);
  EXPECT_TRUE(Near(frame, Mid(robot_->Elbow(), robot_->Wrist()), IsOrange));
  EXPECT_TRUE(Near(frame, {t.x + 0.1f, t.y + 0.1f, t.z - 0.1f}, IsWire));
}

TEST_F(RobotRunTest, FullScreenSwitchesTheWindowAndClosingOnlyHidesIt) {
  Run("Main\n  Reset;\n  MoveX := 1;\n  MoveY := 0.5;\n  MoveZ := 0.5;\nEnd;\n", "show.kvr");
  ASSERT_TRUE(WaitEnd());
  ASSERT_TRUE(QTest::qWaitFor([&] { return robot_->Window()->isVisible(); }));
  const QRect normal = robot_->Window()->geometry();

  Run("Main\n  FullScreen := True;\nEnd;\n");
  ASSERT_TRUE(WaitEnd());
  ASSERT_TRUE(QTest::qWaitFor([&] { return robot_->Maximized(); }));
  EXPECT_TRUE(robot_->Frameless());
  EXPECT_TRUE(robot_->Window()->isVisible());
  Run("Main\n  FullScreen := False;\nEnd;\n");
  ASSERT_TRUE(WaitEnd());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !robot_->Maximized(); }));
  EXPECT_FALSE(robot_->Frameless());
  EXPECT_TRUE(robot_->Window()->isVisible());
  EXPECT_EQ(robot_->Window()->size(), normal.size());

  // Closed, the window is only hidden: the next Reset shows it with its view, drawing the arm
  // where the program leaves it and the target where it was.
  QWidget* view = robot_->View1();
  robot_->Window()->close();
  EXPECT_FALSE(robot_->Window()->isVisible());
  const TPoint3 lowerArmBefore = Mid(robot_->Elbow(), robot_->Wrist());
  Run("Main\n  Reset;\n  MoveY := 0.2;\nEnd;\n");
  ASSERT_TRUE(WaitEnd());
  ASSERT_TRUE(QTest::qWaitFor([&] { return robot_->Window()->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(robot_->Window()));
  EXPECT_EQ(robot_->View1(), view);
  EXPECT_FLOAT_EQ(robot_->Target().y, 0.2f);
  const QImage frame = robot_->Frame();
  EXPECT_TRUE(Near(frame, Mid(robot_->Elbow(), robot_->Wrist()), IsOrange));
  EXPECT_FALSE(Near(frame, lowerArmBefore, IsOrange));
  const TPoint3 t = robot_->Target();
  EXPECT_TRUE(Near(frame, {t.x + 0.1f, t.y + 0.1f, t.z - 0.1f}, IsWire));
}

TEST_F(RobotRunTest, EscDuringALoopAsksAndOnlyYesStopsTheArm) {
  Run("Main\n  Reset;\n  Trace := False;\n  i := 0;\n"
      "  While True Do\n    Rotate(0, i);\n    i := i + 1;\n  EndWhile\nEnd;\n",
      "loop.kvr");
  ASSERT_TRUE(QTest::qWaitFor([&] { return robot_->Calls() > 50; }, 60000));

  // While the question shows the worker comes to be held, and no operation runs.
  int atQuestion = -1;
  bool held = false;
  answers_.WhileShown = [&] {
    const RunControl control = window_->Compiler()->Control();
    held = QTest::qWaitFor([&] { return control.HeldCount() > 0; }, 30000);
    atQuestion = robot_->Calls();
    QApplication::processEvents();
    EXPECT_EQ(robot_->Calls(), atQuestion);
  };
  Esc("No");
  EXPECT_TRUE(held);
  EXPECT_TRUE(window_->Running());
  EXPECT_TRUE(QTest::qWaitFor([&] { return robot_->Calls() > atQuestion + 50; }, 60000));

  held = false;
  answers_.WhileShown = [&] {
    const RunControl control = window_->Compiler()->Control();
    held = QTest::qWaitFor([&] { return control.HeldCount() > 0; }, 30000);
    atQuestion = robot_->Calls();
  };
  Esc("Yes");
  EXPECT_TRUE(held);
  EXPECT_FALSE(window_->Running());
  EXPECT_EQ(answers_.Messages().size(), 2u);
  QApplication::processEvents();
  EXPECT_EQ(robot_->Calls(), atQuestion);
  EXPECT_TRUE(window_->MenuItem("CompileAndRunMenu")->Enabled());
}

}  // namespace
}  // namespace kv::ide::test
