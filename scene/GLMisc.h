// The change-notification spine of the scene graph: updatable objects that tell their owner of
// each change, the four-float coordinates property, the node collection of lines and paths, and
// a registry of manager components found by name. A change of any property reaches its owner
// once, and from there the scene, so that one change leads to one redraw. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Collection.h"
#include "platform/Component.h"
#include "scene/PersistentClasses.h"
#include "scene/Spline.h"
#include "scene/VectorTypes.h"

namespace kv::scene {

class TGLUpdateAbleObject;

// Not the platform's TNotifyEvent (a method reference): the scene's handlers are closures.
using TGLNotifyEvent = std::function<void(TObject* sender)>;

// The time of a progression step, in seconds.
struct TProgressTimes {
  double deltaTime, newTime;
};

// A property object of a scene element: it tells its owner of each change.
class TGLUpdateAbleObject : public TPersistent {
 public:
  // owner is not owned (nil allowed).
  explicit TGLUpdateAbleObject(TPersistent* owner) : owner_(owner) {}
  TPersistent* GetOwner() const { return owner_; }

  // Unless updating or without owner: the owner's NotifyChange (an updatable object's, else an
  // updatable component's) with this object as sender, then OnNotifyChange.
  virtual void NotifyChange(TObject* sender);
  // Changes inside BeginUpdate/EndUpdate reach nobody (the counter only; EndUpdate sends
  // nothing by itself).
  void BeginUpdate() { ++updateCounter_; }
  void EndUpdate() { --updateCounter_; }
  int UpdateCounter() const { return updateCounter_; }

  TGLNotifyEvent OnNotifyChange;

 private:
  TPersistent* owner_;
  int updateCounter_ = 0;  // 0: not updating
};

class TGLCadenceAbleComponent : public TComponent {
 public:
  using TComponent::TComponent;
  // One step of progression; nothing in the base.
  virtual void DoProgress(const TProgressTimes& progressTime) {}
};

class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
 public:
  using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
  // Passes the notice to an owner that is an updatable component.
  virtual void NotifyChange(TObject* sender);
};

class TGLCoordinates;

class TGLCoordinatesUpdateAbleComponent : public TGLUpdateAbleComponent {
 public:
  using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
  virtual void CoordinateChanged(TGLCoordinates* sender) = 0;
};

enum TGLCoordinatesStyle : std::uint8_t { csPoint = 0, csVector = 1, csUnknown = 2 };

// Four floats with a style: a point keeps W = 1 and a vector W = 0 through SetAsVector; a free
// style keeps whatever W it is given. Stored in forms as the binary property "Coordinates" (the
// 16 bytes of X, Y, Z, W).
class TGLCoordinates : public TGLUpdateAbleObject {
 public:
  TGLCoordinates(TPersistent* owner, const TVector& value, TGLCoordinatesStyle style)
      : TGLUpdateAbleObject(owner), coords_(value), style_(style) {}

  // From coordinates: the four floats, with no notification.
  void Assign(const TPersistent* source) override;
  // The owner's CoordinateChanged when it is a coordinates-aware component (whatever the
  // update counter), else as TGLUpdateAbleObject.
  void NotifyChange(TObject* sender) override;
  void DefineProperties(TFiler& filer) override;

