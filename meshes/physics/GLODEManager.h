// Scene objects under rigid-body physics: the manager that owns the engine's world, collision
// space and contact group and advances them (Step), the collision surface each object brings to
// a contact, and the two behaviours through which a scene object takes part: a dynamic one (a
// body that moves its object) and a static one (collision geometry only). Each behaviour holds
// a collection of collision elements (ODEElements.h); joints live in ODEJoints.h.
//
// Ownership: the manager is a component; behaviours are items of their object's behaviour
// collection and only point at their manager, which lists them (not owned) and detaches every
// one of them, and every joint, before it goes. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meshes/physics/OdeLibrary.h"
#include "scene/GLBehaviours.h"
#include "scene/GLColor.h"
#include "scene/GLMisc.h"
#include "scene/GLObjects.h"

namespace kv::meshes {

class TGLODEManager;
class TODEElements;
class TODEElementBase;
class TODEJointBase;

enum TODECollisionSurfaceMode : std::uint8_t {
  csmMu2,
  csmFDir1,
  csmBounce,
  csmSoftERP,
  csmSoftCFM,
  csmMotion1,
  csmMotion2,
  csmSlip1,
  csmSlip2,
};
// A set of surface modes: bit i holds element i.
using TSurfaceModes = std::uint16_t;
inline constexpr TSurfaceModes kAllSurfaceModes = 0x1FF;
constexpr TSurfaceModes SurfaceModes(std::initializer_list<TODECollisionSurfaceMode> modes) {
  TSurfaceModes set = 0;
  for (TODECollisionSurfaceMode m : modes) set |= TSurfaceModes(1u << m);
  return set;
}

// A contact surface as this binding keeps it: its flag word (element i of the mode set is
// 1 shl i) and values, in this order.
struct TdSurfaceParameters {
  std::uint32_t mode = 0;
  float mu = 1000, mu2 = 0, bounce = 0, bounce_vel = 0, soft_erp = 0, soft_cfm = 0, motion1 = 0,
        motion2 = 0, slip1 = 0, slip2 = 0;
};

// The engine's flag word for a stored one, and back.
int EngineContactMode(std::uint32_t storedMode);

class TODECollisionSurface : public TPersistent {
 public:
  // owner: the behaviour (not owned, nil allowed).
  explicit TODECollisionSurface(TPersistent* owner) : owner_(owner) {}
  std::string ClassName() const override { return "TODECollisionSurface"; }
  TPersistent* GetOwner() const { return owner_; }

  // From a surface: every value through its setter, the mode included.
  void Assign(const TPersistent* source) override;

  const TdSurfaceParameters& SurfaceParams() const { return params_; }
  TSurfaceModes SurfaceMode() const { return TSurfaceModes(params_.mode & kAllSurfaceModes); }
  void SetSurfaceMode(TSurfaceModes modes) {
    params_.mode = modes & kAllSurfaceModes;
    Changed();
  }
  // Every value refuses NaN (EODEError), storing nothing; infinities are the engine's "no
  // limit" and pass.
  float Mu() const { return params_.mu; }
  void SetMu(float v) { Set(params_.mu, v); }
  float Mu2() const { return params_.mu2; }
  void SetMu2(float v) { Set(params_.mu2, v); }
  float Bounce() const { return params_.bounce; }
  void SetBounce(float v) { Set(params_.bounce, v); }
  float Bounce_Vel() const { return params_.bounce_vel; }
  void SetBounce_Vel(float v) { Set(params_.bounce_vel, v); }
  float SoftERP() const { return params_.soft_erp; }
  void SetSoftERP(float v) { Set(params_.soft_erp, v); }
  float SoftCFM() const { return params_.soft_cfm; }
  void SetSoftCFM(float v) { Set(params_.soft_cfm, v); }
  float Motion1() const { return params_.motion1; }
  void SetMotion1(float v) { Set(params_.motion1, v); }
  float Motion2() const { return params_.motion2; }
  void SetMotion2(float v) { Set(params_.motion2, v); }
  float Slip1() const { return params_.slip1; }
  void SetSlip1(float v) { Set(params_.slip1, v); }
  float Slip2() const { return params_.slip2; }
  void SetSlip2(float v) { Set(params_.slip2, v); }
  float RollingFrictionCoeff() const { return rollingFrictionCoeff_; }
  void SetRollingFrictionCoeff(float v) { Set(rollingFrictionCoeff_, v); }
  bool RollingFrictionEnabled() const { return rollingFrictionEnabled_; }
  void SetRollingFrictionEnabled(bool v) {
    rollingFrictionEnabled_ = v;
    Changed();
  }
  // The same for every surface that holds the default values bit for bit; otherwise a new one
  // at each change, so that two surfaces of one id hold the same values. The near callback
  // knows by it a surface whose contact it has made already.
  std::uint64_t ContentId() const { return contentId_; }

