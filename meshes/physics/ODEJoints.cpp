// Joints, their axis parameters and the joint collection.
#include "meshes/physics/ODEJoints.h"

#include <cmath>

#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// Ours (stops, motor, bounce, CFM, stop and suspension values) to the loaded engine's, whose
// numbering has the two motor velocity limits in between.
constexpr int kEngineParams[kODEJointParamCount] = {
    ode::dParamLoStop,      ode::dParamHiStop,        ode::dParamVel,          ode::dParamFMax,
    ode::dParamFudgeFactor, ode::dParamBounce,        ode::dParamCFM,          ode::dParamStopERP,
    ode::dParamStopCFM,     ode::dParamSuspensionERP, ode::dParamSuspensionCFM};

// One static record per T, built on the first call only. Later calls return it unchanged whatever
// arguments they pass.
template <typename T>
const TXCollectionItemClass& JointClass(const char* name, const TXCollectionItemClass& parent,
                                        const char* friendly, const char* description) {
  static const TXCollectionItemClass cls = [&] {
    TXCollectionItemClass c = MakeXClass<T>(name, parent, friendly);
    c.FriendlyDescription = description;
    return c;
  }();
  return cls;
}

// All four components count, W included, so a NaN or infinity anywhere rejects the vector.
bool FiniteVector(const TVector& v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z) && std::isfinite(v.W);
}

// Reads coordinates written by WriteData into a value, leaving nothing changed on failure.
TVector ReadCoordinates(TVirtualReader& reader, const TVector& current, TGLCoordinatesStyle style) {
  // Reads into a temporary seeded with the current value. A stream error, or the finiteness throw,
  // therefore never reaches a joint's own coordinates.
  TGLCoordinates c(nullptr, current, style);
  c.ReadData(reader);
  if (!FiniteVector(c.AsVector())) throw EODEError("A joint's anchor and axes must be finite");
  return c.AsVector();
}

// NormalizeDirection reports false for a zero vector; otherwise the axis comes back unit length.
// Example: (0, 0, 2, 0) is read as (0, 0, 1, 0).
TVector ReadAxis(TVirtualReader& reader, const TVector& current) {
  TVector v = ReadCoordinates(reader, current, csVector);
  if (!NormalizeDirection(v)) throw EODEError("A joint axis must not be zero");
  return v;
}

}  // namespace

// Splits our number into the axis flag and the index, then maps the index through the table.
// Example: jpVel + kODEParamAxis2 is 0x102, so the axis flag is 0x100 and p is 2, giving
// ode::dParamVel | ode::dParamGroup2.
int EngineJointParam(int param) {
  const int axis = param & kODEParamAxis2;
  const int p = param & ~kODEParamAxis2;
  // A negative number keeps its sign bits through the mask. Any index outside the eleven gives -1
  // rather than reading past the table.
  if (p < 0 || p >= kODEJointParamCount) return -1;
  return kEngineParams[p] | (axis ? ode::dParamGroup2 : 0);
}

// --- parameters ---

void TODEJointParams::Assign(const TPersistent* source) {
  // Copies through Set, so each value that differs either reaches the engine through this object's
  // SetCallback or is marked pending. Equal values are skipped, and the source's callbacks are not
  // copied.
  if (const auto* s = dynamic_cast<const TODEJointParams*>(source)) {
    for (int i = 0; i < kODEJointParamCount; ++i) Set(TODEJointParam(i), s->values_[i]);
    return;
  }
  // Any source that is not a parameter set goes to the base class.
  TPersistent::Assign(source);
}

// The callback may overwrite v, but its value is used only when it returns true. Otherwise the
// stored value is returned.
float TODEJointParams::Get(TODEJointParam p) const {
  float v = values_[p];
  if (GetCallback && GetCallback(p, v)) return v;
  return values_[p];
}

