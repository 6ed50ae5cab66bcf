// Texture images: the blank sizes and file, the registry, the picture-file name rules, the cube
// map file, and the persistent image from files; notices counted at the owner texture.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/qt/Bitmap.h"
#include "scene/GLUtils.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"

namespace kv::scene {
namespace {

namespace fs = std::filesystem;

// A unique directory made by mkdtemp from a writable template and removed recursively on
// destruction; operator/ joins a file name onto its path.
class TTempDir {
 public:
  TTempDir() {
    char tmpl[] = "/tmp/kv_texture_XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TTempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// An update-able object that is not a texture: it owns textures here, and it is also the wrong
// kind of owner for a blank image.
class TPlainOwner : public TGLUpdateAbleObject {
 public:
  TPlainOwner() : TGLUpdateAbleObject(nullptr) {}
};

// A texture that counts the notices it passes on.
struct TCountedTexture {
  // The owner and texture members are built before this body runs, so the texture already has its
  // owner. The handler counts every notice the texture passes on.
  TCountedTexture() {
    InstallGLPictureBridge();
    texture.OnNotifyChange = [this](TObject*) { ++notices; };
  }
  TPlainOwner owner;
  TGLTexture texture{&owner};
  int notices = 0;
};

// Binary mode writes the bytes unchanged, including embedded zeros, and the temporary stream
// flushes them when the statement ends.
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// One-colour size × size picture wrapped in a TBitmap; used for faces and for files saved to disk.
std::unique_ptr<TBitmap> Square(int size, QRgb colour) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(colour);
  auto b = std::make_unique<TBitmap>();
  b->SetImage(image);
  return b;
}

TEST(GLTextureImageTest, BlankSizesAndNotices) {
  TCountedTexture t;
  t.texture.SetImageClassName("TGLBlankImage");
  auto* blank = static_cast<TGLBlankImage*>(t.texture.Image());
  EXPECT_EQ(blank->Width(), 256);
  EXPECT_EQ(blank->Height(), 256);
  EXPECT_EQ(blank->FriendlyDescription(), "Blank Image (256 x 256)");
  // Switching the image class may itself have notified, so counting starts from zero here.
  t.notices = 0;
  // Setting the width it already has sends no notice.
  blank->SetWidth(256);
  EXPECT_EQ(t.notices, 0);
  // Widths below 1 are kept as 1, and the test expects a notice from each of these two calls.
  blank->SetWidth(0);
  EXPECT_EQ(blank->Width(), 1);
  blank->SetWidth(-5);
  EXPECT_EQ(blank->Width(), 1);
  EXPECT_EQ(t.notices, 2);
  EXPECT_TRUE(t.texture.Changes() & tcImage);
  // For a blank image of width 1 and height 256, the built bitmap is expected to be 4 wide and 256
  // high.
  TGLBitmap32* b = blank->GetBitmap32(GL_TEXTURE_2D);
  EXPECT_EQ(b->Width(), 4);
  EXPECT_EQ(b->Height(), 256);
  // Without an owner texture nothing is notified, and nothing breaks.
  TGLBlankImage orphan(nullptr);
  orphan.SetWidth(3);
  orphan.Invalidate();
  EXPECT_EQ(orphan.Width(), 3);
  TPlainOwner notATexture;
  // An owner that is not a texture is rejected with EConvertError at construction.
  EXPECT_THROW(TGLBlankImage{&notATexture}, EConvertError);
}

TEST(GLTextureImageTest, BlankFileBytesAndReading) {
  TTempDir dir;
  TGLBlankImage blank(nullptr);
  blank.SetWidth(320);
  blank.SetHeight(200);
  blank.SaveToFile(dir / "b.txt");
  const std::string bytes = LoadStringFromFile(dir / "b.txt");
  // Lines are joined by CRLF with none after the last; 12 + 2 + 9 + 2 + 10 gives the 35 bytes
  // checked next.
  EXPECT_EQ(bytes, "[BlankImage]\r\nWidth=320\r\nHeight=200");
  EXPECT_EQ(bytes.size(), 35u);

  TCountedTexture t;
  t.texture.SetImageClassName("TGLFloatDataImage");
  auto* floats = static_cast<TGLFloatDataImage*>(t.texture.Image());
  EXPECT_EQ(floats->NativeTextureTarget(), GLenum(0x84F5));
  t.notices = 0;
  // A float-data image reads the blank-image file: its size comes from the keys, whatever the
  // section says, and loading sends no notice.
  floats->LoadFromFile(dir / "b.txt");
  EXPECT_EQ(floats->Width(), 320);
  EXPECT_EQ(floats->Height(), 200);
  EXPECT_EQ(t.notices, 0);

  struct Case {
    const char* text;
    int width, height;
  } cases[] = {{"[FloatDataImage]\nWidth=-7\nHeight=0", 1, 1},
               {"[X]\r\nheight=9\r\nWIDTH=12\r\n", 12, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(dir / "s.txt", c.text);
    TGLBlankImage image(nullptr);
    image.LoadFromFile(dir / "s.txt");
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
  }
  // A value that is not a number throws EConvertError, while a missing file throws ETexture naming
  // the path.
  WriteFile(dir / "bad.txt", "Width=12\nHeight=lots");
  TGLBlankImage image(nullptr);
  EXPECT_THROW(image.LoadFromFile(dir / "bad.txt"), EConvertError);
  try {
    image.LoadFromFile(dir / "missing.txt");
    ADD_FAILURE();
  } catch (const ETexture& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open file: " + (dir / "missing.txt"));
  }
}

// Class lookup is exact about case, and TGLPictureImage is not registered; each registered name
// creates an image whose ClassName is that name.
TEST(GLTextureImageTest, RegistryIsExactAboutCase) {
  InstallGLPictureBridge();
  ASSERT_NE(FindGLTextureImageClass("TGLBlankImage"), nullptr);
  EXPECT_EQ(FindGLTextureImageClass("tglblankimage"), nullptr);
  EXPECT_EQ(FindGLTextureImageClass("TGLPictureImage"), nullptr);
  for (const char* name :
       {"TGLPersistentImage", "TGLPicFileImage", "TGLCubeMapImage", "TGLFloatDataImage"}) {
    const TGLTextureImageClass* c = FindGLTextureImageClass(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->Create(nullptr)->ClassName(), name);
  }
}

TEST(GLTextureImageTest, PictureFileNameRules) {
  TTempDir dir;
  const std::string path40 = "/some/folder/with/a/texture/file-001.bmp";
  ASSERT_EQ(path40.size(), 40u);
  // A file whose whole content is a 40-character path yields that path as the picture name. The
  // 600-byte file, the file with a zero byte, and the missing file are each expected to name
  // themselves.
  WriteFile(dir / "name.txt", path40);
  WriteFile(dir / "big.bmp", std::string(600, 'x'));
  WriteFile(dir / "zero.bmp", std::string("ab\0cd", 5));
  struct Case {
    std::string file, expected;
  } cases[] = {{dir / "name.txt", path40},
               {dir / "big.bmp", dir / "big.bmp"},
               {dir / "zero.bmp", dir / "zero.bmp"},
               {dir / "missing.bmp", dir / "missing.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TGLPicFileImage image(nullptr);
    image.LoadFromFile(c.file);
    EXPECT_EQ(image.PictureFileName(), c.expected);
  }
  TCountedTexture t;
  t.texture.SetImageClassName("TGLPicFileImage");
  auto* image = static_cast<TGLPicFileImage*>(t.texture.Image());
  image->SetPictureFileName(dir / "absent.bmp");
  t.notices = 0;
  // Setting the name it already has sends no notice.
  image->SetPictureFileName(dir / "absent.bmp");
  EXPECT_EQ(t.notices, 0);
  // The first build from a missing file throws; the second returns an empty bitmap without
  // throwing.
  EXPECT_THROW(image->GetBitmap32(GL_TEXTURE_2D), ETexture);
  EXPECT_TRUE(image->GetBitmap32(GL_TEXTURE_2D)->IsEmpty());  // reported once
  image->SetPictureFileName(dir / "absent2.bmp");
  EXPECT_THROW(image->GetBitmap32(GL_TEXTURE_2D), ETexture);  // a new name re-arms it
  Square(8, qRgb(10, 20, 30))->SaveToFile(dir / "Real.BMP");
  TGLPicFileImage other(nullptr);
  // The file on disk is Real.BMP, yet the lower-case name copied by Assign is expected to load the
  // 8 × 8 picture with red 10.
  other.SetPictureFileName(dir / "real.bmp");  // another case than on disk
  image->Assign(&other);
  EXPECT_EQ(image->PictureFileName(), dir / "real.bmp");
  TGLBitmap32* b = image->GetBitmap32(GL_TEXTURE_2D);
  ASSERT_EQ(b->Width(), 8);
  EXPECT_EQ(b->Data()[0].r, 10);
  EXPECT_EQ(image->Width(), 0);  // only the bitmap is kept
}

TEST(GLTextureImageTest, CubeMapFileRoundTripAndDamage) {
  TTempDir dir;
  TCountedTexture t;
  t.texture.SetImageClassName("TGLCubeMapImage");
  auto* cube = static_cast<TGLCubeMapImage*>(t.texture.Image());
  t.notices = 0;
  // Face i gets red i × 40, so faces run from 0 to 200 and each SetGraphic sends one notice.
  for (int i = 0; i < 6; ++i) cube->Face(i)->SetGraphic(Square(4, qRgb(i * 40, 0, 0)));
  EXPECT_EQ(t.notices, 6);
  EXPECT_TRUE(cube->CubeMapFacesUsable());
  cube->SaveToFile(dir / "cube.cm");
  const std::string bytes = LoadStringFromFile(dir / "cube.cm");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x00\x01", 2));

  TGLCubeMapImage back(nullptr);
  back.LoadFromFile(dir / "cube.cm");
  for (int i = 0; i < 6; ++i) {
    // The six consecutive targets from 34069 are expected to return the faces in the order they
    // were set.
    TGLBitmap32* b = back.GetBitmap32(GLenum(34069 + i));
    ASSERT_EQ(b->Width(), 4) << i;
    EXPECT_EQ(b->Data()[0].r, i * 40) << i;
  }
  EXPECT_EQ(back.GetBitmap32(GL_TEXTURE_2D)->Data()[0].r, 0);  // any other target: PX

  // v2.cm changes the two leading bytes, and short.cm drops the last 10 bytes. Each load must
  // throw and leave the previously loaded faces in place.
  WriteFile(dir / "v2.cm", std::string("\x00\x02", 2) + bytes.substr(2));
  WriteFile(dir / "short.cm", bytes.substr(0, bytes.size() - 10));
  for (const char* name : {"v2.cm", "short.cm"}) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(back.LoadFromFile(dir / name));
    EXPECT_EQ(back.PictureNZ()->Width(), 4);  // the faces stay
  }
  t.notices = 0;
  cube->Assign(&back);
  // Assigning all faces sends more than one notice to the owner.
  EXPECT_GT(t.notices, 1);
  // One face of 8 × 8 among faces of 4 × 4 makes the set unusable as a cube map.
  cube->Face(3)->SetGraphic(Square(8, 0));
  EXPECT_FALSE(cube->CubeMapFacesUsable());
}

TEST(GLTextureImageTest, PersistentImageFromFiles) {
  TTempDir dir;
  Square(4, qRgb(1, 2, 3))->SaveToFile(dir / "METAL.BMP");
  TCountedTexture t;
  auto* image = static_cast<TGLPersistentImage*>(t.texture.Image());
  // A new texture's image class is TGLPersistentImage.
  ASSERT_EQ(t.texture.ImageClassName(), "TGLPersistentImage");
  t.notices = 0;
  // The file was saved as METAL.BMP but is asked for in lower case, and it is still expected to
  // load.
  image->LoadFromFile(dir / "metal.bmp");
  EXPECT_EQ(image->Width(), 4);
  EXPECT_GE(t.notices, 1);
  std::string asked;
  // The handler receives the name that could not be opened and may replace it with a path that
  // exists.
  t.texture.OnTextureNeeded = [&](TObject*, std::string& name) {
    asked = name;
    name = dir / "METAL.BMP";
  };
  image->LoadFromFile("elsewhere\\metal.bmp");  // the handler finds it
  EXPECT_EQ(asked, "elsewhere\\metal.bmp");
  t.texture.OnTextureNeeded = nullptr;
  try {
    // With no handler, a missing file throws ETexture naming the path.
    image->LoadFromFile(dir / "none.bmp");
    ADD_FAILURE();
  } catch (const ETexture& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open file: " + (dir / "none.bmp"));
  }
  EXPECT_EQ(image->Width(), 0);  // emptied before the error
  image->LoadFromFile(dir / "METAL.BMP");
  WriteFile(dir / "damaged.bmp", "BM not really");
  // A damaged file throws, but the picture loaded before it stays at width 4.
  EXPECT_ANY_THROW(image->LoadFromFile(dir / "damaged.bmp"));
  EXPECT_EQ(image->Width(), 4);  // the picture as it was
}

}  // namespace
}  // namespace kv::scene
