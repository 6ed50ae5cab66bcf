// The dummy cube, plane, cube, sphere and lines without a GL context: the wire cube's GL calls,
// half extents, barycentres, setters that act only on a change, copies, ray tests,
// silhouettes and the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "meshes/GLCadencer.h"
#include "meshes/GLEarthSkyDome.h"
#include "meshes/GLLines.h"
#include "meshes/GLMirror.h"
#include "meshes/GLObjects.h"
#include "scene/SceneBase.h"
#include "scene/tests/CountingGL.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

using Calls = std::vector<std::string>;

// Counts the structure changes an object is told of.
template <typename T>
class TSpy : public T {
 public:
  using T::T;
  // Counts the call, then hands on to the base class so the object's own reaction still runs; the
  // tests read the count to see that a setter reported a change exactly once or not at all.
  void StructureChanged() override {
    ++changes;
    T::StructureChanged();
  }
  // Starts at zero for each object; a test may set it back to zero by hand to count only the calls
  // that follow.
  int changes = 0;
};

// Cube size 2 puts every corner at ±1. Nothing is drawn while VisibleAtRunTime is false; once it
// is true, the whole wire cube comes out inside one PushAttrib/PopAttrib pair.
TEST(GLShapesTest, WireCubeIsTwelveStippledEdges) {
  // Records the GL calls as text, so the test compares whole call sequences as strings.
  gltest::TCountingGL gl;
  TGLWorld world;
  auto* dummy = world.Objects().AddNewChild<TGLDummyCube>();
  dummy->SetCubeSize(2);
  TRenderContextInfo rci{};
  dummy->BuildList(rci);
  EXPECT_TRUE(gl.Take().empty()) << "hidden unless VisibleAtRunTime";

  dummy->SetVisibleAtRunTime(true);
  // The edge colour set here is the value later passed to Color4fv.
  dummy->EdgeColor()->SetColor({1, 0.5f, 0.25f, 1});
  dummy->BuildList(rci);
  // Taken as a connected path, the first batch's ten vertices give nine edges: the four of the x =
  // +1 face, one edge across, three of the x = −1 face, and one edge back across. The second
  // batch's six vertices pair into the three edges still missing, which makes the twelve in the
  // test's name.
  const Calls expected{
      "PushAttrib(0x6045)",
      "Disable(0x0B50)",  // lighting
      "Enable(0x0B20)",   // line smooth
      "Enable(0x0B24)",   // line stipple
      "Enable(0x0BE2)",   // blend
      "BlendFunc(0x0302,0x0303)",
      "LineStipple(1,0xCCCC)",
      "LineWidth(1)",
      "ColorMaterial(0x0404,0x1600)",
      "Enable(0x0B57)",  // colour material
      "Color4fv(1,0.5,0.25,1)",
      "Begin(0x0003)",
      "Vertex3f(1,-1,-1)",
      "Vertex3f(1,1,-1)",
      "Vertex3f(1,1,1)",
      "Vertex3f(1,-1,1)",
      "Vertex3f(1,-1,-1)",
      "Vertex3f(-1,-1,-1)",
      "Vertex3f(-1,-1,1)",
      "Vertex3f(-1,1,1)",
      "Vertex3f(-1,1,-1)",
      "Vertex3f(1,1,-1)",
      "End",
      "Begin(0x0001)",
      "Vertex3f(1,1,1)",
      "Vertex3f(-1,1,1)",
      "Vertex3f(-1,-1,-1)",
      "Vertex3f(-1,1,-1)",
      "Vertex3f(1,-1,1)",
      "Vertex3f(-1,-1,1)",
      "End",
      "PopAttrib",
  };
  // The whole list is compared in order, so reordering the state setup or the vertices also fails
  // this test.
  EXPECT_EQ(gl.Take(), expected);
}

