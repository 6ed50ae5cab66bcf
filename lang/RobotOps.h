// What the interpreter needs of the robot window: the operations its robot statements call, the
// fields it reads back and writes, and the three timers it enables. The robot window implements
// TRoboOps; the interpreter reaches it only through TRoboLink, which carries every call to the
// user-interface thread and waits for it, so arm moves happen in statement order.
#pragma once

#include <functional>

namespace kv::lang {

// Implemented by the robot window. Every member is called on the user-interface thread.
class TRoboOps {
 public:
  virtual ~TRoboOps() = default;

  // Turns joint 0..4 (waist, arm 1, arm 2, wrist, hand) to Angle degrees; False for any other
  // joint (nothing turns). Appends the tool tip to the tracer path when the tracer is on.
  virtual bool SetJointAngle(int joint, double angle) = 0;
  virtual void SetTracerEnabled(bool value) = 0;
  virtual void ClearTracer() = 0;
  // Place the target object and turn the joints so that the tool tip comes nearest to it.
  virtual void SetTargetX(double value) = 0;
  virtual void SetTargetY(double value) = 0;
  virtual void SetTargetZ(double value) = 0;
  // Opens the gripper to Value percent (0..100) and stores Value as the gripper opening.
  virtual void SetGripper(double value) = 0;
  virtual void SynchronizeArm() = 0;
  // Stores the connected flag; True also sounds a 1000 Hz beep for 100 ms.
  virtual void SetConnected(bool value) = 0;

  // Fields read back by the interpreter.
  virtual bool TracerEnabled() const = 0;     // starts True
  virtual bool Connected() const = 0;         // starts False
  virtual double GripperOpening() const = 0;  // last SetGripper value, 0 at start
  virtual float TargetX() const = 0;          // the target object's position (single precision)
  virtual float TargetY() const = 0;
  virtual float TargetZ() const = 0;

  // Fields written by the interpreter that nothing reads.
  virtual void SetShowAxis(bool value) = 0;
  virtual void SetPointStyle(int value) = 0;
  virtual void SetPointSize(double value) = 0;
  virtual void SetLineStyle(int value) = 0;
  virtual void SetLineWidth(double value) = 0;

  // Timers: each does its work on its next tick on the user-interface thread, then disables
  // itself. Timer1: borderless, maximised window; Timer2: sizeable, normal window; Timer3: show.
  virtual void EnableTimer1() = 0;
  virtual void EnableTimer2() = 0;
  virtual void EnableTimer3() = 0;
};

// Runs a call on the user-interface thread and returns when it has finished there.
using TUiDispatch = std::function<void(const std::function<void()>&)>;

// The interpreter's handle on the robot window: every operation, field read and timer change is
// dispatched to the user-interface thread while the interpreter thread waits. Without a robot
// window (Ops null) operations do nothing and reads give the start values.
class TRoboLink {
 public:
  TRoboLink() = default;
  TRoboLink(TRoboOps* ops, TUiDispatch dispatch) : ops_(ops), dispatch_(std::move(dispatch)) {}

  template <typename F>
  void Do(F&& f) {
    if (!ops_) return;
    if (dispatch_)
      dispatch_([&] { f(*ops_); });
    else
      f(*ops_);
  }
  template <typename R, typename F>
  R Read(R startValue, F&& f) {
    R r = startValue;
    Do([&](TRoboOps& ops) { r = f(ops); });
    return r;
  }

 private:
  TRoboOps* ops_ = nullptr;
  TUiDispatch dispatch_;
};

}  // namespace kv::lang
