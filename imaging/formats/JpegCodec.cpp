// JPEG over libjpeg.
#include "imaging/formats/JpegCodec.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <string>

namespace kv::imaging {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// call that started the work, which then raises the message as an exception.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

}  // namespace

void DecodeJpeg(TStream& stream, TPixelBuffer& pixels) {
  const int64_t start = stream.Position();
  const std::string bytes = stream.ReadRest();
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegSilence;
  // Everything the jump may leave behind is made before it is set; what changes after it lives
  // in memory, not in registers the jump would restore.
  TPixelBuffer image;
  volatile bool tooLarge = false;
  volatile size_t left = 0;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (uint64_t(info.image_width) * info.image_height > kMaxJpegPixels) {
    tooLarge = true;
  } else {
    info.out_color_space = JCS_EXT_BGRA;  // B, G, R and 255: the bytes of a pfDevice pixel
    jpeg_start_decompress(&info);
    try {
      image = TPixelBuffer(int(info.output_width), int(info.output_height), pfDevice);
    } catch (const EInvalidGraphic&) {
      tooLarge = true;
    }
    if (tooLarge || image.Empty()) {
      tooLarge = true;
      jpeg_abort_decompress(&info);
    } else {
      while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.ScanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      left = info.src->bytes_in_buffer;
    }
  }
  jpeg_destroy_decompress(&info);
  if (tooLarge) throw EInvalidGraphic("JPEG error: the image is too large");
  // One JPEG stream was read: whatever follows its end marker stays in the stream.
  stream.SetPosition(start + int64_t(bytes.size() - left));
  pixels = std::move(image);
}

void EncodeJpeg(const TPixelBuffer& pixels, int quality, TStream& stream) {
  if (pixels.Empty()) return;
  if (PixelFormatBits(pixels.PixelFormat()) != 32)
    throw EInvalidGraphic("JPEG files are written from 32-bit pixels");
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(out);
    throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(pixels.Width());
  info.image_height = JDIMENSION(pixels.Height());
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.ScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  stream.WriteString(bytes);
}

}  // namespace kv::imaging
