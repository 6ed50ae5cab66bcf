// kvarm: runs one program of the language without windows, its robot statements moving the arm
// model (no window, no GL; the timers it is asked to start are only counted).
//
//   kvarm [--trace] [--keys FILE] [--pose] PROGRAM
//
// The streams and exit status are the program driver's (lang/ProgramDriver.h). With --pose,
// after each robot operation (reads excepted) one line goes to stderr:
//   pose <waist> <arm1> <arm2> <wrist> <hand> fingers <y1> <y2> target <x> <y> <z>
//        tip <x> <y> <z> nodes <count>
// (on one line): the five joints' stored angles (roll, turn, turn, turn, roll) in degrees, the
// fingers' local Y, the target's and the tool tip's absolute positions and the path's nodes.
#include <cstdio>
#include <string>

#include "lang/ProgramDriver.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/GLLines.h"
#include "robot/RoboArm.h"

namespace {

using namespace kv;
using namespace kv::robot;
using namespace kv::lang;
using namespace kv::scene;

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The arm model as the run's robot, writing the pose after each operation when asked.
class TPoseRobot : public TRoboOps {
 public:
  explicit TPoseRobot(TRoboArm& arm) : arm_(arm) {}
  bool Pose = false;

  bool SetJointAngle(int joint, double angle) override {
    const bool done = arm_.SetJointAngle(joint, angle);
    Write();
    return done;
  }
  void SetTracerEnabled(bool value) override {
    After([&] { arm_.SetTracerEnabled(value); });
  }
  void ClearTracer() override {
    After([&] { arm_.ClearTracer(); });
  }
  void SetTargetX(double value) override {
    After([&] { arm_.SetTargetX(value); });
  }
  void SetTargetY(double value) override {
    After([&] { arm_.SetTargetY(value); });
  }
  void SetTargetZ(double value) override {
    After([&] { arm_.SetTargetZ(value); });
  }
  void SetGripper(double value) override {
    After([&] { arm_.SetGripper(value); });
  }
  void SynchronizeArm() override {
    After([&] { arm_.SynchronizeArm(); });
  }
  void SetConnected(bool value) override {
    After([&] { arm_.SetConnected(value); });
  }
  bool TracerEnabled() const override { return arm_.TracerEnabled(); }
  bool Connected() const override { return arm_.Connected(); }
  double GripperOpening() const override { return arm_.GripperOpening(); }
  float TargetX() const override { return arm_.TargetX(); }
  float TargetY() const override { return arm_.TargetY(); }
  float TargetZ() const override { return arm_.TargetZ(); }
  void SetShowAxis(bool value) override {
    After([&] { arm_.SetShowAxis(value); });
  }
  void SetPointStyle(int value) override {
    After([&] { arm_.SetPointStyle(value); });
  }
  void SetPointSize(double value) override {
    After([&] { arm_.SetPointSize(value); });
  }
  void SetLineStyle(int value) override {
    After([&] { arm_.SetLineStyle(value); });
  }
  void SetLineWidth(double value) override {
    After([&] { arm_.SetLineWidth(value); });
  }
  void EnableTimer1() override {
    After([&] { arm_.EnableTimer1(); });
  }
  void EnableTimer2() override {
    After([&] { arm_.EnableTimer2(); });
  }
  void EnableTimer3() override {
    After([&] { arm_.EnableTimer3(); });
  }

 private:
  template <typename F>
  void After(F&& f) {
    f();
    Write();
  }
  void Write() {
    if (!Pose) return;
    const TVector target = arm_.Target()->GetAbsolutePosition();
    const TVector tip = arm_.ToolTip()->GetAbsolutePosition();
    ErrLine("pose " + Num(arm_.Waist()->RollAngle()) + " " + Num(arm_.Arm1()->TurnAngle()) + " " +
            Num(arm_.Arm2()->TurnAngle()) + " " + Num(arm_.Wrist()->TurnAngle()) + " " +
            Num(arm_.Hand()->RollAngle()) + " fingers " + Num(arm_.Finger1()->Position().Y()) +
            " " + Num(arm_.Finger2()->Position().Y()) + " target " + Num(target.X) + " " +
            Num(target.Y) + " " + Num(target.Z) + " tip " + Num(tip.X) + " " + Num(tip.Y) + " " +
            Num(tip.Z) + " nodes " + std::to_string(arm_.Tracer()->NodeCount()));
  }

  TRoboArm& arm_;
};

}  // namespace

int main(int argc, char** argv) {
  // The pose needs no meshes: the links stand on their joint centres without them.
  TRoboArm arm(TRoboArmServices{});
  TPoseRobot robot(arm);
  TProgramDriverTool tool;
  tool.Name = "kvarm";
  tool.ExtraUsage = " [--pose]";
  tool.Option = [&robot](const std::string& option) {
    if (option != "--pose") return false;
    robot.Pose = true;
    return true;
  };
  return RunProgramDriver(argc, argv, robot, tool);
}
