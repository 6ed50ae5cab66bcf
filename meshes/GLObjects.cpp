// The dummy cube, plane, cube and sphere.
#include "meshes/GLObjects.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "scene/GLContext.h"
#include "scene/GLMatrixScope.h"
#include "scene/GLSilhouette.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/XOpenGL.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// This is the unit name shown in the assertion message when no display list can be allocated.
constexpr const char* kUnit = "GLObjects";

// w = 1 lets the object's translation apply to a point, while w = 0 gives a direction that ignores
// it.
TVector AsPoint(const TVector& v) { return {v.X, v.Y, v.Z, 1}; }
TVector AsDirection(const TVector& v) { return {v.X, v.Y, v.Z, 0}; }

// The local direction d made absolute and of unit length.
TVector AbsoluteNormal(TGLBaseSceneObject& object, const TVector& d) {
  TVector n = object.LocalToAbsolute(AsDirection(d));
  // The object's scale changes the length of a direction, so the normal is made unit length again
  // after the transform.
  NormalizeVector(n);
  return n;
}

// The dummy cube's wire cube: a stippled, unlit strip of ten vertices and three pairs, which
// together give the twelve edges.
void DrawWireCube(float h, const TGLColor& color) {
  const TGLFunctions& gl = GL();
  // Every state changed below is undone when pushed goes out of scope, so lighting, blending and
  // stipple do not carry over into other objects.
  TGLAttribPush pushed(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_ENABLE_BIT |
                       GL_COLOR_BUFFER_BIT);
  gl.Disable(GL_LIGHTING);
  gl.Enable(GL_LINE_SMOOTH);
  gl.Enable(GL_LINE_STIPPLE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.LineStipple(1, 0xCCCC);
  gl.LineWidth(1);
  gl.ColorMaterial(GL_FRONT, GL_EMISSION);
  gl.Enable(GL_COLOR_MATERIAL);
  gl.Color4fv(color.AsAddress());
  // The strip walks the four edges of the +x face, then five more edges across and around the -x
  // side. The three pairs below give the last three edges.
  gl.Begin(GL_LINE_STRIP);
  gl.Vertex3f(h, -h, -h);
  gl.Vertex3f(h, h, -h);
  gl.Vertex3f(h, h, h);
  gl.Vertex3f(h, -h, h);
  gl.Vertex3f(h, -h, -h);
  gl.Vertex3f(-h, -h, -h);
  gl.Vertex3f(-h, -h, h);
  gl.Vertex3f(-h, h, h);
  gl.Vertex3f(-h, h, -h);
  gl.Vertex3f(h, h, -h);
  gl.End();
  gl.Begin(GL_LINES);
  gl.Vertex3f(h, h, h);
  gl.Vertex3f(-h, h, h);
  gl.Vertex3f(-h, -h, -h);
  gl.Vertex3f(-h, h, -h);
  gl.Vertex3f(h, -h, h);
  gl.Vertex3f(-h, -h, h);
  gl.End();
}

}  // namespace

// --- TGLDummyCube ---

TGLDummyCube::TGLDummyCube(TComponent* owner)
    : TGLCameraInvariantObject(owner),
      edgeColor_(std::make_unique<TGLColor>(this, TColorVector{1, 1, 1, 1})) {
  SetObjectStyle(ObjectStyle() | osDirectDraw);
}

TGLDummyCube::~TGLDummyCube() = default;

void TGLDummyCube::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TGLDummyCube*>(source); src && src != this) {
    cubeSize_ = src->cubeSize_;
    // The colour values are copied into the cube's own colour, and edgeColor_ remains its only
    // owner.
    edgeColor_->Initialize(src->edgeColor_->Color());
    visibleAtRunTime_ = src->visibleAtRunTime_;
    StructureChanged();
  }
  TGLCameraInvariantObject::Assign(source);
}

void TGLDummyCube::SetCubeSize(float value) { SetAndChange(cubeSize_, value); }

void TGLDummyCube::SetEdgeColor(const TGLColor* value) {
  if (!value) return;
  const TColorVector& c = value->Color();
  const TColorVector& old = edgeColor_->Color();
  // The colours are compared exactly, component by component, so setting an identical colour
  // causes no structure change.
  if (c.X == old.X && c.Y == old.Y && c.Z == old.Z && c.W == old.W) return;
  edgeColor_->Initialize(c);
  StructureChanged();
}

void TGLDummyCube::SetVisibleAtRunTime(bool value) { SetAndChange(visibleAtRunTime_, value); }

