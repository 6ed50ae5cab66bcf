// The robot arm's scene as a plain model: the world with its lights, cameras, target, tool tip
// and the eleven link meshes placed on their joint centres, and the arm's own arithmetic (joint
// turns, the gripper, the target search, the path). The robot window and the headless driver
// both hold one; neither needs a window system for it. As a TRoboOps it is the robot of runs
// without a window: the timers it is asked to start are only counted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lang/RobotOps.h"
#include "platform/Streams.h"
#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"
#include "scene/GLMaterial.h"
#include "scene/GLWorld.h"

namespace kv::meshes {
class TGLFreeForm;
class TGLLines;
}  // namespace kv::meshes

namespace kv::robot {

// The joints as programs number them (SetJointAngle).
enum TArmJoint : int { kJointWaist, kJointArm1, kJointArm2, kJointWrist, kJointHand, kJointCount };
inline constexpr bool IsArmJoint(int joint) { return joint >= kJointWaist && joint < kJointCount; }

// The message shown once when a link mesh cannot be loaded.
inline constexpr const char* kArCannotInitGL = "OpenGLلا يمكن تهيئة نافذة الـ";

struct TRoboArmServices {
  // Opens the raw-data resource of the given name (raises when there is none).
  std::function<std::unique_ptr<TStream>(const std::string& name)> OpenResource;
  // Shows a message to the user.
  std::function<void(const std::string& text)> ShowMessage;
  // The program's folder, ending in a separator.
  std::string ProgramDir;
};

// Turns link through the accumulating angles 1, 1 + 2, 1 + 2 + 3, ... (360 steps, each stored
// normalised by the angle setter) and leaves it at the first angle that brings tip strictly
// nearest to p (squared distances). Returns that angle.
float SearchLinkTurn(scene::TGLBaseSceneObject& link, scene::TGLBaseSceneObject& tip,
                     const scene::TVector& p);
// The same search through the turn setter and the tip's absolute position at every step: what
// SearchLinkTurn computes directly (the same angles, distances equal to float rounding), and
// where it cannot (a tip not below the link; a link being read from a stream), what it calls.
float SearchLinkTurnPlain(scene::TGLBaseSceneObject& link, scene::TGLBaseSceneObject& tip,
                          const scene::TVector& p);

class TRoboArm : public lang::TRoboOps {
 public:
  // The eleven link meshes, in the order their files are loaded.
  enum TLink : int {
    kLinkBase,
    kLinkWaist,
    kLinkArm1,
    kLinkArm2,
    kLinkJoint1,
    kLinkJoint2,
    kLinkJoint3,
    kLinkWrist,
    kLinkHand,
    kLinkFinger1,
    kLinkFinger2,
    kLinkCount
  };

  explicit TRoboArm(TRoboArmServices services);
  ~TRoboArm() override;
  TRoboArm(const TRoboArm&) = delete;
  TRoboArm& operator=(const TRoboArm&) = delete;

  scene::TGLWorld& World() { return *world_; }
  scene::TGLMaterialLibrary& MaterialLibrary() { return *library_; }

  // Scene objects by their names.
  scene::TGLBaseSceneObject* Target() const { return target_; }    // the target cube
  scene::TGLBaseSceneObject* ToolTip() const { return toolTip_; }  // the tip between the fingers
  scene::TGLBaseSceneObject* FreeTarget() const { return freeTarget_; }
  scene::TGLBaseSceneObject* Robot() const { return robot_; }
  meshes::TGLFreeForm* Base() const { return links_[kLinkBase]; }
  meshes::TGLFreeForm* Waist() const { return links_[kLinkWaist]; }
  meshes::TGLFreeForm* Arm1() const { return links_[kLinkArm1]; }
  meshes::TGLFreeForm* Arm2() const { return links_[kLinkArm2]; }
  meshes::TGLFreeForm* Joint1() const { return links_[kLinkJoint1]; }
  meshes::TGLFreeForm* Joint2() const { return links_[kLinkJoint2]; }
  meshes::TGLFreeForm* Joint3() const { return links_[kLinkJoint3]; }
  meshes::TGLFreeForm* Wrist() const { return links_[kLinkWrist]; }
  meshes::TGLFreeForm* Hand() const { return links_[kLinkHand]; }
  meshes::TGLFreeForm* Finger1() const { return links_[kLinkFinger1]; }
  meshes::TGLFreeForm* Finger2() const { return links_[kLinkFinger2]; }
  // GLCamera1..8 (index 1..8; 0 is unused).
  scene::TGLCamera* Camera(int n) const { return n >= 1 && n <= 8 ? cameras_[n] : nullptr; }

