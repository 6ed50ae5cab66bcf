// Scene objects: frame, lazy matrices, tree, notification, rendering; the scene's update
// bracket and picking names.
#include "scene/BaseSceneObject.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/Streams.h"
#include "scene/GLMatrixScope.h"
#include "scene/GLStateCache.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {

namespace {

// Unit name given to SceneAssert when a display list cannot be allocated in GetHandle.
constexpr const char* kUnit = "GLWorld";

// Throws EAssertionFailed with " (GLWorld)" appended to the message and never returns, so the
// switch defaults that call it need no value of their own.
[[noreturn]] void WorldAssert(const char* message) {
  throw EAssertionFailed(std::string(message) + " (GLWorld)");
}

// Drops W, keeping only X, Y and Z.
TAffineVector Affine(const TVector& v) { return {v.X, v.Y, v.Z}; }

// (X + Y) + Z of four lanes, added in the order the scalar sum of three adds them.
float Sum3(vgdetail::V4 v) { return (v[0] + v[1]) + v[2]; }

// Multiplies v as a row vector by m, so a W of 1 picks up the translation row and a W of 0 does
// not.
TVector Times(const TVector& v, const TMatrix& m) {
  TVector out;
  VectorTransform(v, m, out);
  return out;
}

// Without a state cache in rci this does nothing, so an object that ignores the depth buffer then
// draws with whatever depth state is current.
void EnableState(TRenderContextInfo& rci, TGLState state, bool on) {
  if (!rci.GLStates) return;
  if (on)
    rci.GLStates->Enable(state);
  else
    rci.GLStates->Disable(state);
}

// Reads a collection from the bytes of a stored property into a new one, so that damaged data
// leaves the object's own collection as it was.
template <typename Collection>
void ReadCollection(TGLBaseSceneObject* owner, std::unique_ptr<Collection>& slot, TStream& s) {
  auto fresh = std::make_unique<Collection>(owner);
  TBinaryReader reader(&s);
  fresh->ReadFromFiler(reader);
  // The old collection is freed only here, after ReadFromFiler has returned; if it throws, the
  // fresh one is freed with the unique_ptr.
  slot = std::move(fresh);
}

}  // namespace

// --- the scene's part ---

void TGLWorldBase::EndUpdate() {
  // Only the outermost EndUpdate notifies: Begin, Begin, End leaves the count at 1 and says
  // nothing, and the second End reaches 0 and sends one NotifyChange.
  if (updateCount_ < 1) WorldAssert("Unbalanced Begin/EndUpdate");
  if (--updateCount_ == 0) NotifyChange(this);
}

// Names are handed out on first request and stay the same until ForgetPickName; the counter only
// grows, so a forgotten name is never given to another object. The two maps are kept in step in
// both directions.
GLuint TGLWorldBase::PickName(TGLBaseSceneObject* object) {
  auto it = pickNames_.find(object);
  if (it != pickNames_.end()) return it->second;
  const GLuint name = nextPickName_++;
  pickNames_[object] = name;
  pickObjects_[name] = object;
  return name;
}

// Returns null for a name never handed out or already forgotten.
TGLBaseSceneObject* TGLWorldBase::FindPickedObject(GLuint name) const {
  auto it = pickObjects_.find(name);
  return it == pickObjects_.end() ? nullptr : it->second;
}

// Does nothing for an object that never got a name; otherwise both maps lose the entry.
void TGLWorldBase::ForgetPickName(TGLBaseSceneObject* object) {
  auto it = pickNames_.find(object);
  if (it == pickNames_.end()) return;
  pickObjects_.erase(it->second);
  pickNames_.erase(it);
}

// --- construction and destruction ---

TGLBaseSceneObject::TGLBaseSceneObject(TComponent* owner)
    : TGLCoordinatesUpdateAbleComponent(owner),
      position_(this, NullHmgPoint, csPoint),
      direction_(this, {0, 0, 1, 0}, csVector),
      up_(this, {0, 1, 0, 0}, csVector),
      scale_(this, {1, 1, 1, 0}, csVector),
      rotation_(this, NullHmgVector, csVector) {}

TGLBaseSceneObject::~TGLBaseSceneObject() {
  // The cameras below go first, while the objects they look at still exist.
  DeleteChildCameras();
  // Out of the owner's list and the parent's before the children go, so that neither the
  // owner nor the parent frees this object again.
  if (Owner()) Owner()->RemoveComponent(this);
  if (parent_) parent_->Remove(this, false);
  DeleteChildren();
  // Without this, FindPickedObject could still hand out a pointer to this deleted object.
  if (scene_) scene_->ForgetPickName(this);
  // The display list goes in its own context (the handle's destructor sees to it).
}

// --- frame and angles ---

TVector TGLBaseSceneObject::RightVector() const {
  // direction × up; with the resting frame, direction (0,0,1) and up (0,1,0), this gives (-1,0,0).
  return VectorCrossProduct(direction_.AsVector(), up_.AsVector());
}

// up × direction, the opposite of RightVector: (1,0,0) at rest, which RebuildMatrix uses as the X
// row, so a resting unscaled object has an identity rotation part.
TVector TGLBaseSceneObject::LeftVector() const {
  return VectorCrossProduct(up_.AsVector(), direction_.AsVector());
}

void TGLBaseSceneObject::SetPosition(const TGLCoordinates& value) {
  position_.SetAsVector(value.AsVector());
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates& value) {
  // A null direction would leave no frame to build, so it is ignored and the old direction stays.
  if (AffineVectorIsNull(value.AsAffineVector())) return;
  direction_.SetAsVector(value.AsVector());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates& value) {
  if (AffineVectorIsNull(value.AsAffineVector())) return;
  up_.SetAsVector(value.AsVector());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates& value) {
  scale_.SetAsVector(value.AsVector());
  TransformationChanged();
}

