// Notification, coordinates, nodes and the manager registry.
#include "scene/GLMisc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Streams.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {

namespace {

// Unit name that SetPoint and SetVector pass to SceneAssert when the style refuses the call.
constexpr const char* kUnit = "GLMisc";

// "%.4f" with a '.' decimal point: the C library's conversion follows the locale.
std::string FixedPoint4(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(value));
  // A locale with a comma decimal point gives "1,5000"; this loop turns it into "1.5000".
  for (char* p = buf; *p; ++p)
    if (*p == ',') *p = '.';
  return buf;
}

}  // namespace

// --- TGLUpdateAbleObject, TGLUpdateAbleComponent ---

void TGLUpdateAbleObject::NotifyChange(TObject* sender) {
  // Inside BeginUpdate/EndUpdate, or with no owner, the change goes nowhere, and OnNotifyChange is
  // skipped too.
  if (updateCounter_ != 0 || !owner_) return;
  // The owner is told with this object as sender, not the original sender; an owner of neither
  // kind is passed over, but OnNotifyChange still runs.
  if (auto* o = dynamic_cast<TGLUpdateAbleObject*>(owner_))
    o->NotifyChange(this);
  else if (auto* c = dynamic_cast<TGLUpdateAbleComponent*>(owner_))
    c->NotifyChange(this);
  if (OnNotifyChange) OnNotifyChange(this);
}

void TGLUpdateAbleComponent::NotifyChange(TObject* sender) {
  // Only an owner that is itself an updatable component hears of it, so the notice climbs the
  // owner chain until an owner of another kind stops it.
  if (auto* o = dynamic_cast<TGLUpdateAbleComponent*>(Owner())) o->NotifyChange(this);
}

// --- TGLCoordinates ---

void TGLCoordinates::Assign(const TPersistent* source) {
  // Only the four floats are copied: the style stays, and no notification is sent.
  if (const auto* c = dynamic_cast<const TGLCoordinates*>(source)) {
    coords_ = c->coords_;
    return;
  }
  TGLUpdateAbleObject::Assign(source);
}

void TGLCoordinates::NotifyChange(TObject* sender) {
  // A coordinates-aware owner gets CoordinateChanged instead, whatever the update counter, and
  // OnNotifyChange is then not called.
  if (auto* c = dynamic_cast<TGLCoordinatesUpdateAbleComponent*>(GetOwner())) {
    c->CoordinateChanged(this);
    return;
  }
  TGLUpdateAbleObject::NotifyChange(sender);
}

void TGLCoordinates::DefineProperties(TFiler& filer) {
  // No default copy is kept, so the value is always written.
  filer.DefineBinaryProperty(
      "Coordinates", [this](TStream& s) { s.ReadBuffer(&coords_, sizeof coords_); },
      [this](TStream& s) { s.WriteBuffer(&coords_, sizeof coords_); }, true);
}

void TGLCoordinates::SetAsVector(const TVector& v) {
  coords_ = v;
  // A point given (1, 2, 3, 0) is stored as (1, 2, 3, 1); csUnknown keeps v.W.
  if (style_ == csPoint)
    coords_.W = 1;
  else if (style_ == csVector)
    coords_.W = 0;
  NotifyChange(this);
}

void TGLCoordinates::SetPoint(float x, float y, float z) {
  SceneAssert(style_ != csVector, kUnit);
  coords_ = {x, y, z, 1};
  NotifyChange(this);
}

// A three-float vector gets W = 0.
void TGLCoordinates::SetVector(float x, float y, float z) { SetVector(x, y, z, 0); }

void TGLCoordinates::SetVector(float x, float y, float z, float w) {
  SceneAssert(style_ != csPoint, kUnit);
  coords_ = {x, y, z, w};
  NotifyChange(this);
}

void TGLCoordinates::SetCoordinate(int index, float value) {
  // index is expected in 0..3; there is no style rule here, so a point's W can be changed this
  // way.
  coords_[index] = value;
  NotifyChange(this);
}

bool TGLCoordinates::Equals(const TVector& v) const { return VectorEquals(coords_, v); }

float TGLCoordinates::VectorLength() const { return AffineVectorLength(AsAffineVector()); }

void TGLCoordinates::Normalize() {
  NormalizeVector(coords_);
  NotifyChange(this);
}

