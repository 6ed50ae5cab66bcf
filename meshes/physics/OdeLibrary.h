// The physics engine, opened at run time and bound by function name: nothing of the program
// links it or includes its headers. The handles are opaque pointers; the few records that
// cross the boundary (mass, contact, surface) are declared here after the engine's double
// precision layout, and the flag and parameter numbers are the loaded engine's own. One load is
// shared by every manager of the process: the engine is initialised with the first and closed
// with the last. UI thread only, like the scene graph that drives it.
#pragma once

#include <memory>
#include <string>

#include "platform/Exceptions.h"

namespace kv::meshes {

// Raised when the engine library is missing, unreadable or not the engine we expect, and for
// values the engine must never see (non-finite sizes and the like).
class EODEError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr const char* kODEFailedToInitialize = "ODE failed to initialize.";

namespace ode {

using dReal = double;
struct dxWorld;
struct dxSpace;
struct dxBody;
struct dxGeom;
struct dxJoint;
struct dxJointGroup;
struct dxTriMeshData;
using dWorldID = dxWorld*;
using dSpaceID = dxSpace*;
using dBodyID = dxBody*;
using dGeomID = dxGeom*;
using dJointID = dxJoint*;
using dJointGroupID = dxJointGroup*;
using dTriMeshDataID = dxTriMeshData*;

struct dMass {
  dReal mass;
  dReal c[4];
  dReal I[12];  // 3 rows of 4, the fourth of each unused
};

struct dSurfaceParameters {
  int mode;
  dReal mu, mu2, rho, rho2, rhoN, bounce, bounce_vel, soft_erp, soft_cfm, motion1, motion2, motionN,
      slip1, slip2;
};

struct dContactGeom {
  dReal pos[4];
  dReal normal[4];
  dReal depth;
  dGeomID g1, g2;
  int side1, side2;
};

struct dContact {
  dSurfaceParameters surface;
  dContactGeom geom;
  dReal fdir1[4];
};

static_assert(sizeof(dMass) == 136 && sizeof(dSurfaceParameters) == 120 &&
              sizeof(dContactGeom) == 96 && sizeof(dContact) == 248);

// The loaded engine's contact flags.
enum : int {
  dContactMu2 = 0x001,
  dContactFDir1 = 0x002,
  dContactBounce = 0x004,
  dContactSoftERP = 0x008,
  dContactSoftCFM = 0x010,
  dContactMotion1 = 0x020,
  dContactMotion2 = 0x040,
  dContactMotionN = 0x080,
  dContactSlip1 = 0x100,
  dContactSlip2 = 0x200,
  dContactRolling = 0x400,
};

// The loaded engine's joint parameter numbers (first axis) and the offset of the second.
enum : int {
  dParamLoStop = 0,
  dParamHiStop = 1,
  dParamVel = 2,
  dParamLoVel = 3,
  dParamHiVel = 4,
  dParamFMax = 5,
  dParamFudgeFactor = 6,
  dParamBounce = 7,
  dParamCFM = 8,
  dParamStopERP = 9,
  dParamStopCFM = 10,
  dParamSuspensionERP = 11,
  dParamSuspensionCFM = 12,
  dParamGroup2 = 0x100,
};

inline constexpr int dJointTypeContact = 4;

using dNearCallback = void(void* data, dGeomID o1, dGeomID o2);

}  // namespace ode

class OdeLibrary {
 public:
  // The library named (empty or "ode.dll": libode.so.8, then libode.so; a name holding "/" or
  // ".so" as given), loaded once for every holder of the result. A library that cannot be
  // opened, lacks a required call or is not of double precision raises EODEError
  // "ODE failed to initialize." and stays closed.
  static std::shared_ptr<OdeLibrary> Acquire(const std::string& libraryName);
  ~OdeLibrary();
  OdeLibrary(const OdeLibrary&) = delete;
  OdeLibrary& operator=(const OdeLibrary&) = delete;

  // The cone calls are missing from some builds of the engine.
  bool HasCone() const { return dCreateCone != nullptr; }