  // Version 0, the rolling friction, the mode set as two raw bytes, the ten values. Reading
  // another version raises "Assertion failure (GLODEManager)"; a mode bit past the set or a
  // NaN raises EODEError; short data the reader's error. A failed read changes nothing.
  void WriteToFiler(scene::TVirtualWriter& writer) const;
  void ReadFromFiler(scene::TVirtualReader& reader);

 private:
  void Set(float& field, float value);
  void Changed();
  TPersistent* owner_;
  TdSurfaceParameters params_;
  float rollingFrictionCoeff_ = 0.001f;
  bool rollingFrictionEnabled_ = false;
  std::uint64_t contentId_ = 0;
};

// One contact as the collision events see it, in scene units; a handler of OnCustomCollision
// may change the surface before the contact is made.
struct TODEContact {
  scene::TAffineVector Position;
  scene::TAffineVector Normal;
  float Depth;
  scene::TAffineVector FDir1;
  TdSurfaceParameters Surface;
  bool RollingFrictionEnabled;
  float RollingFriction;
};

// (sender: the first object of the pair, object: the other, contact).
using TODECollisionEvent =
    std::function<void(TObject* sender, TObject* object, TODEContact& contact)>;

enum TODESolverMethod : std::uint8_t { osmDefault, osmStepFast, osmQuickStep };

class TGLODEBehaviour;
class TGLODEDynamic;

// What a behaviour's stream holds before its kind's own data.
struct TGLODEBehaviourData {
  explicit TGLODEBehaviourData(TPersistent* owner) : surface(owner) {}
  std::string itemName, managerName;
  TODECollisionSurface surface;
};

class TGLODEManager : public TComponent {
 public:
  // Loads the engine (libraryName as OdeLibrary::Acquire takes it), creates the world, space
  // and contact group and registers as a manager. EODEError "ODE failed to initialize." when
  // the engine cannot be loaded: nothing is left behind.
  explicit TGLODEManager(TComponent* owner = nullptr, const std::string& libraryName = "ode.dll");
  // Joints first, then every behaviour (each finalised), then the engine objects.
  ~TGLODEManager() override;

  OdeLibrary& Library() const { return *lib_; }
  const std::shared_ptr<OdeLibrary>& SharedLibrary() const { return lib_; }
  ode::dWorldID World() const { return world_; }
  ode::dSpaceID Space() const { return space_; }
  ode::dJointGroupID ContactGroup() const { return contactGroup_; }

  // Pushes gravity to the world.
  void Loaded() override;