void TGLCoordinates::Rotate(const TAffineVector& axis, float angle) {
  RotateVector(coords_, axis, angle);
  NotifyChange(this);
}

void TGLCoordinates::WriteData(TVirtualWriter& writer) const {
  // Same form that ReadData reads: an integer, a flag, then the 16 bytes of X, Y, Z, W.
  writer.WriteInteger(0);
  writer.WriteBoolean(true);  // no default copy: always differs from it
  writer.Write(&coords_, sizeof coords_);
}

void TGLCoordinates::ReadData(TVirtualReader& reader) {
  // The leading integer is read and not checked.
  reader.ReadInteger();
  // A false flag leaves the value as it is and no bytes follow.
  if (!reader.ReadBoolean()) return;
  // Read into a local first, so a read that throws leaves coords_ unchanged.
  TVector v;
  reader.Read(&v, sizeof v);
  coords_ = v;
}

// --- TGLNode, TGLNodes ---

void TGLNode::Assign(const TPersistent* source) {
  if (const auto* n = dynamic_cast<const TGLNode*>(source)) {
    // No Changed call, so assigning a node notifies nobody.
    coords_ = n->coords_;
    return;
  }
  TCollectionItem::Assign(source);
}

std::string TGLNode::GetDisplayName() const {
  // (1, 2.5, -3) gives "1.0000; 2.5000; -3.0000".
  return FixedPoint4(coords_.X) + "; " + FixedPoint4(coords_.Y) + "; " + FixedPoint4(coords_.Z);
}

void TGLNode::Changed() {
  // A node outside a TGLNodes collection tells nobody.
  if (auto* nodes = dynamic_cast<TGLNodes*>(Collection())) nodes->NotifyChange();
}

void TGLNode::SetAsVector(const TVector& v) {
  coords_ = v;
  Changed();
}

void TGLNode::SetCoordinate(int index, float value) {
  coords_[index] = value;
  Changed();
}

TGLNodes::TGLNodes(TPersistent* owner, ItemFactory itemClass)
    : TOwnedCollection(owner, itemClass ? std::move(itemClass) : ItemClass<TGLNode>()) {}

void TGLNodes::NotifyChange() {
  if (UpdateCount() != 0) return;
  if (auto* c = dynamic_cast<TGLUpdateAbleComponent*>(GetOwner())) c->NotifyChange(this);
}

void TGLNodes::Update(TCollectionItem* item) {
  TOwnedCollection::Update(item);
  NotifyChange();
}

std::unique_ptr<TCubicSpline> TGLNodes::CreateNewCubicSpline() const {
  const int n = Count();
  std::vector<float> x(n), y(n), z(n);
  // Each axis goes into its own array in node order; W is dropped.
  for (int i = 0; i < n; ++i) {
    const TVector& v = Items(i)->AsVector();
    x[i] = v.X;
    y[i] = v.Y;
    z[i] = v.Z;
  }
  return std::make_unique<TCubicSpline>(x.data(), y.data(), z.data(), nullptr, n);
}

// --- managers ---

namespace {

std::vector<TComponent*>& Managers() {
  static std::vector<TComponent*> managers;
  return managers;
}

}  // namespace

int RegisterManager(TComponent* manager) {
  std::vector<TComponent*>& m = Managers();
  auto it = std::find(m.begin(), m.end(), manager);
  // Registering A, then B, then A again returns 0 the second time and adds nothing.
  if (it != m.end()) return static_cast<int>(it - m.begin());
  m.push_back(manager);
  return static_cast<int>(m.size()) - 1;
}

void DeRegisterManager(TComponent* manager) {
  std::vector<TComponent*>& m = Managers();
  auto it = std::find(m.begin(), m.end(), manager);
  // Erasing shifts every later manager down one place, so indices returned earlier by
  // RegisterManager no longer match.
  if (it != m.end()) m.erase(it);
}

TComponent* FindManager(const std::function<bool(const TComponent*)>& isOfClass,
                        const std::string& name) {
  // The first match in registration order wins; the name comparison is exact.
  for (TComponent* c : Managers())
    if (isOfClass(c) && c->Name() == name) return c;
  return nullptr;
}

}  // namespace kv::scene
