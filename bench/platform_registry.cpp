// The settings file read by the program's store, in the shapes that cost the most per byte: keys
// 512 levels deep with names of 255 characters (the registry's limits), keys 512 levels deep
// with names of one character, and one key with many values. Each file is opened by a store in
// a child process of its own; its memory is the peak resident size of the child above what the
// child held when it began, set beside the file's size; its time is set beside that of reading
// the same file into memory and nothing more. Sizes in MB on the command line (default 1 and
// 16, the largest file the store reads).
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Record(const std::string& path) {
  return "K " + std::to_string(path.size()) + "\n" + path + "\n";
}

// Keys of 512 levels under distinct first names, each level named by `level` characters; at
// most `bytes` long.
std::string DeepKeys(std::size_t bytes, std::size_t level) {
  std::string file = "KVREG 1\n";
  for (int head = 0;; ++head) {
    std::string path = "HKEY_CURRENT_USER\\" + std::to_string(head);
    for (int i = 1; i < 512; ++i) path += "\\" + std::string(level, char('a' + i % 26));
    const std::string record = Record(path);
    if (file.size() + record.size() > bytes) return file;
    file += record;
  }
}

// One key holding values with distinct names and no data; at most `bytes` long.
std::string ManyValues(std::size_t bytes) {
  std::string file = "KVREG 1\n" + Record("HKEY_CURRENT_USER\\V");
  for (int i = 0;; ++i) {
    const std::string name = std::to_string(i);
    const std::string record = "V 1 " + std::to_string(name.size()) + " 0\n" + name + "\n";
    if (file.size() + record.size() > bytes) return file;
    file += record;
  }
}

// A field of /proc/self/status in KB ("VmRSS:", "VmHWM:").
double StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      double kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

struct TChild {
  double peakMb = -1;  // above what the child held when it began
  double ms = -1;
};

// Runs work in a child process: the memory and the time it took.
TChild InChild(const std::function<bool()>& work) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  // Free memory the parent still holds would serve the child without showing in its size.
  ::malloc_trim(0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double startKb = StatusKb("VmRSS:");
    const auto t0 = Clock::now();
    const bool ok = work();
    TChild c;
    c.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    c.peakMb = (StatusKb("VmHWM:") - startKb) / 1024.0;
    if (::write(pipeFds[1], &c, sizeof c) != sizeof c) _exit(2);
    _exit(ok ? 0 : 1);
  }
  ::close(pipeFds[1]);
  TChild result;
  const bool got = ::read(pipeFds[0], &result, sizeof result) == sizeof result;
  ::close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || !got)
    return {};
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Large blocks always come from the system and go back to it, so that what a child uses
  // shows in its resident size.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  std::vector<double> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
  if (sizes.empty()) sizes = {1, 16};
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_bench_registry_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "registry").string();

  struct TShape {
    const char* name;
    std::function<std::string(std::size_t)> make;
  };
  const TShape shapes[] = {
      {"deep_long_names", [](std::size_t n) { return DeepKeys(n, 255); }},
      {"deep_short_names", [](std::size_t n) { return DeepKeys(n, 1); }},
      {"many_values", [](std::size_t n) { return ManyValues(n); }},
  };
  std::vector<std::string> results;
  for (const TShape& shape : shapes) {
    for (const double mb : sizes) {
      std::size_t fileBytes = 0;
      {
        // Made, written and let go before the children start, so that they do not hold it.
        const std::string bytes = shape.make(std::size_t(mb * 1024 * 1024));
        if (bytes.size() > kv::RegistryStore::kMaxFileBytes) continue;
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        fileBytes = bytes.size();
      }
      const double fileMb = double(fileBytes) / (1024.0 * 1024.0);
      // The best of three, each in a fresh child.
      TChild ours, plain;
      for (int round = 0; round < 3; ++round) {
        const TChild o = InChild([&] {
          kv::RegistryStore store{std::filesystem::path(file)};
          return store.KeyExists(kv::HKEY_CURRENT_USER, shape.name[0] == 'm' ? "V" : "0");
        });
        const TChild p = InChild([&] {
          std::string read;
          return kv::ReadRegularFile(file, std::int64_t(kv::RegistryStore::kMaxFileBytes), read) ==
                     kv::TFileRead::Ok &&
                 read.size() == fileBytes;
        });
        if (o.ms < 0 || p.ms < 0) {
          std::printf("%s: a child failed\n", shape.name);
          return 1;
        }
        if (round == 0 || o.ms < ours.ms) ours = o;
        if (round == 0 || p.ms < plain.ms) plain = p;
      }
      std::printf(
          "%s, %.1f MB file: store %.1f MB peak, %.1f ms; plain read %.1f MB peak, %.1f ms\n",
          shape.name, fileMb, ours.peakMb, ours.ms, plain.peakMb, plain.ms);
      char line[256];
      std::snprintf(line, sizeof line,
                    "RESULT registry_%s_%.0fmb_memory: ours %.1f MB; file %.1f MB; ratio %.2f",
                    shape.name, mb, ours.peakMb, fileMb, ours.peakMb / fileMb);
      results.push_back(line);
      std::snprintf(line, sizeof line,
                    "RESULT registry_%s_%.0fmb_time: ours %.1f ms; plain read %.1f ms; ratio %.2f",
                    shape.name, mb, ours.ms, plain.ms, ours.ms / plain.ms);
      results.push_back(line);
    }
  }
  std::filesystem::remove_all(dir);
  for (const std::string& line : results) std::printf("%s\n", line.c_str());
  return 0;
}
