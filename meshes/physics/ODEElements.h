// Collision elements of the physics behaviours: a box, sphere, capsule, cylinder, cone,
// triangle mesh or (on static behaviours only) a plane, placed by a local frame (Position,
// Direction, Up) in its behaviour's object, with a density from which it gives its mass. On a
// dynamic behaviour an element's geometry rides its body through a transform; on a static one
// it sits in the space at its absolute place. Items of TODEElements, which its behaviour owns.
// UI thread only.
#pragma once

#include <memory>

#include "meshes/physics/GLODEManager.h"
#include "scene/VectorLists.h"
#include "scene/XCollection.h"

namespace kv::meshes {

class TODEElements : public scene::TXCollection {
 public:
  // owner: the behaviour (not owned).
  explicit TODEElements(TPersistent* owner) : scene::TXCollection(owner) {}
  // Every element is finalised before any goes.
  ~TODEElements() override;
  const scene::TXCollectionItemClass& ItemsClass() const override;
  // Elements only.
  bool CanAdd(const scene::TXCollectionItemClass& itemClass) const override;
  void Initialize();
  void Finalize();
  void Render(scene::TRenderContextInfo& rci);
};

class TODEElementBase : public scene::TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TODEElementBase)
  TODEElementBase();
  ~TODEElementBase() override;
  void Assign(const TPersistent* source) override;

  // The behaviour of the collection holding this element, and its manager (each nil when
  // there is none).
  TGLODEBehaviour* Behaviour() const;
  TGLODEManager* Manager() const;
  bool Dynamic() const;
  bool Initialized() const { return initialized_; }
  ode::dGeomID Geom() const { return geom_; }
  ode::dGeomID GeomTransform() const { return geomTransform_; }

  float Density() const { return density_; }
  // Not finite or negative: EODEError, nothing stored.
  void SetDensity(float value);
  // A change that is not finite is undone and raises EODEError.
  scene::TGLCoordinates& Position() { return *position_; }
  scene::TGLCoordinates& Direction() { return *direction_; }
  scene::TGLCoordinates& Up() { return *up_; }
  const scene::TMatrix& LocalMatrix() const { return localMatrix_; }
  void CoordinateChanged(scene::TGLCoordinates* sender);

  // Creates the geometry (when the manager's space exists and, on a dynamic behaviour, its
  // body) and places it.
  virtual void Initialize();
  virtual void Finalize();
  // The element's mass placed by its local frame (zero without a manager).
  virtual ode::dMass CalculateMass();
  // Pushes the sizes to the geometry, then places it again and tells the manager.
  virtual void ODERebuild();
  virtual void AlignGeomElementToMatrix(const scene::TMatrix& m);
  // A wire outline in the element's frame.
  virtual void Render(scene::TRenderContextInfo& rci) {}

  // Item data, version 0, Position, Direction, Up, Density. A failed read changes nothing.
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  // Reading in two halves, so that a kind commits nothing until all its data is read.
  struct TBaseData {
    std::string name;
    scene::TVector position, direction, up;
    float density;
  };
  void ReadBaseData(scene::TVirtualReader& reader, TBaseData& data);
  void CommitBaseData(const TBaseData& data);
  void AssignBase(const TODEElementBase& source);
  // The kind's geometry, outside any space; nil when it cannot be made.
  virtual ode::dGeomID CreateGeom() { return nullptr; }
  // The kind's mass at the origin, from Density.
  virtual void FillMass(ode::dMass& mass) {}
  virtual void PushSizes() {}
  // Raises EODEError unless value is finite and positive.
  static void CheckSize(float value, const char* what);
  OdeLibrary* Lib() const;
  void RebuildMatrix();
  // The base of Render: the local frame pushed around draw.
  template <typename F>
  void InLocalFrame(F&& draw);

  ode::dMass mass_{};
  float density_ = 1;
  ode::dGeomID geomTransform_ = nullptr;
  ode::dGeomID geom_ = nullptr;
  std::unique_ptr<scene::TGLCoordinates> position_, direction_, up_;
  scene::TMatrix localMatrix_ = scene::IdentityHmgMatrix;
  bool initialized_ = false;
  bool isCalculating_ = false;
  scene::TVector lastPosition_{0, 0, 0, 1}, lastDirection_{0, 0, 1, 0}, lastUp_{0, 1, 0, 0};
};

