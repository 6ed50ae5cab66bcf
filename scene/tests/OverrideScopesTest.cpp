// The scopes that put a process-wide value in force for their life (the stream factory's hooks
// and file-IO component, the GL table and capabilities of tests): whatever order they end in,
// the newest living one is in force, and one that has ended is never reached again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/GLCapabilities.h"
#include "scene/GLFunctions.h"
#include "scene/PersistentClasses.h"

namespace kv::scene {
namespace {

// A kind of scope: how to open scope number id (on the heap, so that reaching one that has
// ended is a use after free the sanitizer reports), and which one is in force (-1: none).
struct TScopeKind {
  const char* name;
  std::function<std::shared_ptr<void>(int id)> open;
  std::function<int()> inForce;
};

// Each scope's hook answers with its own number, through the stream it creates.
int NumberOfCreatedStream() {
  try {
    std::unique_ptr<TStream> s = CreateFileStream("/no/such/dir/scope", fmOpenRead);
    return std::stoi(s->ReadRest());
  } catch (const Exception&) {
    return -1;  // no hook: the factory looked for the file itself
  }
}

// Three distinct entries, by which a table tells which scope made it.
void Enable0(GLenum) {}
void Enable1(GLenum) {}
void Enable2(GLenum) {}
void Enable3(GLenum) {}
constexpr void (*kEnables[])(GLenum) = {&Enable0, &Enable1, &Enable2, &Enable3};

std::vector<TScopeKind> Kinds() {
  return {
      {"stream factory hooks",
       [](int id) -> std::shared_ptr<void> {
         return std::make_shared<TAFIOHooks>([id](const std::string&, std::uint16_t) {
           return std::make_unique<TStringStream>(std::to_string(id));
         });
       },
       &NumberOfCreatedStream},
      {"file-IO component",
       [](int id) -> std::shared_ptr<void> {
         auto io = std::make_shared<TApplicationFileIO>();
         io->OnFileStream = [id](const std::string&, std::uint16_t) {
           return std::make_unique<TStringStream>(std::to_string(id));
         };
         return io;
       },
       &NumberOfCreatedStream},
      {"GL table",
       [](int id) -> std::shared_ptr<void> {
         TGLFunctions table = DefaultGLFunctions();
         table.Enable = kEnables[id];
         return std::make_shared<TGLFunctionsOverride>(table);
       },
       [] {
         const TGLFunctions* t = GLFunctionsOverride();
         if (t == nullptr) return -1;
         const auto* at = std::find(std::begin(kEnables), std::end(kEnables), t->Enable);
         return at == std::end(kEnables) ? -2 : int(at - std::begin(kEnables));
       }},
      {"GL capabilities",
       [](int id) -> std::shared_ptr<void> {
         TGLCapabilities caps;
         caps.maxTextureSize = 1000 + id;
         return std::make_shared<TGLCapabilitiesOverride>(caps);
       },
       [] {
         const TGLCapabilities* c = GLCapabilitiesOverride();
         return c == nullptr ? -1 : c->maxTextureSize - 1000;
       }},
  };
}

// Scopes 0, 1 and 2 opened in turn and ended in the given order; after each end the newest
// living one answers. "then 3" opens a fourth after the first end and ends it last but one.
TEST(OverrideScopesTest, TheNewestLivingScopeIsInForceWhateverTheOrderOfEnds) {
  struct Case {
    const char* name;
    std::vector<int> ends;
    bool openFourthAfterFirstEnd = false;
  };
  const Case cases[] = {
      {"in order", {2, 1, 0}},
      {"middle first", {1, 2, 0}},
      {"middle first, then the bottom", {1, 0, 2}},
      {"bottom first", {0, 2, 1}},
      {"bottom first, then the middle", {0, 1, 2}},
      {"top, bottom, middle", {2, 0, 1}},
      {"middle first, a fourth opened after it", {1, 3, 0, 2}, true},
      {"bottom first, a fourth opened after it", {0, 2, 3, 1}, true},
  };
  for (const TScopeKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    ASSERT_EQ(kind.inForce(), -1);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::shared_ptr<void>> scopes;
      for (int id = 0; id < 3; ++id) {
        scopes.push_back(kind.open(id));
        EXPECT_EQ(kind.inForce(), id);
      }
      std::vector<int> living = {0, 1, 2};
      for (const int end : c.ends) {
        SCOPED_TRACE("ending " + std::to_string(end));
        scopes[size_t(end)].reset();
        living.erase(std::find(living.begin(), living.end(), end));
        // The newest living scope: the fourth, when open, else the highest number.
        const int newest = living.empty() ? -1 : living.back();
        EXPECT_EQ(kind.inForce(), newest);
        if (c.openFourthAfterFirstEnd && scopes.size() == 3) {
          scopes.push_back(kind.open(3));
          living.push_back(3);
          EXPECT_EQ(kind.inForce(), 3);
        }
      }
      EXPECT_EQ(kind.inForce(), -1);
    }
  }
}

}  // namespace
}  // namespace kv::scene
