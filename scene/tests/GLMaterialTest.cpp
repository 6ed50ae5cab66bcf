// Materials and the material library without a context: texture folders and the file search,
// naming and lookup, reference chains, blending answers, users detached when a library
// material goes, the option counters through a recording GL table, and a texture's copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scene/GLMaterial.h"
#include "scene/GLStateCache.h"
#include "scene/GLTexture.h"
#include "scene/RenderContextInfo.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/tests/CountingGL.h"

namespace kv::scene {
namespace {

namespace fs = std::filesystem;

TEST(MaterialLibraryTest, TexturePathsAreSplitTrimmedAndEndWithOneSeparator) {
  struct Case {
    const char* paths;
    bool hasList;
    std::vector<std::string> folders;
  };
  // Each row gives the raw string, whether a list should exist, and the folders expected. An empty
  // string leaves no list at all, but a string of only separators and blanks gives an empty list.
  // In the last row an existing trailing '/' is not doubled, and the backslash inside "a\b"
  // becomes '/', giving "a/b/".
  const Case cases[] = {
      {"Bin;Data\\ ;", true, {"Bin/", "Data/"}},
      {"", false, {}},
      {" ; ;", true, {}},
      {"  /opt/tex/ ;a\\b", true, {"/opt/tex/", "a/b/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths);
    TGLMaterialLibrary lib;
    // Setting folders first shows that each call replaces the list rather than adding to it, and
    // that an empty string clears an old list.
    lib.SetTexturePaths("old;folders");
    lib.SetTexturePaths(c.paths);
    // The raw string is kept as given, untrimmed, next to the parsed list.
    EXPECT_EQ(lib.TexturePaths(), c.paths);
    ASSERT_EQ(lib.TexturePathList() != nullptr, c.hasList);
    if (c.hasList) {
      EXPECT_EQ(*lib.TexturePathList(), c.folders);
    }
  }
}

// Builds a temporary tree named with the process id, so separate test processes do not share it.
// Both bin and data hold a wood.bmp with different contents, so a test can tell which folder
// matched. The folders and files are lower-case on disk, so mixed-case requests must use the
// fallback.
class TextureSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kv_texsearch_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "data");
    std::ofstream(root_ / "bin" / "wood.bmp") << "x";
    std::ofstream(root_ / "data" / "wood.bmp") << "y";
    std::ofstream(root_ / "data" / "metal.bmp") << "z";
  }
  // TearDown removes the whole tree, and gtest runs it even after a failed assertion.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(TextureSearchTest, FoldersInOrderWithCaseFallbackAndAbsoluteNamesUntouched) {
  TGLMaterialLibrary lib;
  const std::string r = root_.string();
  // The first folder does not exist, and the second is written "Bin" while the disk has "bin". A
  // match there needs the case fallback, and the found name carries the spelling on disk.
  lib.SetTexturePaths(r + "/Missing;" + r + "/Bin;" + r + "/data");
  struct Case {
    std::string name, found;
  };
  // A name found nowhere comes back unchanged. A name with a drive letter, or a leading backslash
  // or slash, is left as it is, even though a wood.bmp exists in the folders.
  const Case cases[] = {
      {"WOOD.BMP", r + "/bin/wood.bmp"},  // the first folder that has it
      {"metal.bmp", r + "/data/metal.bmp"},
      {"none.bmp", "none.bmp"},
      {"C:\\tex\\wood.bmp", "C:\\tex\\wood.bmp"},
      {"\\wood.bmp", "\\wood.bmp"},
      {"/wood.bmp", "/wood.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    // FindTextureFile rewrites the name in place.
    lib.FindTextureFile(name);
    EXPECT_EQ(name, c.found);
  }
  // The library's own event runs first and may rename.
  lib.OnTextureNeeded =
      TTextureNeededMethod::FromCallable([](TObject*, std::string& name) { name = "metal.bmp"; });
  // The handler turns every request into "metal.bmp", and the folder search then works on that new
  // name. So "anything.png" ends as the data copy.
  std::string name = "anything.png";
  lib.FindTextureFile(name);
  EXPECT_EQ(name, r + "/data/metal.bmp");
}

TEST_F(TextureSearchTest, EveryTextureALibraryMaterialGetsSearchesTheFolders) {
  TGLMaterialLibrary lib;
  // There is one folder, written in capitals, so both the folder and the file need the case
  // fallback.
  lib.SetTexturePaths(root_.string() + "/BIN");
  TGLLibMaterial* m = lib.Materials().Add();
  // The second round checks that the search hook is set on a texture made after the old one was
  // cleared, and not only on the first.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Reading Texture() creates the texture on demand, with the library's search already attached
    // to its OnTextureNeeded.
    TGLTexture* t = m->Material().Texture();
    ASSERT_TRUE(t->OnTextureNeeded);
    std::string name = "Wood.bmp";
    // Calling the handler directly stands in for the texture asking for its file.
    t->OnTextureNeeded(t, name);
    EXPECT_EQ(name, (root_ / "bin" / "wood.bmp").string());
    m->Material().SetTexture(nullptr);  // the next read makes a new texture
  }
}

TEST(MaterialLibraryTest, NamesAreMadeUniqueUnlessLoadingAndLookupIsExact) {
  TGLMaterialLibrary lib;
  TGLLibMaterials& mats = lib.Materials();
  // Add names each new material from a base name and appends a number, from 1 upward, when the
  // base is taken.
  EXPECT_EQ(mats.Add()->Name(), "LibMaterial");
  EXPECT_EQ(mats.Add()->Name(), "LibMaterial1");
  TGLLibMaterial* a = mats.Add();
  TGLLibMaterial* b = mats.Add();
  TGLLibMaterial* c = mats.Add();
  a->SetName("A");
  // Renaming to a taken name gives the lowest free suffix: b becomes A1, and then c becomes A2.
  b->SetName("A");
  c->SetName("A");
  EXPECT_EQ(b->Name(), "A1");
  EXPECT_EQ(c->Name(), "A2");
  c->SetName("A");  // A1 and A2 (its own) are taken
  EXPECT_EQ(c->Name(), "A3");
  // A2 was freed by the previous rename, so it is kept as given.
  c->SetName("A2");
  EXPECT_EQ(mats.GetLibMaterialByName("A1"), b);
  // Lookup is case-sensitive, and an empty name finds nothing.
  EXPECT_EQ(mats.GetLibMaterialByName("a1"), nullptr);
  EXPECT_EQ(mats.GetLibMaterialByName(""), nullptr);
  // The static lookup accepts a null library and returns null.
  EXPECT_EQ(TGLMaterialLibrary::LibMaterialByName(nullptr, "A"), nullptr);
  EXPECT_EQ(TGLMaterialLibrary::LibMaterialByName(&lib, "A2"), c);
  // Length, then each code plus twice the sum so far.
  EXPECT_EQ(TGLLibMaterial::ComputeNameHashKey("AB"), 66u + 2 * (65u + 2 * 2));

  // While loading, names are taken as they come, so d keeps "A" although a already has it. Loaded
  // ends this mode.
  lib.SetLoading();
  TGLLibMaterial* d = mats.Add();
  d->SetName("A");
  EXPECT_EQ(d->Name(), "A");
  lib.Loaded();
  EXPECT_EQ(mats.GetLibMaterialByName("A"), a);  // the first of that name
  // The names A (a and d), A1 (b) and A2 (c) are taken, so the next free one is A3.
  EXPECT_EQ(mats.MakeUniqueName("A"), "A3");
}

TEST(MaterialLibraryTest, CyclicReferencesAreRefused) {
  TGLMaterialLibrary lib;
  TGLLibMaterial* a = lib.Materials().Add();
  TGLLibMaterial* b = lib.Materials().Add();
  a->SetName("A");
  b->SetName("B");
  // A material naming its own library material.
  a->Material().SetMaterialLibrary(&lib);
  // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the exception
  // type.
  EXPECT_THROW(
      try { a->Material().SetLibMaterialName("A"); } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Error: Cyclic material reference detected!");
        throw;
      },
      EAssertionFailed);
  // After the refusal, both the resolved material and its name are empty. The rejected name is not
  // kept.
  EXPECT_EQ(a->Material().LibMaterial(), nullptr);
  EXPECT_EQ(a->Material().LibMaterialName(), "");
  // A -> B, then B -> A.
  a->Material().SetLibMaterialName("B");
  EXPECT_EQ(a->Material().LibMaterial(), b);
  b->Material().SetMaterialLibrary(&lib);
  // B naming A would close a two-step loop through A's own reference.
  EXPECT_THROW(b->Material().SetLibMaterialName("A"), EAssertionFailed);
  EXPECT_EQ(b->Material().LibMaterial(), nullptr);

