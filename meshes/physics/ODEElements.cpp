// Collision elements: geometry, placement, mass, outlines and streams.
#include "meshes/physics/ODEElements.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "scene/GLMatrixScope.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The plane's class is registered with this as its canAddTo test: it holds only for a collection
// whose owner is a TGLODEStatic.
bool InStatic(const TXCollection& collection) {
  return dynamic_cast<TGLODEStatic*>(collection.GetOwner()) != nullptr;
}

template <typename T>
const TXCollectionItemClass& ElementClass(const char* name, const TXCollectionItemClass& parent,
                                          const char* friendly, const char* description,
                                          const char* category,
                                          bool (*canAddTo)(const TXCollection&) = nullptr) {
  // Built once per element type, on the first call: the class record is a function-local static,
  // so the arguments of later calls do not change it.
  static const TXCollectionItemClass cls = [&] {
    TXCollectionItemClass c = MakeXClass<T>(name, parent, friendly, false, canAddTo);
    c.FriendlyDescription = description;
    c.ItemCategory = category;
    return c;
  }();
  return cls;
}

// All four parts are checked, W included.
bool FiniteVector(const TVector& v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z) && std::isfinite(v.W);
}

// The stream's counterpart of CheckSize: a zero, negative, infinite or NaN size stops the read
// with EODEError before the caller has stored anything.
float ReadSize(TVirtualReader& reader, const char* what) {
  const float v = static_cast<float>(reader.ReadFloat());
  if (!std::isfinite(v) || v <= 0)
    throw EODEError(std::string(what) + " must be finite and positive");
  return v;
}

}  // namespace

// --- collection ---

TODEElements::~TODEElements() {
  // Every element gives back its engine handles while the items still exist; Clear then empties
  // the collection.
  Finalize();
  Clear();
}

const TXCollectionItemClass& TODEElements::ItemsClass() const { return TODEElementBase::XClass(); }

// Only element classes pass: the type test runs before the collection's own checks.
bool TODEElements::CanAdd(const TXCollectionItemClass& itemClass) const {
  return itemClass.InheritsFrom(TODEElementBase::XClass()) && TXCollection::CanAdd(itemClass);
}

// Each element decides for itself whether it can create geometry now; one that cannot stays
// uninitialised and the loop goes on to the next.
void TODEElements::Initialize() {
  for (int i = 0; i < Count(); ++i) static_cast<TODEElementBase*>(Items(i))->Initialize();
}

void TODEElements::Finalize() {
  for (int i = 0; i < Count(); ++i) static_cast<TODEElementBase*>(Items(i))->Finalize();
}

void TODEElements::Render(TRenderContextInfo& rci) {
  for (int i = 0; i < Count(); ++i) static_cast<TODEElementBase*>(Items(i))->Render(rci);
}

// --- base ---

const TXCollectionItemClass& TODEElementBase::XClass() {
  static const TXCollectionItemClass cls{
      "TODEElementBase", &TXCollectionItem::XClass(), nullptr, {}, {}, {}, false, nullptr};
  return cls;
}

// Position starts at the origin, Direction along +Z and Up along +Y. Each coordinate's change
// handler routes to CoordinateChanged, and the matrix is built at once, so localMatrix_ holds the
// identity frame before any change.
TODEElementBase::TODEElementBase()
    : position_(std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 1}, csPoint)),
      direction_(std::make_unique<TGLCoordinates>(this, TVector{0, 0, 1, 0}, csVector)),
      up_(std::make_unique<TGLCoordinates>(this, TVector{0, 1, 0, 0}, csVector)) {
  for (TGLCoordinates* c : {position_.get(), direction_.get(), up_.get()})
    c->OnNotifyChange = [this](TObject* sender) {
      CoordinateChanged(static_cast<TGLCoordinates*>(sender));
    };
  RebuildMatrix();
}

TODEElementBase::~TODEElementBase() {
  // Each kind's destructor has finalised; this catches the base's own handles.
  if (initialized_) TODEElementBase::Finalize();
}

// The element's collection is owned by its behaviour. The result is nil when the element is in no
// collection or the collection's owner is not a physics behaviour.
TGLODEBehaviour* TODEElementBase::Behaviour() const {
  return Owner() ? dynamic_cast<TGLODEBehaviour*>(Owner()->GetOwner()) : nullptr;
}

TGLODEManager* TODEElementBase::Manager() const {
  TGLODEBehaviour* b = Behaviour();
  return b ? b->Manager() : nullptr;
}

bool TODEElementBase::Dynamic() const { return dynamic_cast<TGLODEDynamic*>(Behaviour()); }

// Nil without a manager; the engine calls that depend on it then do nothing.
OdeLibrary* TODEElementBase::Lib() const {
  TGLODEManager* m = Manager();
  return m ? &m->Library() : nullptr;
}

