// Tests of the single-instance lock and the hand-over socket: a fresh folder of their own under
// /tmp, removed with everything in it when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kv::test {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kv-instance-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kv::test
