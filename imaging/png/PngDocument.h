// The PNG image: an image held as its ordered list of chunks, read from and written to PNG
// streams. The header chunk owns the decoded pixels (PngCodec.h). The picture class that draws
// it and carries it to and from bitmaps is imaging/qt/PngPicture.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/png/PngCodec.h"
#include "imaging/png/PngErrors.h"
#include "platform/ByteReader.h"
#include "platform/Object.h"
#include "platform/Streams.h"

namespace kv::imaging {

class TPngDocument;

// A growable array of pointers with an owner.
class TPNGPointerList : public TObject {
 public:
  explicit TPNGPointerList(TPngDocument* owner) : owner_(owner) {}
  TPngDocument* Owner() const { return owner_; }
  uint32_t Count() const { return uint32_t(items_.size()); }
  void Add(void* item) { items_.push_back(item); }
  // Null for an index out of range.
  void* Item(uint32_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  // Stores item at an index below Count().
  void Put(uint32_t index, void* item) { items_.at(index) = item; }
  // Removes the last entry equal to item (none when absent); returns it or null.
  void* Remove(void* item);
  // Grows with null entries or cuts the end off.
  void SetCount(uint32_t count) { items_.resize(count); }

 private:
  TPngDocument* owner_;
  std::vector<void*> items_;
};

class TChunk;

// The chunk list of one picture; it owns its chunks.
class TPNGList : public TPNGPointerList {
 public:
  using TPNGPointerList::TPNGPointerList;
  ~TPNGList() override { Clear(); }
  TPNGList(const TPNGList&) = delete;
  TPNGList& operator=(const TPNGList&) = delete;

  TChunk* Chunk(uint32_t index) const { return static_cast<TChunk*>(Item(index)); }
  // Frees every chunk and empties the list.
  void Clear();
  // The first chunk of class T (or derived from it), or null.
  template <class T>
  T* FindChunk() const;
  // The first chunk whose class is exactly the one named (e.g. "TChunkIDAT"), or null.
  TChunk* FindChunkOfClass(std::string_view className) const;
  void Swap(TPNGList& other);
};

// One chunk. Its type comes from the class name (the four characters after "TChunk"); a chunk
// of an unregistered type keeps the type it was read with.
class TChunk : public TObject {
 public:
  explicit TChunk(TPngDocument* owner) : owner_(owner) {}

  TPngDocument* Owner() const { return owner_; }
  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }
  uint32_t DataSize() const { return uint32_t(data_.size()); }

  virtual std::string GetChunkName() const;
  virtual void Assign(const TChunk* source);
  // Reads the chunk from `stream`, the chunk's own range of the file after its length and type
  // (already read): its `size` data bytes and its CRC. Nothing past them can be read: a read
  // that tries raises the reader's error (EPngUnexpectedEnd when the image reads its chunks).
  // The base reads the data and checks the CRC. False stops the chunk loop.
  virtual bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size);
  // Writes the whole chunk: length, type, data, CRC.
  virtual bool SaveToStream(TStream& stream);

 protected:
  TPngDocument* owner_;
  std::string data_;
  std::string type_;
};

template <class T>
T* TPNGList::FindChunk() const {
  for (uint32_t i = 0; i < Count(); ++i)
    if (auto* c = dynamic_cast<T*>(static_cast<TChunk*>(Item(i)))) return c;
  return nullptr;
}

class TChunkIHDR : public TChunk {
 public:
  using TChunk::TChunk;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 8;
  uint8_t ColorType = ctTrueColorAlpha;
  uint8_t CompressionMethod = 0;
  uint8_t FilterMethod = 0;
  uint8_t InterlaceMethod = 0;

  void Assign(const TChunk* source) override;
  bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) override;
  bool SaveToStream(TStream& stream) override;

  TPngHeaderData HeaderData() const;
  // The decoded samples, their straight-alpha ARGB rendition and the colours used for it.
  TPngPixels Pixels;
  TPngArgb Argb;
  TPngColorInfo Colors;
};

class TChunkIEND : public TChunk {
 public:
  using TChunk::TChunk;
};

// Written as the whole image, deflated again, in chunks of bounded size.
class TChunkIDAT : public TChunk {
 public:
  using TChunk::TChunk;
  static constexpr size_t kMaxChunkData = 1 << 16;
  bool SaveToStream(TStream& stream) override;
};

class TChunkPLTE : public TChunk {
 public:
  using TChunk::TChunk;
  uint32_t Count() const { return DataSize() / 3; }
};

class TChunktRNS : public TChunk {
 public:
  using TChunk::TChunk;
  // A two-bit grey image is written with four-bit samples; its transparent grey follows.
  bool SaveToStream(TStream& stream) override;
};