// Used by every size setter before storing: zero, negative, infinite and NaN values raise
// EODEError and leave the size as it was.
void TODEElementBase::CheckSize(float value, const char* what) {
  if (!std::isfinite(value) || value <= 0)
    throw EODEError(std::string(what) + " must be finite and positive");
}

// Zero density is accepted: CalculateMass then leaves the element's mass record zero, so it adds
// nothing to its body's mass.
void TODEElementBase::SetDensity(float value) {
  if (!std::isfinite(value) || value < 0)
    throw EODEError("Density must be finite and not negative");
  density_ = value;
  ODERebuild();
}

// Rows are right (Up × Direction), Up, Direction and the position with W 1, in row-vector form.
// With the defaults Up (0,1,0) and Direction (0,0,1), Up × Direction gives (1,0,0) and the matrix
// is the identity.
void TODEElementBase::RebuildMatrix() {
  const TVector& up = up_->AsVector();
  const TVector& dir = direction_->AsVector();
  localMatrix_[0] = VectorCrossProduct(up, dir);
  localMatrix_[1] = {up.X, up.Y, up.Z, 0};
  localMatrix_[2] = {dir.X, dir.Y, dir.Z, 0};
  localMatrix_[3] = position_->AsVector();
  localMatrix_[3].W = 1;
}

// Keeps the frame finite and orthonormal after any coordinate change. A non-finite value is put
// back to the last good one before EODEError, so the element never holds it. A changed Direction
// or Up is normalised (a zero one becomes its default), and the other vector is rebuilt
// perpendicular to it; the matrix and engine geometry follow.
void TODEElementBase::CoordinateChanged(TGLCoordinates* sender) {
  // Set while this handler writes vectors itself, so a notification from those writes does not
  // start it again.
  if (isCalculating_) return;
  if (sender == position_.get()) {
    if (!FiniteVector(sender->AsVector())) {
      sender->SetVectorSilently(lastPosition_);
      throw EODEError("Position must be finite");
    }
    lastPosition_ = sender->AsVector();
  } else {
    const bool isDirection = sender == direction_.get();
    if (!FiniteVector(sender->AsVector())) {
      sender->SetVectorSilently(isDirection ? lastDirection_ : lastUp_);
      throw EODEError(isDirection ? "Direction must be finite" : "Up must be finite");
    }
    isCalculating_ = true;
    TVector v = sender->AsVector();
    v.W = 0;
    if (!NormalizeDirection(v)) v = isDirection ? TVector{0, 0, 1, 0} : TVector{0, 1, 0, 0};
    sender->SetVectorSilently(v);
    // The other vector of the pair only gives a side: taken at unit length, so that the
    // products below stay finite whatever it holds.
    TVector other = (isDirection ? up_ : direction_)->AsVector();
    if (!NormalizeDirection(other)) other = isDirection ? TVector{0, 1, 0, 0} : TVector{0, 0, 1, 0};
    const TVector dir = isDirection ? v : other, up = isDirection ? other : v;
    TVector right = VectorCrossProduct(dir, up);
    // When Direction and Up are parallel (or nearly so) they give no side, so a side is taken from
    // Z × Up, or from X × Up when Up lies on Z. Example: Direction set to (0,1,0) with Up (0,1,0)
    // gives a zero cross product; Z × Up = (-1,0,0), and Up becomes right × Direction = (0,0,-1).
    if (VectorLength(right) < 1e-5f) {
      right = VectorCrossProduct(TVector{0, 0, 1, 0}, up);
      if (VectorLength(right) < 1e-5f) right = VectorCrossProduct(TVector{1, 0, 0, 0}, up);
    }
    // Only the vector not set is rebuilt, so the one the caller set keeps its normalised value.
    if (isDirection) {
      TVector u = VectorCrossProduct(right, dir);
      NormalizeVector(u);
      up_->SetVectorSilently(u);
    } else {
      TVector d = VectorCrossProduct(up, right);
      NormalizeVector(d);
      direction_->SetVectorSilently(d);
    }
    isCalculating_ = false;
    // The repaired pair becomes the fallback for the next non-finite write.
    lastDirection_ = direction_->AsVector();
    lastUp_ = up_->AsVector();
  }
  RebuildMatrix();
  ODERebuild();
}

