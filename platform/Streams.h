// Byte streams of the framework: the abstract stream, a memory stream, a string stream and a
// file stream over POSIX descriptors. Positions and sizes are byte counts (int64_t); every
// failure is an EStreamError subclass with a clear message. Streams are not thread-safe: one
// thread uses a stream at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Object.h"

namespace kv {

enum class SeekOrigin { Beginning, Current, End };

class TStream : public TObject {
 public:
  // Reads up to count bytes into buffer; returns the number read (0 at the end). Never raises
  // for a short read; a system read failure raises EReadError.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns the number written. A failure raises EWriteError.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position and returns the new one. A position before 0 raises EStreamError;
  // a position past the end is allowed (a later write fills the gap with zeros).
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  // Sets the size (truncating or zero-extending); the position is clamped to the new size.
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }
  virtual int64_t Size();

  // Exactly count bytes, or EReadError "Stream read error" (the position then stands after
  // the bytes that could be read).
  void ReadBuffer(void* buffer, int64_t count);
  // Exactly count bytes, or EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteString(std::string_view bytes) { WriteBuffer(bytes.data(), int64_t(bytes.size())); }
  // Everything from the current position to the end.
  std::string ReadRest();
  // Copies count bytes from source's position (count 0: the whole source from position 0);
  // returns the bytes copied. Short reads of the source raise EReadError.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable block of memory that it owns.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string_view bytes) : data_(bytes.begin(), bytes.end()) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return int64_t(data_.size()); }

  void Clear();
  const char* Memory() const { return data_.data(); }
  std::string_view View() const { return {data_.data(), data_.size()}; }
  // Replaces the content with the whole file (EFOpenError / EReadError on failure; the stream
  // is unchanged then). Saving the content is SaveFileAtomically's (AtomicFile.h).
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& dest) const;

 private:
  std::vector<char> data_;
  int64_t position_ = 0;  // may lie past data_.size() after a Seek
};

// A memory stream whose content is read as a string.
class TStringStream : public TMemoryStream {
 public:
  TStringStream() = default;
  explicit TStringStream(std::string_view bytes) : TMemoryStream(bytes) {}
  std::string DataString() const { return std::string(View()); }
};

// File open modes of the framework (share modes have no meaning here and are not offered).
enum class FileMode {
  OpenRead,       // an existing file, read only
  OpenWrite,      // an existing file, write only
  OpenReadWrite,  // an existing file, read and write
  Create,         // created anew or truncated, read and write
};

// A stream over one file, named by a file-system path (UTF-8). The stream owns the descriptor
// and closes it when destroyed. Opening failures raise EFOpenError / EFCreateError whose
// message names the file and the system's reason.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, FileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  const std::string& FileName() const { return fileName_; }
  // Forces the written bytes to the disk; EWriteError on failure.
  void Flush();

 protected:
  // Adopts an open descriptor; fileName is the name that error messages show.
  struct AdoptTag {};
  TFileStream(AdoptTag, std::string fileName, int fd) noexcept
      : fileName_(std::move(fileName)), fd_(fd) {}
  int Descriptor() const { return fd_; }
  // Closes the descriptor; returns false (errno set) when the system reports a failure.
  bool CloseDescriptor() noexcept;
  // Hands the descriptor over to be closed by the caller (-1 when there is none).
  int ReleaseDescriptor() noexcept { return std::exchange(fd_, -1); }

 private:
  std::string fileName_;
  int fd_ = -1;
};

// The whole content of a file (EFOpenError when it cannot be opened, EReadError on a read
// failure).
std::string ReadWholeFile(const std::string& fileName);

// How reading a file that must be a regular one of bounded size went.
enum class TFileRead {
  Ok,          // Bytes holds the whole content
  Missing,     // there is no file of that name
  NotRegular,  // a pipe, a device, a socket or a folder: neither opened nor read
  TooLarge,    // larger than the bound: not read
  Failed,      // it could not be opened or read (Error tells why)
};
// Reads FileName whole when it is a regular file (a symbolic link to one counts) of at most
// MaxBytes. Anything else is never read, so a pipe cannot hold the caller up and a device
// cannot feed it without end; a file that grows past the bound while read is TooLarge. Bytes
// is cleared first; Error (if given) receives the system's error code of Failed.
TFileRead ReadRegularFile(const std::string& fileName, int64_t maxBytes, std::string& bytes,
                          int* error = nullptr);

}  // namespace kv