// Writes both vectors in place through their addresses and renormalises them so that repeated
// turns do not let them drift off unit length; it neither updates the stored angles nor notifies,
// and its callers do both.
void TGLBaseSceneObject::RotateFrame(const TAffineVector& axis, float radians) {
  // One rotation for both vectors: the axis is a copy, so it is the same for each.
  const TMatrix rotation = CreateRotationMatrix(axis, radians);
  TVector& d = *direction_.AsAddress();
  TVector& u = *up_.AsAddress();
  // Copies are taken so that VectorTransform never reads the vector it is writing.
  const TVector u0 = u, d0 = d;
  VectorTransform(u0, rotation, u);
  NormalizeVector(u);
  VectorTransform(d0, rotation, d);
  NormalizeVector(d);
}

// Turns the frame by (stored - angle) about the given axis: with stored 0, setting 30 turns by -30
// degrees. Setting 390 over a stored 30 is not equal, turns by -360 and stores 30 again. While
// loading only the angle is stored.
void TGLBaseSceneObject::SetAngle(int component, const TVector& axis, float angle) {
  const float stored = rotation_.AsVector()[component];
  if (angle == stored) return;
  if (!Loading()) {
    // Keeps CoordinateChanged from reorthogonalising the frame while RotateFrame is halfway
    // through it.
    isCalculating_ = true;
    RotateFrame(Affine(axis), DegToRadSingle(stored - angle));
    isCalculating_ = false;
    TransformationChanged();
  }
  (*rotation_.AsAddress())[component] = NormalizeDegAngle(angle);
}

// Each axis is read from the frame before it turns: pitch about the right vector, turn about up,
// roll about direction.
void TGLBaseSceneObject::SetPitchAngle(float angle) { SetAngle(0, RightVector(), angle); }
void TGLBaseSceneObject::SetTurnAngle(float angle) { SetAngle(1, up_.AsVector(), angle); }
void TGLBaseSceneObject::SetRollAngle(float angle) { SetAngle(2, direction_.AsVector(), angle); }

void TGLBaseSceneObject::Roll(float angle) {
  isCalculating_ = true;
  RotateFrame(direction_.AsAffineVector(), DegToRadSingle(angle));
  isCalculating_ = false;
  // The roll setter turns by (stored - new): rolling by angle is setting stored - angle.
  TVector& r = *rotation_.AsAddress();
  // For example, a stored roll of 10 and Roll(30) give 10 - 30 = -20 before normalising.
  r.Z = NormalizeDegAngle(r.Z - angle);
  TransformationChanged();
}

// Writes a scale-and-position matrix by hand; the resting frame would rebuild the same one.
void TGLBaseSceneObject::ResetRotations() {
  const TVector s = scale_.AsVector();
  localMatrix_ = {{{s.X, 0, 0, 0}, {0, s.Y, 0, 0}, {0, 0, s.Z, 0}, position_.AsVector()}};
  rotation_.SetVectorSilently({0, 0, 0, 1});
  direction_.SetVectorSilently({0, 0, 1, 0});
  up_.SetVectorSilently({0, 1, 0, 0});
  TransformationChanged();
  // TransformationChanged has marked the absolute matrices stale and notified; clearing the flag
  // afterwards keeps the hand-written local matrix instead of rebuilding it.
  changes_ &= ~ocTransformation;
}

// Applies pitch, then turn, then roll, each about the frame that the step before it left, so a
// different order would give a different frame for the same three angles.
void TGLBaseSceneObject::ResetAndPitchTurnRoll(float degX, float degY, float degZ) {
  ResetRotations();
  // Each as its angle setter turns from rest: by minus the angle.
  isCalculating_ = true;
  RotateFrame(Affine(RightVector()), DegToRadSingle(-degX));
  RotateFrame(up_.AsAffineVector(), DegToRadSingle(-degY));
  RotateFrame(direction_.AsAffineVector(), DegToRadSingle(-degZ));
  isCalculating_ = false;
  TVector& r = *rotation_.AsAddress();
  r.X = NormalizeDegAngle(degX);
  r.Y = NormalizeDegAngle(degY);
  r.Z = NormalizeDegAngle(degZ);
  TransformationChanged();
  NotifyChange(this);
}

// When direction and up are nearly parallel their cross product is near zero, so Z × up stands in,
// or X × up when up itself lies along Z. The result is not normalised here; the callers normalise
// the vector they derive from it.
void TGLBaseSceneObject::RepairRight(TVector& right) const {
  if (VectorLength(right) >= 1e-5f) return;
  right = VectorCrossProduct({0, 0, 1, 0}, up_.AsVector());
  if (VectorLength(right) < 1e-5f) right = VectorCrossProduct({1, 0, 0, 0}, up_.AsVector());
}

// Restores an orthonormal frame after one coordinate changed: a new direction is kept and up is
// recomputed, a new up is kept and direction is recomputed, and new angles rebuild the whole frame
// from rest. For example, direction (0,1,0) under up (0,1,0) gives a null right, Z × up repairs it
// to (-1,0,0), and up becomes (0,0,-1). Position and scale only reach TransformationChanged.
void TGLBaseSceneObject::CoordinateChanged(TGLCoordinates* sender) {
  if (isCalculating_) return;
  isCalculating_ = true;
  if (sender == &direction_) {
    TVector& d = *direction_.AsAddress();
    if (AffineVectorIsNull(Affine(d))) d = {0, 0, 1, 0};
    NormalizeVector(d);
    TVector right = VectorCrossProduct(d, up_.AsVector());
    RepairRight(right);
    TVector u = VectorCrossProduct(right, d);
    NormalizeVector(u);
    up_.SetVectorSilently(u);
  } else if (sender == &up_) {
    TVector& u = *up_.AsAddress();
    if (AffineVectorIsNull(Affine(u))) u = {0, 1, 0, 0};
    NormalizeVector(u);
    TVector right = VectorCrossProduct(direction_.AsVector(), u);
    RepairRight(right);
    TVector d = VectorCrossProduct(u, right);
    NormalizeVector(d);
    direction_.SetVectorSilently(d);
  } else if (sender == &rotation_) {
    const TVector r = rotation_.AsVector();
    ResetAndPitchTurnRoll(r.X, r.Y, r.Z);
  }
  isCalculating_ = false;
  TransformationChanged();
}

