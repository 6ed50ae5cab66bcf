// The scene's frame pipeline beside a bare GL program, in the same run and on the same
// surfaces: (a) one scene of N textured, lit objects (default 100 of 1,000 triangles, four
// textures, the robot scene's four lights) rendered through five 320 x 240 memory viewers,
// beside plain GL drawing the same display lists with the same textures, lights, materials
// and state in the same order into five contexts of its own; (b) 10,000 ray casts through the
// scene beside a flat loop of the same sphere test over arrays of centres and radii; (c) a
// selection pass with a 3 x 3 pick rectangle in the picking draw state beside the bare
// program's selection pass over the same lists. Usage: bench_scene_world [objects]. Runs
// itself under xvfb-run when there is no display.
#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/qt/Bitmap.h"
#include "scene/GLCamera.h"
#include "scene/GLContext.h"
#include "scene/GLLightSource.h"
#include "scene/GLMaterial.h"
#include "scene/GLTexture.h"
#include "scene/GLWorld.h"
#include "scene/GLWorldBuffer.h"
#include "scene/VectorGeometry.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both sides draw into surfaces of this size, five of them, so that a frame of each side covers
// the same pixels.
constexpr int kViews = 5, kWidth = 320, kHeight = 240;
// 25 x 20 = 500 grid cells, and each cell is cut into two triangles.
constexpr int kCols = 25, kRows = 20;  // 1,000 triangles per tile
// Each tile spans -0.4 to 0.4 in X and Z, so 0.8 across; tiles are placed one unit apart, which
// leaves a 0.2 gap between neighbours.
constexpr float kHalf = 0.4f;

// The triangles of one tile: a kCols x kRows grid in the XZ plane facing +Y.
void EmitTile() {
  // Immediate-mode calls are used so that the same geometry can be compiled into a display list,
  // both by TTile::BuildList for the scene and by the bare program's own list.
  glBegin(GL_TRIANGLES);
  glNormal3f(0, 1, 0);
  // Maps grid corner (i, j) to texture coordinate (i/25, j/20) and to a position on the plane; for
  // example, i = 0 gives x = -0.4 and i = 25 gives s = 1, x = 0.4.
  auto vertex = [](int i, int j) {
    const float s = float(i) / kCols, t = float(j) / kRows;
    glTexCoord2f(s, t);
    glVertex3f(-kHalf + 2 * kHalf * s, 0, -kHalf + 2 * kHalf * t);
  };
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kCols; ++i) {
      // The corners are taken in this order so that each triangle's winding gives a +Y face
      // normal, matching glNormal3f. With back faces culled, the tiles show from the camera above.
      vertex(i, j);
      vertex(i, j + 1);
      vertex(i + 1, j);
      vertex(i + 1, j);
      vertex(i, j + 1);
      vertex(i + 1, j + 1);
    }
  glEnd();
}