void TGLDummyCube::SetAmalgamate(bool value) {
  if (value == amalgamate_) return;
  amalgamate_ = value;
  if (value) {
    SetObjectStyle(ObjectStyle() | osResetsStateCache);
  } else {
    SetObjectStyle(ObjectStyle() & ~osResetsStateCache);
    // Once amalgamation is off the list would never be played again, so it is freed right away.
    groupList_.DestroyHandle();
  }
  StructureChanged();
}

TVector TGLDummyCube::AxisAlignedDimensionsUnscaled() const {
  const float h = std::fabs(cubeSize_) * 0.5f;
  return {h, h, h, 0};
}

bool TGLDummyCube::RayCastIntersect(const TVector&, const TVector&, TVector*, TVector*) {
  return false;
}

TVector TGLDummyCube::BarycenterAbsolutePosition() {
  // Without children, the barycentre is the cube's own position.
  if (Count() == 0) return GetAbsolutePosition();
  TVector sum{0, 0, 0, 0};
  for (int i = 0; i < Count(); ++i) {
    // This recurses, so a nested dummy cube counts as one child with its own mean. For example,
    // with child A at x = 0 and a dummy whose children are at x = 2 and x = 4, the dummy gives 3
    // and the result is 1.5, not 2.
    const TVector c = Children(i)->BarycenterAbsolutePosition();
    sum = {sum.X + c.X, sum.Y + c.Y, sum.Z + c.Z, sum.W + c.W};
  }
  // Each component is divided, W included, so child positions with w = 1 average to w = 1.
  const float k = 1.0f / static_cast<float>(Count());
  return {sum.X * k, sum.Y * k, sum.Z * k, sum.W * k};
}

void TGLDummyCube::BuildList(TRenderContextInfo&) {
  if (visibleAtRunTime_) DrawWireCube(cubeSize_ * 0.5f, *edgeColor_);
}

void TGLDummyCube::DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  // The visibility event is asked first, so a rejected cube plays neither its list nor its
  // children.
  if (OnVisibilityDetermination.Assigned() && !OnVisibilityDetermination(this, rci)) return;
  // A dummy cube inside a list that is already compiling draws plainly into that outer list
  // instead of making a nested list of its own.
  if (!amalgamate_ || rci.amalgamating) {
    TGLCameraInvariantObject::DoRender(rci, renderSelf, renderChildren);
    return;
  }
  const TGLFunctions& gl = GL();
  if (groupList_.Handle() == 0) {
    groupList_.AllocateHandle();
    // The check runs before glNewList is called, so the exception leaves no list open.
    if (groupList_.Handle() == 0)
      throw EAssertionFailed("Handle=0 for " + ClassName() + " (" + kUnit + ")");
    gl.NewList(groupList_.Handle(), GL_COMPILE);
    // The amalgamating flag tells everything drawn during compilation (nested dummy cubes,
    // mirrors) that it is going into a list.
    rci.amalgamating = true;
    try {
      // GL_COMPILE records the calls without drawing them, so the same frame draws the content
      // through the CallList below.
      TGLCameraInvariantObject::DoRender(rci, renderSelf, renderChildren);
    } catch (...) {
      // A half-compiled list is never played.
      rci.amalgamating = false;
      // The list is closed before its handle is freed, so GL leaves list mode even on failure.
      gl.EndList();
      groupList_.DestroyHandle();
      throw;
    }
    rci.amalgamating = false;
    gl.EndList();
  }
  gl.CallList(groupList_.Handle());
}

void TGLDummyCube::StructureChanged() {
  // The stale list is freed here, and the next DoRender compiles it again.
  if (amalgamate_) groupList_.DestroyHandle();
  TGLCameraInvariantObject::StructureChanged();
}

void TGLDummyCube::DestroyHandle() {
  // The amalgamated list is released along with the handles of the base class.
  groupList_.DestroyHandle();
  TGLCameraInvariantObject::DestroyHandle();
}

// --- TGLPlane ---

TGLPlane::TGLPlane(TComponent* owner) : TGLCustomSceneObject(owner) {
  SetObjectStyle(ObjectStyle() | osDirectDraw);
}

void TGLPlane::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TGLPlane*>(source); src && src != this) {
    xOffset_ = src->xOffset_;
    yOffset_ = src->yOffset_;
    xScope_ = src->xScope_;
    yScope_ = src->yScope_;
    width_ = src->width_;
    height_ = src->height_;
    xTiles_ = src->xTiles_;
    yTiles_ = src->yTiles_;
    style_ = src->style_;
    noZWrite_ = src->noZWrite_;
  }
  TGLCustomSceneObject::Assign(source);
}

