// The router's modes and the entry points of each, on the current context's router.
#include "scene/XOpenGL.h"

#include <algorithm>

#include "scene/GLContext.h"
#include "scene/GLFunctions.h"
#include "scene/SceneBase.h"

namespace kv::scene {

namespace {

// Passed to every SceneAssert in this file as the unit name.
constexpr const char* kUnit = "XOpenGL";

using xglrouter_detail::Nothing;

// The current context's router, or nil without one.
TXGLRouter* Router() {
  // Null when no context is current. Every caller checks for null, except the arbitrary-mode entry
  // points, which run only while that mode is in force on the current context's router.
  TGLContext* rc = CurrentGLContext();
  return rc ? &rc->TexCoordRouter() : nullptr;
}

// --- modes 3, 4 and 5 ---
// Texture coordinates of the first unit go to the plain function (Plain), of any unit to the
// multitexture one (Multi). Other calls run on the selected unit: glActiveTextureARB, or
// glClientActiveTextureARB for the client-array calls.

using TSelector = void (*TGLFunctions::*)(GLenum);
// Server-side state (texture generation, Enable/Disable) is selected per unit with
// glActiveTextureARB. Client arrays (TexCoordPointer, client states) are selected with
// glClientActiveTextureARB, so each routed call names the selector that matches it.
constexpr TSelector kServer = &TGLFunctions::ActiveTextureARB;
constexpr TSelector kClient = &TGLFunctions::ClientActiveTextureARB;

// Sends the same coordinates twice: through the plain function to the first unit, and through the
// multitexture function to GL_TEXTURE1. For example, TexCoord2f(0.5, 1) becomes TexCoord2f(0.5, 1)
// and then MultiTexCoord2fARB(GL_TEXTURE1, 0.5, 1).
template <auto Plain, auto Multi, typename... A>
void CoordDual(A... a) {
  // The table is read on each call, so these modes always use the functions as they are now. The
  // main mode instead copies the pointers once, when it is applied.
  const TGLFunctions& f = GL();
  (f.*Plain)(a...);
  (f.*Multi)(GL_TEXTURE1, a...);
}

// Only GL_TEXTURE1 receives coordinates; the first unit's current coordinate is left untouched.
template <auto Multi, typename... A>
void CoordSecond(A... a) {
  (GL().*Multi)(GL_TEXTURE1, a...);
}

// The arbitrary mode's entry points run only while it is the mode of the current context's
// router, whose units they feed.
template <auto Multi, typename... A>
void CoordArbitrary(A... a) {
  const TGLFunctions& f = GL();
  // Feeds the units in list order. A unit listed twice is fed twice, and an empty list feeds none.
  for (GLenum unit : Router()->units) (f.*Multi)(unit, a...);
}

// The first call goes to whichever unit is selected. Every routed call ends by selecting
// GL_TEXTURE0, so that is the first unit unless other code leaves another unit selected.
template <auto Call, TSelector Select, typename... A>
void CallDual(A... a) {
  const TGLFunctions& f = GL();
  (f.*Call)(a...);
  (f.*Select)(GL_TEXTURE1);
  (f.*Call)(a...);
  (f.*Select)(GL_TEXTURE0);
}

// Selects the second unit only for the call, then restores GL_TEXTURE0 so that later plain calls
// reach the first unit.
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
  // For units {GL_TEXTURE0, GL_TEXTURE2} this selects 0, calls, selects 2, calls, and then selects
  // 0 again. GL_TEXTURE0 is reselected even when the list is empty.
  for (GLenum unit : Router()->units) {
    (f.*Select)(unit);
    (f.*Call)(a...);
  }
  (f.*Select)(GL_TEXTURE0);
}

using F = TGLFunctions;

// Points every entry point of e, in table order, at the functions of mode. The main mode takes
// the table's functions as they are when it is applied.
void PointAll(TXGLEntries& e, int mode) {
  const TGLFunctions& f = GL();
  switch (mode) {
    case mmNull:
      e.TexCoord2f = &Nothing<GLfloat, GLfloat>;
      e.TexCoord2fv = &Nothing<const GLfloat*>;
      e.TexCoord3f = &Nothing<GLfloat, GLfloat, GLfloat>;
      e.TexCoord3fv = &Nothing<const GLfloat*>;
      e.TexCoord4f = &Nothing<GLfloat, GLfloat, GLfloat, GLfloat>;
      e.TexCoord4fv = &Nothing<const GLfloat*>;
      e.TexGenf = &Nothing<GLenum, GLenum, GLfloat>;
      e.TexGenfv = &Nothing<GLenum, GLenum, const GLfloat*>;
      e.TexGeni = &Nothing<GLenum, GLenum, GLint>;
      e.TexGeniv = &Nothing<GLenum, GLenum, const GLint*>;
      e.TexCoordPointer = &Nothing<GLint, GLenum, GLsizei, const GLvoid*>;
      e.EnableClientState = &Nothing<GLenum>;
      e.DisableClientState = &Nothing<GLenum>;
      e.Enable = &Nothing<GLenum>;
      e.Disable = &Nothing<GLenum>;
      break;
    case mmMain:
      e.TexCoord2f = f.TexCoord2f;
      e.TexCoord2fv = f.TexCoord2fv;
      e.TexCoord3f = f.TexCoord3f;
      e.TexCoord3fv = f.TexCoord3fv;
      e.TexCoord4f = f.TexCoord4f;
      e.TexCoord4fv = f.TexCoord4fv;
      e.TexGenf = f.TexGenf;
      e.TexGenfv = f.TexGenfv;
      e.TexGeni = f.TexGeni;
      e.TexGeniv = f.TexGeniv;
      e.TexCoordPointer = f.TexCoordPointer;
      e.EnableClientState = f.EnableClientState;
      e.DisableClientState = f.DisableClientState;
      e.Enable = f.Enable;
      e.Disable = f.Disable;
      break;
    case mmDual:
      e.TexCoord2f = &CoordDual<&F::TexCoord2f, &F::MultiTexCoord2fARB, GLfloat, GLfloat>;
      e.TexCoord2fv = &CoordDual<&F::TexCoord2fv, &F::MultiTexCoord2fvARB, const GLfloat*>;
      e.TexCoord3f = &CoordDual<&F::TexCoord3f, &F::MultiTexCoord3fARB, GLfloat, GLfloat, GLfloat>;
      e.TexCoord3fv = &CoordDual<&F::TexCoord3fv, &F::MultiTexCoord3fvARB, const GLfloat*>;
      e.TexCoord4f =
          &CoordDual<&F::TexCoord4f, &F::MultiTexCoord4fARB, GLfloat, GLfloat, GLfloat, GLfloat>;
      e.TexCoord4fv = &CoordDual<&F::TexCoord4fv, &F::MultiTexCoord4fvARB, const GLfloat*>;
      e.TexGenf = &CallDual<&F::TexGenf, kServer, GLenum, GLenum, GLfloat>;
      e.TexGenfv = &CallDual<&F::TexGenfv, kServer, GLenum, GLenum, const GLfloat*>;
      e.TexGeni = &CallDual<&F::TexGeni, kServer, GLenum, GLenum, GLint>;
      e.TexGeniv = &CallDual<&F::TexGeniv, kServer, GLenum, GLenum, const GLint*>;
      e.TexCoordPointer =
          &CallDual<&F::TexCoordPointer, kClient, GLint, GLenum, GLsizei, const GLvoid*>;
      e.EnableClientState = &CallDual<&F::EnableClientState, kClient, GLenum>;
      e.DisableClientState = &CallDual<&F::DisableClientState, kClient, GLenum>;
      e.Enable = &CallDual<&F::Enable, kServer, GLenum>;
      e.Disable = &CallDual<&F::Disable, kServer, GLenum>;
      break;
    case mmSecond:
      e.TexCoord2f = &CoordSecond<&F::MultiTexCoord2fARB, GLfloat, GLfloat>;
      e.TexCoord2fv = &CoordSecond<&F::MultiTexCoord2fvARB, const GLfloat*>;
      e.TexCoord3f = &CoordSecond<&F::MultiTexCoord3fARB, GLfloat, GLfloat, GLfloat>;
      e.TexCoord3fv = &CoordSecond<&F::MultiTexCoord3fvARB, const GLfloat*>;
      e.TexCoord4f = &CoordSecond<&F::MultiTexCoord4fARB, GLfloat, GLfloat, GLfloat, GLfloat>;
      e.TexCoord4fv = &CoordSecond<&F::MultiTexCoord4fvARB, const GLfloat*>;
      e.TexGenf = &CallSecond<&F::TexGenf, kServer, GLenum, GLenum, GLfloat>;
      e.TexGenfv = &CallSecond<&F::TexGenfv, kServer, GLenum, GLenum, const GLfloat*>;
      e.TexGeni = &CallSecond<&F::TexGeni, kServer, GLenum, GLenum, GLint>;
      e.TexGeniv = &CallSecond<&F::TexGeniv, kServer, GLenum, GLenum, const GLint*>;
      e.TexCoordPointer =
          &CallSecond<&F::TexCoordPointer, kClient, GLint, GLenum, GLsizei, const GLvoid*>;
      e.EnableClientState = &CallSecond<&F::EnableClientState, kClient, GLenum>;
      e.DisableClientState = &CallSecond<&F::DisableClientState, kClient, GLenum>;
      e.Enable = &CallSecond<&F::Enable, kServer, GLenum>;
      e.Disable = &CallSecond<&F::Disable, kServer, GLenum>;
      break;
    // Apply only passes modes 1 to 5, so this case only receives mmArbitrary.
    default:  // mmArbitrary
      e.TexCoord2f = &CoordArbitrary<&F::MultiTexCoord2fARB, GLfloat, GLfloat>;
      e.TexCoord2fv = &CoordArbitrary<&F::MultiTexCoord2fvARB, const GLfloat*>;
      e.TexCoord3f = &CoordArbitrary<&F::MultiTexCoord3fARB, GLfloat, GLfloat, GLfloat>;
      e.TexCoord3fv = &CoordArbitrary<&F::MultiTexCoord3fvARB, const GLfloat*>;
      e.TexCoord4f = &CoordArbitrary<&F::MultiTexCoord4fARB, GLfloat, GLfloat, GLfloat, GLfloat>;
      e.TexCoord4fv = &CoordArbitrary<&F::MultiTexCoord4fvARB, const GLfloat*>;
      e.TexGenf = &CallArbitrary<&F::TexGenf, kServer, GLenum, GLenum, GLfloat>;
      e.TexGenfv = &CallArbitrary<&F::TexGenfv, kServer, GLenum, GLenum, const GLfloat*>;
      e.TexGeni = &CallArbitrary<&F::TexGeni, kServer, GLenum, GLenum, GLint>;
      e.TexGeniv = &CallArbitrary<&F::TexGeniv, kServer, GLenum, GLenum, const GLint*>;
      e.TexCoordPointer =
          &CallArbitrary<&F::TexCoordPointer, kClient, GLint, GLenum, GLsizei, const GLvoid*>;
      e.EnableClientState = &CallArbitrary<&F::EnableClientState, kClient, GLenum>;
      e.DisableClientState = &CallArbitrary<&F::DisableClientState, kClient, GLenum>;
      e.Enable = &CallArbitrary<&F::Enable, kServer, GLenum>;
      e.Disable = &CallArbitrary<&F::Disable, kServer, GLenum>;
      break;
  }
}

// Bit i stands for unit GL_TEXTURE0 + i, so the main mode is 1, dual is 3 and second is 2.
// Arbitrary units {GL_TEXTURE0, GL_TEXTURE2} give 1 | 4 = 5, and mmNull gives 0. Units come from
// XGLMapTexCoordToArbitrary, which asserts them to be 0..7, so the shift stays below 8.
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

void Apply(TXGLRouter& r, int mode, std::vector<GLenum> units) {
  SceneAssert(mode >= mmNull && mode <= mmArbitrary, kUnit);
  // Asking again for the mode in force does nothing, so asking for mmMain again does not pick up a
  // changed table. mmArbitrary is always reapplied because its units may differ.
  if (mode == r.mode && mode != mmArbitrary) return;
  // Modes 3 to 5 need the multitexture functions. They are loaded on demand, and the assertion
  // fails if they cannot be loaded. This check comes before the router changes.
  if (mode >= mmDual) SceneAssert(GL().HasMultitexture() || LoadMultitexture(), kUnit);
  r.mode = mode;
  // Other modes store an empty list, which MaskOf and the comparison in XGLEndUpdate rely on.
  r.units = mode == mmArbitrary ? std::move(units) : std::vector<GLenum>{};
  // Units are stored before the entry points are repointed, because the arbitrary entry points
  // read r.units on every call.
  PointAll(r.entries, mode);
}

// Applies at once, or records while updating; nothing without a current context.
void Request(int mode, std::vector<GLenum> units = {}) {
  TXGLRouter* r = Router();
  if (!r) return;
  // While updating, each request overwrites the previous one, so only the last request made before
  // the final XGLEndUpdate counts.
  if (r->updateCount > 0) {
    r->requestedMode = mode;
    r->requestedUnits = std::move(units);
    return;
  }
  Apply(*r, mode, std::move(units));
}

// Returns false when no context is current.
bool SecondForbidden() {
  const TXGLRouter* r = Router();
  return r && r->secondForbidden;
}

}  // namespace