// Both the dummy and its child are visible at run time. Whether either one draws is decided by the
// dummy's visibility handler.
TEST(GLShapesTest, VisibilityHandlerKeepsTheDummyOutOfTheFrame) {
  gltest::TCountingGL gl;
  TGLWorld world;
  auto* dummy = world.Objects().AddNewChild<TGLDummyCube>();
  dummy->SetVisibleAtRunTime(true);
  auto* child = dummy->AddNewChild<TGLDummyCube>();
  child->SetVisibleAtRunTime(true);
  bool visible = false;
  // The lambda captures visible by reference, so flipping it later changes what the handler
  // answers without registering the handler again.
  dummy->OnVisibilityDetermination = TGLVisibilityDeterminationEvent::FromCallable(
      [&](TObject*, TRenderContextInfo&) { return visible; }, nullptr);
  TRenderContextInfo rci{};
  // With the handler answering false, not one call is recorded, not even for the visible child.
  dummy->DoRender(rci, true, true);
  EXPECT_TRUE(gl.Take().empty());
  visible = true;
  dummy->DoRender(rci, true, false);
  const Calls calls = gl.Take();
  // Each wire cube opens with this attribute push. One push means only one cube was drawn,
  // although two are visible at run time.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "PushAttrib(0x6045)"), 1);
}

// A negative size still gives a positive half extent: dummy −3 gives 1.5 on every axis, plane −4 ×
// 2 gives (2, 1, 0), cube width −2 and depth 6 with height 1 gives (1, 0.5, 3). The sphere gives
// its radius 0.25 itself, not half of it.
TEST(GLShapesTest, HalfExtentsArePositive) {
  TGLWorld world;
  auto* dummy = world.Objects().AddNewChild<TGLDummyCube>();
  auto* plane = world.Objects().AddNewChild<TGLPlane>();
  auto* cube = world.Objects().AddNewChild<TGLCube>();
  auto* sphere = world.Objects().AddNewChild<TGLSphere>();
  dummy->SetCubeSize(-3);
  plane->SetWidth(-4);
  plane->SetHeight(2);
  cube->SetCubeWidth(-2);
  cube->SetCubeDepth(6);
  sphere->SetRadius(-0.25f);
  struct Case {
    const char* name;
    TVector got, want;
  } cases[] = {
      {"dummy", dummy->AxisAlignedDimensionsUnscaled(), {1.5f, 1.5f, 1.5f, 0}},
      {"plane", plane->AxisAlignedDimensionsUnscaled(), {2, 1, 0, 0}},
      {"cube", cube->AxisAlignedDimensionsUnscaled(), {1, 0.5f, 3, 0}},
      {"sphere", sphere->AxisAlignedDimensionsUnscaled(), {0.25f, 0.25f, 0.25f, 0}},
  };
  // SCOPED_TRACE adds the shape's name to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(c.got.X, c.want.X);
    EXPECT_FLOAT_EQ(c.got.Y, c.want.Y);
    EXPECT_FLOAT_EQ(c.got.Z, c.want.Z);
    // W is 0 for every shape.
    EXPECT_FLOAT_EQ(c.got.W, 0);
  }
}

TEST(GLShapesTest, BarycentreIsTheChildrenMeanOrTheOwnPosition) {
  TGLWorld world;
  auto* dummy = world.Objects().AddNewChild<TGLDummyCube>();
  dummy->Position().SetPoint(1, 2, 3);
  // With no children the barycentre is the object's own absolute position, a point with W 1.
  TVector c = dummy->BarycenterAbsolutePosition();
  EXPECT_FLOAT_EQ(c.X, 1);
  EXPECT_FLOAT_EQ(c.Y, 2);
  EXPECT_FLOAT_EQ(c.Z, 3);
  EXPECT_FLOAT_EQ(c.W, 1);

  // Child positions are relative to the dummy at (1, 2, 3): this cube sits at (3, 2, 3) in the
  // scene, and the sphere below it at (1, 6, 1).
  dummy->AddNewChild<TGLCube>()->Position().SetPoint(2, 0, 0);
  dummy->AddNewChild<TGLSphere>()->Position().SetPoint(0, 4, -2);
  // A child that groups in its turn counts with its own children's mean.
  auto* group = dummy->AddNewChild<TGLDummyCube>();
  // The group sits at the dummy's origin. Its two cubes average to (0, 3, 3) locally, which is (1,
  // 5, 6) in the scene, and that is what the group adds to the dummy's mean.
  group->AddNewChild<TGLCube>()->Position().SetPoint(3, 3, 3);
  group->AddNewChild<TGLCube>()->Position().SetPoint(-3, 3, 3);
  // Only the three direct children count, the group as one: summed coordinates (5, 13, 10),
  // divided by 3.
  c = dummy->BarycenterAbsolutePosition();
  // Children at (3, 2, 3), (1, 6, 1) and (1, 5, 6) in the scene.
  EXPECT_FLOAT_EQ(c.X, 5.0f / 3);
  EXPECT_FLOAT_EQ(c.Y, 13.0f / 3);
  EXPECT_FLOAT_EQ(c.Z, 10.0f / 3);
  // The barycentre is still a point, with W 1.
  EXPECT_FLOAT_EQ(c.W, 1);
}

