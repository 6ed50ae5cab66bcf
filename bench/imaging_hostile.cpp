// Hostile pictures: small files that claim much. Each reading runs in a process of its own,
// started afresh (so that its peak resident size is its own, not its parent's): the file is
// read into memory, a stream is made over it and handed to a reader. A baseline process does the
// same but has the reader refuse the file's first eight bytes (which brings in its code and its
// error path); the memory a reading takes beyond that is what the file's content costs. Each
// file's line gives its size, that memory and the time; its RESULT lines set the memory beside
// the file's size (in KB, so the ratio is the cost in multiples of the file) and the time beside
// libpng's reading of the same PNG (for the Targa and PCX files, beside our PNG reader refusing
// a PNG that claims the same picture with as little data).
//   - 2,000 zTXt chunks that inflate to 1 MB each (a 2 MB file);
//   - 10 MB of tiny tEXt chunks;
//   - the properties of a 2048 x 2048 picture (only its header needs reading);
//   - a run-length Targa of 22 bytes and a run-length PCX of 130 bytes claiming 8192 x 8192.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/FreshProcess.h"
#include "imaging/formats/PcxReader.h"
#include "imaging/formats/PngReader.h"
#include "imaging/formats/TargaReader.h"
#include "platform/ByteWriter.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

using kv::bench::Measure;
using kv::bench::Spawn;

using namespace kv::imaging;

std::string Be32(uint32_t v) {
  kv::TByteWriter w;
  w.U32BE(v);
  return w.Take();
}

std::string Chunk(const std::string& type, const std::string& data) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
  return Be32(uint32_t(data.size())) + type + data + Be32(uint32_t(crc));
}

std::string Deflated(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 9);
  out.resize(size);
  return out;
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// A w x h RGB picture with `extra` chunks before its data.
std::string Png(uint32_t w, uint32_t h, const std::string& extra, bool noisy) {
  std::string raw;
  std::mt19937 rng(7);
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back('\0');
    for (uint32_t x = 0; x < 3 * w; ++x) raw.push_back(char(noisy ? rng() : x + y));
  }
  const std::string ihdr = Be32(w) + Be32(h) + std::string("\x08\x02\x00\x00\x00", 5);
  return kSignature + Chunk("IHDR", ihdr) + extra + Chunk("IDAT", Deflated(raw)) +
         Chunk("IEND", "");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Measure Spawn(const std::string& a, const std::string& b) { return Spawn({a, b}); }
Measure Spawn(const std::string& work, const std::string& mode, const std::string& path) {
  return Spawn({"--measure", work, mode, path});
}

// Our reader on the file's stream: a decoding, or the properties alone; a refusal is an answer
// too.
template <class Reader>
void Ours(kv::TStream& in, bool propertiesOnly = false) {
  Reader reader;
  kv::TPixelBuffer pixels;
  try {
    if (propertiesOnly)
      reader.ReadImageProperties(in, 0);
    else
      reader.Decode(in, pixels);
  } catch (const kv::Exception&) {
  }
}

struct Io {
  const std::string* data;
  size_t at = 0;
};

void ReadFromIo(png_structp p, png_bytep d, png_size_t n) {
  Io* io = static_cast<Io*>(png_get_io_ptr(p));
  if (n > io->data->size() - io->at) png_error(p, "end of data");
  std::memcpy(d, io->data->data() + io->at, n);
  io->at += n;
}

void Quiet(png_structp, png_const_charp) {}

// libpng with its default limits: the header alone, or every row and the chunks after them.
void Libpng(const std::string& file, bool headerOnly = false) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  if (setjmp(png_jmpbuf(png)) == 0) {
    Io io{&file};
    png_set_read_fn(png, &io, ReadFromIo);
    png_read_info(png, info);
    if (!headerOnly) {
      const size_t rowBytes = png_get_rowbytes(png, info), h = png_get_image_height(png, info);
      rows.resize(rowBytes * h);
      for (size_t y = 0; y < h; ++y) pointers.push_back(rows.data() + y * rowBytes);
      png_read_image(png, pointers.data());
      png_read_end(png, info);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
}

// A reading of a file, held in memory and in a stream over it.
using TWork = std::function<void(const std::string& file, kv::TStream& stream)>;

const std::map<std::string, TWork>& Works() {
  static const std::map<std::string, TWork> works = {
      {"png", [](const std::string&, kv::TStream& s) { Ours<TPNGReader>(s); }},
      {"png_properties", [](const std::string&, kv::TStream& s) { Ours<TPNGReader>(s, true); }},
      {"targa", [](const std::string&, kv::TStream& s) { Ours<TTargaReader>(s); }},
      {"pcx", [](const std::string&, kv::TStream& s) { Ours<TPCXReader>(s); }},
      {"libpng", [](const std::string& f, kv::TStream&) { Libpng(f); }},
      {"libpng_header", [](const std::string& f, kv::TStream&) { Libpng(f, true); }},
  };
  return works;
}

// The child's side: the file read into memory and a stream made over it, then the work (the
// best time of up to three passes, one when a pass takes more than a second), or the baseline.
int MeasureInThisProcess(const std::string& name, const std::string& mode,
                         const std::string& path) {
  const auto it = Works().find(name);
  if (it == Works().end()) return 1;
  const std::string file = ReadFile(path);
  kv::TMemoryStream stream(file);
  if (mode == "base") {
    const std::string head = file.substr(0, 8);
    kv::TMemoryStream headStream(head);
    it->second(head, headStream);
    std::printf("0\n");
    return 0;
  }
  double best = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    stream.SetPosition(0);
    const auto t0 = std::chrono::steady_clock::now();
    it->second(file, stream);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ms);
    if (ms > 1000) break;
  }
  std::printf("%.6f\n", best);
  return 0;
}