// Orbits this object around target at its present distance. The pitch is the angle between the
// absolute up and the target-to-object offset, clamped to between 0.025 and π − 0.025 radians so
// that the object never reaches either pole. The new offset is up turned by the pitch about right,
// then by the turn about up, then scaled to the old distance. A null target leaves the object
// where it is.
void TGLBaseSceneObject::MoveObjectAround(TGLBaseSceneObject* target, float pitchDelta,
                                          float turnDelta) {
  if (!target) return;
  const TVector here = GetAbsolutePosition();
  const TVector there = target->GetAbsolutePosition();
  const TVector t2c{here.X - there.X, here.Y - there.Y, here.Z - there.Z, 0};
  const float dist = VectorLength(t2c);
  TVector n = t2c;
  NormalizeVector(n);
  const TVector absUp = GetAbsoluteUp();
  TVector right = VectorCrossProduct(absUp, n);
  // Directly above or below the target, up × offset vanishes and the X axis is taken as right.
  if (VectorLength(right) < 0.001f)
    right = {1, 0, 0, 0};
  else
    NormalizeVector(right);
  float pitchNow = static_cast<float>(ArcCos(VectorDotProduct3(absUp, n)));
  pitchNow = ClampValue(pitchNow + DegToRadSingle(pitchDelta), 0.025f, 3.1165926f);
  n = absUp;
  RotateVector(n, Affine(right), -pitchNow);
  RotateVector(n, Affine(absUp), -DegToRadSingle(turnDelta));
  ScaleVector(n, dist);
  // here + n - t2c is the target's position plus the new offset.
  TVector newPos{here.X + n.X - t2c.X, here.Y + n.Y - t2c.Y, here.Z + n.Z - t2c.Z, 1};
  // The position is stored relative to the parent, so the absolute result goes back through the
  // parent's inverse; W is then forced back to a point.
  if (parent_) newPos = parent_->AbsoluteToLocal(newPos);
  newPos.W = 1;
  position_.SetAsVector(newPos);
}

// --- matrices ---

void TGLBaseSceneObject::RebuildMatrix() {
  // Rows are left, up and direction, each scaled by its own scale component, then the position.
  // Only this object's absolute flags are set here; TransformationChanged has already marked the
  // children.
  const TVector l = LeftVector(), u = up_.AsVector(), d = direction_.AsVector();
  const TVector s = scale_.AsVector();
  localMatrix_[0] = {l.X * s.X, l.Y * s.X, l.Z * s.X, 0};
  localMatrix_[1] = {u.X * s.Y, u.Y * s.Y, u.Z * s.Y, 0};
  localMatrix_[2] = {d.X * s.Z, d.Y * s.Z, d.Z * s.Z, 0};
  localMatrix_[3] = position_.AsVector();
  changes_ = (changes_ & ~ocTransformation) | ocAbsoluteMatrix | ocInvAbsoluteMatrix;
}

// Rebuilt lazily, only when a transformation has been flagged since the last read.
const TMatrix& TGLBaseSceneObject::LocalMatrix() {
  if (changes_ & ocTransformation) RebuildMatrix();
  return localMatrix_;
}

// For example, rows (2,0,0), (0,3,0), (0,0,4) give scale (2,3,4), up (0,1,0) and direction
// (0,0,1). Row 0 gives only its length, since left is always derived from up and direction. The
// stored angles are left as they were.
void TGLBaseSceneObject::SetMatrix(const TMatrix& m) {
  // The local matrix is rebuilt from the frame when next read (TransformationChanged), so it
  // is not stored here. Each axis's length is its scale and divides it into a unit vector.
  const float lengths[3] = {VectorLength(m[0]), VectorLength(m[1]), VectorLength(m[2])};
  const float invUp = 1.0f / lengths[1], invDirection = 1.0f / lengths[2];
  direction_.SetVectorSilently(
      {m[2].X * invDirection, m[2].Y * invDirection, m[2].Z * invDirection, 0});
  up_.SetVectorSilently({m[1].X * invUp, m[1].Y * invUp, m[1].Z * invUp, 0});
  scale_.SetVectorSilently({lengths[0], lengths[1], lengths[2], 0});
  position_.SetVectorSilently(m[3]);
  TransformationChanged();
}

// Row vectors: local first, then the parent's absolute matrix. A root parent adds nothing. The
// inverse stays stale, because it depends on the new absolute matrix.
void TGLBaseSceneObject::RebuildAbsoluteMatrix() {
  const TMatrix& local = LocalMatrix();
  if (parent_ && !parent_->isRoot_)
    MatrixMultiply(local, *parent_->AbsoluteMatrixAsAddress(), absoluteMatrix_);
  else
    absoluteMatrix_ = local;
  changes_ = (changes_ & ~ocAbsoluteMatrix) | ocInvAbsoluteMatrix;
}