  scene::TGLCoordinates& Gravity() { return *gravity_; }
  void SetGravity(const scene::TGLCoordinates& value);
  int Iterations() const { return iterations_; }
  void SetIterations(int value);
  int MaxContacts() const { return maxContacts_; }
  // Below 1 raises EODEError; the arrays are resized only on a change.
  void SetMaxContacts(int value);
  // How many times the contact arrays were sized (for callers that watch the cost).
  int ContactArraysSized() const { return contactArraysSized_; }
  TODESolverMethod Solver() const { return solver_; }
  void SetSolver(TODESolverMethod value) { solver_ = value; }
  scene::TGLRenderPoint* RenderPoint() const { return renderPoint_; }
  void SetRenderPoint(scene::TGLRenderPoint* value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool VisibleAtRunTime() const { return visibleAtRunTime_; }
  void SetVisibleAtRunTime(bool value);
  scene::TGLColor& GeomColor() { return *geomColor_; }
  void SetGeomColor(const scene::TGLColor& value);

  // The behaviours under this manager (not owned), in the order they joined.
  int ODEBehaviourCount() const { return static_cast<int>(behaviours_.size()); }
  TGLODEBehaviour* ODEBehaviours(int i) const { return behaviours_[static_cast<std::size_t>(i)]; }
  // Joints under this manager; kept by the joints themselves.
  void AddJoint(TODEJointBase* joint);
  void RemoveJoint(TODEJointBase* joint);
  int JointCount() const { return static_cast<int>(joints_.size()); }

  // One step of deltaTime seconds: collide the space; for each touching pair (bodies joined
  // by a joint and a body with itself excepted) OnCollision with its first contact, then per
  // contact OnCustomCollision and a contact joint with the combined surface (CombineSurfaces)
  // of the behaviours the two geometries belong to (the events get those behaviours' objects);
  // step by Solver (osmStepFast steps as osmQuickStep); empty the contact group; every
  // enabled dynamic behaviour's object takes its body's position and rotation. A deltaTime
  // that is not finite and positive raises EODEError and steps nothing.
  void Step(double deltaTime);

  // The render point's debug drawing: when Visible and VisibleAtRunTime, the collision
  // geometry of every behaviour in GeomColor, unlit, lines pulled forward by offset (1, 2);
  // the GL attributes are restored after.
  void RenderEvent(TObject* sender, scene::TRenderContextInfo& rci);
  void RenderPointFreed(TObject* sender);

  // Asks the render point, when there is one, to draw again.
  void NotifyChange();

  TODECollisionEvent OnCollision;
  TODECollisionEvent OnCustomCollision;

 private:
  friend class TGLODEBehaviour;
  friend class TGLODEDynamic;
  static void NearCallback(void* data, ode::dGeomID o1, ode::dGeomID o2);
  void Collide(ode::dGeomID o1, ode::dGeomID o2);
  void GravityChange();
  void AddBehaviour(TGLODEBehaviour* b);
  void RemoveBehaviour(TGLODEBehaviour* b);
  // A dynamic behaviour of this manager gained or lost its body or its object: the next step
  // lists the followers again.
  void FollowersChanged() { followersStale_ = true; }
  void ListFollowers();

  std::shared_ptr<OdeLibrary> lib_;
  ode::dWorldID world_ = nullptr;
  ode::dSpaceID space_ = nullptr;
  ode::dJointGroupID contactGroup_ = nullptr;
  std::unique_ptr<scene::TGLCoordinates> gravity_;
  std::vector<TGLODEBehaviour*> behaviours_;
  // The dynamic ones among them, in the same order: the objects that follow a body.
  std::vector<TGLODEDynamic*> dynamics_;
  // What a step reads of them, in the same order: each body with the object it moves, for
  // those that have both. The step walks this list and the engine's and objects' data only,
  // not the behaviours: with thousands of bodies each behaviour read is a cache miss.
  struct TFollower {
    ode::dBodyID body;
    scene::TGLBaseSceneObject* object;
  };
  std::vector<TFollower> followers_;
  bool followersStale_ = false;
  std::vector<TODEJointBase*> joints_;
  int maxContacts_ = 0;
  int contactArraysSized_ = 0;
  // The contact records handed to the engine, MaxContacts of them; the engine's collision
  // writes each one's geometry in place.
  std::vector<ode::dContact> contacts_;
  // The surfaces of the last pair that touched, by content, and what they made: the combined
  // contact and its engine record. The first surfacedRecords_ records hold that record's
  // surface already.
  struct TPairSurface {
    std::uint64_t id = 0;
    bool valid = false;
    bool Holds(const TODECollisionSurface& s) const { return valid && id == s.ContentId(); }
    void Take(const TODECollisionSurface& s) {
      id = s.ContentId();
      valid = true;
    }
  };
  TPairSurface pairSurfaces_[2];
  TODEContact pairContact_{};
  ode::dContact pairRecord_{};
  int surfacedRecords_ = 0;
  int iterations_ = 3;
  TODESolverMethod solver_ = osmDefault;
  scene::TGLRenderPoint* renderPoint_ = nullptr;
  bool visible_ = false;
  bool visibleAtRunTime_ = false;
  std::unique_ptr<scene::TGLColor> geomColor_;
};

// The surface of a contact between two behaviours' surfaces: the union of the modes; the
// smaller friction (Mu, Mu2) and the larger bounce; the mean of every other value; rolling
// friction when either side has it, with the larger coefficient of the sides that have it.
// A side may be nil (the default surface stands in).
TODEContact CombineSurfaces(const TODECollisionSurface* a, const TODECollisionSurface* b);

class TGLODEBehaviour : public scene::TGLBehaviour {
 public:
  KV_XCOLLECTION_ITEM(TGLODEBehaviour)
  TGLODEBehaviour();
  // Leaves its manager (finalised) and the list of physics objects.
  ~TGLODEBehaviour() override;

  TGLODEManager* Manager() const { return manager_; }
  // Leaves the old manager (finalised when initialised), joins the new one and initialises.
  void SetManager(TGLODEManager* manager);
  TODECollisionSurface& Surface() { return surface_; }
  void SetSurface(const TODECollisionSurface& value) { surface_.Assign(&value); }
  bool Initialized() const { return initialized_; }

  virtual void Initialize() {}
  virtual void Finalize() {}
  virtual void Render(scene::TRenderContextInfo& rci) {}
  // The manager named in the stream, when one of that name is registered.
  void Loaded() override;

  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

