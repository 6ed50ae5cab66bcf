// TIFF strip decoding beside libtiff, from the same bytes in the same run. The files are written
// by libtiff at start: a 4096 x 4096 RGB picture (smooth, with some noise) in strips of 16 rows,
// uncompressed, PackBits, and deflate with horizontal differencing; and a 1728 x 2200 fax page of
// text-like marks as group 3 (one-dimensional). Ours loads each file into a bitmap (24-bit
// B, G, R rows; the fax page 1-bit rows); libtiff reads every strip with TIFFReadEncodedStrip
// and swaps red and blue into the same kind of rows (the fax page needs no swap). The rows are
// compared before timing. Each figure is the best of several passes, in milliseconds. Ours and
// libtiff both inflate whole strips with libdeflate; the deflate file is also decoded by a bare
// program over zlib's streaming inflate, for scale.
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/ImagingTiming.h"
#include "imaging/qt/TiffGraphic.h"

namespace {

using namespace kv::imaging;

constexpr int kPasses = 5;

// libtiff reads the same bytes in place, as ours reads its memory stream.
struct TMemory {
  const std::string& data;
  toff_t at = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t size) {
  auto* m = static_cast<TMemory*>(h);
  const toff_t n =
      std::min<toff_t>(toff_t(size), m->data.size() > m->at ? m->data.size() - m->at : 0);
  std::memcpy(buf, m->data.data() + m->at, n);
  m->at += n;
  return tsize_t(n);
}
tsize_t MemWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TMemory*>(h);
  m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : m->data.size() + off;
  return m->at;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<TMemory*>(h)->data.size(); }
int MemMap(thandle_t h, tdata_t* base, toff_t* size) {
  auto* m = static_cast<TMemory*>(h);
  *base = const_cast<char*>(m->data.data());
  *size = m->data.size();
  return 1;
}
void MemUnmap(thandle_t, tdata_t, toff_t) {}

std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// A file written by libtiff: rows of `bytesPerRow`, strips of `rowsPerStrip`.
std::string Write(const std::vector<uint8_t>& rows, uint32_t w, uint32_t h, int spp, int bps,
                  int photometric, int compression, int predictor, uint32_t rowsPerStrip) {
  const std::string path = "/tmp/kv_bench_" + std::to_string(compression) + ".tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
  if (compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(t, TIFFTAG_ZIPQUALITY, 6);
  const size_t rowBytes = (size_t(w) * spp * bps + 7) / 8;
  for (uint32_t y = 0; y < h; ++y)
    TIFFWriteScanline(t, const_cast<uint8_t*>(rows.data() + y * rowBytes), y, 0);
  TIFFClose(t);
  std::string bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

// libtiff's road: every strip, then red and blue swapped into 24-bit rows.
void LibtiffDecode(const std::string& file, bool swap, std::vector<uint8_t>& out) {
  TMemory m{file, 0};
  TIFF* t = TIFFClientOpen("mem", "rm", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                           MemUnmap);
  const tstrip_t strips = TIFFNumberOfStrips(t);
  const tmsize_t stripSize = TIFFStripSize(t);
  out.resize(size_t(stripSize) * strips);
  tmsize_t at = 0;
  for (tstrip_t s = 0; s < strips; ++s) {
    const tmsize_t n = TIFFReadEncodedStrip(t, s, out.data() + at, stripSize);
    if (n > 0) at += n;
  }
  out.resize(size_t(at));
  if (swap)
    for (size_t i = 0; i + 2 < out.size(); i += 3) std::swap(out[i], out[i + 2]);
  TIFFClose(t);
}

// The deflate strips as zlib's inflate gives them: each strip's raw bytes taken out by libtiff
// once, then per pass inflated with zlib, the differencing undone and red and blue swapped.
// libtiff itself inflates with a faster library of its own; this is the floor on zlib.
struct TRawStrips {
  std::vector<std::string> strips;
  size_t stripSize = 0, rowBytes = 0;
};

TRawStrips RawStrips(const std::string& file) {
  TMemory m{file, 0};
  TIFF* t = TIFFClientOpen("mem", "rm", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                           MemUnmap);
  TRawStrips r;
  r.stripSize = size_t(TIFFStripSize(t));
  r.rowBytes = size_t(TIFFScanlineSize(t));
  const uint64_t* counts = nullptr;
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    std::string bytes(size_t(counts[s]), '\0');
    TIFFReadRawStrip(t, s, bytes.data(), tmsize_t(bytes.size()));
    r.strips.push_back(std::move(bytes));
  }
  TIFFClose(t);
  return r;
}

void ZlibDecode(const TRawStrips& r, std::vector<uint8_t>& out) {
  out.resize(r.stripSize * r.strips.size());
  size_t at = 0;
  for (const std::string& strip : r.strips) {
    uLongf size = uLongf(r.stripSize);
    uncompress(out.data() + at, &size, reinterpret_cast<const Bytef*>(strip.data()),
               uLong(strip.size()));
    for (size_t row = at; row < at + size; row += r.rowBytes) {
      uint8_t* p = out.data() + row;
      for (size_t i = 3; i < r.rowBytes; ++i) p[i] = uint8_t(p[i] + p[i - 3]);
      for (size_t i = 0; i + 2 < r.rowBytes; i += 3) std::swap(p[i], p[i + 2]);
    }
    at += size;
  }
  out.resize(at);
}

bool SameRows(const TTIFFGraphic& ours, const std::vector<uint8_t>& theirs, size_t rowBytes) {
  for (int y = 0; y < ours.Height(); ++y)
    if (std::memcmp(ours.ScanLine(y), theirs.data() + size_t(y) * rowBytes, rowBytes) != 0)
      return false;
  return true;
}

}  // namespace

