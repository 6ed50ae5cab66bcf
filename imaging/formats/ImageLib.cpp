// The image library's registry, picture base and PNG picture class.
#include "imaging/formats/ImageLib.h"

#include <QImage>
#include <algorithm>

#include "imaging/formats/FrameworkGraphics.h"
#include "imaging/formats/PngReader.h"
#include "imaging/formats/RasterGraphics.h"
#include "imaging/formats/TiffGraphic.h"
#include "imaging/png/PngPicture.h"

namespace kv::imaging {

// ---------------------------------------------------------------------------------------------
// Registry

namespace {

// Compares byte by byte after std::tolower on each char cast to unsigned char, so only single-byte
// letters fold; strings of different lengths never match.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Searches in registration order and returns the first case-insensitive match, so "PNG" finds the
// entry registered as "png".
TExtensionEntry* TFileFormatList::FindExtension(std::string_view extension) const {
  for (const auto& e : extensions_)
    if (SameText(e->Extension, extension)) return e.get();
  return nullptr;
}

// Unlike extensions, class names match exactly, case included.
TClassEntry* TFileFormatList::FindGraphicClass(std::string_view className) const {
  for (const auto& c : classes_)
    if (c->GraphicClass.Name == className) return c.get();
  return nullptr;
}

// Each extension that uses a class adds one to its Count. When the last one lets go, the class
// entry is erased and destroyed, so any TClassEntry pointer to it dangles afterwards. A null entry
// is ignored.
void TFileFormatList::Release(TClassEntry* entry) {
  if (entry == nullptr || --entry->Count > 0) return;
  classes_.erase(std::find_if(classes_.begin(), classes_.end(),
                              [&](const auto& c) { return c.get() == entry; }));
}

void TFileFormatList::RegisterFileFormat(const std::string& extension,
                                         const std::string& commonDescription,
                                         const std::string& individualDescription,
                                         TFileTypes fileTypes, int /*reserved*/, bool replace,
                                         const TGraphicClass& graphicClass) {
  TClassEntry* classEntry = FindGraphicClass(graphicClass.Name);
  TExtensionEntry* entry = FindExtension(extension);
  // The duplicate check throws before anything changes, so a refused registration never leaves
  // behind a class entry with a count of 0.
  if (entry != nullptr && !replace) ImageLibError("Attempt to register " + extension + " twice.");
  // A class met for the first time takes the common description. Later registrations of the same
  // class leave it as it is, so "jpg", whose common description is empty, keeps the "JPG images"
  // that "jfif" set.
  if (classEntry == nullptr) {
    classes_.push_back(
        std::make_unique<TClassEntry>(TClassEntry{graphicClass, commonDescription, 0}));
    classEntry = classes_.back().get();
  }
  // The count goes up first for the entry about to use the class. The replace branch below takes
  // it back when the extension already pointed at this class, so re-registering "bmp" for TBitmap
  // leaves TBitmap's count unchanged.
  ++classEntry->Count;
  if (entry != nullptr) {
    // Moved to the new class; the old class entry goes when no extension uses it any more.
    TClassEntry* old = entry->ClassReference;
    entry->ClassReference = classEntry;
    // The extension is switched before the old class is released, so it never points at a class
    // entry that Release has erased.
    if (old != classEntry)
      Release(old);
    else
      --classEntry->Count;
  } else {
    extensions_.push_back(std::make_unique<TExtensionEntry>(
        TExtensionEntry{extension, individualDescription, fileTypes, classEntry}));
    entry = extensions_.back().get();
  }
  // The picture layer gets the individual description when there is one, else the class's. "vst"
  // has none, so it is shown as "Truevision images", the description its class took from "win".
  TPicture::RegisterFileFormat(
      extension, individualDescription.empty() ? classEntry->Description : individualDescription,
      graphicClass.Create);
}

void TFileFormatList::UnregisterFileFormat(const std::string& extension,
                                           const std::string& className) {
  // Walks from the back, so erasing index i leaves the entries still to visit at their indexes.
  // With both arguments empty, every extension goes.
  for (size_t i = extensions_.size(); i-- > 0;) {
    TExtensionEntry* e = extensions_[i].get();
    const bool extensionMatches = extension.empty() || SameText(e->Extension, extension);
    const bool classMatches =
        className.empty() || e->ClassReference->GraphicClass.Name == className;
    if (!extensionMatches || !classMatches) continue;
    // The owner is read before the erase destroys the entry, then released, so its class
    // disappears with its last extension.
    TClassEntry* owner = e->ClassReference;
    extensions_.erase(extensions_.begin() + std::ptrdiff_t(i));
    Release(owner);
  }
}

void TFileFormatList::Clear() {
  for (const auto& c : classes_)
    if (c->GraphicClass.Name != "TBitmap") UnregisterGraphicClass(c->GraphicClass.Name);
  extensions_.clear();
  classes_.clear();
}

TFileFormatList& FileFormatList() {
  // The list is allocated once and never deleted, so it stays usable while other static objects
  // are being destroyed.
  static TFileFormatList* list = new TFileFormatList;  // lives as long as the picture layer
  return *list;
}

// ---------------------------------------------------------------------------------------------
// Picture base

TImageLibGraphic::TImageLibGraphic(std::unique_ptr<TImageReader> reader)
    : reader_(std::move(reader)) {
  // Forwards the reader's progress to the picture's own Progress. The lambda holds this, which is
  // sound only because the picture owns the reader through reader_.
  reader_->OnProgress = [this](TProgressStage stage, uint8_t percent, const std::string& text) {
    Progress(stage, percent, text);
  };
}

TImageLibGraphic::~TImageLibGraphic() = default;

template <class Decode>
void TImageLibGraphic::TakeDecoded(Decode&& decode) {
  // The buffer starts empty. If decoding throws after some rows, those rows still become the
  // bitmap's pixels before the exception goes on. A failure before the first row leaves the bitmap
  // as it was.
  TPixelBuffer pixels;
  try {
    decode(pixels);
  } catch (...) {
    if (!pixels.Empty()) SetPixels(std::move(pixels));
    throw;
  }
  SetPixels(std::move(pixels));
}

void TImageLibGraphic::LoadFromStream(TStream& stream) {
  TakeDecoded([&](TPixelBuffer& pixels) { reader_->Decode(stream, pixels); });
}

void TImageLibGraphic::LoadFromFile(const std::string& fileName) {
  TakeDecoded([&](TPixelBuffer& pixels) { reader_->DecodeFile(fileName, pixels); });
}

// ---------------------------------------------------------------------------------------------
// PNG picture class

TPNGGraphic::TPNGGraphic() : TImageLibGraphic(std::make_unique<TPNGReader>()) {}

void TPNGGraphic::Assign(const TPersistent* source) {
  if (auto* png = dynamic_cast<const TPngPicture*>(source)) {
    const TChunkIHDR* h = png->Header();
    // A PNG picture without a header empties the bitmap.
    if (h == nullptr) {
      TBitmap::Assign(nullptr);
      return;
    }
    // QImage wraps the header's ARGB bytes without copying them, with a row stride of four bytes
    // per pixel. copy() or convertToFormat() then builds an image with memory of its own before
    // SetImage takes it. Without partial transparency, the alpha is dropped by the conversion to
    // RGB32.
    QImage image(reinterpret_cast<const uchar*>(h->Argb.data()), int(h->Width), int(h->Height),
                 qsizetype(h->Width) * 4, QImage::Format_ARGB32);
    SetImage(png->SupportsPartialTransparency() ? image.copy()
                                                : image.convertToFormat(QImage::Format_RGB32));
    return;
  }
  TImageLibGraphic::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Start-up

namespace {

template <class T>
TGraphicClass ClassOf(const char* name) {
  // The factory lambda captures nothing and makes a fresh, default-constructed T on each call.
  return {name, [] { return std::make_unique<T>(); }};
}

}  // namespace

void RegisterImagingFormats() {
  TFileFormatList& l = FileFormatList();
  // Any registered extension counts as done, so a second start-up call registers nothing.
  if (!l.Extensions().empty()) return;  // already done
  RegisterPngPicture();
  const TGraphicClass bitmap = ClassOf<TBitmap>("TBitmap");
  const TGraphicClass icon = ClassOf<TIcon>("TIcon");
  const TGraphicClass metafile = ClassOf<TMetafile>("TMetafile");
  const TGraphicClass jpeg = ClassOf<TJPEGImage>("TJPEGImage");
  const TGraphicClass targa = ClassOf<TTargaGraphic>("TTargaGraphic");
  const TGraphicClass tiff = ClassOf<TTIFFGraphic>("TTIFFGraphic");
  const TGraphicClass eps = ClassOf<TEPSGraphic>("TEPSGraphic");
  const TGraphicClass pcx = ClassOf<TPCXGraphic>("TPCXGraphic");
  const TGraphicClass rla = ClassOf<TRLAGraphic>("TRLAGraphic");
  const TGraphicClass sgi = ClassOf<TSGIGraphic>("TSGIGraphic");
  const TGraphicClass psd = ClassOf<TPSDGraphic>("TPSDGraphic");
  const TGraphicClass ppm = ClassOf<TPPMGraphic>("TPPMGraphic");
  const TGraphicClass autodesk = ClassOf<TAutodeskGraphic>("TAutodeskGraphic");
  const TGraphicClass pcd = ClassOf<TPCDGraphic>("TPCDGraphic");
  const TGraphicClass cut = ClassOf<TCUTGraphic>("TCUTGraphic");
  const TGraphicClass psp = ClassOf<TPSPGraphic>("TPSPGraphic");
  const TGraphicClass png = ClassOf<TPNGGraphic>("TPNGGraphic");
  struct Row {
    const char* ext;
    const char* common;
    const char* individual;
    // The types column is a TFileType bit set: 8 is ftRaster, 12 adds ftMultiImage (4), 10 adds
    // ftLayered (2), 16 is ftVector alone, and 24 is ftRaster with ftVector.
    TFileTypes types;
    bool replace;
    // A reference to the local classes above, which stay alive through the loop below.
    const TGraphicClass& cls;
  } rows[] = {
      {"bmp", "Windows bitmaps", "", 8, false, bitmap},
      {"ico", "Windows icons", "", 8, false, icon},
      {"wmf", "Windows metafiles", "", 16, false, metafile},
      {"emf", "Windows metafiles", "Windows enhanced meta files", 16, false, metafile},
      {"jfif", "JPG images", "JFIF images", 8, false, jpeg},
      {"jpg", "", "JPG images", 8, false, jpeg},
      {"jpe", "", "JPE images", 8, false, jpeg},
      {"jpeg", "", "JPEG images", 8, false, jpeg},
      {"rle", "Windows bitmaps", "Run length encoded Windows bitmaps", 8, true, bitmap},
      {"dib", "", "Device independant Windows bitmaps", 8, true, bitmap},
      {"win", "Truevision images", "", 8, true, targa},
      {"vst", "", "", 8, true, targa},
      {"vda", "", "", 8, true, targa},
      {"tga", "", "", 8, true, targa},
      {"icb", "", "", 8, true, targa},
      {"tiff", "Tagged image file format images", "Macintosh TIFF images", 12, true, tiff},
      {"tif", "", "PC TIF images", 12, true, tiff},
      {"fax", "", "GFI fax images", 12, true, tiff},
      {"eps", "Encapsulated Postscript images", "", 8, true, eps},
      {"pcx", "ZSoft Paintbrush images", "", 8, true, pcx},
      {"pcc", "", "", 8, true, pcx},
      {"scr", "", "Word 5.x screen capture images", 8, true, pcx},
      {"rpf", "Alias/Wavefront images", "", 8, true, rla},
      {"rla", "", "", 8, true, rla},
      {"sgi", "SGI images", "SGI true color images", 8, true, sgi},
      {"rgba", "", "SGI true color images with alpha", 8, true, sgi},
      {"rgb", "", "SGI true color images", 8, true, sgi},
      {"bw", "", "SGI black/white images", 8, true, sgi},
      {"psd", "Photoshop images", "", 10, true, psd},
      {"pdd", "", "", 10, true, psd},
      {"ppm", "Portable map images", "Portable pixel map images", 8, true, ppm},
      {"pgm", "", "Portable gray map images", 8, true, ppm},
      {"pbm", "", "Portable bitmap images", 8, true, ppm},
      {"cel", "Autodesk images", "", 8, true, autodesk},
      {"pic", "Autodesk images", "", 8, true, autodesk},
      {"pcd", "Kodak Photo-CD images", "", 8, true, pcd},
      {"cut", "Dr. Halo images", "", 8, true, cut},
      {"psp", "Paintshop Pro images", "", 24, true, psp},
      {"png", "Portable network graphic images", "", 8, true, png},
  };
  // Rows register in table order, so the first row of each class sets that class's description.
  // "wmf" gives the metafile class "Windows metafiles", and "emf" adds only its own individual
  // text.
  for (const Row& r : rows)
    l.RegisterFileFormat(r.ext, r.common, r.individual, r.types, 0, r.replace, r.cls);
}

// Clear both takes the library's classes out of the picture layer and drops all extensions, so a
// later RegisterImagingFormats call fills everything again.
void UnregisterImagingFormats() { FileFormatList().Clear(); }

}  // namespace kv::imaging
