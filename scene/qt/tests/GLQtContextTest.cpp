// Contexts over Qt with real GL: memory contexts, sharing and handle migration, a name freed in
// its own context, a widget's context adopted inside its initialisation, GL errors, and the
// state cache drawing the same pixels as plain calls.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QTest>

#include "scene/GLContext.h"
#include "scene/GLFunctions.h"
#include "scene/GLStateCache.h"
#include "scene/XOpenGL.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// Creates a context through the manager and expects it to be a Qt context; the check is non-fatal,
// so the caller still gets the pointer. It then builds an offscreen memory context of size × size
// with no parent: 16 by default, 8 for the lit-quad draw.
std::unique_ptr<TGLContext> MemoryContext(TGLContextManager& contexts, int size = 16) {
  std::unique_ptr<TGLContext> rc = contexts.CreateContext();
  EXPECT_NE(dynamic_cast<TGLQtContext*>(rc.get()), nullptr);
  rc->CreateMemoryContext(nullptr, size, size);
  return rc;
}

// After ShareLists, names made in a must survive a's destruction: both handles are expected to
// move to b, stay valid there, and be deleted in b when destroyed.
TEST(GLQtContextTest, SharingContextsKeepTheirNamesWhenOneGoes) {
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> a = MemoryContext(contexts), b = MemoryContext(contexts);
  a->ShareLists(b.get());
  TGLListHandle list;
  TGLTextureHandle texture;
  a->Activate();
  list.AllocateHandle();
  texture.AllocateHandle();
  glBindTexture(GL_TEXTURE_2D, texture.Handle());  // a name is a texture once bound
  // An empty compiled list is enough to make the name a list, so the later glIsList in b has
  // something to find.
  glNewList(list.Handle(), GL_COMPILE);
  glEndList();
  a->Deactivate();
  // Checked only after Deactivate, so a failing assertion does not leave a current.
  ASSERT_NE(list.Handle(), 0u);

  // a goes while b still shares its lists; the handles' RenderingContext is expected to become b.
  a->DestroyContext();
  EXPECT_EQ(list.RenderingContext(), b.get());
  EXPECT_EQ(texture.RenderingContext(), b.get());
  b->Activate();
  EXPECT_TRUE(glIsList(list.Handle()));
  EXPECT_TRUE(glIsTexture(texture.Handle()));
  const GLuint name = texture.Handle();
  // b is current here, so the deletion happens in b and glIsTexture on the old name turns false.
  texture.DestroyHandle();
  EXPECT_FALSE(glIsTexture(name));
  b->Deactivate();
}

TEST(GLQtContextTest, ANameIsFreedInItsContextWhileAnotherIsCurrent) {
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> a = MemoryContext(contexts), c = MemoryContext(contexts);
  TGLListHandle list;
  a->Activate();
  list.AllocateHandle();
  const GLuint name = list.Handle();
  glNewList(name, GL_COMPILE);
  glEndList();
  a->Deactivate();
  // c is activated twice, so DestroyHandle has to reach a and then come back to c with its nesting
  // count of 2 unchanged.
  c->Activate();
  c->Activate();
  list.DestroyHandle();
  // All three checks describe c as it was before the destroy: the library's current context, its
  // activation count and Qt's current context.
  EXPECT_EQ(CurrentGLContext(), c.get());
  EXPECT_EQ(c->ActivationCount(), 2);
  EXPECT_EQ(QOpenGLContext::currentContext(), static_cast<TGLQtContext*>(c.get())->QtContext());
  // After two Activate calls, c is released with SetActive(false) before a is made current.
  c->SetActive(false);
  a->Activate();
  // The name is no longer a list in a, which shows that the deletion ran in the list's own context
  // and not in c.
  EXPECT_FALSE(glIsList(name));
  a->Deactivate();
}

// A context adopted inside the widget's initialisation, where Qt made the widget's context
// current: the creation's own activation leaves it current for Qt; once that moment is over,
// the last deactivation releases it.
TEST(GLQtContextTest, AWidgetContextAdoptedInsideItsInitialisationStaysCurrentThere) {
  // A widget that adopts its own context during initializeGL and records whether Qt's current
  // context survives the adoption's activation.
  class TSurface : public QOpenGLWidget {
   public:
    TGLQtContextManager contexts;
    std::unique_ptr<TGLContext> rc;
    bool currentAfterCreation = false;

   protected:
    void initializeGL() override {
      rc = contexts.CreateContext();
      // Adopts the widget while Qt has made the widget's context current for initialisation.
      rc->CreateContext(this);
      { TGLActivation active(*rc); }
      // Read after the scoped activation has ended: the expectation is that the widget's context
      // is still current for Qt.
      currentAfterCreation = QOpenGLContext::currentContext() == context();
      // Marks the end of the initialisation moment, so later last deactivations release the
      // context.
      static_cast<TGLQtContext*>(rc.get())->SetInsideWidgetPaint(false);
    }
  };
  TSurface surface;
  surface.resize(8, 8);
  surface.show();
  // Waiting for exposure ensures initializeGL has run before rc is inspected.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
  ASSERT_TRUE(surface.rc);
  EXPECT_TRUE(surface.currentAfterCreation);
  {
    // Outside initialisation, an activation makes the widget's context current, and leaving the
    // scope must leave Qt with no current context.
    TGLActivation active(*surface.rc);
    EXPECT_EQ(QOpenGLContext::currentContext(), surface.context());
  }
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  surface.rc.reset();  // before the widget's context goes
}

