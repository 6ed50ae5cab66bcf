// The scene graph's node and its scene: TGLBaseSceneObject holds a local frame (position,
// direction, up, scale and the pitch/turn/roll angles derived from them), its children, a
// display list of its own geometry and its behaviours and effects; it computes its local,
// absolute and inverse absolute matrices lazily under four change flags, tells its scene of
// every change, and renders itself and its children with culling and depth sorting. TGLWorld
// holds the two root objects, the light slots and the buffers that show it, batches
// notifications, hands out picking names and renders the scene half of a frame. The robot
// arm's joints are nested objects whose angles are set inside a scene update bracket.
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
#include <vector>

#include "scene/GLColor.h"
#include "scene/GLContext.h"
#include "scene/GLMisc.h"
#include "scene/GLSilhouette.h"
#include "scene/GeometryBB.h"
#include "scene/PersistentClasses.h"
#include "scene/RenderContextInfo.h"
#include "scene/VectorTypes.h"

namespace kv {

class TGLWorld;
class TGLWorldRootObject;
class TGLBehaviours;
class TGLObjectEffects;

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

class TGLBaseSceneObject : public TGLCoordinatesUpdateAbleComponent, public TGLStructureOwner {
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
  const TMatrix* AbsoluteMatrixAsAddress();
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
  TVector AxisAlignedDimensions();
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
  TGLWorld* Scene() const { return scene_; }
  int Count() const { return children_ ? children_->Count() : 0; }
  TGLBaseSceneObject* Children(int index) const;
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
  // Without an owner component the caller owns the removed child afterwards.
  void Remove(TGLBaseSceneObject* child, bool keepChildren);
  void DeleteChildren();
  void MoveTo(TGLBaseSceneObject* newParent);
  int Index() const;
  void SetIndex(int index);
  // The streaming hook: a scene puts the object under a root, an object under itself.
  void SetParentComponent(TComponent* value);
  TComponent* GetParentComponent() const;
  bool HasParent() const { return parent_ != nullptr; }
  void SetScene(TGLWorld* scene);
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

 private:
  friend class TGLWorld;
  friend class TGLWorldRootObject;
  void AdoptNew(TGLBaseSceneObject* child, bool first);
  void RebuildMatrix();
  // Rotates Up and Direction by angle radians about axis and renormalises both.
  void RotateFrame(const TAffineVector& axis, float radians);
  void SetAngle(int component, const TVector& axis, float angle);
  void MarkAbsoluteStale();
  void RepairRight(TVector& right) const;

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
  TGLWorld* scene_ = nullptr;             // the parent's scene, for every object of a tree
  // Children in render order. Borrowed: each child belongs to its owner component or, without
  // one, to this object (freed by DeleteChildren).
  std::unique_ptr<TPersistentObjectList> children_;
  bool visible_ = true;
  int updateCount_ = 0;
  bool showAxes_ = false;
  TGLCoordinates rotation_;
  bool isCalculating_ = false;  // guards the frame repair against its own changes
  // A scene's root (set by TGLWorldRootObject alone): its children's absolute matrices are
  // their local ones. Read on every matrix rebuild, so no type test there.
  bool isRoot_ = false;
  TGLObjectsSorting objectsSorting_ = osInherited;
  TGLVisibilityCulling visibilityCulling_ = vcInherited;
  std::unique_ptr<TGLBehaviours> behaviours_;
  std::unique_ptr<TGLObjectEffects> effects_;
};

// A root of a scene: direct draw, no geometry, contributes nothing to absolute matrices.
class TGLWorldRootObject : public TGLBaseSceneObject {
 public:
  // owner must be the scene (assertion failure, GLWorld, otherwise).
  explicit TGLWorldRootObject(TComponent* owner);
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLWorldRootObject(owner);
  }
};

class TGLLightSource;
class TGLWorldBuffer;
class TGLCamera;

// The scene: an object root and a camera root, eight light slots, the buffers that show it
// (each told of every change), batched notification, picking names, and the scene half of a
// frame.
class TGLWorld : public TGLUpdateAbleComponent {
 public:
  static constexpr int kLightSlots = 8;

  explicit TGLWorld(TComponent* owner = nullptr);
  // The object tree's GL names go first; buffers still showing the scene lose their camera.
  ~TGLWorld() override;

