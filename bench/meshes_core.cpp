// Mesh benchmarks, each beside a plain peer in the same run: (1) loading a native mesh file of
// 20 mesh objects of 50,000 vertices (normals, texture coordinates, one face group each) from
// memory into a free form, beside a reader that copies the same arrays out of the same bytes
// into std::vectors; (2) a free form of 200,000 triangles in four library materials drawn in a
// 320 x 240 memory viewer, beside plain GL drawing the same triangles from display lists with the
// same material colours in the same context. Runs itself under xvfb-run when there is no display.
#include <GL/gl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "meshes/GLBaseMesh.h"
#include "meshes/MeshesUnit.h"
#include "platform/Streams.h"
#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"
#include "scene/GLMaterial.h"
#include "scene/GLWorldBuffer.h"
#include "scene/qt/GLQtContext.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double BestMs(int rounds, F body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    body();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ms < best) best = ms;
  }
  return best;
}

constexpr int kObjects = 20;
constexpr int kVertices = 50000;

std::string MakeFile() {
  kv::meshes::TGLFreeForm mesh(nullptr);
  for (int m = 0; m < kObjects; ++m) {
    auto* o = new kv::meshes::TMeshObject(&mesh.MeshObjects());
    o->SetName("part" + std::to_string(m));
    for (int i = 0; i < kVertices; ++i) {
      const float f = static_cast<float>(i);
      o->Vertices().Add({f, f * 0.5f, static_cast<float>(m)});
      o->Normals().Add({0, 0, 1});
      o->TexCoords().Add({f / kVertices, 0.5f, 0});
    }
    auto* g = new kv::meshes::TFGVertexIndexList(&o->FaceGroups());
    g->SetMaterialName("mat" + std::to_string(m % 4));
    for (int i = 0; i + 2 < kVertices; i += 3) g->Add(i, i + 1, i + 2);
  }
  kv::TStringStream s;
  mesh.SaveToStream("x.glsm", &s);
  return s.DataString();
}

// The plain reader: walks the archive's tags and copies each array into a vector.
struct TPlainMesh {
  std::string name;
  std::vector<float> vertices, normals, texCoords;
  std::vector<std::int32_t> indices;
};

class TPlainReader {
 public:
  explicit TPlainReader(const std::string& bytes) : p_(bytes.data()), end_(p_ + bytes.size()) {}
  std::vector<TPlainMesh> Read() {
    std::vector<TPlainMesh> meshes;
    Int();   // list version
    Tag(1);  // list begin
    while (*p_) {
      Class();
      TPlainMesh m;
      Int();
      m.name = Str();
      Floats(m.vertices);
      Floats(m.normals);
      Bool();
      Int();
      Floats(m.texCoords);
      Skipped(false);  // light-map coordinates
      Skipped(true);   // colours
      Int();           // face-group list version
      Tag(1);
      while (*p_) {
        Class();
        Int();
        Str();
        Int();
        Int();
        Ints(m.indices);
      }
      Tag(0);
      Int();  // mode
      Int();
      Skip(1);  // options
      for (int n = Int(); n > 0; --n) Skipped(true);
      Int();
      Int();
      meshes.push_back(std::move(m));
    }
    return meshes;
  }