// At unit scale of this object the inverse is built cheaply: the angle-preserving inverse of the
// local matrix, then the parent's inverse, in the reverse order of the forward product. Any other
// scale falls back to a general inversion of the absolute matrix.
const TMatrix* TGLBaseSceneObject::InvAbsoluteMatrixAsAddress() {
  if (changes_ & ocInvAbsoluteMatrix) {
    if (VectorEquals(scale_.AsVector(), {1, 1, 1, 0})) {
      TMatrix invLocal;
      AnglePreservingMatrixInvert(LocalMatrix(), invLocal);
      // A root adds nothing to the absolute matrix, so nothing to its inverse either, even
      // when it has been moved.
      if (parent_ && !parent_->isRoot_)
        MatrixMultiply(*parent_->InvAbsoluteMatrixAsAddress(), invLocal, invAbsoluteMatrix_);
      else
        invAbsoluteMatrix_ = invLocal;
    } else {
      invAbsoluteMatrix_ = *AbsoluteMatrixAsAddress();
      InvertMatrix(invAbsoluteMatrix_);
    }
    changes_ &= ~ocInvAbsoluteMatrix;
  }
  return &invAbsoluteMatrix_;
}

TVector TGLBaseSceneObject::GetAbsolutePosition() { return (*AbsoluteMatrixAsAddress())[3]; }

// Row 2 carries this object's and its ancestors' scales; normalising removes them and leaves a
// unit direction.
TVector TGLBaseSceneObject::GetAbsoluteDirection() {
  TVector v = (*AbsoluteMatrixAsAddress())[2];
  NormalizeVector(v);
  return v;
}

TVector TGLBaseSceneObject::GetAbsoluteUp() {
  TVector v = (*AbsoluteMatrixAsAddress())[1];
  NormalizeVector(v);
  return v;
}

TVector TGLBaseSceneObject::AbsoluteToLocal(const TVector& v) {
  return Times(v, *InvAbsoluteMatrixAsAddress());
}

TVector TGLBaseSceneObject::LocalToAbsolute(const TVector& v) {
  return Times(v, *AbsoluteMatrixAsAddress());
}

// Squared, so that no square root is taken; RenderChildren only compares these values.
float TGLBaseSceneObject::BarycenterSqrDistanceTo(const TVector& p) {
  const TVector c = BarycenterAbsolutePosition();
  const float dx = c.X - p.X, dy = c.Y - p.Y, dz = c.Z - p.Z;
  return dx * dx + dy * dy + dz * dz;
}

// Each child's box is carried into this object's space by its local matrix, which includes the
// child's own scale; this object's scale is left out.
TAABB TGLBaseSceneObject::AxisAlignedBoundingBoxUnscaled() {
  TAABB box;
  SetAABB(box, AxisAlignedDimensionsUnscaled());
  for (int i = 0; i < Count(); ++i) {
    TGLBaseSceneObject* child = Children(i);
    TAABB childBox = child->AxisAlignedBoundingBoxUnscaled();
    AABBTransform(childBox, child->LocalMatrix());
    AddAABB(box, childBox);
  }
  return box;
}

TAABB TGLBaseSceneObject::AxisAlignedBoundingBox() {
  TAABB box = AxisAlignedBoundingBoxUnscaled();
  AABBScale(box, scale_.AsAffineVector());
  return box;
}

// The length of the dimensions vector, the same radius that RayCastIntersect computes by hand.
float TGLBaseSceneObject::BoundingSphereRadius() { return VectorLength(AxisAlignedDimensions()); }

float TGLBaseSceneObject::BoundingSphereRadiusUnscaled() {
  return VectorLength(AxisAlignedDimensionsUnscaled());
}

// The point is brought into local space, where the inverse matrix has removed the scale, then
// rescaled and compared with the dimensions; points on a face count as inside.
bool TGLBaseSceneObject::PointInObject(const TVector& point) {
  const TVector l = AbsoluteToLocal(point);
  const TVector dims = AxisAlignedDimensions();
  const TVector s = scale_.AsVector();
  return std::fabs(l.X * s.X) <= dims.X && std::fabs(l.Y * s.Y) <= dims.Y &&
         std::fabs(l.Z * s.Z) <= dims.Z;
}

bool TGLBaseSceneObject::RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                          TVector* intersectPoint, TVector* intersectNormal) {
  const TVector& centre = (*AbsoluteMatrixAsAddress())[3];
  const TVector dims = AxisAlignedDimensions();
  const float radius = std::sqrt(dims.X * dims.X + dims.Y * dims.Y + dims.Z * dims.Z);
  // Most objects miss any one ray of a scene-wide cast, so the miss is decided here before
  // the sphere test is called: its own first step (RayCastSphereIntersect) on the radius as
  // BoundingSphereRadius takes it, the same operations in the same order, so that this says
  // no exactly where the test would. X, Y and Z go side by side in four lanes; W is carried
  // along and never read.
  const vgdetail::V4 start = vgdetail::Load(rayStart), vector = vgdetail::Load(rayVector),
                     at = vgdetail::Load(centre);
  // With a unit rayVector, proj is how far along the ray the line comes closest to the centre, and
  // d runs from the centre to that closest point.
  const float proj = Sum3(vector * (at - start));
  const vgdetail::V4 d = (start + proj * vector) - at;
  // For example, a sphere of radius 1 at the origin and a ray from (2,0,-10) along (0,0,1) give d
  // = (2,0,0) and 1 - 4 < 0, a miss; starting at (0,0,-10) gives d = 0, and the full test runs.
  if (radius * radius - Sum3(d * d) < 0) return false;
  TVector i1, i2;
  // i1 is the returned hit point, and the normal points from the centre through it.
  if (RayCastSphereIntersect(rayStart, rayVector, centre, radius, i1, i2) <= 0) return false;
  if (intersectPoint) *intersectPoint = i1;
  if (intersectNormal) {
    TVector n{i1.X - centre.X, i1.Y - centre.Y, i1.Z - centre.Z, 0};
    NormalizeVector(n);
    *intersectNormal = n;
  }
  return true;
}

