// A robot window without a window: records every operation, field write and timer as one text
// line ("SetJointAngle 1 30", "Timer3") and keeps the fields the interpreter reads back as the
// robot window would. Used by the tests and by the headless driver kvrun.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lang/RobotOps.h"

namespace kv::lang {

class TRecordingRobot : public TRoboOps {
 public:
  // Every recorded line, in call order.
  std::vector<std::string> Log;
  // Called with each line as it is recorded, when set.
  std::function<void(const std::string&)> OnRecord;

  bool SetJointAngle(int joint, double angle) override;
  void SetTracerEnabled(bool value) override;
  void ClearTracer() override;
  void SetTargetX(double value) override;
  void SetTargetY(double value) override;
  void SetTargetZ(double value) override;
  void SetGripper(double value) override;
  void SynchronizeArm() override;
  void SetConnected(bool value) override;

  bool TracerEnabled() const override { return Tracer; }
  bool Connected() const override { return IsConnected; }
  double GripperOpening() const override { return Gripper; }
  float TargetX() const override { return Target[0]; }
  float TargetY() const override { return Target[1]; }
  float TargetZ() const override { return Target[2]; }

  void SetShowAxis(bool value) override;
  void SetPointStyle(int value) override;
  void SetPointSize(double value) override;
  void SetLineStyle(int value) override;
  void SetLineWidth(double value) override;

  void EnableTimer1() override;
  void EnableTimer2() override;
  void EnableTimer3() override;

  double Joints[5] = {0, 0, 0, 0, 0};
  bool Tracer = true;
  bool IsConnected = false;
  double Gripper = 0;
  float Target[3] = {0, 0, 0};

 private:
  void Record(std::string line);
};

}  // namespace kv::lang