void XGLMapTexCoordToNull() { Request(mmNull); }
void XGLMapTexCoordToMain() { Request(mmMain); }
// The forbid flag is read when the mode is requested. Forbidding the second unit later does not
// change a mode already in force.
void XGLMapTexCoordToSecond() { Request(SecondForbidden() ? mmNull : mmSecond); }
void XGLMapTexCoordToDual() { Request(SecondForbidden() ? mmMain : mmDual); }

void XGLMapTexCoordToArbitrary(const std::vector<GLenum>& units) {
  std::vector<GLenum> kept;
  for (GLenum u : units) {
    // Each unit must lie in GL_TEXTURE0 to GL_TEXTURE7. The order is kept and duplicates are not
    // removed. An empty result still selects mmArbitrary, which feeds nothing, rather than mmNull.
    SceneAssert(u >= GL_TEXTURE0 && u < GL_TEXTURE0 + 8, kUnit);
    if (u == GL_TEXTURE1 && SecondForbidden()) continue;
    kept.push_back(u);
  }
  Request(mmArbitrary, std::move(kept));
}

// Only bits 0 to 7 are read. For example, mask 5 gives {GL_TEXTURE0, GL_TEXTURE2}.
void XGLMapTexCoordToArbitrary(std::uint32_t mask) {
  std::vector<GLenum> units;
  for (int i = 0; i < 8; ++i)
    if (mask & (1u << i)) units.push_back(GL_TEXTURE0 + i);
  XGLMapTexCoordToArbitrary(units);
}

