// Binary filers, persistent objects, the object list archive, data files, stream factory.
#include "scene/PersistentClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/ByteWriter.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"

namespace kv::scene {

namespace {

// Defined with the stream factory's hooks below.
bool StreamCreationHooked();

// 80-bit extended <-> double, by hand so that the format does not depend on the compiler's
// long double. Layout: 64-bit mantissa with explicit integer bit, then sign and 15-bit exponent.
void DoubleToExtended(double value, unsigned char out[10]) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  const bool negative = bits >> 63;
  const int exp11 = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t frac = bits & ((std::uint64_t(1) << 52) - 1);
  std::uint64_t mantissa = 0;
  int exponent = 0;
  if (exp11 == 0x7FF) {
    exponent = 0x7FFF;
    mantissa = (std::uint64_t(1) << 63) | (frac << 11);
    if (frac) mantissa |= std::uint64_t(1) << 62;  // quiet NaN
  } else if (exp11 != 0) {
    exponent = exp11 - 1023 + 16383;
    mantissa = (std::uint64_t(1) << 63) | (frac << 11);
  } else if (frac != 0) {
    int top = 63 - __builtin_clzll(frac);  // highest set bit, 0..51
    mantissa = frac << (63 - top);
    exponent = top - 1074 + 16383;
  }
  StoreU64LE(out, mantissa);
  StoreU16LE(out + 8, static_cast<std::uint16_t>(exponent | (negative ? 0x8000 : 0)));
}

// Exact: the value is rounded once, to nearest with ties to even, straight to the double grid
// (53 significant bits, nothing below 2^-1074), so the subnormal range is not rounded twice.
// Gives the processor's own conversion for every value it accepts; an "unnormal" (exponent set,
// integer bit clear), which the processor refuses, is read for what its bits say.
double ExtendedToDouble(const unsigned char in[10]) {
  std::uint64_t mantissa = LoadU64LE(in);
  const int se = LoadU16LE(in + 8);
  const bool negative = se & 0x8000;
  const int exponent = se & 0x7FFF;
  double v;
  if (exponent == 0x7FFF) {
    v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::quiet_NaN();
  } else if (mantissa == 0) {
    v = 0.0;
  } else {
    // value = mantissa * 2^e; denormal extended numbers use exponent 1 with no implicit bit.
    int e = (exponent == 0 ? 1 : exponent) - 16383 - 63;
    const int top = 63 - __builtin_clzll(mantissa);
    // Low bits that fall below the double's last place.
    const int drop = std::max(top - 52, -1074 - e);
    if (drop > 64) {
      mantissa = 0;  // below half the smallest subnormal
    } else if (drop > 0) {
      const std::uint64_t half = std::uint64_t(1) << (drop - 1);
      const std::uint64_t rest = mantissa & (half + (half - 1));
      std::uint64_t kept = drop == 64 ? 0 : mantissa >> drop;
      if (rest > half || (rest == half && (kept & 1))) ++kept;
      mantissa = kept;
      e += drop;
    }
    // Exact: at most 53 bits on the double grid (or past its top, which is infinity).
    v = std::ldexp(static_cast<double>(mantissa), e);
  }
  return negative ? -v : v;
}

[[noreturn]] void RaiseInvalidSignature(TByteFault, const void*) {
  throw EInvalidFileSignature("Invalid file signature");
}
// A stream too short for the signature holds none.
constexpr TByteRules kSignatureRules{&RaiseInvalidSignature};

std::u32string Utf16ToUtf32(const std::u16string& units) {
  std::u32string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(0xFFFD);  // unpaired surrogate
    } else {
      out.push_back(u);
    }
  }
  return out;
}

}  // namespace

// --- writer and reader ---

TByteReader& TVirtualReader::Bytes() {
  if (!bytes_)
    bytes_.emplace(*stream_, 0,
                   static_cast<std::uint64_t>(std::max<std::int64_t>(stream_->Size(), 0)));
  bytes_->Follow();
  return *bytes_;
}

void TVirtualReader::EnterNested() {
  if (++depth_ > kMaxNesting) {
    --depth_;
    throw EFilerException("Archive nested too deeply");
  }
}

std::unique_ptr<TVirtualWriter> MakeBinaryWriter(TStream* stream) {
  return std::make_unique<TBinaryWriter>(stream);
}
std::unique_ptr<TVirtualReader> MakeBinaryReader(TStream* stream) {
  return std::make_unique<TBinaryReader>(stream);
}