void TGLPlane::SetXOffset(float value) { SetAndChange(xOffset_, value); }
void TGLPlane::SetYOffset(float value) { SetAndChange(yOffset_, value); }
void TGLPlane::SetXScope(float value) { SetAndChange(xScope_, value); }
void TGLPlane::SetYScope(float value) { SetAndChange(yScope_, value); }
void TGLPlane::SetWidth(float value) { SetAndChange(width_, value); }
void TGLPlane::SetHeight(float value) { SetAndChange(height_, value); }
// This keeps both divisions by the tile count in BuildList above zero.
void TGLPlane::SetXTiles(int value) { SetAndChange(xTiles_, std::max(value, 1)); }
void TGLPlane::SetYTiles(int value) { SetAndChange(yTiles_, std::max(value, 1)); }
void TGLPlane::SetStyle(TGLPlaneStyles value) { SetAndChange(style_, value); }
void TGLPlane::SetNoZWrite(bool value) { SetAndChange(noZWrite_, value); }

TVector TGLPlane::AxisAlignedDimensionsUnscaled() const {
  return {std::fabs(width_) * 0.5f, std::fabs(height_) * 0.5f, 0, 0};
}

bool TGLPlane::RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                TVector* intersectPoint, TVector* intersectNormal) {
  const TVector s = AbsoluteToLocal(AsPoint(rayStart));
  const TVector v = AbsoluteToLocal(AsDirection(rayVector));
  // A ray that is almost parallel to z = 0 is treated as a miss instead of dividing by a near-zero
  // v.Z.
  if (std::fabs(v.Z) < 1e-12f) return false;
  // For example, a start at z = 2 with direction z = -1 gives t = 2.
  const float t = -s.Z / v.Z;
  // A ray is a half-line: a plane behind its start is not hit.
  if (t < 0) return false;
  const float x = s.X + t * v.X, y = s.Y + t * v.Y;
  // The bounds use magnitudes, so a plane with a negative width or height is still hit.
  if (std::fabs(x) > std::fabs(width_) * 0.5f || std::fabs(y) > std::fabs(height_) * 0.5f)
    return false;
  if (intersectPoint) *intersectPoint = LocalToAbsolute({x, y, 0, 1});
  if (intersectNormal) *intersectNormal = AbsoluteNormal(*this, {0, 0, 1, 0});
  return true;
}

std::unique_ptr<TGLSilhouette> TGLPlane::GenerateSilhouette(const TGLSilhouetteRequest& request) {
  auto s = std::make_unique<TGLSilhouette>();
  const float hw = width_ * 0.5f, hh = height_ * 0.5f;
  s->Vertices().AddPointXYZ(hw, hh, 0);
  s->Vertices().AddPointXYZ(hw, -hh, 0);
  s->Vertices().AddPointXYZ(-hw, -hh, 0);
  s->Vertices().AddPointXYZ(-hw, hh, 0);
  s->Indices().AddPair(0, 1);
  s->Indices().AddPair(1, 2);
  s->Indices().AddPair(2, 3);
  s->Indices().AddPair(3, 0);
  if (request.CappingRequired) {
    s->CapIndices().AddTriple(0, 1, 2);
    s->CapIndices().AddTriple(2, 3, 0);
  }
  return s;
}

