// The physics manager, collision surfaces and the two physics behaviours.
#include "meshes/physics/GLODEManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "meshes/physics/ODEElements.h"
#include "meshes/physics/ODEJoints.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "scene/GLMatrixScope.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// The behaviours alive in the process, so that joints can find their objects by name. The
// list holds behaviours rather than objects because an item learns its object only when it
// joins a collection; the name look-up goes through each one's object.
std::vector<TGLODEBehaviour*>& PhysicsBehaviours() {
  // Behaviours add themselves in their constructor and remove themselves in their destructor, so
  // the list keeps creation order and is shared by every manager.
  static std::vector<TGLODEBehaviour*> list;
  return list;
}

// Stored flag bit i (element i of the mode set) to the engine's flag of that name.
constexpr int kEngineModeFlags[] = {
    ode::dContactMu2,     ode::dContactFDir1,   ode::dContactBounce,
    ode::dContactSoftERP, ode::dContactSoftCFM, ode::dContactMotion1,
    ode::dContactMotion2, ode::dContactSlip1,   ode::dContactSlip2,
};

// There is one class record per T, made on the first call with that call's arguments; later calls
// return it unchanged whatever they pass.
template <typename T>
const TXCollectionItemClass& BehaviourClass(const char* name, const TXCollectionItemClass& parent,
                                            const char* friendly) {
  static const TXCollectionItemClass cls = [&] {
    TXCollectionItemClass c = MakeXClass<T>(name, parent, friendly, true);
    return c;
  }();
  return cls;
}

}  // namespace

// Every version check in this file fails through SceneAssert under the name GLODEManager.
void ODEAssertVersion(bool accepted) { SceneAssert(accepted, "GLODEManager"); }

// Bits 0 to 8 are translated one at a time and any higher bit is dropped: a stored 0b101 gives
// dContactMu2 | dContactBounce.
int EngineContactMode(std::uint32_t storedMode) {
  int mode = 0;
  for (int i = 0; i < 9; ++i)
    if (storedMode & (1u << i)) mode |= kEngineModeFlags[i];
  return mode;
}

// The engine's 3x4 layout pads each row with a fourth entry, set to 0. For example, out[1] (engine
// row 0, column 1) is m[1][0]. Row 3 of m, the translation, is not read.
void MatrixToODERotation(const TMatrix& m, ode::dReal out[12]) {
  // Our rows are the images of the axes (row vectors); the engine's rotation maps column
  // vectors, so its rows are our columns.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i * 4 + j] = m[j][i];
    out[i * 4 + 3] = 0;
  }
}

// This is the inverse of MatrixToODERotation, with the position placed in row 3; the padding
// entries r[3], r[7] and r[11] are not read.
TMatrix ODEToMatrix(const ode::dReal* p, const ode::dReal* r) {
  TMatrix m = IdentityHmgMatrix;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[j][i] = static_cast<float>(r[i * 4 + j]);
  m[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1};
  return m;
}

bool IsFiniteMatrix(const TMatrix& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(m[i][j])) return false;
  return true;
}

// Dividing by the largest component first keeps the squares from overflowing or vanishing: (0,
// 3e30, 4e30) becomes (0, 0.75, 1), then (0, 0.6, 0.8). A zero, NaN or infinite vector returns
// false and leaves v unchanged; on success W is 0.
bool NormalizeDirection(TVector& v) {
  const float m = std::max({std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z)});
  if (!(m > 0) || !std::isfinite(m)) return false;
  TVector u{v.X / m, v.Y / m, v.Z / m, 0};
  NormalizeVector(u);
  if (!std::isfinite(u.X) || !std::isfinite(u.Y) || !std::isfinite(u.Z)) return false;
  v = u;
  return true;
}

// --- surface ---

void TODECollisionSurface::Set(float& field, float value) {
  // Only NaN is refused, before the field changes; infinities pass.
  if (std::isnan(value)) throw EODEError("A surface value must be a number");
  field = value;
  Changed();
}

