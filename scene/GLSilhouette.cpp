// Connectivity by linear edge search (built once per mesh); silhouettes linear in faces and
// edges.
#include "scene/GLSilhouette.h"

#include "scene/VectorGeometry.h"

namespace kv::scene {

void TGLSilhouette::Flush() {
  vertices_.SetCount(0);
  indices_.SetCount(0);
  capIndices_.SetCount(0);
}

void TConnectivity::Clear() {
  edgeVertices_.Clear();
  edgeFaces_.Clear();
  faceVisible_.Clear();
  faceVertexIndex_.Clear();
  faceNormal_.Clear();
  vertexMemory_.Clear();
  vertices_.Clear();
}

// The new face's index is the count of faceVisible_ before the add. The normal reads vertices_, so
// all three vertices must already be there.
int TConnectivity::AddIndexedFace(int vi0, int vi1, int vi2) {
  faceVertexIndex_.AddTriple(vi0, vi1, vi2);
  if (precomputeFaceNormal_) {
    TAffineVector n;
    CalcPlaneNormal(vertices_[vi0], vertices_[vi1], vertices_[vi2], n);
    faceNormal_.Add(n);
  }
  // The visibility byte is a placeholder until CreateSilhouette writes it.
  const int face = faceVisible_.Add(0);
  AddEdge(vi0, vi1, face);
  AddEdge(vi1, vi2, face);
  AddEdge(vi2, vi0, face);
  return face;
}

void TConnectivity::AddEdge(int va, int vb, int face) {
  const int n = edgeVertices_.Count() / 2;
  // This is a linear search over every edge, matching either direction. A match sets the edge's
  // second face slot.
  for (int e = 0; e < n; ++e) {
    const int a = edgeVertices_.Get(2 * e), b = edgeVertices_.Get(2 * e + 1);
    if ((a == va && b == vb) || (a == vb && b == va)) {
      edgeFaces_.Put(2 * e + 1, face);
      return;
    }
  }
  edgeVertices_.AddPair(va, vb);
  edgeFaces_.AddPair(face, -1);
}

int TConnectivity::AddQuad(const TAffineVector& p1, const TAffineVector& p2,
                           const TAffineVector& p3, const TAffineVector& p4) {
  // Shared points become one vertex. The diagonal (i3, i1) from the first triangle then matches
  // the second triangle's (i1, i3) in AddEdge, so it joins both faces.
  const int i1 = vertices_.FindOrAdd(p1), i2 = vertices_.FindOrAdd(p2);
  const int i3 = vertices_.FindOrAdd(p3), i4 = vertices_.FindOrAdd(p4);
  const int first = AddIndexedFace(i1, i2, i3);
  AddIndexedFace(i3, i4, i1);
  return first;
}

int TConnectivity::ReuseOrFindVertexID(TGLSilhouette& silhouette, int v) {
  while (vertexMemory_.Count() <= v) vertexMemory_.Add(-1);
  int id = vertexMemory_.Get(v);
  if (id < 0) {
    id = silhouette.Vertices().AddPoint(vertices_[v]);
    vertexMemory_.Put(v, id);
  }
  return id;
}

void TConnectivity::CreateSilhouette(const TGLSilhouetteParameters& parameters,
                                     std::unique_ptr<TGLSilhouette>& silhouette,
                                     bool addToSilhouette) {
  if (!silhouette)
    silhouette = std::make_unique<TGLSilhouette>();
  else if (!addToSilhouette)
    silhouette->Flush();
  TGLSilhouette& out = *silhouette;
  // The table is reset on every call, so vertices are reused within one call only. With
  // addToSilhouette, points from earlier calls are added again.
  vertexMemory_.SetCount(0);

  const int faces = FaceCount();
  for (int f = 0; f < faces; ++f) {
    const int a = faceVertexIndex_.Get(3 * f), b = faceVertexIndex_.Get(3 * f + 1);
    const int c = faceVertexIndex_.Get(3 * f + 2);
    TAffineVector n;
    if (precomputeFaceNormal_)
      n = faceNormal_[f];
    else
      CalcPlaneNormal(vertices_[a], vertices_[b], vertices_[c], n);
    // On the front side or in the plane.
    const bool visible = PointProject(parameters.SeenFrom, vertices_[a], n) >= 0;
    faceVisible_.Put(f, visible ? 1 : 0);
    // Back-facing triangles go into the caps only when capping is asked for.
    if (!visible && parameters.CappingRequired) {
      const int ia = ReuseOrFindVertexID(out, a), ib = ReuseOrFindVertexID(out, b);
      const int ic = ReuseOrFindVertexID(out, c);
      out.CapIndices().AddTriple(ia, ib, ic);
    }
  }

  const int edges = EdgeCount();
  for (int e = 0; e < edges; ++e) {
    const int va = edgeVertices_.Get(2 * e), vb = edgeVertices_.Get(2 * e + 1);
    const int f1 = edgeFaces_.Get(2 * e), f2 = edgeFaces_.Get(2 * e + 1);
    const bool v1 = faceVisible_.Get(f1) != 0;
    // Skipped: shared edges whose two faces agree. Kept: edges between a visible and a hidden
    // face, and open edges whose one face is hidden.
    if (f2 >= 0 && v1 == (faceVisible_.Get(f2) != 0)) continue;
    // The pair follows the hidden face's winding. f1 walks (va, vb); a consistently wound f2 walks
    // the edge reversed, as (vb, va).
    if (!v1) {
      const int ia = ReuseOrFindVertexID(out, va);
      out.Indices().AddPair(ia, ReuseOrFindVertexID(out, vb));
    } else if (f2 >= 0) {
      const int ib = ReuseOrFindVertexID(out, vb);
      out.Indices().AddPair(ib, ReuseOrFindVertexID(out, va));
    }
  }
}

}  // namespace kv::scene