// Builds a ring of 21 points at 0.98 of the radius in the plane perpendicular to SeenFrom. Style 0
// narrows the radius to what is visible from SeenFrom's distance, style 1 uses it as it stands,
// and any other style asserts. The angle step 0.2991993 is 2π/21, so the 21 points close the ring.
std::unique_ptr<TGLSilhouette> TGLBaseSceneObject::GenerateSilhouette(
    const TGLSilhouetteRequest& request) {
  float r = BoundingSphereRadiusUnscaled();
  const TVector& seen = request.SeenFrom;
  if (request.Style == 0)
    r = SphereVisibleRadius(VectorLength(seen), r);
  else if (request.Style != 1)
    WorldAssert("Assertion failure");
  // Any vector perpendicular to seen will do; the Y axis stands in when seen lies along X, where
  // seen × X vanishes.
  TVector a = VectorCrossProduct(seen, {1, 0, 0, 0});
  if (VectorLength(a) < 0.001f) a = VectorCrossProduct(seen, {0, 1, 0, 0});
  TVector b = VectorCrossProduct(seen, a);
  NormalizeVector(a);
  NormalizeVector(b);
  auto s = std::make_unique<TGLSilhouette>();
  const float radius = 0.98f * r;
  for (int i = 0; i < 21; ++i) {
    float sn, cs;
    SinCosSingle(static_cast<float>(i) * 0.2991993f, sn, cs);
    s->Vertices().AddPointXYZ((a.X * sn + b.X * cs) * radius, (a.Y * sn + b.Y * cs) * radius,
                              (a.Z * sn + b.Z * cs) * radius);
    s->Indices().AddPair(i, (i + 1) % 21);
    // The caps fan out from vertex 21, the centre, which is added after the ring.
    if (request.CappingRequired) s->CapIndices().AddTriple(21, i, (i + 1) % 21);
  }
  if (request.CappingRequired) s->Vertices().Add({0, 0, 0, 1});
  return s;
}

// --- tree ---

void TGLBaseSceneObject::AdoptNew(TGLBaseSceneObject* child, bool first) {
  // first puts the child at index 0; otherwise it goes last.
  if (first)
    Insert(0, child);
  else
    AddChild(child);
}

// Makes an instance of the prototype's class, owned by this object's owner, and appends it;
// nothing is copied from the prototype here, which Assign then does.
TGLBaseSceneObject* TGLBaseSceneObject::AddNewChildOfClass(const TGLBaseSceneObject& prototype) {
  TGLBaseSceneObject* child = prototype.NewInstance(Owner());
  AddChild(child);
  return child;
}

void TGLBaseSceneObject::AddChild(TGLBaseSceneObject* child) {
  // One parent at a time: a child still under another one leaves it first.
  if (child->parent_) child->parent_->Detach(child, false);
  if (!children_) children_ = std::make_unique<TPersistentObjectList>();
  children_->Add(child);
  child->parent_ = this;
  // The whole subtree takes this object's scene, and everything in it is told that it entered the
  // scene.
  child->SetScene(scene_);
  if (scene_) child->TellEntered();
  TransformationChanged();
  child->TransformationChanged();
}

void TGLBaseSceneObject::Insert(int index, TGLBaseSceneObject* child) {
  // Unlike AddChild, the subtree's display lists are dropped whenever the scene changes, even from
  // no scene at all.
  if (child->parent_) child->parent_->Detach(child, false);
  if (!children_) children_ = std::make_unique<TPersistentObjectList>();
  children_->Insert(index, child);
  child->parent_ = this;
  if (child->scene_ != scene_) child->DestroyHandles();
  child->SetScene(scene_);
  if (scene_) child->TellEntered();
  child->TransformationChanged();
}

void TGLBaseSceneObject::Remove(TGLBaseSceneObject* child, bool keepChildren) {
  // Ignores a null child or one that belongs to another parent.
  if (!child || child->parent_ != this) return;
  Detach(child, keepChildren);
  // Out of the tree is out of the scene: the scene may go before the removed object does.
  child->SetScene(nullptr);
}

// Expects child to be one of this object's children. The leaving notice goes out first, while the
// child is still in the scene. With keepChildren, the grandchildren are appended here inside one
// update bracket, so that they cause one notification rather than one each.
void TGLBaseSceneObject::Detach(TGLBaseSceneObject* child, bool keepChildren) {
  if (scene_) child->TellLeaving();
  if (child->Owner() == this) RemoveComponent(child);
  children_->Remove(child);
  child->parent_ = nullptr;
  if (keepChildren) {
    BeginUpdate();
    while (child->Count() > 0) child->Children(0)->MoveTo(this);
    EndUpdate();
  } else {
    NotifyChange(this);
  }
}

// Depth first, so that cameras deeper down are gone before their ancestors are looked at.
void TGLBaseSceneObject::DeleteChildCameras() {
  int i = 0;
  while (i < Count()) {
    TGLBaseSceneObject* child = Children(i);
    child->DeleteChildCameras();
    if (!child->IsCamera()) {
      ++i;
      continue;
    }
    // Its children come up here, at the end of the list, with no camera left among them;
    // the next sibling takes its index.
    Remove(child, true);
    delete child;
  }
}

// Every child is told it is leaving before any is deleted, and the children are then deleted from
// the back.
void TGLBaseSceneObject::DeleteChildren() {
  DeleteChildCameras();
  if (!children_) return;
  if (scene_)
    for (int i = 0; i < children_->Count(); ++i) Children(i)->TellLeaving();
  while (children_->Count() > 0) {
    auto* child = static_cast<TGLBaseSceneObject*>(children_->Get(children_->Count() - 1));
    children_->Delete(children_->Count() - 1);
    // With parent_ cleared, the child's destructor does not try to remove itself from this list
    // again.
    child->parent_ = nullptr;
    delete child;  // leaves its owner component, if any, on its way
  }
}

void TGLBaseSceneObject::TellEntered() {
  EnteredScene();
  for (int i = 0; i < Count(); ++i) Children(i)->TellEntered();
}

