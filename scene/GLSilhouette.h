// Edge and face connectivity of a triangle set, and the silhouette seen from a point that it
// yields (outlines, shadow volumes).
#pragma once

#include <memory>

#include "scene/VectorLists.h"

namespace kv::scene {

struct TGLSilhouetteParameters {
  TAffineVector SeenFrom;  // the viewpoint, in the object's own coordinates
  bool CappingRequired;    // also list the back-facing triangles
};

class TGLSilhouette {
 public:
  TGLSilhouette() = default;
  // Points (W = 1).
  TVectorList& Vertices() { return vertices_; }
  // One pair of vertex indexes per silhouette edge.
  TIntegerList& Indices() { return indices_; }
  // One triple per back-facing triangle, when capping was asked for.
  TIntegerList& CapIndices() { return capIndices_; }
  // Empties the three lists, keeping their capacity.
  void Flush();

 private:
  TVectorList vertices_;
  TIntegerList indices_;
  TIntegerList capIndices_;
};

class TBaseConnectivity {
 public:
  explicit TBaseConnectivity(bool precomputeFaceNormal)
      : precomputeFaceNormal_(precomputeFaceNormal) {}
  virtual ~TBaseConnectivity() = default;
  TBaseConnectivity(const TBaseConnectivity&) = delete;
  TBaseConnectivity& operator=(const TBaseConnectivity&) = delete;

  bool PrecomputeFaceNormal() const { return precomputeFaceNormal_; }
  virtual int EdgeCount() const { return 0; }
  virtual int FaceCount() const { return 0; }
  // Builds into silhouette, or into a new one when it is nil (the caller owns what it gets
  // back either way); an existing one is emptied first unless addToSilhouette.
  virtual void CreateSilhouette(const TGLSilhouetteParameters& parameters,
                                std::unique_ptr<TGLSilhouette>& silhouette, bool addToSilhouette) {}

 protected:
  bool precomputeFaceNormal_;
};

class TConnectivity : public TBaseConnectivity {
 public:
  explicit TConnectivity(bool precomputeFaceNormal) : TBaseConnectivity(precomputeFaceNormal) {}

  int EdgeCount() const override { return edgeVertices_.Count() / 2; }
  int FaceCount() const override { return faceVisible_.Count(); }
  virtual void Clear();

  // The source vertices that faces index.
  TAffineVectorList& Vertices() { return vertices_; }
  // Indexes into Vertices; returns the new face's index.
  int AddIndexedFace(int vi0, int vi1, int vi2);
  // Joins face to the edge (va, vb) in either direction, or adds the edge with one face.
  void AddEdge(int va, int vb, int face);
  // Two triangles (p1, p2, p3) and (p3, p4, p1); bit-identical points are one vertex.
  // Returns the first face's index.
  int AddQuad(const TAffineVector& p1, const TAffineVector& p2, const TAffineVector& p3,
              const TAffineVector& p4);
  void CreateSilhouette(const TGLSilhouetteParameters& parameters,
                        std::unique_ptr<TGLSilhouette>& silhouette, bool addToSilhouette) override;

  const TIntegerList& EdgeVertices() const { return edgeVertices_; }
  const TIntegerList& EdgeFaces() const { return edgeFaces_; }
  const TByteList& FaceVisible() const { return faceVisible_; }
  const TIntegerList& FaceVertexIndex() const { return faceVertexIndex_; }

 protected:
  // The silhouette's index of source vertex v, adding the vertex on its first use.
  int ReuseOrFindVertexID(TGLSilhouette& silhouette, int v);

 private:
  TIntegerList edgeVertices_;     // two vertex indexes per edge
  TIntegerList edgeFaces_;        // two face indexes per edge; the second -1 until shared
  TByteList faceVisible_;         // one byte per face, written by CreateSilhouette
  TIntegerList faceVertexIndex_;  // three vertex indexes per face
  TAffineVectorList faceNormal_;  // one normal per face, with PrecomputeFaceNormal only
  TIntegerList vertexMemory_;     // per source vertex: its silhouette index, or -1
  TAffineVectorList vertices_;
};

}  // namespace kv::scene