void TODEJointParams::Set(TODEJointParam p, float value) {
  // Checked before the comparison, because NaN never compares equal and would count as a change on
  // every call. Infinities pass.
  if (std::isnan(value)) throw EODEError("A joint parameter must be a number");
  // An unchanged value leaves its pending flag as it was.
  if (values_[p] == value) return;
  values_[p] = value;
  // The value stays pending when there is no callback, or when the callback refuses it because the
  // joint is not attached.
  pending_[p] = SetCallback ? !SetCallback(p, value) : true;
}

void TODEJointParams::ApplyFlagged() {
  // With no callback nothing can be applied, and every flag stays set.
  if (!SetCallback) return;
  for (int i = 0; i < kODEJointParamCount; ++i)
    if (pending_[i]) pending_[i] = !SetCallback(i, values_[i]);
}

// A version tag of 0, then the eleven floats in enum order, matching ReadFromFiler.
void TODEJointParams::WriteToFiler(TVirtualWriter& writer) const {
  writer.WriteInteger(0);
  for (float v : values_) writer.WriteFloat(v);
}

void TODEJointParams::ReadFromFiler(TVirtualReader& reader) {
  ODEAssertVersion(reader.ReadInteger() == 0);
  // All eleven values are read into a local array first. A NaN or stream failure partway through
  // leaves values_ and pending_ untouched.
  float read[kODEJointParamCount];
  for (float& v : read) {
    v = static_cast<float>(reader.ReadFloat());
    if (std::isnan(v)) throw EODEError("A joint parameter must be a number");
  }
  // As through the setters: a value that changes waits for the engine like any other.
  for (int i = 0; i < kODEJointParamCount; ++i) Set(TODEJointParam(i), read[i]);
}

// --- base ---

const TXCollectionItemClass& TODEJointBase::XClass() {
  // CanAdd tests candidate classes with InheritsFrom against this record, so every joint kind must
  // descend from it.
  static const TXCollectionItemClass cls{
      "TODEJointBase", &TXCollectionItem::XClass(), nullptr, {}, {}, {}, false, nullptr};
  return cls;
}

TODEJointBase::TODEJointBase() = default;

// SetManager(nullptr) destroys the engine joint while Lib() can still reach the old manager. The
// joint is then dropped from both behaviours, so neither keeps a pointer to it.
TODEJointBase::~TODEJointBase() {
  SetManager(nullptr);
  if (dynamic1_) dynamic1_->UnregisterJoint(this);
  if (dynamic2_) dynamic2_->UnregisterJoint(this);
}

std::unique_ptr<TGLCoordinates> TODEJointBase::MakeCoordinates(const TVector& value,
                                                               TGLCoordinatesStyle style,
                                                               std::function<void()> onChange) {
  // The coordinates are owned by this joint. The handler ignores its sender argument and just runs
  // onChange.
  auto c = std::make_unique<TGLCoordinates>(this, value, style);
  c->OnNotifyChange = [f = std::move(onChange)](TObject*) { f(); };
  return c;
}

// On failure the previous axis is restored silently and the error raised. On success the
// normalised vector is written silently, so normalising does not fire the change handler again.
// Example: (0, 3, 4, 0) becomes (0, 0.6, 0.8, 0).
void TODEJointBase::CheckAxis(TGLCoordinates& axis, TVector& last) {
  TVector v = axis.AsVector();
  if (!FiniteVector(v) || !NormalizeDirection(v)) {
    axis.SetVectorSilently(last);
    throw EODEError("A joint axis must be finite and not zero");
  }
  axis.SetVectorSilently(v);
  last = v;
}

// Only finiteness is checked; an anchor is a point and is not normalised.
void TODEJointBase::CheckAnchor(TGLCoordinates& anchor, TVector& last) {
  if (!FiniteVector(anchor.AsVector())) {
    anchor.SetVectorSilently(last);
    throw EODEError("A joint anchor must be finite");
  }
  last = anchor.AsVector();
}