  // A chain of 16 library materials is followed to its end; one of 17 is refused.
  TGLMaterialLibrary chain;
  std::vector<TGLLibMaterial*> links;
  // M0 names nothing, and each later Mi names M(i-1). So following Mi passes through i+1
  // materials.
  for (int i = 0; i < 17; ++i) {
    links.push_back(chain.Materials().Add());
    links.back()->SetName("M" + std::to_string(i));
    if (i == 0) continue;
    links[i]->Material().SetMaterialLibrary(&chain);
    links[i]->Material().SetLibMaterialName("M" + std::to_string(i - 1));
  }
  // A plain material with no owner starts the walk from outside the library.
  TGLMaterial user(nullptr);
  user.SetMaterialLibrary(&chain);
  user.SetLibMaterialName("M15");  // M15 -> ... -> M0
  EXPECT_EQ(user.LibMaterial(), links[15]);
  // M16 would make the walk one material longer, and it is refused with the same exception type.
  // The earlier reference to M15 stays.
  EXPECT_THROW(user.SetLibMaterialName("M16"), EAssertionFailed);
  EXPECT_EQ(user.LibMaterial(), links[15]);
}

TEST(MaterialTest, BlendedByModeAndThroughTheLibrary) {
  // Only transparency, additive and modulate blend. Opaque and both alpha-test modes do not.
  const std::pair<TBlendingMode, bool> cases[] = {
      {bmOpaque, false},      {bmTransparency, true},  {bmAdditive, true},
      {bmAlphaTest50, false}, {bmAlphaTest100, false}, {bmModulate, true},
  };
  TGLMaterialLibrary lib;
  TGLLibMaterial* shared = lib.Materials().Add();
  TGLMaterial user(nullptr);
  user.SetBlendingMode(bmTransparency);  // its own mode no longer counts
  user.SetMaterialLibrary(&lib);
  user.SetLibMaterialName(shared->Name());
  // Each mode is checked on a lone material, and also through user. User reports whatever its
  // shared library material answers.
  for (auto [mode, blended] : cases) {
    SCOPED_TRACE(int(mode));
    // A fresh material in each round keeps an earlier mode from carrying over.
    TGLMaterial m(nullptr);
    m.SetBlendingMode(mode);
    EXPECT_EQ(m.Blended(), blended);
    shared->Material().SetBlendingMode(mode);
    EXPECT_EQ(user.Blended(), blended);
  }
}