void TGLPlane::BuildList(TRenderContextInfo&) {
  const TGLFunctions& gl = GL();
  // The depth state is pushed only when NoZWrite is on, and it is popped when BuildList returns.
  std::optional<TGLAttribPush> depthWrite;
  if (noZWrite_) {
    depthWrite.emplace(GL_DEPTH_BUFFER_BIT);
    gl.DepthMask(GL_FALSE);
  }
  const float hw = width_ * 0.5f, hh = height_ * 0.5f;
  // Texture repetitions across the plane: one scope each.
  const bool tiled = (style_ & psTileTexture) != 0;
  // For example, with XScope 1 and XTiles 4 tiled, s runs from XOffset to XOffset + 4, so the
  // texture repeats four times. Untiled, the span is one scope.
  const float sSpan = xScope_ * static_cast<float>(tiled ? xTiles_ : 1);
  const float tSpan = yScope_ * static_cast<float>(tiled ? yTiles_ : 1);
  gl.Normal3f(0, 0, 1);
  if (style_ & psSingleQuad) {
    gl.Begin(GL_QUADS);
    xglTexCoord2f(xOffset_, yOffset_);
    gl.Vertex3f(-hw, -hh, 0);
    xglTexCoord2f(xOffset_ + sSpan, yOffset_);
    gl.Vertex3f(hw, -hh, 0);
    xglTexCoord2f(xOffset_ + sSpan, yOffset_ + tSpan);
    gl.Vertex3f(hw, hh, 0);
    xglTexCoord2f(xOffset_, yOffset_ + tSpan);
    gl.Vertex3f(-hw, hh, 0);
    gl.End();
  } else {
    // One row of tiles per strip.
    const float dx = width_ / static_cast<float>(xTiles_),
                dy = height_ / static_cast<float>(yTiles_);
    const float ds = sSpan / static_cast<float>(xTiles_), dt = tSpan / static_cast<float>(yTiles_);
    for (int j = 0; j < yTiles_; ++j) {
      const float y0 = -hh + dy * static_cast<float>(j), y1 = y0 + dy;
      const float t0 = yOffset_ + dt * static_cast<float>(j), t1 = t0 + dt;
      gl.Begin(GL_QUAD_STRIP);
      // Each column gives the top vertex before the bottom one, so every quad of the strip runs
      // anticlockwise seen from +z, the same as the single quad.
      for (int i = 0; i <= xTiles_; ++i) {
        const float x = -hw + dx * static_cast<float>(i);
        const float s = xOffset_ + ds * static_cast<float>(i);
        xglTexCoord2f(s, t1);
        gl.Vertex3f(x, y1, 0);
        xglTexCoord2f(s, t0);
        gl.Vertex3f(x, y0, 0);
      }
      gl.End();
    }
  }
}

// --- TGLCube ---

