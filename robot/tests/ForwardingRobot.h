// A robot that passes every operation on to another, calling Noted() first for each one that
// changes something: the tests' spies over the robot window build on it.
#pragma once

#include "lang/RobotOps.h"

namespace kv::robot {

// Each operation that changes the robot calls Noted() before passing it on to the wrapped robot,
// while the six queries (TracerEnabled, Connected, GripperOpening, TargetX/Y/Z) are passed on
// without it, so a spy that overrides Noted sees only the changes.
class TForwardingRobot : public lang::TRoboOps {
 public:
  // Holds the robot by reference without owning it, so the wrapped robot must outlive this one.
  explicit TForwardingRobot(lang::TRoboOps& ops) : ops_(ops) {}

  bool SetJointAngle(int joint, double angle) override {
    // The comma operator runs Noted() first and then returns the wrapped robot's answer, so any
    // change that Noted() makes happens before the call.
    return Noted(), ops_.SetJointAngle(joint, angle);
  }
  void SetTracerEnabled(bool value) override { Noted(), ops_.SetTracerEnabled(value); }
  void ClearTracer() override { Noted(), ops_.ClearTracer(); }
  void SetTargetX(double value) override { Noted(), ops_.SetTargetX(value); }
  void SetTargetY(double value) override { Noted(), ops_.SetTargetY(value); }
  void SetTargetZ(double value) override { Noted(), ops_.SetTargetZ(value); }
  void SetGripper(double value) override { Noted(), ops_.SetGripper(value); }
  void SynchronizeArm() override { Noted(), ops_.SynchronizeArm(); }
  void SetConnected(bool value) override { Noted(), ops_.SetConnected(value); }
  bool TracerEnabled() const override { return ops_.TracerEnabled(); }
  bool Connected() const override { return ops_.Connected(); }
  double GripperOpening() const override { return ops_.GripperOpening(); }
  float TargetX() const override { return ops_.TargetX(); }
  float TargetY() const override { return ops_.TargetY(); }
  float TargetZ() const override { return ops_.TargetZ(); }
  void SetShowAxis(bool value) override { Noted(), ops_.SetShowAxis(value); }
  void SetPointStyle(int value) override { Noted(), ops_.SetPointStyle(value); }
  void SetPointSize(double value) override { Noted(), ops_.SetPointSize(value); }
  void SetLineStyle(int value) override { Noted(), ops_.SetLineStyle(value); }
  void SetLineWidth(double value) override { Noted(), ops_.SetLineWidth(value); }
  void EnableTimer1() override { Noted(), ops_.EnableTimer1(); }
  void EnableTimer2() override { Noted(), ops_.EnableTimer2(); }
  void EnableTimer3() override { Noted(), ops_.EnableTimer3(); }

 protected:
  // Does nothing here, so this class on its own only forwards; an override runs before the wrapped
  // robot changes and so still sees the state before the change.
  virtual void Noted() {}

 private:
  lang::TRoboOps& ops_;
};

}  // namespace kv::robot