  // The scene object of the behaviour's collection, or nil.
  scene::TGLBaseSceneObject* OwnerObject() const { return OwnerBaseSceneObject(); }

 protected:
  // A new object (or none) for the behaviour: its manager's step must move the new one.
  void OwnerChanged() override;
  // Reading in two halves, so that a kind commits nothing until all its data is read.
  void ReadBehaviourData(scene::TVirtualReader& reader, TGLODEBehaviourData& data);
  void CommitBehaviourData(const TGLODEBehaviourData& data);
  // Draws every element of the collection in the owner's frame.
  void RenderElements(TODEElements& elements, scene::TRenderContextInfo& rci);
  bool initialized_ = false;

 private:
  TGLODEManager* manager_ = nullptr;
  std::string managerName_;
  // Held in place: the near callback reads it for every touching pair.
  TODECollisionSurface surface_;
};

class TGLODEDynamic : public TGLODEBehaviour {
 public:
  KV_XCOLLECTION_ITEM(TGLODEDynamic)
  TGLODEDynamic();
  // Finalised; the joints that hold its object let go of it.
  ~TGLODEDynamic() override;

  ode::dBodyID Body() const { return body_; }
  const ode::dMass& Mass() const { return mass_; }
  TODEElements& Elements() { return *elements_; }
  // Refreshed from the engine when a body exists; a body's last state is kept for the next one
  // (Finalize, then Initialize).
  bool Enabled();
  void SetEnabled(bool value);

  void Initialize() override;
  void Finalize() override;
  void Render(scene::TRenderContextInfo& rci) override;
  // With a manager only (nil otherwise): a new element of the class, initialised when the body
  // exists (else at Initialize), and the body's mass recomputed.
  TODEElementBase* AddNewElement(const scene::TXCollectionItemClass& elementClass);
  // The sum of the elements' masses; the body takes it when it is a mass the engine accepts
  // (positive, with a positive definite inertia), moved so that its centre is the body's
  // origin as the engine requires; otherwise the body keeps the mass it has.
  void CalculateMass();

  void RegisterJoint(TODEJointBase* joint);
  void UnregisterJoint(TODEJointBase* joint);
  int JointCount() const { return static_cast<int>(joints_.size()); }

  // Behaviour data, version 1, the elements, Enabled (the engine's, when a body exists).
  // Version 0 (no Enabled) also reads.
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;
  void Loaded() override;

 private:
  void ReattachJoints();
  // The engine's word when a body exists, else the stored value.
  bool EngineEnabled() const;
  ode::dBodyID body_ = nullptr;
  ode::dMass mass_{};
  std::unique_ptr<TODEElements> elements_;
  bool enabled_ = true;
  std::vector<TODEJointBase*> joints_;  // not owned: each joint unregisters itself
};

class TGLODEStatic : public TGLODEBehaviour {
 public:
  KV_XCOLLECTION_ITEM(TGLODEStatic)
  TGLODEStatic();
  ~TGLODEStatic() override;

  TODEElements& Elements() { return *elements_; }
  void Initialize() override;
  void Finalize() override;
  void Render(scene::TRenderContextInfo& rci) override;
  TODEElementBase* AddNewElement(const scene::TXCollectionItemClass& elementClass);

  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;
  void Loaded() override;

 private:
  std::unique_ptr<TODEElements> elements_;
};

// The scene objects that carry a physics behaviour, by exact (case-sensitive) name; nil when
// none has it. Joints find their objects through it when they are loaded.
scene::TGLBaseSceneObject* FindPhysicsObject(const std::string& name);
// The dynamic behaviour of an object, or nil.
TGLODEDynamic* GetDynamicBehaviour(scene::TGLBaseSceneObject* object);
TGLODEBehaviour* GetODEBehaviour(scene::TGLBaseSceneObject* object);

// Conversions at the engine boundary: our row-vector matrices against the engine's 3 x 4
// column-vector rotations (fourth of each row zero).
void MatrixToODERotation(const scene::TMatrix& m, ode::dReal out[12]);
scene::TMatrix ODEToMatrix(const ode::dReal* position, const ode::dReal* rotation);
bool IsFiniteMatrix(const scene::TMatrix& m);
// Scales X, Y, Z to unit length (W := 0) without overflow or underflow on the way; false, and v
// unchanged, when it is zero or not finite.
bool NormalizeDirection(scene::TVector& v);

// Raises "Assertion failure (GLODEManager)" for a stream version not accepted.
void ODEAssertVersion(bool accepted);

}  // namespace kv::meshes