// Each setter given the current value changes nothing; given another value, it tells the
// object once.
template <typename T>
void CheckSetters(const std::vector<std::pair<const char*, std::function<void(T&, bool)>>>& cases) {
  // Each case gets a fresh world and spy, so one setter's count never carries into the next.
  for (const auto& [name, set] : cases) {
    SCOPED_TRACE(name);
    TGLWorld world;
    // TSpy inherits T's constructors, so AddNewChild builds it exactly as it would build T.
    auto* object = world.Objects().AddNewChild<TSpy<T>>();
    set(*object, false);
    // set with false passes the class's default value, so any case whose false value differs from
    // the default fails here.
    EXPECT_EQ(object->changes, 0);
    set(*object, true);
    EXPECT_EQ(object->changes, 1);
    set(*object, true);
    // Setting the same value a second time must not report again.
    EXPECT_EQ(object->changes, 1);
  }
}

// In every case the false value is the default, as the defaults test confirms: plane style
// psSingleQuad | psTileTexture, cube parts kAllCubeParts, normal direction ndOutside. For lines
// the defaults are width 2, node size 1 and lnaCube.
TEST(GLShapesTest, SettersActOnlyOnAChange) {
  using D = TGLDummyCube;
  CheckSetters<D>({
      {"CubeSize", [](D& o, bool c) { o.SetCubeSize(c ? 2.f : 1.f); }},
      {"VisibleAtRunTime", [](D& o, bool c) { o.SetVisibleAtRunTime(c); }},
      {"Amalgamate", [](D& o, bool c) { o.SetAmalgamate(c); }},
      {"EdgeColor",
       [](D& o, bool c) {
         // A new colour object is made on every call, so the count can depend only on whether the
         // colour value differs, never on which object is passed.
         TGLColor colour(nullptr, c ? TColorVector{1, 0, 0, 1} : TColorVector{1, 1, 1, 1});
         o.SetEdgeColor(&colour);
       }},
  });
  using P = TGLPlane;
  CheckSetters<P>({
      {"XOffset", [](P& o, bool c) { o.SetXOffset(c ? 10.f : 0.f); }},
      {"YOffset", [](P& o, bool c) { o.SetYOffset(c ? 10.f : 0.f); }},
      {"XScope", [](P& o, bool c) { o.SetXScope(c ? 2.f : 1.f); }},
      {"YScope", [](P& o, bool c) { o.SetYScope(c ? 2.f : 1.f); }},
      {"Width", [](P& o, bool c) { o.SetWidth(c ? 10.f : 1.f); }},
      {"Height", [](P& o, bool c) { o.SetHeight(c ? 10.f : 1.f); }},
      {"XTiles", [](P& o, bool c) { o.SetXTiles(c ? 100 : 1); }},
      {"YTiles", [](P& o, bool c) { o.SetYTiles(c ? 100 : 1); }},
      {"Style", [](P& o, bool c) { o.SetStyle(c ? psSingleQuad : psSingleQuad | psTileTexture); }},
      {"NoZWrite", [](P& o, bool c) { o.SetNoZWrite(c); }},
  });
  using C = TGLCube;
  CheckSetters<C>({
      {"CubeWidth", [](C& o, bool c) { o.SetCubeWidth(c ? 2.f : 1.f); }},
      {"CubeHeight", [](C& o, bool c) { o.SetCubeHeight(c ? 2.f : 1.f); }},
      {"CubeDepth", [](C& o, bool c) { o.SetCubeDepth(c ? 2.f : 1.f); }},
      {"Parts", [](C& o, bool c) { o.SetParts(c ? TCubeParts(cpTop) : kAllCubeParts); }},
      {"NormalDirection", [](C& o, bool c) { o.SetNormalDirection(c ? ndInside : ndOutside); }},
  });
  using L = TGLLines;
  CheckSetters<L>({
      {"LineWidth", [](L& o, bool c) { o.SetLineWidth(c ? 3.f : 2.f); }},
      {"AntiAliased", [](L& o, bool c) { o.SetAntiAliased(c); }},
      {"NodeSize", [](L& o, bool c) { o.SetNodeSize(c ? 0.01f : 1.f); }},
      {"NodesAspect", [](L& o, bool c) { o.SetNodesAspect(c ? lnaInvisible : lnaCube); }},
  });
}

