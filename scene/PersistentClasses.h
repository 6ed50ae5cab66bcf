// The archiving layer of the scene graph: a tagged binary value format (writer and reader),
// persistent objects that save and load themselves through it, an object list that archives
// mixed item classes by class name, the data-file base, and the stream factory through which
// every file of the scene graph is opened.
//
// Value format (little-endian, one tag byte before each value):
//   integer: tag 2 + 1 byte, tag 3 + 2 bytes, tag 4 + 4 bytes (the shortest that holds it)
//   false / true: tag 8 / tag 9
//   string: tag 6 + 1-byte length, or tag 12 + 4-byte length, then the bytes
//           (read only: tag 18 + UTF-16 code units, tag 20 + UTF-8 bytes)
//   float: tag 5 + 80-bit extended
//   list begin / end: tag 1 / tag 0
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/ScopeStack.h"
#include "platform/Streams.h"
#include "scene/SceneBase.h"

namespace kv::scene {

// Tag bytes of the value format.
enum TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaFalse = 8,
  vaTrue = 9,
  vaLString = 12,
  vaWString = 18,
  vaUTF8String = 20,
};

// Raised for an archive version a class does not read, and for archives whose stored counts
// or sizes contradict themselves.
class EFilerException : public Exception {
 public:
  using Exception::Exception;
};
class EInvalidFileSignature : public Exception {
 public:
  using Exception::Exception;
};

// File modes of the stream factory, numbered as the scene's callers pass them; the share
// flag is accepted and has no effect.
inline constexpr std::uint16_t fmCreate = 0xFFFF;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

class TVirtualWriter {
 public:
  explicit TVirtualWriter(TStream* stream) : stream_(stream) {}
  virtual ~TVirtualWriter() = default;
  TStream* Stream() const { return stream_; }
  virtual const char* ClassName() const { return "TVirtualWriter"; }
  // Raw bytes; a short write raises EWriteError.
  virtual void Write(const void* buffer, std::size_t count) {
    stream_->WriteBuffer(buffer, static_cast<std::int64_t>(count));
  }
  virtual void WriteInteger(std::int32_t value) = 0;
  virtual void WriteBoolean(bool value) = 0;
  virtual void WriteString(const std::string& value) = 0;
  virtual void WriteFloat(double value) = 0;
  virtual void WriteListBegin() = 0;
  virtual void WriteListEnd() = 0;

 private:
  TStream* stream_;  // not owned
};

class TVirtualReader {
 public:
  explicit TVirtualReader(TStream* stream) : stream_(stream) {}
  virtual ~TVirtualReader() = default;
  TStream* Stream() const { return stream_; }
  virtual const char* ClassName() const { return "TVirtualReader"; }
  // Raw bytes; fewer than count left raises EReadError "Stream read error" (and reads none).
  virtual void Read(void* buffer, std::size_t count) { Bytes().Read(buffer, count); }
  // The next tag, with the position left before it.
  virtual TValueType NextValue() = 0;
  virtual std::int32_t ReadInteger() = 0;
  virtual bool ReadBoolean() = 0;
  virtual std::string ReadString() = 0;
  // For a string value stored as plain bytes (as ReadString would hand them back): reads its
  // tag and length and returns the length, checked against what is left of the stream, which
  // then stands at the first byte, for a caller that reads long strings where they lie. -1,
  // with nothing read, for a value of any other form (ReadString tells it apart).
  virtual std::int64_t ReadStringLength() { return -1; }
  virtual double ReadFloat() = 0;
  virtual void ReadListBegin() = 0;
  virtual void ReadListEnd() = 0;
  virtual bool EndOfList() { return NextValue() == vaNull; }

  // Bytes left in the stream: stored counts are checked against it before anything is
  // allocated.
  std::int64_t Remaining() { return static_cast<std::int64_t>(Bytes().Left()); }
  // Nested archives (lists inside lists) are bounded so that a crafted file cannot exhaust
  // the stack; EFilerException past the limit.
  static constexpr int kMaxNesting = 256;
  void EnterNested();
  void LeaveNested() { --depth_; }