void TGLBaseSceneObject::TellLeaving() {
  LeavingScene();
  for (int i = 0; i < Count(); ++i) Children(i)->TellLeaving();
}

// With no new parent the object also leaves its scene, dropping its display lists and pick name.
void TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* newParent) {
  if (parent_) parent_->Detach(this, false);
  if (newParent)
    newParent->AddChild(this);
  else
    SetScene(nullptr);
}

// -1 when the object has no parent.
int TGLBaseSceneObject::Index() const {
  return parent_ && parent_->children_
             ? parent_->children_->IndexOf(const_cast<TGLBaseSceneObject*>(this))
             : -1;
}

// The index is clamped: with 3 children, 10 becomes 2 and -1 becomes 0. The scene bracket turns
// the move into one notification.
void TGLBaseSceneObject::SetIndex(int index) {
  if (!parent_) return;
  const int count = parent_->Count();
  index = std::clamp(index, 0, count - 1);
  const int now = Index();
  if (index == now) return;
  if (scene_) scene_->BeginUpdate();
  parent_->children_->Delete(now);
  parent_->children_->Insert(index, this);
  parent_->NotifyChange(this);
  if (scene_) scene_->EndUpdate();
}

// A scene as parent lets the scene adopt the object, another object takes it as a child, and any
// other value leaves it with no parent and no scene.
void TGLBaseSceneObject::SetParentComponent(TComponent* value) {
  if (parent_) parent_->Detach(this, false);
  if (auto* scene = dynamic_cast<TGLWorldBase*>(value)) {
    scene->AdoptStreamedObject(this);
  } else if (auto* object = dynamic_cast<TGLBaseSceneObject*>(value)) {
    object->AddChild(this);
  } else {
    parent_ = nullptr;
    SetScene(nullptr);
  }
}

// Objects directly under a scene's root report the scene, matching what SetParentComponent takes
// for such objects.
TComponent* TGLBaseSceneObject::GetParentComponent() const {
  if (parent_ && parent_->isRoot_) return parent_->scene_;
  return parent_;
}

// Sets the fields directly rather than through SetScene, so no handles are destroyed and no
// children are touched. The root flag keeps this object's matrix out of its descendants' absolute
// matrices.
void TGLBaseSceneObject::BecomeRootOf(TGLWorldBase* scene) {
  scene_ = scene;
  isRoot_ = true;
}

// On leaving a scene, the subtree's display lists and pick names are dropped, since both belong to
// the old scene.
void TGLBaseSceneObject::SetScene(TGLWorldBase* scene) {
  if (scene == scene_) return;
  if (scene_) {
    DestroyHandles();
    scene_->ForgetPickName(this);
  }
  scene_ = scene;
  for (int i = 0; i < Count(); ++i) Children(i)->SetScene(scene);
}

void TGLBaseSceneObject::DestroyHandle() {
  if (listHandle_) listHandle_->DestroyHandle();
}

// Children go first, then this object's own list.
void TGLBaseSceneObject::DestroyHandles() {
  for (int i = 0; i < Count(); ++i) Children(i)->DestroyHandles();
  DestroyHandle();
}

// Copies frame, flags, tag, behaviours and effects, and rebuilds the children as new instances of
// the source's classes, each assigned from its counterpart; this object's own children are deleted
// first, and it joins the source's scene. Other kinds of source go to the base class.
void TGLBaseSceneObject::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TGLBaseSceneObject*>(source);
  if (!src) {
    TGLCoordinatesUpdateAbleComponent::Assign(source);
    return;
  }
  if (src == this) return;
  auto* from = const_cast<TGLBaseSceneObject*>(src);
  DestroyHandles();
  visible_ = src->visible_;
  // The source's local matrix may need rebuilding when read, hence the non-const pointer.
  SetMatrix(from->LocalMatrix());
  showAxes_ = src->showAxes_;
  objectsSorting_ = src->objectsSorting_;
  visibilityCulling_ = src->visibilityCulling_;
  // SetMatrix derives no angles, so the source's angles are copied separately.
  rotation_.SetVectorSilently(src->rotation_.AsVector());
  DeleteChildren();
  SetScene(src->scene_);
  if (scene_) scene_->BeginUpdate();
  for (int i = 0; i < src->Count(); ++i) {
    TGLBaseSceneObject* child = src->Children(i);
    AddNewChildOfClass(*child)->Assign(child);
  }
  if (scene_) scene_->EndUpdate();
  OnProgress = src->OnProgress;
  if (src->behaviours_)
    Behaviours().Assign(src->behaviours_.get());
  else
    behaviours_.reset();
  if (src->effects_)
    Effects().Assign(src->effects_.get());
  else
    effects_.reset();
  SetTag(src->Tag());
  TagFloat = src->TagFloat;
}

// --- notification ---

void TGLBaseSceneObject::MarkAbsoluteStale() {
  constexpr std::uint8_t both = ocAbsoluteMatrix | ocInvAbsoluteMatrix;
  changes_ |= both;
  if (!children_) return;
  for (int i = 0, n = children_->Count(); i < n; ++i) {
    auto* child = static_cast<TGLBaseSceneObject*>(children_->Get(i));
    if ((child->changes_ & both) != both) child->MarkAbsoluteStale();
  }
}

// Returns early while a change is still pending, so several changes before the next rebuild send
// one notification; for example, SetScale twice before LocalMatrix is read notifies once.
void TGLBaseSceneObject::TransformationChanged() {
  if (changes_ & ocTransformation) return;
  changes_ |= ocTransformation;
  MarkAbsoluteStale();
  if (!Loading()) NotifyChange(this);
}