// Creates the engine geometry once the element can have it. That needs a manager with a space, a
// body for a dynamic behaviour, and a geometry from CreateGeom (nil from a cone without engine
// support or from an unsound mesh). Otherwise it returns with initialized_ false and can be called
// again later.
void TODEElementBase::Initialize() {
  if (initialized_) return;
  TGLODEManager* m = Manager();
  if (!m || !m->Space()) return;
  auto* dyn = dynamic_cast<TGLODEDynamic*>(Behaviour());
  if (dyn && !dyn->Body()) return;
  geom_ = CreateGeom();
  if (!geom_) return;
  OdeLibrary& e = m->Library();
  TGLBaseSceneObject* obj = Behaviour()->OwnerObject();
  // A dynamic element's geometry sits in a geometry transform fixed to the body, so localMatrix_
  // is its offset in the body frame. Cleanup 0 keeps the transform from destroying the inner
  // geometry, which Finalize destroys itself. The transform is what lies in the space, so it
  // carries the behaviour as its data.
  if (dyn) {
    geomTransform_ = e.dCreateGeomTransform(m->Space());
    e.dGeomSetBody(geomTransform_, dyn->Body());
    e.dGeomTransformSetCleanup(geomTransform_, 0);
    e.dGeomTransformSetGeom(geomTransform_, geom_);
    e.dGeomSetData(geomTransform_, Behaviour());
    AlignGeomElementToMatrix(localMatrix_);
  } else {
    // A static element's geometry goes straight into the space with the behaviour as its data. It
    // is placed in world terms as the local matrix times the object's absolute matrix (row
    // vectors: the local frame applies first); with no object, the local frame is the world one.
    e.dSpaceAdd(m->Space(), geom_);
    e.dGeomSetData(geom_, Behaviour());
    TMatrix abs = obj ? obj->GetAbsoluteMatrix() : IdentityHmgMatrix;
    TMatrix placed;
    MatrixMultiply(localMatrix_, abs, placed);
    AlignGeomElementToMatrix(placed);
  }
  initialized_ = true;
}

// The transform is destroyed before the inner geometry, then both handles are forgotten; without a
// library (no manager) they are only dropped. A second call destroys nothing.
void TODEElementBase::Finalize() {
  OdeLibrary* e = Lib();
  if (e) {
    if (geomTransform_) e->dGeomDestroy(geomTransform_);
    if (geom_) e->dGeomDestroy(geom_);
  }
  geomTransform_ = nullptr;
  geom_ = nullptr;
  initialized_ = false;
}

// Places the geometry by a frame's position and rotation. Rows 0 to 2 are scaled to unit length so
// that a scaled object matrix is handed over as a rotation; a frame that is still not finite
// leaves the geometry where it was.
void TODEElementBase::AlignGeomElementToMatrix(const TMatrix& m) {
  OdeLibrary* e = Lib();
  if (!e || !geom_) return;
  TMatrix r = m;
  // The engine takes rotations only: a scale in the frame is not handed over.
  for (int i = 0; i < 3; ++i)
    if (VectorLength(r[i]) > 0) NormalizeVector(r[i]);
  if (!IsFiniteMatrix(r)) return;
  e->dGeomSetPosition(geom_, r[3].X, r[3].Y, r[3].Z);
  ode::dReal rot[12];
  MatrixToODERotation(r, rot);
  e->dGeomSetRotation(geom_, rot);
}

// Gives the element's own mass in the body frame: the shape's mass about its centre from FillMass,
// rotated by the local frame and moved to Position. Without a library the result is an empty
// record; with zero density the record stays zero.
ode::dMass TODEElementBase::CalculateMass() {
  OdeLibrary* e = Lib();
  if (!e) return {};
  e->dMassSetZero(&mass_);
  if (density_ > 0) FillMass(mass_);
  // The engine checks (and complains of) a record before moving it: an empty one stays put.
  if (!(mass_.mass > 0)) return mass_;
  ode::dReal rot[12];
  MatrixToODERotation(localMatrix_, rot);
  e->dMassRotate(&mass_, rot);
  const TVector& p = position_->AsVector();
  e->dMassTranslate(&mass_, p.X, p.Y, p.Z);
  return mass_;
}

// Pushes a change to the engine only when geometry exists: the sizes first, then the placement. A
// dynamic element recomputes its body's whole mass (which sums every element) and re-aligns its
// offset in the body frame; a static one is re-placed from the object's current matrix. The render
// point is then asked to redraw.
void TODEElementBase::ODERebuild() {
  if (!initialized_) return;
  PushSizes();
  if (auto* dyn = dynamic_cast<TGLODEDynamic*>(Behaviour())) {
    dyn->CalculateMass();
    AlignGeomElementToMatrix(localMatrix_);
  } else {
    TGLBaseSceneObject* obj = Behaviour() ? Behaviour()->OwnerObject() : nullptr;
    TMatrix abs = obj ? obj->GetAbsoluteMatrix() : IdentityHmgMatrix;
    TMatrix placed;
    MatrixMultiply(localMatrix_, abs, placed);
    AlignGeomElementToMatrix(placed);
  }
  if (TGLODEManager* m = Manager()) m->NotifyChange();
}

