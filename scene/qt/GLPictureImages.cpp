// The picture-holding texture images and the graphic classes by file extension.
#include "scene/qt/GLPictureImages.h"

#include <cstring>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/qt/Bitmap.h"
#include "scene/GLUtils.h"
#include "scene/PersistentClasses.h"
#include "scene/qt/GLPictureBridge.h"

namespace kv::scene {

namespace {

struct TExtensionEntry {
  std::string extension;
  TGraphicFactory graphicClass;
};

// A function-local static is built on its first call, so extensions registered during the static
// initialisation of other units still find the table ready.
std::vector<TExtensionEntry>& ExtensionTable() {
  static std::vector<TExtensionEntry> table;
  return table;
}

// Clears a picture's OnChange while the image fills the picture itself, and puts it back on
// every way out.
class TSilentPicture {
 public:
  // The handler saved here is exactly what the destructor puts back, so any handler set on the
  // picture while the guard lives is replaced on the way out.
  explicit TSilentPicture(TPicture* picture) : picture_(picture), saved_(picture->OnChange) {
    picture_->OnChange = nullptr;
  }
  ~TSilentPicture() { picture_->OnChange = saved_; }
  TSilentPicture(const TSilentPicture&) = delete;
  TSilentPicture& operator=(const TSilentPicture&) = delete;

 private:
  TPicture* picture_;
  TNotifyEvent saved_;
};

// A null graphic empties the buffer; any other graphic goes through the bridge, which handles
// every width.
void AssignGraphic(TGLBitmap32& bitmap, const TGraphic* graphic) {
  if (graphic)
    AssignGraphicToBitmap32(bitmap, graphic);
  else
    bitmap.Assign(nullptr);
}

// A dot is only an extension when it comes after the last '/' or '\', and it is kept: "a/b.PNG"
// gives ".png", while "dir.v2/tex" has its dot at 3 before the slash at 6 and gives "".
std::string ExtensionOf(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return AsciiLowerCase(fileName.substr(dot));
}

}  // namespace

void RegisterGraphicFileExtension(const std::string& extension, TGraphicFactory graphicClass) {
  ExtensionTable().push_back({AsciiLowerCase(extension), std::move(graphicClass)});
}

// The file's existence is checked first, so a missing file gives null instead of a stream error;
// the extension table is searched before the picture layer's formats, and its first matching entry
// wins.
std::unique_ptr<TGraphic> CreateGraphicFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return nullptr;
  const std::string ext = ExtensionOf(fileName);
  TGraphicFactory graphicClass;
  for (const TExtensionEntry& e : ExtensionTable())
    if (e.extension == ext) {
      graphicClass = e.graphicClass;
      break;
    }
  if (!graphicClass) graphicClass = FindGraphicClassByExtension(ext);
  if (!graphicClass) return nullptr;
  std::unique_ptr<TGraphic> graphic = graphicClass();
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead);
  graphic->LoadFromStream(*stream);
  return graphic;
}

// --- TGLPictureImage ---

TGLPictureImage::TGLPictureImage(TPersistent* owner) : TGLTextureImage(owner) {}

// The picture's handler captures this image, so clearing it keeps the picture from calling back
// into an image being destroyed.
TGLPictureImage::~TGLPictureImage() {
  if (picture_) picture_->OnChange = nullptr;
}

// Made lazily; until then Width and Height report 0. Its change handler calls PictureChanged on
// this image.
TPicture* TGLPictureImage::Picture() {
  if (!picture_) {
    picture_ = std::make_unique<TPicture>();
    picture_->OnChange =
        TNotifyEvent::FromCallable([this](TObject* s) { PictureChanged(s); }, this);
  }
  return picture_.get();
}

void TGLPictureImage::Assign(const TPersistent* source) {
  // A picture-file image is not a persistent image, so it falls through to the checks below. A
  // persistent image passes its picture as it stands, which is null if it was never made;
  // assigning to itself does nothing.
  if (auto* p = dynamic_cast<const TGLPersistentImage*>(source)) {
    if (p != this) Picture()->Assign(p->picture_.get());
  } else if (dynamic_cast<const TGraphic*>(source) || dynamic_cast<const TPicture*>(source)) {
    Picture()->Assign(source);
  } else if (auto* b = dynamic_cast<const TGLBitmap32*>(source)) {
    // The RGBA buffer becomes a new 32-bit bitmap that the picture takes over.
    Picture()->SetGraphic(Create32BitBitmap(*b));
  } else {
    TGLTextureImage::Assign(source);
  }
}

