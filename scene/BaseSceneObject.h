// The scene graph's node: TGLBaseSceneObject holds a local frame (position, direction, up,
// scale and the pitch/turn/roll angles derived from them), its children, a display list of its
// own geometry and its behaviours and effects; it computes its local, absolute and inverse
// absolute matrices lazily under four change flags, tells its scene of every change, and
// renders itself and its children with culling and depth sorting. The robot arm's joints are
// nested objects whose angles are set inside a scene update bracket.
//
// The node sits below the scene (TGLWorld, GLWorld.h) and knows it by TGLWorldBase: the update
// bracket and picking names that every object uses. An object that keeps a place in its scene
// (a light's slot) takes it in EnteredScene and frees it in LeavingScene.
//
// Ownership: an object made with an owner component belongs to that owner; one made without
// belongs to its tree parent, which frees it with its other children. Either way, destroying an
// object detaches it from both first, so neither frees it twice. UI thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "scene/GLBehaviours.h"
#include "scene/GLColor.h"
#include "scene/GLContext.h"
#include "scene/GLMisc.h"
#include "scene/GLSilhouette.h"
#include "scene/GeometryBB.h"
#include "scene/PersistentClasses.h"
#include "scene/RenderContextInfo.h"
#include "scene/VectorTypes.h"

namespace kv::scene {

class TGLBaseSceneObject;
class TGLWorld;

// Object style bits.
enum TGLObjectStyle : std::uint8_t {
  osDirectDraw = 1,           // geometry emitted every frame, no display list
  osResetsStateCache = 2,     // changes colours or winding: the state cache is reset after it
  osIgnoreDepthBuffer = 4,    // depth test off while the object itself is drawn
  osNoVisibilityCulling = 8,  // never culled
};

// Change flags.
enum TGLObjectChange : std::uint8_t {
  ocTransformation = 1,  // local matrix stale
  ocAbsoluteMatrix = 2,
  ocInvAbsoluteMatrix = 4,
  ocStructure = 8,  // display list stale
};

using TGLProgressEvent = std::function<void(TObject* sender, double deltaTime, double newTime)>;

// The silhouette request of GenerateSilhouette (the connectivity's own takes only the first and
// last field).
struct TGLSilhouetteRequest {
  TVector SeenFrom;
  TVector LightDirection;
  std::uint8_t Style;  // 0 omni, 1 parallel
  bool CappingRequired;
};

// The scene as its objects see it: the update bracket that batches their notices, and the
// 32-bit picking names they draw under. Every change of an object ends in the scene's
// NotifyChange. TGLWorld is the scene; a streamed object whose parent component is the scene
// goes under its object root.
class TGLWorldBase : public TGLUpdateAbleComponent {
 public:
  using TGLUpdateAbleComponent::TGLUpdateAbleComponent;

  void BeginUpdate() { ++updateCount_; }
  // "Unbalanced Begin/EndUpdate" below 1; reaching 0 notifies.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  // Inside an update, or while the scene is loading or going.
  bool IsUpdating() const { return updateCount_ != 0 || Loading() || Destroying(); }

  // The picking name of an object of this scene (made on first use), and back; nil for a name
  // that no object of the scene has.
  GLuint PickName(TGLBaseSceneObject* object);
  TGLBaseSceneObject* FindPickedObject(GLuint name) const;

 private:
  friend class TGLBaseSceneObject;
  // A streamed object whose parent component is this scene: under the object root.
  virtual void AdoptStreamedObject(TGLBaseSceneObject* object) = 0;
  void ForgetPickName(TGLBaseSceneObject* object);

