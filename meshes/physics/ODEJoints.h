// Joints between the bodies of two scene objects that carry dynamic behaviours: hinge, ball,
// slider, fixed, double-axis hinge and universal, with the parameters of each axis (stops,
// motor, suspension) held until the joint is attached. Joints are items of a TODEJoints
// collection, which a TODEJointList component owns. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "meshes/physics/GLODEManager.h"
#include "scene/XCollection.h"

namespace kv::meshes {

// Parameter numbers as this binding keeps them; the second axis adds kODEParamAxis2.
enum TODEJointParam : int {
  jpLoStop,
  jpHiStop,
  jpVel,
  jpFMax,
  jpFudgeFactor,
  jpBounce,
  jpCFM,
  jpStopERP,
  jpStopCFM,
  jpSuspensionERP,
  jpSuspensionCFM,
};
inline constexpr int kODEParamAxis2 = 0x100;
inline constexpr int kODEJointParamCount = 11;
// The loaded engine's number for one of ours (second-axis offset carried over).
int EngineJointParam(int param);

// (param, value): true when the joint took it (it is attached).
using TJointParamSetEvent = std::function<bool(int param, float value)>;
// (param, value out): true when the joint gave it.
using TJointParamGetEvent = std::function<bool(int param, float& value)>;

class TODEJointParams : public TPersistent {
 public:
  explicit TODEJointParams(TPersistent* owner) : owner_(owner) {}
  std::string ClassName() const override { return "TODEJointParams"; }
  TPersistent* GetOwner() const { return owner_; }
  // The eleven values (not the callbacks).
  void Assign(const TPersistent* source) override;

  // Read through the get callback when it answers, else the stored value.
  float Get(TODEJointParam p) const;
  // On a change: stored, and pending until the set callback takes it. NaN raises EODEError
  // and stores nothing.
  void Set(TODEJointParam p, float value);
  bool Pending(TODEJointParam p) const { return pending_[p]; }
  // Replays every pending value through the set callback.
  void ApplyFlagged();

  float LoStop() const { return Get(jpLoStop); }
  void SetLoStop(float v) { Set(jpLoStop, v); }
  float HiStop() const { return Get(jpHiStop); }
  void SetHiStop(float v) { Set(jpHiStop, v); }
  float Vel() const { return Get(jpVel); }
  void SetVel(float v) { Set(jpVel, v); }
  float FMax() const { return Get(jpFMax); }
  void SetFMax(float v) { Set(jpFMax, v); }
  float FudgeFactor() const { return Get(jpFudgeFactor); }
  void SetFudgeFactor(float v) { Set(jpFudgeFactor, v); }
  float Bounce() const { return Get(jpBounce); }
  void SetBounce(float v) { Set(jpBounce, v); }
  float CFM() const { return Get(jpCFM); }
  void SetCFM(float v) { Set(jpCFM, v); }
  float StopERP() const { return Get(jpStopERP); }
  void SetStopERP(float v) { Set(jpStopERP, v); }
  float StopCFM() const { return Get(jpStopCFM); }
  void SetStopCFM(float v) { Set(jpStopCFM, v); }
  float SuspensionERP() const { return Get(jpSuspensionERP); }
  void SetSuspensionERP(float v) { Set(jpSuspensionERP, v); }
  float SuspensionCFM() const { return Get(jpSuspensionCFM); }
  void SetSuspensionCFM(float v) { Set(jpSuspensionCFM, v); }

  // Version 0 and the eleven values. A failed read changes nothing.
  void WriteToFiler(scene::TVirtualWriter& writer) const;
  void ReadFromFiler(scene::TVirtualReader& reader);

  TJointParamSetEvent SetCallback;
  TJointParamGetEvent GetCallback;

