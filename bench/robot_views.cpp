// The robot window at its 587 x 550 with all five views tiled and a path of 1,000 nodes: one
// joint change per frame, made by hand through the joint's spin edit (a program's operations are
// drawn at the window's cadence instead), the time until every view has drawn the frame. Beside a
// bare OpenGL program in the same run: a window of the same size with five GL surfaces where our
// viewers are, drawing the same triangles from display lists (one per link, placed by the same
// matrices frame by frame, through the same cameras) with the same lights, materials, fog and
// background, the floor disc with the arm's stencil reflection, and the path as one line strip.
#include <GL/gl.h>

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QOpenGLWidget>
#include <QSpinBox>
#include <QSurfaceFormat>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/SceneGL.h"
#include "meshes/3ds/GLFile3DS.h"
#include "meshes/FaceGroups.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/GLMirror.h"
#include "meshes/MeshesUnit.h"
#include "platform/Resources.h"
#include "robot/qt/RoboU.h"
#include "robot/qt/ViewrU.h"
#include "scene/GLColor.h"
#include "scene/GLLightSource.h"
#include "scene/GLMaterial.h"
#include "scene/GLWorldBuffer.h"
#include "scene/qt/GLQtContext.h"
#include "widgets/Menus.h"

namespace {

using Clock = std::chrono::steady_clock;
using kv::scene::TMatrix;

constexpr int kViews[5] = {1, 2, 3, 5, 6};
constexpr int kPathNodes = 1000;
constexpr int kFrames = 150;
constexpr int kRounds = 3;

// The joint and angle of frame f: the joints take turns, each sweeping back and forth.
int JointOf(int f) { return f % 5; }
double AngleOf(int f) { return 40 * std::sin(0.05 * f + JointOf(f)); }

// What the peer draws in a frame, as our run had it: the links' absolute matrices and each
// view's projection and camera matrices.
struct TFrameState {
  TMatrix links[11];
  TMatrix projection[5], view[5];
};

struct TMaterialDef {
  GLfloat ambient[4], diffuse[4], specular[4], emission[4];
  GLfloat shininess;
};

void CopyColour(GLfloat* to, const kv::scene::TGLColor* c) {
  const kv::scene::TColorVector& v = c->Color();
  to[0] = v.X, to[1] = v.Y, to[2] = v.Z, to[3] = v.W;
}

TMaterialDef MaterialOf(const kv::scene::TGLFaceProperties* p) {
  TMaterialDef m{};
  CopyColour(m.ambient, p->Ambient());
  CopyColour(m.diffuse, p->Diffuse());
  CopyColour(m.specular, p->Specular());
  CopyColour(m.emission, p->Emission());
  m.shininess = GLfloat(p->Shininess());
  return m;
}

void ApplyMaterial(const TMaterialDef& m) {
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.emission);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
}

// One link's triangles: per face group its material and its triangles with their normals.
struct TLinkMesh {
  struct TGroup {
    TMaterialDef material;
    std::vector<kv::scene::TAffineVector> vertices, normals;
  };
  std::vector<TGroup> groups;
};

struct TLight {
  GLfloat position[4], ambient[4], diffuse[4], specular[4];
  GLfloat constant, linear, quadratic;
};

// Everything the peer needs, read from our scene once before timing.
struct TPeerScene {
  std::vector<TLinkMesh> links;  // in the arm's link order
  std::vector<TLight> lights;
  GLfloat sceneAmbient[4];
  GLfloat background[4];
  float fogStart, fogEnd;
  TMatrix mirror;  // the disc's absolute matrix
  float discRadius;
  int discSlices;
  TMaterialDef disc;
  std::vector<GLfloat> path;  // x, y, z per node
  std::vector<TFrameState> frames;
};

kv::meshes::TGLFreeForm* LinkOf(kv::robot::TRoboArm& arm, int i) {
  kv::meshes::TGLFreeForm* links[11] = {arm.Base(),   arm.Waist(),   arm.Arm1(),   arm.Arm2(),
                                        arm.Joint1(), arm.Joint2(),  arm.Joint3(), arm.Wrist(),
                                        arm.Hand(),   arm.Finger1(), arm.Finger2()};
  return links[i];
}

// --- the peer: five bare GL surfaces ---