 protected:
  // The bounded reader over the whole stream, taken up where the stream now stands: code may
  // read or move the stream itself between values. Every read of the archive goes through it;
  // past the stream's end it raises EReadError "Stream read error".
  TByteReader& Bytes();

 private:
  TStream* stream_;                   // not owned
  std::optional<TByteReader> bytes_;  // made on the first read, over the stream as it is then
  int depth_ = 0;
};

class TBinaryWriter : public TVirtualWriter {
 public:
  using TVirtualWriter::TVirtualWriter;
  const char* ClassName() const override { return "TBinaryWriter"; }
  void WriteInteger(std::int32_t value) override;
  void WriteBoolean(bool value) override;
  void WriteString(const std::string& value) override;
  void WriteFloat(double value) override;
  void WriteListBegin() override;
  void WriteListEnd() override;
};

// Every typed read checks its tag; another tag raises EReadError "<class>, read type error".
class TBinaryReader : public TVirtualReader {
 public:
  using TVirtualReader::TVirtualReader;
  const char* ClassName() const override { return "TBinaryReader"; }
  TValueType NextValue() override;
  std::int32_t ReadInteger() override;
  bool ReadBoolean() override;
  // Strings come back as 8-bit (code page 1256) text; UTF-16 and UTF-8 forms are converted,
  // malformed sequences becoming U+FFFD before the conversion.
  std::string ReadString() override;
  std::int64_t ReadStringLength() override;
  double ReadFloat() override;
  void ReadListBegin() override;
  void ReadListEnd() override;

 private:
  TValueType ReadTag();
  [[noreturn]] void ReadTypeError();
};

// The "class" arguments of the save and load routines: makers of a writer or reader.
using TVirtualWriterClass = std::unique_ptr<TVirtualWriter> (*)(TStream*);
using TVirtualReaderClass = std::unique_ptr<TVirtualReader> (*)(TStream*);
std::unique_ptr<TVirtualWriter> MakeBinaryWriter(TStream* stream);
std::unique_ptr<TVirtualReader> MakeBinaryReader(TStream* stream);