  int updateCount_ = 0;
  std::map<GLuint, TGLBaseSceneObject*> pickObjects_;
  std::map<TGLBaseSceneObject*, GLuint> pickNames_;
  GLuint nextPickName_ = 1;
};

class TGLBaseSceneObject : public TGLCoordinatesUpdateAbleComponent,
                           public TGLStructureOwner,
                           public TGLBehaviourOwner {
 public:
  explicit TGLBaseSceneObject(TComponent* owner);
  ~TGLBaseSceneObject() override;
  // The virtual constructor (AddNewChild of this object's class, Assign's clones).
  virtual TGLBaseSceneObject* NewInstance(TComponent* owner) const {
    return new TGLBaseSceneObject(owner);
  }

  // --- frame and angles (degrees) ---
  TGLCoordinates& Position() { return position_; }
  TGLCoordinates& Direction() { return direction_; }
  TGLCoordinates& Up() { return up_; }
  TGLCoordinates& Scale() { return scale_; }
  TGLCoordinates& Rotation() { return rotation_; }
  // The property setters: copies; Direction and Up ignore a null vector.
  void SetPosition(const TGLCoordinates& value);
  void SetDirection(const TGLCoordinates& value);
  void SetUp(const TGLCoordinates& value);
  void SetScale(const TGLCoordinates& value);
  float PitchAngle() const { return rotation_.X(); }
  float TurnAngle() const { return rotation_.Y(); }
  float RollAngle() const { return rotation_.Z(); }
  // Rotate by the difference (unless loading) and store the angle normalised to [-180, 180].
  void SetPitchAngle(float angle);
  void SetTurnAngle(float angle);
  void SetRollAngle(float angle);
  // Rolls by angle about Direction and stores the roll normalised so that a later
  // SetRollAngle turns from where the object is.
  void Roll(float angle);
  void ResetRotations();
  void ResetAndPitchTurnRoll(float degX, float degY, float degZ);
  // Orbits about target (nothing without one): elevation by pitchDelta, clamped 0.025 rad from
  // the poles, then turn by turnDelta about the absolute up.
  void MoveObjectAround(TGLBaseSceneObject* target, float pitchDelta, float turnDelta);
  TVector RightVector() const;
  TVector LeftVector() const;
  void CoordinateChanged(TGLCoordinates* sender) override;

  // --- matrices and absolute geometry ---
  const TMatrix& LocalMatrix();
  // Direction, Up (normalised), Scale (row lengths) and Position from m.
  void SetMatrix(const TMatrix& m);
  // Inline while the matrix is current: ray casts and culling read it once per object.
  const TMatrix* AbsoluteMatrixAsAddress() {
    if (changes_ & ocAbsoluteMatrix) RebuildAbsoluteMatrix();
    return &absoluteMatrix_;
  }
  const TMatrix* InvAbsoluteMatrixAsAddress();
  TMatrix GetAbsoluteMatrix() { return *AbsoluteMatrixAsAddress(); }
  TVector GetAbsolutePosition();
  TVector GetAbsoluteDirection();
  TVector GetAbsoluteUp();
  TVector AbsoluteToLocal(const TVector& v);
  TVector LocalToAbsolute(const TVector& v);
  virtual TVector BarycenterAbsolutePosition() { return GetAbsolutePosition(); }
  float BarycenterSqrDistanceTo(const TVector& p);
  virtual TVector AxisAlignedDimensionsUnscaled() const { return {0.5f, 0.5f, 0.5f, 0}; }
  TVector AxisAlignedDimensions() {
    const TVector d = AxisAlignedDimensionsUnscaled();
    const TVector& s = scale_.AsVector();
    return {d.X * s.X, d.Y * s.Y, d.Z * s.Z, 0};
  }
  TAABB AxisAlignedBoundingBox();
  TAABB AxisAlignedBoundingBoxUnscaled();
  float BoundingSphereRadius();
  float BoundingSphereRadiusUnscaled();
  virtual bool PointInObject(const TVector& point);
  // Against the bounding sphere; the nearest hit and its normal, each when asked for.
  virtual bool RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                TVector* intersectPoint = nullptr,
                                TVector* intersectNormal = nullptr);
  // A 21-sided disc facing the seen-from point; the caller owns it.
  virtual std::unique_ptr<TGLSilhouette> GenerateSilhouette(const TGLSilhouetteRequest& request);