namespace {

struct TCubeFace {
  TCubePart part;
  float n[3], u[3], v[3];  // outward normal and two tangents with u x v = n
};

// Each face's corners c - u - v, c + u - v, c + u + v, c - u + v run anticlockwise seen from
// outside.
constexpr TCubeFace kCubeFaces[6] = {
    {cpTop, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {cpBottom, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {cpFront, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {cpBack, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {cpLeft, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {cpRight, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
};

// Corner k (0..3, anticlockwise from outside) of a face of a box with half sizes h.
TAffineVector CubeCorner(const TCubeFace& f, const float h[3], int k) {
  // k maps to the (u, v) signs (-, -), (+, -), (+, +), (-, +).
  const float su = (k == 1 || k == 2) ? 1.f : -1.f;
  const float sv = (k >= 2) ? 1.f : -1.f;
  TAffineVector p;
  float* out = &p.X;
  // The face table holds only unit axes, so each sum is ±1 per axis before scaling. For example,
  // Top with k = 2 and h = 0.5 gives (1, 1, -1) * 0.5 = (0.5, 0.5, -0.5).
  for (int a = 0; a < 3; ++a) out[a] = (f.n[a] + su * f.u[a] + sv * f.v[a]) * h[a];
  return p;
}

}  // namespace

TGLCube::TGLCube(TComponent* owner) : TGLCustomSceneObject(owner) {
  SetObjectStyle(ObjectStyle() | osDirectDraw);
}

void TGLCube::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TGLCube*>(source); src && src != this) {
    width_ = src->width_;
    height_ = src->height_;
    depth_ = src->depth_;
    parts_ = src->parts_;
    normalDirection_ = src->normalDirection_;
  }
  TGLCustomSceneObject::Assign(source);
}

void TGLCube::SetCubeWidth(float value) { SetAndChange(width_, value); }
void TGLCube::SetCubeHeight(float value) { SetAndChange(height_, value); }
void TGLCube::SetCubeDepth(float value) { SetAndChange(depth_, value); }
void TGLCube::SetParts(TCubeParts value) {
  // Bits outside the six faces are dropped, so 255 is stored as 63.
  SetAndChange(parts_, TCubeParts(value & kAllCubeParts));
}
void TGLCube::SetNormalDirection(TNormalDirection value) { SetAndChange(normalDirection_, value); }

TVector TGLCube::AxisAlignedDimensionsUnscaled() const {
  return {std::fabs(width_) * 0.5f, std::fabs(height_) * 0.5f, std::fabs(depth_) * 0.5f, 0};
}

bool TGLCube::RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                               TVector* intersectPoint, TVector* intersectNormal) {
  const TVector s = AbsoluteToLocal(AsPoint(rayStart));
  const TVector v = AbsoluteToLocal(AsDirection(rayVector));
  const TVector half = AxisAlignedDimensionsUnscaled();
  const float start[3] = {s.X, s.Y, s.Z}, dir[3] = {v.X, v.Y, v.Z}, h[3] = {half.X, half.Y, half.Z};
  float tNear = -INFINITY, tFar = INFINITY;
  int nearAxis = -1, farAxis = -1;
  float nearSign = 0, farSign = 0;
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to this axis misses unless its start already lies between the two faces.
    if (std::fabs(dir[a]) < 1e-12f) {
      if (std::fabs(start[a]) > h[a]) return false;
      continue;
    }
    // t1 and t2 are where the ray crosses the -h and +h faces. For a negative direction they are
    // swapped, along with their signs, so that s1 stays the outward sign of the entry face.
    float t1 = (-h[a] - start[a]) / dir[a], t2 = (h[a] - start[a]) / dir[a];
    float s1 = -1, s2 = 1;
    if (t1 > t2) {
      std::swap(t1, t2);
      std::swap(s1, s2);
    }
    // tNear ends as the latest entry and tFar as the earliest exit, each with the axis and face
    // sign it came from. For example, a start at (0, 0, 5) with direction (0, 0, -1) and h = 0.5
    // gives tNear = 4.5 on z with sign +1, a hit at z = 0.5 with normal +z.
    if (t1 > tNear) {
      tNear = t1;
      nearAxis = a;
      nearSign = s1;
    }
    if (t2 < tFar) {
      tFar = t2;
      farAxis = a;
      farSign = s2;
    }
  }
  // The ray misses when the slabs do not overlap, or when the whole box is behind the start.
  if (tNear > tFar || tFar < 0) return false;
  const bool inside = tNear < 0;
  const float t = inside ? tFar : tNear;
  const int axis = inside ? farAxis : nearAxis;
  const float sign = inside ? farSign : nearSign;
  // axis stays -1 only when every direction component was near zero.
  if (axis < 0) return false;  // a null ray
  if (intersectPoint)
    *intersectPoint = LocalToAbsolute({s.X + t * v.X, s.Y + t * v.Y, s.Z + t * v.Z, 1});
  if (intersectNormal) {
    TVector n{0, 0, 0, 0};
    (&n.X)[axis] = sign;
    *intersectNormal = AbsoluteNormal(*this, n);
  }
  return true;
}

std::unique_ptr<TGLSilhouette> TGLCube::GenerateSilhouette(const TGLSilhouetteRequest& request) {
  TConnectivity connectivity(true);
  const float h[3] = {width_ * 0.5f, height_ * 0.5f, depth_ * 0.5f};
  for (const TCubeFace& f : kCubeFaces)
    connectivity.AddQuad(CubeCorner(f, h, 0), CubeCorner(f, h, 1), CubeCorner(f, h, 2),
                         CubeCorner(f, h, 3));
  TAffineVector seen{request.SeenFrom.X, request.SeenFrom.Y, request.SeenFrom.Z};
  if (request.Style == 1) {
    // A parallel light: seen from far along its direction.
    const float far = 1e4f * (1 + std::fabs(width_) + std::fabs(height_) + std::fabs(depth_));
    seen = {seen.X * far, seen.Y * far, seen.Z * far};
  }
  std::unique_ptr<TGLSilhouette> silhouette;
  connectivity.CreateSilhouette({seen, request.CappingRequired}, silhouette, false);
  return silhouette;
}

void TGLCube::BuildList(TRenderContextInfo&) {
  const TGLFunctions& gl = GL();
  const float h[3] = {width_ * 0.5f, height_ * 0.5f, depth_ * 0.5f};
  const bool inside = normalDirection_ == ndInside;
  // ndInside turns every normal towards the centre.
  const float sign = inside ? -1.f : 1.f;
  static constexpr float kTex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  gl.Begin(GL_QUADS);
  for (const TCubeFace& f : kCubeFaces) {
    if (!(parts_ & f.part)) continue;
    gl.Normal3f(sign * f.n[0], sign * f.n[1], sign * f.n[2]);
    for (int i = 0; i < 4; ++i) {
      // Seen from inside, the corners run the other way round.
      const int k = inside ? (4 - i) % 4 : i;
      const TAffineVector p = CubeCorner(f, h, k);
      xglTexCoord2f(kTex[k][0], kTex[k][1]);
      gl.Vertex3f(p.X, p.Y, p.Z);
    }
  }
  gl.End();
}

// --- TGLSphere ---

TGLSphere::TGLSphere(TComponent* owner) : TGLCustomSceneObject(owner) {
  SetObjectStyle(ObjectStyle() | osDirectDraw);
}

void TGLSphere::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TGLSphere*>(source); src && src != this) {
    radius_ = src->radius_;
    slices_ = src->slices_;
    stacks_ = src->stacks_;
  }
  TGLCustomSceneObject::Assign(source);
}