// Copies the frame and its fallbacks silently, so no CoordinateChanged runs on half-copied data;
// the matrix is rebuilt once at the end.
void TODEElementBase::AssignBase(const TODEElementBase& s) {
  TXCollectionItem::Assign(&s);
  density_ = s.density_;
  position_->SetVectorSilently(s.position_->AsVector());
  direction_->SetVectorSilently(s.direction_->AsVector());
  up_->SetVectorSilently(s.up_->AsVector());
  lastPosition_ = s.lastPosition_;
  lastDirection_ = s.lastDirection_;
  lastUp_ = s.lastUp_;
  RebuildMatrix();
}

// Each kind's Assign copies its sizes before calling this, so the ODERebuild here pushes the new
// sizes together with the new frame. A source that is not an element goes to the collection item's
// Assign only.
void TODEElementBase::Assign(const TPersistent* source) {
  if (const auto* s = dynamic_cast<const TODEElementBase*>(source)) {
    AssignBase(*s);
    ODERebuild();
    return;
  }
  TXCollectionItem::Assign(source);
}

// Writes the collection item data, version 0, Position, Direction, Up and Density; ReadBaseData
// reads them in the same order.
void TODEElementBase::WriteToFiler(TVirtualWriter& writer) const {
  TXCollectionItem::WriteToFiler(writer);
  writer.WriteInteger(0);
  position_->WriteData(writer);
  direction_->WriteData(writer);
  up_->WriteData(writer);
  writer.WriteFloat(density_);
}

// Reads the base part of an element's stream into data without touching the element. It takes the
// collection item's version (0) and name, this part's version, the three coordinates (into free
// copies seeded with the current values) and the density. Non-finite coordinates, or a negative or
// non-finite density, raise EODEError, so a failed read leaves the element as it was.
void TODEElementBase::ReadBaseData(TVirtualReader& reader, TBaseData& data) {
  SceneAssert(reader.ReadInteger() == 0, "XCollection");
  data.name = reader.ReadString();
  ODEAssertVersion(reader.ReadInteger() == 0);
  TGLCoordinates p(nullptr, position_->AsVector(), csPoint);
  TGLCoordinates d(nullptr, direction_->AsVector(), csVector);
  TGLCoordinates u(nullptr, up_->AsVector(), csVector);
  p.ReadData(reader);
  d.ReadData(reader);
  u.ReadData(reader);
  data.density = static_cast<float>(reader.ReadFloat());
  if (!FiniteVector(p.AsVector()) || !FiniteVector(d.AsVector()) || !FiniteVector(u.AsVector()))
    throw EODEError("An element's frame must be finite");
  if (!std::isfinite(data.density) || data.density < 0)
    throw EODEError("Density must be finite and not negative");
  data.position = p.AsVector();
  data.direction = d.AsVector();
  data.up = u.AsVector();
}

// Stores what ReadBaseData checked. An orthonormal frame (lengths and dot product within 1e-4) is
// taken as read. Any other goes through CoordinateChanged as a Direction change: a stored
// Direction (0,0,2) becomes (0,0,1), and Up is rebuilt perpendicular to it. Either way the engine
// geometry follows.
void TODEElementBase::CommitBaseData(const TBaseData& data) {
  SetName(data.name);
  density_ = data.density;
  position_->SetVectorSilently(data.position);
  lastPosition_ = data.position;
  up_->SetVectorSilently(data.up);
  direction_->SetVectorSilently(data.direction);
  const TVector& d = data.direction;
  const TVector& u = data.up;
  const bool orthonormal = std::fabs(VectorLength(d) - 1) < 1e-4f &&
                           std::fabs(VectorLength(u) - 1) < 1e-4f &&
                           std::fabs(VectorDotProduct3(d, u)) < 1e-4f;
  if (orthonormal) {
    lastDirection_ = d;
    lastUp_ = u;
    RebuildMatrix();
    ODERebuild();
  } else {
    // As if Direction had been set: the frame is repaired, then the matrix rebuilt.
    CoordinateChanged(direction_.get());
  }
}

void TODEElementBase::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  CommitBaseData(data);
}

// Multiplies the local frame onto the current model-view matrix for the drawing. The rows of
// localMatrix_, laid out one after another, form the column-major matrix GL takes.
template <typename F>
void TODEElementBase::InLocalFrame(F&& draw) {
  TGLModelViewPush pushed;
  glMultMatrixf(&localMatrix_.Rows[0].X);
  draw();
}

// --- box ---

const TXCollectionItemClass& TODEElementBox::XClass() {
  return ElementClass<TODEElementBox>("TODEElementBox", TODEElementBase::XClass(), "Box",
                                      "The ODE box element implementation", "Primitives");
}

void TODEElementBox::Assign(const TPersistent* source) {
  if (const auto* s = dynamic_cast<const TODEElementBox*>(source)) {
    w_ = s->w_;
    h_ = s->h_;
    d_ = s->d_;
  }
  TODEElementBase::Assign(source);
}