class TODEElementBox : public TODEElementBase {
 public:
  KV_XCOLLECTION_ITEM(TODEElementBox)
  void Assign(const TPersistent* source) override;
  float BoxWidth();
  float BoxHeight();
  float BoxDepth();
  // Not finite or not positive: EODEError, nothing stored.
  void SetBoxWidth(float v);
  void SetBoxHeight(float v);
  void SetBoxDepth(float v);
  void Render(scene::TRenderContextInfo& rci) override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dGeomID CreateGeom() override;
  void FillMass(ode::dMass& mass) override;
  void PushSizes() override;

 private:
  void Refresh();
  float w_ = 1, h_ = 1, d_ = 1;
};

class TODEElementSphere : public TODEElementBase {
 public:
  KV_XCOLLECTION_ITEM(TODEElementSphere)
  void Assign(const TPersistent* source) override;
  float Radius();
  void SetRadius(float v);
  void Render(scene::TRenderContextInfo& rci) override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dGeomID CreateGeom() override;
  void FillMass(ode::dMass& mass) override;
  void PushSizes() override;

 private:
  float radius_ = 0.5f;
};

// Capsule, cylinder and cone: a radius and a length along the local Z axis.
class TODEElementRound : public TODEElementBase {
 public:
  KV_XCOLLECTION_ITEM(TODEElementRound)
  void Assign(const TPersistent* source) override;
  float Radius();
  float Length();
  void SetRadius(float v);
  void SetLength(float v);
  void Render(scene::TRenderContextInfo& rci) override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  virtual void GetParams(ode::dReal* r, ode::dReal* l) {}
  virtual bool HalfCircleEnds() const { return false; }
  float radius_ = 0.5f, length_ = 1;
};

class TODEElementCapsule : public TODEElementRound {
 public:
  KV_XCOLLECTION_ITEM(TODEElementCapsule)

 protected:
  ode::dGeomID CreateGeom() override;
  void FillMass(ode::dMass& mass) override;
  void PushSizes() override;
  void GetParams(ode::dReal* r, ode::dReal* l) override;
  bool HalfCircleEnds() const override { return true; }
};

class TODEElementCylinder : public TODEElementRound {
 public:
  KV_XCOLLECTION_ITEM(TODEElementCylinder)

 protected:
  ode::dGeomID CreateGeom() override;
  void FillMass(ode::dMass& mass) override;
  void PushSizes() override;
  void GetParams(ode::dReal* r, ode::dReal* l) override;
};

// Without the engine's cone calls the element stays uninitialised; its mass is computed here.
class TODEElementCone : public TODEElementRound {
 public:
  KV_XCOLLECTION_ITEM(TODEElementCone)

 protected:
  ode::dGeomID CreateGeom() override;
  void FillMass(ode::dMass& mass) override;
  void PushSizes() override;
  void GetParams(ode::dReal* r, ode::dReal* l) override;
};

// Vertices and indices are the caller's to fill (three indices a triangle). A mesh whose
// index count is not a multiple of three or that names a vertex it does not have is not built.
class TODEElementTriMesh : public TODEElementBase {
 public:
  KV_XCOLLECTION_ITEM(TODEElementTriMesh)
  TODEElementTriMesh();
  ~TODEElementTriMesh() override;
  scene::TAffineVectorList& Vertices() { return *vertices_; }
  scene::TIntegerList& Indices() { return *indices_; }
  // Copies and rebuilds.
  void SetVertices(const scene::TAffineVectorList& v);
  void SetIndices(const scene::TIntegerList& i);
  void Finalize() override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dGeomID CreateGeom() override;
  void FillMass(ode::dMass& mass) override;

 private:
  bool MeshIsSound() const;
  std::unique_ptr<scene::TAffineVectorList> vertices_;
  std::unique_ptr<scene::TIntegerList> indices_;
  ode::dTriMeshDataID data_ = nullptr;
};

// Only in a static behaviour. Its stream holds its version alone.
class TODEElementPlane : public TODEElementBase {
 public:
  KV_XCOLLECTION_ITEM(TODEElementPlane)
  void AlignGeomElementToMatrix(const scene::TMatrix& m) override;
  void WriteToFiler(scene::TVirtualWriter& writer) const override;
  void ReadFromFiler(scene::TVirtualReader& reader) override;

 protected:
  ode::dGeomID CreateGeom() override;
};

}  // namespace kv::meshes
