// The PNG image: chunk list, chunk classes, loading, saving.
#include "imaging/png/PngDocument.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace kv::imaging {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void RaiseUnexpectedEnd(TByteFault, const void*) {
  RaisePng<EPngUnexpectedEnd>(png_text::kUnexpectedEnd);
}
[[noreturn]] void RaiseInvalidFileHeader(TByteFault, const void*) {
  RaisePng<EPNGInvalidFileHeader>(png_text::kInvalidFileHeader);
}
[[noreturn]] void RaiseInvalidIHDR(TByteFault, const void*) {
  RaisePng<EPngInvalidIHDR>(png_text::kInvalidIHDR);
}

// The standard's largest chunk length, 2^31 - 1 bytes of data.
constexpr uint64_t kPngMaxChunkLength = 0x7FFFFFFF;
// A chunk after its length: the type, the data and the CRC.
constexpr uint64_t kChunkFraming = 8;

// Every read of a chunk stays inside the stream and inside its chunk: a chunk that claims more
// than the stream holds, or more than the standard allows, is an unexpected end, found before
// anything is taken for it.
constexpr TByteRules kChunkRules{&RaiseUnexpectedEnd, nullptr, kPngMaxChunkLength + kChunkFraming};
// A stream too short for the signature is no PNG stream.
constexpr TByteRules kSignatureRules{&RaiseInvalidFileHeader};
// A header too short for its fields is damaged.
constexpr TByteRules kIhdrRules{&RaiseInvalidIHDR};

// The fields of a chunk's data, read up to its end.
TByteReader FieldsOf(const std::string& data) { return TByteReader(data.data(), data.size()); }

// Image data read again from the stream comes in pieces of at most this many bytes.
constexpr uint64_t kDataPiece = 1 << 16;

// A chunk's data laid out by `write`.
template <class Write>
std::string Laid(Write&& write) {
  TByteWriter out;
  write(out);
  return out.Take();
}

bool IsCritical(std::string_view type) { return !type.empty() && (uint8_t(type[0]) & 0x20) == 0; }

template <class T>
std::unique_ptr<TChunk> Make(TPngDocument* owner) {
  return std::make_unique<T>(owner);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lists

void* TPNGPointerList::Remove(void* item) {
  for (size_t i = items_.size(); i-- > 0;) {
    if (items_[i] == item) {
      items_.erase(items_.begin() + std::ptrdiff_t(i));
      return item;
    }
  }
  return nullptr;
}

void TPNGList::Clear() {
  for (uint32_t i = 0; i < Count(); ++i) delete Chunk(i);
  SetCount(0);
}

TChunk* TPNGList::FindChunkOfClass(std::string_view className) const {
  for (uint32_t i = 0; i < Count(); ++i)
    if (TChunk* c = Chunk(i); c != nullptr && c->ClassName() == className) return c;
  return nullptr;
}

void TPNGList::Swap(TPNGList& other) {
  std::vector<void*> mine, theirs;
  for (uint32_t i = 0; i < Count(); ++i) mine.push_back(Item(i));
  for (uint32_t i = 0; i < other.Count(); ++i) theirs.push_back(other.Item(i));
  SetCount(0);
  other.SetCount(0);
  for (void* p : theirs) Add(p);
  for (void* p : mine) other.Add(p);
}

// ---------------------------------------------------------------------------------------------
// Chunk registry

const std::vector<TChunkClass>& RegisteredChunkClasses() {
  static const std::vector<TChunkClass> classes = {
      {"IEND", &Make<TChunkIEND>}, {"IHDR", &Make<TChunkIHDR>}, {"IDAT", &Make<TChunkIDAT>},
      {"PLTE", &Make<TChunkPLTE>}, {"gAMA", &Make<TChunkgAMA>}, {"tRNS", &Make<TChunktRNS>},
      {"pHYs", &Make<TChunkpHYs>}, {"tIME", &Make<TChunktIME>}, {"tEXt", &Make<TChunktEXt>},
      {"zTXt", &Make<TChunkzTXt>},
  };
  return classes;
}

namespace {

bool IsRegisteredType(std::string_view type) {
  const std::vector<TChunkClass>& classes = RegisteredChunkClasses();
  return std::any_of(classes.begin(), classes.end(),
                     [&](const TChunkClass& c) { return c.Type == type; });
}

}  // namespace

std::unique_ptr<TChunk> CreateChunk(std::string_view type, TPngDocument* owner) {
  for (const TChunkClass& c : RegisteredChunkClasses())
    if (c.Type == type) return c.Create(owner);
  return std::make_unique<TChunk>(owner);
}

// ---------------------------------------------------------------------------------------------
// Chunk

std::string TChunk::GetChunkName() const {
  const std::string name = ClassName();
  if (name.size() == 10 && name.compare(0, 6, "TChunk") == 0) return name.substr(6);
  return type_;
}

void TChunk::Assign(const TChunk* source) {
  type_ = source->GetChunkName();
  data_ = source->data_;
}

bool TChunk::LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) {
  type_ = type;
  data_ = stream.Bytes(size);
  const uint32_t stored = stream.U32BE();
  const uint32_t crc = PngCrc32(data_.data(), data_.size(), PngCrc32(type.data(), 4));
  if (crc != stored) RaisePng<EPngInvalidCRC>(png_text::kInvalidCRC);
  return true;
}