  using R = ode::dReal;
  using W = ode::dWorldID;
  using S = ode::dSpaceID;
  using B = ode::dBodyID;
  using G = ode::dGeomID;
  using J = ode::dJointID;

  // --- the engine's calls, by their names ---
  int (*dInitODE2)(unsigned) = nullptr;
  void (*dCloseODE)() = nullptr;
  int (*dCheckConfiguration)(const char*) = nullptr;

  W (*dWorldCreate)() = nullptr;
  void (*dWorldDestroy)(W) = nullptr;
  void (*dWorldSetGravity)(W, R, R, R) = nullptr;
  void (*dWorldGetGravity)(W, R*) = nullptr;
  void (*dWorldSetCFM)(W, R) = nullptr;
  void (*dWorldSetQuickStepNumIterations)(W, int) = nullptr;
  int (*dWorldStep)(W, R) = nullptr;
  int (*dWorldQuickStep)(W, R) = nullptr;

  S (*dHashSpaceCreate)(S) = nullptr;
  void (*dSpaceDestroy)(S) = nullptr;
  void (*dSpaceAdd)(S, G) = nullptr;
  void (*dSpaceCollide)(S, void*, ode::dNearCallback*) = nullptr;
  int (*dCollide)(G, G, int, ode::dContactGeom*, int) = nullptr;

  ode::dJointGroupID (*dJointGroupCreate)(int) = nullptr;
  void (*dJointGroupDestroy)(ode::dJointGroupID) = nullptr;
  void (*dJointGroupEmpty)(ode::dJointGroupID) = nullptr;
  J (*dJointCreateContact)(W, ode::dJointGroupID, const ode::dContact*) = nullptr;
  void (*dJointAttach)(J, B, B) = nullptr;
  void (*dJointDestroy)(J) = nullptr;
  B (*dJointGetBody)(J, int) = nullptr;
  int (*dAreConnectedExcluding)(B, B, int) = nullptr;

  B (*dBodyCreate)(W) = nullptr;
  void (*dBodyDestroy)(B) = nullptr;
  void (*dBodySetPosition)(B, R, R, R) = nullptr;
  void (*dBodySetRotation)(B, const R*) = nullptr;
  const R* (*dBodyGetPosition)(B) = nullptr;
  const R* (*dBodyGetRotation)(B) = nullptr;
  void (*dBodySetMass)(B, const ode::dMass*) = nullptr;
  void (*dBodyGetMass)(B, ode::dMass*) = nullptr;
  void (*dBodyEnable)(B) = nullptr;
  void (*dBodyDisable)(B) = nullptr;
  int (*dBodyIsEnabled)(B) = nullptr;
  void (*dBodySetLinearVel)(B, R, R, R) = nullptr;
  const R* (*dBodyGetLinearVel)(B) = nullptr;

  void (*dMassSetZero)(ode::dMass*) = nullptr;
  void (*dMassAdd)(ode::dMass*, const ode::dMass*) = nullptr;
  void (*dMassSetBox)(ode::dMass*, R, R, R, R) = nullptr;
  void (*dMassSetSphere)(ode::dMass*, R, R) = nullptr;
  void (*dMassSetCapsule)(ode::dMass*, R, int, R, R) = nullptr;
  void (*dMassSetCylinder)(ode::dMass*, R, int, R, R) = nullptr;
  void (*dMassRotate)(ode::dMass*, const R*) = nullptr;
  void (*dMassTranslate)(ode::dMass*, R, R, R) = nullptr;

