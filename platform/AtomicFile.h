// Saving a file without ever losing its previous content: the bytes go to a temporary file in
// the same folder, which is flushed to the disk and then renamed over the target in one step.
// A failure at any point leaves the old file as it was and raises an exception saying why.
// The temporary file is unnamed while it is written (where the file system allows), so a
// program that dies while saving leaves nothing behind; it is named only for the rename.
// A folder that refuses new files may still hold a file the user may write: that file is then
// written in place, the whole new content gathered in memory first.
#pragma once

#include <string>
#include <string_view>

#include "platform/FileCalls.h"
#include "platform/Streams.h"

namespace kv {

// A write stream whose bytes replace fileName only on Commit. Created on the thread that uses
// it; the target's permission bits are kept (a new file gets 0666 less the umask), a target
// that is a symbolic link is replaced through the link, and a target the user may not write
// is refused as opening it for writing would be, as is one that is not a regular file (a
// device or a pipe is never replaced by a file).
//
// Where the target's folder refuses a temporary file (no right to write there) but the target
// is a regular file the user may write, the stream writes it in place: the bytes are kept in
// memory until Commit, which reserves the room, writes them over the old content, cuts the
// file to their length and flushes it. A failure there puts the old content back where it can
// and raises EWriteError; a program that dies in the middle of it may leave the file mixed.
class TAtomicFileStream : public TFileStream {
 public:
  // Where the new content is written: an unnamed file, or a named one where the file system
  // has no unnamed files (tkUnnamed falls back to it by itself); tkNamed asks for the named
  // one from the start.
  enum TTempKind { tkUnnamed, tkNamed };

  // Creates the temporary file (or opens the target to write it in place, see above);
  // EFCreateError (naming fileName) when the folder is missing or not writable and the target
  // cannot be written in place, or the target is write-protected, a folder or not a regular
  // file. Whatever the length of the target's name, a named temporary file has a short name
  // (".kv-save-<16 hex digits>.tmp"). The file is created, written, flushed, linked, renamed
  // and closed through calls (the system's own unless a test hands in failing ones), which
  // must outlive the stream.
  explicit TAtomicFileStream(const std::string& fileName, TTempKind kind = tkUnnamed,
                             const TFileCalls& calls = SystemFileCalls());
  // Without a successful Commit the temporary file is removed and the target is untouched.
  ~TAtomicFileStream() override;

  // Flushes to the disk and renames over the target. On failure raises EWriteError or
  // EFCreateError naming the target; the temporary file is removed and the target untouched.
  // In place: the old content is read first (a readable target whose content cannot be read
  // is not touched: EReadError), and the save is done once the new bytes are flushed, whatever
  // closing the descriptor then says. After Commit the stream can no longer be written.
  void Commit();

  const std::string& TargetName() const { return target_; }
  // The target is written in place on Commit (its folder refuses a temporary file).
  bool InPlace() const { return inPlace_; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  // Where the new content goes until Commit: the temporary file's name (empty while it is
  // unnamed) and its descriptor, or the target's own descriptor for a save in place.
  struct TTemp {
    std::string Name;
    int Fd = -1;
    bool InPlace = false;
  };

 private:
  TAtomicFileStream(const std::string& fileName, TTemp temp, const TFileCalls& calls);
  void Discard() noexcept;
  void CommitInPlace();

  const TFileCalls& calls_;
  std::string target_;      // the path that is replaced (the link's destination for a link)
  std::string tempName_;    // the named temporary file; empty while unnamed or once finished
  bool committed_ = false;  // committed or discarded: nothing more can be written
  bool inPlace_ = false;    // the descriptor is the target's; the bytes wait in content_
  TMemoryStream content_;   // the new content of a save in place
};

// Replaces fileName's content with bytes atomically (see TAtomicFileStream).
void SaveFileAtomically(const std::string& fileName, std::string_view bytes);

}  // namespace kv