bool TChunk::SaveToStream(TStream& stream) {
  const std::string type = GetChunkName();
  TByteWriter out;
  out.Reserve(data_.size() + 12);
  out.U32BE(uint32_t(data_.size()));
  out.Raw(type);
  out.Raw(data_);
  out.U32BE(PngCrc32(data_.data(), data_.size(), PngCrc32(type.data(), 4)));
  stream.WriteString(out.Bytes());
  return true;
}

// ---------------------------------------------------------------------------------------------
// IHDR

TPngHeaderData TChunkIHDR::HeaderData() const {
  return {Width, Height, BitDepth, ColorType, CompressionMethod, FilterMethod, InterlaceMethod};
}

void TChunkIHDR::Assign(const TChunk* source) {
  auto* ihdr = dynamic_cast<const TChunkIHDR*>(source);
  if (ihdr == nullptr) RaisePng<EPngError>(png_text::kChunksNotCompatible);
  TChunk::Assign(source);
  Width = ihdr->Width;
  Height = ihdr->Height;
  BitDepth = ihdr->BitDepth;
  ColorType = ihdr->ColorType;
  CompressionMethod = ihdr->CompressionMethod;
  FilterMethod = ihdr->FilterMethod;
  InterlaceMethod = ihdr->InterlaceMethod;
  Pixels = ihdr->Pixels;
  Argb = ihdr->Argb;
  Colors = ihdr->Colors;
}

bool TChunkIHDR::LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  // Data too short for the 13 bytes of fields stops their reader.
  TByteReader fields(data_.data(), data_.size(), kIhdrRules);
  Width = fields.U32BE();
  Height = fields.U32BE();
  BitDepth = fields.U8();
  ColorType = fields.U8();
  CompressionMethod = fields.U8();
  FilterMethod = fields.U8();
  InterlaceMethod = fields.U8();
  if (Width >= 65536 || Height >= 65536) RaisePng<EPNGSizeExceeds>(png_text::kSizeExceeds);
  // Beyond the size limit, a header the standard forbids (a zero size, a depth the colour type
  // does not allow, an unknown filter method) would only fail later, or decode to nonsense.
  CheckPngHeader(HeaderData());
  if (uint64_t(Width) * Height > kPngMaxPixels) RaisePng<EPNGOutMemory>(png_text::kOutMemory);
  return true;
}