  // Form state.
  double Finger1RestY() const { return finger1RestY_; }
  double Finger2RestY() const { return finger2RestY_; }
  double GripperOpening() const override { return gripperOpening_; }
  bool TracerOn() const { return tracerOn_; }
  void SetTracerOn(bool on) { tracerOn_ = on; }
  bool Connected() const override { return connected_; }
  // Stores the flag only; the window sounds the beep.
  void SetConnected(bool on) override { connected_ = on; }
  // How many of the eleven meshes loaded (all eleven, or those before the first failure).
  int LoadedMeshes() const { return loadedMeshes_; }

  // The language's settings that nothing reads.
  bool ShowAxis = false;
  int PointStyle = 0;
  double PointSize = 0;
  int LineStyle = 0;
  double LineWidth = 0;

  // Turns joint 0..4; False (and nothing turns) otherwise. With the tracer on the tool tip is
  // appended to the path either way. Angles beyond 1e18 degrees are first reduced modulo 360
  // (the setters' normalisation holds below that); an angle that is not a number changes nothing
  // (the answer is still by the joint).
  bool SetJointAngle(int joint, double angle) override;
  // Opens the gripper to value percent: each finger moves 3 * value / 100 from its rest. Values
  // outside 0..100 are taken as given; one that is not a number changes nothing.
  void SetGripper(double value) override;
  // Turns the waist towards the target and searches the arm links' turns that bring the tool
  // tip nearest to it; appends the target to the path when the tracer is on. A target on the
  // X = 0 plane turns the waist by the sign of its Z alone (-95, 85, or -5 at Z = 0).
  void SearchTarget();
  // Sets coordinate axis (0..2) of the target, then searches; a value that is not a finite
  // number changes nothing.
  void SetTargetCoordinate(int axis, double value);

  // The path (the scene's Tracer lines) and its positions in order.
  meshes::TGLLines* Tracer() const { return tracer_; }
  std::vector<scene::TVector> TracerNodes() const;
  void ClearTracer() override;

  // TRoboOps, the rest.
  void SetTracerEnabled(bool value) override { tracerOn_ = value; }
  void SetTargetX(double value) override { SetTargetCoordinate(0, value); }
  void SetTargetY(double value) override { SetTargetCoordinate(1, value); }
  void SetTargetZ(double value) override { SetTargetCoordinate(2, value); }
  void SynchronizeArm() override {}
  bool TracerEnabled() const override { return tracerOn_; }
  float TargetX() const override;
  float TargetY() const override;
  float TargetZ() const override;
  void SetShowAxis(bool value) override { ShowAxis = value; }
  void SetPointStyle(int value) override { PointStyle = value; }
  void SetPointSize(double value) override { PointSize = value; }
  void SetLineStyle(int value) override { LineStyle = value; }
  void SetLineWidth(double value) override { LineWidth = value; }
  void EnableTimer1() override { ++TimerEnables[0]; }
  void EnableTimer2() override { ++TimerEnables[1]; }
  void EnableTimer3() override { ++TimerEnables[2]; }
  // How often each timer was asked to start (the model has no window to show).
  int TimerEnables[3] = {0, 0, 0};
  // Called after each change of the path.
  std::function<void()> OnTracerChanged;

 private:
  void Build();
  void LoadMeshes();
  void PlacePivots();
  void AddTracerNode(const scene::TVector& p);

  TRoboArmServices services_;
  std::unique_ptr<scene::TGLMaterialLibrary> library_;
  std::unique_ptr<scene::TGLWorld> world_;
  scene::TGLBaseSceneObject* target_ = nullptr;
  scene::TGLBaseSceneObject* toolTip_ = nullptr;
  scene::TGLBaseSceneObject* freeTarget_ = nullptr;
  scene::TGLBaseSceneObject* robot_ = nullptr;
  meshes::TGLFreeForm* links_[kLinkCount] = {};
  scene::TGLCamera* cameras_[9] = {};
  double finger1RestY_ = 0, finger2RestY_ = 0, gripperOpening_ = 0;
  bool tracerOn_ = true, connected_ = false;
  int loadedMeshes_ = 0;
  meshes::TGLLines* tracer_ = nullptr;
};

}  // namespace kv::robot
