// A private folder for targets whose readers take file names: the input is written there as a
// file and read back through the reader's own file path. The folder is removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv::fuzz {

inline const std::string& FuzzFolder() {
  // Never destroyed, so that the exit handler that removes the folder can still name it.
  static const std::string* folder = [] {
    char name[] = "/tmp/kvfuzz.XXXXXX";
    if (!mkdtemp(name)) std::abort();
    auto* path = new std::string(std::string(name) + "/");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzFolder(), ec);
    });
    return path;
  }();
  return *folder;
}

// Writes bytes to the file name inside the folder (sub-folders made as needed); its path.
inline std::string WriteFuzzFile(const std::string& name, std::string_view bytes) {
  const std::string path = FuzzFolder() + name;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace kv::fuzz