bool TChunkIHDR::SaveToStream(TStream& stream) {
  data_ = Laid([&](TByteWriter& out) {
    out.U32BE(Width);
    out.U32BE(Height);
    out.U8(BitDepth == 2 ? 4 : BitDepth);
    out.U8(ColorType);
    out.U8(CompressionMethod);
    out.U8(FilterMethod);
    out.U8(owner_ != nullptr ? owner_->InterlaceMethod() : InterlaceMethod);
  });
  return TChunk::SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------
// IDAT

bool TChunkIDAT::SaveToStream(TStream& stream) {
  const TChunkIHDR* header = owner_ != nullptr ? owner_->Header() : nullptr;
  if (header == nullptr || header->Pixels.Rows.empty())
    RaisePng<EPNGHeaderNotPresent>(png_text::kHeaderNotPresent);
  const std::string z = EncodePngPixels(header->Pixels, owner_->InterlaceMethod());
  TChunkIDAT piece(owner_);
  size_t at = 0;
  do {
    const size_t n = std::min(kMaxChunkData, z.size() - at);
    piece.data_.assign(z, at, n);
    piece.TChunk::SaveToStream(stream);
    at += n;
  } while (at < z.size());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Ancillary and palette chunks

bool TChunktRNS::SaveToStream(TStream& stream) {
  const TChunkIHDR* h = owner_ != nullptr ? owner_->Header() : nullptr;
  if (h == nullptr || h->BitDepth != 2 || h->ColorType != ctGrayscale || data_.size() != 2)
    return TChunk::SaveToStream(stream);
  const std::string stored = data_;
  // A key beyond two bits never matched; 1 is no widened sample (they are multiples of 5).
  const uint32_t key = LoadU16BE(data_.data());
  data_[0] = '\0';
  data_[1] = char(key <= 3 ? key * 5 : 1);
  const bool ok = TChunk::SaveToStream(stream);
  data_ = stored;
  return ok;
}

// A field chunk whose data does not hold its fields keeps them at 0, and data of another size
// than its fields' is written back as it was read.
bool TChunkgAMA::LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  TByteReader fields = FieldsOf(data_);
  if (fields.Left() >= 4) Gamma = fields.U32BE();
  return true;
}

bool TChunkgAMA::SaveToStream(TStream& stream) {
  if (data_.size() == 4 || data_.empty()) data_ = Laid([&](TByteWriter& out) { out.U32BE(Gamma); });
  return TChunk::SaveToStream(stream);
}

bool TChunkpHYs::LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  TByteReader fields = FieldsOf(data_);
  if (fields.Left() >= 9) {
    PPUnitX = fields.U32BE();
    PPUnitY = fields.U32BE();
    UnitType = fields.U8();
  }
  return true;
}

bool TChunkpHYs::SaveToStream(TStream& stream) {
  if (data_.size() == 9 || data_.empty()) {
    data_ = Laid([&](TByteWriter& out) {
      out.U32BE(PPUnitX);
      out.U32BE(PPUnitY);
      out.U8(UnitType);
    });
  }
  return TChunk::SaveToStream(stream);
}

bool TChunktIME::LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  TByteReader fields = FieldsOf(data_);
  if (fields.Size() == 7) {
    Year = fields.U16BE();
    Month = fields.U8();
    Day = fields.U8();
    Hour = fields.U8();
    Minute = fields.U8();
    Second = fields.U8();
  }
  return true;
}

bool TChunktIME::SaveToStream(TStream& stream) {
  if (data_.size() == 7 || data_.empty()) {
    data_ = Laid([&](TByteWriter& out) {
      out.U16BE(Year);
      for (uint8_t v : {Month, Day, Hour, Minute, Second}) out.U8(v);
    });
  }
  return TChunk::SaveToStream(stream);
}

bool TChunktEXt::LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  const size_t zero = data_.find('\0');
  Keyword = data_.substr(0, zero);
  Text = zero == std::string::npos ? std::string() : data_.substr(zero + 1);
  return true;
}

bool TChunktEXt::SaveToStream(TStream& stream) {
  data_ = Keyword;
  data_.push_back('\0');
  data_ += Text;
  return TChunk::SaveToStream(stream);
}