void Report(const char* name, const char* what, const std::string& path, const char* ours,
            const char* peer, const char* theirs, const std::string& theirFile) {
  const double fileBytes = double(std::filesystem::file_size(path));
  const Measure base = Spawn(ours, "base", path);
  const Measure mine = Spawn(ours, "run", path), other = Spawn(theirs, "run", theirFile);
  const double used = std::max(mine.peakMb - base.peakMb, 0.0);
  const double otherUsed = std::max(other.peakMb - base.peakMb, 0.0);
  std::printf("%-34s %9.0f bytes   ours %8.1f MB %9.3f ms   %s %6.1f MB %9.3f ms\n", what,
              fileBytes, used, mine.ms, peer, otherUsed, other.ms);
  const double fileKb = fileBytes / 1024.0, usedKb = used * 1024.0;
  std::printf("RESULT hostile_%s_memory: ours %.0f KB; input %.2f KB; ratio %.1f\n", name, usedKb,
              fileKb, usedKb / fileKb);
  std::printf("RESULT hostile_%s_time: ours %.3f ms; %s %.3f ms; ratio %.2f\n", name, mine.ms, peer,
              other.ms, mine.ms / std::max(other.ms, 0.001));
}

// Writes the files into `dir` (in a process of its own, so that the measuring process never
// holds them: a process started from it inherits its peak).
int Generate(const std::filesystem::path& dir) {
  auto save = [&](const char* name, const std::string& bytes) {
    std::ofstream((dir / name).string(), std::ios::binary) << bytes;
  };
  // 2,000 zTXt chunks of a megabyte of zeros each.
  const std::string megabyte = Deflated(std::string(1 << 20, '\0'));
  std::string ztxt;
  for (int i = 0; i < 2000; ++i) ztxt += Chunk("zTXt", "Comment" + std::string(2, '\0') + megabyte);
  const std::string manyZtxt = Png(16, 16, ztxt, false);
  // 10 MB of tEXt chunks holding a one-letter keyword and no text.
  std::string tiny;
  const std::string one = Chunk("tEXt", std::string("k\0", 2));
  while (tiny.size() < (10u << 20)) tiny += one;
  const std::string manyText = Png(16, 16, tiny, false);
  // A picture of 2048 x 2048 noise, of which only the header is asked for.
  const std::string big = Png(2048, 2048, "", true);
  // Run-length files claiming 8192 x 8192 with one packet of data.
  std::string targa(18, '\0');
  targa[2] = 10;
  targa[12] = targa[14] = 0;
  targa[13] = targa[15] = 0x20;  // 8192
  targa[16] = 32;
  targa += std::string("\xFF\x01\x02\x03", 4);
  std::string pcx(128, '\0');
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = pcx[10] = char(0xFF);
  pcx[9] = pcx[11] = 0x1F;  // 8191
  pcx[65] = 3;
  pcx[66] = 0;
  pcx[67] = 0x20;  // 8192 bytes a line
  pcx += std::string("\xFF\x01", 2);
  // The peer of the Targa and PCX files: a PNG claiming 8192 x 8192 with its data cut short.
  const std::string shortPng =
      kSignature + Chunk("IHDR", Be32(8192) + Be32(8192) + std::string("\x08\x06\x00\x00\x00", 5)) +
      Chunk("IDAT", Deflated(std::string(64, '\0'))) + Chunk("IEND", "");

  save("short.png", shortPng);
  save("ztxt.png", manyZtxt);
  save("text.png", manyText);
  save("big.png", big);
  save("claim.tga", targa);
  save("claim.pcx", pcx);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--measure")
    return MeasureInThisProcess(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::string(argv[1]) == "--generate") return Generate(argv[2]);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "kv_bench_imaging_hostile";
  std::filesystem::create_directories(dir);
  if (Spawn("--generate", dir.string()).ms < 0) return 1;
  auto at = [&](const char* name) { return (dir / name).string(); };
  const std::string refusal = at("short.png");
  Report("png_ztxt", "PNG, 2000 zTXt of 1 MB each", at("ztxt.png"), "png", "libpng", "libpng",
         at("ztxt.png"));
  Report("png_tiny_text", "PNG, 10 MB of tiny tEXt", at("text.png"), "png", "libpng", "libpng",
         at("text.png"));
  Report("png_properties", "PNG properties of 2048 x 2048", at("big.png"), "png_properties",
         "libpng", "libpng_header", at("big.png"));
  Report("targa_rle_claim", "Targa RLE claiming 8192 x 8192", at("claim.tga"), "targa",
         "png_refusal", "png", refusal);
  Report("pcx_rle_claim", "PCX RLE claiming 8192 x 8192", at("claim.pcx"), "pcx", "png_refusal",
         "png", refusal);
  std::filesystem::remove_all(dir);
  return 0;
}