void TBinaryWriter::WriteInteger(std::int32_t value) {
  TByteWriter b;
  if (value >= -128 && value <= 127) {
    b.U8(vaInt8);
    b.I8(static_cast<std::int8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    b.U8(vaInt16);
    b.I16LE(static_cast<std::int16_t>(value));
  } else {
    b.U8(vaInt32);
    b.I32LE(value);
  }
  Write(b.Bytes().data(), b.Size());
}

void TBinaryWriter::WriteBoolean(bool value) {
  const unsigned char tag = value ? vaTrue : vaFalse;
  Write(&tag, 1);
}

void TBinaryWriter::WriteString(const std::string& value) {
  const std::size_t len = value.size();
  TByteWriter head;
  if (len <= 255) {
    head.U8(vaString);
    head.U8(static_cast<std::uint8_t>(len));
  } else {
    SceneAssert(len <= 0x7FFFFFFF, "PersistentClasses");
    head.U8(vaLString);
    head.U32LE(static_cast<std::uint32_t>(len));
  }
  Write(head.Bytes().data(), head.Size());
  if (len) Write(value.data(), len);
}

void TBinaryWriter::WriteFloat(double value) {
  unsigned char b[11];
  b[0] = vaExtended;
  DoubleToExtended(value, b + 1);
  Write(b, 11);
}

void TBinaryWriter::WriteListBegin() {
  const unsigned char tag = vaList;
  Write(&tag, 1);
}

void TBinaryWriter::WriteListEnd() {
  const unsigned char tag = vaNull;
  Write(&tag, 1);
}

TValueType TBinaryReader::ReadTag() { return static_cast<TValueType>(Bytes().U8()); }

void TBinaryReader::ReadTypeError() {
  throw EReadError(std::string(ClassName()) + ", read type error");
}

TValueType TBinaryReader::NextValue() { return static_cast<TValueType>(Bytes().PeekU8()); }

std::int32_t TBinaryReader::ReadInteger() {
  TByteReader& in = Bytes();
  switch (static_cast<TValueType>(in.U8())) {
    case vaInt8:
      return in.I8();
    case vaInt16:
      return in.I16LE();
    case vaInt32:
      return in.I32LE();
    default:
      ReadTypeError();
  }
}

bool TBinaryReader::ReadBoolean() {
  switch (ReadTag()) {
    case vaFalse:
      return false;
    case vaTrue:
      return true;
    default:
      ReadTypeError();
  }
}

// Stored lengths are checked against what is left of the stream before anything is allocated
// for them.
std::string TBinaryReader::ReadString() {
  TByteReader& in = Bytes();
  switch (static_cast<TValueType>(in.U8())) {
    case vaString:
      return in.Bytes(in.U8());
    case vaLString:
      return in.Bytes(in.U32LE());
    case vaWString: {
      const std::string raw = in.Bytes(std::uint64_t(in.U32LE()) * 2);
      std::u16string units(raw.size() / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i) units[i] = char16_t(LoadU16LE(&raw[2 * i]));
      return Utf32ToCp1256(Utf16ToUtf32(units));
    }
    case vaUTF8String: {
      const std::string bytes = in.Bytes(in.U32LE());
      std::u32string cps = Utf8ToUtf32(bytes);  // bounded by the stored length
      for (char32_t& c : cps)
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
      return Utf32ToCp1256(cps);
    }
    default:
      ReadTypeError();
  }
}

std::int64_t TBinaryReader::ReadStringLength() {
  TByteReader& in = Bytes();
  std::uint64_t length;
  switch (static_cast<TValueType>(in.PeekU8())) {
    case vaString:
      in.Skip(1);
      length = in.U8();
      break;
    case vaLString:
      in.Skip(1);
      length = in.U32LE();
      break;
    default:
      return -1;
  }
  // Checked against what is left before the caller takes memory for it.
  if (length > in.Left()) throw EReadError("Stream read error");
  return std::int64_t(length);
}

double TBinaryReader::ReadFloat() {
  TByteReader& in = Bytes();
  if (in.U8() != vaExtended) ReadTypeError();
  unsigned char b[10];
  in.Read(b, 10);
  return ExtendedToDouble(b);
}

void TBinaryReader::ReadListBegin() {
  if (ReadTag() != vaList) ReadTypeError();
}

void TBinaryReader::ReadListEnd() {
  if (ReadTag() != vaNull) ReadTypeError();
}

// --- TPersistentObject ---

void TPersistentObject::Assign(const TPersistent* source) {
  if (source && typeid(*source) == typeid(*this)) {
    const std::string data = static_cast<const TPersistentObject*>(source)->SaveToString();
    LoadFromString(data);
    return;
  }
  TPersistent::Assign(source);
}

std::unique_ptr<TPersistentObject> TPersistentObject::CreateClone() const {
  std::unique_ptr<TPersistentObject> clone = NewInstance();
  clone->Assign(this);
  return clone;
}

void TPersistentObject::WriteToFiler(TVirtualWriter* writer) const {
  SceneAssert(writer != nullptr, "PersistentClasses");
}

void TPersistentObject::ReadFromFiler(TVirtualReader* reader) {
  SceneAssert(reader != nullptr, "PersistentClasses");
}

void TPersistentObject::SaveToStream(TStream* stream, TVirtualWriterClass writerClass) const {
  std::unique_ptr<TVirtualWriter> wr = (writerClass ? writerClass : &MakeBinaryWriter)(stream);
  const std::string sig = GetFileSignature();
  if (!sig.empty()) wr->Write(sig.data(), sig.size());
  WriteToFiler(wr.get());
}

void TPersistentObject::LoadFromStream(TStream* stream, TVirtualReaderClass readerClass) {
  std::unique_ptr<TVirtualReader> rd = (readerClass ? readerClass : &MakeBinaryReader)(stream);
  const std::string sig = GetFileSignature();
  if (!sig.empty()) {
    TByteReader in(*stream, kSignatureRules);
    if (in.Bytes(sig.size()) != sig) throw EInvalidFileSignature("Invalid file signature");
  }
  ReadFromFiler(rd.get());
}

void TPersistentObject::SaveToFile(const std::string& fileName,
                                   TVirtualWriterClass writerClass) const {
  TMemoryStream mem;
  SaveToStream(&mem, writerClass);
  SaveBytesToFile(fileName, mem.View());
}

void TPersistentObject::LoadFromFile(const std::string& fileName, TVirtualReaderClass readerClass) {
  std::unique_ptr<TStream> fs = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(fs.get(), readerClass);
}

std::string TPersistentObject::SaveToString(TVirtualWriterClass writerClass) const {
  TStringStream ss;
  SaveToStream(&ss, writerClass);
  return ss.DataString();
}

void TPersistentObject::LoadFromString(const std::string& data, TVirtualReaderClass readerClass) {
  TStringStream ss(data);
  LoadFromStream(&ss, readerClass);
}

void TPersistentObject::RaiseFilerException(int archiveVersion) const {
  RaiseFilerException(ClassName(), archiveVersion);
}

void TPersistentObject::RaiseFilerException(const std::string& className, int archiveVersion) {
  throw EFilerException(className + " : unknown archive version " + std::to_string(archiveVersion));
}

// --- TPersistentObjectList ---

TPersistentObjectList::~TPersistentObjectList() { Clear(); }

void TPersistentObjectList::Grow() {
  const int step = growthDelta_ > 0 ? growthDelta_ : 1;
  const int capacity = Capacity();
  SetCapacity(capacity > std::numeric_limits<int>::max() - step ? std::numeric_limits<int>::max()
                                                                : capacity + step);
}

int TPersistentObjectList::Add(TItem item) {
  if (count_ == Capacity()) Grow();
  list_[count_] = item;
  return count_++;
}

void TPersistentObjectList::Insert(int index, TItem item) {
  if (index < 0 || index > count_) Error();
  if (count_ == Capacity()) Grow();
  for (int i = count_; i > index; --i) list_[i] = list_[i - 1];
  list_[index] = item;
  ++count_;
}

void TPersistentObjectList::Delete(int index) {
  if (OwnsItems()) {
    Extract(index);  // the item goes once the list no longer holds it
    return;
  }
  if (index < 0 || index >= count_) Error();
  for (int i = index; i < count_ - 1; ++i) list_[i] = list_[i + 1];
  list_[--count_] = nullptr;
}

std::unique_ptr<TPersistent> TPersistentObjectList::Extract(int index) {
  SceneAssert(OwnsItems(), "PersistentClasses");
  if (index < 0 || index >= count_) Error();
  std::unique_ptr<TPersistent> item(list_[index]);
  for (int i = index; i < count_ - 1; ++i) list_[i] = list_[i + 1];
  list_[--count_] = nullptr;
  return item;
}

int TPersistentObjectList::Remove(TItem item) {
  const int i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

int TPersistentObjectList::IndexOf(TItem item) const {
  for (int i = 0; i < count_; ++i)
    if (list_[i] == item) return i;
  return -1;
}

void TPersistentObjectList::SetCapacity(int newCapacity) {
  if (newCapacity < 0) Error();
  if (count_ > newCapacity) SetCount(newCapacity);
  list_.resize(static_cast<std::size_t>(newCapacity), nullptr);
}

void TPersistentObjectList::SetCount(int newCount) {
  if (newCount < 0) Error();
  if (newCount > Capacity()) SetCapacity(newCount);
  if (newCount < count_) {
    if (OwnsItems()) FreeRange(newCount, count_);
    for (int i = newCount; i < count_; ++i) list_[i] = nullptr;
  }
  count_ = newCount;
}

void TPersistentObjectList::Error() const { throw EListError("Invalid list index"); }

void TPersistentObjectList::Clear() {
  if (OwnsItems()) FreeRange(0, count_);
  list_.clear();
  list_.shrink_to_fit();
  count_ = 0;
}

void TPersistentObjectList::FreeRange(int from, int to) {
  for (int i = std::min(to, count_) - 1; i >= from; --i) {
    // The slot is nil before the item goes, so an item that removes itself from this list
    // while being freed finds nothing to remove.
    std::unique_ptr<TPersistent> item(list_[i]);
    list_[i] = nullptr;
  }
}

void TPersistentObjectList::FreeItems() { FreeRange(0, count_); }

void TPersistentObjectList::Clean() {
  FreeItems();
  Clear();
}

void TPersistentObjectList::WriteToFiler(TVirtualWriter* writer) const {
  TPersistentObject::WriteToFiler(writer);
  writer->WriteInteger(0);  // archive version
  writer->WriteListBegin();
  std::vector<const std::type_info*> classes;
  for (int i = 0; i < count_; ++i) {
    const auto* obj = dynamic_cast<const TPersistentObject*>(list_[i]);
    if (!obj) {
      // The address of a foreign item means nothing to a later reader: it is stored as 0.
      writer->WriteBoolean(false);
      writer->WriteInteger(0);
      continue;
    }
    const std::type_info* cls = &typeid(*obj);
    std::size_t k = 0;
    while (k < classes.size() && *classes[k] != *cls) ++k;
    if (k == classes.size()) {
      classes.push_back(cls);
      writer->WriteString(obj->ClassName());
    } else {
      writer->WriteInteger(static_cast<std::int32_t>(k));
    }
    obj->WriteToFiler(writer);
  }
  writer->WriteListEnd();
}

void TPersistentObjectList::ReadFromFiler(TVirtualReader* reader) {
  ReadFromFilerWithEvent(reader,
                         [this](TPersistentObject* item) { AfterObjectCreatedByReader(item); });
}

void TPersistentObjectList::ReadFromFilerWithEvent(TVirtualReader* reader,
                                                   const TReadEvent& event) {
  TPersistentObject::ReadFromFiler(reader);
  const std::int32_t version = reader->ReadInteger();
  if (version != 0) RaiseFilerException(version);
  reader->EnterNested();
  struct Leave {
    TVirtualReader* r;
    ~Leave() { r->LeaveNested(); }
  } leave{reader};

  reader->ReadListBegin();
  std::vector<const TPersistentFactory*> classes;
  while (!reader->EndOfList()) {
    const TValueType tag = reader->NextValue();
    const TPersistentFactory* cls = nullptr;
    switch (tag) {
      case vaInt8:
      case vaInt16:
      case vaInt32: {
        const std::int32_t index = reader->ReadInteger();
        if (index < 0 || static_cast<std::size_t>(index) >= classes.size())
          throw Exception("Broken ObjectList archive");
        cls = classes[static_cast<std::size_t>(index)];
        break;
      }
      case vaString:
      case vaLString:
        cls = &FindClass(reader->ReadString());
        classes.push_back(cls);
        break;
      case vaFalse:
      case vaTrue:
        reader->ReadBoolean();
        reader->ReadInteger();  // a stored address: never turned back into a pointer
        Add(nullptr);
        continue;
      default:
        throw Exception("Broken ObjectList archive");
    }
    std::unique_ptr<TPersistent> made((*cls)());
    auto* item = dynamic_cast<TPersistentObject*>(made.get());
    if (!item) throw Exception("Broken ObjectList archive");
    // A list built by an owning list owns what it reads in turn.
    if (auto* nested = dynamic_cast<TPersistentObjectList*>(item)) nested->ownership_ = ownership_;
    if (event) event(item);
    // Listed before it reads itself: if its data is damaged, the part already read (nested
    // items among it) stays reachable for the owner to free.
    Add(item);
    made.release();
    item->ReadFromFiler(reader);
  }
  reader->ReadListEnd();
}

// --- TDataFile ---

namespace {

// The file stream that data files save into: it replaces the file only once the format has
// written all of it. Formats see a file stream and name it so in their messages.
class TSaveFileStream : public TAtomicFileStream {
 public:
  using TAtomicFileStream::TAtomicFileStream;
  std::string ClassName() const override { return "TFileStream"; }
};

}  // namespace

void TDataFile::LoadFromFile(const std::string& fileName) {
  const std::size_t cut = fileName.find_last_of("\\:/");
  ResourceName = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
  std::unique_ptr<TStream> fs = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(fs.get());
}

void TDataFile::SaveToFile(const std::string& fileName) {
  const std::size_t cut = fileName.find_last_of("\\:/");
  ResourceName = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
  if (StreamCreationHooked()) {
    std::unique_ptr<TStream> fs = CreateFileStream(fileName, fmCreate);
    SaveToStream(fs.get());
    return;
  }
  // A format that cannot export, or fails half way, leaves the old file as it was.
  TSaveFileStream fs(fileName);
  SaveToStream(&fs);
  fs.Commit();
}

void TDataFile::SaveToStream(TStream* stream) {
  throw EAssertionFailed("Export for " + ClassName() + " to " + ClassNameOf(stream) +
                         " not available. (ApplicationFileIO)");
}

std::unique_ptr<TDataFile> CreateDataFileCopy(const TDataFile* file, TPersistent* owner) {
  return file ? file->CreateCopy(owner) : nullptr;
}

// --- stream factory ---

namespace {

// The scopes in force, the newest living one of each kind on top. Changed by TAFIOHooks and
// TApplicationFileIO only.
constinit TScopeStack<TAFIOHooks> hookScopes;
constinit TScopeStack<TApplicationFileIO> components;

const TAFIOCreateFileStream* CreateHook() {
  const TAFIOHooks* h = hookScopes.Top();
  return h != nullptr && h->CreateHook() ? &h->CreateHook() : nullptr;
}
const TAFIOFileStreamExists* ExistsHook() {
  const TAFIOHooks* h = hookScopes.Top();
  return h != nullptr && h->ExistsHook() ? &h->ExistsHook() : nullptr;
}

// True when CreateFileStream asks a hook before opening a file itself: saving then goes through
// the hook, otherwise it replaces the file in one step.
bool StreamCreationHooked() {
  const TApplicationFileIO* component = components.Top();
  return CreateHook() != nullptr || (component != nullptr && component->OnFileStream);
}

}  // namespace

TApplicationFileIO::TApplicationFileIO() : link_(components, this) {}

TAFIOHooks::TAFIOHooks(TAFIOCreateFileStream createFileStream,
                       TAFIOFileStreamExists fileStreamExists)
    : create_(std::move(createFileStream)),
      exists_(std::move(fileStreamExists)),
      link_(hookScopes, this) {}

bool ApplicationFileIODefined() {
  return (CreateHook() != nullptr && ExistsHook() != nullptr) || components.Top() != nullptr;
}

std::unique_ptr<TStream> CreateFileStream(const std::string& fileName, std::uint16_t mode) {
  const TApplicationFileIO* component = components.Top();
  std::unique_ptr<TStream> s;
  if (const TAFIOCreateFileStream* create = CreateHook())
    s = (*create)(fileName, mode);
  else if (component != nullptr && component->OnFileStream)
    s = component->OnFileStream(fileName, mode);
  if (s) return s;
  if (mode != fmCreate && !FileExists(fileName))
    throw Exception("File not found: \"" + fileName + "\"");
  FileMode how = FileMode::Create;
  if (mode != fmCreate) {
    switch (mode & 3) {
      case fmOpenWrite:
        how = FileMode::OpenWrite;
        break;
      case fmOpenReadWrite:
        how = FileMode::OpenReadWrite;
        break;
      default:
        how = FileMode::OpenRead;
        break;
    }
  }
  return std::make_unique<TFileStream>(fileName, how);
}

void SaveBytesToFile(const std::string& fileName, std::string_view bytes) {
  if (StreamCreationHooked()) {
    std::unique_ptr<TStream> fs = CreateFileStream(fileName, fmCreate);
    fs->WriteString(bytes);
  } else {
    SaveFileAtomically(fileName, bytes);
  }
}

bool FileStreamExists(const std::string& fileName) {
  if (const TAFIOFileStreamExists* exists = ExistsHook()) return (*exists)(fileName);
  const TApplicationFileIO* component = components.Top();
  if (component != nullptr && component->OnFileStreamExists)
    return component->OnFileStreamExists(fileName);
  return FileExists(fileName);
}

}  // namespace kv::scene
