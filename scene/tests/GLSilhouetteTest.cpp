// Bounding boxes, edge and face connectivity, and silhouettes seen from a point.
#include <gtest/gtest.h>

#include "scene/GLSilhouette.h"
#include "scene/GeometryBB.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {
namespace {

void ExpectBox(const TAABB& b, const TAffineVector& min, const TAffineVector& max) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(b.min[k], min[k], 1e-6f) << "min " << k;
    EXPECT_NEAR(b.max[k], max[k], 1e-6f) << "max " << k;
  }
}

TEST(AABBTest, GrowScaleAndTransform) {
  TAABB box{{0, 0, 0}, {1, 2, 3}};
  // A quarter turn about Z takes X to Y and Y to -X (the rotation sense of the builders).
  AABBTransform(box, CreateRotationMatrixZ(1, 0));
  ExpectBox(box, {-2, 0, 0}, {0, 1, 3});

  TAABB b{{0, 0, 0}, {0, 0, 0}};
  AABBIncludePoint(b, {-1, 5, 0.5f});
  ExpectBox(b, {-1, 0, 0}, {0, 5, 0.5f});
  AddAABB(b, TAABB{{-3, 1, 1}, {2, 2, 2}});
  ExpectBox(b, {-3, 0, 0}, {2, 5, 2});
  AABBScale(b, {2, -1, 1});
  ExpectBox(b, {-6, 0, 0}, {4, -5, 2});
  SetAABB(b, {-1, 2, -3, 7});
  ExpectBox(b, {-1, -2, -3}, {1, 2, 3});
}

struct Expected {
  std::vector<int> indices, caps;
  int vertices;
};

void ExpectSilhouette(TGLSilhouette& s, const Expected& e) {
  std::vector<int> indices, caps;
  for (int i = 0; i < s.Indices().Count(); ++i) indices.push_back(s.Indices().Get(i));
  for (int i = 0; i < s.CapIndices().Count(); ++i) caps.push_back(s.CapIndices().Get(i));
  EXPECT_EQ(indices, e.indices);
  EXPECT_EQ(caps, e.caps);
  EXPECT_EQ(s.Vertices().Count(), e.vertices);
  for (int i = 0; i < s.Vertices().Count(); ++i) EXPECT_EQ(s.Vertices()[i].W, 1);
}

TEST(ConnectivityTest, OneTriangleFromEitherSide) {
  for (bool precomputed : {false, true}) {
    SCOPED_TRACE(precomputed);
    TConnectivity c(precomputed);
    c.Vertices().Add({0, 0, 0});
    c.Vertices().Add({1, 0, 0});
    c.Vertices().Add({0, 1, 0});
    EXPECT_EQ(c.AddIndexedFace(0, 1, 2), 0);
    EXPECT_EQ(c.EdgeCount(), 3);
    EXPECT_EQ(c.FaceCount(), 1);
    struct Case {
      TAffineVector from;
      bool capping;
      Expected e;
    };
    const Case cases[] = {
        {{0.2f, 0.2f, 1}, true, {{}, {}, 0}},  // in front: nothing
        {{0.2f, 0.2f, 0}, true, {{}, {}, 0}},  // in the plane counts as in front
        {{0.2f, 0.2f, -1}, false, {{0, 1, 1, 2, 2, 0}, {}, 3}},
        {{0.2f, 0.2f, -1}, true, {{0, 1, 1, 2, 2, 0}, {0, 1, 2}, 3}},
    };
    for (const Case& k : cases) {
      std::unique_ptr<TGLSilhouette> s;
      c.CreateSilhouette({k.from, k.capping}, s, false);
      ASSERT_NE(s, nullptr);
      ExpectSilhouette(*s, k.e);
      EXPECT_EQ(c.FaceVisible().Get(0), k.e.indices.empty() ? 1 : 0);
    }
  }
}

TEST(ConnectivityTest, SharedEdgesQuadsAndRebuilding) {
  TConnectivity c(true);
  // A square in the plane z = 0 from two triangles; bit-identical corners are reused.
  EXPECT_EQ(c.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}), 0);
  EXPECT_EQ(c.Vertices().Count(), 4);
  EXPECT_EQ(c.FaceCount(), 2);
  EXPECT_EQ(c.EdgeCount(), 5);                 // four sides and the shared diagonal
  EXPECT_EQ(c.EdgeFaces().Get(2 * 2 + 1), 1);  // the diagonal (2, 0) joins both faces

  // Both seen from the front: no edge at all. From behind: the four sides, not the diagonal.
  std::unique_ptr<TGLSilhouette> s;
  c.CreateSilhouette({{0.5f, 0.5f, 2}, false}, s, false);
  ExpectSilhouette(*s, {{}, {}, 0});
  c.CreateSilhouette({{0.5f, 0.5f, -2}, false}, s, false);
  ExpectSilhouette(*s, {{0, 1, 1, 2, 2, 3, 3, 0}, {}, 4});

  // Fold the second triangle so that only one face is seen: the shared edge joins the
  // silhouette, reversed when the first face is the visible one.
  TConnectivity fold(false);
  fold.Vertices().Add({0, 0, 0});
  fold.Vertices().Add({1, 0, 0});
  fold.Vertices().Add({0, 1, 0});
  fold.Vertices().Add({1, 1, -5});
  fold.AddIndexedFace(0, 1, 2);
  fold.AddIndexedFace(2, 1, 3);
  const TAffineVector eye{0.1f, 0.1f, 1};
  TAffineVector n;
  CalcPlaneNormal({0, 1, 0}, {1, 0, 0}, {1, 1, -5}, n);
  ASSERT_LT(PointProject(eye, {0, 1, 0}, n), 0);  // the second face is turned away
  std::unique_ptr<TGLSilhouette> f;
  fold.CreateSilhouette({eye, false}, f, false);
  // The shared edge (1, 2) has its first face visible: it is taken reversed, as (2, 1), which
  // become silhouette vertices 0 and 1; then the hidden face's own edges (1, 3) and (3, 2) in
  // their direction. The sides of the visible face with no neighbour add nothing.
  ExpectSilhouette(*f, {{0, 1, 1, 2, 2, 0}, {}, 3});

  // Built again without adding, the lists start over; with adding they grow and the vertices
  // already in the silhouette are added again (one set per build).
  c.CreateSilhouette({{0.5f, 0.5f, -2}, true}, s, false);
  ExpectSilhouette(*s, {{0, 1, 1, 2, 2, 3, 3, 0}, {0, 1, 2, 2, 3, 0}, 4});
  c.CreateSilhouette({{0.5f, 0.5f, -2}, false}, s, true);
  EXPECT_EQ(s->Indices().Count(), 16);
  EXPECT_EQ(s->Vertices().Count(), 8);
  EXPECT_EQ(s->Indices().Get(8), 4);
  c.Clear();
  EXPECT_EQ(c.EdgeCount(), 0);
  EXPECT_EQ(c.FaceCount(), 0);
  EXPECT_EQ(c.Vertices().Count(), 0);
}

}  // namespace
}  // namespace kv::scene