 private:
  TPersistent* owner_;
  float values_[kODEJointParamCount] = {};
  bool pending_[kODEJointParamCount] = {};
};

// Joint option: both objects must have bodies before the joint is attached.
inline constexpr std::uint32_t joBothObjectsMustBeAssigned = 1;

class TODEJointBase : public scene::TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TODEJointBase)
  TODEJointBase();
  // Finalised.
  ~TODEJointBase() override;

  ode::dJointID JointID() const { return joint_; }
  TGLODEManager* Manager() const { return manager_; }
  // Finalises with the old manager, initialises with the new.
  void SetManager(TGLODEManager* manager);
  scene::TGLBaseSceneObject* Object1() const { return object1_; }
  scene::TGLBaseSceneObject* Object2() const { return object2_; }
  // An object without a dynamic behaviour is taken as none.
  void SetObject1(scene::TGLBaseSceneObject* object);
  void SetObject2(scene::TGLBaseSceneObject* object);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  std::uint32_t JointOptions() const { return jointOptions_; }
  void SetJointOptions(std::uint32_t value);
  bool Initialized() const { return initialized_; }

  virtual void StructureChanged() {}
  virtual void Initialize();
  virtual void Finalize();
  // Attaches the joint to its objects' bodies (none when disabled); with
  // joBothObjectsMustBeAssigned both must have one, and one body is never joined to itself.
  void Attach();
  // Whether the engine joint holds the bodies it needs.
  bool IsAttached() const;
  // A dynamic behaviour going away: the joint lets go of its object.
  void ForgetObject(TGLODEDynamic* behaviour);

  // The manager and objects named in the stream (objects by exact name among the physics
  // objects), then Attach.
  void Loaded() override;

  // Item data, version 0, manager, object 1 and object 2 names (empty for none), Enabled.
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  struct TBaseData {
    std::string name, manager, object1, object2;
    bool enabled;
  };
  void ReadBaseData(scene::TVirtualReader& reader, TBaseData& data);
  void CommitBaseData(const TBaseData& data);
  // The kind's engine joint.
  virtual ode::dJointID CreateJoint(ode::dWorldID world) { return nullptr; }
  OdeLibrary* Lib() const { return manager_ ? &manager_->Library() : nullptr; }
  // A coordinates property whose change re-applies the joint's frame.
  std::unique_ptr<scene::TGLCoordinates> MakeCoordinates(const scene::TVector& value,
                                                         scene::TGLCoordinatesStyle style,
                                                         std::function<void()> onChange);
  // An anchor that is not finite is undone and raises EODEError.
  void CheckAnchor(scene::TGLCoordinates& anchor, scene::TVector& last);
  // The engine cannot hold this kind by one body.
  virtual bool NeedsTwoBodies() const { return false; }
  // Normalises an axis in place; a zero or non-finite one is undone and raises EODEError.
  void CheckAxis(scene::TGLCoordinates& axis, scene::TVector& last);
  std::uint32_t jointOptions_ = 0;

 private:
  void SetObject(int index, scene::TGLBaseSceneObject* object);

  ode::dJointID joint_ = nullptr;
  TGLODEManager* manager_ = nullptr;
  std::string managerName_, object1Name_, object2Name_;
  scene::TGLBaseSceneObject* object1_ = nullptr;
  scene::TGLBaseSceneObject* object2_ = nullptr;
  TGLODEDynamic* dynamic1_ = nullptr;  // the objects' behaviours, which list this joint
  TGLODEDynamic* dynamic2_ = nullptr;
  bool initialized_ = false;
  bool enabled_ = true;
};

class TODEJointHinge : public TODEJointBase {
 public:
  KV_XCOLLECTION_ITEM(TODEJointHinge)
  TODEJointHinge();
  scene::TGLCoordinates& Anchor() { return *anchor_; }
  scene::TGLCoordinates& Axis() { return *axis_; }
  TODEJointParams& AxisParams() { return *params_; }
  void StructureChanged() override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dJointID CreateJoint(ode::dWorldID world) override;

 private:
  std::unique_ptr<scene::TGLCoordinates> anchor_, axis_;
  std::unique_ptr<TODEJointParams> params_;
  scene::TVector lastAxis_{0, 0, 1, 0};
};

class TODEJointBall : public TODEJointBase {
 public:
  KV_XCOLLECTION_ITEM(TODEJointBall)
  TODEJointBall();
  scene::TGLCoordinates& Anchor() { return *anchor_; }
  void StructureChanged() override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dJointID CreateJoint(ode::dWorldID world) override;

 private:
  std::unique_ptr<scene::TGLCoordinates> anchor_;
};