// Finalize must run while manager_ still names the old manager, because Lib() reads it to destroy
// the engine joint. Initialize needs the new manager_ for World() and Lib().
void TODEJointBase::SetManager(TGLODEManager* manager) {
  if (manager == manager_) return;
  if (manager_) {
    Finalize();
    manager_->RemoveJoint(this);
  }
  manager_ = manager;
  if (manager_) {
    manager_->AddJoint(this);
    Initialize();
  }
}

void TODEJointBase::SetObject(int index, TGLBaseSceneObject* object) {
  TGLODEDynamic* dyn = GetDynamicBehaviour(object);
  // An object with no dynamic behaviour is stored as no object at all.
  if (!dyn) object = nullptr;
  TGLBaseSceneObject*& slot = index == 1 ? object1_ : object2_;
  TGLODEDynamic*& slotDyn = index == 1 ? dynamic1_ : dynamic2_;
  TGLODEDynamic* otherDyn = index == 1 ? dynamic2_ : dynamic1_;
  // The old behaviour keeps this joint while the other slot still uses it. Example: both ends on
  // behaviour D, and replacing end 1 leaves D registered for end 2.
  if (slotDyn && slotDyn != otherDyn) slotDyn->UnregisterJoint(this);
  slot = object;
  slotDyn = dyn;
  if (dyn) dyn->RegisterJoint(this);
  // Re-attaches to the new pair of bodies; this does nothing until the joint is initialised.
  Attach();
}

void TODEJointBase::SetObject1(TGLBaseSceneObject* object) { SetObject(1, object); }
void TODEJointBase::SetObject2(TGLBaseSceneObject* object) { SetObject(2, object); }

// Clears every slot that points at the behaviour, both when it held both ends. Attach then lets
// the engine joint drop that body.
void TODEJointBase::ForgetObject(TGLODEDynamic* behaviour) {
  behaviour->UnregisterJoint(this);
  if (dynamic1_ == behaviour) {
    dynamic1_ = nullptr;
    object1_ = nullptr;
  }
  if (dynamic2_ == behaviour) {
    dynamic2_ = nullptr;
    object2_ = nullptr;
  }
  Attach();
}

void TODEJointBase::SetEnabled(bool value) {
  // An unchanged value returns early, so no needless re-attach happens.
  if (value == enabled_) return;
  enabled_ = value;
  Attach();
}

void TODEJointBase::SetJointOptions(std::uint32_t value) {
  // As with SetEnabled, only a real change re-attaches.
  if (value == jointOptions_) return;
  jointOptions_ = value;
  Attach();
}

void TODEJointBase::Initialize() {
  if (initialized_ || !manager_ || !manager_->World()) return;
  joint_ = CreateJoint(manager_->World());
  if (!joint_) return;
  if (dynamic1_) dynamic1_->RegisterJoint(this);
  if (dynamic2_) dynamic2_->RegisterJoint(this);
  // Marked before attaching: Attach acts on initialised joints only.
  initialized_ = true;
  Attach();
}

void TODEJointBase::Finalize() {
  // Destroys the engine joint but keeps objects and behaviours. A later Initialize therefore
  // rebuilds the same attachment.
  if (!initialized_) return;
  if (joint_) Lib()->dJointDestroy(joint_);
  joint_ = nullptr;
  initialized_ = false;
}

void TODEJointBase::Attach() {
  if (!joint_ || !initialized_) return;
  // A disabled joint passes no bodies, which detaches it in the engine.
  ode::dBodyID b1 = enabled_ && dynamic1_ ? dynamic1_->Body() : nullptr;
  ode::dBodyID b2 = enabled_ && dynamic2_ ? dynamic2_->Body() : nullptr;
  // Example: a Hinge2 with only object 1 assigned gets b2 null, so both become null and the joint
  // is detached.
  const bool needBoth = (jointOptions_ & joBothObjectsMustBeAssigned) || NeedsTwoBodies();
  // A joint that cannot hold what it needs holds nothing, rather than what it held before;
  // and the engine refuses a body joined to itself.
  if ((needBoth && !(b1 && b2)) || (b1 && b1 == b2)) b1 = b2 = nullptr;
  Lib()->dJointAttach(joint_, b1, b2);
  // Pushes the kind's frame and pending parameters only when at least one body is held, since
  // those calls act on an attached joint.
  if (b1 || b2) StructureChanged();
}