// While geometry exists, the getters report the engine's lengths. The array has four slots because
// the engine writes a four-element vector.
void TODEElementBox::Refresh() {
  if (!geom_) return;
  ode::dReal l[4];
  Lib()->dGeomBoxGetLengths(geom_, l);
  w_ = float(l[0]);
  h_ = float(l[1]);
  d_ = float(l[2]);
}

float TODEElementBox::BoxWidth() {
  Refresh();
  return w_;
}
float TODEElementBox::BoxHeight() {
  Refresh();
  return h_;
}
float TODEElementBox::BoxDepth() {
  Refresh();
  return d_;
}

// Each setter checks the value, stores it, then pushes it through ODERebuild, which acts only once
// geometry exists.
void TODEElementBox::SetBoxWidth(float v) {
  CheckSize(v, "BoxWidth");
  w_ = v;
  ODERebuild();
}
void TODEElementBox::SetBoxHeight(float v) {
  CheckSize(v, "BoxHeight");
  h_ = v;
  ODERebuild();
}
void TODEElementBox::SetBoxDepth(float v) {
  CheckSize(v, "BoxDepth");
  d_ = v;
  ODERebuild();
}

// Created outside any space; Initialize puts it in a transform or in the manager's space.
ode::dGeomID TODEElementBox::CreateGeom() { return Lib()->dCreateBox(nullptr, w_, h_, d_); }
void TODEElementBox::FillMass(ode::dMass& m) { Lib()->dMassSetBox(&m, density_, w_, h_, d_); }
void TODEElementBox::PushSizes() {
  if (geom_) Lib()->dGeomBoxSetLengths(geom_, w_, h_, d_);
}

// Draws twelve edges: a loop of four at each end of the X axis, then the four edges along X that
// join them.
void TODEElementBox::Render(TRenderContextInfo&) {
  InLocalFrame([&] {
    const float x = w_ / 2, y = h_ / 2, z = d_ / 2;
    for (float sx : {-x, x}) {
      glBegin(GL_LINE_LOOP);
      glVertex3f(sx, -y, -z);
      glVertex3f(sx, y, -z);
      glVertex3f(sx, y, z);
      glVertex3f(sx, -y, z);
      glEnd();
    }
    glBegin(GL_LINES);
    for (float sy : {-y, y})
      for (float sz : {-z, z}) {
        glVertex3f(-x, sy, sz);
        glVertex3f(x, sy, sz);
      }
    glEnd();
  });
}

void TODEElementBox::WriteToFiler(TVirtualWriter& writer) const {
  TODEElementBase::WriteToFiler(writer);
  writer.WriteInteger(0);
  writer.WriteFloat(w_);
  writer.WriteFloat(h_);
  writer.WriteFloat(d_);
}

// All three sizes are checked before any is stored; CommitBaseData then pushes the new sizes to
// any existing geometry.
void TODEElementBox::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  const float w = ReadSize(reader, "BoxWidth");
  const float h = ReadSize(reader, "BoxHeight");
  const float d = ReadSize(reader, "BoxDepth");
  w_ = w;
  h_ = h;
  d_ = d;
  CommitBaseData(data);
}

// --- sphere ---

const TXCollectionItemClass& TODEElementSphere::XClass() {
  return ElementClass<TODEElementSphere>("TODEElementSphere", TODEElementBase::XClass(), "Sphere",
                                         "The ODE sphere element implementation", "Primitives");
}

void TODEElementSphere::Assign(const TPersistent* source) {
  if (const auto* s = dynamic_cast<const TODEElementSphere*>(source)) radius_ = s->radius_;
  TODEElementBase::Assign(source);
}

// With geometry, the radius is read back from the engine first.
float TODEElementSphere::Radius() {
  if (geom_) radius_ = float(Lib()->dGeomSphereGetRadius(geom_));
  return radius_;
}

void TODEElementSphere::SetRadius(float v) {
  CheckSize(v, "Radius");
  radius_ = v;
  ODERebuild();
}

ode::dGeomID TODEElementSphere::CreateGeom() { return Lib()->dCreateSphere(nullptr, radius_); }
void TODEElementSphere::FillMass(ode::dMass& m) { Lib()->dMassSetSphere(&m, density_, radius_); }
void TODEElementSphere::PushSizes() {
  if (geom_) Lib()->dGeomSphereSetRadius(geom_, radius_);
}