void TODECollisionSurface::Changed() {
  // The process's, not a manager's: a surface belongs to no manager, and two surfaces of any
  // managers (on any threads) must not share an id unless they hold the same values.
  static std::atomic<std::uint64_t> lastId{0};
  static const TODECollisionSurface kDefault(nullptr);
  const TdSurfaceParameters& d = kDefault.params_;
  auto same = [](float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  };
  // Values are compared bit for bit, so -0 differs from 0. NaN cannot occur here, because the
  // setters and ReadFromFiler refuse it.
  const bool isDefault = params_.mode == d.mode && same(params_.mu, d.mu) &&
                         same(params_.mu2, d.mu2) && same(params_.bounce, d.bounce) &&
                         same(params_.bounce_vel, d.bounce_vel) &&
                         same(params_.soft_erp, d.soft_erp) && same(params_.soft_cfm, d.soft_cfm) &&
                         same(params_.motion1, d.motion1) && same(params_.motion2, d.motion2) &&
                         same(params_.slip1, d.slip1) && same(params_.slip2, d.slip2) &&
                         same(rollingFrictionCoeff_, kDefault.rollingFrictionCoeff_) &&
                         rollingFrictionEnabled_ == kDefault.rollingFrictionEnabled_;
  // Id 0 stands for the default values. Any other content gets a fresh id on every change, so a
  // non-zero id is never handed out twice, even to surfaces with equal values. Relaxed ordering is
  // enough because only uniqueness matters.
  contentId_ = isDefault ? 0 : lastId.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TODECollisionSurface::Assign(const TPersistent* source) {
  // The copy goes through the setters, so NaN is checked again and the copy ends with its own new
  // id (or 0), not the source's id.
  if (const auto* s = dynamic_cast<const TODECollisionSurface*>(source)) {
    if (s == this) return;
    SetRollingFrictionCoeff(s->RollingFrictionCoeff());
    SetRollingFrictionEnabled(s->RollingFrictionEnabled());
    SetSurfaceMode(s->SurfaceMode());
    SetMu(s->Mu());
    SetMu2(s->Mu2());
    SetBounce(s->Bounce());
    SetBounce_Vel(s->Bounce_Vel());
    SetSoftERP(s->SoftERP());
    SetSoftCFM(s->SoftCFM());
    SetMotion1(s->Motion1());
    SetMotion2(s->Motion2());
    SetSlip1(s->Slip1());
    SetSlip2(s->Slip2());
    return;
  }
  // A source of any other type is left to TPersistent.
  TPersistent::Assign(source);
}

// The layout is version 0, the rolling coefficient, the rolling flag, the mode as two
// little-endian bytes, then mu, mu2, bounce, bounce_vel, soft_erp, soft_cfm, motion1, motion2,
// slip1 and slip2. ReadFromFiler reads the same order.
void TODECollisionSurface::WriteToFiler(TVirtualWriter& writer) const {
  writer.WriteInteger(0);
  writer.WriteFloat(rollingFrictionCoeff_);
  writer.WriteBoolean(rollingFrictionEnabled_);
  TByteWriter modeBytes;
  // Only the low 16 bits of the mode are stored.
  modeBytes.U16LE(static_cast<std::uint16_t>(params_.mode));
  writer.Write(modeBytes.Bytes().data(), modeBytes.Size());
  for (float v : {params_.mu, params_.mu2, params_.bounce, params_.bounce_vel, params_.soft_erp,
                  params_.soft_cfm, params_.motion1, params_.motion2, params_.slip1, params_.slip2})
    writer.WriteFloat(v);
}

void TODECollisionSurface::ReadFromFiler(TVirtualReader& reader) {
  ODEAssertVersion(reader.ReadInteger() == 0);
  // Everything is read and checked into locals first, so a throw leaves the surface as it was.
  const float rolling = static_cast<float>(reader.ReadFloat());
  const bool rollingOn = reader.ReadBoolean();
  std::uint8_t modeBytes[2];
  reader.Read(modeBytes, 2);
  const std::uint32_t mode = LoadU16LE(modeBytes);
  // A mode with any bit outside kAllSurfaceModes is refused.
  if (mode & ~std::uint32_t(kAllSurfaceModes))
    throw EODEError("A surface mode outside the known modes was read");
  float values[10];
  for (float& v : values) v = static_cast<float>(reader.ReadFloat());
  if (std::isnan(rolling) ||
      std::any_of(values, values + 10, [](float v) { return std::isnan(v); }))
    throw EODEError("A surface value must be a number");
  rollingFrictionCoeff_ = rolling;
  rollingFrictionEnabled_ = rollingOn;
  params_ = {mode,      values[0], values[1], values[2], values[3], values[4],
             values[5], values[6], values[7], values[8], values[9]};
  // The new content gets a new id, or 0 if it equals the defaults.
  Changed();
}

// A missing side counts as the default surface. Mode flags are OR-ed, friction takes the smaller
// side, bounce the larger, and the rest the mean: mu 1 and 0.5 give 0.5, bounce 0.2 and 0.6 give
// 0.6, and soft_erp 0.2 and 0.4 give 0.3.
TODEContact CombineSurfaces(const TODECollisionSurface* a, const TODECollisionSurface* b) {
  static const TODECollisionSurface kDefault(nullptr);
  if (!a) a = &kDefault;
  if (!b) b = &kDefault;
  const TdSurfaceParameters& p = a->SurfaceParams();
  const TdSurfaceParameters& q = b->SurfaceParams();
  auto mean = [](float x, float y) { return (x + y) / 2; };
  TODEContact c{};
  c.Surface = {p.mode | q.mode,
               std::min(p.mu, q.mu),
               std::min(p.mu2, q.mu2),
               std::max(p.bounce, q.bounce),
               mean(p.bounce_vel, q.bounce_vel),
               mean(p.soft_erp, q.soft_erp),
               mean(p.soft_cfm, q.soft_cfm),
               mean(p.motion1, q.motion1),
               mean(p.motion2, q.motion2),
               mean(p.slip1, q.slip1),
               mean(p.slip2, q.slip2)};
  c.RollingFrictionEnabled = a->RollingFrictionEnabled() || b->RollingFrictionEnabled();
  // Rolling friction is the larger coefficient among the sides that enable it, and never below 0:
  // a side enabled at 0.1 with a disabled side at 0.5 gives 0.1.
  float rolling = 0;
  if (a->RollingFrictionEnabled()) rolling = std::max(rolling, a->RollingFrictionCoeff());
  if (b->RollingFrictionEnabled()) rolling = std::max(rolling, b->RollingFrictionCoeff());
  c.RollingFriction = rolling;
  return c;
}

// --- manager ---

TGLODEManager::TGLODEManager(TComponent* owner, const std::string& libraryName)
    : TComponent(owner) {
  // (1) Before anything else: a failure leaves nothing to undo.
  lib_ = OdeLibrary::Acquire(libraryName);
  // (2)
  gravity_ = std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 1}, csPoint);
  // Every later change of gravity goes straight to the world, once one exists.
  gravity_->OnNotifyChange = [this](TObject*) { GravityChange(); };
  // Sizes the contact records before any collision can need them.
  SetMaxContacts(8);
  // (3)
  world_ = lib_->dWorldCreate();
  space_ = lib_->dHashSpaceCreate(nullptr);
  lib_->dWorldSetCFM(world_, 1e-5);
  lib_->dWorldSetQuickStepNumIterations(world_, iterations_);
  // The contact joints made in Collide go into this group, which Step empties after each step.
  contactGroup_ = lib_->dJointGroupCreate(100);
  // (4)
  geomColor_ =
      TGLColor::CreateInitialized(this, TVector{1, 1, 1, 1}, [this](TObject*) { NotifyChange(); });
  // (5)
  RegisterManager(this);
}