 private:
  int Peek() const { return static_cast<unsigned char>(*p_); }
  void Need(std::size_t n) const {
    if (static_cast<std::size_t>(end_ - p_) < n) throw std::runtime_error("short");
  }
  void Skip(std::size_t n) {
    Need(n);
    p_ += n;
  }
  void Tag(int t) {
    Need(1);
    if (Peek() != t) throw std::runtime_error("tag");
    ++p_;
  }
  std::int32_t Int() {
    Need(1);
    const int tag = Peek();
    ++p_;
    const std::size_t n = tag == 2 ? 1 : tag == 3 ? 2 : 4;
    Need(n);
    std::int32_t v = 0;
    if (n == 1) v = static_cast<std::int8_t>(*p_);
    if (n == 2) {
      std::int16_t s;
      std::memcpy(&s, p_, 2);
      v = s;
    }
    if (n == 4) std::memcpy(&v, p_, 4);
    p_ += n;
    return v;
  }
  bool Bool() {
    Need(1);
    return *p_++ == 9;
  }
  std::string Str() {
    Need(2);
    const std::size_t n = static_cast<unsigned char>(p_[1]);
    p_ += 2;
    Need(n);
    std::string s(p_, n);
    p_ += n;
    return s;
  }
  void Class() {
    if (Peek() == 6)
      Str();
    else
      Int();
  }
  // A list archive: version, count, item size, the items; vector lists add one more integer.
  template <typename T>
  void Block(std::vector<T>* out, bool vectorList) {
    Int();
    const std::int32_t count = Int(), itemSize = Int();
    const std::size_t bytes = static_cast<std::size_t>(count) * itemSize;
    Need(bytes);
    if (out) {
      out->resize(bytes / sizeof(T));
      std::memcpy(out->data(), p_, bytes);
    }
    p_ += bytes;
    if (vectorList) Int();
  }
  void Floats(std::vector<float>& out) { Block(&out, true); }
  void Skipped(bool vectorList) { Block<float>(nullptr, vectorList); }
  void Ints(std::vector<std::int32_t>& out) { Block(&out, false); }

  const char* p_;
  const char* end_;
};

// Four quadrants of a grid, one mesh object and one library material each: kTriangles in all.
constexpr int kColumns = 200, kRows = 125;  // quads per quadrant: 2 x 200 x 125 x 4 = 200,000
constexpr int kTriangles = 2 * kColumns * kRows * 4;

void FillGrid(kv::meshes::TGLFreeForm& mesh) {
  for (int q = 0; q < 4; ++q) {
    auto* o = new kv::meshes::TMeshObject(&mesh.MeshObjects());
    const float x0 = (q & 1) ? 0.0f : -1.0f, y0 = (q & 2) ? 0.0f : -1.0f;
    for (int r = 0; r <= kRows; ++r)
      for (int c = 0; c <= kColumns; ++c) {
        o->Vertices().Add(
            {x0 + static_cast<float>(c) / kColumns, y0 + static_cast<float>(r) / kRows, 0});
        o->Normals().Add({0, 0, 1});
      }
    auto* g = new kv::meshes::TFGVertexIndexList(&o->FaceGroups());
    g->SetMaterialName("mat" + std::to_string(q));
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const int v = r * (kColumns + 1) + c;
        g->Add(v, v + 1, v + kColumns + 2);
        g->Add(v, v + kColumns + 2, v + kColumns + 1);
      }
  }
}

kv::scene::TVector MaterialColour(int q) {
  return {0.2f + 0.2f * static_cast<float>(q), 0.5f, 1 - 0.2f * static_cast<float>(q), 1};
}