// Draws a wire sphere of unit radius scaled to Radius. j from 0 to 15 gives latitudes from 90 down
// to -90 degrees in steps of 12, and each circle has 17 points, the last closing it. The second
// pass swaps X and Y, drawing the circles about the X axis instead of Y.
void TODEElementSphere::Render(TRenderContextInfo&) {
  InLocalFrame([&] {
    TGLModelViewPush scaled;
    glScalef(radius_, radius_, radius_);
    // Sixteen circles of latitude from pole to pole, then the same with the axes swapped.
    for (int pass = 0; pass < 2; ++pass) {
      for (int j = 0; j < 16; ++j) {
        const float lat = (90.0f - j * 180.0f / 15) * kPi / 180;
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i <= 16; ++i) {
          const float lon = i * 2 * kPi / 16;
          const float a = std::cos(lat) * std::cos(lon), b = std::sin(lat),
                      c = std::cos(lat) * std::sin(lon);
          if (pass == 0)
            glVertex3f(a, b, c);
          else
            glVertex3f(b, a, c);
        }
        glEnd();
      }
    }
  });
}

void TODEElementSphere::WriteToFiler(TVirtualWriter& writer) const {
  TODEElementBase::WriteToFiler(writer);
  writer.WriteInteger(0);
  writer.WriteFloat(radius_);
}

// A bad radius raises before radius_ is written.
void TODEElementSphere::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  radius_ = ReadSize(reader, "Radius");
  CommitBaseData(data);
}

// --- capsule, cylinder, cone ---

const TXCollectionItemClass& TODEElementRound::XClass() {
  static const TXCollectionItemClass cls{
      "TODEElementRound", &TODEElementBase::XClass(), nullptr, {}, {}, {}, false, nullptr};
  return cls;
}

void TODEElementRound::Assign(const TPersistent* source) {
  if (const auto* s = dynamic_cast<const TODEElementRound*>(source)) {
    radius_ = s->radius_;
    length_ = s->length_;
  }
  TODEElementBase::Assign(source);
}

// With geometry, radius and length are read back together from the engine through the kind's
// GetParams; Length calls this to refresh both.
float TODEElementRound::Radius() {
  if (geom_) {
    ode::dReal r = radius_, l = length_;
    GetParams(&r, &l);
    radius_ = float(r);
    length_ = float(l);
  }
  return radius_;
}

float TODEElementRound::Length() {
  Radius();
  return length_;
}

void TODEElementRound::SetRadius(float v) {
  CheckSize(v, "Radius");
  radius_ = v;
  ODERebuild();
}

void TODEElementRound::SetLength(float v) {
  CheckSize(v, "Length");
  length_ = v;
  ODERebuild();
}

// Draws a wire outline shared by the round kinds, along local Z from -Length/2 to +Length/2.
void TODEElementRound::Render(TRenderContextInfo&) {
  InLocalFrame([&] {
    const float r = radius_, l = length_;
    auto ringRadius = [&](float z) {
      // The cone narrows to its tip at +length/2.
      return dynamic_cast<TODEElementCone*>(this) ? r * (0.5f - z / l) : r;
    };
    // Eight rings of sixteen points, length/7 apart.
    for (int k = 0; k < 8; ++k) {
      // k from 0 to 7 spaces the rings evenly from -l/2 to +l/2. For a cone with l 2, the ring at
      // z 0 has radius r(0.5 - 0) = r/2, and the ring at z 1 has radius 0.
      const float z = -l / 2 + k * l / 7;
      const float rr = ringRadius(z);
      glBegin(GL_LINE_LOOP);
      for (int i = 0; i < 16; ++i) {
        const float a = i * 2 * kPi / 16;
        glVertex3f(rr * std::cos(a), rr * std::sin(a), z);
      }
      glEnd();
    }
    // Eight pairs of side lines, and the end profiles, turned 360/16 degrees each.
    glBegin(GL_LINES);
    for (int i = 0; i < 8; ++i) {
      const float a = i * 2 * kPi / 16;
      for (float s : {1.0f, -1.0f}) {
        glVertex3f(s * ringRadius(-l / 2) * std::cos(a), s * ringRadius(-l / 2) * std::sin(a),
                   -l / 2);
        glVertex3f(s * ringRadius(l / 2) * std::cos(a), s * ringRadius(l / 2) * std::sin(a), l / 2);
      }
    }
    glEnd();
    // When HalfCircleEnds holds, a half-circle arches over each end. t from 0 to pi sweeps x = r
    // cos t across the end, while z rises from l/2 to l/2 + r at the middle.
    if (HalfCircleEnds()) {
      for (int i = 0; i < 8; ++i) {
        const float a = i * 2 * kPi / 16;
        for (float end : {-1.0f, 1.0f}) {
          glBegin(GL_LINE_STRIP);
          for (int k = 0; k <= 16; ++k) {
            const float t = k * kPi / 16;
            const float x = r * std::cos(t);
            glVertex3f(x * std::cos(a), x * std::sin(a), end * (l / 2 + r * std::sin(t)));
          }
          glEnd();
        }
      }
    }
  });
}