class TODEJointSlider : public TODEJointBase {
 public:
  KV_XCOLLECTION_ITEM(TODEJointSlider)
  TODEJointSlider();
  scene::TGLCoordinates& Axis() { return *axis_; }
  TODEJointParams& AxisParams() { return *params_; }
  void StructureChanged() override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dJointID CreateJoint(ode::dWorldID world) override;

 private:
  std::unique_ptr<scene::TGLCoordinates> axis_;
  std::unique_ptr<TODEJointParams> params_;
  scene::TVector lastAxis_{0, 0, 1, 0};
};

// Holds its bodies where they are when it is attached.
class TODEJointFixed : public TODEJointBase {
 public:
  KV_XCOLLECTION_ITEM(TODEJointFixed)
  void StructureChanged() override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dJointID CreateJoint(ode::dWorldID world) override;
};

// The hinge2 and universal joints: an anchor and two axes. The engine stops on two axes that
// are parallel, so the pair is handed over only when the two are independent.
class TODEJointTwoAxes : public TODEJointBase {
 public:
  KV_XCOLLECTION_ITEM(TODEJointTwoAxes)
  TODEJointTwoAxes();
  scene::TGLCoordinates& Anchor() { return *anchor_; }
  scene::TGLCoordinates& Axis1() { return *axis1_; }
  scene::TGLCoordinates& Axis2() { return *axis2_; }
  TODEJointParams& Axis1Params() { return *params1_; }
  TODEJointParams& Axis2Params() { return *params2_; }
  void StructureChanged() override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;
  bool AxesIndependent() const;

 protected:
  virtual void SetAnchor(ode::dJointID j, double x, double y, double z) {}
  virtual void SetAxes(ode::dJointID j, const scene::TVector& a1, const scene::TVector& a2) {}
  virtual void SetParam(ode::dJointID j, int param, double value) {}
  virtual double GetParam(ode::dJointID j, int param) { return 0; }

 private:
  void ApplyAxes();
  std::unique_ptr<scene::TGLCoordinates> anchor_, axis1_, axis2_;
  std::unique_ptr<TODEJointParams> params1_, params2_;
  scene::TVector lastAxis1_{0, 0, 1, 0}, lastAxis2_{0, 0, 1, 0};
};

class TODEJointHinge2 : public TODEJointTwoAxes {
 public:
  KV_XCOLLECTION_ITEM(TODEJointHinge2)
  bool NeedsTwoBodies() const override { return true; }

 protected:
  ode::dJointID CreateJoint(ode::dWorldID world) override;
  void SetAnchor(ode::dJointID j, double x, double y, double z) override;
  void SetAxes(ode::dJointID j, const scene::TVector& a1, const scene::TVector& a2) override;
  void SetParam(ode::dJointID j, int param, double value) override;
  double GetParam(ode::dJointID j, int param) override;
};

class TODEJointUniversal : public TODEJointTwoAxes {
 public:
  KV_XCOLLECTION_ITEM(TODEJointUniversal)

 protected:
  ode::dJointID CreateJoint(ode::dWorldID world) override;
  void SetAnchor(ode::dJointID j, double x, double y, double z) override;
  void SetAxes(ode::dJointID j, const scene::TVector& a1, const scene::TVector& a2) override;
  void SetParam(ode::dJointID j, int param, double value) override;
  double GetParam(ode::dJointID j, int param) override;
};

class TODEJoints : public scene::TXCollection {
 public:
  explicit TODEJoints(TPersistent* owner) : scene::TXCollection(owner) {}
  ~TODEJoints() override;
  const scene::TXCollectionItemClass& ItemsClass() const override {
    return TODEJointBase::XClass();
  }
  // Joints only.
  bool CanAdd(const scene::TXCollectionItemClass& itemClass) const override;
  void Initialize();
  void Finalize();
};

// The component that holds a collection of joints.
class TODEJointList : public TComponent {
 public:
  explicit TODEJointList(TComponent* owner = nullptr);
  ~TODEJointList() override;
  TODEJoints& Joints() { return *joints_; }
  // Every joint's load hook.
  void Loaded() override;

 private:
  std::unique_ptr<TODEJoints> joints_;
};

}  // namespace kv::meshes