  const TVector& AsVector() const { return coords_; }
  TGLCoordinatesStyle Style() const { return style_; }
  void SetStyle(TGLCoordinatesStyle style) { style_ = style; }
  // The style decides W (point 1, vector 0, free: v.W); notifies.
  void SetAsVector(const TVector& v);
  // A vector-style object refuses a point: assertion failure (GLMisc).
  void SetPoint(float x, float y, float z);
  // A point-style object refuses a vector: assertion failure (GLMisc).
  void SetVector(float x, float y, float z);
  void SetVector(float x, float y, float z, float w);
  // The X, Y, Z, W setters (index 0..3): no style rule; notifies.
  void SetCoordinate(int index, float value);
  float X() const { return coords_.X; }
  float Y() const { return coords_.Y; }
  float Z() const { return coords_.Z; }
  float W() const { return coords_.W; }
  void SetX(float v) { SetCoordinate(0, v); }
  void SetY(float v) { SetCoordinate(1, v); }
  void SetZ(float v) { SetCoordinate(2, v); }
  // No notification, no style rule.
  void SetVectorSilently(const TVector& v) { coords_ = v; }
  TAffineVector AsAffineVector() const { return {coords_.X, coords_.Y, coords_.Z}; }
  TVector* AsAddress() { return &coords_; }
  bool Equals(const TVector& v) const;
  float VectorLength() const;
  // W becomes 0; notifies.
  void Normalize();
  // angle in radians; notifies.
  void Rotate(const TAffineVector& axis, float angle);

  // Integer 0, true, the 16 bytes. ReadData reads that form (a false flag leaves the value);
  // damaged data raises the reader's error and leaves the value as it was.
  void WriteData(TVirtualWriter& writer) const;
  void ReadData(TVirtualReader& reader);

 protected:
  TVector coords_;
  TGLCoordinatesStyle style_;
};

// Coordinates with a published W.
class TGLCoordinates4 : public TGLCoordinates {
 public:
  using TGLCoordinates::TGLCoordinates;
  void SetW(float v) { SetCoordinate(3, v); }
};

class TGLNodes;

// A point of a line or path.
class TGLNode : public TCollectionItem {
 public:
  explicit TGLNode(TCollection* collection) : TCollectionItem(collection) {}
  // From a node: the four floats.
  void Assign(const TPersistent* source) override;
  // "%.4f; %.4f; %.4f" of X, Y, Z, with a '.' whatever the locale.
  std::string GetDisplayName() const override;
  const TVector& AsVector() const { return coords_; }
  // Four floats; the owning nodes' NotifyChange.
  void SetAsVector(const TVector& v);
  // index 0..2; the owning nodes' NotifyChange.
  void SetCoordinate(int index, float value);
  float X() const { return coords_.X; }
  float Y() const { return coords_.Y; }
  float Z() const { return coords_.Z; }
  void SetX(float v) { SetCoordinate(0, v); }
  void SetY(float v) { SetCoordinate(1, v); }
  void SetZ(float v) { SetCoordinate(2, v); }
  TAffineVector GetAsAffineVector() const { return {coords_.X, coords_.Y, coords_.Z}; }

 private:
  void Changed();
  TVector coords_{0, 0, 0, 0};
};

class TGLNodes : public TOwnedCollection {
 public:
  // itemClass makes TGLNode or a descendant (nil: TGLNode).
  explicit TGLNodes(TPersistent* owner, ItemFactory itemClass = nullptr);
  TGLNode* Items(int index) const { return static_cast<TGLNode*>(TCollection::Items(index)); }
  TGLNode* Add() { return static_cast<TGLNode*>(TCollection::Add()); }
  // Unless updating: the owner's NotifyChange when it is an updatable component.
  virtual void NotifyChange();
  // Through the X, Y and Z of the nodes in index order, no W.
  std::unique_ptr<TCubicSpline> CreateNewCubicSpline() const;

 protected:
  // A change of one node or of all (the last EndUpdate ends here too): NotifyChange.
  void Update(TCollectionItem* item) override;
};

// Managers (material libraries and the like) found by class and name. Not owned: a manager
// deregisters itself before it goes.
int RegisterManager(TComponent* manager);  // its index; no duplicate
void DeRegisterManager(TComponent* manager);
// The first registered manager accepted by isOfClass whose Name is name (exact case), or nil.
TComponent* FindManager(const std::function<bool(const TComponent*)>& isOfClass,
                        const std::string& name);
template <typename T>
T* FindManager(const std::string& name) {
  return static_cast<T*>(
      FindManager([](const TComponent* c) { return dynamic_cast<const T*>(c) != nullptr; }, name));
}

}  // namespace kv::scene