void TGLSphere::SetRadius(float value) { SetAndChange(radius_, value); }
// Smaller values are raised to the minimum (4 slices, 2 stacks).
void TGLSphere::SetSlices(int value) { SetAndChange(slices_, std::max(value, 4)); }
void TGLSphere::SetStacks(int value) { SetAndChange(stacks_, std::max(value, 2)); }

TVector TGLSphere::AxisAlignedDimensionsUnscaled() const {
  const float r = std::fabs(radius_);
  return {r, r, r, 0};
}

bool TGLSphere::RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                 TVector* intersectPoint, TVector* intersectNormal) {
  const TVector s = AbsoluteToLocal(AsPoint(rayStart));
  const TVector v = AbsoluteToLocal(AsDirection(rayVector));
  // |s + t v|^2 = r^2, in local coordinates where the sphere is round.
  const double a = double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z;
  // A zero direction gives a = 0 and no quadratic, so it is a miss.
  if (a <= 0) return false;
  const double b = 2 * (double(s.X) * v.X + double(s.Y) * v.Y + double(s.Z) * v.Z);
  const double c =
      double(s.X) * s.X + double(s.Y) * s.Y + double(s.Z) * s.Z - double(radius_) * radius_;
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  // The nearer root is tried first. If it lies behind the start, the start is inside the sphere
  // and the far root is the exit. For example, a start at (0, 0, 2) with direction (0, 0, -1) and
  // r = 0.5 gives roots 1.5 and 2.5, so t = 1.5 and the hit is at z = 0.5.
  double t = (-b - root) / (2 * a);
  if (t < 0) t = (-b + root) / (2 * a);
  if (t < 0) return false;
  const TVector p{float(s.X + t * v.X), float(s.Y + t * v.Y), float(s.Z + t * v.Z), 1};
  if (intersectPoint) *intersectPoint = LocalToAbsolute(p);
  // The local hit point, taken as a direction from the centre, is the normal. AbsoluteNormal makes
  // it unit length.
  if (intersectNormal) *intersectNormal = AbsoluteNormal(*this, {p.X, p.Y, p.Z, 0});
  return true;
}

void TGLSphere::BuildList(TRenderContextInfo&) {
  const TGLFunctions& gl = GL();
  const float pi = std::numbers::pi_v<float>;
  for (int j = 0; j < stacks_; ++j) {
    // From the top pole (+y) down.
    const float a0 = pi * static_cast<float>(j) / static_cast<float>(stacks_);
    const float a1 = pi * static_cast<float>(j + 1) / static_cast<float>(stacks_);
    const float y0 = std::cos(a0), r0 = std::sin(a0);
    const float y1 = std::cos(a1), r1 = std::sin(a1);
    // t runs from 1 at the top pole to 0 at the bottom.
    const float t0 = 1 - static_cast<float>(j) / static_cast<float>(stacks_);
    const float t1 = 1 - static_cast<float>(j + 1) / static_cast<float>(stacks_);
    gl.Begin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices_; ++i) {
      // The column i = slices_ repeats the position of i = 0 with s = 1 instead of 0, so the
      // texture meets at the seam without wrapping back across a strip.
      const float b = 2 * pi * static_cast<float>(i) / static_cast<float>(slices_);
      const float cx = std::sin(b), cz = std::cos(b);
      const float sTex = static_cast<float>(i) / static_cast<float>(slices_);
      // The unit sphere's point serves as the normal, because r² + y² = 1 for any radius.
      gl.Normal3f(r0 * cx, y0, r0 * cz);
      xglTexCoord2f(sTex, t0);
      gl.Vertex3f(radius_ * r0 * cx, radius_ * y0, radius_ * r0 * cz);
      gl.Normal3f(r1 * cx, y1, r1 * cz);
      xglTexCoord2f(sTex, t1);
      gl.Vertex3f(radius_ * r1 * cx, radius_ * y1, radius_ * r1 * cz);
    }
    gl.End();
  }
}

}  // namespace kv::meshes