  G (*dCreateBox)(S, R, R, R) = nullptr;
  G (*dCreateSphere)(S, R) = nullptr;
  G (*dCreateCapsule)(S, R, R) = nullptr;
  G (*dCreateCylinder)(S, R, R) = nullptr;
  G (*dCreatePlane)(S, R, R, R, R) = nullptr;
  G (*dCreateTriMesh)(S, ode::dTriMeshDataID, void*, void*, void*) = nullptr;
  ode::dTriMeshDataID (*dGeomTriMeshDataCreate)() = nullptr;
  void (*dGeomTriMeshDataBuildSingle)(ode::dTriMeshDataID, const void*, int, int, const void*, int,
                                      int) = nullptr;
  void (*dGeomTriMeshDataDestroy)(ode::dTriMeshDataID) = nullptr;
  G (*dCreateGeomTransform)(S) = nullptr;
  void (*dGeomTransformSetGeom)(G, G) = nullptr;
  void (*dGeomTransformSetCleanup)(G, int) = nullptr;
  void (*dGeomSetBody)(G, B) = nullptr;
  B (*dGeomGetBody)(G) = nullptr;
  void (*dGeomSetData)(G, void*) = nullptr;
  void* (*dGeomGetData)(G) = nullptr;
  void (*dGeomDestroy)(G) = nullptr;
  void (*dGeomSetPosition)(G, R, R, R) = nullptr;
  void (*dGeomSetRotation)(G, const R*) = nullptr;
  const R* (*dGeomGetPosition)(G) = nullptr;
  void (*dGeomPlaneSetParams)(G, R, R, R, R) = nullptr;
  void (*dGeomPlaneGetParams)(G, R*) = nullptr;
  void (*dGeomBoxSetLengths)(G, R, R, R) = nullptr;
  void (*dGeomBoxGetLengths)(G, R*) = nullptr;
  void (*dGeomSphereSetRadius)(G, R) = nullptr;
  R (*dGeomSphereGetRadius)(G) = nullptr;
  void (*dGeomCapsuleSetParams)(G, R, R) = nullptr;
  void (*dGeomCapsuleGetParams)(G, R*, R*) = nullptr;
  void (*dGeomCylinderSetParams)(G, R, R) = nullptr;
  void (*dGeomCylinderGetParams)(G, R*, R*) = nullptr;
  // Optional: absent from the Debian build.
  G (*dCreateCone)(S, R, R) = nullptr;
  void (*dGeomConeSetParams)(G, R, R) = nullptr;
  void (*dGeomConeGetParams)(G, R*, R*) = nullptr;

  J (*dJointCreateHinge)(W, ode::dJointGroupID) = nullptr;
  void (*dJointSetHingeAnchor)(J, R, R, R) = nullptr;
  void (*dJointSetHingeAxis)(J, R, R, R) = nullptr;
  void (*dJointSetHingeParam)(J, int, R) = nullptr;
  R (*dJointGetHingeParam)(J, int) = nullptr;
  R (*dJointGetHingeAngle)(J) = nullptr;
  J (*dJointCreateBall)(W, ode::dJointGroupID) = nullptr;
  void (*dJointSetBallAnchor)(J, R, R, R) = nullptr;
  J (*dJointCreateSlider)(W, ode::dJointGroupID) = nullptr;
  void (*dJointSetSliderAxis)(J, R, R, R) = nullptr;
  void (*dJointSetSliderParam)(J, int, R) = nullptr;
  R (*dJointGetSliderParam)(J, int) = nullptr;
  J (*dJointCreateFixed)(W, ode::dJointGroupID) = nullptr;
  void (*dJointSetFixed)(J) = nullptr;
  J (*dJointCreateHinge2)(W, ode::dJointGroupID) = nullptr;
  void (*dJointSetHinge2Anchor)(J, R, R, R) = nullptr;
  void (*dJointSetHinge2Axes)(J, const R*, const R*) = nullptr;
  void (*dJointSetHinge2Param)(J, int, R) = nullptr;
  R (*dJointGetHinge2Param)(J, int) = nullptr;
  J (*dJointCreateUniversal)(W, ode::dJointGroupID) = nullptr;
  void (*dJointSetUniversalAnchor)(J, R, R, R) = nullptr;
  void (*dJointSetUniversalAxis1)(J, R, R, R) = nullptr;
  void (*dJointSetUniversalAxis2)(J, R, R, R) = nullptr;
  void (*dJointSetUniversalParam)(J, int, R) = nullptr;
  R (*dJointGetUniversalParam)(J, int) = nullptr;

 private:
  OdeLibrary() = default;
  // Binds every call; false when a required one is missing.
  bool Bind();
  void* handle_ = nullptr;
  bool initialised_ = false;
};

}  // namespace kv::meshes