// Asks the engine which bodies the joint holds rather than trusting the members. A Hinge2 holds
// both or neither, because Attach enforces NeedsTwoBodies.
bool TODEJointBase::IsAttached() const {
  if (!joint_ || !initialized_) return false;
  const bool has1 = Lib()->dJointGetBody(joint_, 0) != nullptr;
  const bool has2 = Lib()->dJointGetBody(joint_, 1) != nullptr;
  if (jointOptions_ & joBothObjectsMustBeAssigned) return has1 && has2;
  return has1 || has2;
}

void TODEJointBase::Loaded() {
  TXCollectionItem::Loaded();
  // Names from the stream are resolved once here, and an empty name leaves the current link alone.
  // They are cleared afterwards so a later Loaded does not repeat the lookup.
  if (!managerName_.empty()) SetManager(FindManager<TGLODEManager>(managerName_));
  if (!object1Name_.empty()) SetObject1(FindPhysicsObject(object1Name_));
  if (!object2Name_.empty()) SetObject2(FindPhysicsObject(object2Name_));
  managerName_.clear();
  object1Name_.clear();
  object2Name_.clear();
  // Also covers a record with no names, where no setter would have re-attached.
  Attach();
}

void TODEJointBase::WriteToFiler(TVirtualWriter& writer) const {
  TXCollectionItem::WriteToFiler(writer);
  // This class's version tag follows the item data. Empty strings stand for no manager or object,
  // which Loaded then skips.
  writer.WriteInteger(0);
  writer.WriteString(manager_ ? manager_->Name() : std::string());
  writer.WriteString(object1_ ? object1_->Name() : std::string());
  writer.WriteString(object2_ ? object2_->Name() : std::string());
  writer.WriteBoolean(enabled_);
}

void TODEJointBase::ReadBaseData(TVirtualReader& reader, TBaseData& data) {
  // Reads the item header itself instead of calling the base reader. Nothing is committed until
  // the subclass has read its own part of the record.
  SceneAssert(reader.ReadInteger() == 0, "XCollection");
  data.name = reader.ReadString();
  ODEAssertVersion(reader.ReadInteger() == 0);
  data.manager = reader.ReadString();
  data.object1 = reader.ReadString();
  data.object2 = reader.ReadString();
  data.enabled = reader.ReadBoolean();
}

// Names are only stored here and resolved in Loaded. SetEnabled may re-attach immediately.
void TODEJointBase::CommitBaseData(const TBaseData& data) {
  SetName(data.name);
  managerName_ = data.manager;
  object1Name_ = data.object1;
  object2Name_ = data.object2;
  SetEnabled(data.enabled);
}

void TODEJointBase::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  CommitBaseData(data);
}

// --- hinge ---

const TXCollectionItemClass& TODEJointHinge::XClass() {
  return JointClass<TODEJointHinge>("TODEJointHinge", TODEJointBase::XClass(), "Hinge",
                                    "ODE Hinge joint");
}