TGLODEManager::~TGLODEManager() {
  // Joints first: their engine handles go with the world below, and a joint finalised later
  // would destroy them a second time. They keep their settings.
  while (!joints_.empty()) joints_.front()->SetManager(nullptr);
  while (!behaviours_.empty()) behaviours_.front()->SetManager(nullptr);
  // The render callback is dropped before the engine objects go.
  SetRenderPoint(nullptr);
  if (world_) {
    // The group's joints are emptied before the group is destroyed; the space and then the world
    // are destroyed last.
    lib_->dJointGroupEmpty(contactGroup_);
    lib_->dJointGroupDestroy(contactGroup_);
    lib_->dSpaceDestroy(space_);
    lib_->dWorldDestroy(world_);
  }
  // The manager is deregistered only after all its engine objects are gone.
  DeRegisterManager(this);
}

void TGLODEManager::Loaded() {
  TComponent::Loaded();
  // Hands the gravity to the world again once loading ends.
  GravityChange();
}

void TGLODEManager::GravityChange() {
  if (world_) lib_->dWorldSetGravity(world_, gravity_->X(), gravity_->Y(), gravity_->Z());
}

void TGLODEManager::NotifyChange() {
  if (renderPoint_) renderPoint_->StructureChanged();
}

void TGLODEManager::SetGravity(const TGLCoordinates& value) {
  gravity_->SetPoint(value.X(), value.Y(), value.Z());
}

// The count is kept even without a world and is given to the engine whenever a world exists; the
// constructor hands over the initial count.
void TGLODEManager::SetIterations(int value) {
  iterations_ = value;
  if (world_) lib_->dWorldSetQuickStepNumIterations(world_, iterations_);
}

void TGLODEManager::SetMaxContacts(int value) {
  // A value below 1 throws. The same value returns before anything changes, so the records and the
  // pair cache stay intact.
  if (value < 1) throw EODEError("MaxContacts must be at least 1");
  if (value == maxContacts_) return;
  maxContacts_ = value;
  contacts_.resize(static_cast<std::size_t>(value));
  // Records added by resize are value-initialised and hold no surface, so no record counts as
  // already holding the pair's surface.
  surfacedRecords_ = 0;
  ++contactArraysSized_;
}

void TGLODEManager::SetRenderPoint(TGLRenderPoint* value) {
  if (value == renderPoint_) return;
  // The event is built the same way each time, so the one unregistered matches the one registered
  // earlier.
  const TDirectRenderEvent render(this, &TGLODEManager::RenderEvent);
  if (renderPoint_) renderPoint_->UnRegisterCallBack(render);
  renderPoint_ = value;
  // When the point is freed, RenderPointFreed clears renderPoint_ without unregistering.
  if (renderPoint_)
    renderPoint_->RegisterCallBack(render, TNotifyEvent(this, &TGLODEManager::RenderPointFreed));
}

void TGLODEManager::RenderPointFreed(TObject*) { renderPoint_ = nullptr; }

void TGLODEManager::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  NotifyChange();
}

void TGLODEManager::SetVisibleAtRunTime(bool value) {
  if (value == visibleAtRunTime_) return;
  visibleAtRunTime_ = value;
  NotifyChange();
}

void TGLODEManager::SetGeomColor(const TGLColor& value) {
  geomColor_->Assign(&value);
  NotifyChange();
}

void TGLODEManager::AddBehaviour(TGLODEBehaviour* b) {
  behaviours_.push_back(b);
  // Dynamics are also kept in dynamics_, from which Step's followers are built, so only adding a
  // dynamic marks the followers as changed.
  if (auto* dyn = dynamic_cast<TGLODEDynamic*>(b)) {
    dynamics_.push_back(dyn);
    FollowersChanged();
  }
}

void TGLODEManager::RemoveBehaviour(TGLODEBehaviour* b) {
  // Removes every occurrence of b.
  behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), b), behaviours_.end());
  const auto gone = std::remove_if(dynamics_.begin(), dynamics_.end(), [b](TGLODEDynamic* d) {
    // Pointers are compared as base pointers, so the match holds whatever the layout of
    // TGLODEDynamic.
    return static_cast<TGLODEBehaviour*>(d) == b;
  });
  // When b was not a dynamic, the followers stay as they are.
  if (gone == dynamics_.end()) return;
  dynamics_.erase(gone, dynamics_.end());
  FollowersChanged();
}