  // --- tree ---
  TGLBaseSceneObject* Parent() const { return parent_; }
  // The scene as the world it is. Defined with TGLWorld (GLWorld.cpp), where its class is
  // whole: this header knows the scene only by TGLWorldBase.
  TGLWorld* Scene() const;
  int Count() const { return children_ ? children_->Count() : 0; }
  TGLBaseSceneObject* Children(int index) const {
    if (!children_ || index < 0 || index >= children_->Count()) return nullptr;
    return static_cast<TGLBaseSceneObject*>(children_->Get(index));
  }
  // Appends child (which must have no parent: MoveTo moves).
  void AddChild(TGLBaseSceneObject* child);
  // A new T with this object's owner component, appended / put first.
  template <typename T>
  T* AddNewChild() {
    auto* child = new T(Owner());
    AdoptNew(child, false);
    return child;
  }
  template <typename T>
  T* AddNewChildFirst() {
    auto* child = new T(Owner());
    AdoptNew(child, true);
    return child;
  }
  TGLBaseSceneObject* AddNewChildOfClass(const TGLBaseSceneObject& prototype);
  void Insert(int index, TGLBaseSceneObject* child);
  // Only for a child of this object (else nothing). keepChildren: its children move here.
  // The removed child leaves the scene with the tree (Scene() nil). Without an owner
  // component the caller owns it afterwards.
  void Remove(TGLBaseSceneObject* child, bool keepChildren);
  // Frees every object below: first each camera anywhere below (its children come up to its
  // parent), then the rest from the last child to the first.
  void DeleteChildren();
  // Frees every camera anywhere below; the children of each come up to its parent.
  void DeleteChildCameras();
  // A camera: freed before the rest of a tree that goes (DeleteChildCameras).
  virtual bool IsCamera() const { return false; }
  void MoveTo(TGLBaseSceneObject* newParent);
  int Index() const;
  void SetIndex(int index);
  // The streaming hook: a scene puts the object under a root, an object under itself.
  void SetParentComponent(TComponent* value);
  TComponent* GetParentComponent() const;
  bool HasParent() const { return parent_ != nullptr; }
  // A scene's root object (its scene's TGLWorldRootObject).
  bool IsRoot() const { return isRoot_; }
  void SetScene(TGLWorldBase* scene);
  void Assign(const TPersistent* source) override;
  virtual void DestroyHandle();
  void DestroyHandles();

  // --- notification ---
  void TransformationChanged();
  // Also what a colour of this object calls when its change alters the display list.
  void StructureChanged() override;
  void NotifyChange(TObject* sender) override;
  virtual void BeginUpdate() { ++updateCount_; }
  // "Unbalanced Begin/EndUpdate" below 1; reaching 0 notifies.
  virtual void EndUpdate();
  void DoProgress(const TProgressTimes& progressTime) override;
  void Loaded() override;
  std::uint8_t Changes() const { return changes_; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool ShowAxes() const { return showAxes_; }
  void SetShowAxes(bool show);
  std::uint8_t ObjectStyle() const { return objectStyle_; }
  void SetObjectStyle(std::uint8_t style) { objectStyle_ = style; }
  TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
  void SetObjectsSorting(TGLObjectsSorting sorting);
  TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
  void SetVisibilityCulling(TGLVisibilityCulling culling);
  virtual bool Blended() const { return false; }
  float TagFloat = 0;
  std::string Hint;
  TGLProgressEvent OnProgress;

  // Created on first use.
  TGLBehaviours& Behaviours();
  TGLObjectEffects& Effects();
  bool HasBehaviours() const;
  bool HasEffects() const;
  // "BehavioursData" and "EffectsData", each only when its collection is not empty.
  void DefineProperties(TFiler& filer) override;
  TGLBaseSceneObject* OwnerSceneObject() override { return this; }

  // --- rendering ---
  void Render(TRenderContextInfo& rci);
  // The display list, compiled when missing or stale (in the current context).
  virtual GLuint GetHandle(TRenderContextInfo& rci);
  bool ListHandleAllocated() const;
  virtual void BuildList(TRenderContextInfo& rci) {}
  virtual void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren);
  virtual void RenderChildren(int firstIndex, int lastIndex, TRenderContextInfo& rci);
  void DrawAxes(TRenderContextInfo& rci, GLushort pattern, float length);