// 0 and −5 both become 1. Since 1 is already the current tile count, neither call reports a
// change.
TEST(GLShapesTest, TilesBelowOneAreOne) {
  TGLWorld world;
  auto* plane = world.Objects().AddNewChild<TSpy<TGLPlane>>();
  plane->SetXTiles(0);
  plane->SetYTiles(-5);
  EXPECT_EQ(plane->XTiles(), 1);
  EXPECT_EQ(plane->YTiles(), 1);
  EXPECT_EQ(plane->changes, 0);
}

TEST(GLShapesTest, CopiesCarryTheShapesProperties) {
  TGLWorld world;
  auto* dummy = world.Objects().AddNewChild<TGLDummyCube>();
  dummy->SetCubeSize(0.2f);
  dummy->SetVisibleAtRunTime(true);
  dummy->EdgeColor()->SetColor({1, 0, 0, 1});
  dummy->AddNewChild<TGLCube>();
  auto* dummyCopy = world.Objects().AddNewChild<TGLDummyCube>();
  // Assign also brings the child cube across, as the copy's Count of 1 shows.
  dummyCopy->Assign(dummy);
  EXPECT_FLOAT_EQ(dummyCopy->CubeSize(), 0.2f);
  EXPECT_TRUE(dummyCopy->VisibleAtRunTime());
  EXPECT_FLOAT_EQ(dummyCopy->EdgeColor()->Green(), 0);
  EXPECT_EQ(dummyCopy->Count(), 1);

  // Every property of a plane goes with it, not only its size: a copy tiles as the original.
  auto* plane = world.Objects().AddNewChild<TGLPlane>();
  plane->SetWidth(10);
  plane->SetHeight(8);
  plane->SetXOffset(10);
  plane->SetXTiles(100);
  plane->SetYTiles(50);
  plane->SetStyle(psTileTexture);
  plane->SetNoZWrite(true);
  // The material's diffuse colour travels with the copy too.
  plane->Material()->FrontProperties()->Diffuse()->SetColor({0, 1, 0, 1});
  auto* planeCopy = world.Objects().AddNewChild<TGLPlane>();
  planeCopy->Assign(plane);
  EXPECT_FLOAT_EQ(planeCopy->Width(), 10);
  EXPECT_FLOAT_EQ(planeCopy->Height(), 8);
  EXPECT_FLOAT_EQ(planeCopy->XOffset(), 10);
  EXPECT_EQ(planeCopy->XTiles(), 100);
  EXPECT_EQ(planeCopy->YTiles(), 50);
  EXPECT_EQ(planeCopy->Style(), psTileTexture);
  EXPECT_TRUE(planeCopy->NoZWrite());
  EXPECT_FLOAT_EQ(planeCopy->Material()->FrontProperties()->Diffuse()->Green(), 1);

  auto* lines = world.Objects().AddNewChild<TGLLines>();
  lines->AddNode(1, 2, 3);
  lines->LineColor()->SetColor({1, 0, 0, 0.8f});
  auto* linesCopy = world.Objects().AddNewChild<TGLLines>();
  // The copy gets the nodes and the line colour, alpha included.
  linesCopy->Assign(lines);
  ASSERT_EQ(linesCopy->NodeCount(), 1);
  EXPECT_FLOAT_EQ(linesCopy->Node(0).Z, 3);
  EXPECT_FLOAT_EQ(linesCopy->LineColor()->Alpha(), 0.8f);
}

struct TRayCase {
  const char* name;
  TVector start, vector;
  bool hit;
  // point and normal are compared only for cases that hit.
  TVector point, normal;
};