// Only dynamics with both a body and an owner object follow. The list is a snapshot of pointers,
// rebuilt by Step whenever followersStale_ is set.
void TGLODEManager::ListFollowers() {
  followers_.clear();
  for (TGLODEDynamic* dyn : dynamics_)
    if (dyn->Body() && dyn->OwnerObject()) followers_.push_back({dyn->Body(), dyn->OwnerObject()});
  followersStale_ = false;
}

void TGLODEManager::AddJoint(TODEJointBase* joint) {
  // Adding the same joint twice keeps a single entry.
  if (std::find(joints_.begin(), joints_.end(), joint) == joints_.end()) joints_.push_back(joint);
}

void TGLODEManager::RemoveJoint(TODEJointBase* joint) {
  joints_.erase(std::remove(joints_.begin(), joints_.end(), joint), joints_.end());
}

void TGLODEManager::RenderEvent(TObject*, TRenderContextInfo& rci) {
  // No design time in this program: every frame is at run time.
  if (!visible_ || !visibleAtRunTime_) return;
  // The current colour, polygon state and enable state are restored when pushed leaves scope.
  TGLAttribPush pushed(GL_CURRENT_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT);
  // Lighting is off, so the geometry shows in the plain geom colour.
  glDisable(GL_LIGHTING);
  // Polygons drawn as lines get a depth offset of factor 1 and 2 units.
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(1, 2);
  glColor4fv(geomColor_->AsAddress());
  // Each behaviour draws its elements in its own object's space (RenderElements).
  for (TGLODEBehaviour* b : behaviours_) b->Render(rci);
}

void TGLODEManager::NearCallback(void* data, ode::dGeomID o1, ode::dGeomID o2) {
  // data is the manager that Step passes to dSpaceCollide.
  static_cast<TGLODEManager*>(data)->Collide(o1, o2);
}

namespace {

// The engine's contact for a surface as the events see it, without its geometry.
void FillEngineContact(const TODEContact& c, ode::dContact& dc) {
  // The record is zeroed first, so every field not set below, including the contact's geometry,
  // starts at 0.
  dc = {};
  const TdSurfaceParameters& s = c.Surface;
  dc.surface.mode = EngineContactMode(s.mode);
  dc.surface.mu = s.mu;
  dc.surface.mu2 = s.mu2;
  dc.surface.bounce = s.bounce;
  dc.surface.bounce_vel = s.bounce_vel;
  dc.surface.soft_erp = s.soft_erp;
  dc.surface.soft_cfm = s.soft_cfm;
  dc.surface.motion1 = s.motion1;
  dc.surface.motion2 = s.motion2;
  dc.surface.slip1 = s.slip1;
  dc.surface.slip2 = s.slip2;
  if (c.RollingFrictionEnabled) {
    // Rolling friction adds the engine's rolling flag and uses one coefficient for all three
    // rolling directions.
    dc.surface.mode |= ode::dContactRolling;
    dc.surface.rho = dc.surface.rho2 = dc.surface.rhoN = c.RollingFriction;
  }
  dc.fdir1[0] = c.FDir1.X;
  dc.fdir1[1] = c.FDir1.Y;
  dc.fdir1[2] = c.FDir1.Z;
}

}  // namespace

