// JPEG over libjpeg, icons and metafiles.
#include "imaging/formats/FrameworkGraphics.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <QPainter>
#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "imaging/png/PngPicture.h"
#include "platform/qt/PictureBmp.h"

namespace kv::imaging {

void TDecodedGraphic::Draw(QPainter& painter, const QRect& rect) const {
  // A null image draws nothing; otherwise it is scaled into rect.
  if (!image_.isNull()) painter.drawImage(rect, image_);
}

// ---------------------------------------------------------------------------------------------
// JPEG

namespace {

// LoadFromStream refuses pictures over this many pixels, judged from the header before any buffer
// exists: 2^26, which equals 8192 by 8192.
constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 26;

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// call that started the work, which then raises the message as an exception.
struct JpegError {
  // This is the first member, so the jpeg_error_mgr pointer libjpeg holds can be cast back to the
  // whole struct in JpegErrorExit.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  // format_message fills this before the jump, and the setjmp branch puts it in the exception.
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  // This does not return: control resumes at setjmp with the value 1.
  std::longjmp(error->jump, 1);
}

// Warnings and trace messages are dropped instead of being printed.
void JpegSilence(j_common_ptr, int) {}

}  // namespace

void TJPEGImage::LoadFromStream(TStream& stream) {
  // Remembered so that the stream can be placed just after the JPEG data once decoding ends.
  const int64_t start = stream.Position();
  // The rest of the stream goes into memory and is handed to libjpeg as one buffer.
  const std::string bytes = stream.ReadRest();
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegSilence;
  QImage image;
  bool tooLarge = false;
  size_t left = 0;
  // This is reached again through longjmp from the libjpeg calls below, and then the decompressor
  // is destroyed and the message thrown.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // The product is formed in 64 bits so that two large dimensions cannot wrap.
  if (uint64_t(info.image_width) * info.image_height > kMaxJpegPixels) {
    tooLarge = true;
  } else {
    // BGRA bytes match the memory layout of Format_RGB32 on little-endian machines, so rows are
    // written straight into the QImage.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    // QImage gives a null image when it cannot allocate, and that is reported like an oversized
    // picture.
    if (image.isNull()) {
      tooLarge = true;
      jpeg_abort_decompress(&info);
    } else {
      while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      // These are the bytes left unread after the end marker, used below to find where the JPEG
      // ended.
      left = info.src->bytes_in_buffer;
    }
  }
  jpeg_destroy_decompress(&info);
  if (tooLarge) throw EInvalidGraphic("JPEG error: the image is too large");
  // One JPEG stream was read: whatever follows its end marker stays in the stream.
  stream.SetPosition(start + int64_t(bytes.size() - left));
  // Every failure path above throws before this point, so image_ and Changed are only reached
  // after a full decode.
  image_ = std::move(image);
  Changed();
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  // An empty image writes nothing to the stream.
  if (image_.isNull()) return;
  // The conversion gives every row the 4-byte layout declared by input_components and JCS_EXT_BGRX
  // below.
  const QImage rgb = image_.convertToFormat(QImage::Format_RGB32);
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  // libjpeg allocates and grows this buffer; it is freed on both the success path and the error
  // path.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    free(out);
    throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(rgb.width());
  info.image_height = JDIMENSION(rgb.height());
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  // The defaults are set after the colour space, which they are derived from, and before the
  // quality, which they would reset.
  jpeg_set_defaults(&info);
  // Quality outside 1..100 is clamped, so 0 becomes 1 and 150 becomes 100.
  jpeg_set_quality(&info, std::clamp(CompressionQuality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The bytes are copied out before the libjpeg buffer is freed.
  const std::string bytes(reinterpret_cast<const char*>(out), size);
  free(out);
  stream.WriteString(bytes);
}

void TJPEGImage::Assign(const TPersistent* source) {
  // Another JPEG passes on both its image and its quality.
  if (auto* jpeg = dynamic_cast<const TJPEGImage*>(source)) {
    image_ = jpeg->image_;
    CompressionQuality = jpeg->CompressionQuality;
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    // A bitmap passes on only its pixels, converted to RGB32, and the quality stays as it was.
    image_ = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Icons

namespace {

// These readers check no bounds of their own, so callers must have checked the size first.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}

[[noreturn]] void BadIcon(const char* why) {
  throw EInvalidGraphic(std::string("Icon image is not valid: ") + why);
}

QImage DecodeIconEntry(const std::string& entry) {
  // A PNG entry is recognised by its signature, and its decoded ARGB words are copied row by row.
  if (entry.size() >= 8 && entry.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    TMemoryStream s(entry);
    TPngPicture png;
    png.LoadFromStream(s);
    const TChunkIHDR* h = png.Header();
    QImage image(int(h->Width), int(h->Height), QImage::Format_ARGB32);
    if (image.isNull()) BadIcon("out of memory");
    for (uint32_t y = 0; y < h->Height; ++y)
      std::memcpy(image.scanLine(int(y)), h->Argb.data() + size_t(y) * h->Width,
                  size_t(h->Width) * 4);
    return image;
  }
  // A device-independent bitmap whose height counts the colour rows and the mask rows.
  if (entry.size() < 40) BadIcon("entry too short");
  const uint32_t headerSize = Le32(entry, 0);
  if (headerSize < 40 || headerSize > entry.size()) BadIcon("bad entry header");
  const int64_t width = int32_t(Le32(entry, 4));
  // The stored height covers colour and mask rows together, so it is halved: 64 becomes 32.
  const int64_t doubled = int32_t(Le32(entry, 8));
  const uint16_t bpp = Le16(entry, 14);
  const uint32_t colorsUsed = Le32(entry, 32);
  if (width <= 0 || doubled <= 1 || bpp == 0 || bpp > 32) BadIcon("bad entry size");
  const int64_t height = doubled / 2;
  // Depths up to 8 bits carry 4 palette bytes per entry, so 4 bits with colorsUsed 0 gives 16
  // entries and 64 bytes.
  const uint64_t palette = bpp <= 8 ? uint64_t(colorsUsed == 0 ? 1u << bpp : colorsUsed) * 4 : 0;
  // A 14-byte bitmap file header goes in front of the entry, with "BM", the file size at 2 and the
  // pixel offset at 10.
  std::string file(14, '\0');
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file, 2, uint32_t(std::min<uint64_t>(14 + entry.size(), UINT32_MAX)));
  PutLe32(file, 10, uint32_t(std::min<uint64_t>(14 + headerSize + palette, UINT32_MAX)));
  std::string dib = entry;
  // The copy gets the halved height, so ReadBmp reads only the colour rows.
  PutLe32(dib, 8, uint32_t(int32_t(height)));
  file += dib;
  TMemoryStream s(file);
  TBmpImage bmp = ReadBmp(s);
  QImage image = bmp.Image.convertToFormat(QImage::Format_ARGB32);
  // When the bitmap has its own alpha, that alpha is kept and the mask is not applied.
  if (bmp.Alpha) return image;
  // The AND mask: a set bit is a transparent pixel. An icon without one is opaque.
  const uint64_t xorBytes = ((uint64_t(width) * bpp + 31) / 32) * 4 * uint64_t(height);
  // Mask rows use 1 bit per pixel and are padded the same way, so a width of 20 gives 4 bytes.
  const uint64_t maskRow = ((uint64_t(width) + 31) / 32) * 4;
  const uint64_t maskAt = headerSize + palette + xorBytes;
  // A mask that does not fit in the entry is ignored.
  if (maskAt + maskRow * uint64_t(height) > entry.size()) return image;
  for (int64_t y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const uint8_t*>(entry.data()) + maskAt + maskRow * uint64_t(y);
    // Rows are stored bottom-up, so mask row y belongs to image row height - 1 - y.
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(int(height - 1 - y)));
    for (int64_t x = 0; x < width; ++x)
      if ((row[x >> 3] >> (7 - (x & 7))) & 1) dst[x] = 0;
  }
  return image;
}

}  // namespace

void TIcon::LoadFromStream(TStream& stream) {
  const std::string bytes = stream.ReadRest();
  // The header holds reserved 0, type 1 or 2, then the entry count.
  if (bytes.size() < 6 || Le16(bytes, 0) != 0 || (Le16(bytes, 2) != 1 && Le16(bytes, 2) != 2))
    BadIcon("no icon header");
  const uint16_t count = Le16(bytes, 4);
  if (count == 0 || 6 + uint64_t(count) * 16 > bytes.size()) BadIcon("directory too short");
  // The largest image, and of two equal ones the deeper.
  size_t best = 0;
  uint64_t bestKey = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 6 + i * 16;
    // A stored 0 stands for 256.
    const uint64_t w = uint8_t(bytes[at]) == 0 ? 256 : uint8_t(bytes[at]);
    const uint64_t h = uint8_t(bytes[at + 1]) == 0 ? 256 : uint8_t(bytes[at + 1]);
    // Area sits in the high bits and the bit count, capped at 255, in the low eight, so 32x32 at
    // 32 bits gives 1024 << 8 | 32; on equal keys the first entry wins.
    const uint64_t key = (w * h) << 8 | std::min<uint16_t>(Le16(bytes, at + 6), 255);
    if (key > bestKey) {
      bestKey = key;
      best = i;
    }
  }
  const size_t at = 6 + best * 16;
  const uint64_t size = Le32(bytes, at + 8), offset = Le32(bytes, at + 12);
  // Checking the offset first and then the size against what remains keeps the sum from
  // overflowing.
  if (offset > bytes.size() || size > bytes.size() - offset) BadIcon("entry outside the file");
  QImage image = DecodeIconEntry(bytes.substr(size_t(offset), size_t(size)));
  image_ = std::move(image);
  // The whole file is kept, so SaveToStream writes every entry back unchanged.
  bytes_ = bytes;
  Changed();
}

void TIcon::SaveToStream(TStream& stream) const { stream.WriteString(bytes_); }

void TIcon::Assign(const TPersistent* source) {
  if (auto* icon = dynamic_cast<const TIcon*>(source)) {
    image_ = icon->image_;
    bytes_ = icon->bytes_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Metafiles

void TMetafile::LoadFromStream(TStream&) { throw EInvalidGraphic("Metafiles are not supported"); }

}  // namespace kv::imaging