TODEJointHinge::TODEJointHinge() {
  // When the joint is not attached the value simply waits; StructureChanged sends it on the next
  // attach.
  anchor_ = MakeCoordinates({0, 0, 0, 1}, csPoint, [this] {
    if (IsAttached()) {
      const TVector& a = anchor_->AsVector();
      Lib()->dJointSetHingeAnchor(JointID(), a.X, a.Y, a.Z);
    }
  });
  axis_ = MakeCoordinates({0, 0, 1, 0}, csVector, [this] {
    // CheckAxis runs first, so a throw keeps the previous axis and skips the engine call.
    CheckAxis(*axis_, lastAxis_);
    if (IsAttached()) {
      const TVector& a = axis_->AsVector();
      Lib()->dJointSetHingeAxis(JointID(), a.X, a.Y, a.Z);
    }
  });
  params_ = std::make_unique<TODEJointParams>(this);
  // Returning false keeps the value pending, and ApplyFlagged retries it after attaching.
  params_->SetCallback = [this](int p, float v) {
    if (!IsAttached()) return false;
    Lib()->dJointSetHingeParam(JointID(), EngineJointParam(p), v);
    return true;
  };
  params_->GetCallback = [this](int p, float& v) {
    if (!IsAttached()) return false;
    // When attached, the getter reports the engine's live value rather than the stored one.
    v = float(Lib()->dJointGetHingeParam(JointID(), EngineJointParam(p)));
    return true;
  };
}

ode::dJointID TODEJointHinge::CreateJoint(ode::dWorldID world) {
  // A null group means the joint belongs to no joint group.
  return Lib()->dJointCreateHinge(world, nullptr);
}

// Sends anchor and axis, then replays only the parameters that never reached the engine.
void TODEJointHinge::StructureChanged() {
  if (!IsAttached()) return;
  const TVector& a = anchor_->AsVector();
  Lib()->dJointSetHingeAnchor(JointID(), a.X, a.Y, a.Z);
  const TVector& x = axis_->AsVector();
  Lib()->dJointSetHingeAxis(JointID(), x.X, x.Y, x.Z);
  params_->ApplyFlagged();
}

void TODEJointHinge::WriteToFiler(TVirtualWriter& writer) const {
  TODEJointBase::WriteToFiler(writer);
  // This kind's version, then anchor, axis and parameters, in the order ReadFromFiler expects.
  writer.WriteInteger(0);
  anchor_->WriteData(writer);
  axis_->WriteData(writer);
  params_->WriteToFiler(writer);
}

void TODEJointHinge::ReadFromFiler(TVirtualReader& reader) {
  // The whole record is read into locals before anything is committed. A throw anywhere leaves the
  // joint as it was.
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  const TVector anchor = ReadCoordinates(reader, anchor_->AsVector(), csPoint);
  const TVector axis = ReadAxis(reader, axis_->AsVector());
  // A callback-less temporary: its Set only stores and flags. Assign then copies the values
  // through the real callbacks.
  TODEJointParams params(nullptr);
  params.ReadFromFiler(reader);
  CommitBaseData(data);
  // Set silently so the change handlers do not fire one by one on a half-loaded frame. lastAxis_
  // is kept in step so a later bad axis rolls back to the loaded one.
  anchor_->SetVectorSilently(anchor);
  axis_->SetVectorSilently(axis);
  lastAxis_ = axis;
  params_->Assign(&params);
  // Sends the loaded frame and parameters in one pass when attached.
  StructureChanged();
}

// --- ball ---

const TXCollectionItemClass& TODEJointBall::XClass() {
  return JointClass<TODEJointBall>("TODEJointBall", TODEJointBase::XClass(), "Ball",
                                   "ODE Ball joint implementation");
}

TODEJointBall::TODEJointBall() {
  // Any anchor change simply resends the anchor through StructureChanged.
  anchor_ = MakeCoordinates({0, 0, 0, 1}, csPoint, [this] { StructureChanged(); });
}

ode::dJointID TODEJointBall::CreateJoint(ode::dWorldID world) {
  return Lib()->dJointCreateBall(world, nullptr);
}

void TODEJointBall::StructureChanged() {
  if (!IsAttached()) return;
  const TVector& a = anchor_->AsVector();
  Lib()->dJointSetBallAnchor(JointID(), a.X, a.Y, a.Z);
}

void TODEJointBall::WriteToFiler(TVirtualWriter& writer) const {
  TODEJointBase::WriteToFiler(writer);
  writer.WriteInteger(0);
  anchor_->WriteData(writer);
}