 protected:
  // After a render that used the current geometry: the display list counts as up to date.
  void ClearStructureChanged() { changes_ &= ~ocStructure; }
  // The setter of a geometry property: stores value in field when it differs and tells the
  // object its structure changed.
  template <typename T>
  void SetAndChange(T& field, T value) {
    if (field == value) return;
    field = value;
    StructureChanged();
  }
  // This object has joined its scene (Scene() is set) / is about to leave it, as part of a
  // subtree that enters or leaves: called on each object of the subtree, parents first. What
  // keeps a place in the scene (a light's slot) takes or frees it here; nothing in the base.
  virtual void EnteredScene() {}
  virtual void LeavingScene() {}
  // Makes this object a root of scene: its children's absolute matrices are their local ones.
  void BecomeRootOf(TGLWorldBase* scene);

 private:
  void AdoptNew(TGLBaseSceneObject* child, bool first);
  // Remove without leaving the scene: for the moves that put the child back into a tree at
  // once (AddChild, Insert, MoveTo, the streaming hook).
  void Detach(TGLBaseSceneObject* child, bool keepChildren);
  void RebuildMatrix();
  void RebuildAbsoluteMatrix();
  // Rotates Up and Direction by angle radians about axis and renormalises both.
  void RotateFrame(const TAffineVector& axis, float radians);
  void SetAngle(int component, const TVector& axis, float angle);
  void MarkAbsoluteStale();
  void RepairRight(TVector& right) const;
  // EnteredScene / LeavingScene on this object and every object below it.
  void TellEntered();
  void TellLeaving();

  TMatrix localMatrix_ = IdentityHmgMatrix;
  TMatrix absoluteMatrix_ = IdentityHmgMatrix;
  TMatrix invAbsoluteMatrix_ = IdentityHmgMatrix;
  std::uint8_t objectStyle_ = 0;
  std::unique_ptr<TGLListHandle> listHandle_;
  TGLCoordinates position_;
  TGLCoordinates direction_;
  TGLCoordinates up_;
  TGLCoordinates scale_;
  std::uint8_t changes_ = ocTransformation | ocAbsoluteMatrix | ocInvAbsoluteMatrix | ocStructure;
  TGLBaseSceneObject* parent_ = nullptr;  // lists this object among its children
  TGLWorldBase* scene_ = nullptr;         // the parent's scene, for every object of a tree
  // Children in render order. Borrowed: each child belongs to its owner component or, without
  // one, to this object (freed by DeleteChildren).
  std::unique_ptr<TPersistentObjectList> children_;
  bool visible_ = true;
  int updateCount_ = 0;
  bool showAxes_ = false;
  TGLCoordinates rotation_;
  bool isCalculating_ = false;  // guards the frame repair against its own changes
  // A scene's root (set by BecomeRootOf alone): its children's absolute matrices are
  // their local ones. Read on every matrix rebuild, so no type test there.
  bool isRoot_ = false;
  TGLObjectsSorting objectsSorting_ = osInherited;
  TGLVisibilityCulling visibilityCulling_ = vcInherited;
  std::unique_ptr<TGLBehaviours> behaviours_;
  std::unique_ptr<TGLObjectEffects> effects_;
};

}  // namespace kv::scene
