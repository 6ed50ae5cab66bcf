// The recording robot: one text line per robot operation, field write and timer.
#include "lang/RecordingRobot.h"

#include "lang/Values.h"

namespace kv::lang {

namespace {
// Each operation builds its text line and hands it to Record, which passes it to OnRecord (when
// set) and then appends it to Log, so the callback sees lines in Log's order. Setters behind a
// getter (tracer, target, gripper, connected) also store the value; display settings and timers
// are only recorded. Reals are written through FormatReal with '.' as separator.
std::string Num(double v) { return FormatReal(v, '.'); }
const char* Bool(bool v) { return v ? "True" : "False"; }
}  // namespace

void TRecordingRobot::Record(std::string line) {
  // The callback sees the line before it is moved into Log.
  if (OnRecord) OnRecord(line);
  Log.push_back(std::move(line));
}

bool TRecordingRobot::SetJointAngle(int joint, double angle) {
  Record("SetJointAngle " + std::to_string(joint) + " " + Num(angle));
  // The call is recorded before the joint is checked, so a joint below 0 or above 4 still logs a
  // line but changes no angle and returns false.
  if (joint < 0 || joint > 4) return false;
  Joints[joint] = angle;
  return true;
}

void TRecordingRobot::SetTracerEnabled(bool value) {
  Tracer = value;
  Record(std::string("SetTracerEnabled ") + Bool(value));
}
void TRecordingRobot::ClearTracer() { Record("ClearTracer"); }
void TRecordingRobot::SetTargetX(double value) {
  // Stored as float while the line shows the double as given, so TargetX can read back slightly
  // different from the logged number.
  Target[0] = float(value);
  Record("SetTargetX " + Num(value));
}
void TRecordingRobot::SetTargetY(double value) {
  Target[1] = float(value);
  Record("SetTargetY " + Num(value));
}
void TRecordingRobot::SetTargetZ(double value) {
  Target[2] = float(value);
  Record("SetTargetZ " + Num(value));
}
void TRecordingRobot::SetGripper(double value) {
  Gripper = value;
  Record("SetGripper " + Num(value));
}
void TRecordingRobot::SynchronizeArm() { Record("SynchronizeArm"); }
void TRecordingRobot::SetConnected(bool value) {
  IsConnected = value;
  Record(std::string("SetConnected ") + Bool(value));
}
void TRecordingRobot::SetShowAxis(bool value) { Record(std::string("ShowAxis ") + Bool(value)); }
void TRecordingRobot::SetPointStyle(int value) { Record("PointStyle " + std::to_string(value)); }
void TRecordingRobot::SetPointSize(double value) { Record("PointSize " + Num(value)); }
void TRecordingRobot::SetLineStyle(int value) { Record("LineStyle " + std::to_string(value)); }
void TRecordingRobot::SetLineWidth(double value) { Record("LineWidth " + Num(value)); }
void TRecordingRobot::EnableTimer1() { Record("Timer1"); }
void TRecordingRobot::EnableTimer2() { Record("Timer2"); }
void TRecordingRobot::EnableTimer3() { Record("Timer3"); }

}  // namespace kv::lang
