// Context activation and sharing, handle migration and destruction, the context manager, and
// the state cache, over a context class of the test's own and a GL table that records calls.
#include <gtest/gtest.h>

#include <functional>

#include "scene/GLContext.h"
#include "scene/GLStateCache.h"
#include "scene/SceneBase.h"
#include "scene/tests/CountingGL.h"
#include "scene/tests/FakeContext.h"

namespace kv::scene {
namespace {

using Calls = std::vector<std::string>;
using gltest::TFakeContext;

// Another class, which the fake one cannot share with.
class TOtherContext : public TFakeContext {
 public:
  TOtherContext() : TFakeContext("other") {}
};

void ExpectMessage(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(GLContextTest, NestedActivationAndItsErrors) {
  TFakeContext a("a");
  ExpectMessage([&] { a.Activate(); }, "Context not created");
  a.CreateMemoryContext(nullptr, 4, 4);
  ExpectMessage([&] { a.CreateContext(nullptr); }, "Context already created");
  EXPECT_EQ(a.SharedContexts(), std::vector<TGLContext*>{&a});
  a.Activate();
  a.Activate();
  EXPECT_EQ(CurrentGLContext(), &a);
  ExpectMessage([&] { a.SetDepthBits(24); }, "Cannot alter an active context");
  a.Deactivate();
  EXPECT_EQ(CurrentGLContext(), &a);  // still current at nesting 1
  a.Deactivate();
  EXPECT_EQ(CurrentGLContext(), nullptr);
  ExpectMessage([&] { a.Deactivate(); }, "Unbalanced context activations");
  a.SetDepthBits(24);
  EXPECT_EQ(a.DepthBits(), 24);

  // Another context cannot be activated over a current one, nor deactivated when not current.
  TFakeContext b("b");
  b.CreateMemoryContext(nullptr, 4, 4);
  a.Activate();
  EXPECT_THROW(b.Activate(), EAssertionFailed);
  a.SetActive(false);
  b.SetActive(true);
  EXPECT_EQ(b.ActivationCount(), 1);
  b.SetActive(false);

  TOtherContext other;
  other.CreateMemoryContext(nullptr, 4, 4);
  ExpectMessage([&] { a.ShareLists(&other); }, "Incompatible contexts");
  TFakeContext never("never");
  ExpectMessage([&] { never.ShareLists(&a); }, "Context not created");
}

// Three contexts that each joined the first: every one lists all three, so destroying them in
// any order leaves no list naming a context that is gone.
TEST(GLContextTest, ContextsJoiningOneGroupAllKnowEachOther) {
  gltest::TCountingGL gl;
  auto a = std::make_unique<TFakeContext>("a");
  TFakeContext b("b"), c("c");
  a->CreateMemoryContext(nullptr, 4, 4);
  b.CreateMemoryContext(nullptr, 4, 4);
  c.CreateMemoryContext(nullptr, 4, 4);
  b.ShareLists(a.get());
  c.ShareLists(a.get());
  for (TGLContext* rc : std::initializer_list<TGLContext*>{a.get(), &b, &c})
    EXPECT_EQ(rc->SharedContexts().size(), 3u);
  a.reset();
  EXPECT_EQ(b.SharedContexts().size(), 2u);
  EXPECT_EQ(b.FindCompatibleContext(), &c);
  EXPECT_EQ(c.FindCompatibleContext(), &b);
  b.DestroyContext();
  EXPECT_EQ(c.SharedContexts(), std::vector<TGLContext*>{&c});
}

TEST(GLContextTest, DestroyingAContextMovesItsHandlesToASharingOne) {
  gltest::TCountingGL gl;
  TFakeContext a("a"), b("b");
  a.CreateMemoryContext(nullptr, 4, 4);
  b.CreateMemoryContext(nullptr, 4, 4);
  a.ShareLists(&b);
  EXPECT_EQ(b.SharedContexts(), (std::vector<TGLContext*>{&a, &b}));
  EXPECT_EQ(a.FindCompatibleContext(), &b);

  TGLListHandle list;
  TGLTextureHandle texture;
  TGLVirtualHandle fixed;
  a.Activate();
  list.AllocateHandle();
  texture.AllocateHandle();
  EXPECT_THROW(list.AllocateHandle(), EAssertionFailed);  // twice
  a.Deactivate();
  EXPECT_THROW(fixed.AllocateHandle(), EAssertionFailed);  // no current context
  EXPECT_EQ(a.OwnedHandles().size(), 2u);

  a.DestroyContext();
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(list.RenderingContext(), &b);
  EXPECT_EQ(texture.RenderingContext(), &b);
  EXPECT_EQ(b.OwnedHandles().size(), 2u);
  EXPECT_EQ(b.SharedContexts(), std::vector<TGLContext*>{&b});
  EXPECT_EQ(gl.Take(), (Calls{"GenLists", "GenTextures"}));  // nothing freed

  // Without a sharing context the names are freed with it.
  b.DestroyContext();
  EXPECT_EQ(list.Handle(), 0u);
  EXPECT_EQ(texture.Handle(), 0u);
  // Moved last to first, freed last to first: the first allocated goes first.
  EXPECT_EQ(gl.Take(), (Calls{"DeleteLists(1)", "DeleteTextures(2)"}));
}

TEST(GLContextTest, AHandleIsFreedInItsOwnContextAndTheCurrentOneComesBack) {
  gltest::TCountingGL gl;
  TFakeContext a("a"), c("c");
  a.CreateMemoryContext(nullptr, 4, 4);
  c.CreateMemoryContext(nullptr, 4, 4);
  TGLVirtualHandle h;
  TGLContext* freedIn = nullptr;
  int nestingThere = 0;
  h.OnAllocate = [](TGLVirtualHandle*, GLuint& name) { name = 42; };
  h.OnDestroy = [&](TGLVirtualHandle*, GLuint& name) {
    freedIn = CurrentGLContext();
    nestingThere = freedIn->ActivationCount();
    EXPECT_EQ(name, 42u);
  };
  a.Activate();
  h.AllocateHandle();
  a.Deactivate();
  EXPECT_EQ(h.RenderingContext(), &a);

  c.Activate();
  c.Activate();
  TFakeContext::log_.clear();
  h.DestroyHandle();
  EXPECT_EQ(freedIn, &a);
  EXPECT_EQ(nestingThere, 1);
  EXPECT_EQ(CurrentGLContext(), &c);
  EXPECT_EQ(c.ActivationCount(), 2);
  EXPECT_EQ(TFakeContext::log_, (std::vector<std::string>{"off c", "on a", "off a", "on c"}));
  EXPECT_EQ(h.Handle(), 0u);
  EXPECT_TRUE(a.OwnedHandles().empty());
  c.SetActive(false);
}

// Freeing names in their own context fails: the context that was current comes back at its
// nesting all the same, the one borrowed is released, and no handle keeps a context that no
// longer lists it.
TEST(GLContextTest, WorkThatFailsInAnotherContextGivesTheCurrentOneBack) {
  gltest::TCountingGL gl;
  TFakeContext a("a"), c("c");
  a.CreateMemoryContext(nullptr, 4, 4);
  c.CreateMemoryContext(nullptr, 4, 4);
  TGLVirtualHandle kept, failing, failingToo;
  for (TGLVirtualHandle* h : {&kept, &failing, &failingToo})
    h->OnAllocate = [](TGLVirtualHandle*, GLuint& name) { name = 7; };
  for (TGLVirtualHandle* h : {&failing, &failingToo})
    h->OnDestroy = [](TGLVirtualHandle*, GLuint&) { throw EOpenGLError("out of memory"); };
  a.Activate();
  kept.AllocateHandle();
  failing.AllocateHandle();
  failingToo.AllocateHandle();
  a.Deactivate();
  c.Activate();
  c.Activate();

  struct Case {
    const char* what;
    std::function<void()> work;
  };
  const Case cases[] = {{"a name freed", [&] { failing.DestroyHandle(); }},
                        // Last to first: the failing handle is reached before the kept one.
                        {"the context destroyed", [&] { a.DestroyContext(); }}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_THROW(k.work(), EOpenGLError);
    EXPECT_EQ(CurrentGLContext(), &c);
    EXPECT_EQ(c.ActivationCount(), 2);
    EXPECT_FALSE(a.Active());
  }
  for (TGLVirtualHandle* h : {&failing, &failingToo}) {
    EXPECT_EQ(h->Handle(), 0u);
    EXPECT_EQ(h->RenderingContext(), nullptr);
  }
  // The context that could not go stays whole, with the name not reached yet.
  EXPECT_TRUE(a.IsValid());
  EXPECT_EQ(a.OwnedHandles(), std::vector<TGLContextHandle*>{&kept});
  EXPECT_EQ(kept.RenderingContext(), &a);
  c.SetActive(false);
}

TEST(GLContextTest, ManagerCountsAndNotifiesOnTheLastDestruction) {
  TGLContextManager manager;
  TGLContextManager* m = &manager;
  const int before = m->ContextCount();
  int notified = 0;
  {
    auto a = std::make_unique<TFakeContext>("a", m);
    EXPECT_EQ(a->Manager(), m);
    EXPECT_EQ(m->ContextCount(), before + 1);
    ExpectMessage([&] { m->RegisterContext(a.get()); }, "Invalid context registration");
    a->CreateMemoryContext(nullptr, 1, 1);
    m->NotifyWhenLastContextDestroyed(a.get(), [&](TObject* sender) {
      EXPECT_EQ(sender, a.get());
      ++notified;
    });
    a->DestroyContext();
    EXPECT_EQ(notified, 1);
  }
  EXPECT_EQ(m->ContextCount(), before);
  TFakeContext loose("loose", m);
  m->UnRegisterContext(&loose);
  ExpectMessage([&] { m->UnRegisterContext(&loose); }, "Invalid context registration");
  m->RegisterContext(&loose);
}

// A context that goes while names of its own cannot be freed (their GL objects fail to go)
// forgets them: no handle is left pointing at a context that is gone, whichever handle fails.
TEST(GLContextTest, AContextThatGoesLeavesNoHandlePointingAtIt) {
  gltest::TCountingGL gl;
  struct Case {
    const char* what;
    int failing;  // the index of the handle whose freeing throws
  } cases[] = {{"the last allocated fails", 2}, {"the first fails", 0}, {"the middle", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGLVirtualHandle handles[3];
    auto a = std::make_unique<TFakeContext>("a");
    a->CreateMemoryContext(nullptr, 4, 4);
    a->Activate();
    for (int i = 0; i < 3; ++i) {
      handles[i].OnAllocate = [](TGLVirtualHandle*, GLuint& name) { name = 9; };
      if (i == c.failing)
        handles[i].OnDestroy = [](TGLVirtualHandle*, GLuint&) { throw EOpenGLError("lost"); };
      handles[i].AllocateHandle();
    }
    a->Deactivate();
    a.reset();  // destroyed quietly
    for (TGLVirtualHandle& h : handles) {
      EXPECT_EQ(h.RenderingContext(), nullptr);
      EXPECT_EQ(h.Handle(), 0u);
      h.DestroyHandle();  // nothing left to do
    }
  }
}

// Each manager makes contexts of the classes registered with it, and keeps only its own.
TEST(GLContextTest, EachManagerMakesAndKeepsItsOwnContexts) {
  TGLContextManager none, fakes, others;
  EXPECT_EQ(none.CreateContext(), nullptr);
  fakes.RegisterGLContextClass([] { return std::make_unique<TFakeContext>("made"); });
  others.RegisterGLContextClass([] { return std::make_unique<TOtherContext>(); });
  std::unique_ptr<TGLContext> f = fakes.CreateContext(), o = others.CreateContext();
  EXPECT_NE(dynamic_cast<TFakeContext*>(f.get()), nullptr);
  EXPECT_NE(dynamic_cast<TOtherContext*>(o.get()), nullptr);
  EXPECT_EQ(f->Manager(), &fakes);
  EXPECT_EQ(o->Manager(), &others);
  EXPECT_EQ(fakes.ContextCount(), 1);
  EXPECT_EQ(others.ContextCount(), 1);
  EXPECT_EQ(none.ContextCount(), 0);
  // A context that outlives its manager has none, and goes without it.
  std::unique_ptr<TGLContext> survivor;
  {
    TGLContextManager shortLived;
    shortLived.RegisterGLContextClass([] { return std::make_unique<TFakeContext>("s"); });
    survivor = shortLived.CreateContext();
  }
  EXPECT_EQ(survivor->Manager(), nullptr);
  survivor.reset();
}

void FromA(GLenum) {}
void FromB(GLenum) {}

// The multitexture functions are looked up in each context, which answers with its own; the
// table in force is the current context's.
TEST(GLContextTest, EachContextLooksUpItsOwnMultitextureFunctions) {
  TFakeContext a("a"), b("b");
  a.SetProc("glActiveTextureARB", reinterpret_cast<void*>(&FromA));
  b.SetProc("glActiveTextureARB", reinterpret_cast<void*>(&FromB));
  a.CreateMemoryContext(nullptr, 4, 4);
  b.CreateMemoryContext(nullptr, 4, 4);
  EXPECT_EQ(GL().ActiveTextureARB, nullptr);  // none current: the library's GL 1.1 only
  a.Activate();
  EXPECT_FALSE(LoadMultitexture());  // the others are missing
  EXPECT_EQ(GL().ActiveTextureARB, &FromA);
  a.Deactivate();
  b.Activate();
  EXPECT_EQ(GL().ActiveTextureARB, nullptr);  // not looked up in b yet
  LoadMultitexture();
  EXPECT_EQ(GL().ActiveTextureARB, &FromB);
  b.Deactivate();
  EXPECT_EQ(a.Functions().ActiveTextureARB, &FromA);
  EXPECT_EQ(GL().ActiveTextureARB, nullptr);
}

TEST(GLErrorTest, CheckRaisesTheGluTextAndLeavesNoError) {
  gltest::TCountingGL gl;
  gltest::PendingError() = GL_INVALID_ENUM;
  ExpectMessage([] { CheckOpenGLError(); }, "invalid enumerant");
  CheckOpenGLError();  // nothing pending any more
}

TEST(GLStateCacheTest, RedundantCallsAreSkipped) {
  gltest::TCountingGL gl;
  TGLStateCache cache;
  cache.Enable(stBlend);
  cache.Enable(stBlend);
  cache.Disable(stBlend);
  cache.Enable(stBlend);
  // GL starts with dithering on: switching it off is sent, on again is not.
  cache.Enable(stDither);
  cache.Disable(stDither);
  EXPECT_EQ(gl.Take(),
            (Calls{"Enable(0x0BE2)", "Disable(0x0BE2)", "Enable(0x0BE2)", "Disable(0x0BD0)"}));

  cache.SetPolygonMode(GL_FRONT, GL_LINE);
  cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  cache.SetPolygonMode(GL_BACK, GL_LINE);
  cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  cache.ResetGLPolygonMode();
  cache.SetPolygonMode(GL_BACK, GL_LINE);
  EXPECT_EQ(gl.Take(), (Calls{"PolygonMode(0x0404,0x1B01)", "PolygonMode(0x0408,0x1B01)",
                              "PolygonMode(0x0405,0x1B01)"}));

  cache.SetGLCurrentTexture(0, GL_TEXTURE_2D, 5);
  cache.SetGLCurrentTexture(0, GL_TEXTURE_2D, 5);
  cache.SetGLCurrentTexture(7, GL_TEXTURE_2D, 5);
  cache.SetGLCurrentTexture(9, GL_TEXTURE_2D, 5);  // past the cached units: always sent
  cache.SetGLCurrentTexture(9, GL_TEXTURE_2D, 5);
  cache.ResetGLCurrentTexture();
  cache.SetGLCurrentTexture(0, GL_TEXTURE_2D, 0);
  EXPECT_EQ(gl.Take().size(), 5u);

  cache.ResetGLTextureMatrix();  // already the identity
  cache.SetGLTextureMatrix(IdentityHmgMatrix);
  cache.ResetGLTextureMatrix();
  cache.ResetGLTextureMatrix();
  cache.InvertGLFrontFace();
  cache.InvertGLFrontFace();
  EXPECT_EQ(gl.Take(), (Calls{"MatrixMode(0x1702)", "LoadMatrixf", "MatrixMode(0x1700)",
                              "MatrixMode(0x1702)", "LoadIdentity", "MatrixMode(0x1700)",
                              "FrontFace(0x0900)", "FrontFace(0x0901)"}));
}

TEST(GLStateCacheTest, MaterialsAfterAReset) {
  gltest::TCountingGL gl;
  TGLStateCache cache;
  cache.ResetGLMaterialColors();
  EXPECT_EQ(gl.Take(),
            (Calls{"Materialfv(0x0408,0x1200,0.2,0.2,0.2,1)",
                   "Materialfv(0x0408,0x1201,0.8,0.8,0.8,1)", "Materialfv(0x0408,0x1202,0,0,0,1)",
                   "Materialfv(0x0408,0x1600,0,0,0,1)", "Materiali(0x0408,0x1601,0)"}));
  const TVector ambient{0.2f, 0.2f, 0.2f, 1}, diffuse{0.8f, 0.8f, 0.8f, 1};
  const TVector black{0, 0, 0, 1};
  // The defaults are sent once each (shininess 0 is what the cache holds after the reset).
  cache.SetGLMaterialColors(GL_FRONT, black, ambient, diffuse, black, 0);
  EXPECT_EQ(gl.Take().size(), 4u);
  cache.SetGLMaterialColors(GL_FRONT, black, ambient, diffuse, black, 0);
  EXPECT_TRUE(gl.Take().empty());
  // Alpha of ambient, emission and specular is not compared; of diffuse it is.
  cache.SetGLMaterialColors(GL_FRONT, {0, 0, 0, 0.5f}, {0.2f, 0.2f, 0.2f, 0.5f}, diffuse,
                            {0, 0, 0, 0.5f}, 0);
  EXPECT_TRUE(gl.Take().empty());
  cache.SetGLMaterialColors(GL_FRONT, black, ambient, {0.8f, 0.8f, 0.8f, 0.5f}, black, 10);
  EXPECT_EQ(gl.Take(),
            (Calls{"Materiali(0x0404,0x1601,10)", "Materialfv(0x0404,0x1201,0.8,0.8,0.8,0.5)"}));
  cache.SetGLMaterialAlphaChannel(GL_FRONT, 0.5f);
  cache.SetGLMaterialAlphaChannel(GL_FRONT, 1);
  EXPECT_EQ(gl.Take(), (Calls{"Materialfv(0x0404,0x1201,0.8,0.8,0.8,1)"}));
  // The back face has its own cache.
  cache.SetGLMaterialColors(GL_BACK, black, ambient, diffuse, black, 0);
  EXPECT_EQ(gl.Take().size(), 4u);
}

}  // namespace
}  // namespace kv::scene