class TPeerView : public QOpenGLWidget {
 public:
  TPeerView(const TPeerScene& scene, int slot, const int& frame, QWidget* parent)
      : QOpenGLWidget(parent), scene_(scene), slot_(slot), frame_(frame) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    setFormat(format);
  }
  std::function<void()> OnPainted;

 protected:
  void initializeGL() override {
    for (const TLinkMesh& link : scene_.links) {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      for (const TLinkMesh::TGroup& g : link.groups) {
        ApplyMaterial(g.material);
        glBegin(GL_TRIANGLES);
        for (size_t i = 0; i < g.vertices.size(); ++i) {
          if (i < g.normals.size()) glNormal3fv(&g.normals[i].X);
          glVertex3fv(&g.vertices[i].X);
        }
        glEnd();
      }
      glEndList();
      lists_.push_back(list);
    }
    discList_ = glGenLists(1);
    glNewList(discList_, GL_COMPILE);
    glNormal3f(0, 0, 1);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0, 0, 0);
    const float step = 2 * std::numbers::pi_v<float> / float(scene_.discSlices);
    for (int i = 0; i <= scene_.discSlices; ++i) {
      const float a = step * float(i % scene_.discSlices);
      glVertex3f(scene_.discRadius * std::cos(a), scene_.discRadius * std::sin(a), 0);
    }
    glEnd();
    glEndList();
    for (size_t i = 0; i < scene_.lights.size(); ++i) {
      const TLight& l = scene_.lights[i];
      const GLenum id = GLenum(GL_LIGHT0 + i);
      glLightfv(id, GL_AMBIENT, l.ambient);
      glLightfv(id, GL_DIFFUSE, l.diffuse);
      glLightfv(id, GL_SPECULAR, l.specular);
      glLightf(id, GL_CONSTANT_ATTENUATION, l.constant);
      glLightf(id, GL_LINEAR_ATTENUATION, l.linear);
      glLightf(id, GL_QUADRATIC_ATTENUATION, l.quadratic);
      glEnable(id);
    }
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene_.sceneAmbient);
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    if (kViews[slot_] == 1) {
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, scene_.fogStart);
      glFogf(GL_FOG_END, scene_.fogEnd);
      glFogfv(GL_FOG_COLOR, scene_.background);
      glEnable(GL_FOG);
    }
    glVertexPointer(3, GL_FLOAT, 0, scene_.path.data());
  }

  void paintGL() override {
    const TFrameState& s = scene_.frames[size_t(frame_) % scene_.frames.size()];
    glClearColor(scene_.background[0], scene_.background[1], scene_.background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&s.projection[slot_][0].X);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&s.view[slot_][0].X);
    PlaceLights();
    glEnable(GL_LIGHTING);
    DrawArm(s);
    // The floor: its area in the stencil, cleared to the far depth, the arm and path reflected
    // in it (what lies above the floor only), then the disc itself half transparent.
    glPushMatrix();
    glMultMatrixf(&scene_.mirror[0].X);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glCallList(discList_);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_ALWAYS);
    glDepthRange(1, 1);
    glCallList(discList_);
    glDepthRange(0, 1);
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLdouble plane[4] = {0, 0, -1, 0};
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    glPopMatrix();
    glPushMatrix();
    glScalef(1, -1, 1);  // the floor is the scene's y = 0
    PlaceLights();
    glFrontFace(GL_CW);
    DrawArm(s);
    DrawPath();
    glFrontFace(GL_CCW);
    glPopMatrix();
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_STENCIL_TEST);
    PlaceLights();
    glPushMatrix();
    glMultMatrixf(&scene_.mirror[0].X);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ApplyMaterial(scene_.disc);
    glCallList(discList_);
    glDisable(GL_BLEND);
    glPopMatrix();
    DrawPath();
    if (OnPainted) OnPainted();
  }

 private:
  void PlaceLights() {
    for (size_t i = 0; i < scene_.lights.size(); ++i)
      glLightfv(GLenum(GL_LIGHT0 + i), GL_POSITION, scene_.lights[i].position);
  }
  void DrawArm(const TFrameState& s) {
    for (size_t i = 0; i < lists_.size(); ++i) {
      glPushMatrix();
      glMultMatrixf(&s.links[i][0].X);
      glCallList(lists_[i]);
      glPopMatrix();
    }
  }
  void DrawPath() {
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2);
    glColor4f(1, 0, 0, 0.8f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(scene_.path.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
  }

  const TPeerScene& scene_;
  int slot_;
  const int& frame_;
  std::vector<GLuint> lists_;
  GLuint discList_ = 0;
};