void TGLODEManager::Collide(ode::dGeomID o1, ode::dGeomID o2) {
  OdeLibrary& e = *lib_;
  ode::dBodyID b1 = e.dGeomGetBody(o1), b2 = e.dGeomGetBody(o2);
  // Two static geometries, or two elements of one body, make no contact; nor do bodies that a
  // joint already ties together.
  if (b1 == b2) return;
  // This needs two bodies. Contact joints do not count as a tie, only the other joint types.
  if (b1 && b2 && e.dAreConnectedExcluding(b1, b2, ode::dJointTypeContact)) return;
  // The engine writes each contact's geometry straight into its record.
  ode::dContact* records = contacts_.data();
  // A stride of one dContact lets the engine fill each record's geom member in place and leave its
  // surface untouched. At most maxContacts_ records are written, and n says how many.
  const int n = e.dCollide(o1, o2, maxContacts_, &records[0].geom, sizeof(ode::dContact));
  if (n <= 0) return;
  // Each geometry carries the behaviour it belongs to: its surface is read there, and its object
  // is looked up only for the events.
  auto* beh1 = static_cast<TGLODEBehaviour*>(e.dGeomGetData(o1));
  auto* beh2 = static_cast<TGLODEBehaviour*>(e.dGeomGetData(o2));
  static const TODECollisionSurface kDefault(nullptr);
  const TODECollisionSurface& s1 = beh1 ? beh1->Surface() : kDefault;
  // A geometry without a behaviour collides with the default surface.
  const TODECollisionSurface& s2 = beh2 ? beh2->Surface() : kDefault;
  // The pair's surface is combined again only when a side differs from the pair before: most
  // pairs of a world share their surfaces.
  if (!(pairSurfaces_[0].Holds(s1) && pairSurfaces_[1].Holds(s2))) {
    pairContact_ = CombineSurfaces(&s1, &s2);
    // The pair's contacts have no first friction direction.
    pairContact_.FDir1 = {0, 0, 0};
    FillEngineContact(pairContact_, pairRecord_);
    pairSurfaces_[0].Take(s1);
    pairSurfaces_[1].Take(s2);
    // The records still carry the previous pair's surface, so none counts as filled.
    surfacedRecords_ = 0;
  }
  TGLBaseSceneObject *obj1 = nullptr, *obj2 = nullptr;
  // Objects are looked up only when a handler will see them.
  if (OnCollision || OnCustomCollision) {
    obj1 = beh1 ? beh1->OwnerObject() : nullptr;
    obj2 = beh2 ? beh2->OwnerObject() : nullptr;
  }
  auto place = [&](TODEContact& c, const ode::dContactGeom& g) {
    c.Position = {float(g.pos[0]), float(g.pos[1]), float(g.pos[2])};
    c.Normal = {float(g.normal[0]), float(g.normal[1]), float(g.normal[2])};
    c.Depth = float(g.depth);
  };
  if (OnCollision) {
    // The handler gets a copy of the first contact, so its changes do not reach the joints.
    TODEContact first = pairContact_;
    place(first, records[0].geom);
    OnCollision(obj1, obj2, first);
  }
  // A handler may have changed MaxContacts, and so moved the records.
  const int made = std::min(n, maxContacts_);
  // The pointer is read again because a resize may have moved the records.
  records = contacts_.data();
  if (OnCustomCollision) {
    // A handler may change each contact's surface: every record is made afresh.
    surfacedRecords_ = 0;
    for (int i = 0; i < made; ++i) {
      // The geometry is copied before the handler runs, because the handler may resize contacts_.
      const ode::dContactGeom g = contacts_[static_cast<std::size_t>(i)].geom;
      TODEContact c = pairContact_;
      place(c, g);
      OnCustomCollision(obj1, obj2, c);
      // Stops when the handler has shrunk MaxContacts to this record or below.
      if (i >= maxContacts_) break;
      ode::dContact& dc = contacts_[static_cast<std::size_t>(i)];
      FillEngineContact(c, dc);
      dc.geom = g;
      // Attaching to a null body ties the contact to the static world.
      ode::dJointID j = e.dJointCreateContact(world_, contactGroup_, &dc);
      e.dJointAttach(j, b1, b2);
    }
    return;
  }
  // Without a handler to change them every contact of the pair has the pair's surface; the
  // records that hold it from an earlier pair keep it.
  for (int i = surfacedRecords_; i < made; ++i) {
    // A pair with 3 contacts fills records 0 to 2 and sets surfacedRecords_ to 3. A later pair
    // with the same surfaces and 5 contacts fills only records 3 and 4. dCollide writes only geom,
    // so the surfaces already in place stay.
    records[i].surface = pairRecord_.surface;
    std::memcpy(records[i].fdir1, pairRecord_.fdir1, sizeof pairRecord_.fdir1);
  }
  // The maximum keeps the count when this pair made fewer contacts than an earlier one.
  surfacedRecords_ = std::max(surfacedRecords_, made);
  for (int i = 0; i < made; ++i) {
    ode::dJointID j = e.dJointCreateContact(world_, contactGroup_, &records[i]);
    e.dJointAttach(j, b1, b2);
  }
}

void TGLODEManager::Step(double deltaTime) {
  // This check throws even when there is no world.
  if (!std::isfinite(deltaTime) || deltaTime <= 0)
    throw EODEError("The time step must be finite and positive");
  if (!world_) return;
  OdeLibrary& e = *lib_;
  // Contacts are made for this step, the world is advanced, and then the contact joints are thrown
  // away, so each contact lasts for one step.
  e.dSpaceCollide(space_, this, &TGLODEManager::NearCallback);
  if (solver_ == osmDefault)
    e.dWorldStep(world_, deltaTime);
  else
    e.dWorldQuickStep(world_, deltaTime);  // the engine has no separate fast stepper
  e.dJointGroupEmpty(contactGroup_);

  // The objects follow their bodies; each scene hears of the moves once. A disabled body
  // keeps still, and its object stays where it is (moved by hand, it is not put back).
  if (followersStale_) ListFollowers();
  // Each scene gets BeginUpdate once, before its first moved object, and EndUpdate once, after all
  // moves. lastScene skips the search while consecutive followers share a scene.
  std::vector<TGLWorld*> scenes;
  TGLWorld* lastScene = nullptr;
  for (const TFollower& follower : followers_) {
    // A body that is not enabled is skipped.
    if (e.dBodyIsEnabled(follower.body) != 1) continue;
    TGLBaseSceneObject* obj = follower.object;
    if (TGLWorld* scene = obj->Scene(); scene && scene != lastScene) {
      lastScene = scene;
      if (std::find(scenes.begin(), scenes.end(), scene) == scenes.end()) {
        scenes.push_back(scene);
        scene->BeginUpdate();
      }
    }
    // The body's pose as our matrix (ODEToMatrix), each axis scaled by the object's scale.
    const ode::dReal* p = e.dBodyGetPosition(follower.body);
    const ode::dReal* r = e.dBodyGetRotation(follower.body);
    const TVector& scale = obj->Scale().AsVector();
    TMatrix m;
    // Row i is column i of the engine's rotation (r[i], r[4 + i], r[8 + i], as in ODEToMatrix),
    // scaled by the object's scale on that axis. Initialize gave the body normalised rows, so the
    // scale survives the round trip.
    for (int i = 0; i < 3; ++i) {
      const float f = scale[i];
      m[i] = {static_cast<float>(r[i]) * f, static_cast<float>(r[4 + i]) * f,
              static_cast<float>(r[8 + i]) * f, 0.0f * f};
    }
    m[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1};
    // Under a non-root parent, the world pose is made local by multiplying it, row vectors first,
    // by the parent's inverse absolute matrix.
    if (TGLBaseSceneObject* parent = obj->Parent(); parent && !parent->IsRoot()) {
      TMatrix local;
      MatrixMultiply(m, *parent->InvAbsoluteMatrixAsAddress(), local);
      m = local;
    }
    obj->SetMatrix(m);
  }
  // Scenes are ended in address order, each exactly once.
  std::sort(scenes.begin(), scenes.end(), std::less<TGLWorld*>());
  for (TGLWorld* s : scenes) s->EndUpdate();
}