void TODEJointBall::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  const TVector anchor = ReadCoordinates(reader, anchor_->AsVector(), csPoint);
  CommitBaseData(data);
  anchor_->SetVectorSilently(anchor);
  StructureChanged();
}

// --- slider ---

const TXCollectionItemClass& TODEJointSlider::XClass() {
  return JointClass<TODEJointSlider>("TODEJointSlider", TODEJointBase::XClass(), "Slider",
                                     "ODE Slider joint implementation");
}

TODEJointSlider::TODEJointSlider() {
  // Same rollback and attached-only push as the hinge axis.
  axis_ = MakeCoordinates({0, 0, 1, 0}, csVector, [this] {
    CheckAxis(*axis_, lastAxis_);
    if (IsAttached()) {
      const TVector& a = axis_->AsVector();
      Lib()->dJointSetSliderAxis(JointID(), a.X, a.Y, a.Z);
    }
  });
  params_ = std::make_unique<TODEJointParams>(this);
  params_->SetCallback = [this](int p, float v) {
    if (!IsAttached()) return false;
    Lib()->dJointSetSliderParam(JointID(), EngineJointParam(p), v);
    return true;
  };
  params_->GetCallback = [this](int p, float& v) {
    if (!IsAttached()) return false;
    v = float(Lib()->dJointGetSliderParam(JointID(), EngineJointParam(p)));
    return true;
  };
}

ode::dJointID TODEJointSlider::CreateJoint(ode::dWorldID world) {
  return Lib()->dJointCreateSlider(world, nullptr);
}

// A slider has no anchor; only the axis and pending parameters are sent.
void TODEJointSlider::StructureChanged() {
  if (!IsAttached()) return;
  const TVector& a = axis_->AsVector();
  Lib()->dJointSetSliderAxis(JointID(), a.X, a.Y, a.Z);
  params_->ApplyFlagged();
}

void TODEJointSlider::WriteToFiler(TVirtualWriter& writer) const {
  TODEJointBase::WriteToFiler(writer);
  writer.WriteInteger(0);
  axis_->WriteData(writer);
  params_->WriteToFiler(writer);
}

// Same read-then-commit order as the hinge, without an anchor.
void TODEJointSlider::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  const TVector axis = ReadAxis(reader, axis_->AsVector());
  TODEJointParams params(nullptr);
  params.ReadFromFiler(reader);
  CommitBaseData(data);
  axis_->SetVectorSilently(axis);
  lastAxis_ = axis;
  params_->Assign(&params);
  StructureChanged();
}

// --- fixed ---

const TXCollectionItemClass& TODEJointFixed::XClass() {
  return JointClass<TODEJointFixed>("TODEJointFixed", TODEJointBase::XClass(), "Fixed",
                                    "ODE Fixed joint implementation");
}

ode::dJointID TODEJointFixed::CreateJoint(ode::dWorldID world) {
  return Lib()->dJointCreateFixed(world, nullptr);
}

void TODEJointFixed::StructureChanged() {
  // Without this the engine pulls the two bodies onto each other.
  if (IsAttached()) Lib()->dJointSetFixed(JointID());
}

void TODEJointFixed::WriteToFiler(TVirtualWriter& writer) const {
  TODEJointBase::WriteToFiler(writer);
  writer.WriteInteger(0);
}

// A fixed joint has no fields of its own, but its version tag is still read and checked.
void TODEJointFixed::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  CommitBaseData(data);
}

// --- two axes ---

const TXCollectionItemClass& TODEJointTwoAxes::XClass() {
  // The shared parent record of the Hinge2 and Universal classes.
  static const TXCollectionItemClass cls{
      "TODEJointTwoAxes", &TODEJointBase::XClass(), nullptr, {}, {}, {}, false, nullptr};
  return cls;
}

