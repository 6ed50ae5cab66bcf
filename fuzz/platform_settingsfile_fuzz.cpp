// The settings store's start on whatever may stand where its file should be: a regular file of
// the input's bytes, one past the size bound, a pipe, links to an endless and to an empty
// device, a folder, a dangling link and a loop of links, beside earlier backups of damaged
// files. Opening the store never waits for a writer nor reads without end (a hang is a
// timeout), always gives a usable store, leaves what is not a regular file as it was, keeps
// every earlier backup, and moves a damaged file aside under a name of its own.
// Input: byte 0 picks the kind, byte 1 the number of earlier backups (0..3), the rest is the
// file's content.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

enum TKind : uint8_t {
  kRegular,
  kTooLarge,
  kPipe,
  kEndlessDevice,
  kEmptyDevice,
  kFolder,
  kDangling,
  kLoop,
  kKinds
};

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string BackupName(const fs::path& file, int n) {
  return file.string() + ".damaged" + (n > 1 ? "." + std::to_string(n) : std::string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto kind = TKind(data[0] % kKinds);
  const int backups = data[1] % 4;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const fs::path folder = fs::path(kv::fuzz::FuzzFolder()) / "config";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / "registry";
  for (int n = 1; n <= backups; ++n) std::ofstream(BackupName(file, n)) << "backup " << n;

  switch (kind) {
    case kRegular:
      kv::fuzz::WriteFuzzFile("config/registry", bytes);
      break;
    case kTooLarge:
      kv::fuzz::WriteFuzzFile("config/registry", bytes);
      fs::resize_file(file, kv::RegistryStore::kMaxFileBytes + 1 + bytes.size());
      break;
    case kPipe:
      KV_FUZZ_CHECK(::mkfifo(file.c_str(), 0600) == 0);
      break;
    case kEndlessDevice:
      fs::create_symlink("/dev/zero", file);
      break;
    case kEmptyDevice:
      fs::create_symlink("/dev/null", file);
      break;
    case kFolder:
      fs::create_directory(file);
      break;
    case kDangling:
      fs::create_symlink(folder / "nowhere", file);
      break;
    case kLoop:
      fs::create_symlink(file, file);
      break;
    case kKinds:
      break;
  }
  const fs::file_type type = fs::symlink_status(file).type();

  std::vector<std::string> said;
  std::unique_ptr<kv::RegistryStore> store =
      kv::RegistryStore::OpenUserStore(file, [&](const std::string& m) { said.push_back(m); });
  KV_FUZZ_CHECK(store != nullptr);
  KV_FUZZ_CHECK(store->CreateKey(kv::HKEY_CURRENT_USER, "Software\\Fuzz"));
  KV_FUZZ_CHECK(store->KeyExists(kv::HKEY_CURRENT_USER, "Software\\Fuzz"));

  // Earlier backups are never overwritten.
  for (int n = 1; n <= backups; ++n)
    KV_FUZZ_CHECK(Contents(BackupName(file, n)) == "backup " + std::to_string(n));
  const std::string next = BackupName(file, backups + 1);

  bool readable = false;
  if (kind == kRegular) {
    try {
      (void)kv::RegistryStore::Parse(bytes);
      readable = true;
    } catch (const kv::ERegistryException&) {
    }
  }
  if (kind == kRegular && readable) {
    // A sound file is simply the store.
    KV_FUZZ_CHECK(said.empty());
    KV_FUZZ_CHECK(store->File() && *store->File() == file);
    KV_FUZZ_CHECK(!fs::exists(next));
  } else if (kind == kRegular || kind == kTooLarge) {
    // Damage is moved aside, whole, under the next free name; the store starts empty there.
    KV_FUZZ_CHECK(said.size() == 1);
    KV_FUZZ_CHECK(store->File() && *store->File() == file);
    KV_FUZZ_CHECK(fs::is_regular_file(next));
    if (kind == kRegular) KV_FUZZ_CHECK(Contents(next) == bytes);
    if (kind == kTooLarge)
      KV_FUZZ_CHECK(fs::file_size(next) == kv::RegistryStore::kMaxFileBytes + 1 + bytes.size());
  } else if (kind == kDangling) {
    // Nothing is there: an empty store in the file.
    KV_FUZZ_CHECK(said.empty());
    KV_FUZZ_CHECK(!fs::exists(next));
  } else {
    // Anything else is said once and left as it was; the settings live in memory.
    KV_FUZZ_CHECK(said.size() == 1);
    KV_FUZZ_CHECK(!store->File());
    KV_FUZZ_CHECK(fs::symlink_status(file).type() == type);
    KV_FUZZ_CHECK(!fs::exists(next));
  }
  return 0;
}