class TChunkgAMA : public TChunk {
 public:
  using TChunk::TChunk;
  uint32_t Gamma = 0;  // times 100000
  bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
};

class TChunkpHYs : public TChunk {
 public:
  using TChunk::TChunk;
  uint32_t PPUnitX = 0;
  uint32_t PPUnitY = 0;
  uint8_t UnitType = 0;
  bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
};

class TChunktIME : public TChunk {
 public:
  using TChunk::TChunk;
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
};

class TChunktEXt : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Keyword;
  std::string Text;
  bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
};

class TChunkzTXt : public TChunktEXt {
 public:
  using TChunktEXt::TChunktEXt;
  bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
};

// The chunk classes in registration order, and a new chunk for a type read from a stream
// (a plain TChunk when no registered class has that type).
using TChunkFactory = std::unique_ptr<TChunk> (*)(TPngDocument* owner);
struct TChunkClass {
  std::string Type;
  TChunkFactory Create;
};
const std::vector<TChunkClass>& RegisteredChunkClasses();
std::unique_ptr<TChunk> CreateChunk(std::string_view type, TPngDocument* owner);

// One PNG image as its chunks. Not copyable: Assign copies every chunk.
class TPngDocument {
 public:
  TPngDocument();
  ~TPngDocument();
  TPngDocument(const TPngDocument&) = delete;
  TPngDocument& operator=(const TPngDocument&) = delete;

  TPNGList& Chunks() { return chunks_; }
  const TPNGList& Chunks() const { return chunks_; }
  uint8_t InterlaceMethod() const { return interlaceMethod_; }
  void SetInterlaceMethod(uint8_t method) { interlaceMethod_ = method; }
  // The header chunk, or null for an empty image.
  TChunkIHDR* Header() const { return chunks_.FindChunk<TChunkIHDR>(); }

  int Width() const;
  int Height() const;
  // Whether some pixel may be less than opaque (an alpha channel or a transparent colour).
  bool HasAlpha() const;

  // Builds into a new chunk list and takes it only when the whole image has been read, so a
  // damaged stream leaves the image as it was. Chunks that are not needed to show the picture
  // are dropped past the limits of PngCodec.h: every text chunk from the first whose text would
  // carry the total past kPngMaxTextTotal, and every chunk once the list holds kPngMaxChunks,
  // except the image data, the end and the first chunk of each registered type (the header,
  // palette and transparency that decide the pixels among them).
  void LoadFromStream(TStream& stream);
  // The chunks before the image data, read as LoadFromStream reads them (and raising as it
  // does for what it reads), without the data: the image then holds a header without pixels.
  // For a file's properties, which do not need the pixels decoded.
  void LoadHeaderFromStream(TStream& stream);
  // For a reader whose picture is a store of its own, which then holds the one copy of it: reads
  // the image as LoadFromStream does, raising what it raises in the same order, but holds none
  // of its pixels and none of its image data. The IDAT chunks are checked against their CRC as
  // they pass, and read again from the stream, a piece at a time, as their rows are decoded into
  // `sink` (DecodePngArgbRows, PngCodec.h); `begin` is handed the image (its chunks, a header
  // without pixels, an IDAT chunk without data) before the first row. The stream must hold the
  // same bytes when they are read again. Damaged chunks leave the image as it was; damaged image
  // data leaves it holding its chunks.
  void DecodeRowsFromStream(TStream& stream, const std::function<void(const TPngDocument&)>& begin,
                            const TPngRowSink& sink);
  // Raises EPNGHeaderNotPresent for an empty image.
  void SaveToStream(TStream& stream) const;

  // Every chunk of source, copied.
  void Assign(const TPngDocument& source);
  // width x height straight-alpha ARGB pixels as colour type 6, or 2 (opaque) without alpha.
  void AssignArgb(const uint32_t* argb, uint32_t width, uint32_t height, bool alpha);
  // Empty: no chunk.
  void Clear();

 private:
  // Where the data of one IDAT chunk lies in the stream.
  struct TDataRange {
    uint64_t At = 0;
    uint32_t Size = 0;
  };
  // Reads the chunks into `list`: up to the end, or up to the image data when `header` is set.
  // Whether image data was met; `data` is then its first chunk (null when `header` is set),
  // which holds the image data joined, or none when `ranges` is given: the image data is then
  // only checked, and where it lies noted there.
  bool ReadChunks(TStream& stream, TPNGList& list, bool header, TChunkIDAT*& data,
                  std::vector<TDataRange>* ranges = nullptr);
  // The palette and transparency of the chunks read, checked against their header.
  TPngColorInfo ColorsOf(const TPNGList& list) const;

  TPNGList chunks_;
  uint8_t interlaceMethod_ = 0;
};

}  // namespace kv::imaging
