// The peak memory of reading an 8192 x 8192 RGBA PNG (the largest picture the readers take)
// into 32-bit pixels: the image library's PNG reader beside libpng reading the same file row by
// row into rows of the same size. Each reading runs in a process of its own, started afresh, so
// that its peak resident size is its own; both read the file from disk through a file stream,
// so that the file's bytes are not in the figure. A baseline process brings in the same code and
// has our reader refuse a file of eight bytes; the memory a reading takes beyond it is set
// beside the picture's pixels (width x height x 4 bytes) and beside libpng's. The picture is
// smooth with a little noise, so that its compressed data is a small part of the figures. The
// time of each reading (one pass) is printed beside libpng's as well. The PNG picture, which
// keeps the samples as stored (to write them again) beside the pixels it draws, is measured too,
// for scale.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/FreshProcess.h"
#include "bench/LibpngPeer.h"
#include "imaging/formats/PngReader.h"
#include "imaging/png/PngDocument.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

using kv::bench::Measure;
using kv::bench::Spawn;

using namespace kv::imaging;

constexpr uint32_t kSide = 8192;
constexpr double kPixelMb = double(kSide) * kSide * 4 / (1024.0 * 1024.0);

void Quiet(png_structp, png_const_charp) {}

// libpng: every row, as 32-bit B, G, R, A pixels, into one buffer of the picture's size.
bool Libpng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
  png_infop info = png_create_info_struct(png);
  std::vector<uint32_t> pixels;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    kv::bench::ReadInfoAsBgra(png, info);
    const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    pixels.resize(w * h);
    for (size_t y = 0; y < h; ++y) rows.push_back(reinterpret_cast<png_bytep>(&pixels[y * w]));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok && pixels.size() == size_t(kSide) * kSide;
}

bool Ours(const std::string& path) {
  kv::TFileStream stream(path, kv::FileMode::OpenRead);
  TPNGReader reader;
  kv::TPixelBuffer pixels;
  reader.Decode(stream, pixels);
  return pixels.Width() == int(kSide) && pixels.PixelFormat() == kv::pf32bit;
}

bool Picture(const std::string& path) {
  kv::TFileStream stream(path, kv::FileMode::OpenRead);
  TPngDocument png;
  png.LoadFromStream(stream);
  return png.Width() == int(kSide);
}

const std::map<std::string, std::function<bool(const std::string&)>>& Works() {
  static const std::map<std::string, std::function<bool(const std::string&)>> works = {
      {"ours", Ours}, {"libpng", Libpng}, {"picture", Picture}};
  return works;
}

// The child's side: one reading and its time.
int MeasureInThisProcess(const std::string& name, const std::string& path) {
  const auto it = Works().find(name);
  if (it == Works().end()) return 1;
  const auto t0 = std::chrono::steady_clock::now();
  bool ok = false;
  try {
    ok = it->second(path);
  } catch (const kv::Exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.Message().c_str());
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!ok) return 1;
  std::printf("%.3f\n", ms);
  return 0;
}

// The baseline: our reader refusing the file's first eight bytes.
int Baseline(const std::string& head) {
  try {
    Ours(head);
  } catch (const kv::Exception&) {
  }
  std::printf("0\n");
  return 0;
}

void Write(png_structp p, png_bytep d, png_size_t n) {
  std::fwrite(d, 1, n, static_cast<FILE*>(png_get_io_ptr(p)));
}
void Flush(png_structp) {}

// Writes the picture with libpng (level 6, its default filters) and its first eight bytes.
int Generate(const std::string& path, const std::string& head) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) return 1;
  png_set_write_fn(png, file, Write, Flush);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, 0, 0, 0);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  std::mt19937 rng(11);
  std::vector<uint8_t> row(size_t(kSide) * 4);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &row[size_t(x) * 4];
      p[0] = uint8_t(x / 32 + (rng() & 3));
      p[1] = uint8_t(y / 32);
      p[2] = uint8_t((x + y) / 64);
      p[3] = uint8_t(255 - x / 64);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  std::ifstream in(path, std::ios::binary);
  char bytes[8] = {};
  in.read(bytes, 8);
  std::ofstream(head, std::ios::binary).write(bytes, 8);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--measure") {
    if (std::string(argv[2]) == "base") return Baseline(argv[4]);
    return MeasureInThisProcess(argv[2], argv[3]);
  }
  if (argc == 4 && std::string(argv[1]) == "--generate") return Generate(argv[2], argv[3]);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_bench_png_peak";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "big.png").string(), head = (dir / "head.png").string();
  if (Spawn({"--generate", path, head}).ms < 0) return 1;
  auto measure = [&](const char* work) { return Spawn({"--measure", work, path, head}); };
  const Measure base = measure("base"), ours = measure("ours"), libpng = measure("libpng"),
                picture = measure("picture");
  std::filesystem::remove_all(dir);
  if (base.peakMb < 0 || ours.peakMb < 0 || libpng.peakMb < 0 || picture.peakMb < 0) {
    std::fprintf(stderr, "a reading failed\n");
    return 1;
  }
  const double oursMb = ours.peakMb - base.peakMb, libpngMb = libpng.peakMb - base.peakMb;
  const double pictureMb = picture.peakMb - base.peakMb;
  std::printf(
      "8192 x 8192 RGBA, %.0f MB of pixels: reader %.1f MB (%.2f x) in %.0f ms, "
      "libpng %.1f MB (%.2f x) in %.0f ms; picture %.1f MB (%.2f x) in %.0f ms\n",
      kPixelMb, oursMb, oursMb / kPixelMb, ours.ms, libpngMb, libpngMb / kPixelMb, libpng.ms,
      pictureMb, pictureMb / kPixelMb, picture.ms);
  std::printf("RESULT png_read_8192_peak_memory: ours %.1f MB; libpng %.1f MB; ratio %.2f\n",
              oursMb, libpngMb, oursMb / libpngMb);
  std::printf(
      "RESULT png_read_8192_peak_per_pixel_bytes: ours %.1f MB; pixels %.1f MB; ratio "
      "%.2f\n",
      oursMb, kPixelMb, oursMb / kPixelMb);
  std::printf("RESULT png_read_8192_time: ours %.0f ms; libpng %.0f ms; ratio %.2f\n", ours.ms,
              libpng.ms, ours.ms / libpng.ms);
  return 0;
}
