// The material library archive without pictures: the exact bytes of the empty and of a
// one-material library, old and unknown versions, naming of duplicates, the merge of
// KeepMaterialsOnLoad, texture matrices after a load, and damaged archives that change
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "scene/GLMaterial.h"
#include "scene/GLTexture.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {
namespace {

// Serialises the library into a string stream and returns the bytes written.
std::string Save(TGLMaterialLibrary& lib) {
  TStringStream s;
  lib.SaveToStream(&s);
  return s.DataString();
}

// Reads the library back from the given bytes.
void Load(TGLMaterialLibrary& lib, const std::string& bytes) {
  TStringStream s(bytes);
  lib.LoadFromStream(&s);
}

// A library with one default material named A; 151 bytes, four of them the header.
std::string Golden() {
  return ReadWholeFile(std::string(KV_TEST_DATA) + "/material_library_one_default.bin");
}

// Concatenates the four native bytes of each float, for building records and for bitwise
// comparison of colours.
std::string Floats(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

// The golden archive's record, named A.
std::string DefaultRecord() { return Golden().substr(4); }

// The header is four bytes: 0x02, the version, 0x02, the count, each a single char, so a version
// of -1 is written as 0xFF. The records follow it.
std::string Archive(int version, const std::string& records, int count) {
  std::string out = "\x02";
  out += char(version);
  out += "\x02";
  out += char(count);
  return out + records;
}

TEST(MaterialArchiveTest, EmptyLibraryAndOneDefaultMaterialAreTheExactBytes) {
  TGLMaterialLibrary lib;
  // An empty library matches Archive(2, "", 0), so the version written is 2.
  EXPECT_EQ(Save(lib), std::string("\x02\x02\x02\x00", 4));
  lib.Materials().Add()->SetName("A");
  EXPECT_EQ(Save(lib), Golden());
  ASSERT_EQ(Golden().size(), 151u);

  TGLMaterialLibrary loaded;
  Load(loaded, Golden());
  ASSERT_EQ(loaded.Materials().Count(), 1);
  TGLLibMaterial* a = loaded.Materials().Items(0);
  EXPECT_EQ(a->Name(), "A");
  for (TGLFaceProperties* f : {a->Material().FrontProperties(), a->Material().BackProperties()}) {
    EXPECT_EQ(std::memcmp(&f->Ambient()->Color(), Floats({0.2f, 0.2f, 0.2f, 1}).data(), 16), 0);
    EXPECT_EQ(std::memcmp(&f->Diffuse()->Color(), Floats({0.8f, 0.8f, 0.8f, 1}).data(), 16), 0);
  }
  EXPECT_TRUE(a->Material().Texture()->Disabled());
  // Saving what was loaded gives the golden bytes again, so a load keeps every archived field.
  EXPECT_EQ(Save(loaded), Golden());
}

TEST(MaterialArchiveTest, SettingsRoundTripAndTextureMatricesFollowTheLoad) {
  TGLMaterialLibrary lib;
  TGLLibMaterial* m = lib.Materials().Add();
  m->SetName("painted");
  TGLMaterial& mat = m->Material();
  mat.FrontProperties()->Emission()->SetColorRGBA(0.1f, 0.2f, 0.3f, 0.9f);
  mat.FrontProperties()->SetShininess(77);
  mat.BackProperties()->SetPolygonMode(pmLines);
  mat.SetBlendingMode(bmModulate);
  mat.SetMaterialOptions(moNoLighting);
  mat.SetFaceCulling(fcNoCull);  // not archived
  m->TextureScale()->SetVector(2, 3, 1, 0);
  m->SetTexture2Name("detail");
  TGLTextureExItem* ex = mat.TextureEx()->Add();
  ex->SetTextureIndex(3);
  ex->TextureOffset()->SetVector(0.5f, 0, 0, 0);
  const std::string bytes = Save(lib);

  TGLMaterialLibrary loaded;
  Load(loaded, bytes);
  TGLLibMaterial* r = loaded.Materials().GetLibMaterialByName("painted");
  ASSERT_NE(r, nullptr);
  TGLMaterial& rm = r->Material();
  EXPECT_FLOAT_EQ(rm.FrontProperties()->Emission()->Blue(), 0.3f);
  EXPECT_FLOAT_EQ(rm.FrontProperties()->Emission()->Alpha(), 1);  // alpha not archived
  EXPECT_EQ(rm.FrontProperties()->Shininess(), 77);
  EXPECT_EQ(rm.BackProperties()->PolygonMode(), pmLines);
  EXPECT_EQ(rm.BlendingMode(), bmModulate);
  EXPECT_EQ(rm.MaterialOptions(), moNoLighting);
  // Face culling is not read back and returns to its default.
  EXPECT_EQ(rm.FaceCulling(), fcBufferDefault);
  EXPECT_EQ(r->Texture2Name(), "detail");
  // The raw offsets and scales reach the matrices.
  EXPECT_FALSE(r->TextureMatrixIsIdentity());
  EXPECT_FLOAT_EQ(r->TextureMatrix()[1].Y, 3);
  ASSERT_EQ(rm.TextureEx()->Count(), 1);
  EXPECT_EQ(rm.TextureEx()->Items(0)->TextureIndex(), 3);
  EXPECT_FALSE(rm.TextureEx()->Items(0)->TextureMatrixIsIdentity());
  EXPECT_FLOAT_EQ(rm.TextureEx()->Items(0)->TextureMatrix()[3].X, 0.5f);
  // Saving again reproduces the bytes, so a load followed by a save changes nothing.
  EXPECT_EQ(Save(loaded), bytes);
}

TEST(MaterialArchiveTest, OlderVersionsReadTheirFieldsAndOthersAreRefused) {
  // Version 0: name, image flag and the four front colours only.
  const std::string v0record = std::string(
                                   "\x06\x01"
                                   "A"
                                   "\x08",
                                   4) +
                               Floats({0.1f, 0.2f, 0.3f}) + Floats({0.4f, 0.5f, 0.6f, 0.7f}) +
                               Floats({0, 0, 0}) + Floats({1, 1, 1});
  TGLMaterialLibrary lib;
  Load(lib, Archive(0, v0record, 1));
  TGLMaterial& m = lib.Materials().Items(0)->Material();
  EXPECT_FLOAT_EQ(m.FrontProperties()->Ambient()->Green(), 0.2f);
  EXPECT_FLOAT_EQ(m.FrontProperties()->Diffuse()->Alpha(), 0.7f);
  EXPECT_FLOAT_EQ(m.FrontProperties()->Specular()->Red(), 1);
  // A version 0 record has no back face or blending data, so those keep their defaults.
  EXPECT_FLOAT_EQ(m.BackProperties()->Diffuse()->Red(), 0.8f);
  EXPECT_EQ(m.BlendingMode(), bmOpaque);

  // Version 1: no extra textures.
  const std::string v1record = DefaultRecord().substr(0, DefaultRecord().size() - 2);
  // With KeepMaterialsOnLoad off the load replaces the library: the count is 2, not 1 + 2.
  Load(lib, Archive(1, v1record + v1record, 2));
  EXPECT_EQ(lib.Materials().Count(), 2);
  EXPECT_EQ(lib.Materials().Items(1)->Name(), "A1");  // duplicates named as added

  // Versions 3 and -1 are refused with the version in the message, and both the saved bytes and
  // the first material object are unchanged.
  for (int version : {3, -1}) {
    SCOPED_TRACE(version);
    const std::string before = Save(lib);
    TGLLibMaterial* first = lib.Materials().Items(0);
    try {
      Load(lib, Archive(version, DefaultRecord(), 1));
      ADD_FAILURE() << "loaded";
    } catch (const EFilerException& e) {
      EXPECT_EQ(std::string(e.what()),
                "TGLMaterialLibrary : unknown archive version " + std::to_string(version));
    }
    EXPECT_EQ(Save(lib), before);
    EXPECT_EQ(lib.Materials().Items(0), first);
  }
}

TEST(MaterialArchiveTest, KeepMaterialsOnLoadUpdatesByNameAndAppendsTheRest) {
  TGLMaterialLibrary lib;
  TGLLibMaterial* a = lib.Materials().Add();
  a->SetName("A");
  a->Material().SetBlendingMode(bmAdditive);
  TGLTextureExItem* existing = a->Material().TextureEx()->Add();
  existing->SetTextureIndex(5);
  // Settings the archive does not hold, on the extra texture it has and on its main one.
  for (TGLTexture* t : {existing->Texture(), a->Material().Texture()}) {
    t->SetImageGamma(2);
    t->SetImageBrightness(0.5f);
    t->SetFilteringQuality(tfAnisotropic);
    TGLColor env(nullptr, TColorVector{0.25f, 0.5f, 0.75f, 1});
    t->SetEnvColor(&env);
    t->SetNormalMapScale(0.5f);
    t->SetMinFilter(miNearest);
  }
  // Tag is not archived, so a kept material must come through with it.
  a->Tag = 9;
  TGLLibMaterial* b = lib.Materials().Add();
  b->SetName("B");
  b->Material().SetBlendingMode(bmTransparency);
  // A material that refers to A by name; after the load it must still resolve to the same object.
  TGLMaterial user(nullptr);
  user.SetMaterialLibrary(&lib);
  user.SetLibMaterialName("A");

  // Records: A (defaults, one extra texture at index 1), C, C.
  std::string aRecord = DefaultRecord();
  aRecord.resize(aRecord.size() - 2);
  aRecord += std::string(
                 "\x02\x01"
                 "\x08"
                 "\x02\x01",
                 5) +
             Floats({0, 0, 0}) + Floats({1, 1, 1});
  std::string cRecord = DefaultRecord();
  // Byte 2 of a record is the one character of its name, so this record is named C.
  cRecord[2] = 'C';
  lib.KeepMaterialsOnLoad = true;
  Load(lib, Archive(2, aRecord + cRecord + cRecord, 3));

  ASSERT_EQ(lib.Materials().Count(), 3);
  EXPECT_EQ(lib.Materials().Items(0), a);  // the same object: its users keep it
  EXPECT_EQ(user.LibMaterial(), a);
  // Settings the record holds are overwritten (blending returns to opaque), while ones it lacks,
  // such as Tag and the texture settings, are kept.
  EXPECT_EQ(a->Material().BlendingMode(), bmOpaque);
  EXPECT_EQ(a->Tag, 9);
  ASSERT_EQ(a->Material().TextureEx()->Count(), 2);  // the record's after the existing one
  EXPECT_EQ(a->Material().TextureEx()->Items(0), existing);
  EXPECT_EQ(existing->TextureIndex(), 5);
  EXPECT_EQ(a->Material().TextureEx()->Items(1)->TextureIndex(), 1);
  for (TGLTexture* t : {existing->Texture(), a->Material().Texture()}) {
    EXPECT_EQ(t->ImageGamma(), 2);
    EXPECT_EQ(t->ImageBrightness(), 0.5f);
    EXPECT_EQ(t->FilteringQuality(), tfAnisotropic);
    EXPECT_TRUE(VectorEquals(t->EnvColor()->Color(), {0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(t->NormalMapScale(), 0.5f);
    EXPECT_EQ(t->MinFilter(), miNearest);
  }
  // B is not in the archive and is left as it was.
  EXPECT_EQ(lib.Materials().Items(1), b);
  EXPECT_EQ(b->Material().BlendingMode(), bmTransparency);
  EXPECT_EQ(lib.Materials().Items(2)->Name(), "C");  // the second C updated the first
}

TEST(MaterialArchiveTest, DamagedArchivesRaiseAndLeaveTheLibraryAsItWas) {
  std::string two = Archive(2, DefaultRecord() + DefaultRecord(), 2);
  // A record is 147 bytes, so 4 + 147 is the start of the second record, and + 2 is its name
  // character.
  two[4 + 147 + 2] = 'B';  // the second record is B
  auto patched = [&](std::size_t at, const std::string& with) {
    std::string s = two;
    return s.replace(at, 1, with);
  };
  const std::size_t record = 4;
  const std::size_t frontMode = record + 4 + 52 + 1;  // polygon mode integer
  const std::size_t blending = record + 4 + 55 + 55;  // blending mode integer
  const std::size_t optionsSize = blending + 2;
  struct Case {
    std::string name, bytes;
  };
  std::vector<Case> cases = {
      {"wrong tag for the name", patched(record, "\x02")},
      {"polygon mode 7", patched(frontMode + 1, "\x07")},
      {"blending mode 9", patched(blending + 1, "\x09")},
      {"option size -1", patched(optionsSize + 1, "\xFF")},
      {"option size beyond the end", patched(optionsSize + 1, "\x7F")},
      {"string longer than the archive",
       Archive(2, DefaultRecord(), 1).replace(record + 1, 1, "\xF0")},
      {"an image without bitmap bytes", patched(record + 3, "\x09")},
  };
  // Cuts every seventh byte from 1 up, which includes cuts inside the header.
  for (std::size_t n = 1; n < two.size(); n += 7)
    cases.push_back({"cut at " + std::to_string(n), two.substr(0, n)});

  // Each damaged archive is loaded both with and without KeepMaterialsOnLoad; either way the
  // library must keep its bytes and its B object.
  for (bool keep : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (keep ? " keeping" : ""));
      TGLMaterialLibrary lib;
      lib.KeepMaterialsOnLoad = keep;
      TGLLibMaterial* b = lib.Materials().Add();
      b->SetName("B");
      b->Material().SetBlendingMode(bmAdditive);
      const std::string before = Save(lib);
      EXPECT_ANY_THROW(Load(lib, c.bytes));
      EXPECT_EQ(Save(lib), before);
      EXPECT_EQ(lib.Materials().Items(0), b);
    }
  }
  // Options stored wider than one byte: the first is taken, the rest skipped.
  std::string wide = Archive(1, DefaultRecord().substr(0, 147 - 2), 1);
  // Three bytes at the options size are replaced by five, which makes the options field wider and
  // the record two bytes longer.
  wide.replace(optionsSize, 3, std::string("\x02\x03\x02\x00\x00", 5));
  TGLMaterialLibrary lib;
  Load(lib, wide);
  EXPECT_EQ(lib.Materials().Items(0)->Material().MaterialOptions(), moNoLighting);
}

}  // namespace
}  // namespace kv::scene