TEST(MaterialTest, UsersAreDetachedWhenTheirLibraryMaterialOrLibraryGoes) {
  auto lib = std::make_unique<TGLMaterialLibrary>();
  TGLLibMaterial* a = lib->Materials().Add();
  TGLLibMaterial* b = lib->Materials().Add();
  a->SetName("A");
  b->SetName("B");
  TGLMaterial user(nullptr);
  user.SetMaterialLibrary(lib.get());
  user.SetLibMaterialName("A");
  EXPECT_EQ(user.LibMaterial(), a);
  // Deleting a library material directly is enough for its users to drop it.
  delete a;
  EXPECT_EQ(user.LibMaterial(), nullptr);
  EXPECT_EQ(user.LibMaterialName(), "");
  // The library link is dropped as well, although the library itself still exists.
  EXPECT_EQ(user.MaterialLibrary(), nullptr);

  // A material naming a library (resolved or not) forgets it when the library goes.
  TGLMaterial unresolved(nullptr);
  unresolved.SetMaterialLibrary(lib.get());
  unresolved.SetLibMaterialName("nothing");
  // Destroying the library clears the link even for a name that never resolved.
  lib.reset();
  EXPECT_EQ(unresolved.MaterialLibrary(), nullptr);
  unresolved.SetLibMaterialName("B");  // nothing to look in, nothing dangling
  EXPECT_EQ(unresolved.LibMaterial(), nullptr);
}

TEST(MaterialTest, TextureOffsetAndScaleMakeTheTextureMatrix) {
  TGLMaterialLibrary lib;
  TGLLibMaterial* m = lib.Materials().Add();
  EXPECT_TRUE(m->TextureMatrixIsIdentity());
  // A scale of (2, 3) lands on the diagonal: row 0 takes X and row 1 takes Y.
  m->TextureScale()->SetVector(2, 3, 1, 0);
  EXPECT_FALSE(m->TextureMatrixIsIdentity());
  EXPECT_FLOAT_EQ(m->TextureMatrix()[0].X, 2);
  EXPECT_FLOAT_EQ(m->TextureMatrix()[1].Y, 3);
  // The offset goes into row 3, the translation row.
  m->TextureOffset()->SetVector(0.5f, 0, 0, 0);
  EXPECT_FLOAT_EQ(m->TextureMatrix()[3].X, 0.5f);
  // With unit scale and zero offset restored, the matrix counts as identity again. The check
  // follows the values, not whether they were ever set.
  m->TextureScale()->SetVector(1, 1, 1, 0);
  m->TextureOffset()->SetVector(0, 0, 0, 0);
  EXPECT_TRUE(m->TextureMatrixIsIdentity());
}

