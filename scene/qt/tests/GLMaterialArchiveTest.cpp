// The material library archive with pictures: the image rule, a round trip of a textured
// material, the texture settings of a loaded picture, the merge of a picture into an existing
// material, extra textures, the image strings as the bitmap files they hold, and damaged
// pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>

#include "platform/AtomicFile.h"
#include "platform/Cp1256.h"
#include "platform/Streams.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Picture.h"
#include "platform/tests/FaultStream.h"
#include "scene/GLMaterial.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"

namespace kv::scene {
namespace {

std::string Save(TGLMaterialLibrary& lib) {
  TStringStream s;
  lib.SaveToStream(&s);
  return s.DataString();
}

void Load(TGLMaterialLibrary& lib, const std::string& bytes) {
  TStringStream s(bytes);
  lib.LoadFromStream(&s);
}

std::unique_ptr<TBitmap> Bitmap(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  image.setPixel(0, 0, qRgb(1, 2, 3));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  return bitmap;
}

TPicture* PictureOf(TGLTexture* t) {
  auto* image = dynamic_cast<TGLPersistentImage*>(t->Image());
  return image ? image->Picture() : nullptr;
}

class GLMaterialArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallGLPictureBridge(); }
};

TEST_F(GLMaterialArchiveTest, ImageRuleDecidesWhichTexturesAreSaved) {
  struct Case {
    const char* name;
    bool enabled, picture, persistent, saved;
  };
  const Case cases[] = {
      {"enabled persistent picture", true, true, true, true},
      {"disabled with a picture", false, true, true, false},
      {"enabled, empty picture", true, false, true, false},
      {"enabled, another image class", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLMaterialLibrary lib;
    TGLLibMaterial* m = lib.Materials().Add();
    m->SetName("A");
    TGLTexture* t = m->Material().Texture();
    if (c.picture) PictureOf(t)->SetGraphic(Bitmap(4, 2, qRgb(200, 100, 50)));
    if (!c.persistent) t->SetImageClassName("TGLBlankImage");
    t->SetDisabled(!c.enabled);
    const std::string bytes = Save(lib);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[7], c.saved ? '\x09' : '\x08');  // the has-image value
    if (c.saved) {
      EXPECT_EQ(bytes.substr(10, 2), "BM");  // a bitmap file, one-byte length
    }

    TGLMaterialLibrary loaded;
    Load(loaded, bytes);
    TGLTexture* r = loaded.Materials().Items(0)->Material().Texture();
    EXPECT_EQ(r->Enabled(), c.saved);
    if (!c.saved) continue;
    // Made by AddTextureMaterial: these settings whatever they were when saved.
    EXPECT_EQ(r->MinFilter(), miLinearMipmapLinear);
    EXPECT_EQ(r->MagFilter(), maLinear);
    EXPECT_EQ(r->TextureMode(), tmModulate);
    TPicture* p = PictureOf(r);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Width(), 4);
    ASSERT_EQ(p->Height(), 2);
    EXPECT_EQ(p->Bitmap()->Image().pixel(0, 0) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFFu);
    EXPECT_EQ(p->Bitmap()->Image().pixel(3, 1) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFFu);
    EXPECT_EQ(Save(loaded), bytes);
  }
}

TEST_F(GLMaterialArchiveTest, KeptMaterialTakesOnlyThePictureAndExtraTexturesAreAdded) {
  TGLMaterialLibrary source;
  TGLLibMaterial* s = source.Materials().Add();
  s->SetName("wood");
  TGLTexture* st = s->Material().Texture();
  PictureOf(st)->SetGraphic(Bitmap(8, 8, qRgb(90, 60, 30)));
  st->SetDisabled(false);
  TGLTextureExItem* ex = s->Material().TextureEx()->Add();
  PictureOf(ex->Texture())->SetGraphic(Bitmap(4, 4, qRgb(0, 0, 255)));
  ex->Texture()->SetDisabled(false);
  ex->SetTextureIndex(2);
  std::string bytes = Save(source);

  TGLMaterialLibrary lib;
  TGLLibMaterial* wood = lib.Materials().Add();
  wood->SetName("wood");
  TGLTexture* t = wood->Material().Texture();
  t->SetMinFilter(miNearest);
  t->SetTextureMode(tmDecal);  // disabled, as made
  lib.KeepMaterialsOnLoad = true;
  Load(lib, bytes);
  ASSERT_EQ(lib.Materials().Count(), 1);
  EXPECT_EQ(lib.Materials().Items(0), wood);
  t = wood->Material().Texture();
  EXPECT_EQ(PictureOf(t)->Width(), 8);
  EXPECT_EQ(t->MinFilter(), miNearest);
  EXPECT_EQ(t->TextureMode(), tmDecal);
  EXPECT_TRUE(t->Disabled());
  ASSERT_EQ(wood->Material().TextureEx()->Count(), 1);
  TGLTextureExItem* loadedEx = wood->Material().TextureEx()->Items(0);
  EXPECT_TRUE(loadedEx->Texture()->Enabled());
  EXPECT_EQ(PictureOf(loadedEx->Texture())->Width(), 4);
  EXPECT_EQ(loadedEx->TextureIndex(), 2);

  // A stored extra-texture index of -1 reads back as 0: patch the last item's index.
  const std::size_t index = bytes.size() - 24 - 2;
  ASSERT_EQ(bytes.substr(index, 2), std::string("\x02\x02", 2));
  bytes[index + 1] = '\xFF';
  TGLMaterialLibrary fresh;
  Load(fresh, bytes);
  EXPECT_EQ(fresh.Materials().Items(0)->Material().TextureEx()->Items(0)->TextureIndex(), 0);
}

