// The router's modes and the entry points of each.
#include "scene/XOpenGL.h"

#include <algorithm>

#include "scene/GLContext.h"
#include "scene/GLFunctions.h"
#include "scene/SceneBase.h"

namespace kv::scene {

namespace {

constexpr const char* kUnit = "XOpenGL";

enum TMapMode : int { mmNull = 1, mmMain = 2, mmDual = 3, mmSecond = 4, mmArbitrary = 5 };

struct TRouterState {
  int mode = mmNull;
  int updateCount = 0;
  int requestedMode = mmNull;          // recorded while updating
  std::vector<GLenum> requestedUnits;  // with a recorded mode 5
  std::vector<GLenum> units;           // of mode 5 in force
  bool secondForbidden = false;
};

// The router is one per process, like the GL entry points it repoints.
TRouterState& Router() {
  static TRouterState state;
  return state;
}

// --- mode 1: nothing ---
template <typename... A>
void Nothing(A...) {}

// --- modes 3, 4 and 5 ---
// Texture coordinates of the first unit go to the plain function (Plain), of any unit to the
// multitexture one (Multi). Other calls run on the selected unit: glActiveTextureARB, or
// glClientActiveTextureARB for the client-array calls.

using TSelector = void (*TGLFunctions::*)(GLenum);
constexpr TSelector kServer = &TGLFunctions::ActiveTextureARB;
constexpr TSelector kClient = &TGLFunctions::ClientActiveTextureARB;

template <auto Plain, auto Multi, typename... A>
void CoordDual(A... a) {
  const TGLFunctions& f = GL();
  (f.*Plain)(a...);
  (f.*Multi)(GL_TEXTURE1, a...);
}

template <auto Multi, typename... A>
void CoordSecond(A... a) {
  (GL().*Multi)(GL_TEXTURE1, a...);
}

template <auto Multi, typename... A>
void CoordArbitrary(A... a) {
  const TGLFunctions& f = GL();
  for (GLenum unit : Router().units) (f.*Multi)(unit, a...);
}

template <auto Call, TSelector Select, typename... A>
void CallDual(A... a) {
  const TGLFunctions& f = GL();
  (f.*Call)(a...);
  (f.*Select)(GL_TEXTURE1);
  (f.*Call)(a...);
  (f.*Select)(GL_TEXTURE0);
}

template <auto Call, TSelector Select, typename... A>
void CallSecond(A... a) {
  const TGLFunctions& f = GL();
  (f.*Select)(GL_TEXTURE1);
  (f.*Call)(a...);
  (f.*Select)(GL_TEXTURE0);
}

template <auto Call, TSelector Select, typename... A>
void CallArbitrary(A... a) {
  const TGLFunctions& f = GL();
  for (GLenum unit : Router().units) {
    (f.*Select)(unit);
    (f.*Call)(a...);
  }
  (f.*Select)(GL_TEXTURE0);
}

using F = TGLFunctions;

// Points every entry point, in table order, at the functions of mode. The main mode takes the
// table's functions as they are when it is applied.
void PointAll(int mode) {
  const TGLFunctions& f = GL();
  switch (mode) {
    case mmNull:
      xglTexCoord2f = &Nothing<GLfloat, GLfloat>;
      xglTexCoord2fv = &Nothing<const GLfloat*>;
      xglTexCoord3f = &Nothing<GLfloat, GLfloat, GLfloat>;
      xglTexCoord3fv = &Nothing<const GLfloat*>;
      xglTexCoord4f = &Nothing<GLfloat, GLfloat, GLfloat, GLfloat>;
      xglTexCoord4fv = &Nothing<const GLfloat*>;
      xglTexGenf = &Nothing<GLenum, GLenum, GLfloat>;
      xglTexGenfv = &Nothing<GLenum, GLenum, const GLfloat*>;
      xglTexGeni = &Nothing<GLenum, GLenum, GLint>;
      xglTexGeniv = &Nothing<GLenum, GLenum, const GLint*>;
      xglTexCoordPointer = &Nothing<GLint, GLenum, GLsizei, const GLvoid*>;
      xglEnableClientState = &Nothing<GLenum>;
      xglDisableClientState = &Nothing<GLenum>;
      xglEnable = &Nothing<GLenum>;
      xglDisable = &Nothing<GLenum>;
      break;
    case mmMain:
      xglTexCoord2f = f.TexCoord2f;
      xglTexCoord2fv = f.TexCoord2fv;
      xglTexCoord3f = f.TexCoord3f;
      xglTexCoord3fv = f.TexCoord3fv;
      xglTexCoord4f = f.TexCoord4f;
      xglTexCoord4fv = f.TexCoord4fv;
      xglTexGenf = f.TexGenf;
      xglTexGenfv = f.TexGenfv;
      xglTexGeni = f.TexGeni;
      xglTexGeniv = f.TexGeniv;
      xglTexCoordPointer = f.TexCoordPointer;
      xglEnableClientState = f.EnableClientState;
      xglDisableClientState = f.DisableClientState;
      xglEnable = f.Enable;
      xglDisable = f.Disable;
      break;
    case mmDual:
      xglTexCoord2f = &CoordDual<&F::TexCoord2f, &F::MultiTexCoord2fARB, GLfloat, GLfloat>;
      xglTexCoord2fv = &CoordDual<&F::TexCoord2fv, &F::MultiTexCoord2fvARB, const GLfloat*>;
      xglTexCoord3f = &CoordDual<&F::TexCoord3f, &F::MultiTexCoord3fARB, GLfloat, GLfloat, GLfloat>;
      xglTexCoord3fv = &CoordDual<&F::TexCoord3fv, &F::MultiTexCoord3fvARB, const GLfloat*>;
      xglTexCoord4f =
          &CoordDual<&F::TexCoord4f, &F::MultiTexCoord4fARB, GLfloat, GLfloat, GLfloat, GLfloat>;
      xglTexCoord4fv = &CoordDual<&F::TexCoord4fv, &F::MultiTexCoord4fvARB, const GLfloat*>;
      xglTexGenf = &CallDual<&F::TexGenf, kServer, GLenum, GLenum, GLfloat>;
      xglTexGenfv = &CallDual<&F::TexGenfv, kServer, GLenum, GLenum, const GLfloat*>;
      xglTexGeni = &CallDual<&F::TexGeni, kServer, GLenum, GLenum, GLint>;
      xglTexGeniv = &CallDual<&F::TexGeniv, kServer, GLenum, GLenum, const GLint*>;
      xglTexCoordPointer =
          &CallDual<&F::TexCoordPointer, kClient, GLint, GLenum, GLsizei, const GLvoid*>;
      xglEnableClientState = &CallDual<&F::EnableClientState, kClient, GLenum>;
      xglDisableClientState = &CallDual<&F::DisableClientState, kClient, GLenum>;
      xglEnable = &CallDual<&F::Enable, kServer, GLenum>;
      xglDisable = &CallDual<&F::Disable, kServer, GLenum>;
      break;
    case mmSecond:
      xglTexCoord2f = &CoordSecond<&F::MultiTexCoord2fARB, GLfloat, GLfloat>;
      xglTexCoord2fv = &CoordSecond<&F::MultiTexCoord2fvARB, const GLfloat*>;
      xglTexCoord3f = &CoordSecond<&F::MultiTexCoord3fARB, GLfloat, GLfloat, GLfloat>;
      xglTexCoord3fv = &CoordSecond<&F::MultiTexCoord3fvARB, const GLfloat*>;
      xglTexCoord4f = &CoordSecond<&F::MultiTexCoord4fARB, GLfloat, GLfloat, GLfloat, GLfloat>;
      xglTexCoord4fv = &CoordSecond<&F::MultiTexCoord4fvARB, const GLfloat*>;
      xglTexGenf = &CallSecond<&F::TexGenf, kServer, GLenum, GLenum, GLfloat>;
      xglTexGenfv = &CallSecond<&F::TexGenfv, kServer, GLenum, GLenum, const GLfloat*>;
      xglTexGeni = &CallSecond<&F::TexGeni, kServer, GLenum, GLenum, GLint>;
      xglTexGeniv = &CallSecond<&F::TexGeniv, kServer, GLenum, GLenum, const GLint*>;
      xglTexCoordPointer =
          &CallSecond<&F::TexCoordPointer, kClient, GLint, GLenum, GLsizei, const GLvoid*>;
      xglEnableClientState = &CallSecond<&F::EnableClientState, kClient, GLenum>;
      xglDisableClientState = &CallSecond<&F::DisableClientState, kClient, GLenum>;
      xglEnable = &CallSecond<&F::Enable, kServer, GLenum>;
      xglDisable = &CallSecond<&F::Disable, kServer, GLenum>;
      break;
    default:  // mmArbitrary
      xglTexCoord2f = &CoordArbitrary<&F::MultiTexCoord2fARB, GLfloat, GLfloat>;
      xglTexCoord2fv = &CoordArbitrary<&F::MultiTexCoord2fvARB, const GLfloat*>;
      xglTexCoord3f = &CoordArbitrary<&F::MultiTexCoord3fARB, GLfloat, GLfloat, GLfloat>;
      xglTexCoord3fv = &CoordArbitrary<&F::MultiTexCoord3fvARB, const GLfloat*>;
      xglTexCoord4f = &CoordArbitrary<&F::MultiTexCoord4fARB, GLfloat, GLfloat, GLfloat, GLfloat>;
      xglTexCoord4fv = &CoordArbitrary<&F::MultiTexCoord4fvARB, const GLfloat*>;
      xglTexGenf = &CallArbitrary<&F::TexGenf, kServer, GLenum, GLenum, GLfloat>;
      xglTexGenfv = &CallArbitrary<&F::TexGenfv, kServer, GLenum, GLenum, const GLfloat*>;
      xglTexGeni = &CallArbitrary<&F::TexGeni, kServer, GLenum, GLenum, GLint>;
      xglTexGeniv = &CallArbitrary<&F::TexGeniv, kServer, GLenum, GLenum, const GLint*>;
      xglTexCoordPointer =
          &CallArbitrary<&F::TexCoordPointer, kClient, GLint, GLenum, GLsizei, const GLvoid*>;
      xglEnableClientState = &CallArbitrary<&F::EnableClientState, kClient, GLenum>;
      xglDisableClientState = &CallArbitrary<&F::DisableClientState, kClient, GLenum>;
      xglEnable = &CallArbitrary<&F::Enable, kServer, GLenum>;
      xglDisable = &CallArbitrary<&F::Disable, kServer, GLenum>;
      break;
  }
}

std::uint32_t MaskOf(int mode, const std::vector<GLenum>& units) {
  switch (mode) {
    case mmMain:
      return 1;
    case mmDual:
      return 3;
    case mmSecond:
      return 2;
    case mmArbitrary: {
      std::uint32_t mask = 0;
      for (GLenum u : units) mask |= 1u << (u - GL_TEXTURE0);
      return mask;
    }
    default:
      return 0;
  }
}

void Apply(int mode, std::vector<GLenum> units) {
  SceneAssert(mode >= mmNull && mode <= mmArbitrary, kUnit);
  TRouterState& r = Router();
  if (mode == r.mode && mode != mmArbitrary) return;
  if (mode >= mmDual) SceneAssert(GL().HasMultitexture() || LoadMultitexture(), kUnit);
  r.mode = mode;
  r.units = mode == mmArbitrary ? std::move(units) : std::vector<GLenum>{};
  PointAll(mode);
}

// Applies at once, or records while updating.
void Request(int mode, std::vector<GLenum> units = {}) {
  TRouterState& r = Router();
  if (r.updateCount > 0) {
    r.requestedMode = mode;
    r.requestedUnits = std::move(units);
    return;
  }
  Apply(mode, std::move(units));
}

}  // namespace

void (*xglTexCoord2f)(GLfloat, GLfloat) = &Nothing<GLfloat, GLfloat>;
void (*xglTexCoord2fv)(const GLfloat*) = &Nothing<const GLfloat*>;
void (*xglTexCoord3f)(GLfloat, GLfloat, GLfloat) = &Nothing<GLfloat, GLfloat, GLfloat>;
void (*xglTexCoord3fv)(const GLfloat*) = &Nothing<const GLfloat*>;
void (*xglTexCoord4f)(GLfloat, GLfloat, GLfloat,
                      GLfloat) = &Nothing<GLfloat, GLfloat, GLfloat, GLfloat>;
void (*xglTexCoord4fv)(const GLfloat*) = &Nothing<const GLfloat*>;
void (*xglTexGenf)(GLenum, GLenum, GLfloat) = &Nothing<GLenum, GLenum, GLfloat>;
void (*xglTexGenfv)(GLenum, GLenum, const GLfloat*) = &Nothing<GLenum, GLenum, const GLfloat*>;
void (*xglTexGeni)(GLenum, GLenum, GLint) = &Nothing<GLenum, GLenum, GLint>;
void (*xglTexGeniv)(GLenum, GLenum, const GLint*) = &Nothing<GLenum, GLenum, const GLint*>;
void (*xglTexCoordPointer)(GLint, GLenum, GLsizei,
                           const GLvoid*) = &Nothing<GLint, GLenum, GLsizei, const GLvoid*>;
void (*xglEnableClientState)(GLenum) = &Nothing<GLenum>;
void (*xglDisableClientState)(GLenum) = &Nothing<GLenum>;
void (*xglEnable)(GLenum) = &Nothing<GLenum>;
void (*xglDisable)(GLenum) = &Nothing<GLenum>;

void XGLMapTexCoordToNull() { Request(mmNull); }
void XGLMapTexCoordToMain() { Request(mmMain); }
void XGLMapTexCoordToSecond() { Request(Router().secondForbidden ? mmNull : mmSecond); }
void XGLMapTexCoordToDual() { Request(Router().secondForbidden ? mmMain : mmDual); }

void XGLMapTexCoordToArbitrary(const std::vector<GLenum>& units) {
  std::vector<GLenum> kept;
  for (GLenum u : units) {
    SceneAssert(u >= GL_TEXTURE0 && u < GL_TEXTURE0 + 8, kUnit);
    if (u == GL_TEXTURE1 && Router().secondForbidden) continue;
    kept.push_back(u);
  }
  Request(mmArbitrary, std::move(kept));
}

void XGLMapTexCoordToArbitrary(std::uint32_t mask) {
  std::vector<GLenum> units;
  for (int i = 0; i < 8; ++i)
    if (mask & (1u << i)) units.push_back(GL_TEXTURE0 + i);
  XGLMapTexCoordToArbitrary(units);
}

void XGLMapTexCoordToArbitraryAdd(std::uint32_t mask) {
  XGLMapTexCoordToArbitrary(XGLTextureUnitMask() | mask);
}

void XGLBeginUpdate() {
  TRouterState& r = Router();
  if (r.updateCount++ == 0) {
    r.requestedMode = r.mode;
    r.requestedUnits = r.units;
  }
}

void XGLEndUpdate() {
  TRouterState& r = Router();
  if (r.updateCount == 0) return;
  if (--r.updateCount > 0) return;
  if (r.requestedMode != r.mode || (r.requestedMode == mmArbitrary && r.requestedUnits != r.units))
    Apply(r.requestedMode, std::move(r.requestedUnits));
  r.requestedUnits.clear();
}

void XGLForbidSecondTextureUnit() { Router().secondForbidden = true; }
void XGLAllowSecondTextureUnit() { Router().secondForbidden = false; }
bool XGLSecondTextureUnitForbidden() { return Router().secondForbidden; }

std::uint32_t XGLTextureUnitMask() {
  const TRouterState& r = Router();
  return r.updateCount > 0 ? MaskOf(r.requestedMode, r.requestedUnits) : MaskOf(r.mode, r.units);
}

}  // namespace kv::scene