TODEJointTwoAxes::TODEJointTwoAxes() {
  // Set by default, though SetJointOptions can clear it. Hinge2 still needs both bodies through
  // NeedsTwoBodies.
  jointOptions_ = joBothObjectsMustBeAssigned;
  anchor_ = MakeCoordinates({0, 0, 0, 1}, csPoint, [this] {
    if (IsAttached()) {
      const TVector& a = anchor_->AsVector();
      SetAnchor(JointID(), a.X, a.Y, a.Z);
    }
  });
  axis1_ = MakeCoordinates({0, 0, 1, 0}, csVector, [this] {
    CheckAxis(*axis1_, lastAxis1_);
    // A change to either axis re-sends the pair together.
    ApplyAxes();
  });
  axis2_ = MakeCoordinates({0, 0, 1, 0}, csVector, [this] {
    CheckAxis(*axis2_, lastAxis2_);
    ApplyAxes();
  });
  params1_ = std::make_unique<TODEJointParams>(this);
  params2_ = std::make_unique<TODEJointParams>(this);
  // Builds one callback pair per axis; the second adds kODEParamAxis2. Example:
  // Axis2Params().SetVel maps to ode::dParamVel | ode::dParamGroup2.
  for (int axis = 0; axis < 2; ++axis) {
    TODEJointParams& p = axis == 0 ? *params1_ : *params2_;
    const int offset = axis == 0 ? 0 : kODEParamAxis2;
    p.SetCallback = [this, offset](int param, float v) {
      if (!IsAttached()) return false;
      SetParam(JointID(), EngineJointParam(param + offset), v);
      return true;
    };
    p.GetCallback = [this, offset](int param, float& v) {
      if (!IsAttached()) return false;
      v = float(GetParam(JointID(), EngineJointParam(param + offset)));
      return true;
    };
  }
}

// For unit axes the cross product's length is the sine of the angle between them. Example: (1, 0,
// 0) and (0, 1, 0) give 1, while equal axes give 0 and fail the 1e-3 test. W is cleared before the
// length is taken.
bool TODEJointTwoAxes::AxesIndependent() const {
  TVector c;
  VectorCrossProduct(axis1_->AsVector(), axis2_->AsVector(), c);
  c.W = 0;
  return VectorLength(c) > 1e-3f;
}

void TODEJointTwoAxes::ApplyAxes() {
  // A parallel pair stays in the properties but is not sent. The engine keeps its previous axes
  // until a change makes them independent.
  if (IsAttached() && AxesIndependent()) SetAxes(JointID(), axis1_->AsVector(), axis2_->AsVector());
}

// Anchor first, then axes if independent, then each axis's pending parameters.
void TODEJointTwoAxes::StructureChanged() {
  if (!IsAttached()) return;
  const TVector& a = anchor_->AsVector();
  SetAnchor(JointID(), a.X, a.Y, a.Z);
  ApplyAxes();
  params1_->ApplyFlagged();
  params2_->ApplyFlagged();
}

void TODEJointTwoAxes::WriteToFiler(TVirtualWriter& writer) const {
  TODEJointBase::WriteToFiler(writer);
  writer.WriteInteger(0);
  anchor_->WriteData(writer);
  axis1_->WriteData(writer);
  axis2_->WriteData(writer);
  params1_->WriteToFiler(writer);
  params2_->WriteToFiler(writer);
}

void TODEJointTwoAxes::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  const TVector anchor = ReadCoordinates(reader, anchor_->AsVector(), csPoint);
  const TVector axis1 = ReadAxis(reader, axis1_->AsVector());
  const TVector axis2 = ReadAxis(reader, axis2_->AsVector());
  // Both parameter sets are read before any commit, in the order WriteToFiler wrote them.
  TODEJointParams p1(nullptr), p2(nullptr);
  p1.ReadFromFiler(reader);
  p2.ReadFromFiler(reader);
  CommitBaseData(data);
  anchor_->SetVectorSilently(anchor);
  axis1_->SetVectorSilently(axis1);
  axis2_->SetVectorSilently(axis2);
  lastAxis1_ = axis1;
  lastAxis2_ = axis2;
  params1_->Assign(&p1);
  params2_->Assign(&p2);
  StructureChanged();
}