void TODEElementRound::WriteToFiler(TVirtualWriter& writer) const {
  TODEElementBase::WriteToFiler(writer);
  writer.WriteInteger(0);
  writer.WriteFloat(radius_);
  writer.WriteFloat(length_);
}

void TODEElementRound::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  const float r = ReadSize(reader, "Radius");
  const float l = ReadSize(reader, "Length");
  radius_ = r;
  length_ = l;
  CommitBaseData(data);
}

const TXCollectionItemClass& TODEElementCapsule::XClass() {
  return ElementClass<TODEElementCapsule>(
      "TODEElementCapsule", TODEElementRound::XClass(), "Capsule",
      "The ODE capped cylinder element implementation", "Primitives");
}
ode::dGeomID TODEElementCapsule::CreateGeom() {
  return Lib()->dCreateCapsule(nullptr, radius_, length_);
}
// Axis argument 3 lays the mass along local Z, matching the capsule geometry.
void TODEElementCapsule::FillMass(ode::dMass& m) {
  Lib()->dMassSetCapsule(&m, density_, 3, radius_, length_);
}
void TODEElementCapsule::PushSizes() {
  if (geom_) Lib()->dGeomCapsuleSetParams(geom_, radius_, length_);
}
void TODEElementCapsule::GetParams(ode::dReal* r, ode::dReal* l) {
  Lib()->dGeomCapsuleGetParams(geom_, r, l);
}

const TXCollectionItemClass& TODEElementCylinder::XClass() {
  return ElementClass<TODEElementCylinder>("TODEElementCylinder", TODEElementRound::XClass(),
                                           "Cylinder", "The ODE cylinder element implementation",
                                           "Primitives");
}
ode::dGeomID TODEElementCylinder::CreateGeom() {
  return Lib()->dCreateCylinder(nullptr, radius_, length_);
}
void TODEElementCylinder::FillMass(ode::dMass& m) {
  Lib()->dMassSetCylinder(&m, density_, 3, radius_, length_);
}
void TODEElementCylinder::PushSizes() {
  if (geom_) Lib()->dGeomCylinderSetParams(geom_, radius_, length_);
}
void TODEElementCylinder::GetParams(ode::dReal* r, ode::dReal* l) {
  Lib()->dGeomCylinderGetParams(geom_, r, l);
}

const TXCollectionItemClass& TODEElementCone::XClass() {
  return ElementClass<TODEElementCone>("TODEElementCone", TODEElementRound::XClass(), "Cone",
                                       "The ODE cone element implementation", "Primitives");
}
// Nil when the loaded engine has no cone; Initialize then leaves the element without geometry.
ode::dGeomID TODEElementCone::CreateGeom() {
  OdeLibrary* e = Lib();
  return e->HasCone() ? e->dCreateCone(nullptr, radius_, length_) : nullptr;
}
void TODEElementCone::FillMass(ode::dMass& m) {
  const double r = radius_, h = length_;
  const double mass = std::numbers::pi * r * r * h * density_ / 3;
  m.mass = mass;
  m.c[0] = m.c[1] = 0;
  m.c[2] = h / 4;
  // A mass record holds the inertia about the body origin: the centroid's (at h/4) is moved there.
  const double shift = mass * m.c[2] * m.c[2];
  m.I[0] = m.I[5] = 0.15 * mass * r * r + 0.0375 * mass * h * h + shift;
  m.I[10] = 0.3 * mass * r * r;
}
void TODEElementCone::PushSizes() {
  if (geom_) Lib()->dGeomConeSetParams(geom_, radius_, length_);
}
void TODEElementCone::GetParams(ode::dReal* r, ode::dReal* l) {
  Lib()->dGeomConeGetParams(geom_, r, l);
}

// --- triangle mesh ---

const TXCollectionItemClass& TODEElementTriMesh::XClass() {
  return ElementClass<TODEElementTriMesh>("TODEElementTriMesh", TODEElementBase::XClass(),
                                          "Tri-Mesh", "The ODE tri-mesh element implementation",
                                          "Meshes");
}

TODEElementTriMesh::TODEElementTriMesh()
    : vertices_(std::make_unique<TAffineVectorList>()),
      indices_(std::make_unique<TIntegerList>()) {}

TODEElementTriMesh::~TODEElementTriMesh() { Finalize(); }

// Checks what the engine's mesh needs: at least one vertex and one index, whole triangles, every
// index inside the vertex list and every vertex finite. Example: four vertices with indices 0 1 2
// 0 2 3 pass; an index 4 fails.
bool TODEElementTriMesh::MeshIsSound() const {
  const int vc = vertices_->Count(), ic = indices_->Count();
  if (vc < 1 || ic < 1 || ic % 3 != 0) return false;
  for (int i = 0; i < ic; ++i)
    if (indices_->Get(i) < 0 || indices_->Get(i) >= vc) return false;
  for (int i = 0; i < vc; ++i) {
    const TAffineVector& v = vertices_->Get(i);
    if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z)) return false;
  }
  return true;
}

