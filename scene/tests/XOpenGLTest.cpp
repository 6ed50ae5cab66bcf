// The texture-coordinate router of the current context, through a GL table that records the
// calls it makes.
#include <gtest/gtest.h>

#include "scene/GLContext.h"
#include "scene/SceneBase.h"
#include "scene/XOpenGL.h"
#include "scene/tests/CountingGL.h"
#include "scene/tests/FakeContext.h"

namespace kv::scene {
namespace {

using Calls = std::vector<std::string>;

class XOpenGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rc_.CreateMemoryContext(nullptr, 4, 4);
    rc_.Activate();
    XGLAllowSecondTextureUnit();
    // The main mode takes the table in force when it is applied: start from no unit.
    XGLMapTexCoordToNull();
    gl_.Take();
  }
  void TearDown() override {
    XGLAllowSecondTextureUnit();
    XGLMapTexCoordToNull();
    rc_.Deactivate();
  }
  // One call of each kind the tests look at.
  Calls Draw() {
    xglTexCoord2f(0.5f, 0.25f);
    xglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    return gl_.Take();
  }
  gltest::TCountingGL gl_;
  gltest::TFakeContext rc_{"router"};
};

TEST_F(XOpenGLTest, EachModeFeedsItsUnits) {
  const std::string gen = "TexGeni(0x2000,0x2500,0x2402)";
  const std::string client = "EnableClientState(0x8078)";
  struct Case {
    const char* name;
    void (*map)();
    std::uint32_t mask;
    Calls calls;
  };
  const Case cases[] = {
      {"null", &XGLMapTexCoordToNull, 0, {}},
      {"main", &XGLMapTexCoordToMain, 1, {"TexCoord2f(0.5,0.25)", gen, client}},
      {"dual",
       &XGLMapTexCoordToDual,
       3,
       {"TexCoord2f(0.5,0.25)", "MultiTexCoord2f(1,0.5,0.25)", gen, "ActiveTexture(1)", gen,
        "ActiveTexture(0)", client, "ClientActiveTexture(1)", client, "ClientActiveTexture(0)"}},
      {"second",
       &XGLMapTexCoordToSecond,
       2,
       {"MultiTexCoord2f(1,0.5,0.25)", "ActiveTexture(1)", gen, "ActiveTexture(0)",
        "ClientActiveTexture(1)", client, "ClientActiveTexture(0)"}},
      {"mask 5",
       [] { XGLMapTexCoordToArbitrary(5u); },
       5,
       {"MultiTexCoord2f(0,0.5,0.25)", "MultiTexCoord2f(2,0.5,0.25)", "ActiveTexture(0)", gen,
        "ActiveTexture(2)", gen, "ActiveTexture(0)", "ClientActiveTexture(0)", client,
        "ClientActiveTexture(2)", client, "ClientActiveTexture(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XGLMapTexCoordToNull();
    c.map();
    EXPECT_EQ(XGLTextureUnitMask(), c.mask);
    EXPECT_EQ(Draw(), c.calls);
  }
}

TEST_F(XOpenGLTest, AForbiddenSecondUnitFallsBack) {
  XGLForbidSecondTextureUnit();
  XGLMapTexCoordToDual();
  EXPECT_EQ(XGLTextureUnitMask(), 1u);
  EXPECT_EQ(Draw().front(), "TexCoord2f(0.5,0.25)");
  XGLMapTexCoordToSecond();
  EXPECT_EQ(XGLTextureUnitMask(), 0u);
  EXPECT_TRUE(Draw().empty());
  XGLMapTexCoordToArbitrary(std::vector<GLenum>{GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE3});
  EXPECT_EQ(XGLTextureUnitMask(), 9u);
  XGLAllowSecondTextureUnit();
  XGLMapTexCoordToArbitraryAdd(2u);
  EXPECT_EQ(XGLTextureUnitMask(), 11u);
}

TEST_F(XOpenGLTest, RequestsWhileUpdatingOnlyRecord) {
  XGLBeginUpdate();
  XGLMapTexCoordToMain();
  EXPECT_EQ(XGLTextureUnitMask(), 1u);  // the recorded mode
  XGLMapTexCoordToNull();
  XGLBeginUpdate();
  XGLMapTexCoordToArbitrary(6u);
  XGLEndUpdate();
  EXPECT_TRUE(Draw().empty());  // still the mode from before the update
  XGLEndUpdate();
  EXPECT_EQ(XGLTextureUnitMask(), 6u);
  EXPECT_EQ(Draw().front(), "MultiTexCoord2f(1,0.5,0.25)");

  // Main then none inside an update, with none in force before: nothing changes at all.
  XGLMapTexCoordToNull();
  XGLBeginUpdate();
  XGLMapTexCoordToMain();
  XGLMapTexCoordToNull();
  XGLEndUpdate();
  EXPECT_EQ(XGLTextureUnitMask(), 0u);
  EXPECT_TRUE(Draw().empty());
}

TEST_F(XOpenGLTest, MultiUnitModesNeedTheMultitextureFunctions) {
  TGLFunctions withoutMultitexture = GL();
  withoutMultitexture.ActiveTextureARB = nullptr;
  TGLFunctionsOverride noMultitexture(withoutMultitexture);
  EXPECT_THROW(XGLMapTexCoordToDual(), EAssertionFailed);  // the context has none to give
  XGLMapTexCoordToMain();
  EXPECT_EQ(XGLTextureUnitMask(), 1u);
}

// Each context routes on its own: its mode, its updates and its forbidden unit are not the
// other's; without a current context nothing is drawn and nothing is recorded.
TEST_F(XOpenGLTest, EachContextRoutesOnItsOwn) {
  gltest::TFakeContext other("other");
  other.CreateMemoryContext(nullptr, 4, 4);
  XGLMapTexCoordToDual();
  XGLForbidSecondTextureUnit();
  XGLBeginUpdate();
  rc_.Deactivate();

  EXPECT_EQ(XGLTextureUnitMask(), 0u);  // no context
  XGLMapTexCoordToMain();
  EXPECT_TRUE(Draw().empty());
  other.Activate();
  EXPECT_EQ(XGLTextureUnitMask(), 0u);  // its own router: no unit yet
  EXPECT_FALSE(XGLSecondTextureUnitForbidden());
  XGLMapTexCoordToSecond();  // applied at once: no update runs here
  EXPECT_EQ(XGLTextureUnitMask(), 2u);
  EXPECT_EQ(Draw().front(), "MultiTexCoord2f(1,0.5,0.25)");
  XGLMapTexCoordToNull();
  other.Deactivate();

  rc_.Activate();
  EXPECT_TRUE(XGLSecondTextureUnitForbidden());
  XGLEndUpdate();
  EXPECT_EQ(XGLTextureUnitMask(), 3u);  // the dual mode it had before its update
  XGLAllowSecondTextureUnit();
}

}  // namespace
}  // namespace kv::scene
