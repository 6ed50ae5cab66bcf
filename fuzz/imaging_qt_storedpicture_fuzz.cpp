// Reads arbitrary bytes as a picture's stored form in a form resource (a class name, then the
// graphic's data) with every image format registered. A damaged record must raise an error and
// leave the picture as it was; a good one writes back and reads again to a graphic of the same
// class and size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/qt/ImagingFormats.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/qt/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    kv::imaging::RegisterImagingFormats();
    return true;
  }();
  (void)registered;
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::TPicture picture;
  try {
    picture.ReadData(in);
  } catch (const kv::Exception&) {
    if (picture.Graphic() != nullptr) __builtin_trap();
    return 0;
  }
  if (picture.Graphic() == nullptr) return 0;
  kv::TMemoryStream out;
  try {
    picture.WriteData(out);
  } catch (const kv::Exception&) {
    return 0;  // a kind that cannot be written (a metafile never loads, so none today)
  }
  out.SetPosition(0);
  kv::TPicture again;
  again.ReadData(out);
  if (again.Graphic()->ClassName() != picture.Graphic()->ClassName() ||
      again.Width() != picture.Width() || again.Height() != picture.Height())
    __builtin_trap();
  return 0;
}