std::string BitmapFile(const TBitmap& bitmap) {
  TStringStream s;
  bitmap.SaveToStream(s);
  return s.DataString();
}

// Each image string is the picture's bitmap file, in the one-byte or the four-byte length form
// by its size, also after a larger picture (the files are made one after another).
TEST_F(GLMaterialArchiveTest, ImageStringsAreThePicturesBitmapFiles) {
  TGLMaterialLibrary lib;
  const std::unique_ptr<TBitmap> large = Bitmap(64, 16, qRgb(10, 20, 30));
  const std::unique_ptr<TBitmap> small = Bitmap(8, 2, qRgb(40, 50, 60));
  const std::unique_ptr<TBitmap> extra = Bitmap(4, 4, qRgb(70, 80, 90));
  lib.AddTextureMaterial("L", large.get());
  TGLLibMaterial* s = lib.AddTextureMaterial("S", small.get());
  TGLTextureExItem* ex = s->Material().TextureEx()->Add();
  PictureOf(ex->Texture())->SetGraphic(Bitmap(4, 4, qRgb(70, 80, 90)));
  ex->Texture()->SetDisabled(false);
  const std::string bytes = Save(lib);

  const std::string largeFile = BitmapFile(*large), smallFile = BitmapFile(*small),
                    extraFile = BitmapFile(*extra);
  ASSERT_GT(largeFile.size(), 255u);
  ASSERT_LE(smallFile.size(), 255u);
  std::string longForm = "\x0C";
  for (int shift = 0; shift < 32; shift += 8) longForm += char(largeFile.size() >> shift);
  const std::size_t l = bytes.find("\x06\x01L\x09");
  ASSERT_NE(l, std::string::npos);
  EXPECT_EQ(bytes.substr(l + 4, 5 + largeFile.size()), longForm + largeFile);
  const std::size_t sm = bytes.find("\x06\x01S\x09");
  ASSERT_NE(sm, std::string::npos);
  EXPECT_EQ(bytes.substr(sm + 4, 2 + smallFile.size()),
            "\x06" + std::string(1, char(smallFile.size())) + smallFile);
  const std::string extraString = "\x09\x06" + std::string(1, char(extraFile.size())) + extraFile;
  EXPECT_EQ(bytes.substr(bytes.size() - 24 - 2 - extraString.size(), extraString.size()),
            extraString);

  TGLMaterialLibrary loaded;
  Load(loaded, bytes);
  ASSERT_EQ(loaded.Materials().Count(), 2);
  EXPECT_EQ(PictureOf(loaded.Materials().Items(0)->Material().Texture())->Width(), 64);
  EXPECT_EQ(PictureOf(loaded.Materials().Items(1)->Material().Texture())->Width(), 8);
  EXPECT_EQ(Save(loaded), bytes);
}

// A picture is read from the bytes of its string alone: bytes after the bitmap file are passed
// over, a file cut short fails without reading into the next record, and a string stored as
// UTF-8 is read as its converted bytes.
TEST_F(GLMaterialArchiveTest, APictureIsReadFromItsOwnStringOnly) {
  TGLMaterialLibrary source;
  const std::unique_ptr<TBitmap> picture = Bitmap(4, 2, qRgb(90, 60, 30));
  source.AddTextureMaterial("A", picture.get());
  source.Materials().Add()->SetName("B");
  const std::string bytes = Save(source);
  const std::string file = BitmapFile(*picture);
  ASSERT_EQ(bytes.substr(7, 3), "\x09\x06" + std::string(1, char(file.size())));
  ASSERT_EQ(bytes.substr(10, file.size()), file);
  const std::string rest = bytes.substr(10 + file.size());
  auto withImage = [&](const std::string& image) { return bytes.substr(0, 8) + image + rest; };
  auto expectLoaded = [&](const std::string& archive) {
    TGLMaterialLibrary lib;
    Load(lib, archive);
    ASSERT_EQ(lib.Materials().Count(), 2);
    EXPECT_EQ(lib.Materials().Items(1)->Name(), "B");
    TPicture* p = PictureOf(lib.Materials().Items(0)->Material().Texture());
    ASSERT_EQ(p->Width(), 4);
    EXPECT_EQ(p->Bitmap()->Image().pixel(0, 0) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFFu);
    EXPECT_EQ(p->Bitmap()->Image().pixel(3, 1) & 0xFFFFFF, qRgb(90, 60, 30) & 0xFFFFFFu);
  };

  expectLoaded(withImage("\x06" + std::string(1, char(file.size() + 3)) + file + "xyz"));
  const std::string asUtf8 = Cp1256ToUtf8(file);
  ASSERT_EQ(Utf8ToCp1256(asUtf8), file);
  std::string utf8 = "\x14";
  for (int shift = 0; shift < 32; shift += 8) utf8 += char(asUtf8.size() >> shift);
  expectLoaded(withImage(utf8 + asUtf8));

  // The file's own header asks for its pixel rows; the string ends three bytes before them.
  TGLMaterialLibrary lib;
  lib.Materials().Add()->SetName("old");
  const std::string before = Save(lib);
  const std::string cut =
      withImage("\x06" + std::string(1, char(file.size() - 3)) + file.substr(0, file.size() - 3));
  EXPECT_ANY_THROW(Load(lib, cut));
  EXPECT_EQ(Save(lib), before);
}

