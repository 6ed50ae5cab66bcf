// PNG decoding and encoding beside libpng and libspng, from the same bytes in the same run.
// The images are made at start (1024 x 1024, smooth and noisy) and written by libpng at zlib
// level 6 with its default filter rule; every decoder turns them into 32-bit rows with alpha.
// Encoding writes the same pixels at level 6 with the same filter rule (none for palettes,
// else the least sum of absolute differences) in ours and in libpng; the sizes are printed.
// Each figure is the best of several passes, in milliseconds.
#include <png.h>
#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/ImagingTiming.h"
#include "bench/LibpngPeer.h"
#include "imaging/qt/Bmp32_Image.h"
#include "imaging/qt/PngPicture.h"

namespace {

using namespace kv::imaging;

// Every test image is square with this side, both in decoding and in encoding.
constexpr uint32_t kSide = 1024;
constexpr int kPasses = 7;

double BestMs(const std::function<void()>& pass) {
  return kv::imaging::bench::BestMs(kPasses, pass);
}

// One type serves both directions: writers append to data, and the reader copies from data
// starting at offset at, then advances at.
struct Io {
  std::string data;
  size_t at = 0;
};

// This is the libpng error handler. It exits the process, so it never returns control to libpng,
// and any libpng failure ends the whole run with status 1.
void Fail(png_structp, png_const_charp message) {
  std::fprintf(stderr, "libpng: %s\n", message);
  std::exit(1);
}

void AppendToIo(png_structp p, png_bytep d, png_size_t n) {
  static_cast<Io*>(png_get_io_ptr(p))->data.append(reinterpret_cast<char*>(d), n);
}

// The argument is a PNG colour type. 0 (grey) and 3 (palette) give 1 channel, 4 (grey with alpha)
// gives 2, 2 (RGB) gives 3, and any other value, which here is 6 (RGBA), gives 4.
int Channels(int type) { return type == 0 || type == 3 ? 1 : type == 4 ? 2 : type == 2 ? 3 : 4; }

// Samples of one image: smooth gradients or noise.
std::vector<uint8_t> MakeSamples(int type, int depth, bool noisy, uint32_t seed) {
  // The row length is in bytes. For example, RGBA at depth 16 gives 1024 * 4 * 16 / 8 = 8192.
  const size_t rowBytes = size_t(kSide) * size_t(Channels(type)) * size_t(depth) / 8;
  std::vector<uint8_t> s(rowBytes * kSide);
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < kSide; ++y)
    for (size_t i = 0; i < rowBytes; ++i) {
      // x is the pixel index, found by dividing by the bytes per pixel; for RGB8, byte 7 lies in
      // pixel 2. c is the byte's position modulo the channel count; for RGB8, byte 7 gives 1.
      const size_t x = i / size_t(Channels(type) * depth / 8);
      const size_t c = i % size_t(Channels(type));
      // Smooth palette images use index (x/8 + y/8) % 256, giving 8 x 8 blocks. Other smooth
      // images mix x and y with per-channel weights; for RGB8 with x=2, c=1, y=10 the value is (4
      // + 20) / 4 = 6.
      s[y * rowBytes + i] =
          noisy ? uint8_t(rng())
                : uint8_t(type == 3 ? (x / 8 + y / 8) % 256 : (x * (c + 1) + y * (3 - c % 3)) / 4);
    }
  return s;
}

// For colour type 3, a fixed palette of 256 entries is set. In all cases the samples are written
// at zlib level 6.
std::string LibpngWrite(const uint8_t* samples, int type, int depth, int interlace) {
  Io io;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &io, AppendToIo, nullptr);
  png_set_IHDR(png, info, kSide, kSide, depth, type, interlace, 0, 0);
  png_set_compression_level(png, 6);
  std::vector<png_color> pal(256);
  if (type == 3) {
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    png_set_PLTE(png, info, pal.data(), 256);
  }
  png_write_info(png, info);
  const size_t rowBytes = size_t(kSide) * size_t(Channels(type)) * size_t(depth) / 8;
  // This returns 7 for Adam7 and 1 otherwise. Every pass is fed all the rows, and libpng picks out
  // the pixels belonging to each pass.
  const int passes = png_set_interlace_handling(png);
  for (int p = 0; p < passes; ++p)
    for (uint32_t y = 0; y < kSide; ++y) png_write_row(png, samples + rowBytes * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return io.data;
}