// Flags the display list for recompiling and notifies the first time; an object drawn directly has
// no list, so it notifies on every change.
void TGLBaseSceneObject::StructureChanged() {
  if (!(changes_ & ocStructure)) {
    changes_ |= ocStructure;
    NotifyChange(this);
  } else if (objectStyle_ & osDirectDraw) {
    NotifyChange(this);
  }
}

// Nothing is sent without a scene, within an update bracket or while loading; the scene always
// hears this object as the sender.
void TGLBaseSceneObject::NotifyChange(TObject* sender) {
  if (scene_ && updateCount_ == 0 && !Loading()) scene_->NotifyChange(this);
}

void TGLBaseSceneObject::EndUpdate() {
  if (updateCount_ < 1) WorldAssert("Unbalanced Begin/EndUpdate");
  if (--updateCount_ == 0) NotifyChange(this);
}

// Children are advanced from last to first, then this object's behaviours and effects, then its
// OnProgress handler.
void TGLBaseSceneObject::DoProgress(const TProgressTimes& progressTime) {
  for (int i = Count() - 1; i >= 0; --i) Children(i)->DoProgress(progressTime);
  if (behaviours_) behaviours_->DoProgress(progressTime);
  if (effects_) effects_->DoProgress(progressTime);
  if (OnProgress) OnProgress(this, progressTime.deltaTime, progressTime.newTime);
}

void TGLBaseSceneObject::Loaded() {
  TGLCoordinatesUpdateAbleComponent::Loaded();
  // Streamed data may not carry W, so the position is forced back to a point.
  position_.AsAddress()->W = 1;
  if (behaviours_) behaviours_->Loaded();
  if (effects_) effects_->Loaded();
}

// These setters notify only when the value actually changes.
void TGLBaseSceneObject::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool show) {
  if (show == showAxes_) return;
  showAxes_ = show;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting sorting) {
  if (sorting == objectsSorting_) return;
  objectsSorting_ = sorting;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling culling) {
  if (culling == visibilityCulling_) return;
  visibilityCulling_ = culling;
  NotifyChange(this);
}

// Created on first use, so a caller that only reads the collection still makes an empty one.
TGLBehaviours& TGLBaseSceneObject::Behaviours() {
  if (!behaviours_) behaviours_ = std::make_unique<TGLBehaviours>(this);
  return *behaviours_;
}

TGLObjectEffects& TGLBaseSceneObject::Effects() {
  if (!effects_) effects_ = std::make_unique<TGLObjectEffects>(this);
  return *effects_;
}

// An empty collection counts as none, so DefineProperties then writes nothing for it.
bool TGLBaseSceneObject::HasBehaviours() const { return behaviours_ && behaviours_->Count() > 0; }
bool TGLBaseSceneObject::HasEffects() const { return effects_ && effects_->Count() > 0; }

void TGLBaseSceneObject::DefineProperties(TFiler& filer) {
  TGLCoordinatesUpdateAbleComponent::DefineProperties(filer);
  // The last argument, whether there is anything to write, decides whether the property is
  // written.
  filer.DefineBinaryProperty(
      "BehavioursData", [this](TStream& s) { ReadCollection(this, behaviours_, s); },
      [this](TStream& s) {
        TBinaryWriter w(&s);
        behaviours_->WriteToFiler(w);
      },
      HasBehaviours());
  filer.DefineBinaryProperty(
      "EffectsData", [this](TStream& s) { ReadCollection(this, effects_, s); },
      [this](TStream& s) {
        TBinaryWriter w(&s);
        effects_->WriteToFiler(w);
      },
      HasEffects());
}

// --- rendering ---

bool TGLBaseSceneObject::ListHandleAllocated() const {
  // A list counts only when it exists, has a GL name and no structure change is pending.
  return listHandle_ && listHandle_->Handle() != 0 && !(changes_ & ocStructure);
}

GLuint TGLBaseSceneObject::GetHandle(TRenderContextInfo& rci) {
  if (ListHandleAllocated()) return listHandle_->Handle();
  // Cleared before building, so that the compiled list stands for the structure as it is now.
  changes_ &= ~ocStructure;
  if (!listHandle_) listHandle_ = std::make_unique<TGLListHandle>();
  if (listHandle_->Handle() == 0) {
    listHandle_->AllocateHandle();
    SceneAssert(listHandle_->Handle() != 0, kUnit);
  }
  TGLListCompile compiling(listHandle_->Handle());
  try {
    BuildList(rci);
  } catch (...) {
    changes_ |= ocStructure;  // half compiled: compiled again the next time
    throw;
  }
  return listHandle_->Handle();
}

// Objects drawn directly, and any drawing during amalgamation, run BuildList on the spot instead
// of calling a compiled list.
void TGLBaseSceneObject::DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    if ((objectStyle_ & osDirectDraw) || rci.amalgamating)
      BuildList(rci);
    else
      glCallList(GetHandle(rci));
  }
  if (renderChildren) RenderChildren(0, Count() - 1, rci);
}