// --- behaviours ---

const TXCollectionItemClass& TGLODEBehaviour::XClass() {
  // This is the class record of the base behaviour, with TGLBehaviour's record as its parent.
  static const TXCollectionItemClass cls{
      "TGLODEBehaviour", &TGLBehaviour::XClass(), nullptr, {}, {}, {}, true, nullptr};
  return cls;
}

// The behaviour owns its surface. It joins the process list as soon as it is built, with or
// without a manager.
TGLODEBehaviour::TGLODEBehaviour() : surface_(this) { PhysicsBehaviours().push_back(this); }

TGLODEBehaviour::~TGLODEBehaviour() {
  // TGLODEDynamic and TGLODEStatic detach in their own destructors while their Finalize can still
  // run; this call covers any behaviour still attached.
  SetManager(nullptr);
  auto& list = PhysicsBehaviours();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TGLODEBehaviour::SetManager(TGLODEManager* manager) {
  // Setting the same manager again does nothing.
  if (manager == manager_) return;
  if (manager_) {
    // Finalize runs only if the behaviour was initialised, and the behaviour leaves the old
    // manager before it joins the new one.
    if (initialized_) Finalize();
    manager_->RemoveBehaviour(this);
  }
  manager_ = manager;
  if (manager_) {
    // The behaviour is added before Initialize, so the manager lists it by the time its body or
    // elements exist.
    manager_->AddBehaviour(this);
    Initialize();
  }
}

void TGLODEBehaviour::OwnerChanged() {
  TGLBehaviour::OwnerChanged();
  // The owner object decides what a dynamic's body moves, so the followers are marked as changed.
  if (manager_) manager_->FollowersChanged();
}

void TGLODEBehaviour::Loaded() {
  TGLBehaviour::Loaded();
  if (!managerName_.empty()) {
    // A manager named in a read is looked up once loading ends. The name is dropped even when no
    // manager matches, and the manager then stays as it was.
    if (auto* m = FindManager<TGLODEManager>(managerName_)) SetManager(m);
    managerName_.clear();
  }
}

void TGLODEBehaviour::WriteToFiler(TVirtualWriter& writer) const {
  TGLBehaviour::WriteToFiler(writer);
  // The layout is version 0, the manager's name (empty when there is none), then the surface.
  // ReadBehaviourData reads the same order after the base item's part.
  writer.WriteInteger(0);
  writer.WriteString(manager_ ? manager_->Name() : std::string());
  surface_.WriteToFiler(writer);
}

void TGLODEBehaviour::ReadFromFiler(TVirtualReader& reader) {
  // Everything is read into data before anything changes, so a failing read leaves the behaviour
  // untouched.
  TGLODEBehaviourData data(nullptr);
  ReadBehaviourData(reader, data);
  CommitBehaviourData(data);
}

void TGLODEBehaviour::ReadBehaviourData(TVirtualReader& reader, TGLODEBehaviourData& data) {
  // The item's own part, read here so that nothing is kept from a read that fails later.
  SceneAssert(reader.ReadInteger() == 0, "XCollection");
  data.itemName = reader.ReadString();
  ReadBehaviourVersion(reader);
  ODEAssertVersion(reader.ReadInteger() == 0);
  data.managerName = reader.ReadString();
  data.surface.ReadFromFiler(reader);
}

void TGLODEBehaviour::CommitBehaviourData(const TGLODEBehaviourData& data) {
  SetName(data.itemName);
  // The manager itself is set only later, in Loaded.
  managerName_ = data.managerName;
  // The surface takes the read values through Assign, and so gets a new id.
  surface_.Assign(&data.surface);
}

void TGLODEBehaviour::RenderElements(TODEElements& elements, TRenderContextInfo& rci) {
  TGLBaseSceneObject* obj = OwnerObject();
  if (!obj) return;
  // The model-view matrix is restored at scope end; the elements are drawn in the owner's space.
  TGLModelViewPush pushed;
  glMultMatrixf(&obj->AbsoluteMatrixAsAddress()->Rows[0].X);
  elements.Render(rci);
}

TGLBaseSceneObject* FindPhysicsObject(const std::string& name) {
  // Returns the first match in creation order, from any manager's behaviours.
  for (TGLODEBehaviour* b : PhysicsBehaviours())
    if (TGLBaseSceneObject* obj = b->OwnerObject(); obj && obj->Name() == name) return obj;
  return nullptr;
}

TGLODEBehaviour* GetODEBehaviour(TGLBaseSceneObject* object) {
  // Returns null when there is no object, or when the object has no behaviours.
  if (!object || !object->HasBehaviours()) return nullptr;
  return static_cast<TGLODEBehaviour*>(object->Behaviours().GetByClass(TGLODEBehaviour::XClass()));
}

TGLODEDynamic* GetDynamicBehaviour(TGLBaseSceneObject* object) {
  if (!object || !object->HasBehaviours()) return nullptr;
  return static_cast<TGLODEDynamic*>(object->Behaviours().GetByClass(TGLODEDynamic::XClass()));
}

// --- dynamic ---

const TXCollectionItemClass& TGLODEDynamic::XClass() {
  return BehaviourClass<TGLODEDynamic>("TGLODEDynamic", TGLODEBehaviour::XClass(), "ODE Dynamic");
}

TGLODEDynamic::TGLODEDynamic() : elements_(std::make_unique<TODEElements>(this)) {}

TGLODEDynamic::~TGLODEDynamic() {
  SetManager(nullptr);
  // A joint must not keep pointing at an object whose behaviour is gone.
  while (!joints_.empty()) joints_.back()->ForgetObject(this);
  // The elements go here, ahead of the other members.
  elements_.reset();
}

bool TGLODEDynamic::Enabled() {
  // Refreshes the cached flag from the engine, which may have enabled or disabled the body itself.
  enabled_ = EngineEnabled();
  return enabled_;
}

bool TGLODEDynamic::EngineEnabled() const {
  // With a body the engine answers; without one, the cached flag does.
  return body_ ? Manager()->Library().dBodyIsEnabled(body_) == 1 : enabled_;
}

void TGLODEDynamic::SetEnabled(bool value) {
  // The flag is kept without a body, and Initialize applies it to the next body.
  enabled_ = value;
  if (!body_) return;
  if (value)
    Manager()->Library().dBodyEnable(body_);
  else
    Manager()->Library().dBodyDisable(body_);
}

void TGLODEDynamic::Initialize() {
  TGLODEManager* m = Manager();
  // Needs a manager with a world, and runs at most once until Finalize.
  if (!m || !m->World() || body_ || initialized_) return;
  OdeLibrary& e = m->Library();
  body_ = e.dBodyCreate(m->World());
  m->FollowersChanged();
  TMatrix abs = IdentityHmgMatrix;
  if (TGLBaseSceneObject* obj = OwnerObject()) abs = obj->GetAbsoluteMatrix();
  // Scale is not the body's: only the directions are handed over.
  for (int i = 0; i < 3; ++i) NormalizeVector(abs[i]);
  ode::dReal r[12];
  MatrixToODERotation(abs, r);
  // A matrix with any non-finite entry after normalising leaves the body at the engine's default
  // pose.
  if (IsFiniteMatrix(abs)) {
    e.dBodySetRotation(body_, r);
    e.dBodySetPosition(body_, abs[3].X, abs[3].Y, abs[3].Z);
  }
  e.dMassSetZero(&mass_);
  // The elements come before the mass, which sums them. SetEnabled then applies the cached flag to
  // the new body, and initialized_ is set before ReattachJoints so the joints find the body.
  elements_->Initialize();
  CalculateMass();
  SetEnabled(enabled_);
  initialized_ = true;
  ReattachJoints();
}

void TGLODEDynamic::Finalize() {
  if (!initialized_) return;
  // The elements are finalised while the body still exists.
  elements_->Finalize();
  OdeLibrary& e = Manager()->Library();
  // The engine's last word is kept for the next body: it may have changed since it was set.
  enabled_ = EngineEnabled();
  if (body_) e.dBodyDestroy(body_);
  body_ = nullptr;
  Manager()->FollowersChanged();
  e.dMassSetZero(&mass_);
  initialized_ = false;
  // The joints attach again, now finding no body.
  ReattachJoints();
}

namespace {

// What the engine accepts as a body's mass: positive and finite, with an inertia about the
// centre that is positive definite.
bool AcceptableMass(const ode::dMass& m) {
  // Sylvester's test on the 3x3 inertia, stored in rows of four (I[0..2], I[4..6], I[8..10]),
  // requires every leading minor to be positive. diag(1, 2, 3) gives 1, 2 and 6 and passes;
  // diag(1, 0, 1) fails on the second minor.
  if (!(m.mass > 0) || !std::isfinite(m.mass)) return false;
  for (double v : m.I)
    if (!std::isfinite(v)) return false;
  const double a = m.I[0], b = m.I[1], c = m.I[2], d = m.I[4], e = m.I[5], f = m.I[6], g = m.I[8],
               h = m.I[9], i = m.I[10];
  const double minor2 = a * e - b * d;
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return a > 0 && minor2 > 0 && det > 0;
}

}  // namespace

void TGLODEDynamic::CalculateMass() {
  TGLODEManager* m = Manager();
  if (!m) return;
  OdeLibrary& e = m->Library();
  // mass_ holds the sum of the elements even without a body.
  e.dMassSetZero(&mass_);
  for (int i = 0; i < elements_->Count(); ++i) {
    const ode::dMass em = static_cast<TODEElementBase*>(elements_->Items(i))->CalculateMass();
    e.dMassAdd(&mass_, &em);
  }
  // The engine checks (and complains of) a record before moving it: an empty one stays out.
  if (!body_ || !(mass_.mass > 0)) return;
  ode::dMass centred = mass_;
  // The engine wants the centre of mass at the body's origin.
  e.dMassTranslate(&centred, -centred.c[0], -centred.c[1], -centred.c[2]);
  // The centre is set to exactly 0, removing any rounding left by the translation.
  centred.c[0] = centred.c[1] = centred.c[2] = 0;
  // A sum that is not acceptable is not handed over, and the body keeps its earlier mass.
  if (AcceptableMass(centred)) e.dBodySetMass(body_, &centred);
}

TODEElementBase* TGLODEDynamic::AddNewElement(const TXCollectionItemClass& elementClass) {
  if (!Manager()) return nullptr;
  // Create puts the new element into elements_.
  auto* el = static_cast<TODEElementBase*>(elementClass.Create(*elements_));
  el->Initialize();
  // Without a body the mass is summed when Initialize runs.
  if (body_) CalculateMass();
  return el;
}

void TGLODEDynamic::Render(TRenderContextInfo& rci) { RenderElements(*elements_, rci); }

void TGLODEDynamic::RegisterJoint(TODEJointBase* joint) {
  if (std::find(joints_.begin(), joints_.end(), joint) == joints_.end()) joints_.push_back(joint);
}

void TGLODEDynamic::UnregisterJoint(TODEJointBase* joint) {
  joints_.erase(std::remove(joints_.begin(), joints_.end(), joint), joints_.end());
}

void TGLODEDynamic::ReattachJoints() {
  // Works on a copy, because Attach may register or unregister joints and so change joints_.
  const std::vector<TODEJointBase*> joints = joints_;
  for (TODEJointBase* j : joints) j->Attach();
}

void TGLODEDynamic::WriteToFiler(TVirtualWriter& writer) const {
  TGLODEBehaviour::WriteToFiler(writer);
  // Version 1 adds the enabled flag after the elements.
  writer.WriteInteger(1);
  elements_->WriteToFiler(writer);
  // The body's state as the engine holds it now: the engine may have changed it since.
  writer.WriteBoolean(EngineEnabled());
}

void TGLODEDynamic::ReadFromFiler(TVirtualReader& reader) {
  TGLODEBehaviourData data(nullptr);
  ReadBehaviourData(reader, data);
  // Version 0 has no enabled flag and is read as enabled.
  const int version = reader.ReadInteger();
  ODEAssertVersion(version == 0 || version == 1);
  // The elements are read into a separate collection, so a failing read leaves the current
  // elements and the body in place.
  TODEElements read(this);
  read.ReadFromFiler(reader);
  const bool enabled = version >= 1 ? reader.ReadBoolean() : true;
  const bool wasInitialized = initialized_;
  Finalize();
  CommitBehaviourData(data);
  // The old elements are cleared after Finalize, then the read items are moved across; the loop
  // relies on Add taking each item out of read.
  elements_->Clear();
  while (read.Count() > 0) elements_->Add(read.Items(0));
  enabled_ = enabled;
  // The body is rebuilt only if the behaviour was initialised before the read.
  if (wasInitialized) Initialize();
}

void TGLODEDynamic::Loaded() {
  TGLODEBehaviour::Loaded();
  elements_->Loaded();
}

// --- static ---

const TXCollectionItemClass& TGLODEStatic::XClass() {
  return BehaviourClass<TGLODEStatic>("TGLODEStatic", TGLODEBehaviour::XClass(), "ODE Static");
}

TGLODEStatic::TGLODEStatic() : elements_(std::make_unique<TODEElements>(this)) {}

TGLODEStatic::~TGLODEStatic() {
  SetManager(nullptr);
  elements_.reset();
}

void TGLODEStatic::Initialize() {
  TGLODEManager* m = Manager();
  // A static behaviour needs only the space; it has no body.
  if (!m || !m->Space() || initialized_) return;
  elements_->Initialize();
  initialized_ = true;
}

void TGLODEStatic::Finalize() {
  if (!initialized_) return;
  elements_->Finalize();
  initialized_ = false;
}

TODEElementBase* TGLODEStatic::AddNewElement(const TXCollectionItemClass& elementClass) {
  if (!Manager()) return nullptr;
  auto* el = static_cast<TODEElementBase*>(elementClass.Create(*elements_));
  el->Initialize();
  // Static elements carry no mass to recalculate.
  return el;
}

void TGLODEStatic::Render(TRenderContextInfo& rci) { RenderElements(*elements_, rci); }

void TGLODEStatic::WriteToFiler(TVirtualWriter& writer) const {
  TGLODEBehaviour::WriteToFiler(writer);
  writer.WriteInteger(0);
  elements_->WriteToFiler(writer);
}

void TGLODEStatic::ReadFromFiler(TVirtualReader& reader) {
  TGLODEBehaviourData data(nullptr);
  ReadBehaviourData(reader, data);
  // Only version 0 exists for the static part, and it has no enabled flag.
  ODEAssertVersion(reader.ReadInteger() == 0);
  TODEElements read(this);
  read.ReadFromFiler(reader);
  const bool wasInitialized = initialized_;
  Finalize();
  CommitBehaviourData(data);
  elements_->Clear();
  while (read.Count() > 0) elements_->Add(read.Items(0));
  if (wasInitialized) Initialize();
}

void TGLODEStatic::Loaded() {
  TGLODEBehaviour::Loaded();
  elements_->Loaded();
}

}  // namespace kv::meshes