void LibpngDecode(const std::string& bytes, std::vector<uint32_t>& out) {
  // Io holds its own std::string, so this copies the file into io.data before decoding.
  Io io{bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
  png_infop info = png_create_info_struct(png);
  // The lambda captures nothing, so it converts to the plain function pointer libpng expects.
  png_set_read_fn(png, &io, [](png_structp p, png_bytep d, png_size_t n) {
    auto* s = static_cast<Io*>(png_get_io_ptr(p));
    std::memcpy(d, s->data.data() + s->at, n);
    s->at += n;
  });
  kv::bench::ReadInfoAsBgra(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  out.resize(size_t(w) * h);
  // The row pointers point into out, so each row is w 32-bit pixels starting at y * w.
  std::vector<png_bytep> rows(h);
  for (uint32_t y = 0; y < h; ++y)
    rows[y] = reinterpret_cast<png_bytep>(out.data() + size_t(y) * w);
  png_read_image(png, rows.data());
  // With no info struct given, the chunks after the image data are read but not kept.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void SpngDecode(const std::string& bytes, std::vector<uint8_t>& out) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  size_t size = 0;
  // This asks for the byte count of the RGBA8 output, which is 1024 * 1024 * 4 for these images.
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  out.resize(size);
  // SPNG_DECODE_TRNS applies any tRNS transparency to alpha, so every decoder yields 32-bit pixels
  // with alpha.
  if (spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    std::fprintf(stderr, "libspng failed\n");
    std::exit(1);
  }
  spng_ctx_free(ctx);
}

std::string LibpngEncodeArgb(const std::vector<uint32_t>& argb, bool alpha) {
  Io io;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &io, AppendToIo, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, alpha ? 6 : 2, 0, 0, 0);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  // The same input as ours: 32-bit pixels, taken apart by the library.
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (uint32_t y = 0; y < kSide; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(argb.data() + size_t(y) * kSide));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return io.data;
}

}  // namespace