TEST(TextureTest, AssignCopiesTheMappingCoordinatesAlsoWhenTheSourceNeverMadeThem) {
  // made sets its coordinates, unmade never touches them, and copy receives both in turn.
  TGLTexture made(nullptr), unmade(nullptr), copy(nullptr);
  made.MappingSCoordinates()->SetVector(0, 0, 2, 1);
  made.MappingTCoordinates()->SetVector(0, 3, 0, 0);
  copy.Assign(&made);
  EXPECT_TRUE(VectorEquals(copy.MappingSCoordinates()->AsVector(), {0, 0, 2, 1}));
  EXPECT_TRUE(VectorEquals(copy.MappingTCoordinates()->AsVector(), {0, 3, 0, 0}));
  // A source that never read them has the defaults; the copy keeps nothing of its own.
  copy.Assign(&unmade);
  // Both S and T default to (1,0,0,0), which replaces what copy took from made.
  EXPECT_TRUE(VectorEquals(copy.MappingSCoordinates()->AsVector(), {1, 0, 0, 0}));
  EXPECT_TRUE(VectorEquals(copy.MappingTCoordinates()->AsVector(), {1, 0, 0, 0}));
}

// Only the option counters and capabilities here: no blending (its calls need a context).
TEST(MaterialTest, OptionCountersUndoExactlyWhatApplyDid) {
  // The counting GL table records calls in place of a real context. It is built first, so it is
  // destroyed last.
  gltest::TCountingGL gl;
  TGLStateCache cache;
  TRenderContextInfo rci{};
  rci.GLStates = &cache;
  rci.ignoreBlendingRequests = true;
  cache.Enable(stLighting);  // fog stays off
  TGLMaterial m(nullptr);
  // Fog is already off and lighting is on, so only lighting has something to switch off.
  m.SetMaterialOptions(moIgnoreFog | moNoLighting);
  // Apply counts only what it actually disabled. Lighting goes off and is counted; fog was already
  // off, so its counter stays at zero.
  m.Apply(rci);
  EXPECT_FALSE(cache.IsEnabled(stLighting));
  EXPECT_EQ(rci.lightingDisabledCounter, 1);
  EXPECT_EQ(rci.fogDisabledCounter, 0);
  // UnApply returns false here. It re-enables only lighting, the one state this Apply disabled,
  // and fog stays off.
  EXPECT_FALSE(m.UnApply(rci));
  EXPECT_TRUE(cache.IsEnabled(stLighting));
  EXPECT_EQ(rci.lightingDisabledCounter, 0);
  EXPECT_EQ(rci.fogDisabledCounter, 0);
  EXPECT_FALSE(cache.IsEnabled(stFog));

  // Nested: lighting comes back only when the outer one un-applies.
  TGLMaterial inner(nullptr);
  inner.SetMaterialOptions(moNoLighting);
  // Now fog is on, so this Apply of m disables it and counts it.
  cache.Enable(stFog);
  m.Apply(rci);
  EXPECT_EQ(rci.fogDisabledCounter, 1);
  inner.Apply(rci);  // lighting is already off: inner does not count
  EXPECT_EQ(rci.lightingDisabledCounter, 1);
  // inner disabled nothing, so its UnApply restores nothing, and lighting stays off while m is
  // still applied.
  inner.UnApply(rci);
  EXPECT_FALSE(cache.IsEnabled(stLighting));
  m.UnApply(rci);
  EXPECT_TRUE(cache.IsEnabled(stLighting));
  EXPECT_TRUE(cache.IsEnabled(stFog));
  EXPECT_EQ(rci.lightingDisabledCounter, 0);
  EXPECT_EQ(rci.fogDisabledCounter, 0);
}

TEST(MaterialLibraryDeathTest, DestroyedWhileAMaterialIsAppliedIsReported) {
  // The "threadsafe" style runs the dying code in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs only in the child: it applies a library material and destroys the library while that
  // material is still applied.
  auto destroyApplied = [] {
    gltest::TCountingGL gl;
    TGLStateCache cache;
    TRenderContextInfo rci{};
    rci.GLStates = &cache;
    rci.ignoreBlendingRequests = true;
    auto lib = std::make_unique<TGLMaterialLibrary>();
    lib->Materials().Add()->Apply(rci);
    EXPECT_EQ(lib->AppliedCount(), 1);
    lib.reset();  // reported, and freed all the same (no leak)
  };
  // In debug builds the call must die with this message. In release builds gtest runs it and
  // expects it to return.
  EXPECT_DEBUG_DEATH(destroyApplied(), "Unbalanced material application");

  // In the parent, one Apply and one UnApply bring the count back to zero, so the library is
  // destroyed at scope end without the report.
  gltest::TCountingGL gl;
  TGLStateCache cache;
  TRenderContextInfo rci{};
  rci.GLStates = &cache;
  rci.ignoreBlendingRequests = true;
  TGLMaterialLibrary lib;
  TGLLibMaterial* m = lib.Materials().Add();
  m->Apply(rci);
  EXPECT_FALSE(m->UnApply(rci));
  EXPECT_EQ(lib.AppliedCount(), 0);
}

}  // namespace
}  // namespace kv::scene
