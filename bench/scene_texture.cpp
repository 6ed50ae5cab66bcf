// The texture path beside Qt and plain GL, in one memory context, measured in the same run:
// (a) a 1024 x 1024 24-bit bitmap into the RGBA buffer beside QImage converting the same pixels
// to RGBA8888; (b) preparing and uploading that picture with mipmaps through the texture's
// GetHandle beside glTexImage2D and gluBuild2DMipmaps of the same RGBA bytes, and beside a bare
// upload whose mipmaps the driver generates (where the context offers it).
// Runs itself under xvfb-run when there is no display.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <QImage>

#include "bench/SceneGL.h"
#include "platform/qt/Bitmap.h"
#include "scene/GLContext.h"
#include "scene/GLGraphics.h"
#include "scene/GLTexture.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"

namespace {

namespace bench = kv::scene::bench;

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
  const bench::TGLBench gl(argc, argv);
  kv::scene::InstallGLPictureBridge();

  constexpr int kSize = 1024;
  const QImage image = Pattern(kSize);
  kv::TBitmap bitmap;
  bitmap.SetPixelFormat(kv::pf24bit);
  bitmap.SetImage(image);

  // (a) conversion.
  kv::scene::TGLBitmap32 rgba;
  const double convertOurs = bench::BestMs(20, [&] { rgba.Assign(&bitmap); });
  QImage converted;
  const double convertQt =
      bench::BestMs(20, [&] { converted = image.convertToFormat(QImage::Format_RGBA8888); });

  // (b) upload with mipmaps.
  kv::scene::TGLTexture texture(nullptr);
  static_cast<kv::scene::TGLPersistentImage*>(texture.Image())->Picture()->Assign(&bitmap);
  texture.SetDisabled(false);
  const double uploadOurs = bench::BestMs(10, [&] {
    texture.NotifyImageChange();
    texture.GetHandle();
  });
  GLuint name = 0;
  glGenTextures(1, &name);
  const double uploadGl = bench::BestMs(10, [&] {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 converted.constBits());
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE,
                      converted.constBits());
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  // The texture makes its mipmap levels itself; the driver's own generation, where the context
  // has it, is the other way a program could take.
  double uploadDriver = uploadGl;
  if (kv::scene::GLCaps().SGIS_generate_mipmap)
    uploadDriver = bench::BestMs(10, [&] {
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   converted.constBits());
      glBindTexture(GL_TEXTURE_2D, 0);
    });
  glDeleteTextures(1, &name);
  texture.DestroyHandles();

  bench::PrintFigures(
      {
          {"scene_bitmap_convert", convertOurs, convertQt, "qt", "ms"},
          {"scene_texture_upload", uploadOurs, uploadGl, "gl", "ms"},
          {"scene_texture_upload_vs_driver_mipmaps", uploadOurs, uploadDriver, "gl", "ms"},
      },
      3);
  return 0;
}