void CheckRays(TGLBaseSceneObject& object, const std::vector<TRayCase>& cases) {
  for (const TRayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 9s, so a hit that leaves either output untouched fails the comparison.
    TVector point{9, 9, 9, 9}, normal{9, 9, 9, 9};
    // A wrong hit answer ends the checks for this object, since ASSERT returns from CheckRays.
    ASSERT_EQ(object.RayCastIntersect(c.start, c.vector, &point, &normal), c.hit);
    if (!c.hit) continue;
    // Only X, Y and Z are compared, to within 1e-5; W is not checked.
    EXPECT_NEAR(point.X, c.point.X, 1e-5);
    EXPECT_NEAR(point.Y, c.point.Y, 1e-5);
    EXPECT_NEAR(point.Z, c.point.Z, 1e-5);
    EXPECT_NEAR(normal.X, c.normal.X, 1e-5);
    EXPECT_NEAR(normal.Y, c.normal.Y, 1e-5);
    EXPECT_NEAR(normal.Z, c.normal.Z, 1e-5);
  }
}

// Width 2 and height 1 span x in [−1, 1] and y in [−0.5, 0.5]. Slanted: from z 2 along (0.25, 0,
// −1), the ray reaches z 0 at t = 2, so x = 0.5. The normal comes back as +z even for the ray from
// below.
TEST(GLShapesTest, PlaneRays) {
  TGLWorld world;
  auto* plane = world.Objects().AddNewChild<TGLPlane>();
  plane->SetWidth(2);
  CheckRays(
      *plane,
      {
          {"down the axis", {0, 0, 5, 1}, {0, 0, -1, 0}, true, {0, 0, 0, 1}, {0, 0, 1, 0}},
          {"parallel", {0, 0, 5, 1}, {1, 0, 0, 0}, false, {}, {}},
          {"beside", {1.5f, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
          {"on the edge", {1, 0.5f, 5, 1}, {0, 0, -1, 0}, true, {1, 0.5f, 0, 1}, {0, 0, 1, 0}},
          {"slanted", {0, 0, 2, 1}, {0.25f, 0, -1, 0}, true, {0.5f, 0, 0, 1}, {0, 0, 1, 0}},
          {"from below", {0, 0, -5, 1}, {0, 0, 1, 0}, true, {0, 0, 0, 1}, {0, 0, 1, 0}},
          // A ray is a half-line: the plane behind its start is not hit.
          {"behind the start", {0, 0, 5, 1}, {0, 0, 1, 0}, false, {}, {}},
      });
  // Laid flat as the arm's floor: local z is the scene's y, and the answers are the scene's.
  plane->Direction().SetVector(0, 1, 0);
  // With Direction (0, 1, 0) and Up (0, 0, −1), the local z axis points along scene +y. The
  // position then lifts the plane to y 0.5.
  plane->Up().SetVector(0, 0, -1);
  plane->Position().SetPoint(0, 0.5f, 0);
  // The "beside" ray has z 1.5, beyond both half extents (1 and 0.5), so it misses whichever local
  // axis scene z maps to.
  CheckRays(*plane, {
                        {"flat, from above",
                         {0.25f, 3, 0.25f, 1},
                         {0, -1, 0, 0},
                         true,
                         {0.25f, 0.5f, 0.25f, 1},
                         {0, 1, 0, 0}},
                        {"flat, beside", {0.25f, 3, 1.5f, 1}, {0, -1, 0, 0}, false, {}, {}},
                    });
}

TEST(GLShapesTest, CubeAndSphereRays) {
  TGLWorld world;
  auto* cube = world.Objects().AddNewChild<TGLCube>();
  // Height 2 with default width and depth gives half extents (0.5, 1, 0.5). A ray starting at the
  // centre hits the far face at z 0.5, and the normal reported there points outward.
  cube->SetCubeHeight(2);
  CheckRays(*cube,
            {
                {"from +x", {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {0.5f, 0, 0, 1}, {1, 0, 0, 0}},
                {"from -y", {0.1f, -5, 0, 1}, {0, 1, 0, 0}, true, {0.1f, -1, 0, 1}, {0, -1, 0, 0}},
                {"from inside", {0, 0, 0, 1}, {0, 0, 1, 0}, true, {0, 0, 0.5f, 1}, {0, 0, 1, 0}},
                {"beside", {5, 1.5f, 0, 1}, {-1, 0, 0, 0}, false, {}, {}},
                {"away", {5, 0, 0, 1}, {1, 0, 0, 0}, false, {}, {}},
            });
  auto* sphere = world.Objects().AddNewChild<TGLSphere>();
  // The hit at z 10.5 shows the default radius is 0.5, so x 0.55 passes just outside it.
  sphere->Position().SetPoint(0, 0, 10);
  CheckRays(*sphere, {
                         {"through the centre",
                          {0, 0, 15, 1},
                          {0, 0, -1, 0},
                          true,
                          {0, 0, 10.5f, 1},
                          {0, 0, 1, 0}},
                         // Its bounding sphere would be hit; the sphere is not.
                         {"past the rim", {0.55f, 0, 15, 1}, {0, 0, -1, 0}, false, {}, {}},
                     });
  auto* dummy = world.Objects().AddNewChild<TGLDummyCube>();
  // A ray straight through the dummy's centre reports no hit; it is called without output
  // pointers.
  EXPECT_FALSE(dummy->RayCastIntersect({0, 0, 5, 1}, {0, 0, -1, 0}));
}

TEST(GLShapesTest, Silhouettes) {
  TGLWorld world;
  auto* plane = world.Objects().AddNewChild<TGLPlane>();
  plane->SetWidth(4);
  // Plane width 4 with default height 1. With the last flag true, cap indices are filled in; the
  // same call with false gives none.
  auto s = plane->GenerateSilhouette({{0, 0, 5, 1}, {}, 0, true});
  ASSERT_EQ(s->Vertices().Count(), 4);
  EXPECT_FLOAT_EQ(s->Vertices()[0].X, 2);
  EXPECT_FLOAT_EQ(s->Vertices()[0].Y, 0.5f);
  EXPECT_FLOAT_EQ(s->Vertices()[2].X, -2);
  EXPECT_FLOAT_EQ(s->Vertices()[2].Y, -0.5f);
  std::vector<int> edges, caps;
  for (int i = 0; i < s->Indices().Count(); ++i) edges.push_back(s->Indices().Get(i));
  for (int i = 0; i < s->CapIndices().Count(); ++i) caps.push_back(s->CapIndices().Get(i));
  // Four index pairs trace the outline around the corners and close back at 0. The caps split the
  // quad into the two triangles 0-1-2 and 2-3-0.
  EXPECT_EQ(edges, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0}));
  EXPECT_EQ(caps, (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(plane->GenerateSilhouette({{0, 0, 5, 1}, {}, 0, false})->CapIndices().Count(), 0);

  // A cube seen along an axis shows the four edges of the face turned to the eye; seen from a
  // corner, the six edges around it.
  auto* cube = world.Objects().AddNewChild<TGLCube>();
  // Viewed along z, 8 indices make four edges; viewed from the (5, 5, 5) corner, 12 indices make
  // six.
  EXPECT_EQ(cube->GenerateSilhouette({{0, 0, 5, 1}, {}, 0, false})->Indices().Count(), 8);
  EXPECT_EQ(cube->GenerateSilhouette({{5, 5, 5, 1}, {}, 0, false})->Indices().Count(), 12);
}

TEST(GLShapesTest, NodesAddDeleteAndIgnoreIndicesOutside) {
  TGLWorld world;
  auto* lines = world.Objects().AddNewChild<TSpy<TGLLines>>();
  lines->AddNode({1, 2, 3, 1});
  lines->AddNode(4, 5, 6);
  lines->AddNode(-7, 0, 0);
  // Each of the three AddNode forms reports one change.
  EXPECT_EQ(lines->changes, 3);
  EXPECT_EQ(lines->NodeCount(), 3);
  // Each axis gives the largest absolute node coordinate: x is 7, from −7. With node markers
  // shown, half the default node size 1 is added, so 7.5.
  EXPECT_FLOAT_EQ(lines->AxisAlignedDimensionsUnscaled().X, 7.5f);  // with the node markers
  lines->SetNodesAspect(lnaInvisible);
  EXPECT_FLOAT_EQ(lines->AxisAlignedDimensionsUnscaled().X, 7);
  EXPECT_FLOAT_EQ(lines->AxisAlignedDimensionsUnscaled().Z, 6);
  lines->changes = 0;
  // −1, 3 and 1000 are all outside the three nodes. DeleteNode and SetNode ignore them, and Node
  // still returns a node with X 0.
  for (int bad : {-1, 3, 1000}) {
    lines->DeleteNode(bad);
    lines->SetNode(bad, {0, 0, 0});
    EXPECT_FLOAT_EQ(lines->Node(bad).X, 0);
  }
  EXPECT_EQ(lines->NodeCount(), 3);
  EXPECT_EQ(lines->changes, 0);
  // The path is emptied by deleting the first node until none is left.
  lines->DeleteNode(0);
  // Deleting node 0 moves the former node 1, with x 4, to the front.
  EXPECT_FLOAT_EQ(lines->Node(0).X, 4);
  while (lines->NodeCount() > 0) lines->DeleteNode(0);
  // Three changes: the single delete, then two more from the loop.
  EXPECT_EQ(lines->changes, 3);
  lines->SetLineWidth(0);
  // A width of 0 is stored as 1.
  EXPECT_FLOAT_EQ(lines->LineWidth(), 1);
}

TEST(GLShapesTest, TheScenesClassesAreRegistered) {
  for (const char* name : {"TGLDummyCube", "TGLPlane", "TGLCube", "TGLSphere", "TGLNodedLines",
                           "TGLLines", "TGLMirror", "TGLEarthSkyDome", "TGLCadencer"}) {
    SCOPED_TRACE(name);
    // The registry looks up a factory by class name; null would mean the name is not registered.
    const TPersistentFactory* factory = GetClass(name);
    ASSERT_NE(factory, nullptr);
    // Each call makes a new object, owned here by unique_ptr.
    std::unique_ptr<TPersistent> made = (*factory)();
    EXPECT_EQ(made->ClassName(), name);
  }
}

TEST(GLShapesTest, DefaultsOfTheSceneObjects) {
  TGLWorld world;
  auto* dummy = world.Objects().AddNewChild<TGLDummyCube>();
  EXPECT_EQ(dummy->CamInvarianceMode(), cimNone);
  // Of the two flags, only osDirectDraw is set by default.
  EXPECT_EQ(dummy->ObjectStyle() & (osDirectDraw | osResetsStateCache), osDirectDraw);
  dummy->SetAmalgamate(true);
  // Amalgamate sets osResetsStateCache, and clearing Amalgamate clears the flag again.
  EXPECT_TRUE(dummy->ObjectStyle() & osResetsStateCache);
  dummy->SetAmalgamate(false);
  EXPECT_FALSE(dummy->ObjectStyle() & osResetsStateCache);
  // The default edge colour has a red component of 1, which matches the white default used by the
  // setter test.
  EXPECT_EQ(dummy->EdgeColor()->Color().X, 1);

  auto* plane = world.Objects().AddNewChild<TGLPlane>();
  EXPECT_EQ(plane->Style(), psSingleQuad | psTileTexture);
  EXPECT_TRUE(plane->ObjectStyle() & osDirectDraw);
  auto* cube = world.Objects().AddNewChild<TGLCube>();
  EXPECT_EQ(cube->Parts(), kAllCubeParts);
  EXPECT_EQ(cube->NormalDirection(), ndOutside);

  auto* sky = world.Objects().AddNewChild<TGLEarthSkyDome>();
  sky->SetTurbidity(500);
  // 500 is held to 120.
  EXPECT_FLOAT_EQ(sky->Turbidity(), 120);

  // A cadencer forgets the scene that goes.
  TGLCadencer cadencer;
  {
    TGLWorld scene;
    cadencer.SetScene(&scene);
    EXPECT_EQ(cadencer.Scene(), &scene);
  }
  // The scene has been destroyed at the end of the block, and the cadencer's pointer is null.
  EXPECT_EQ(cadencer.Scene(), nullptr);

  // So does a mirror its mirrored object.
  auto* mirror = world.Objects().AddNewChild<TGLMirror>();
  auto* target = new TGLCube(nullptr);
  mirror->SetMirrorObject(target);
  delete target;
  // Deleting the target clears the mirror's reference to it.
  EXPECT_EQ(mirror->MirrorObject(), nullptr);
}

}  // namespace
}  // namespace kv::meshes
