// The start-up registration of the picture kinds: the PNG picture, then the image library's
// extensions, each with the picture class that reads it.
#include "imaging/qt/ImagingFormats.h"

#include "imaging/qt/FrameworkGraphics.h"
#include "imaging/qt/ImageLib.h"
#include "imaging/qt/PngPicture.h"
#include "imaging/qt/RasterGraphics.h"
#include "imaging/qt/TiffGraphic.h"
#include "platform/qt/Bitmap.h"

namespace kv::imaging {

namespace {

// Pairs a class name with a factory that makes a default-constructed T; the lambda captures
// nothing.
template <class T>
TGraphicClass ClassOf(const char* name) {
  return {name, [] { return std::make_unique<T>(); }};
}

}  // namespace

void RegisterImagingFormats() {
  TFileFormatList& l = FileFormatList();
  // The guard reads only the library's list. Once the list holds extensions nothing below runs
  // again, RegisterPngPicture included; after UnregisterImagingFormats empties the list, a call
  // registers everything again.
  if (!l.Extensions().empty()) return;  // already done
  // The PNG picture goes to the picture layer first, under "PNG"; the library's own "png" row is
  // registered last, with the TPNGGraphic class.
  RegisterPngPicture();
  // Each class is built once here. The rows below refer to these locals, so they must outlive the
  // loop.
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
  // There is one row per registration, in RegisterFileFormat's argument order; cls refers to the
  // locals above and is shared by every row of a class.
  struct Row {
    const char* ext;
    const char* common;
    const char* individual;
    TFileTypes types;
    bool replace;
    const TGraphicClass& cls;
  } rows[] = {
      {"bmp", "Windows bitmaps", "", ftRaster, false, bitmap},
      {"ico", "Windows icons", "", ftRaster, false, icon},
      {"wmf", "Windows metafiles", "", ftVector, false, metafile},
      {"emf", "Windows metafiles", "Windows enhanced meta files", ftVector, false, metafile},
      {"jfif", "JPG images", "JFIF images", ftRaster, false, jpeg},
      {"jpg", "", "JPG images", ftRaster, false, jpeg},
      {"jpe", "", "JPE images", ftRaster, false, jpeg},
      {"jpeg", "", "JPEG images", ftRaster, false, jpeg},
      {"rle", "Windows bitmaps", "Run length encoded Windows bitmaps", ftRaster, true, bitmap},
      {"dib", "", "Device independant Windows bitmaps", ftRaster, true, bitmap},
      {"win", "Truevision images", "", ftRaster, true, targa},
      {"vst", "", "", ftRaster, true, targa},
      {"vda", "", "", ftRaster, true, targa},
      {"tga", "", "", ftRaster, true, targa},
      {"icb", "", "", ftRaster, true, targa},
      {"tiff", "Tagged image file format images", "Macintosh TIFF images", ftRaster | ftMultiImage,
       true, tiff},
      {"tif", "", "PC TIF images", ftRaster | ftMultiImage, true, tiff},
      {"fax", "", "GFI fax images", ftRaster | ftMultiImage, true, tiff},
      {"eps", "Encapsulated Postscript images", "", ftRaster, true, eps},
      {"pcx", "ZSoft Paintbrush images", "", ftRaster, true, pcx},
      {"pcc", "", "", ftRaster, true, pcx},
      {"scr", "", "Word 5.x screen capture images", ftRaster, true, pcx},
      {"rpf", "Alias/Wavefront images", "", ftRaster, true, rla},
      {"rla", "", "", ftRaster, true, rla},
      {"sgi", "SGI images", "SGI true color images", ftRaster, true, sgi},
      {"rgba", "", "SGI true color images with alpha", ftRaster, true, sgi},
      {"rgb", "", "SGI true color images", ftRaster, true, sgi},
      {"bw", "", "SGI black/white images", ftRaster, true, sgi},
      {"psd", "Photoshop images", "", ftRaster | ftLayered, true, psd},
      {"pdd", "", "", ftRaster | ftLayered, true, psd},
      {"ppm", "Portable map images", "Portable pixel map images", ftRaster, true, ppm},
      {"pgm", "", "Portable gray map images", ftRaster, true, ppm},
      {"pbm", "", "Portable bitmap images", ftRaster, true, ppm},
      {"cel", "Autodesk images", "", ftRaster, true, autodesk},
      {"pic", "Autodesk images", "", ftRaster, true, autodesk},
      {"pcd", "Kodak Photo-CD images", "", ftRaster, true, pcd},
      {"cut", "Dr. Halo images", "", ftRaster, true, cut},
      {"psp", "Paintshop Pro images", "", ftRaster | ftVector, true, psp},
      {"png", "Portable network graphic images", "", ftRaster, true, png},
  };
  // Order matters: the first row of each class creates its class entry and fixes its description,
  // which later rows with an empty common text rely on. So "jpg" gets "JPG images" from "jfif",
  // and "pic"'s common text is ignored because "cel" came first. The table's extensions are all
  // distinct, so on the empty list no row meets an existing entry and replace has no effect. The
  // 39 rows give 17 class entries.
  for (const Row& r : rows)
    l.RegisterFileFormat(r.ext, r.common, r.individual, r.types, 0, r.replace, r.cls);
}

// Clear takes the library's classes out of the picture layer, except TBitmap, and empties the
// list; the TPngPicture registration made by RegisterPngPicture is not part of that list.
void UnregisterImagingFormats() { FileFormatList().Clear(); }

}  // namespace kv::imaging
