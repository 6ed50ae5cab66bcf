// Opening the physics engine by name and binding its calls.
#include "meshes/physics/OdeLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace kv::meshes {

namespace {

// The engine keeps process-wide state of its own (its initialisation and closing must pair up
// once per process), so the count of its users is process-wide too: one entry per library
// name, alive while some manager holds it.
struct Loads {
  // Opens the physics engine's shared library with dlopen and binds each of its calls, by symbol
  // name, into OdeLibrary's function-pointer fields. Acquire shares one instance per library name
  // across the process: under this mutex it reuses a live instance, or else opens the first
  // candidate file that loads, binds fully, reports double precision and initialises the engine.
  // Only after all of these succeed is the instance recorded in the table. Since the table holds
  // weak pointers, the destructor runs when the last holder lets go, and it closes both the engine
  // and the library.
  std::mutex lock;
  // Weak pointers, so an entry never keeps the library loaded by itself; an expired entry is
  // simply overwritten by the next successful load.
  std::map<std::string, std::weak_ptr<OdeLibrary>> byName;
};

Loads& TheLoads() {
  static Loads loads;
  return loads;
}

// A name holding "/" or ".so" is tried exactly as given. Any other name, including the "ode.dll"
// that Acquire puts in place of an empty name, tries libode.so.8 and then libode.so.
std::vector<std::string> CandidateNames(const std::string& name) {
  if (name.find('/') != std::string::npos || name.find(".so") != std::string::npos) return {name};
  return {"libode.so.8", "libode.so"};
}

// Looks up one symbol and stores its address in the typed slot. A missing symbol leaves the slot
// null and counts as failure only when the call is required. The address is copied byte for byte
// rather than cast, because dlsym hands back a data pointer; the static_assert checks that both
// pointer kinds have the same size.
template <typename Fn>
bool BindOne(void* handle, const char* name, Fn& slot, bool required) {
  void* sym = dlsym(handle, name);
  if (!sym) return !required;
  static_assert(sizeof(Fn) == sizeof(void*));
  std::memcpy(&slot, &sym, sizeof sym);
  return true;
}

}  // namespace

