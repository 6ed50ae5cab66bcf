// The program's raw resources: named blocks of bytes compiled into the program (the arm's link
// meshes), and a read-only stream over one of them. Nothing is written to disk. Plain C++.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace kv {

// "Resource <name> not found".
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

struct TResourceEntry {
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};

// A table of resources; names compare exactly.
struct TResourceTable {
  const TResourceEntry* Entries;
  std::size_t Count;
  // The entry of that name, or nil.
  const TResourceEntry* Find(std::string_view name) const;
};

// The program's own table: defined by the library that embeds the resources
// (kv_arm_resources), which every binary opening resources by name alone links.
const TResourceTable& ProgramResources();

// A read-only memory stream over one resource's bytes (not copied: the table lives as long as
// the program). Writing or resizing raises EWriteError.
class TResourceStream : public TStream {
 public:
  // EResNotFound when the table has no resource of that name.
  TResourceStream(const TResourceTable& table, std::string_view name);
  explicit TResourceStream(std::string_view name) : TResourceStream(ProgramResources(), name) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return int64_t(size_); }
  const unsigned char* Memory() const { return data_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  int64_t position_ = 0;  // may lie past the end after a Seek
};

}  // namespace kv
