// Saving a file without ever losing its previous content: the bytes go to a temporary file in
// the same folder, which is flushed to the disk and then renamed over the target in one step.
// A failure at any point leaves the old file as it was and raises an exception saying why.
// The temporary file is unnamed while it is written (where the file system allows), so a
// program that dies while saving leaves nothing behind; it is named only for the rename.
#pragma once

#include <string>
#include <string_view>

#include "platform/Streams.h"

namespace kv {

// A write stream whose bytes replace fileName only on Commit. Created on the thread that uses
// it; the target's permission bits are kept (a new file gets 0666 less the umask), a target
// that is a symbolic link is replaced through the link, and a target the user may not write
// is refused as opening it for writing would be.
class TAtomicFileStream : public TFileStream {
 public:
  // Where the new content is written: an unnamed file, or a named one where the file system
  // has no unnamed files (tkUnnamed falls back to it by itself); tkNamed asks for the named
  // one from the start.
  enum TTempKind { tkUnnamed, tkNamed };

  // Creates the temporary file; EFCreateError (naming fileName) when the folder is missing or
  // not writable, or the target is write-protected or a folder. Whatever the length of the
  // target's name, a named temporary file has a short name (".kv-save-<16 hex digits>.tmp").
  explicit TAtomicFileStream(const std::string& fileName, TTempKind kind = tkUnnamed);
  // Without a successful Commit the temporary file is removed and the target is untouched.
  ~TAtomicFileStream() override;

  // Flushes to the disk and renames over the target. On failure raises EWriteError or
  // EFCreateError naming the target; the temporary file is removed and the target untouched.
  // After Commit the stream can no longer be written.
  void Commit();

  const std::string& TargetName() const { return target_; }

 private:
  TAtomicFileStream(const std::string& fileName, std::pair<std::string, int> temp);
  void Discard() noexcept;

  std::string target_;      // the path that is replaced (the link's destination for a link)
  std::string tempName_;    // the named temporary file; empty while unnamed or once finished
  bool committed_ = false;  // committed or discarded: nothing more can be written
};

// Replaces fileName's content with bytes atomically (see TAtomicFileStream).
void SaveFileAtomically(const std::string& fileName, std::string_view bytes);

}  // namespace kv