  TGLWorldRootObject& Objects() { return *objects_; }
  TGLWorldRootObject& Cameras() { return *cameras_; }
  void BeginUpdate() { ++updateCount_; }
  // "Unbalanced Begin/EndUpdate" below 1; reaching 0 notifies.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  // Inside an update, or while the scene is loading or going.
  bool IsUpdating() const { return updateCount_ != 0 || Loading() || Destroying(); }
  // Unless updating: every registered buffer's NotifyChange (each viewer repaints).
  void NotifyChange(TObject* sender) override;

  // --- lights ---
  // The first free slot takes the light (LightID GL_LIGHT0 + slot); with every slot taken the
  // light gets none and is never sent.
  void AddLight(TGLLightSource* light);
  // Frees the light's slot, when it has one.
  void RemoveLight(TGLLightSource* light);
  // Every light of the subtree of object (object included).
  void AddLights(TGLBaseSceneObject* object);
  void RemoveLights(TGLBaseSceneObject* object);
  // The light in slot i (0..7), nil when free.
  TGLLightSource* Lights(int slot) const { return lights_[slot]; }
  // Sends the lights to GL before a frame, with the view matrix current (maxLights: GL's).
  void SetupLights(int maxLights);

  // --- buffers ---
  // A new buffer is appended; the first one's context becomes the base context and the later
  // ones share lists with it.
  void AddBuffer(TGLWorldBuffer* buffer);
  void RemoveBuffer(TGLWorldBuffer* buffer);
  int BufferCount() const { return static_cast<int>(buffers_.size()); }
  TGLWorldBuffer* Buffers(int index) const { return buffers_[index]; }
  TGLContext* BaseContext() const { return baseContext_; }
  TGLCamera* CurrentGLCamera() const { return currentGLCamera_; }
  void SetCurrentGLCamera(TGLCamera* camera) { currentGLCamera_ = camera; }
  TGLWorldBuffer* CurrentBuffer() const { return currentBuffer_; }

  // The scene half of a frame: the render record from the buffer and its camera, then the
  // object tree (or baseObject) drawn through it, then the after-effects its objects queued.
  void RenderScene(TGLWorldBuffer* buffer, int viewPortSizeX, int viewPortSizeY,
                   TDrawState drawState, TGLBaseSceneObject* baseObject);

  // One progression step of the object tree, then of the cameras.
  void Progress(double deltaTime, double newTime);
  void DoProgress(const TProgressTimes& progressTime) override;
  // The nearest visible object of the tree hit by the ray (children of visible objects only),
  // with its hit point and normal when asked; nil when none.
  TGLBaseSceneObject* RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                       TVector* intersectPoint = nullptr,
                                       TVector* intersectNormal = nullptr);

  TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
  // osInherited is stored as osRenderBlendedLast.
  void SetObjectsSorting(TGLObjectsSorting sorting);
  TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
  // vcInherited is stored as vcNone.
  void SetVisibilityCulling(TGLVisibilityCulling culling);
  TGLProgressEvent OnProgress;

  // The 32-bit picking name of an object of this scene (made on first use), and back; nil for
  // a name that no object of the scene has.
  GLuint PickName(TGLBaseSceneObject* object);
  TGLBaseSceneObject* FindPickedObject(GLuint name) const;

 private:
  friend class TGLBaseSceneObject;
  void ForgetPickName(TGLBaseSceneObject* object);

  int updateCount_ = 0;
  TGLWorldRootObject* objects_;  // owned as components
  TGLWorldRootObject* cameras_;
  TGLContext* baseContext_ = nullptr;         // the first buffer's
  TGLLightSource* lights_[kLightSlots] = {};  // not owned: each light leaves on its way out
  std::vector<TGLWorldBuffer*> buffers_;      // not owned: each leaves in DestroyRC
  TGLCamera* currentGLCamera_ = nullptr;
  TGLWorldBuffer* currentBuffer_ = nullptr;
  TGLObjectsSorting objectsSorting_ = osRenderBlendedLast;
  TGLVisibilityCulling visibilityCulling_ = vcNone;
  std::map<GLuint, TGLBaseSceneObject*> pickObjects_;
  std::map<TGLBaseSceneObject*, GLuint> pickNames_;
  GLuint nextPickName_ = 1;
};

}  // namespace kv
