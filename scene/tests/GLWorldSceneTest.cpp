// The scene component and the buffer without GL: light slots and light settings, batched
// notices reaching every buffer once, the stored sorting and culling, the nearest hit of a ray,
// the buffer's answers that need no context, and how objects and cameras leave the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scene/GLCamera.h"
#include "scene/GLContext.h"
#include "scene/GLLightSource.h"
#include "scene/GLWorld.h"
#include "scene/GLWorldBuffer.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {
namespace {

TEST(GLWorldSceneTest, InheritedSortingAndCullingAreStoredAsTheScenesOwn) {
  TGLWorld world;
  EXPECT_EQ(world.ObjectsSorting(), osRenderBlendedLast);
  EXPECT_EQ(world.VisibilityCulling(), vcNone);
  world.SetObjectsSorting(osNone);
  world.SetObjectsSorting(osInherited);
  EXPECT_EQ(world.ObjectsSorting(), osRenderBlendedLast);
  world.SetVisibilityCulling(vcObjectBased);
  world.SetVisibilityCulling(vcInherited);
  EXPECT_EQ(world.VisibilityCulling(), vcNone);
  EXPECT_EQ(world.Objects().Name(), "ObjectRoot");
  EXPECT_EQ(world.Cameras().Name(), "CameraRoot");
}

// Two buffers that count their change notices, each with a camera of the scene and registered
// as a frame would register them.
struct TTwoBuffers {
  TGLWorld world;
  TGLCamera* camera = world.Cameras().AddNewChild<TGLCamera>();
  TGLWorldBuffer a, b;
  int changesA = 0, changesB = 0;
  TTwoBuffers() {
    a.SetCamera(camera);
    b.SetCamera(camera);
    a.OnChange = [this](TObject*) { ++changesA; };
    b.OnChange = [this](TObject*) { ++changesB; };
    world.AddBuffer(&a);
    world.AddBuffer(&b);
    world.AddBuffer(&a);  // once only
  }
};

TEST(GLWorldSceneTest, ChangesInsideAnUpdateReachEachBufferOnce) {
  TTwoBuffers t;
  ASSERT_EQ(t.world.BufferCount(), 2);
  auto* o = t.world.Objects().AddNewChild<TGLBaseSceneObject>();
  t.changesA = t.changesB = 0;

  t.world.BeginUpdate();
  o->Position().SetX(1);
  o->SetTurnAngle(30);
  o->SetVisible(false);
  EXPECT_TRUE(t.world.IsUpdating());
  EXPECT_EQ(t.changesA, 0);
  t.world.EndUpdate();
  EXPECT_EQ(t.changesA, 1);
  EXPECT_EQ(t.changesB, 1);

  // Nested: the inner end sends nothing.
  t.world.BeginUpdate();
  t.world.BeginUpdate();
  o->Position().SetX(2);
  t.world.EndUpdate();
  EXPECT_EQ(t.changesA, 1);
  t.world.EndUpdate();
  EXPECT_EQ(t.changesA, 2);

  EXPECT_THROW(t.world.EndUpdate(), EAssertionFailed);
  EXPECT_EQ(t.world.UpdateCount(), 0);

  // A buffer that leaves hears no more; the scene's last buffer leaving clears the base context.
  t.world.RemoveBuffer(&t.a);
  t.world.NotifyChange(o);
  EXPECT_EQ(t.changesA, 2);
  EXPECT_EQ(t.changesB, 3);
  t.world.RemoveBuffer(&t.b);
  EXPECT_EQ(t.world.BufferCount(), 0);
  EXPECT_EQ(t.world.BaseContext(), nullptr);
}

TEST(GLWorldSceneTest, BuffersForgetACameraOrSceneThatGoes) {
  auto world = std::make_unique<TGLWorld>();
  auto* camera = world->Cameras().AddNewChild<TGLCamera>();
  TGLWorldBuffer buffer, other;
  buffer.SetCamera(camera);
  other.SetCamera(camera);
  EXPECT_EQ(buffer.Camera(), camera);
  world->AddBuffer(&buffer);
  delete camera;
  EXPECT_EQ(buffer.Camera(), nullptr);
  EXPECT_EQ(world->BufferCount(), 0);

  camera = world->Cameras().AddNewChild<TGLCamera>();
  buffer.SetCamera(camera);
  world->AddBuffer(&buffer);
  world.reset();
  EXPECT_EQ(buffer.Camera(), nullptr);

  // A camera outside any scene is not taken.
  TGLCamera loose(nullptr);
  buffer.SetCamera(&loose);
  EXPECT_EQ(buffer.Camera(), nullptr);
}

// Objects and cameras that write their name into one list as they are freed.
std::vector<std::string>& Freed() {
  static std::vector<std::string> freed;
  return freed;
}
template <typename TBase>
class TNoting : public TBase {
 public:
  using TBase::TBase;
  ~TNoting() override { Freed().push_back(this->Name()); }
};

TEST(GLWorldSceneTest, CamerasBelowAreFreedFirstAndTheirChildrenAfterTheRest) {
  // holder: [camera: [x], b]. The camera goes first and x comes up behind b; then the children
  // go from the last.
  struct Case {
    const char* how;
    bool deleteHolder;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"DeleteChildren", false, {"camera", "x", "b"}},
      {"the holder's destructor", true, {"holder", "camera", "x", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TGLWorld world;
    auto* holder = world.Objects().AddNewChild<TNoting<TGLBaseSceneObject>>();
    holder->SetName("holder");
    auto* camera = holder->AddNewChild<TNoting<TGLCamera>>();
    camera->SetName("camera");
    camera->AddNewChild<TNoting<TGLBaseSceneObject>>()->SetName("x");
    holder->AddNewChild<TNoting<TGLBaseSceneObject>>()->SetName("b");
    Freed().clear();
    if (c.deleteHolder) {
      delete holder;
    } else {
      holder->DeleteChildren();
      EXPECT_EQ(holder->Count(), 0);
    }
    EXPECT_EQ(Freed(), c.order);
  }
}

TEST(GLWorldSceneTest, ARemovedObjectLeavesTheSceneAndMayOutliveIt) {
  auto world = std::make_unique<TGLWorld>();
  auto* o = new TGLBaseSceneObject(nullptr);
  world->Objects().AddChild(o);
  auto* child = o->AddNewChild<TGLBaseSceneObject>();
  auto* moved = world->Objects().AddNewChild<TGLBaseSceneObject>();
  moved->MoveTo(o);  // a move stays in the scene
  EXPECT_EQ(moved->Scene(), world.get());
  world->Objects().Remove(o, false);
  ASSERT_EQ(o->Scene(), nullptr);
  ASSERT_EQ(child->Scene(), nullptr);
  world.reset();
  // Its change notices and its end reach no scene.
  o->Position().SetX(1);
  child->SetVisible(false);
  delete o;
}

TEST(GLWorldSceneTest, LightSlotsAreHandedOutAndReused) {
  TGLWorld world;
  std::vector<TGLLightSource*> lights;
  for (int i = 0; i < 9; ++i) lights.push_back(world.Objects().AddNewChild<TGLLightSource>());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lights[i]->LightID(), GLenum(GL_LIGHT0 + i));
  EXPECT_EQ(lights[8]->LightID(), 0u);  // no slot: never sent

  // The ninth leaving frees nothing that belongs to another light.
  delete lights[8];
  for (int i = 0; i < 8; ++i) EXPECT_EQ(world.Lights(i), lights[i]);

  // A freed slot goes to the next light; a light deeper in a moved subtree counts too.
  delete lights[3];
  EXPECT_EQ(world.Lights(3), nullptr);
  auto* holder = new TGLBaseSceneObject(nullptr);
  auto* nested = holder->AddNewChild<TGLLightSource>();
  EXPECT_EQ(nested->LightID(), 0u);
  world.Objects().AddChild(holder);
  EXPECT_EQ(nested->LightID(), GLenum(GL_LIGHT3));
  EXPECT_EQ(world.Lights(3), nested);
  world.Objects().Remove(holder, false);
  EXPECT_EQ(world.Lights(3), nullptr);
  delete holder;
}

// Every road into a scene takes a slot and every road out frees it, for a light however deep
// in the subtree that moves.
TEST(GLWorldSceneTest, LightsHoldASlotExactlyWhileInAScene) {
  TGLWorld first, second;
  auto* holder = first.Objects().AddNewChildFirst<TGLBaseSceneObject>();
  auto* light = holder->AddNewChild<TGLBaseSceneObject>()->AddNewChild<TGLLightSource>();
  EXPECT_EQ(first.Lights(0), light);

  holder->MoveTo(&second.Objects());
  EXPECT_EQ(first.Lights(0), nullptr);
  EXPECT_EQ(second.Lights(0), light);
  EXPECT_EQ(light->LightID(), GLenum(GL_LIGHT0));

  holder->MoveTo(nullptr);
  EXPECT_EQ(second.Lights(0), nullptr);
  EXPECT_EQ(light->LightID(), 0u);

  second.Objects().Insert(0, holder);
  EXPECT_EQ(second.Lights(0), light);
  second.Objects().DeleteChildren();
  EXPECT_EQ(second.Lights(0), nullptr);
}

TEST(GLWorldSceneTest, LightSettings) {
  TGLWorld world;
  auto* light = world.Objects().AddNewChild<TGLLightSource>();
  EXPECT_EQ(light->SpotCutOff(), 180);
  EXPECT_EQ(light->LightStyle(), lsSpot);
  EXPECT_FLOAT_EQ(light->ConstAttenuation(), 1);
  EXPECT_FLOAT_EQ(light->Diffuse().Red(), 1);
  EXPECT_FLOAT_EQ(light->Specular().Red(), 0);
  struct Case {
    float value, expected;
  };
  for (const Case c : {Case{45, 45}, Case{120, 45}, Case{-1, 45}, Case{90, 90}, Case{180, 180},
                       Case{0, 0}, Case{90.5f, 0}}) {
    light->SetSpotCutOff(c.value);
    EXPECT_EQ(light->SpotCutOff(), c.expected) << c.value;
  }
  TGLCoordinates direction(nullptr, {1, 2, 3, 1}, csUnknown);
  light->SetSpotDirection(direction);
  EXPECT_EQ(light->SpotDirection().W(), 0);
  EXPECT_EQ(light->SpotDirection().Y(), 2);
  EXPECT_FALSE(light->RayCastIntersect({0, 0, 5, 1}, {0, 0, -1, 0}));
}

TEST(GLWorldSceneTest, TheNearestVisibleObjectWinsARayCast) {
  TGLWorld world;
  auto* far = world.Objects().AddNewChild<TGLBaseSceneObject>();
  far->Position().SetZ(-5);
  auto* hidden = world.Objects().AddNewChild<TGLBaseSceneObject>();
  hidden->Position().SetZ(3);
  hidden->SetVisible(false);
  auto* underHidden = hidden->AddNewChild<TGLBaseSceneObject>();  // not searched
  underHidden->Position().SetZ(1);
  auto* holder = world.Objects().AddNewChild<TGLBaseSceneObject>();
  holder->Position().SetX(10);  // missed itself
  auto* near = holder->AddNewChild<TGLBaseSceneObject>();
  near->Position().SetX(-10);                     // at the origin in the world
  world.Objects().AddNewChild<TGLLightSource>();  // never hit

  TVector point{}, normal{};
  EXPECT_EQ(world.RayCastIntersect({0, 0, 10, 1}, {0, 0, -1, 0}, &point, &normal), near);
  EXPECT_NEAR(point.Z, near->BoundingSphereRadius(), 1e-5f);
  EXPECT_NEAR(normal.Z, 1, 1e-5f);
  EXPECT_EQ(world.RayCastIntersect({0, 0, 10, 1}, {0, 1, 0, 0}), nullptr);
}

// An object whose unscaled box is whatever the test sets.
class TSizedObject : public TGLBaseSceneObject {
 public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  TVector AxisAlignedDimensionsUnscaled() const override { return dims; }
  TVector dims{0.5f, 0.5f, 0.5f, 0};
};

// The ray test of an object as plainly as it reads: the sphere test of the geometry routines
// against the object's absolute position and bounding radius.
bool PlainRayCast(TGLBaseSceneObject& o, const TVector& start, const TVector& vector,
                  TVector& point, TVector& normal) {
  if (dynamic_cast<TGLLightSource*>(&o)) return false;
  const TVector centre = o.GetAbsolutePosition();
  TVector i1, i2;
  if (RayCastSphereIntersect(start, vector, centre, o.BoundingSphereRadius(), i1, i2) <= 0)
    return false;
  point = i1;
  normal = {i1.X - centre.X, i1.Y - centre.Y, i1.Z - centre.Z, 0};
  NormalizeVector(normal);
  return true;
}

// The scene's ray cast as plainly as it reads: every visible object, depth first, below
// visible objects only; the nearest hit by squared distance wins.
void PlainNearest(TGLBaseSceneObject& parent, const TVector& start, const TVector& vector,
                  TGLBaseSceneObject*& best, float& bestDistance2, TVector& point,
                  TVector& normal) {
  for (int i = 0; i < parent.Count(); ++i) {
    TGLBaseSceneObject* o = parent.Children(i);
    if (!o->Visible()) continue;
    TVector p, n;
    if (PlainRayCast(*o, start, vector, p, n) && VectorDistance2(start, p) < bestDistance2) {
      bestDistance2 = VectorDistance2(start, p);
      best = o;
      point = p;
      normal = n;
    }
    PlainNearest(*o, start, vector, best, bestDistance2, point, normal);
  }
}

bool SameBits(const TVector& a, const TVector& b) { return std::memcmp(&a, &b, 16) == 0; }

TEST(GLWorldSceneTest, RayCastsAgreeBitForBitWithThePlainSphereTest) {
  TGLWorld world;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<TSizedObject*> objects;
  // Loose objects, nested ones under turned and scaled parents, hidden ones, flat and empty
  // boxes, and lights, which are never hit.
  for (int i = 0; i < 40; ++i) {
    TGLBaseSceneObject& parent =
        i % 3 == 2 ? static_cast<TGLBaseSceneObject&>(*objects[std::size_t(i / 2)])
                   : world.Objects();
    auto* o = parent.AddNewChild<TSizedObject>();
    o->Position().SetPoint(4 * unit(rng), 4 * unit(rng), 4 * unit(rng));
    o->Scale().SetVector(1 + unit(rng) * 0.5f, i % 4 == 0 ? 1 : 1.5f, 1);
    o->SetTurnAngle(90 * unit(rng));
    o->dims = i % 7 == 0   ? TVector{0, 0, 0, 0}
              : i % 5 == 0 ? TVector{1e-3f, 0, 2, 0}
                           : TVector{0.3f + unit(rng) * 0.2f, 0.4f, 0.2f, 0};
    o->SetVisible(i % 11 != 10);
    objects.push_back(o);
    if (i % 9 == 0) parent.AddNewChild<TGLLightSource>();
  }

  // Rays from all around, and rays that graze each sphere: perpendicular to the centre's
  // direction at the radius, a few float steps inside or outside it.
  struct TRay {
    TVector start, vector;
  };
  std::vector<TRay> rays;
  for (int i = 0; i < 300; ++i) {
    TVector v{unit(rng), unit(rng), unit(rng), 0};
    NormalizeVector(v);
    rays.push_back({{6 * unit(rng), 6 * unit(rng), 6 * unit(rng), 1}, v});
  }
  for (TSizedObject* o : objects) {
    const TVector c = o->GetAbsolutePosition();
    const float r = o->BoundingSphereRadius();
    for (int step = -3; step <= 3; ++step) {
      const float d = std::nextafter(r, step < 0 ? 0.0f : 1e9f) * (1 + step * 1e-7f);
      rays.push_back({{c.X + d, c.Y, c.Z + 5, 1}, {0, 0, -1, 0}});
      rays.push_back({{c.X - 5, c.Y + d, c.Z, 1}, {1, 0, 0, 0}});
    }
  }

  int hits = 0;
  for (const TRay& ray : rays) {
    for (TSizedObject* o : objects) {
      TVector plainPoint{}, plainNormal{}, point{}, normal{};
      const bool plain = PlainRayCast(*o, ray.start, ray.vector, plainPoint, plainNormal);
      ASSERT_EQ(o->RayCastIntersect(ray.start, ray.vector, &point, &normal), plain);
      if (plain) {
        EXPECT_TRUE(SameBits(point, plainPoint));
        EXPECT_TRUE(SameBits(normal, plainNormal));
      }
    }
    TGLBaseSceneObject* best = nullptr;
    float bestDistance2 = 1e20f;
    TVector plainPoint{}, plainNormal{}, point{}, normal{};
    PlainNearest(world.Objects(), ray.start, ray.vector, best, bestDistance2, plainPoint,
                 plainNormal);
    ASSERT_EQ(world.RayCastIntersect(ray.start, ray.vector, &point, &normal), best);
    if (best) {
      ++hits;
      EXPECT_TRUE(SameBits(point, plainPoint));
      EXPECT_TRUE(SameBits(normal, plainNormal));
    }
  }
  EXPECT_GT(hits, 100);  // the table reaches the hit paths as well as the misses
}

TEST(GLWorldSceneTest, BufferAnswersWithoutAContext) {
  TGLWorldBuffer buffer;
  buffer.Resize(0, -5);
  EXPECT_EQ(buffer.GetViewportWidth(), 1);
  EXPECT_EQ(buffer.GetViewportHeight(), 1);
  // A kind past the limits the buffer knows asks nothing of GL.
  EXPECT_EQ(buffer.QueryLimit(lkLimitKindCount), 0);
  EXPECT_EQ(buffer.QueryLimit(-1), 0);
  // Without a camera a point is its own projection.
  const TVector p{1, 2, 3, 1};
  const TVector q = buffer.WorldToScreen(p);
  EXPECT_EQ(q.X, p.X);
  EXPECT_EQ(q.Y, p.Y);
  EXPECT_EQ(q.Z, p.Z);
  try {
    buffer.PopModelViewMatrix();
    ADD_FAILURE() << "an empty pop went through";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Unbalanced PopModelViewMatrix");
  }
  EXPECT_EQ(buffer.BackgroundColor(), clBtnFace);
  EXPECT_EQ(buffer.ContextOptions(),
            ContextOption(roDoubleBuffer) | ContextOption(roRenderToWindow));
  EXPECT_FALSE(buffer.RCInstantiated());
  buffer.Render();  // no context: nothing
  // This program registers no context class: none can be made.
  try {
    buffer.CreateRC(nullptr, true);
    ADD_FAILURE() << "a context without a context class";
  } catch (const EGLContext& e) {
    EXPECT_STREQ(e.what(), "Failed to create RenderingContext.");
  }
  EXPECT_FALSE(buffer.Rendering());
  EXPECT_FALSE(buffer.RCInstantiated());

  // Switches ask for a frame; context options, for a new context.
  int changes = 0, structural = 0;
  buffer.OnChange = [&](TObject*) { ++changes; };
  buffer.OnStructuralChange = [&](TObject*) { ++structural; };
  buffer.SetFaceCulling(false);
  buffer.SetFaceCulling(false);
  buffer.SetBackgroundColor(clRed);
  buffer.FogEnvironment().SetFogEnd(50);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(structural, 0);
  buffer.SetContextOptions(buffer.ContextOptions() | ContextOption(roStencilBuffer));
  buffer.SetDepthPrecision(dp32bits);
  buffer.SetAntiAliasing(aaDefault);
  EXPECT_EQ(structural, 2);
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace kv::scene