// Runs kFrames frames kRounds times: change() then waits until every one of the five views
// has drawn; the best round's milliseconds per frame.
double TimeFrames(const std::function<void(int)>& change, const int& painted) {
  double best = 1e300;
  int f = 0;
  for (int r = 0; r < kRounds; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i, ++f) {
      const int before = painted;
      change(f);
      while (painted < before + 5) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    best = std::min(best, ms / kFrames);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  kv::scene::bench::NeedDisplay(argc, argv);
  kv::scene::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::scene::TGLQtContextManager contexts;
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();

  // Ours: the window as the program makes it, with the five views.
  kv::robot::TRoboFormServices services;
  services.Arm.OpenResource = [](const std::string& name) -> std::unique_ptr<kv::TStream> {
    return std::make_unique<kv::TResourceStream>(name);
  };
  services.ShowMessage = [](const std::string& text) {
    std::fprintf(stderr, "robot window: %s\n", text.c_str());
  };
  services.Beep = [](int, int) {};
  services.Contexts = &contexts;
  kv::robot::TRoboForm form(std::move(services));
  form.show();
  form.PicButton5Click();          // views 3, 5 and 6 beside view 1
  form.N(2)->Action()->trigger();  // and view 2
  kv::robot::TRoboArm& arm = form.Arm();
  // The path: the tool tip after each of 1,000 joint changes; it then stays as it is.
  arm.SetTracerOn(true);
  for (int i = 0; i < kPathNodes; ++i) arm.SetJointAngle(i % 5, 30 * std::sin(0.01 * i));
  arm.SetTracerOn(false);

  int painted = 0;
  kv::scene::TGLWorldViewer* viewers[5];
  TPeerScene peer;
  peer.frames.resize(size_t(kRounds * kFrames));
  int frame = 0;
  for (int v = 0; v < 5; ++v) {
    viewers[v] = form.ViewrForm(kViews[v])->GLWorldViewer1();
    viewers[v]->SetAfterRender([&, v](kv::TObject*) {
      ++painted;
      TFrameState& s = peer.frames[size_t(frame) % peer.frames.size()];
      s.projection[v] = viewers[v]->Buffer().ProjectionMatrix();
      s.view[v] = viewers[v]->Buffer().ModelViewMatrix();
    });
  }
  // Settle: the surfaces made again with their stencil, one frame drawn everywhere.
  while (painted < 5) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  bool stencil = true;
  for (kv::scene::TGLWorldViewer* v : viewers)
    stencil = stencil && v->Buffer().RenderingContext()->StencilBits() > 0;

  const double ours = TimeFrames(
      [&](int f) {
        frame = f;
        QSpinBox* spin = form.SpinEdit(JointOf(f) + 1);
        int angle = static_cast<int>(std::lround(AngleOf(f)));
        if (angle == spin->value()) ++angle;  // an unchanged value would draw no frame
        spin->setValue(angle);
        TFrameState& s = peer.frames[size_t(f) % peer.frames.size()];
        for (int i = 0; i < 11; ++i) s.links[i] = *LinkOf(arm, i)->AbsoluteMatrixAsAddress();
      },
      painted);

  // The peer's scene, read from ours.
  for (int i = 0; i < 11; ++i) {
    TLinkMesh link;
    const kv::meshes::TMeshObjectList& objects = LinkOf(arm, i)->MeshObjects();
    for (int o = 0; o < objects.Count(); ++o) {
      const kv::meshes::TMeshObject* mesh = objects.Items(o);
      for (int g = 0; g < mesh->FaceGroups().Count(); ++g) {
        const kv::meshes::TFaceGroup* group = mesh->FaceGroups().Items(g);
        TLinkMesh::TGroup out;
        kv::scene::TAffineVectorList vertices, normals;
        group->AddToTriangles(vertices, &normals);
        for (int k = 0; k < vertices.Count(); ++k) out.vertices.push_back(vertices[k]);
        for (int k = 0; k < normals.Count(); ++k) out.normals.push_back(normals[k]);
        const kv::scene::TGLLibMaterial* m =
            arm.MaterialLibrary().LibMaterialByName(group->MaterialName());
        out.material = m ? MaterialOf(m->Material().FrontProperties())
                         : MaterialOf(LinkOf(arm, i)->Material()->FrontProperties());
        link.groups.push_back(std::move(out));
      }
    }
    peer.links.push_back(std::move(link));
  }
  kv::scene::TGLBaseSceneObject& root = arm.World().Objects();
  for (int i = 0; i < root.Count(); ++i) {
    if (auto* l = dynamic_cast<kv::scene::TGLLightSource*>(root.Children(i))) {
      TLight light{};
      const kv::scene::TVector p = l->GetAbsolutePosition();
      light.position[0] = p.X, light.position[1] = p.Y, light.position[2] = p.Z;
      light.position[3] = 1;
      CopyColour(light.ambient, &l->Ambient());
      CopyColour(light.diffuse, &l->Diffuse());
      CopyColour(light.specular, &l->Specular());
      light.constant = l->ConstAttenuation();
      light.linear = l->LinearAttenuation();
      light.quadratic = l->QuadraticAttenuation();
      peer.lights.push_back(light);
    } else if (auto* m = dynamic_cast<kv::meshes::TGLMirror*>(root.Children(i))) {
      peer.mirror = *m->AbsoluteMatrixAsAddress();
      peer.discRadius = m->Radius();
      peer.discSlices = m->Slices();
      peer.disc = MaterialOf(m->Material()->FrontProperties());
    }
  }
  kv::scene::TGLWorldBuffer& buffer1 = viewers[0]->Buffer();
  CopyColour(peer.sceneAmbient, &buffer1.AmbientColor());
  const kv::scene::TColorVector bg = kv::scene::ConvertWinColor(buffer1.BackgroundColor());
  peer.background[0] = bg.X, peer.background[1] = bg.Y, peer.background[2] = bg.Z;
  peer.background[3] = 1;
  peer.fogStart = buffer1.FogEnvironment().FogStart();
  peer.fogEnd = buffer1.FogEnvironment().FogEnd();
  for (const kv::scene::TVector& n : arm.TracerNodes())
    peer.path.insert(peer.path.end(), {n.X, n.Y, n.Z});

  // The peer's window: the same size, its five surfaces where our viewers are.
  int peerFrame = 0, peerPainted = 0;
  QWidget window;
  window.resize(form.size());
  std::vector<TPeerView*> peerViews;
  for (int v = 0; v < 5; ++v) {
    auto* view = new TPeerView(peer, v, peerFrame, &window);
    view->setGeometry(QRect(viewers[v]->mapTo(&form, QPoint(0, 0)), viewers[v]->size()));
    view->OnPainted = [&peerPainted] { ++peerPainted; };
    peerViews.push_back(view);
  }
  // The free view's last frame, for the comparison of what both draw.
  const QImage oursImage = viewers[2]->Surface()->grabFramebuffer();
  form.hide();
  window.show();
  while (peerPainted < 5) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double bare = TimeFrames(
      [&](int f) {
        peerFrame = f;
        for (TPeerView* v : peerViews) v->update();
      },
      peerPainted);

  // How much of the free view differs from the background in each: the two draw the same.
  const QImage bareImage = peerViews[2]->grabFramebuffer();
  auto covered = [&](const QImage& image) {
    const QRgb background = image.pixel(1, 1);
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
    return n;
  };
  if (const char* dir = std::getenv("KV_BENCH_IMAGES")) {
    oursImage.save(QString(dir) + "/robot_views_ours.png");
    bareImage.save(QString(dir) + "/robot_views_bare.png");
  }
  std::printf("free view pixels off the background: ours %ld, bare GL %ld\n", covered(oursImage),
              covered(bareImage));
  std::printf("five views of %dx%d: ", form.width(), form.height());
  for (kv::scene::TGLWorldViewer* v : viewers) std::printf("%dx%d ", v->width(), v->height());
  std::printf("\nstencil reflection: %s; path nodes: %zu\n", stencil ? "yes" : "NO",
              arm.TracerNodes().size());
  std::printf("frames/s of all five views: ours %.1f, bare GL %.1f\n", 1000 / ours, 1000 / bare);
  kv::scene::bench::PrintFigures({{"robot_five_views", ours, bare, "bare_gl", "ms/frame"}}, 2);
  return 0;
}