// The target is not used. The bitmap stays cached until ReleaseBitmap32. It is filled in a local
// with the picture silenced, so the fill does not invalidate the image, and a throw leaves bitmap_
// still null.
TGLBitmap32* TGLPictureImage::GetBitmap32(GLenum) {
  if (!bitmap_) {
    auto bitmap = std::make_unique<TGLBitmap32>();
    TPicture* picture = Picture();
    TSilentPicture silent(picture);
    AssignGraphic(*bitmap, picture->Graphic());
    bitmap_ = std::move(bitmap);
  }
  return bitmap_.get();
}

// --- TGLPersistentImage ---

std::string TGLPersistentImage::FriendlyDescription() const {
  return "Image data is stored in its original format with other form resources,"
         "ie. in the form file at design-time, and embedded in the EXE at run-time.";
}

void TGLPersistentImage::SaveToFile(const std::string& fileName) {
  Picture()->SaveToFile(ResolveFileNameCase(fileName));
}

void TGLPersistentImage::LoadFromFile(const std::string& fileName) {
  // The name first passes through the texture-needed event, then case resolution. When the
  // application's file IO is defined, reading goes through CreateGraphicFromFile; otherwise it
  // goes through the picture's own loader. A null graphic and a missing file both fall through to
  // the error below.
  const std::string name = ResolveFileNameCase(TextureNeeded(fileName));
  if (ApplicationFileIODefined()) {
    if (std::unique_ptr<TGraphic> graphic = CreateGraphicFromFile(name)) {
      Picture()->SetGraphic(std::move(graphic));
      return;
    }
  } else if (FileExists(name)) {
    Picture()->LoadFromFile(name);
    return;
  }
  Picture()->SetGraphic(nullptr);
  throw ETexture("Could not open file: " + fileName);
}

// --- TGLPicFileImage ---

void TGLPicFileImage::Assign(const TPersistent* source) {
  // Only the name is copied; the picture is rebuilt from the file on the next GetBitmap32.
  if (auto* p = dynamic_cast<const TGLPicFileImage*>(source)) {
    SetPictureFileName(p->pictureFileName_);
    return;
  }
  TGLPictureImage::Assign(source);
}

void TGLPicFileImage::SetPictureFileName(const std::string& value) {
  // An unchanged name returns here, so it neither invalidates the image nor re-arms the
  // missing-file report.
  if (value == pictureFileName_) return;
  pictureFileName_ = value;
  missingFileReported_ = false;
  Invalidate();
}

void TGLPicFileImage::Invalidate() {
  {
    TPicture* picture = Picture();
    TSilentPicture silent(picture);
    picture->Assign(nullptr);
    ReleaseBitmap32();
  }
  TGLTextureImage::Invalidate();
}

TGLBitmap32* TGLPicFileImage::GetBitmap32(GLenum target) {
  // A picture that already has a width, or an image with no file name, uses the cached path.
  if (Width() > 0 || pictureFileName_.empty()) return TGLPictureImage::GetBitmap32(target);
  TPicture* picture = Picture();
  TSilentPicture silent(picture);
  const std::string name = ResolveFileNameCase(TextureNeeded(pictureFileName_));
  if (FileStreamExists(name)) {
    picture->SetGraphic(CreateGraphicFromFile(name));
  } else {
    picture->SetGraphic(nullptr);
    // The throw happens only on the first failure for this name; later calls fall through to an
    // empty bitmap.
    if (!missingFileReported_) {
      missingFileReported_ = true;
      throw ETexture("Could not open file: " + pictureFileName_);
    }
  }
  // Declared after silent, so it is destroyed first: the graphic is cleared while the picture is
  // still silenced, and only after the base has built the bitmap.
  struct TForget {
    TPicture* picture;
    // The image keeps only the bitmap: the next call reads the file again.
    ~TForget() { picture->SetGraphic(nullptr); }
  } forget{picture};
  return TGLPictureImage::GetBitmap32(target);
}

void TGLPicFileImage::SaveToFile(const std::string& fileName) {
  SaveStringToFile(fileName, pictureFileName_);
}

void TGLPicFileImage::LoadFromFile(const std::string& fileName) {
  // Example: a 20-byte file holding "tex/wood.png" makes that text the file name; a 600-byte file
  // or one holding a zero byte keeps fileName.
  TGLTextureImage::LoadFromFile(fileName);
  const std::string name = ResolveFileNameCase(fileName);
  if (!FileExists(name)) {
    SetPictureFileName(fileName);
    return;
  }
  if (SizeOfFile(name) >= 512) {
    SetPictureFileName(fileName);
    return;
  }
  const std::string text = LoadStringFromFile(name);
  SetPictureFileName(text.find('\0') != std::string::npos ? fileName : text);
}

