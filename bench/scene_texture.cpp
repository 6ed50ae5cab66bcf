// The texture path beside Qt and plain GL, in one memory context, measured in the same run:
// (a) a 1024 x 1024 24-bit bitmap into the RGBA buffer beside QImage converting the same pixels
// to RGBA8888; (b) preparing and uploading that picture with mipmaps through the texture's
// GetHandle beside glTexImage2D and gluBuild2DMipmaps of the same RGBA bytes. Runs itself
// under xvfb-run when there is no display.
#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "scene/GLContext.h"
#include "scene/GLGraphics.h"
#include "scene/GLTexture.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double BestMs(int rounds, F body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    body();
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ms < best) best = ms;
  }
  return best;
}

QImage Pattern(int size) {
  QImage image(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size; ++x) line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
  }
  return image;
}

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
  kv::RegisterGLQtContextClass();
  kv::InstallGLPictureBridge();
  std::unique_ptr<kv::TGLContext> rc = kv::GLContextManager()->CreateContext();
  rc->CreateMemoryContext(nullptr, 64, 64);
  rc->Activate();

  constexpr int kSize = 1024;
  const QImage image = Pattern(kSize);
  kv::TBitmap bitmap;
  bitmap.SetPixelFormat(kv::pf24bit);
  bitmap.SetImage(image);

  // (a) conversion.
  kv::TGLBitmap32 rgba;
  const double convertOurs = BestMs(20, [&] { rgba.Assign(&bitmap); });
  QImage converted;
  const double convertQt =
      BestMs(20, [&] { converted = image.convertToFormat(QImage::Format_RGBA8888); });

  // (b) upload with mipmaps.
  kv::TGLTexture texture(nullptr);
  static_cast<kv::TGLPersistentImage*>(texture.Image())->Picture()->Assign(&bitmap);
  texture.SetDisabled(false);
  const double uploadOurs = BestMs(10, [&] {
    texture.NotifyImageChange();
    texture.GetHandle();
  });
  GLuint name = 0;
  glGenTextures(1, &name);
  const double uploadGl = BestMs(10, [&] {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 converted.constBits());
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE,
                      converted.constBits());
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  glDeleteTextures(1, &name);
  texture.DestroyHandles();
  rc->Deactivate();
  rc.reset();

  struct Figure {
    const char* name;
    double ours, peer;
    const char* peerName;
  };
  const Figure figures[] = {
      {"scene_bitmap_convert", convertOurs, convertQt, "qt"},
      {"scene_texture_upload", uploadOurs, uploadGl, "gl"},
  };
  for (const Figure& f : figures)
    std::printf("%-24s ours %8.3f ms   %s %8.3f ms\n", f.name, f.ours, f.peerName, f.peer);
  for (const Figure& f : figures)
    std::printf("RESULT %s: ours %.3f ms; %s %.3f ms; ratio %.3f\n", f.name, f.ours, f.peerName,
                f.peer, f.ours / f.peer);
  return 0;
}