bool OdeLibrary::Bind() {
  bool ok = true;
// BindOne comes before "&& ok" so that every later symbol is still looked up after the first one
// is missing; with the operands swapped, short-circuiting would skip the rest.
#define KV_ODE_BIND(fn) ok = BindOne(handle_, #fn, fn, true) && ok
#define KV_ODE_BIND_OPTIONAL(fn) BindOne(handle_, #fn, fn, false)
  KV_ODE_BIND(dInitODE2);
  KV_ODE_BIND(dCloseODE);
  KV_ODE_BIND(dCheckConfiguration);
  KV_ODE_BIND(dWorldCreate);
  KV_ODE_BIND(dWorldDestroy);
  KV_ODE_BIND(dWorldSetGravity);
  KV_ODE_BIND(dWorldGetGravity);
  KV_ODE_BIND(dWorldSetCFM);
  KV_ODE_BIND(dWorldSetQuickStepNumIterations);
  KV_ODE_BIND(dWorldStep);
  KV_ODE_BIND(dWorldQuickStep);
  KV_ODE_BIND(dHashSpaceCreate);
  KV_ODE_BIND(dSpaceDestroy);
  KV_ODE_BIND(dSpaceAdd);
  KV_ODE_BIND(dSpaceCollide);
  KV_ODE_BIND(dCollide);
  KV_ODE_BIND(dJointGroupCreate);
  KV_ODE_BIND(dJointGroupDestroy);
  KV_ODE_BIND(dJointGroupEmpty);
  KV_ODE_BIND(dJointCreateContact);
  KV_ODE_BIND(dJointAttach);
  KV_ODE_BIND(dJointDestroy);
  KV_ODE_BIND(dJointGetBody);
  KV_ODE_BIND(dAreConnectedExcluding);
  KV_ODE_BIND(dBodyCreate);
  KV_ODE_BIND(dBodyDestroy);
  KV_ODE_BIND(dBodySetPosition);
  KV_ODE_BIND(dBodySetRotation);
  KV_ODE_BIND(dBodyGetPosition);
  KV_ODE_BIND(dBodyGetRotation);
  KV_ODE_BIND(dBodySetMass);
  KV_ODE_BIND(dBodyGetMass);
  KV_ODE_BIND(dBodyEnable);
  KV_ODE_BIND(dBodyDisable);
  KV_ODE_BIND(dBodyIsEnabled);
  KV_ODE_BIND(dBodySetLinearVel);
  KV_ODE_BIND(dBodyGetLinearVel);
  KV_ODE_BIND(dMassSetZero);
  KV_ODE_BIND(dMassAdd);
  KV_ODE_BIND(dMassSetBox);
  KV_ODE_BIND(dMassSetSphere);
  KV_ODE_BIND(dMassSetCapsule);
  KV_ODE_BIND(dMassSetCylinder);
  KV_ODE_BIND(dMassRotate);
  KV_ODE_BIND(dMassTranslate);
  KV_ODE_BIND(dCreateBox);
  KV_ODE_BIND(dCreateSphere);
  KV_ODE_BIND(dCreateCapsule);
  KV_ODE_BIND(dCreateCylinder);
  KV_ODE_BIND(dCreatePlane);
  KV_ODE_BIND(dCreateTriMesh);
  KV_ODE_BIND(dGeomTriMeshDataCreate);
  KV_ODE_BIND(dGeomTriMeshDataBuildSingle);
  KV_ODE_BIND(dGeomTriMeshDataDestroy);
  KV_ODE_BIND(dCreateGeomTransform);
  KV_ODE_BIND(dGeomTransformSetGeom);
  KV_ODE_BIND(dGeomTransformSetCleanup);
  KV_ODE_BIND(dGeomSetBody);
  KV_ODE_BIND(dGeomGetBody);
  KV_ODE_BIND(dGeomSetData);
  KV_ODE_BIND(dGeomGetData);
  KV_ODE_BIND(dGeomDestroy);
  KV_ODE_BIND(dGeomSetPosition);
  KV_ODE_BIND(dGeomSetRotation);
  KV_ODE_BIND(dGeomGetPosition);
  KV_ODE_BIND(dGeomPlaneSetParams);
  KV_ODE_BIND(dGeomPlaneGetParams);
  KV_ODE_BIND(dGeomBoxSetLengths);
  KV_ODE_BIND(dGeomBoxGetLengths);
  KV_ODE_BIND(dGeomSphereSetRadius);
  KV_ODE_BIND(dGeomSphereGetRadius);
  KV_ODE_BIND(dGeomCapsuleSetParams);
  KV_ODE_BIND(dGeomCapsuleGetParams);
  KV_ODE_BIND(dGeomCylinderSetParams);
  KV_ODE_BIND(dGeomCylinderGetParams);
  KV_ODE_BIND(dJointCreateHinge);
  KV_ODE_BIND(dJointSetHingeAnchor);
  KV_ODE_BIND(dJointSetHingeAxis);
  KV_ODE_BIND(dJointSetHingeParam);
  KV_ODE_BIND(dJointGetHingeParam);
  KV_ODE_BIND(dJointGetHingeAngle);
  KV_ODE_BIND(dJointCreateBall);
  KV_ODE_BIND(dJointSetBallAnchor);
  KV_ODE_BIND(dJointCreateSlider);
  KV_ODE_BIND(dJointSetSliderAxis);
  KV_ODE_BIND(dJointSetSliderParam);
  KV_ODE_BIND(dJointGetSliderParam);
  KV_ODE_BIND(dJointCreateFixed);
  KV_ODE_BIND(dJointSetFixed);
  KV_ODE_BIND(dJointCreateHinge2);
  KV_ODE_BIND(dJointSetHinge2Anchor);
  KV_ODE_BIND(dJointSetHinge2Axes);
  KV_ODE_BIND(dJointSetHinge2Param);
  KV_ODE_BIND(dJointGetHinge2Param);
  KV_ODE_BIND(dJointCreateUniversal);
  KV_ODE_BIND(dJointSetUniversalAnchor);
  KV_ODE_BIND(dJointSetUniversalAxis1);
  KV_ODE_BIND(dJointSetUniversalAxis2);
  KV_ODE_BIND(dJointSetUniversalParam);
  KV_ODE_BIND(dJointGetUniversalParam);
  // The cone calls go together: all three or none.
  if (!(KV_ODE_BIND_OPTIONAL(dCreateCone) && KV_ODE_BIND_OPTIONAL(dGeomConeSetParams) &&
        KV_ODE_BIND_OPTIONAL(dGeomConeGetParams)))
    dCreateCone = nullptr;
#undef KV_ODE_BIND
#undef KV_ODE_BIND_OPTIONAL
  // False if any required symbol was missing. The optional cone calls never change the result.
  return ok;
}

std::shared_ptr<OdeLibrary> OdeLibrary::Acquire(const std::string& libraryName) {
  const std::string name = libraryName.empty() ? std::string("ode.dll") : libraryName;
  Loads& loads = TheLoads();
  std::lock_guard<std::mutex> g(loads.lock);
  // For a new name, operator[] inserts an empty weak pointer whose lock() yields null, so the load
  // below runs. Because all of this happens under the lock, two callers asking for the same name
  // get one instance.
  if (auto held = loads.byName[name].lock()) return held;

  std::shared_ptr<OdeLibrary> lib(new OdeLibrary);
  for (const std::string& candidate : CandidateNames(name)) {
    // RTLD_NOW resolves all of the library's own symbols at open time, so a library with
    // unresolvable dependencies fails here rather than at some later call; RTLD_LOCAL keeps its
    // symbols out of the global namespace.
    lib->handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib->handle_) break;
  }
  // Thrown before the table is touched, so a failed load leaves no entry, and lib's destructor
  // finds nothing to close.
  if (!lib->handle_) throw EODEError(kODEFailedToInitialize);
  // A library without the calls, or built for single precision, would take our records for
  // something else: it is refused as a whole (the destructor closes it).
  if (!lib->Bind() || lib->dCheckConfiguration("ODE_double_precision") != 1 ||
      lib->dInitODE2(0) == 0)
    throw EODEError(kODEFailedToInitialize);
  // Set only after dInitODE2 has succeeded. If any check above throws, this stays false, and the
  // destructor then only closes the handle, without calling dCloseODE.
  lib->initialised_ = true;
  loads.byName[name] = lib;
  return lib;
}

OdeLibrary::~OdeLibrary() {
  // The engine is closed before dlclose because dCloseODE lives inside the library being unloaded.
  if (initialised_) dCloseODE();
  if (handle_) dlclose(handle_);
}

}  // namespace kv::meshes