// A context whose hooks all do nothing, used only as a partner of a different kind for ShareLists.
class TForeignContext : public TGLContext {
 public:
  bool IsValid() const override { return true; }
  void SwapBuffers() override {}
  void* RenderOutputDevice() const override { return nullptr; }
  void* GetProcAddress(const char*) override { return nullptr; }

 protected:
  void DoCreateContext(void*) override {}
  void DoCreateMemoryContext(void*, int, int) override {}
  void DoShareLists(TGLContext*) override {}
  void DoDestroyContext() override {}
  void DoActivate() override {}
  void DoDeactivate() override {}
};

// Sharing with a context that is not a Qt context must throw EGLContext; FAIL is reached only if
// nothing is thrown.
TEST(GLQtContextTest, OnlyQtContextsShare) {
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> a = MemoryContext(contexts);
  TForeignContext foreign;
  try {
    a->ShareLists(&foreign);
    FAIL() << "no error";
  } catch (const EGLContext& e) {
    EXPECT_STREQ(e.what(), "Incompatible contexts");
  }
}

// A pending GL error must surface as EOpenGLError carrying the driver's text, and the error flag
// must be cleared afterwards, as the glGetError check confirms.
TEST(GLQtContextTest, CheckOpenGLErrorReportsAndClears) {
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> a = MemoryContext(contexts);
  a->Activate();
  glEnable(0x1234);  // not a capability
  try {
    CheckOpenGLError();
    FAIL() << "no error";
  } catch (const EOpenGLError& e) {
    EXPECT_STREQ(e.what(), "invalid enumerant");
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  a->Deactivate();
}

// One lit quad filling the view, its material through the cache or straight to GL.
std::uint32_t DrawLitQuad(bool cached) {
  // Each call uses its own manager and 8 × 8 context, so the plain and cached draws start from the
  // same fresh GL state.
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> rc = MemoryContext(contexts, 8);
  rc->Activate();
  // The viewport matches the 8 × 8 surface, and the clear is opaque black, so an unlit result
  // would read as 0.
  glViewport(0, 0, 8, 8);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Light 0 gives white diffuse light; lighting itself is switched on below, either through the
  // cache or directly.
  glEnable(GL_LIGHT0);
  const GLfloat white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  // Each TVector is handed to glMaterialfv from &X, so its four components are read in order as
  // RGBA.
  const TVector emission{0.1f, 0, 0, 1}, ambient{0.2f, 0.2f, 0.2f, 1};
  const TVector diffuse{0.2f, 0.6f, 0.4f, 1}, specular{0, 0, 0, 1};
  if (cached) {
    TGLStateCache cache;
    // The cache's record of material colours is reset before any set, so the first
    // SetGLMaterialColors call is measured against a known state.
    cache.ResetGLMaterialColors();
    cache.Enable(stLighting);
    // The second identical call runs through the cache with unchanged values; the drawn pixel must
    // still equal the plain one.
    cache.SetGLMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 0);
    cache.SetGLMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 0);
  } else {
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT, GL_EMISSION, &emission.X);
    glMaterialfv(GL_FRONT, GL_AMBIENT, &ambient.X);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, &diffuse.X);
    glMaterialfv(GL_FRONT, GL_SPECULAR, &specular.X);
  }
  std::uint32_t pixel = 0;
  {
    TDriverAllocations driver;
    // With identity matrices, the normal points at the viewer, and the quad from -1 to 1 covers
    // the whole view.
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    // The centre pixel (4, 4) is read as four bytes into a 32-bit value; the test takes red from
    // its low byte.
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  }
  rc->Deactivate();
  return pixel;
}

TEST(GLQtContextTest, CachedAndPlainMaterialsDrawTheSameColour) {
  const std::uint32_t plain = DrawLitQuad(false);
  const std::uint32_t cached = DrawLitQuad(true);
  EXPECT_EQ(cached, plain);
  // Not black: the light, the material and the read-back all worked. The red channel carries
  // emission + ambient*0.2 (global) + diffuse: about 0.1 + 0.04 + 0.2.
  const int red = plain & 0xFF;
  // Worked bound: 0.1 + 0.04 + 0.2 = 0.34, and 0.34 × 255 ≈ 87, which lies between 70 and 100.
  EXPECT_GT(red, 70);
  EXPECT_LT(red, 100);
}

// A texture coordinate sent through xglTexCoord2f under the dual mapping is expected to reach
// texture unit 1, and the context must report multitexture support.
TEST(GLQtContextTest, TheRouterFindsMultitextureThroughTheContext) {
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> rc = MemoryContext(contexts);
  rc->Activate();
  // Passing through the null mapping first puts the router in a known state before dual is chosen.
  XGLMapTexCoordToNull();
  XGLMapTexCoordToDual();
  EXPECT_TRUE(GL().HasMultitexture());
  {
    TDriverAllocations driver;
    glBegin(GL_POINTS);
    xglTexCoord2f(0.25f, 0.75f);
    glVertex2f(0, 0);
    glEnd();
  }
  GLfloat unit1[4] = {};
  // Clears any pending error, so the later query on unit 1 is not mixed with earlier ones.
  glGetError();
  GL().ActiveTextureARB(GL_TEXTURE1);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, unit1);
  // Unit 0 is made active again, so GL is left as the test found it.
  GL().ActiveTextureARB(GL_TEXTURE0);
  EXPECT_EQ(unit1[0], 0.25f);
  EXPECT_EQ(unit1[1], 0.75f);
  // The mapping goes back to null, so later code starts without dual routing.
  XGLMapTexCoordToNull();
  rc->Deactivate();
}

}  // namespace
}  // namespace kv::scene