// Object-based culling can skip only this object and still draws its children; hierarchical
// culling skips the children with it. Objects styled to ignore culling are always drawn.
void TGLBaseSceneObject::Render(TRenderContextInfo& rci) {
  bool renderSelf = true;
  bool renderChildren = Count() > 0;
  const bool cullable = !(objectStyle_ & osNoVisibilityCulling);
  switch (rci.visibilityCulling) {
    case vcInherited:
    case vcNone:
      break;
    case vcObjectBased:
      if (cullable)
        renderSelf =
            !IsVolumeClippedVector(GetAbsolutePosition(), BoundingSphereRadius(), rci.rcci.frustum);
      break;
    case vcHierarchical:
      if (cullable) {
        // The box in world space: the unscaled box through the absolute matrix (which scales).
        TAABB box = AxisAlignedBoundingBoxUnscaled();
        AABBTransform(box, *AbsoluteMatrixAsAddress());
        renderSelf = !IsBoxClipped(box.min, box.max, rci.rcci.frustum);
      }
      renderChildren = renderChildren && renderSelf;
      break;
    default:
      WorldAssert("Unknown visibility culling option");
  }
  if (!renderSelf && !renderChildren) return;

  // Popped on every way out, also when a drawing below throws (a texture that fails to load
  // every frame would otherwise fill the stack).
  TGLModelViewPush pushed;
  glMultMatrixf(&LocalMatrix()[0].X);
  const bool picking = rci.drawState == dsPicking;
  std::optional<TGLNamePush> pushedName;
  if (picking) {
    // Without a scene the object is picked as 0. A proxy sub-object pushes its name, popped when
    // pushedName goes, instead of replacing the top of the name stack.
    const GLuint name = scene_ ? scene_->PickName(this) : 0;
    if (rci.proxySubObject)
      pushedName.emplace(name);
    else
      glLoadName(name);
  }
  const bool ignoreDepth = (objectStyle_ & osIgnoreDepthBuffer) != 0;
  auto renderBody = [&] {
    if (ignoreDepth) {
      EnableState(rci, stDepthTest, false);
      DoRender(rci, true, renderChildren);
      EnableState(rci, stDepthTest, true);
    } else {
      DoRender(rci, true, renderChildren);
    }
    if ((objectStyle_ & osResetsStateCache) && rci.GLStates) rci.GLStates->ResetAll();
  };
  // Here only the children are drawn, and the depth test is turned back on when the buffer asks
  // for it.
  if (!renderSelf) {
    DoRender(rci, false, renderChildren);
    if (ignoreDepth && rci.bufferDepthTest) EnableState(rci, stDepthTest, true);
  } else {
    // A 0xCCCC stipple, with half-axes as long as the camera's depth of view.
    if (showAxes_) DrawAxes(rci, 0xCCCC, rci.cameraDepthOfView);
    if (!effects_ || effects_->Count() == 0) {
      renderBody();
    } else {
      {
        // Pre-effects run in their own matrix push, so that their transforms do not move the body.
        TGLModelViewPush preEffects;
        effects_->RenderPreEffects(rci);
      }
      TGLModelViewPush body;
      renderBody();
      effects_->RenderPostEffects(rci.afterEffects, rci);
    }
  }
}

// A single child skips sorting. The culling and sorting overrides taken from this object are
// restored on every way out, the assertion included.
void TGLBaseSceneObject::RenderChildren(int firstIndex, int lastIndex, TRenderContextInfo& rci) {
  if (Count() == 0 || firstIndex > lastIndex) return;
  const TGLVisibilityCulling savedCulling = rci.visibilityCulling;
  if (visibilityCulling_ != vcInherited) rci.visibilityCulling = visibilityCulling_;
  if (firstIndex == lastIndex) {
    TGLBaseSceneObject* child = Children(firstIndex);
    if (child && child->Visible()) child->Render(rci);
    rci.visibilityCulling = savedCulling;
    return;
  }
  const TGLObjectsSorting savedSorting = rci.objectsSorting;
  if (objectsSorting_ != osInherited) rci.objectsSorting = objectsSorting_;
  // lastIndex is clamped to the last child.
  const int last = std::min(lastIndex, Count() - 1);
  switch (rci.objectsSorting) {
    case osNone:
      for (int i = firstIndex; i <= last; ++i)
        if (Children(i)->Visible()) Children(i)->Render(rci);
      break;
    case osRenderFarthestFirst:
    case osRenderBlendedLast:
    case osRenderNearestFirst: {
      // Keys compared as floats: the nearest-first keys are negative.
      std::vector<std::pair<float, TGLBaseSceneObject*>> keyed;
      keyed.reserve(static_cast<std::size_t>(last + 1));
      for (int i = firstIndex; i <= last; ++i) {
        TGLBaseSceneObject* child = Children(i);
        if (!child->Visible()) continue;
        const float d2 = child->BarycenterSqrDistanceTo(rci.cameraPosition);
        switch (rci.objectsSorting) {
          case osRenderFarthestFirst:
            keyed.emplace_back(1 + d2, child);
            break;
          case osRenderBlendedLast:
            if (child->Blended())
              keyed.emplace_back(1 + d2, child);
            else
              child->Render(rci);
            break;
          default:
            keyed.emplace_back(-1 - d2, child);
            break;
        }
      }
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto it = keyed.rbegin(); it != keyed.rend(); ++it) it->second->Render(rci);
      break;
    }
    default:
      rci.objectsSorting = savedSorting;
      rci.visibilityCulling = savedCulling;
      WorldAssert("Assertion failure");
  }
  rci.objectsSorting = savedSorting;
  rci.visibilityCulling = savedCulling;
}

// Draws six half-axes from the origin: negative halves at half intensity, positive halves at full
// colour. The attribute push restores the lighting, enable and line state afterwards, and blending
// is switched on only when rci allows blending requests.
void TGLBaseSceneObject::DrawAxes(TRenderContextInfo& rci, GLushort pattern, float length) {
  TGLAttribPush pushed(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_STIPPLE);
  if (!rci.ignoreBlendingRequests) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glLineWidth(1);
  glLineStipple(1, pattern);
  struct Axis {
    float colour[3];
    float direction[3];
  };
  static const Axis axes[6] = {{{0.5f, 0, 0}, {-1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}},
                               {{0, 0.5f, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 1, 0}},
                               {{0, 0, 0.5f}, {0, 0, -1}}, {{0, 0, 1}, {0, 0, 1}}};
  glBegin(GL_LINES);
  for (const Axis& a : axes) {
    glColor3fv(a.colour);
    glVertex3f(0, 0, 0);
    glVertex3f(a.direction[0] * length, a.direction[1] * length, a.direction[2] * length);
  }
  glEnd();
}

}  // namespace kv::scene
