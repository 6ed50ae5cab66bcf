// What the scene core needs of the component framework and that the platform layer does not
// offer yet: the exception root, assertion failures, TPersistent with a class registry by name,
// and byte streams (memory and file). Kept in a namespace of its own so that a platform
// version of any of these names shows up as a compile error rather than a silent clash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv {
namespace scenebase {

// Root of the library's exceptions; Message is the fixed English text.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

class EAssertionFailed : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EListError : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EClassNotFound : public Exception { using Exception::Exception; };

// Raises EAssertionFailed "Assertion failure (<unit>)" when cond is false: programming
// errors of the scene core, never bad input.
void SceneAssert(bool cond, const char* unit);

// Base of everything that can be assigned and archived.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  // Copies source into this object; the base refuses with EConvertError.
  virtual void Assign(const TPersistent* source);
  virtual const char* ClassName() const { return "TPersistent"; }

 protected:
  // Lets a class without an Assign for source give the source a chance (AssignTo).
  virtual void AssignTo(TPersistent* dest) const;
};

// Class registry by name: archives recreate objects through it.
using TPersistentFactory = std::function<TPersistent*()>;
// A second registration under the same name replaces nothing and is ignored.
void RegisterClass(const std::string& name, TPersistentFactory factory);
// The factory registered under name (case-insensitive); EClassNotFound "Class <name> not found"
// otherwise.
const TPersistentFactory& FindClass(const std::string& name);
// Same, but an empty pointer when the name is not registered.
const TPersistentFactory* GetClass(const std::string& name);

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// File modes and sharing flags, numbered as the system's callers pass them.
inline constexpr std::uint16_t fmCreate = 0xFFFF;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes, returns how many were read (short at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual const char* ClassName() const { return "TStream"; }

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }
  std::int64_t Size();
  // Bytes between the position and the end.
  std::int64_t Remaining() { return Size() - Position(); }
  // All-or-nothing forms: EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
};

// Growable in-memory stream; also serves as the string stream (bytes are the string).
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : data_(std::move(data)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  const char* ClassName() const override { return "TMemoryStream"; }
  const std::string& DataString() const { return data_; }

 private:
  std::string data_;
  std::size_t pos_ = 0;  // may lie past the end after a seek; a write there zero-fills
};

class TStringStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  const char* ClassName() const override { return "TStringStream"; }
};

// A file opened with one of the fm modes: fmCreate makes or truncates it; otherwise the mode's
// low bits choose read, write or read-write. Failure raises EFCreateError "Cannot create file
// "<name>"" or EFOpenError "Cannot open file "<name>"".
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, std::uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  const char* ClassName() const override { return "TFileStream"; }
  const std::string& FileName() const { return fileName_; }

 private:
  std::FILE* file_ = nullptr;
  std::string fileName_;
};

bool FileExists(const std::string& fileName);

}  // namespace scenebase

using scenebase::EAssertionFailed;
using scenebase::EClassNotFound;
using scenebase::EConvertError;
using scenebase::EFCreateError;
using scenebase::EFOpenError;
using scenebase::EListError;
using scenebase::EReadError;
using scenebase::EStreamError;
using scenebase::EWriteError;
using scenebase::Exception;
using scenebase::FileExists;
using scenebase::FindClass;
using scenebase::fmCreate;
using scenebase::fmOpenRead;
using scenebase::fmOpenReadWrite;
using scenebase::fmOpenWrite;
using scenebase::fmShareDenyNone;
using scenebase::GetClass;
using scenebase::RegisterClass;
using scenebase::SceneAssert;
using scenebase::soBeginning;
using scenebase::soCurrent;
using scenebase::soEnd;
using scenebase::TFileStream;
using scenebase::TMemoryStream;
using scenebase::TPersistent;
using scenebase::TPersistentFactory;
using scenebase::TSeekOrigin;
using scenebase::TStream;
using scenebase::TStringStream;

}  // namespace kv