int main() {
  // type is the PNG colour type, depth is bits per sample, and interlace is 0 for none or 1 for
  // Adam7.
  struct Case {
    const char* name;
    int type, depth, interlace;
    bool noisy;
  } cases[] = {
      {"grey8_smooth", 0, 8, 0, false},
      {"grey8_noisy", 0, 8, 0, true},
      {"rgb8_smooth", 2, 8, 0, false},
      {"rgb8_noisy", 2, 8, 0, true},
      {"palette8_smooth", 3, 8, 0, false},
      {"palette8_noisy", 3, 8, 0, true},
      {"greyalpha8_smooth", 4, 8, 0, false},
      {"greyalpha8_noisy", 4, 8, 0, true},
      {"rgba8_smooth", 6, 8, 0, false},
      {"rgba8_noisy", 6, 8, 0, true},
      {"rgb16_smooth", 2, 16, 0, false},
      {"rgba16_smooth", 6, 16, 0, false},
      {"rgba8_smooth_interlaced", 6, 8, 1, false},
  };
  double oursTotal = 0, libpngTotal = 0, spngTotal = 0;
  std::printf("%-26s %9s %10s %10s %10s\n", "decode", "bytes", "ours ms", "libpng ms", "spng ms");
  uint32_t seed = 1;
  // Slot 0 receives the decoded rgba8_smooth picture and slot 1 rgba8_noisy. These are the only
  // cases that pass the test further down.
  std::vector<TPngPicture> decodedForEncode(2);
  for (const Case& c : cases) {
    const std::vector<uint8_t> samples = MakeSamples(c.type, c.depth, c.noisy, seed++);
    const std::string file = LibpngWrite(samples.data(), c.type, c.depth, c.interlace);
    std::vector<uint32_t> reference;
    std::vector<uint8_t> spngOut;
    TPngPicture picture;
    // The stream is made inside the timed pass, so each pass reads from the start of the file.
    const double ours = BestMs([&] {
      kv::TMemoryStream s(file);
      picture.LoadFromStream(s);
    });
    const double lib = BestMs([&] { LibpngDecode(file, reference); });
    const double sp = BestMs([&] { SpngDecode(file, spngOut); });
    // The comparison covers reference.size() pixels, taken from libpng's last decode pass.
    if (!std::equal(reference.begin(), reference.end(), picture.Header()->Argb.begin())) {
      std::fprintf(stderr, "%s: our pixels differ from libpng's\n", c.name);
      return 1;
    }
    std::printf("%-26s %9zu %10.2f %10.2f %10.2f\n", c.name, file.size(), ours, lib, sp);
    std::printf("RESULT png_decode_%s_vs_libpng: ours %.2f ms; libpng %.2f ms; ratio %.2f\n",
                c.name, ours, lib, ours / lib);
    std::printf("RESULT png_decode_%s_vs_libspng: ours %.2f ms; libspng %.2f ms; ratio %.2f\n",
                c.name, ours, sp, ours / sp);
    oursTotal += ours;
    libpngTotal += lib;
    spngTotal += sp;
    if (c.type == 6 && c.depth == 8 && !c.interlace)
      decodedForEncode[c.noisy ? 1 : 0].Assign(&picture);
  }

  std::printf("\n%-26s %9s %9s %10s %10s\n", "encode", "ours B", "libpng B", "ours ms",
              "libpng ms");
  double encOurs = 0, encLib = 0;
  // Rows come out in the order rgba8_smooth, rgba8_noisy, rgb8_smooth, rgb8_noisy.
  for (int alpha = 1; alpha >= 0; --alpha)
    for (int k = 0; k < 2; ++k) {
      const auto& held = decodedForEncode[size_t(k)].Header()->Argb;
      std::vector<uint32_t> argb(held.begin(), held.end());
      if (!alpha)
        for (uint32_t& p : argb) p |= 0xFF000000u;
      TBitmap32 bitmap;
      bitmap.SetSize(int(kSide), int(kSide));
      std::memcpy(bitmap.Bits(), argb.data(), argb.size() * 4);
      std::string ours, theirs;
      // The picture's own road: from a 32-bit bitmap to a file.
      const double o = BestMs([&] {
        TPngPicture p;
        p.Assign(&bitmap);
        kv::TMemoryStream out;
        p.SaveToStream(out);
        ours = std::string(out.View());
      });
      const double l = BestMs([&] { theirs = LibpngEncodeArgb(argb, alpha != 0); });
      const std::string name = std::string(alpha ? "rgba8_" : "rgb8_") + (k ? "noisy" : "smooth");
      std::printf("%-26s %9zu %9zu %10.2f %10.2f\n", name.c_str(), ours.size(), theirs.size(), o,
                  l);
      std::printf("RESULT png_encode_%s_vs_libpng: ours %.2f ms; libpng %.2f ms; ratio %.2f\n",
                  name.c_str(), o, l, o / l);
      encOurs += o;
      encLib += l;
    }
  // These totals add up the decode times of all thirteen cases.
  std::printf("RESULT png_decode_vs_libspng: ours %.2f ms; libspng %.2f ms; ratio %.2f\n",
              oursTotal, spngTotal, oursTotal / spngTotal);
  std::printf("RESULT png_encode_vs_libpng: ours %.2f ms; libpng %.2f ms; ratio %.2f\n", encOurs,
              encLib, encOurs / encLib);
  std::printf("RESULT png_decode_vs_libpng: ours %.2f ms; libpng %.2f ms; ratio %.2f\n", oursTotal,
              libpngTotal, oursTotal / libpngTotal);
  return 0;
}