TEST_F(GLMaterialArchiveTest, EmptyImageLoadsAndADamagedOneChangesNothing) {
  TGLMaterialLibrary source;
  source.Materials().Add()->SetName("A");
  const std::string plain = Save(source);
  // The has-image value made true, with an image string of length 0.
  std::string empty = plain;
  empty.replace(7, 1, std::string("\x09\x06\x00", 3));
  TGLMaterialLibrary lib;
  Load(lib, empty);
  TGLTexture* t = lib.Materials().Items(0)->Material().Texture();
  EXPECT_TRUE(t->Enabled());
  EXPECT_EQ(PictureOf(t)->Width(), 0);

  std::string damaged = plain;
  damaged.replace(7, 1, std::string("\x09\x06\x04XM\x00\x00", 7));
  const std::string before = Save(lib);
  for (bool keep : {false, true}) {
    lib.KeepMaterialsOnLoad = keep;
    try {
      Load(lib, damaged);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("Bitmap image is not valid")) << e.what();
    }
    EXPECT_EQ(Save(lib), before);
  }
}

// A library of a textured material, one with an extra texture and a plain one.
void Fill(TGLMaterialLibrary& lib) {
  TGLLibMaterial* wood = lib.Materials().Add();
  wood->SetName("wood");
  PictureOf(wood->Material().Texture())->SetGraphic(Bitmap(8, 4, qRgb(90, 60, 30)));
  wood->Material().Texture()->SetDisabled(false);
  TGLLibMaterial* glass = lib.Materials().Add();
  glass->SetName("glass");
  TGLTextureExItem* ex = glass->Material().TextureEx()->Add();
  PictureOf(ex->Texture())->SetGraphic(Bitmap(4, 4, qRgb(0, 0, 255)));
  ex->Texture()->SetDisabled(false);
  lib.Materials().Add()->SetName("plain");
}

// A read failing anywhere in a load, by the stream's error or by data ending there, raises the
// stream's error and leaves the library as it was; a write failing anywhere in a save to a file
// raises the stream's error and leaves the old file whole.
TEST_F(GLMaterialArchiveTest, AReadOrWriteFailingAtAnyPointChangesNothing) {
  TGLMaterialLibrary source;
  Fill(source);
  TStringStream archive;
  TFaultStream counting(archive, 0);
  source.SaveToStream(&counting);
  const std::string bytes = archive.DataString();
  const std::int64_t writes = counting.Calls();
  TStringStream whole(bytes);
  TFaultStream countingReads(whole, 0);
  TGLMaterialLibrary check;
  check.LoadFromStream(&countingReads);
  ASSERT_EQ(Save(check), bytes);
  const std::int64_t reads = countingReads.Calls();
  ASSERT_GT(reads, 20);

  TGLMaterialLibrary lib;
  lib.Materials().Add()->SetName("old");
  const std::string before = Save(lib);
  const std::string file = ::testing::TempDir() + "kv_archive_fault.lib";
  SaveFileAtomically(file, "old archive");
  for (const TFaultStream::TFault fault : {TFaultStream::fkRaise, TFaultStream::fkShort}) {
    for (bool keep : {false, true}) {
      lib.KeepMaterialsOnLoad = keep;
      for (std::int64_t n = 1; n <= reads; ++n) {
        SCOPED_TRACE(testing::Message() << "read " << n << " fault " << fault << " keep " << keep);
        TStringStream in(bytes);
        TFaultStream failing(in, n, fault);
        EXPECT_THROW(lib.LoadFromStream(&failing), EReadError);
        EXPECT_EQ(Save(lib), before);
      }
    }
    ExpectFailedSavesKeepTheFile(file, writes, fault, "old archive",
                                 [&](TStream& out) { source.SaveToStream(&out); });
  }
  {
    TAtomicFileStream out(file);
    source.SaveToStream(&out);
    out.Commit();
  }
  TMemoryStream saved;
  saved.LoadFromFile(file);
  EXPECT_EQ(saved.View(), bytes);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace kv::scene