// Milliseconds a frame: ours through the viewer, the peer's plain GL in the viewer's context.
void DrawFrames(double& ours, double& peer) {
  kv::scene::TGLWorld world;
  auto* camera = world.Cameras().AddNewChild<kv::scene::TGLCamera>();
  camera->Position().SetZ(4);
  auto* light = world.Objects().AddNewChild<kv::scene::TGLLightSource>();
  light->Position().SetZ(10);
  kv::scene::TGLMaterialLibrary library;
  for (int q = 0; q < 4; ++q) {
    kv::scene::TGLLibMaterial* m = library.Materials().Add();
    m->SetName("mat" + std::to_string(q));
    m->Material().FrontProperties()->Diffuse()->SetColor(MaterialColour(q));
  }
  auto* mesh = world.Objects().AddNewChild<kv::meshes::TGLFreeForm>();
  FillGrid(*mesh);
  mesh->SetMaterialLibrary(&library);
  kv::scene::TGLQtContextManager contexts;
  kv::scene::TGLMemoryViewer viewer(&contexts);
  viewer.SetWidth(320);
  viewer.SetHeight(240);
  viewer.SetCamera(camera);
  viewer.Render();  // the lists are compiled in the first frame
  kv::scene::TGLContext* rc = viewer.Buffer().RenderingContext();

  // The peer: the projection the viewer used, the same arrays in four lists, the same colours,
  // and the switches the viewer's frame has on (normals rescaled, back faces culled, the alpha
  // test) and off (dithering).
  rc->Activate();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const GLuint lists = glGenLists(4);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  for (int q = 0; q < 4; ++q) {
    kv::meshes::TMeshObject* o = mesh->MeshObjects().Items(q);
    auto* g = static_cast<kv::meshes::TFGVertexIndexList*>(o->FaceGroups().Items(0));
    glVertexPointer(3, GL_FLOAT, 0, o->Vertices().List());
    glNormalPointer(GL_FLOAT, 0, o->Normals().List());
    glNewList(lists + q, GL_COMPILE);
    glDrawElements(GL_TRIANGLES, g->VertexIndices().Count(), GL_UNSIGNED_INT,
                   g->VertexIndices().List());
    glEndList();
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  rc->Deactivate();
  const GLfloat lightPosition[4] = {0, 0, 10, 1}, black[4] = {0, 0, 0, 1};
  const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1}, specular[4] = {0, 0, 0, 1};

  constexpr int kFrames = 10;
  auto oursFrames = [&] {
    for (int f = 0; f < kFrames; ++f) viewer.Render();
    rc->Activate();
    glFinish();
    rc->Deactivate();
  };
  auto peerFrames = [&] {
    rc->Activate();
    for (int f = 0; f < kFrames; ++f) {
      glViewport(0, 0, 320, 240);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glEnable(GL_NORMALIZE);
      glEnable(GL_CULL_FACE);
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0);
      glDisable(GL_DITHER);
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(projection);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glTranslatef(0, 0, -4);
      glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
      for (int q = 0; q < 4; ++q) {
        const kv::scene::TVector c = MaterialColour(q);
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, &c.X);
        glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        glMaterialfv(GL_FRONT, GL_EMISSION, black);
        glMateriali(GL_FRONT, GL_SHININESS, 0);
        glCallList(lists + q);
      }
      glFinish();  // each frame completed, as the viewer completes its frames
    }
    rc->Deactivate();
  };
  // Alternated, so that a busy machine slows both alike; the best round of each counts.
  ours = peer = 1e300;
  for (int round = 0; round < 9; ++round) {
    ours = std::min(ours, BestMs(1, oursFrames) / kFrames);
    peer = std::min(peer, BestMs(1, peerFrames) / kFrames);
  }
  rc->Activate();
  glDeleteLists(lists, 4);
  rc->Deactivate();
}

struct Figure {
  const char* name;
  double ours, peer;
  const char* peerName;
  const char* unit;
};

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
  kv::scene::PrepareGLApplication();
  QGuiApplication app(argc, argv);
  kv::meshes::RegisterGLVectorFileObjects();
  const std::string file = MakeFile();

  std::size_t checkOurs = 0, checkPeer = 0;
  // Both read the same bytes in place; ours through a memory stream made once.
  kv::TStringStream stream(file);
  const double loadOurs = BestMs(7, [&] {
    kv::meshes::TGLFreeForm mesh(nullptr);
    stream.SetPosition(0);
    mesh.LoadFromStream("x.glsm", &stream);
    checkOurs =
        static_cast<std::size_t>(mesh.MeshObjects().Items(kObjects - 1)->Vertices().Count());
  });
  const double loadPeer = BestMs(7, [&] {
    std::vector<TPlainMesh> meshes = TPlainReader(file).Read();
    checkPeer = meshes.back().vertices.size() / 3;
  });
  if (checkOurs != checkPeer) {
    std::fprintf(stderr, "the readers disagree: %zu and %zu vertices\n", checkOurs, checkPeer);
    return 1;
  }

  double drawOurs = 0, drawPeer = 0;
  DrawFrames(drawOurs, drawPeer);

  const std::initializer_list<Figure> figures = {
      {"meshes_glsm_load", loadOurs, loadPeer, "vectors", "ms"},
      {"meshes_freeform_draw", drawOurs, drawPeer, "gl", "ms/frame"},
  };
  for (const Figure& f : figures)
    std::printf("RESULT %s: ours %.3f %s; %s %.3f %s; ratio %.3f\n", f.name, f.ours, f.unit,
                f.peerName, f.peer, f.unit, f.ours / f.peer);
  return 0;
}