void XGLMapTexCoordToArbitraryAdd(std::uint32_t mask) {
  // Builds on the recorded mode while updating. For example, from mmDual (mask 3), adding 4 gives
  // 7, which selects mmArbitrary with units 0, 1 and 2, even when the mode in force was not
  // arbitrary.
  XGLMapTexCoordToArbitrary(XGLTextureUnitMask() | mask);
}

void XGLBeginUpdate() {
  TXGLRouter* r = Router();
  if (!r) return;
  // Only the outermost call takes a snapshot. Recording the mode in force means an update with no
  // requests changes nothing at the end, and XGLTextureUnitMask still reports the current units.
  if (r->updateCount++ == 0) {
    r->requestedMode = r->mode;
    r->requestedUnits = r->units;
  }
}

void XGLEndUpdate() {
  TXGLRouter* r = Router();
  // A call with no matching XGLBeginUpdate is ignored.
  if (!r || r->updateCount == 0) return;
  if (--r->updateCount > 0) return;
  // Arbitrary units are compared as ordered lists, so the same units in another order are applied
  // again.
  if (r->requestedMode != r->mode ||
      (r->requestedMode == mmArbitrary && r->requestedUnits != r->units))
    Apply(*r, r->requestedMode, std::move(r->requestedUnits));
  // The recorded units are cleared whether or not anything was applied.
  r->requestedUnits.clear();
}

void XGLForbidSecondTextureUnit() {
  // Only sets the flag. The mode in force keeps feeding the second unit until the next mode
  // request.
  if (TXGLRouter* r = Router()) r->secondForbidden = true;
}
void XGLAllowSecondTextureUnit() {
  if (TXGLRouter* r = Router()) r->secondForbidden = false;
}
bool XGLSecondTextureUnitForbidden() { return SecondForbidden(); }

std::uint32_t XGLTextureUnitMask() {
  const TXGLRouter* r = Router();
  if (!r) return 0;
  // While updating, this reports the recorded request, which lets XGLMapTexCoordToArbitraryAdd
  // build on requests that have not been applied yet.
  return r->updateCount > 0 ? MaskOf(r->requestedMode, r->requestedUnits)
                            : MaskOf(r->mode, r->units);
}

}  // namespace kv::scene