// A 64 x 64 checkerboard of 8-pixel squares. Adding k flips the parity for odd k, and the warm
// squares take green 64 * k, so 0, 64, 128 or 192 for the four textures.
QImage Picture(int k) {
  QImage image(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      image.setPixel(x, y, ((x / 8 + y / 8 + k) & 1) ? qRgb(255, 64 * k, 0) : qRgb(40, 40, 200));
  return image;
}

// A scene object carrying a material, drawn through its display list as the material asks.
class TTile : public kv::scene::TGLBaseSceneObject {
 public:
  explicit TTile(kv::TComponent* owner) : TGLBaseSceneObject(owner), material_(this) {}
  void BuildList(kv::scene::TRenderContextInfo&) override { EmitTile(); }
  // When the render context ignores materials, only the list is called. Otherwise the material is
  // applied and the list is drawn again for as long as UnApply returns true, so a material with
  // several passes gets one draw per pass.
  void DoRender(kv::scene::TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override {
    if (!renderSelf) return;
    if (rci.ignoreMaterials) {
      glCallList(GetHandle(rci));
      return;
    }
    material_.Apply(rci);
    // The do-while guarantees at least one draw even if the material asks for no further pass.
    do glCallList(GetHandle(rci));
    while (material_.UnApply(rci));
  }
  kv::scene::TVector AxisAlignedDimensionsUnscaled() const override {
    return {kHalf, 0.05f, kHalf, 0};
  }
  // Public so that main can set the texture and the diffuse colour of each tile directly.
  kv::scene::TGLMaterial material_;
};

struct TLightSpec {
  float x, y, z;
};
// The same four positions feed the scene's light sources and the bare program's GL_LIGHT0 to
// GL_LIGHT3.
constexpr TLightSpec kLights[4] = {{1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}};

// What the bare program needs to redraw one tile as the scene does: the tile's local matrix, its
// texture index and its diffuse colour.
struct TPeerObject {
  kv::scene::TMatrix local;
  int texture;
  kv::scene::TVector diffuse;
};

// Diffuse colour by texture index.
kv::scene::TVector Diffuse(int k) { return {0.6f + 0.1f * k, 0.8f, 1.0f - 0.1f * k, 1}; }

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // With no DISPLAY set, the program re-executes itself as "xvfb-run -a" with the same arguments.
  // execvp returns only on failure, so reaching perror means xvfb-run could not be started.
  if (!std::getenv("DISPLAY")) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  // atoi yields 0 for text that is not a number, and the max clamps that to one object.
  const int objects = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  kv::scene::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::scene::TGLQtContextManager contexts;
  kv::scene::InstallGLPictureBridge();

  // --- the scene ---
  kv::scene::TGLWorld world;
  auto* target = world.Objects().AddNewChild<kv::scene::TGLBaseSceneObject>();
  target->Position().SetAsVector({0.5f, 0, 0.5f, 1});  // the centre of a tile
  target->SetVisible(false);
  // From (0, 9, 9) the camera looks down at 45 degrees toward the hidden target.
  auto* camera = world.Cameras().AddNewChild<kv::scene::TGLCamera>();
  camera->Position().SetAsVector({0, 9, 9, 1});
  camera->SetFocalLength(40);
  camera->SetTargetObject(target);
  for (const TLightSpec& l : kLights) {
    auto* light = world.Objects().AddNewChild<kv::scene::TGLLightSource>();
    light->Position().SetAsVector({l.x, l.y, l.z, 1});
    light->SetConstAttenuation(2.0f);
    // A cut-off of 180 makes each light a plain point light. This attenuation and cut-off are
    // repeated in the bare program's glLightf calls.
    light->SetSpotCutOff(180);
    light->Specular().SetColor({1, 1, 1, 1});
  }
  // The tiles form a square grid just large enough: 100 objects give side 10, while 101 give side
  // 11 with a partly filled last row.
  const int side = int(std::ceil(std::sqrt(double(objects))));
  std::vector<TTile*> tiles;
  std::vector<TPeerObject> peer;
  for (int i = 0; i < objects; ++i) {
    auto* tile = world.Objects().AddNewChild<TTile>();
    // With side 10, i = 0 lands at (-4.5, -4.5) and i = 99 at (4.5, 4.5), so the grid is centred
    // on the origin with unit spacing.
    tile->Position().SetAsVector(
        {float(i % side) - side / 2.0f + 0.5f, 0, float(i / side) - side / 2.0f + 0.5f, 1});
    const int k = i % 4;
    kv::scene::TGLTexture* texture = tile->material_.Texture();
    auto bitmap = std::make_unique<kv::TBitmap>();
    // Ownership of the bitmap passes to the picture through SetGraphic.
    bitmap->SetImage(Picture(k));
    static_cast<kv::scene::TGLPersistentImage*>(texture->Image())
        ->Picture()
        ->SetGraphic(std::move(bitmap));
    // Linear minification, with no mipmaps, matches the GL_LINEAR filters the bare program sets on
    // its textures.
    texture->SetMinFilter(kv::scene::miLinear);
    texture->SetDisabled(false);
    tile->material_.FrontProperties()->Diffuse()->SetColor(Diffuse(k));
    tiles.push_back(tile);
    // The local matrix is read after the position is set, so the bare program places each tile
    // where the scene does.
    peer.push_back({tile->LocalMatrix(), k, Diffuse(k)});
  }

  std::vector<std::unique_ptr<kv::scene::TGLMemoryViewer>> viewers;
  for (int v = 0; v < kViews; ++v) {
    auto viewer = std::make_unique<kv::scene::TGLMemoryViewer>(&contexts);
    viewer->SetWidth(kWidth);
    viewer->SetHeight(kHeight);
    viewer->SetCamera(camera);
    viewer->Buffer().SetBackgroundColor(13804931);
    // Finishing after each render makes a timed frame include the GPU's work, as bareView does
    // with its own glFinish.
    viewer->Buffer().PostRender = [](kv::TObject*) { glFinish(); };
    viewers.push_back(std::move(viewer));
  }
  // This first, untimed render builds the display lists and uploads the textures. The matrices
  // read next come from viewer 0 after it has set them up.
  for (auto& v : viewers) v->Render();  // lists and textures made
  const kv::scene::TMatrix projection = viewers[0]->Buffer().ProjectionMatrix();
  const kv::scene::TMatrix view = viewers[0]->Buffer().ModelViewMatrix();

  // --- the bare program: its own contexts, lists and textures ---
  std::vector<std::unique_ptr<kv::scene::TGLContext>> bare;
  // Each bare context gets a depth buffer of 24 bits, since the bare pass depth-tests.
  for (int v = 0; v < kViews; ++v) {
    bare.push_back(contexts.CreateContext());
    bare.back()->SetDepthBits(24);
    bare.back()->CreateMemoryContext(nullptr, kWidth, kHeight);
  }
  // The list and the four textures are made once, while bare[0] is current.
  bare[0]->Activate();
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  EmitTile();
  glEndList();
  GLuint textures[4];
  glGenTextures(4, textures);
  for (int k = 0; k < 4; ++k) {
    // mirrored() flips the rows because glTexImage2D takes the first row of data as the bottom of
    // the texture.
    const QImage image = Picture(k).convertToFormat(QImage::Format_RGBA8888).mirrored();
    glBindTexture(GL_TEXTURE_2D, textures[k]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  }
  bare[0]->Deactivate();
  const kv::scene::TVector black{0, 0, 0, 1}, ambient{0.2f, 0.2f, 0.2f, 1}, white{1, 1, 1, 1};
  const kv::scene::TColorVector background = kv::scene::ConvertWinColor(13804931);
  // 8 is the value until glGetIntegerv refreshes it on the first render pass.
  GLint maxLights = 8;
  // Every call sets all of the state it needs, because each bare context starts from its own
  // defaults. A non-null pick narrows the projection to a 3 x 3 region around that pixel.
  auto bareView = [&](kv::scene::TGLContext& rc, GLenum mode, const GLint* pick) {
    rc.Activate();
    glViewport(0, 0, kWidth, kHeight);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &ambient.X);
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glClearColor(background.X, background.Y, background.Z, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix is loaded onto the identity before the camera's projection is multiplied in,
    // so it restricts that projection to the pick region.
    if (pick) {
      GLint vp[4] = {0, 0, kWidth, kHeight};
      gluPickMatrix(pick[0], pick[1], 3, 3, vp);
    }
    glMultMatrixf(&projection[0].X);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view[0].X);
    // Lights are set only for visible drawing. A selection pass instead masks out all colour
    // writes, since only the name hits count.
    if (mode == GL_RENDER) {
      glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
      for (int i = 0; i < 4; ++i) {
        const GLenum id = GL_LIGHT0 + i;
        const kv::scene::TVector p{kLights[i].x, kLights[i].y, kLights[i].z, 1};
        glEnable(id);
        glLightfv(id, GL_POSITION, &p.X);
        glLightfv(id, GL_AMBIENT, &black.X);
        glLightfv(id, GL_DIFFUSE, &white.X);
        glLightfv(id, GL_SPECULAR, &white.X);
        glLightf(id, GL_SPOT_CUTOFF, 180);
        glLightf(id, GL_CONSTANT_ATTENUATION, 2);
        glLightf(id, GL_LINEAR_ATTENUATION, 0);
        glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
      }
      // Turns off any lights above the four in use.
      for (int i = 4; i < maxLights; ++i) glDisable(GL_LIGHT0 + i);
    } else {
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    // Names count from 1, one per tile. glLoadName replaces the 0 that the caller pushed onto the
    // name stack.
    GLuint name = 1;
    for (const TPeerObject& o : peer) {
      glPushMatrix();
      glMultMatrixf(&o.local[0].X);
      if (mode == GL_SELECT) {
        glLoadName(name++);
      } else {
        glMaterialfv(GL_FRONT, GL_EMISSION, &black.X);
        glMaterialfv(GL_FRONT, GL_AMBIENT, &ambient.X);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, &o.diffuse.X);
        glMaterialfv(GL_FRONT, GL_SPECULAR, &black.X);
        glMateriali(GL_FRONT, GL_SHININESS, 0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textures[o.texture]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      }
      glCallList(list);
      // Texturing is turned off again after each tile, so the state left behind is the same for
      // every tile.
      if (mode == GL_RENDER) glDisable(GL_TEXTURE_2D);
      glPopMatrix();
    }
    // Colour writes are restored after a selection pass, so the next render to this context draws
    // normally.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFinish();
    rc.Deactivate();
  };

  // (a) frames of five views.
  constexpr int kFrames = 12;
  // Starts at a huge value so the first round sets the best time. Each of the three rounds times
  // 12 frames, where a frame is all five views.
  double oursFrame = 1e300, bareFrame = 1e300;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f)
      for (auto& v : viewers) v->Render();
    oursFrame = std::min(oursFrame, Seconds(t0) / kFrames);
    t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f)
      for (auto& rc : bare) bareView(*rc, GL_RENDER, nullptr);
    bareFrame = std::min(bareFrame, Seconds(t0) / kFrames);
  }

  // (b) ray casts from above the tiles, aimed at random points of the plane.
  constexpr int kRays = 10000;
  // A fixed seed makes every run cast the same rays.
  std::mt19937 rng(7);
  // Spans the tile grid, for example -5 to 5 for side 10.
  std::uniform_real_distribution<float> spread(-side / 2.0f, side / 2.0f);
  std::vector<kv::scene::TVector> starts(kRays), vectors(kRays);
  for (int i = 0; i < kRays; ++i) {
    // Each ray starts 5 units above the plane and points at a random point on y = 0. Its direction
    // has w = 0 and is normalised.
    starts[i] = {spread(rng), 5, spread(rng), 1};
    kv::scene::TVector to{spread(rng), 0, spread(rng), 1};
    kv::scene::TVector d{to.X - starts[i].X, to.Y - starts[i].Y, to.Z - starts[i].Z, 0};
    kv::scene::NormalizeVector(d);
    vectors[i] = d;
  }
  std::vector<kv::scene::TVector> centres;
  std::vector<float> radii;
  // The flat loop tests the same spheres the scene would, taking their centres and radii from the
  // scene's own tiles.
  for (TTile* t : tiles) {
    centres.push_back(t->GetAbsolutePosition());
    radii.push_back(t->BoundingSphereRadius());
  }
  int hitsOurs = 0, hitsFlat = 0;
  double oursRay = 1e300, flatRay = 1e300;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    hitsOurs = 0;
    for (int i = 0; i < kRays; ++i)
      if (world.RayCastIntersect(starts[i], vectors[i])) ++hitsOurs;
    oursRay = std::min(oursRay, Seconds(t0) / kRays);
    t0 = Clock::now();
    hitsFlat = 0;
    for (int i = 0; i < kRays; ++i) {
      // Keeps the nearest hit by squared distance, though only whether a hit was found is counted.
      float best = 1e20f;
      int found = -1;
      for (std::size_t o = 0; o < centres.size(); ++o) {
        kv::scene::TVector i1, i2;
        if (kv::scene::RayCastSphereIntersect(starts[i], vectors[i], centres[o], radii[o], i1, i2) >
            0) {
          const float d2 = kv::scene::VectorDistance2(starts[i], i1);
          if (d2 < best) {
            best = d2;
            found = int(o);
          }
        }
      }
      if (found >= 0) ++hitsFlat;
    }
    flatRay = std::min(flatRay, Seconds(t0) / kRays);
  }

  // (c) selection passes over the centre of the view.
  constexpr int kPicks = 20;
  // Both selection passes share this buffer of 4096 entries.
  GLuint names[4096];
  const GLint centre[2] = {kWidth / 2, kHeight / 2};
  kv::scene::TGLWorldBuffer& buffer = viewers[0]->Buffer();
  double oursPick = 1e300, barePick = 1e300;
  GLint hitsPickOurs = 0, hitsPickBare = 0;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (int p = 0; p < kPicks; ++p) {
      buffer.RenderingContext()->Activate();
      glSelectBuffer(4096, names);
      glRenderMode(GL_SELECT);
      glInitNames();
      glPushName(0);
      // Y is flipped because the pick rectangle counts rows from the top. At centre (160, 120)
      // this gives (159, 119, 162, 122), a 3 x 3 box around the pixel.
      const kv::scene::TGLPickRect rect{centre[0] - 1, kHeight - centre[1] - 1, centre[0] + 2,
                                        kHeight - centre[1] + 2};
      buffer.PrepareRenderingMatrices(buffer.ViewPort(), 96, &rect);
      world.RenderScene(&buffer, kWidth, kHeight, kv::scene::dsPicking, nullptr);
      // Leaving selection mode returns the number of hit records, or a negative value if the
      // buffer overflowed.
      hitsPickOurs = glRenderMode(GL_RENDER);
      glFinish();
      buffer.RenderingContext()->Deactivate();
    }
    oursPick = std::min(oursPick, Seconds(t0) / kPicks);
    t0 = Clock::now();
    for (int p = 0; p < kPicks; ++p) {
      // Selection mode is entered with the context current, and the context is released again
      // because bareView activates it itself. It is then made current once more to leave selection
      // mode and read the hit count.
      bare[0]->Activate();
      glSelectBuffer(4096, names);
      glRenderMode(GL_SELECT);
      glInitNames();
      glPushName(0);
      bare[0]->Deactivate();
      bareView(*bare[0], GL_SELECT, centre);
      bare[0]->Activate();
      hitsPickBare = glRenderMode(GL_RENDER);
      bare[0]->Deactivate();
    }
    barePick = std::min(barePick, Seconds(t0) / kPicks);
  }

  // The list and textures are deleted while their context still exists, before the bare contexts
  // are destroyed.
  bare[0]->Activate();
  glDeleteLists(list, 1);
  glDeleteTextures(4, textures);
  bare[0]->Deactivate();
  bare.clear();
  viewers.clear();

  // 2 * 25 * 20 = 1,000 triangles per object.
  std::printf("%d objects of %d triangles, %d views of %d x %d\n", objects, 2 * kCols * kRows,
              kViews, kWidth, kHeight);
  std::printf("five views: ours %.1f frames/s, bare %.1f frames/s\n", 1 / oursFrame, 1 / bareFrame);
  std::printf("ray casts: %d hits ours, %d hits flat; picks: %d hits ours, %d hits bare\n",
              hitsOurs, hitsFlat, int(hitsPickOurs), int(hitsPickBare));
  std::printf("RESULT scene_five_views: ours %.3f ms/frame; gl %.3f ms/frame; ratio %.3f\n",
              oursFrame * 1e3, bareFrame * 1e3, oursFrame / bareFrame);
  std::printf("RESULT scene_raycast: ours %.3f us/ray; flat %.3f us/ray; ratio %.3f\n",
              oursRay * 1e6, flatRay * 1e6, oursRay / flatRay);
  std::printf("RESULT scene_pick: ours %.3f ms/pass; gl %.3f ms/pass; ratio %.3f\n", oursPick * 1e3,
              barePick * 1e3, oursPick / barePick);
  return 0;
}
