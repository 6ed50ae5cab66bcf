// The scene's GL front ends beside plain GL calls, in one memory context, measured in the same
// run: (a) a million texture coordinates and vertices compiled into a display list through the
// texture-coordinate router, in the main and the dual mode, beside the same direct calls; (b) a
// frame's recorded state requests (100 objects, 4 materials, most of them redundant) through
// the state cache beside the same requests sent straight to GL. Runs itself under xvfb-run
// when there is no display.
#include <GL/gl.h>

#include <cstdio>
#include <vector>

#include "bench/SceneGL.h"
#include "scene/GLContext.h"
#include "scene/GLStateCache.h"
#include "scene/XOpenGL.h"

namespace {

namespace bench = kv::scene::bench;

constexpr int kVertices = 1000000;

// One display list of kVertices points, each given a texture coordinate by emit.
template <typename Emit>
void CompileList(Emit emit) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_POINTS);
  for (int i = 0; i < kVertices; ++i) {
    const float s = static_cast<float>(i & 1023) * (1.0f / 1024);
    emit(s, 1 - s);
    glVertex3f(s, 1 - s, 0);
  }
  glEnd();
  glEndList();
  glDeleteLists(list, 1);
}

struct TMaterial {
  kv::scene::TVector emission, ambient, diffuse, specular;
  int shininess;
  GLuint texture;
  bool blended;
};

}  // namespace

int main(int argc, char** argv) {
  const bench::TGLBench gl(argc, argv);
  if (!kv::scene::LoadMultitexture()) {
    std::fprintf(stderr, "no multitexture functions\n");
    return 1;
  }
  const auto multiTexCoord2f = kv::scene::GL().MultiTexCoord2fARB;

  // (a) texture coordinates into display lists.
  kv::scene::XGLMapTexCoordToNull();
  kv::scene::XGLMapTexCoordToMain();
  // The router's entry points are inline calls through the current context's router.
  const auto routed = [](float s, float t) { kv::scene::xglTexCoord2f(s, t); };
  const double mainOurs = bench::BestNs(5, kVertices, [&] { CompileList(routed); });
  const double mainGl = bench::BestNs(5, kVertices, [] { CompileList(glTexCoord2f); });
  kv::scene::XGLMapTexCoordToDual();
  const double dualOurs = bench::BestNs(5, kVertices, [&] { CompileList(routed); });
  const double dualGl = bench::BestNs(5, kVertices, [&] {
    CompileList([&](float s, float t) {
      glTexCoord2f(s, t);
      multiTexCoord2f(GL_TEXTURE1, s, t);
    });
  });
  kv::scene::XGLMapTexCoordToNull();

  // (b) a frame of state requests: per object its material's switches, colours and texture.
  std::vector<TMaterial> materials(4);
  std::vector<GLuint> textures(4);
  glGenTextures(4, textures.data());
  for (int m = 0; m < 4; ++m) {
    const float f = 0.2f * static_cast<float>(m + 1);
    materials[m] = {{0, 0, 0, 1}, {f, f, f, 1}, {f, 0.5f, 1 - f, 1}, {0.1f, 0.1f, 0.1f, 1}, 8 * m,
                    textures[m],  m == 3};
  }
  std::vector<int> objects(100);
  for (int i = 0; i < 100; ++i) objects[i] = (i / 7) % 4;  // runs of equal materials
  constexpr int kFrames = 200;
  kv::scene::TGLStateCache cache;
  const double cachedNs = bench::BestNs(7, long(kFrames) * 100, [&] {
    for (int f = 0; f < kFrames; ++f) {
      cache.ResetAll();
      for (int o : objects) {
        const TMaterial& m = materials[o];
        cache.Enable(kv::scene::stLighting);
        cache.Enable(kv::scene::stDepthTest);
        cache.Enable(kv::scene::stCullFace);
        cache.Enable(kv::scene::stTexture2D);
        if (m.blended)
          cache.Enable(kv::scene::stBlend);
        else
          cache.Disable(kv::scene::stBlend);
        cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        cache.SetGLMaterialColors(GL_FRONT, m.emission, m.ambient, m.diffuse, m.specular,
                                  m.shininess);
        cache.SetGLCurrentTexture(0, GL_TEXTURE_2D, m.texture);
      }
    }
  });
  const double directNs = bench::BestNs(7, long(kFrames) * 100, [&] {
    for (int f = 0; f < kFrames; ++f) {
      for (int o : objects) {
        const TMaterial& m = materials[o];
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        if (m.blended)
          glEnable(GL_BLEND);
        else
          glDisable(GL_BLEND);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glMateriali(GL_FRONT, GL_SHININESS, m.shininess);
        glMaterialfv(GL_FRONT, GL_EMISSION, &m.emission.X);
        glMaterialfv(GL_FRONT, GL_AMBIENT, &m.ambient.X);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, &m.diffuse.X);
        glMaterialfv(GL_FRONT, GL_SPECULAR, &m.specular.X);
        glBindTexture(GL_TEXTURE_2D, m.texture);
      }
    }
  });
  glDeleteTextures(4, textures.data());

  bench::PrintFigures(
      {
          {"scene_texcoord_router", mainOurs, mainGl, "gl", "ns/vertex"},
          {"scene_texcoord_router_dual", dualOurs, dualGl, "gl", "ns/vertex"},
          {"scene_state_cache", cachedNs, directNs, "gl", "ns/object"},
      },
      2);
  return 0;
}