const TXCollectionItemClass& TODEJointHinge2::XClass() {
  return JointClass<TODEJointHinge2>("TODEJointHinge2", TODEJointTwoAxes::XClass(), "Hinge2",
                                     "ODE Double Axis Hinge joint implementation");
}
ode::dJointID TODEJointHinge2::CreateJoint(ode::dWorldID world) {
  return Lib()->dJointCreateHinge2(world, nullptr);
}
void TODEJointHinge2::SetAnchor(ode::dJointID j, double x, double y, double z) {
  Lib()->dJointSetHinge2Anchor(j, x, y, z);
}
void TODEJointHinge2::SetAxes(ode::dJointID j, const TVector& a1, const TVector& a2) {
  // Both at once: one at a time would meet the engine's old other axis.
  const ode::dReal x1[4] = {a1.X, a1.Y, a1.Z, 0}, x2[4] = {a2.X, a2.Y, a2.Z, 0};
  Lib()->dJointSetHinge2Axes(j, x1, x2);
}
void TODEJointHinge2::SetParam(ode::dJointID j, int param, double value) {
  Lib()->dJointSetHinge2Param(j, param, value);
}
double TODEJointHinge2::GetParam(ode::dJointID j, int param) {
  return Lib()->dJointGetHinge2Param(j, param);
}

const TXCollectionItemClass& TODEJointUniversal::XClass() {
  return JointClass<TODEJointUniversal>("TODEJointUniversal", TODEJointTwoAxes::XClass(),
                                        "Universal", "ODE Universal joint implementation");
}
ode::dJointID TODEJointUniversal::CreateJoint(ode::dWorldID world) {
  return Lib()->dJointCreateUniversal(world, nullptr);
}
void TODEJointUniversal::SetAnchor(ode::dJointID j, double x, double y, double z) {
  Lib()->dJointSetUniversalAnchor(j, x, y, z);
}
void TODEJointUniversal::SetAxes(ode::dJointID j, const TVector& a1, const TVector& a2) {
  Lib()->dJointSetUniversalAxis1(j, a1.X, a1.Y, a1.Z);
  Lib()->dJointSetUniversalAxis2(j, a2.X, a2.Y, a2.Z);
}
void TODEJointUniversal::SetParam(ode::dJointID j, int param, double value) {
  Lib()->dJointSetUniversalParam(j, param, value);
}
double TODEJointUniversal::GetParam(ode::dJointID j, int param) {
  return Lib()->dJointGetUniversalParam(j, param);
}

// --- collection and its component ---

TODEJoints::~TODEJoints() {
  // Every engine joint is destroyed first, then joints are deleted from the end so the remaining
  // indices stay valid.
  Finalize();
  // Each joint's destructor unregisters it while the collection still holds it.
  while (Count() > 0) delete Items(Count() - 1);
}

bool TODEJoints::CanAdd(const TXCollectionItemClass& itemClass) const {
  // The class must descend from the joint base, and the base collection's own rule must also allow
  // it.
  return itemClass.InheritsFrom(TODEJointBase::XClass()) && TXCollection::CanAdd(itemClass);
}

void TODEJoints::Initialize() {
  // Joints whose manager has no world stay uninitialised; Initialize returns early for them.
  for (int i = 0; i < Count(); ++i) static_cast<TODEJointBase*>(Items(i))->Initialize();
}

void TODEJoints::Finalize() {
  for (int i = 0; i < Count(); ++i) static_cast<TODEJointBase*>(Items(i))->Finalize();
}

TODEJointList::TODEJointList(TComponent* owner)
    : TComponent(owner), joints_(std::make_unique<TODEJoints>(this)) {}

TODEJointList::~TODEJointList() { joints_.reset(); }

void TODEJointList::Loaded() {
  TComponent::Loaded();
  // The component's own load runs first, then the collection's, which reaches each joint's Loaded.
  joints_->Loaded();
}

}  // namespace kv::meshes
