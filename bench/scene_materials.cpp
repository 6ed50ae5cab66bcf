// Materials beside plain GL and the picture layer, in one memory context, measured in the same
// run: (a) 1,000 small quads, each between Apply and UnApply of one of four library materials
// (two textured, one blended, one plain), beside the same GL state set with direct calls in
// the same order; (b) saving and loading a library of 100 materials with 64 x 64 pictures
// beside saving and loading the same 100 bitmaps with the bitmap codec alone. Runs itself under
// xvfb-run when there is no display.
#include <GL/gl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Streams.h"
#include "platform/qt/Bitmap.h"
#include "scene/GLContext.h"
#include "scene/GLMaterial.h"
#include "scene/GLStateCache.h"
#include "scene/RenderContextInfo.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double Ms(F& body) {
  const auto t0 = Clock::now();
  body();
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The best time of each over rounds that alternate between the two, so that both see the same
// load of the machine.
template <typename F, typename G>
std::pair<double, double> BestMs(int rounds, F ours, G peer) {
  double bestOurs = 1e300, bestPeer = 1e300;
  for (int r = 0; r < rounds; ++r) {
    bestOurs = std::min(bestOurs, Ms(ours));
    bestPeer = std::min(bestPeer, Ms(peer));
  }
  return {bestOurs, bestPeer};
}

std::unique_ptr<kv::TBitmap> Picture(int size, int seed) {
  QImage image(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) image.setPixel(x, y, qRgb((x + seed) & 255, y & 255, seed));
  auto bitmap = std::make_unique<kv::TBitmap>();
  bitmap->SetPixelFormat(kv::pf24bit);
  bitmap->SetImage(image);
  return bitmap;
}

void Quad(int i) {
  const float x = float(i % 32) / 16 - 1, y = float(i / 32 % 32) / 16 - 1, s = 0.05f;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x, y);
  glTexCoord2f(1, 0);
  glVertex2f(x + s, y);
  glTexCoord2f(1, 1);
  glVertex2f(x + s, y + s);
  glTexCoord2f(0, 1);
  glVertex2f(x, y + s);
  glEnd();
}

constexpr int kObjects = 1000;

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  kv::scene::TGLQtContextManager contexts;
  kv::scene::InstallGLPictureBridge();
  std::unique_ptr<kv::scene::TGLContext> rc = contexts.CreateContext();
  rc->CreateMemoryContext(nullptr, 64, 64);
  rc->Activate();

  // (a) applying materials.
  auto lib = std::make_unique<kv::scene::TGLMaterialLibrary>();
  kv::scene::TGLLibMaterial* mats[4];
  for (int k = 0; k < 4; ++k) {
    mats[k] = lib->Materials().Add();
    mats[k]->Material().FrontProperties()->Diffuse()->SetColorRGBA(0.2f * k, 0.5f, 0.7f, 0.6f);
  }
  for (int k = 0; k < 2; ++k) {
    kv::scene::TGLTexture* t = mats[k]->Material().Texture();
    t->SetMinFilter(kv::scene::miLinear);
    t->SetTextureMode(kv::scene::tmModulate);
    static_cast<kv::scene::TGLPersistentImage*>(t->Image())->Picture()->SetGraphic(Picture(64, k));
    t->SetDisabled(false);
  }
  mats[2]->Material().SetBlendingMode(kv::scene::bmTransparency);
  kv::scene::TGLStateCache cache;
  kv::scene::TMatrix modelView = kv::scene::IdentityHmgMatrix;
  kv::scene::TRenderContextInfo rci{};
  rci.GLStates = &cache;
  rci.modelViewMatrix = &modelView;
  rci.bufferFaceCull = true;
  cache.Enable(kv::scene::stLighting);
  cache.Enable(kv::scene::stCullFace);
  cache.Enable(kv::scene::stAlphaTest);
  glAlphaFunc(GL_GREATER, 0);
  const GLuint names[2] = {mats[0]->Material().Texture()->GetHandle(),
                           mats[1]->Material().Texture()->GetHandle()};
  auto applyOurs = [&] {
    for (int i = 0; i < kObjects; ++i) {
      kv::scene::TGLLibMaterial* m = mats[i % 4];
      m->Apply(rci);
      Quad(i);
      m->UnApply(rci);
    }
  };
  const auto colours = [&](int k) {
    const kv::scene::TGLFaceProperties* f = mats[k]->Material().FrontProperties();
    glMaterialfv(GL_FRONT, GL_EMISSION, f->Emission()->AsAddress());
    glMaterialfv(GL_FRONT, GL_AMBIENT, f->Ambient()->AsAddress());
    glMaterialfv(GL_FRONT, GL_DIFFUSE, f->Diffuse()->AsAddress());
    glMaterialfv(GL_FRONT, GL_SPECULAR, f->Specular()->AsAddress());
    glMateriali(GL_FRONT, GL_SHININESS, 0);
    glPolygonMode(GL_FRONT, GL_FILL);
  };
  auto applyGl = [&] {
    for (int i = 0; i < kObjects; ++i) {
      const int k = i % 4;
      colours(k);
      if (k < 2) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, names[k]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      } else if (k == 2) {
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      Quad(i);
      if (k < 2) {
        glDisable(GL_TEXTURE_2D);
      } else if (k == 2) {
        glDisable(GL_BLEND);
        glAlphaFunc(GL_GREATER, 0);
      }
    }
  };
  const auto [applyMsOurs, applyMsGl] = BestMs(50, applyOurs, applyGl);

  // (b) the archive.
  kv::scene::TGLMaterialLibrary archived;
  std::vector<std::unique_ptr<kv::TBitmap>> bitmaps;
  for (int k = 0; k < 100; ++k) {
    bitmaps.push_back(Picture(64, k));
    archived.AddTextureMaterial("M" + std::to_string(k), bitmaps.back().get());
  }
  // One stream for every round of both, emptied but keeping its memory: fresh pages for each
  // round's 1.6 MB made the figure swing by the kernel's page faults rather than the work.
  kv::TStringStream s;
  auto archiveOurs = [&] {
    s.SetSize(0);
    archived.SaveToStream(&s);
    s.SetPosition(0);
    kv::scene::TGLMaterialLibrary loaded;
    loaded.LoadFromStream(&s);
  };
  auto archiveBmp = [&] {
    s.SetSize(0);
    for (const auto& b : bitmaps) b->SaveToStream(s);
    s.SetPosition(0);
    for (int k = 0; k < 100; ++k) {
      kv::TBitmap b;
      b.LoadFromStream(s);
    }
  };
  const auto [archiveMsOurs, archiveMsBmp] = BestMs(30, archiveOurs, archiveBmp);

  lib.reset();
  rc->Deactivate();
  rc.reset();

  struct Figure {
    const char* name;
    double ours, peer;
    const char* peerName;
  };
  const Figure figures[] = {
      {"scene_material_apply", applyMsOurs, applyMsGl, "gl"},
      {"scene_material_archive", archiveMsOurs, archiveMsBmp, "bmp"},
  };
  for (const Figure& f : figures)
    std::printf("%-24s ours %8.3f ms   %s %8.3f ms\n", f.name, f.ours, f.peerName, f.peer);
  for (const Figure& f : figures)
    std::printf("RESULT %s: ours %.3f ms; %s %.3f ms; ratio %.3f\n", f.name, f.ours, f.peerName,
                f.peer, f.ours / f.peer);
  return 0;
}