ode::dGeomID TODEElementTriMesh::CreateGeom() {
  // The engine reads the two arrays in place for as long as the mesh lives, and trusts every
  // index in them.
  if (!MeshIsSound()) return nullptr;
  OdeLibrary* e = Lib();
  data_ = e->dGeomTriMeshDataCreate();
  // The vertex stride is one TAffineVector, and a triangle is three 32-bit indices. data_ is kept
  // until Finalize.
  e->dGeomTriMeshDataBuildSingle(data_, vertices_->List(), sizeof(TAffineVector),
                                 vertices_->Count(), indices_->List(), indices_->Count(),
                                 3 * sizeof(std::int32_t));
  return e->dCreateTriMesh(nullptr, data_, nullptr, nullptr, nullptr);
}

// The geometry goes first (base Finalize), then the mesh data it reads.
void TODEElementTriMesh::Finalize() {
  TODEElementBase::Finalize();
  if (data_) {
    if (OdeLibrary* e = Lib()) e->dGeomTriMeshDataDestroy(data_);
    data_ = nullptr;
  }
}

// Estimates the mass as a sphere whose radius is half the largest side of the vertices' bounding
// box. Vertices spanning X -1..3, Y 0..2 and Z 0..1 give sides 4, 2 and 1, so radius 2. No
// vertices give radius 1; coinciding vertices give 0 and no mass.
void TODEElementTriMesh::FillMass(ode::dMass& m) {
  float radius = 1;
  if (vertices_->Count() > 0) {
    TAffineVector lo = vertices_->Get(0), hi = lo;
    for (int i = 1; i < vertices_->Count(); ++i) {
      const TAffineVector& v = vertices_->Get(i);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    }
    radius = std::max({hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z}) / 2;
  }
  if (std::isfinite(radius) && radius > 0) Lib()->dMassSetSphere(&m, density_, radius);
}

// The engine reads the lists in place, so the geometry is destroyed before they change and rebuilt
// afterwards when it existed. A mesh that is no longer sound stays without geometry.
void TODEElementTriMesh::SetVertices(const TAffineVectorList& v) {
  const bool was = initialized_;
  Finalize();
  vertices_->Assign(&v);
  if (was) Initialize();
  ODERebuild();
}

void TODEElementTriMesh::SetIndices(const TIntegerList& i) {
  const bool was = initialized_;
  Finalize();
  indices_->Assign(&i);
  if (was) Initialize();
  ODERebuild();
}

// Only the base data and a version go to the stream; the vertex and index lists are not written.
void TODEElementTriMesh::WriteToFiler(TVirtualWriter& writer) const {
  TODEElementBase::WriteToFiler(writer);
  writer.WriteInteger(0);
}

void TODEElementTriMesh::ReadFromFiler(TVirtualReader& reader) {
  TBaseData data;
  ReadBaseData(reader, data);
  ODEAssertVersion(reader.ReadInteger() == 0);
  CommitBaseData(data);
}

// --- plane ---

const TXCollectionItemClass& TODEElementPlane::XClass() {
  return ElementClass<TODEElementPlane>("TODEElementPlane", TODEElementBase::XClass(), "Plane",
                                        "The ODE plane element implementation", "Primitives",
                                        &InStatic);
}

// Creates a plane z = 0 at first; AlignGeomElementToMatrix sets its actual parameters.
ode::dGeomID TODEElementPlane::CreateGeom() { return Lib()->dCreatePlane(nullptr, 0, 0, 1, 0); }

// A plane has no position or rotation of its own: its normal is the frame's Direction row, and its
// offset is the normal's dot product with the frame's origin. Example: Direction (0,0,1) at
// (0,0,5) gives the plane z = 5, offset 5. A zero normal or a non-finite frame leaves the plane as
// it was.
void TODEElementPlane::AlignGeomElementToMatrix(const TMatrix& m) {
  OdeLibrary* e = Lib();
  if (!e || !geom_) return;
  TVector n = m[2];
  n.W = 0;
  if (!(VectorLength(n) > 0) || !IsFiniteMatrix(m)) return;
  NormalizeVector(n);
  TVector p = m[3];
  p.W = 1;
  e->dGeomPlaneSetParams(geom_, n.X, n.Y, n.Z, VectorDotProduct4(n, p));
}

// A plane's stream holds its version word alone, with no name, frame or density; ReadFromFiler
// reads just that word.
void TODEElementPlane::WriteToFiler(TVirtualWriter& writer) const { writer.WriteInteger(0); }

void TODEElementPlane::ReadFromFiler(TVirtualReader& reader) {
  ODEAssertVersion(reader.ReadInteger() == 0);
}

}  // namespace kv::meshes
