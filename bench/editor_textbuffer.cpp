// The editor's line store loading and saving a file of one million lines (about 40 MB),
// beside a plain read and write of the same bytes in the same run. Also reports the memory the
// loaded lines take and the peak while loading, per line, and what the huge-page hint of the
// line store's large blocks gains: the same load with transparent huge pages refused to this
// process, in alternate rounds. Last, a file of 50 MB of empty lines (52 million lines) loaded
// in a child process of its own: its peak memory above what the child held before, beside the
// file's size, and its time beside that of reading the file.
#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor/CodeEditTextBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 1000000;

// A program-like text: indented lines of keywords, names, numbers and cp1256 Arabic words,
// CR LF line breaks, about 40 bytes a line.
std::string MakeText() {
  const char* words[] = {"If",
                         "Then",
                         "Else",
                         "While",
                         "Print",
                         "counter",
                         "angle",
                         "Move",
                         "90",
                         "3.5",
                         "+",
                         "=",
                         "(",
                         ")",
                         "\xC7\xE1\xD0\xD1\xC7\xDA",
                         "\xDE\xED\xE3\xC9",
                         "\"text\"",
                         ";"};
  std::mt19937 rng(1256);
  std::string text;
  text.reserve(static_cast<std::size_t>(kLines) * 42);
  std::string line;
  for (int i = 0; i < kLines; ++i) {
    line.assign(rng() % 4, '\t');
    const std::size_t target = 20 + rng() % 44;
    while (line.size() < target) {
      line += words[rng() % (sizeof(words) / sizeof(words[0]))];
      line += ' ';
    }
    text += line;
    text += "\r\n";
  }
  return text;
}

std::size_t ResidentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      std::size_t kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string PlainRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const off_t size = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