bool TChunkzTXt::LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  const size_t zero = data_.find('\0');
  Keyword = data_.substr(0, zero);
  Text.clear();
  if (zero == std::string::npos || zero + 2 > data_.size()) return true;
  // The text is inflated up to a cap: a few bytes may claim gigabytes.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return true;
  z.next_in = reinterpret_cast<Bytef*>(data_.data() + zero + 2);
  z.avail_in = uInt(data_.size() - zero - 2);
  char buffer[4096];
  int rc = Z_OK;
  while (Text.size() < kPngMaxText) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = uInt(std::min(sizeof buffer, kPngMaxText - Text.size()));
    const uInt room = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    Text.append(buffer, room - z.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) {
      std::string text = png_text::kZlibError;
      text += z.msg != nullptr ? z.msg : zError(rc);
      inflateEnd(&z);
      RaisePng<EPNGZLIBError>(text);
    }
  }
  inflateEnd(&z);
  return true;
}

bool TChunkzTXt::SaveToStream(TStream& stream) {
  uLongf bound = compressBound(uLong(Text.size()));
  std::string packed(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound,
                reinterpret_cast<const Bytef*>(Text.data()), uLong(Text.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    RaisePng<EPNGOutMemory>(png_text::kOutMemory);
  packed.resize(bound);
  data_ = Keyword;
  data_.push_back('\0');
  data_.push_back('\0');  // compression method 0
  data_ += packed;
  return TChunk::SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------
// Image

TPngDocument::TPngDocument() : chunks_(this) {}
TPngDocument::~TPngDocument() = default;

int TPngDocument::Width() const {
  const TChunkIHDR* h = Header();
  return h != nullptr ? int(h->Width) : 0;
}

int TPngDocument::Height() const {
  const TChunkIHDR* h = Header();
  return h != nullptr ? int(h->Height) : 0;
}

bool TPngDocument::HasAlpha() const {
  const TChunkIHDR* h = Header();
  return h != nullptr && PngHasAlpha(h->HeaderData(), h->Colors);
}
namespace {

// Reads a chunk's image data through its range only to check its CRC, and notes where it lies.
template <class Range>
void PassImageData(TByteReader& chunk, uint32_t size, std::vector<Range>& ranges) {
  const uint64_t at = chunk.Position();
  uint32_t crc = PngCrc32("IDAT", 4);
  char block[16384];
  for (uint64_t left = size; left > 0;) {
    const size_t n = size_t(std::min<uint64_t>(left, sizeof block));
    chunk.Read(block, n);
    crc = PngCrc32(block, n, crc);
    left -= n;
  }
  if (crc != chunk.U32BE()) RaisePng<EPngInvalidCRC>(png_text::kInvalidCRC);
  if (size != 0) ranges.push_back({at, size});
}

}  // namespace

bool TPngDocument::ReadChunks(TStream& stream, TPNGList& list, bool header, TChunkIDAT*& data,
                              std::vector<TDataRange>* ranges) {
  {
    TByteReader head(stream, kSignatureRules);
    uint8_t signature[8];
    head.Read(signature, 8);
    if (std::memcmp(signature, kSignature, 8) != 0)
      RaisePng<EPNGInvalidFileHeader>(png_text::kInvalidFileHeader);
  }
  TByteReader in(stream, kChunkRules);

  // The list grows ten entries at a time and is cut to what was loaded at the end.
  list.SetCount(10);
  uint32_t loaded = 0;
  bool hasData = false;
  data = nullptr;
  size_t textLeft = kPngMaxTextTotal;
  bool textClosed = false;  // a text chunk has passed the cap: the later ones are dropped too
  std::vector<std::string> registeredSeen;
  for (;;) {
    const uint32_t size = in.U32BE();
    // The type, the data and the CRC must all be there before anything is taken for them; the
    // reading goes on after them whatever is done with the chunk.
    TByteReader chunkBytes = in.Sub(uint64_t(size) + kChunkFraming);
    std::string type = chunkBytes.Bytes(4);
    if (loaded == 0 && type != "IHDR") RaisePng<EPNGIHDRNotFirst>(png_text::kIHDRNotFirst);
    if (type == "cHRM") continue;
    if (type == "IDAT" && header) {
      hasData = true;  // and not read
      break;
    }
    if (type == "IDAT" && data != nullptr) {
      // Later IDAT chunks make no list entry, but their data is the rest of the image.
      if (ranges != nullptr) {
        PassImageData(chunkBytes, size, *ranges);
        continue;
      }
      std::string& joined = data->Data();
      const size_t at = joined.size();
      joined.resize(at + size);
      chunkBytes.Read(joined.data() + at, size);
      if (PngCrc32(joined.data() + at, size, PngCrc32(type.data(), 4)) != chunkBytes.U32BE())
        RaisePng<EPngInvalidCRC>(png_text::kInvalidCRC);
      continue;
    }
    const bool registered = IsRegisteredType(type);
    if (!registered && IsCritical(type))
      RaisePng<EPNGUnknownCriticalChunk>(png_text::kUnknownCriticalChunk);
    const bool text = type == "tEXt" || type == "zTXt";
    const bool firstOfType = registered && std::find(registeredSeen.begin(), registeredSeen.end(),
                                                     type) == registeredSeen.end();
    if (type != "IDAT" && type != "IEND" && !firstOfType &&
        (loaded >= kPngMaxChunks || (text && textClosed)))
      continue;
    if (firstOfType) registeredSeen.push_back(type);
    std::unique_ptr<TChunk> chunk = CreateChunk(type, this);
    if (type == "IDAT") {
      hasData = true;
      data = static_cast<TChunkIDAT*>(chunk.get());
    }
    if (loaded == list.Count()) list.SetCount(list.Count() + 10);
    TChunk* raw = chunk.release();
    list.Put(loaded++, raw);
    if (type == "IDAT" && ranges != nullptr) {
      PassImageData(chunkBytes, size, *ranges);
      continue;
    }
    // The chunk reads its data and CRC through its own range, which ends with them.
    if (!raw->LoadFromStream(chunkBytes, type, size)) break;
    if (text) {
      const auto* t = static_cast<const TChunktEXt*>(raw);
      const size_t carried = t->Keyword.size() + t->Text.size();
      if (textClosed || carried > textLeft) {
        textClosed = true;
        list.Put(--loaded, nullptr);
        delete raw;
        continue;
      }
      textLeft -= carried;
    }
    if (type == "IEND") break;
  }
  list.SetCount(loaded);
  return hasData;
}

// The palette and transparency of the chunks read, checked against the header.
TPngColorInfo TPngDocument::ColorsOf(const TPNGList& list) const {
  const TPngHeaderData hd = static_cast<const TChunkIHDR*>(list.Item(0))->HeaderData();
  TPngColorInfo colors;
  if (auto* plte = list.FindChunk<TChunkPLTE>()) {
    CheckPngPalette(hd, plte->Data());
    colors.PaletteCount = int(plte->Count());
    std::memcpy(colors.Palette.data(), plte->Data().data(), size_t(colors.PaletteCount) * 3);
  } else if (hd.ColorType == ctPalette) {
    RaisePng<EPNGInvalidPalette>(png_text::kInvalidPalette);
  }
  if (auto* trns = list.FindChunk<TChunktRNS>()) colors.Transparency = trns->Data().substr(0, 256);
  return colors;
}

void TPngDocument::LoadHeaderFromStream(TStream& stream) {
  TPNGList list(this);
  TChunkIDAT* data = nullptr;
  if (!ReadChunks(stream, list, true, data)) RaisePng<EPNGNoImageData>(png_text::kNoImageData);
  auto* header = static_cast<TChunkIHDR*>(list.Item(0));
  header->Colors = ColorsOf(list);
  chunks_.Swap(list);
  interlaceMethod_ = header->InterlaceMethod;
}

void TPngDocument::DecodeRowsFromStream(TStream& stream,
                                        const std::function<void(const TPngDocument&)>& begin,
                                        const TPngRowSink& sink) {
  TPNGList list(this);
  TChunkIDAT* data = nullptr;
  std::vector<TDataRange> ranges;
  if (!ReadChunks(stream, list, false, data, &ranges))
    RaisePng<EPNGNoImageData>(png_text::kNoImageData);
  auto* header = static_cast<TChunkIHDR*>(list.Item(0));
  header->Colors = ColorsOf(list);
  chunks_.Swap(list);
  interlaceMethod_ = header->InterlaceMethod;
  begin(*this);

  // The image data read again, a piece at a time, through the range of each chunk's data.
  std::string piece;
  size_t next = 0;
  uint64_t at = 0, left = 0;
  const TPngDataSource source = [&]() -> std::string_view {
    while (left == 0) {
      if (next == ranges.size()) return {};
      at = ranges[next].At;
      left = ranges[next++].Size;
    }
    const uint64_t n = std::min<uint64_t>(left, kDataPiece);
    TByteReader in(stream, at, at + n, kChunkRules);
    piece.resize(size_t(n));
    in.Read(piece.data(), n);
    at += n;
    left -= n;
    return piece;
  };
  DecodePngArgbRows(header->HeaderData(), header->Colors, source, sink);
}

void TPngDocument::LoadFromStream(TStream& stream) {
  TPNGList list(this);
  TChunkIDAT* firstData = nullptr;
  if (!ReadChunks(stream, list, false, firstData))
    RaisePng<EPNGNoImageData>(png_text::kNoImageData);
  auto* header = static_cast<TChunkIHDR*>(list.Item(0));
  const TPngHeaderData hd = header->HeaderData();
  const TPngColorInfo colors = ColorsOf(list);
  TPngPixels pixels = DecodePngPixels(hd, firstData->Data());
  header->Colors = colors;
  // Nothing can fail once the pixels are decoded, so the picture's own ARGB store may take the
  // new pixels when it has their size: reading picture after picture of one size then touches
  // no new memory.
  TPngArgb argb;
  const size_t count = size_t(hd.Width) * hd.Height;
  if (TChunkIHDR* before = Header(); before != nullptr && before->Argb.size() == count)
    argb.swap(before->Argb);
  try {
    argb.resize(count);
  } catch (const std::bad_alloc&) {
    RaisePng<EPNGOutMemory>(png_text::kOutMemory);
  }
  PngToArgb(pixels, colors, argb.data());
  header->Pixels = std::move(pixels);
  header->Argb = std::move(argb);

  chunks_.Swap(list);
  interlaceMethod_ = hd.InterlaceMethod;
}

void TPngDocument::SaveToStream(TStream& stream) const {
  if (Header() == nullptr) RaisePng<EPNGHeaderNotPresent>(png_text::kHeaderNotPresent);
  stream.WriteBuffer(kSignature, 8);
  for (uint32_t i = 0; i < chunks_.Count(); ++i) chunks_.Chunk(i)->SaveToStream(stream);
}

void TPngDocument::AssignArgb(const uint32_t* argb, uint32_t width, uint32_t height, bool alpha) {
  TPNGList list(this);
  auto header = std::make_unique<TChunkIHDR>(this);
  header->Pixels = PngPixelsFromArgb(argb, width, height, alpha);
  header->Width = width;
  header->Height = height;
  header->BitDepth = 8;
  header->ColorType = header->Pixels.Header.ColorType;
  header->Argb.assign(argb, argb + size_t(width) * height);
  if (!alpha)
    for (uint32_t& c : header->Argb) c |= 0xFF000000u;
  list.Add(header.release());
  list.Add(new TChunkIDAT(this));
  list.Add(new TChunkIEND(this));
  chunks_.Swap(list);
  interlaceMethod_ = 0;
}

void TPngDocument::Assign(const TPngDocument& source) {
  if (&source == this) return;
  TPNGList list(this);
  for (uint32_t i = 0; i < source.chunks_.Count(); ++i) {
    const TChunk* from = source.chunks_.Chunk(i);
    std::unique_ptr<TChunk> copy = CreateChunk(from->GetChunkName(), this);
    copy->Assign(from);
    list.Add(copy.release());
  }
  chunks_.Swap(list);
  interlaceMethod_ = source.interlaceMethod_;
}

void TPngDocument::Clear() {
  chunks_.Clear();
  interlaceMethod_ = 0;
}

}  // namespace kv::imaging
