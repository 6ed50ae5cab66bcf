// Colour and face properties: defaults, notification on real changes only, the stored bytes,
// the structure notice to a scene-object owner, and the state-cache path of Apply.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Streams.h"
#include "scene/GLColor.h"
#include "scene/GLCrossPlatform.h"
#include "scene/GLStateCache.h"
#include "scene/RenderContextInfo.h"
#include "scene/tests/CountingGL.h"

namespace kv::scene {
namespace {

// An owner that counts notices, and optionally is a structure owner.
class TCountingOwner : public TGLUpdateAbleObject, public TGLStructureOwner {
 public:
  TCountingOwner() : TGLUpdateAbleObject(nullptr) {}
  void NotifyChange(TObject*) override { log += "N"; }
  void StructureChanged() override { log += "S"; }
  std::string log;
};

class TPlainOwner : public TGLUpdateAbleObject {
 public:
  TPlainOwner() : TGLUpdateAbleObject(nullptr) {}
  void NotifyChange(TObject*) override { ++notices; }
  int notices = 0;
};

void ExpectColor(const TColorVector& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.X, r);
  EXPECT_FLOAT_EQ(c.Y, g);
  EXPECT_FLOAT_EQ(c.Z, b);
  EXPECT_FLOAT_EQ(c.W, a);
}

// Checks the values a colour and a face-property set hold before any setter runs, and the two ways
// of building a colour with a given value.
TEST(GLColorTest, DefaultsOfColourAndFaceProperties) {
  TGLColor c(nullptr);
  ExpectColor(c.Color(), 0, 0, 0, 1);
  TGLFaceProperties f(nullptr);
  ExpectColor(f.Ambient()->Color(), 0.2f, 0.2f, 0.2f, 1);
  ExpectColor(f.Diffuse()->Color(), 0.8f, 0.8f, 0.8f, 1);
  ExpectColor(f.Specular()->Color(), 0, 0, 0, 1);
  ExpectColor(f.Emission()->Color(), 0, 0, 0, 1);
  EXPECT_EQ(f.PolygonMode(), pmFill);
  EXPECT_EQ(f.Shininess(), 0);
  auto init = TGLColor::CreateInitialized(nullptr, {0.1f, 0.2f, 0.3f, 0.4f});
  ExpectColor(init->Color(), 0.1f, 0.2f, 0.3f, 0.4f);
  // The address handed out is that of the stored vector itself, not of a copy.
  EXPECT_EQ(static_cast<const void*>(init->AsAddress()), static_cast<const void*>(&init->Color()));
}

// The owner logs the letters S and N in call order, so a log of "SN" per change shows that the
// structure notice comes before the change notice.
TEST(GLColorTest, OneNoticePerRealChangeAndStructureFirst) {
  TCountingOwner owner;
  int events = 0;
  // Built with an owner, a starting colour and a change callback; events counts the callback's
  // runs.
  TGLColor c(&owner, {0, 0, 0, 1}, [&](TObject*) { ++events; });
  c.SetRed(0);  // its current value
  EXPECT_EQ(owner.log, "");
  c.SetRed(1);
  c.SetAlpha(0.5f);
  c.SetAlpha(0.5f);
  // SetRed(1) and the first SetAlpha(0.5f) are real changes and give one "SN" each; the second
  // SetAlpha(0.5f) matches the stored value and adds nothing.
  EXPECT_EQ(owner.log, "SNSN");
  EXPECT_EQ(events, 2);
  c.SetColorRGBA(1, 0, 0, 0.5f);  // whole-colour setters always notify
  EXPECT_EQ(owner.log, "SNSNSN");

  // TPlainOwner is not a structure owner, so only change notices reach it.
  TPlainOwner plain;
  TGLFaceProperties f(&plain);
  f.Diffuse()->SetBlue(0.25f);
  f.SetShininess(0);
  f.SetShininess(200);
  f.SetPolygonMode(pmLines);
  f.SetPolygonMode(pmLines);
  // Three notices: the diffuse blue, shininess 200 and pmLines; shininess 0 is already the default
  // and the repeated pmLines is no change.
  EXPECT_EQ(plain.notices, 3);
  TGLFaceProperties g(&plain);
  plain.notices = 0;
  // Assign copies all three colours, the shininess and the polygon mode, yet gives a single
  // notice.
  g.Assign(&f);
  EXPECT_EQ(plain.notices, 1);
  ExpectColor(g.Diffuse()->Color(), 0.8f, 0.8f, 0.25f, 1);
  EXPECT_EQ(g.Shininess(), 200);
  EXPECT_EQ(g.PolygonMode(), pmLines);
  // An owner object is not a face-property set, so Assign refuses it with EConvertError.
  EXPECT_THROW(g.Assign(&plain), EConvertError);
}

// When reading, hands the stored bytes to the read procedure through a stream rewound to its
// start; when writing, keeps what the write procedure produced, but only if the object reports
// that it has data.
class TByteFiler : public TFiler {
 public:
  void DefineBinaryProperty(const std::string& n, const TStreamProc& read, const TStreamProc& write,
                            bool hasData) override {
    name = n;
    if (reading) {
      TMemoryStream s;
      s.WriteString(bytes);
      s.Seek(0, SeekOrigin::Beginning);
      read(s);
    } else if (hasData) {
      TMemoryStream s;
      write(s);
      s.Seek(0, SeekOrigin::Beginning);
      bytes = s.ReadRest();
    }
  }
  bool reading = false;
  std::string name, bytes;
};

TEST(GLColorTest, StoresSixteenBytesUnderColor) {
  TGLColor c(nullptr, {1, 0.5f, 0.25f, 0.75f});
  TByteFiler out;
  c.DefineProperties(out);
  EXPECT_EQ(out.name, "Color");
  const float expected[4] = {1, 0.5f, 0.25f, 0.75f};
  // Four floats of four bytes each, in red, green, blue, alpha order and in the machine's own
  // float layout, as the memcmp against a float array shows.
  ASSERT_EQ(out.bytes.size(), 16u);
  EXPECT_EQ(std::memcmp(out.bytes.data(), expected, 16), 0);

  TGLColor d(nullptr);
  TByteFiler in;
  in.reading = true;
  in.bytes = out.bytes;
  d.DefineProperties(in);
  ExpectColor(d.Color(), 1, 0.5f, 0.25f, 0.75f);
  // Ten of the sixteen bytes: the read raises EReadError and the colour read before is kept.
  in.bytes = out.bytes.substr(0, 10);  // damaged: the colour stays
  EXPECT_THROW(d.DefineProperties(in), EReadError);
  ExpectColor(d.Color(), 1, 0.5f, 0.25f, 0.75f);
}

TEST(GLColorTest, ConvertWinColorOfPlainAndSystemColours) {
  // In this packing red is the low byte, so 0x0000FF is pure red; 51 / 255 gives the 0.2 of the
  // next line, and alpha is 1 when it is not given.
  ExpectColor(ConvertWinColor(0x0000FF, 0.5f), 1, 0, 0, 0.5f);
  ExpectColor(ConvertWinColor(RGB(0, 51, 255)), 0, 0.2f, 1, 1);
  // A system colour is resolved through GetSysColor, and each channel is divided by 255.
  const TColor sys = GetSysColor(COLOR_BTNFACE);
  ExpectColor(ConvertWinColor(clBtnFace, 1), GetRValue(sys) / 255.0f, GetGValue(sys) / 255.0f,
              GetBValue(sys) / 255.0f, 1);
  ExpectColor(GLSystemColor(COLOR_BTNFACE), GetRValue(sys) / 255.0f, GetGValue(sys) / 255.0f,
              GetBValue(sys) / 255.0f, 1);
  EXPECT_EQ(RGB(255, 0, 0), 0x000000FFu);
  EXPECT_EQ(GetBValue(0x00FF0000), 255);
  EXPECT_EQ(GetGValue(0x0000FF00), 255);
}

TEST(GLColorTest, ApplyGoesThroughTheCacheAndCapsShininess) {
  gltest::TCountingGL gl;
  TGLStateCache cache;
  TRenderContextInfo rci{};
  // Apply reaches GL through the state cache that the context info points at.
  rci.GLStates = &cache;
  TGLFaceProperties f(nullptr);
  f.SetShininess(200);
  f.SetPolygonMode(pmLines);
  f.Apply(rci, GL_FRONT);
  const std::vector<std::string> first = gl.Take();
  // 0x0404 is GL_FRONT, 0x1601 GL_SHININESS and 0x1B01 GL_LINE; the shininess of 200 arrives as
  // 128.
  EXPECT_NE(std::find(first.begin(), first.end(), "Materiali(0x0404,0x1601,128)"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "PolygonMode(0x0404,0x1B01)"), first.end());
  // The cache already holds this state, so a second Apply sends no GL call at all.
  f.Apply(rci, GL_FRONT);
  EXPECT_TRUE(gl.Take().empty());
}

}  // namespace
}  // namespace kv::scene