// Writes the bytes the way a careful plain program saves: a temporary file, flushed to the
// disk, renamed over the target (what the line store's save does too).
void PlainWrite(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
  if (std::rename(temp.c_str(), path.c_str()) != 0) std::abort();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TChild {
  double PeakMb = -1;  // above what the child held when it began
  double Ms = -1;
};

// Runs work in a child process: the memory and the time it took.
TChild InChild(const std::function<bool()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  malloc_trim(0);  // free memory the parent holds would serve the child unseen
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ResetPeak();
    const double start = double(ResidentKb("VmRSS:"));
    const auto t0 = Clock::now();
    const bool ok = work();
    TChild c{(double(ResidentKb("VmHWM:")) - start) / 1024.0, Ms(Clock::now() - t0)};
    if (::write(fds[1], &c, sizeof c) != sizeof c) _exit(2);
    _exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  TChild c;
  const bool got = ::read(fds[0], &c, sizeof c) == sizeof c;
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || !got)
    return {};
  return c;
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_bench_editor_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string input = (dir / "input.kvr").string();
  const std::string oursOut = (dir / "ours.kvr").string();
  const std::string peerOut = (dir / "peer.kvr").string();
  std::size_t textBytes = 0;
  {
    const std::string text = MakeText();
    textBytes = text.size();
    std::ofstream(input, std::ios::binary).write(text.data(), static_cast<long>(text.size()));
  }
  malloc_trim(0);

  // Memory: what the loaded lines hold, and the peak while loading (the file's bytes are held
  // once in full while the lines are made).
  {
    const std::size_t before = ResidentKb("VmRSS:");
    ResetPeak();
    kv::editor::TCodeEditStringList list;
    list.LoadFromFile(input);
    const std::size_t peak = ResidentKb("VmHWM:");
    const std::size_t held = ResidentKb("VmRSS:");
    std::printf(
        "memory: %.1f bytes per line held, %.1f bytes per line at the peak "
        "(text %.1f bytes per line)\n",
        (held - before) * 1024.0 / kLines, (peak - before) * 1024.0 / kLines,
        double(textBytes) / kLines);
    if (list.Count() != kLines) std::abort();
  }

  double best[2] = {1e300, 1e300};  // load+save: ours, plain
  double bestLoad = 1e300, bestSave = 1e300;
  for (int round = 0; round < 5; ++round) {
    {
      auto t0 = Clock::now();
      kv::editor::TCodeEditStringList list;
      list.LoadFromFile(input);
      auto t1 = Clock::now();
      list.SaveToFile(oursOut);
      auto t2 = Clock::now();
      best[0] = std::min(best[0], Ms(t2 - t0));
      bestLoad = std::min(bestLoad, Ms(t1 - t0));
      bestSave = std::min(bestSave, Ms(t2 - t1));
      if (list.Count() != kLines) std::abort();
    }
    {
      auto t0 = Clock::now();
      const std::string bytes = PlainRead(input);
      PlainWrite(peerOut, bytes);
      auto t1 = Clock::now();
      best[1] = std::min(best[1], Ms(t1 - t0));
    }
  }
  // Loading with and without transparent huge pages (the system's setting permitting them
  // where asked for); each round takes both, so that drift of the machine touches both alike.
  double bestHuge = 1e300, bestSmall = 1e300;
  for (int round = 0; round < 5; ++round) {
    for (const bool huge : {true, false}) {
      ::prctl(PR_SET_THP_DISABLE, huge ? 0 : 1, 0, 0, 0);
      malloc_trim(0);
      auto t0 = Clock::now();
      kv::editor::TCodeEditStringList list;
      list.LoadFromFile(input);
      auto t1 = Clock::now();
      double& best = huge ? bestHuge : bestSmall;
      best = std::min(best, Ms(t1 - t0));
      if (list.Count() != kLines) std::abort();
    }
  }
  ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  if (PlainRead(oursOut) != PlainRead(input)) {
    std::printf("the saved file differs from the loaded one\n");
    return 1;
  }

  // 50 MB of empty lines, the best of three fresh children each.
  constexpr std::size_t kEmptyBytes = std::size_t(50) << 20;
  const std::string empty = (dir / "empty.kvr").string();
  {
    const std::string text(kEmptyBytes, '\n');
    std::ofstream(empty, std::ios::binary).write(text.data(), static_cast<long>(text.size()));
  }
  TChild emptyLoad, emptyRead;
  for (int round = 0; round < 3; ++round) {
    const TChild ours = InChild([&] {
      kv::editor::TCodeEditStringList list;
      list.LoadFromFile(empty);
      return list.Count() == int(kEmptyBytes);
    });
    const TChild plain = InChild([&] { return PlainRead(empty).size() == kEmptyBytes; });
    if (ours.Ms < 0 || plain.Ms < 0) {
      std::printf("a child failed\n");
      return 1;
    }
    if (round == 0 || ours.Ms < emptyLoad.Ms) emptyLoad = ours;
    if (round == 0 || plain.Ms < emptyRead.Ms) emptyRead = plain;
  }
  std::filesystem::remove_all(dir);
  const double emptyMb = double(kEmptyBytes) / (1 << 20);

  std::printf("lines %d, bytes %zu\n", kLines, textBytes);
  std::printf("line store: load %.1f ms, save %.1f ms, load+save %.1f ms\n", bestLoad, bestSave,
              best[0]);
  std::printf("plain read+write: %.1f ms\n", best[1]);
  std::printf("RESULT editor_textbuffer: ours %.1f ms; plain read+write %.1f ms; ratio %.2f\n",
              best[0], best[1], best[0] / best[1]);
  std::printf(
      "RESULT editor_textbuffer_hugepages: ours %.1f ms; without huge pages %.1f ms; ratio %.2f\n",
      bestHuge, bestSmall, bestHuge / bestSmall);
  std::printf("empty lines: %zu lines, %.1f bytes a line at the peak\n", kEmptyBytes,
              emptyLoad.PeakMb * (1 << 20) / double(kEmptyBytes));
  std::printf(
      "RESULT editor_textbuffer_empty_lines_memory: ours %.1f MB; file %.1f MB; ratio %.2f\n",
      emptyLoad.PeakMb, emptyMb, emptyLoad.PeakMb / emptyMb);
  std::printf(
      "RESULT editor_textbuffer_empty_lines_time: ours %.1f ms; plain read %.1f ms; ratio %.2f\n",
      emptyLoad.Ms, emptyRead.Ms, emptyLoad.Ms / emptyRead.Ms);
  return 0;
}