// Declares the class name and the virtual constructor of a persistent-object class.
#define KV_PERSISTENT_OBJECT(Class)                                              \
  std::string ClassName() const override { return #Class; }                      \
  std::unique_ptr<::kv::scene::TPersistentObject> NewInstance() const override { \
    return std::make_unique<Class>();                                            \
  }

class TPersistentObject : public TPersistent {
 public:
  TPersistentObject() = default;
  std::string ClassName() const override { return "TPersistentObject"; }
  // The virtual constructor: a new, empty object of this object's own class.
  virtual std::unique_ptr<TPersistentObject> NewInstance() const {
    return std::make_unique<TPersistentObject>();
  }

  // From an object of exactly this class: a copy through an in-memory archive.
  void Assign(const TPersistent* source) override;
  // A new object of this class, assigned from this one.
  virtual std::unique_ptr<TPersistentObject> CreateClone() const;

  // Raw bytes written before the archive; empty means none.
  virtual std::string GetFileSignature() const { return {}; }
  virtual TVirtualWriterClass BinaryWriterClass() const { return &MakeBinaryWriter; }
  virtual TVirtualReaderClass BinaryReaderClass() const { return &MakeBinaryReader; }

  // Descendants call the base first (it asserts a filer is given), then add their data.
  virtual void WriteToFiler(TVirtualWriter* writer) const;
  virtual void ReadFromFiler(TVirtualReader* reader);

  // A nil class means TBinaryWriter / TBinaryReader. A wrong signature raises
  // EInvalidFileSignature "Invalid file signature" before anything is read. A failing load
  // leaves what was read so far.
  virtual void SaveToStream(TStream* stream, TVirtualWriterClass writerClass = nullptr) const;
  virtual void LoadFromStream(TStream* stream, TVirtualReaderClass readerClass = nullptr);
  // The file is written only once the whole archive is made, and replaced in one step (through
  // the stream factory's hook instead, when one is set).
  virtual void SaveToFile(const std::string& fileName,
                          TVirtualWriterClass writerClass = nullptr) const;
  virtual void LoadFromFile(const std::string& fileName, TVirtualReaderClass readerClass = nullptr);
  virtual std::string SaveToString(TVirtualWriterClass writerClass = nullptr) const;
  virtual void LoadFromString(const std::string& data, TVirtualReaderClass readerClass = nullptr);

  // EFilerException "<class> : unknown archive version <n>".
  [[noreturn]] void RaiseFilerException(int archiveVersion) const;
  [[noreturn]] static void RaiseFilerException(const std::string& className, int archiveVersion);
};

// Whether a persistent-object list frees its items.
enum class TItemOwnership : std::uint8_t {
  Borrowed,  // the items belong to someone else; FreeItems and Clean free them on request
  Owned,     // the list frees each item that leaves it
};

// A growable list of object pointers; it archives TPersistentObject items by class name and
// any other item as "none". The ownership changes nothing in the archive.
//
// A borrowing list (the default) never frees its items by itself: FreeItems and Clean do.
// Whoever loads a borrowing list owns what its reader built (nested lists included).
//
// An owning list frees an item when it leaves the list: Delete, Remove, Clear, a SetCount or
// SetCapacity that cuts it off, the list's destruction. Add and Insert take the item over;
// Extract hands one back unfreed; Put only stores (swapping slots frees nothing). The lists
// that an owning list builds while reading own their items too, so a loaded tree has one
// owner at every level and a damaged file leaks nothing. An item that removes itself from
// the list while being freed is freed once.
class TPersistentObjectList : public TPersistentObject {
 public:
  std::string ClassName() const override { return "TPersistentObjectList"; }
  // A list of the same ownership.
  std::unique_ptr<TPersistentObject> NewInstance() const override {
    return std::make_unique<TPersistentObjectList>(ownership_);
  }
  using TItem = TPersistent*;
  using TReadEvent = std::function<void(TPersistentObject*)>;

  explicit TPersistentObjectList(TItemOwnership ownership = TItemOwnership::Borrowed)
      : ownership_(ownership) {}
  ~TPersistentObjectList() override;
  TPersistentObjectList(const TPersistentObjectList&) = delete;
  TPersistentObjectList& operator=(const TPersistentObjectList&) = delete;

  TItemOwnership Ownership() const { return ownership_; }
  bool OwnsItems() const { return ownership_ == TItemOwnership::Owned; }

  int Add(TItem item);
  void Insert(int index, TItem item);
  void Delete(int index);
  int Remove(TItem item);
  // Takes the item at index out of the list without freeing it. Only an owning list hands
  // its items out this way (an assertion failure otherwise); EListError for a bad index.
  std::unique_ptr<TPersistent> Extract(int index);
  int IndexOf(TItem item) const;
  // No range check: callers keep index below Count.
  TItem Get(int index) const { return list_[index]; }
  void Put(int index, TItem item) { list_[index] = item; }
  TItem operator[](int index) const { return list_[index]; }
  int Count() const { return count_; }
  int Capacity() const { return static_cast<int>(list_.size()); }
  int GrowthDelta() const { return growthDelta_; }
  // A step below 1 grows by one item.
  void SetGrowthDelta(int delta) { growthDelta_ = delta; }
  void SetCapacity(int newCapacity);
  void SetCount(int newCount);  // new slots are nil

  // EListError "Invalid list index".
  [[noreturn]] virtual void Error() const;
  // Called for each object that ReadFromFiler creates; empty here.
  virtual void AfterObjectCreatedByReader(TPersistentObject* item) {}
  // Count and Capacity 0; an owning list frees the items first.
  virtual void Clear();
  // Frees the items, last to first; the slots are left nil.
  void FreeItems();
  virtual void Clean();

  void WriteToFiler(TVirtualWriter* writer) const override;
  void ReadFromFiler(TVirtualReader* reader) override;
  void ReadFromFilerWithEvent(TVirtualReader* reader, const TReadEvent& event);

 private:
  // Room for one more item: grows by GrowthDelta, at least one slot.
  void Grow();
  // Frees the items in slots [from, to), last to first, each slot nil before its item goes.
  void FreeRange(int from, int to);

  std::vector<TItem> list_;  // size() is the capacity; slots at and past count_ are nil
  int count_ = 0;
  int growthDelta_ = 16;
  TItemOwnership ownership_;
};

// Base of the scene's file formats (meshes, images): loads and saves through the stream
// factory.
class TDataFile : public TPersistent {
 public:
  explicit TDataFile(TPersistent* owner) : owner_(owner) {}
  std::string ClassName() const override { return "TDataFile"; }
  // The virtual constructor.
  virtual std::unique_ptr<TDataFile> NewInstance(TPersistent* owner) const = 0;
  static bool Capabilities() { return true; }
  TPersistent* GetOwner() const { return owner_; }
  // A new instance of the same class with that owner; see CreateDataFileCopy for nil files.
  virtual std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const {
    return NewInstance(owner);
  }

  // ResourceName := the file part of fileName.
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromStream(TStream* stream) = 0;
  // The base cannot export: an assertion failure naming both classes.
  virtual void SaveToStream(TStream* stream);

  std::string ResourceName;

 private:
  TPersistent* owner_;  // not owned
};

// nil for a nil file, else file->CreateCopy(owner).
std::unique_ptr<TDataFile> CreateDataFileCopy(const TDataFile* file, TPersistent* owner);

// --- stream factory ---

using TAFIOCreateFileStream =
    std::function<std::unique_ptr<TStream>(const std::string&, std::uint16_t)>;
using TAFIOFileStreamExists = std::function<bool(const std::string&)>;

// The factory's hooks are the process's, by design: every file of the scene graph is opened
// through them, by code that takes no factory of its own. The program sets none (the factory
// then opens the files named); tests and fuzz targets set them to read from memory. Each hook
// is set for a scope, and scopes may end in any order: the newest living one is in force, and
// none outlives its setter.

// The application's file-IO component: while it exists (the newest living one, when several
// do), its events answer the factory's questions (unless the two plain hooks are set).
class TApplicationFileIO {
 public:
  TApplicationFileIO();
  TApplicationFileIO(const TApplicationFileIO&) = delete;
  TApplicationFileIO& operator=(const TApplicationFileIO&) = delete;
  TAFIOCreateFileStream OnFileStream;
  TAFIOFileStreamExists OnFileStreamExists;

 private:
  TScopeStack<TApplicationFileIO>::TLink link_;  // last: ends before the events
};

// The two plain hooks, a stream-creation function and a file-exists function (either may be
// empty), in force for the scope's life in place of those of older scopes.
class TAFIOHooks {
 public:
  explicit TAFIOHooks(TAFIOCreateFileStream createFileStream,
                      TAFIOFileStreamExists fileStreamExists = {});
  TAFIOHooks(const TAFIOHooks&) = delete;
  TAFIOHooks& operator=(const TAFIOHooks&) = delete;
  const TAFIOCreateFileStream& CreateHook() const { return create_; }
  const TAFIOFileStreamExists& ExistsHook() const { return exists_; }

 private:
  TAFIOCreateFileStream create_;
  TAFIOFileStreamExists exists_;
  TScopeStack<TAFIOHooks>::TLink link_;  // last: ends before the hooks
};

// True when both plain hooks are set, or a file-IO component exists.
bool ApplicationFileIODefined();
// The hooks first; otherwise a file stream. Outside the create mode a missing file raises
// Exception "File not found: "<name>"".
std::unique_ptr<TStream> CreateFileStream(const std::string& fileName,
                                          std::uint16_t mode = fmOpenRead);
bool FileStreamExists(const std::string& fileName);
// Writes bytes as the whole file: through the creation hook when one is set, otherwise into a
// new file that replaces the old one in one step (a failure leaves the old file intact).
void SaveBytesToFile(const std::string& fileName, std::string_view bytes);

}  // namespace kv::scene