int main() {
  TIFFSetWarningHandler(nullptr);
  // The colour picture: gradients with a little noise, so that the compressors have work.
  constexpr uint32_t kSide = 4096;
  std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
  std::mt19937 random(7);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = rgb.data() + (size_t(y) * kSide + x) * 3;
      const uint32_t noise = random() & 7;
      p[0] = uint8_t((x >> 4) + noise);
      p[1] = uint8_t((y >> 4) + noise);
      p[2] = uint8_t(((x + y) >> 5) ^ noise);
    }
  // The fax page: lines of "words" (black boxes with gaps) on white.
  constexpr uint32_t kFaxW = 1728, kFaxH = 2200;
  const size_t faxRow = kFaxW / 8;
  std::vector<uint8_t> fax(faxRow * kFaxH, 0);  // min-is-white: 0 is white
  for (uint32_t line = 100; line + 30 < kFaxH - 100; line += 40)
    for (uint32_t x = 100; x < kFaxW - 100;) {
      const uint32_t word = 20 + random() % 80;
      for (uint32_t y = line; y < line + 24; ++y)
        for (uint32_t i = x; i < std::min(x + word, kFaxW - 100); ++i)
          if ((random() & 3) != 0) fax[y * faxRow + i / 8] |= uint8_t(0x80 >> (i % 8));
      x += word + 10 + random() % 20;
    }

  struct Case {
    const char* name;
    std::string file;
    bool colour;
  } cases[] = {
      {"raw", Write(rgb, kSide, kSide, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, 16), true},
      {"packbits", Write(rgb, kSide, kSide, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, 0, 16),
       true},
      {"deflate", Write(rgb, kSide, kSide, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 2, 16),
       true},
      {"fax",
       Write(fax, kFaxW, kFaxH, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 0, kFaxH),
       false},
  };
  std::printf("%-10s %11s %10s %11s\n", "file", "bytes", "ours ms", "libtiff ms");
  std::vector<std::string> results;
  for (const Case& c : cases) {
    TTIFFGraphic ours;
    std::vector<uint8_t> theirs;
    // The bytes are put in the stream once; each pass reads them from the start.
    kv::TMemoryStream stream(c.file);
    auto load = [&] {
      stream.SetPosition(0);
      ours.LoadFromStream(stream);
    };
    load();
    LibtiffDecode(c.file, c.colour, theirs);
    const size_t rowBytes = c.colour ? size_t(kSide) * 3 : faxRow;
    if (!SameRows(ours, theirs, rowBytes)) {
      std::fprintf(stderr, "%s: our rows differ from libtiff's\n", c.name);
      return 1;
    }
    const double o = bench::BestMs(kPasses, load);
    const double l = bench::BestMs(kPasses, [&] { LibtiffDecode(c.file, c.colour, theirs); });
    std::printf("%-10s %11zu %10.2f %11.2f\n", c.name, c.file.size(), o, l);
    char line[200];
    std::snprintf(line, sizeof line,
                  "RESULT tiff_decode_%s: ours %.2f ms; libtiff %.2f ms; ratio %.2f", c.name, o, l,
                  o / l);
    results.push_back(line);
    if (std::string(c.name) == "deflate") {
      const TRawStrips raw = RawStrips(c.file);
      std::vector<uint8_t> zlibRows;
      ZlibDecode(raw, zlibRows);
      if (!SameRows(ours, zlibRows, rowBytes)) {
        std::fprintf(stderr, "deflate: our rows differ from zlib's\n");
        return 1;
      }
      const double z = bench::BestMs(kPasses, [&] { ZlibDecode(raw, zlibRows); });
      std::printf("%-10s %11s %10.2f %11.2f (zlib)\n", "", "", o, z);
      std::snprintf(line, sizeof line,
                    "RESULT tiff_decode_deflate_zlib: ours %.2f ms; zlib %.2f ms; ratio %.2f", o, z,
                    o / z);
      results.push_back(line);
    }
  }
  for (const std::string& r : results) std::printf("%s\n", r.c_str());
  return 0;
}