// --- TGLCubeMapImage ---

TGLCubeMapImage::TGLCubeMapImage(TPersistent* owner) : TGLTextureImage(owner) {
  for (auto& face : faces_) {
    face = std::make_unique<TPicture>();
    // Each face's change handler calls PictureChanged on this cube map.
    face->OnChange = TNotifyEvent::FromCallable([this](TObject* s) { PictureChanged(s); }, this);
  }
}

TGLCubeMapImage::~TGLCubeMapImage() {
  for (auto& face : faces_) face->OnChange = nullptr;
}

void TGLCubeMapImage::Assign(const TPersistent* source) {
  auto* c = dynamic_cast<const TGLCubeMapImage*>(source);
  if (!c) {
    TGLTextureImage::Assign(source);
    return;
  }
  if (c == this) return;
  // The faces are copied one by one without silencing, then the image is invalidated once.
  for (std::size_t i = 0; i < faces_.size(); ++i) faces_[i]->Assign(c->faces_[i].get());
  Invalidate();
}

// Example: six 256×256 faces give true; any non-square face or a differing width gives false; six
// empty faces have width 0 and give false.
bool TGLCubeMapImage::CubeMapFacesUsable() const {
  const int w = faces_[0]->Width();
  for (const auto& face : faces_)
    if (face->Width() != w || face->Height() != w) return false;
  return w > 0;
}

TGLBitmap32* TGLCubeMapImage::GetBitmap32(GLenum target) {
  // A target in 34069..34074 picks face target-34069 in Face's order (34071 gives PY); any other
  // target gives face 0.
  const int face = target >= 34069 && target <= 34074 ? int(target - 34069) : 0;
  // Any pointer returned by the previous call is invalid from here on.
  bitmap_.reset();
  auto bitmap = std::make_unique<TGLBitmap32>();
  TPicture* picture = faces_[std::size_t(face)].get();
  TSilentPicture silent(picture);
  // Row 0 of the buffer becomes the face's top scan line.
  bitmap->VerticalReverseOnAssign = true;
  AssignGraphic(*bitmap, picture->Graphic());
  bitmap_ = std::move(bitmap);
  return bitmap_.get();
}

namespace {

// The version word a cube map file begins with (little-endian).
constexpr std::uint16_t kCubeMapFileVersion = 256;

}  // namespace

void TGLCubeMapImage::SaveToFile(const std::string& fileName) {
  // The whole file is built in memory and written in one step at the end, so an empty face throws
  // before the existing file is touched.
  TMemoryStream stream;
  TByteWriter version;
  version.U16LE(kCubeMapFileVersion);
  stream.WriteString(version.Bytes());
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    const TGraphic* graphic = faces_[i]->Graphic();
    if (!graphic || graphic->Empty())
      throw ETexture("Cube map face " + std::to_string(i) + " is empty");
    TBitmap bitmap;
    if (auto* b = dynamic_cast<const TBitmap*>(graphic)) {
      bitmap.Assign(b);
    } else {
      // Graphics with partial transparency get a 32-bit bitmap so their alpha survives; all others
      // get a 24-bit one.
      bitmap.SetPixelFormat(graphic->SupportsPartialTransparency() ? pf32bit : pf24bit);
      bitmap.SetSize(graphic->Width(), graphic->Height());
      bitmap.Canvas()->Draw(0, 0, *graphic);
    }
    bitmap.SaveToStream(stream);
  }
  // The stream is rewound so that ReadRest returns everything, version word included.
  stream.Seek(0, SeekOrigin::Beginning);
  SaveBytesToFile(ResolveFileNameCase(fileName), stream.ReadRest());
}

void TGLCubeMapImage::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(ResolveFileNameCase(fileName), fmOpenRead);
  TByteReader in(*stream);
  // The version is checked before any bitmap is read.
  const std::uint16_t version = in.U16LE();
  if (version != kCubeMapFileVersion)
    throw ETexture("Cube map file " + fileName + " has version " + std::to_string(version) +
                   ", not 256");
  // All six are read before any face changes, so that a short file changes nothing.
  std::array<std::unique_ptr<TBitmap>, 6> read;
  TStream& faces = in.HandOver();  // each bitmap reads on from where the last one ended
  for (auto& bitmap : read) {
    bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromStream(faces);
  }
  // All six faces are replaced only once every read has succeeded; each SetGraphic may raise
  // PictureChanged.
  for (std::size_t i = 0; i < faces_.size(); ++i) faces_[i]->SetGraphic(std::move(read[i]));
}

}  // namespace kv::scene
