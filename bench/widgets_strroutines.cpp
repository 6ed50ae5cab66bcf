// The processor-dispatched move and searches beside the C library in the same run: Move beside
// memmove (forward between two buffers, and backward with the ranges overlapping), CharPos
// beside memchr with the character last, Pos beside memmem and strstr on 1 MiB with a 12-byte
// pattern at the end. Every variant is shown; the RESULT lines give the chosen slot.
//
// The C library picks its routines by processor too, and on a processor with 32- or 64-byte
// vectors the slots take some of them (the wide variants). So the program then runs itself
// once more with the library held to its 16-byte routines and the slots chosen as for a
// processor without wide vectors, and adds those figures with the suffix "_vs_libc_sse2".
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "widgets/StrRoutines.h"

namespace {

using Clock = std::chrono::steady_clock;

// The best time per call, in nanoseconds, over several rounds of enough calls to last a few
// milliseconds; the sides take turns so that neither gains from a quieter moment.
struct Timer {
  std::vector<std::function<void()>> sides;
  std::vector<double> Run(double minRoundMs = 4, int rounds = 7) {
    std::vector<long> iters(sides.size(), 1);
    for (size_t s = 0; s < sides.size(); ++s) {
      for (;;) {
        auto t0 = Clock::now();
        for (long i = 0; i < iters[s]; ++i) sides[s]();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms >= minRoundMs || iters[s] > (1L << 30)) break;
        iters[s] *= 2;
      }
    }
    std::vector<double> best(sides.size(), 1e300);
    for (int r = 0; r < rounds; ++r)
      for (size_t s = 0; s < sides.size(); ++s) {
        auto t0 = Clock::now();
        for (long i = 0; i < iters[s]; ++i) sides[s]();
        double ns =
            std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(iters[s]);
        best[s] = std::min(best[s], ns);
      }
    return best;
  }
};

// Called through a pointer the compiler cannot see through, so that the C library's routines
// are not turned into inline code for a known size.
void* (*volatile memmovePtr)(void*, const void*, size_t) = std::memmove;
const void* (*volatile memchrPtr)(const void*, int, size_t) =
    static_cast<const void* (*)(const void*, int, size_t)>(std::memchr);
volatile long sink;

std::string Size(size_t n) {
  if (n >= (1u << 20)) return std::to_string(n >> 20) + "m";
  if (n >= 1024) return std::to_string(n >> 10) + "k";
  return std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  const bool sse2Peer = std::getenv("KV_BENCH_LIBC_SSE2") != nullptr;
  const std::string suffix = sse2Peer ? "_vs_libc_sse2" : "";
  kv::widgets::InitStrRoutines();
  const kv::widgets::TCPUInfo info = kv::widgets::ProcessorRecord().Info;
  // Held to 16-byte routines, the library stands for a processor without wide vectors: the
  // slots are then what such a processor gets.
  const kv::widgets::TStrRoutineSlots slots =
      sse2Peer ? kv::widgets::SelectStrRoutines(info.InstructionFlags, false)
               : kv::widgets::StrRoutineSlots();
  std::printf(
      "processor: vendor %d family %d model %d, L2 %d KB, flags 0x%04x; large-move limit %d\n",
      info.Vendor, info.EffFamily, info.EffModel, info.L2CacheSize, info.InstructionFlags,
      kv::widgets::LargeMoveLimit());
  std::vector<std::string> results;

  // ---- Move ----
  struct MoveVariant {
    const char* name;
    kv::widgets::TMoveProc fn;
  } moves[] = {{"plain", kv::widgets::MovePlain},
               {"mmx", kv::widgets::MoveMMX},
               {"sse", kv::widgets::MoveSSE},
               {"wide", kv::widgets::MoveWide},
               {"slot", slots.MoveSlot}};
  const size_t sizes[] = {8, 36, 37, 100, 1024, 4096, 1u << 20, 64u << 20};
  double oursTotal = 0, peerTotal = 0;
  std::printf(
      "\nMove, ns per call        plain       mmx       sse      wide      slot   memmove\n");
  for (size_t n : sizes) {
    std::vector<char> a(n + 128, 'a'), b(n + 128, 'b');
    for (int backward = 0; backward < 2; ++backward) {
      // Backward: the destination 64 bytes above the source inside one buffer.
      char* src = a.data();
      char* dst = backward ? a.data() + 64 : b.data();
      Timer t;
      for (const auto& m : moves) t.sides.push_back([=] { m.fn(src, dst, int(n)); });
      t.sides.push_back([=] { memmovePtr(dst, src, n); });
      const bool huge = n >= (64u << 20);
      const std::vector<double> ns = huge ? t.Run(50, 3) : t.Run();
      const std::string row = Size(n) + (backward ? " backward" : " forward");
      std::printf("%-20s", row.c_str());
      for (double v : ns) std::printf(" %9.1f", v);
      std::printf("\n");
      const std::string name = "str_move_" + Size(n) + (backward ? "_back" : "") + suffix;
      char line[256];
      std::snprintf(line, sizeof line, "RESULT %s: ours %.1f ns; memmove %.1f ns; ratio %.3f",
                    name.c_str(), ns[4], ns[5], ns[4] / ns[5]);
      results.push_back(line);
      if (n >= 1024) {
        oursTotal += ns[4];
        peerTotal += ns[5];
      }
    }
  }
  {
    char line[256];
    std::snprintf(line, sizeof line, "RESULT str_move%s: ours %.1f ns; memmove %.1f ns; ratio %.3f",
                  suffix.c_str(), oursTotal, peerTotal, oursTotal / peerTotal);
    results.push_back(line);
  }

  // ---- CharPos ----
  struct CharPosVariant {
    const char* name;
    kv::widgets::TCharPosProc fn;
  };
  // The 64-byte variant only where the processor has its instructions.
  std::vector<CharPosVariant> charPoses = {{"plain", kv::widgets::CharPosPlain},
                                           {"mmx", kv::widgets::CharPosMMX},
                                           {"sse", kv::widgets::CharPosSSE},
                                           {"sse2", kv::widgets::CharPosSSE2},
                                           {"wide", kv::widgets::CharPosWide}};
  if (kv::widgets::HaveVectors64()) charPoses.push_back({"512", kv::widgets::CharPos512});
  charPoses.push_back({"slot", slots.CharPosSlot});
  const size_t slotAt = charPoses.size() - 1, memchrAt = charPoses.size();
  oursTotal = peerTotal = 0;
  std::printf("\nCharPos, ns per call");
  for (const auto& c : charPoses) std::printf(" %9s", c.name);
  std::printf("    memchr\n");
  for (size_t n = 16; n <= (1u << 20); n *= 4) {
    std::string text(n, 'x');
    text.back() = 'q';
    const std::string_view s(text);
    Timer t;
    for (const auto& c : charPoses) t.sides.push_back([=] { sink = c.fn('q', s); });
    t.sides.push_back([=] { sink = long(memchrPtr(s.data(), 'q', s.size()) != nullptr); });
    const std::vector<double> ns = t.Run();
    std::printf("%-20s", Size(n).c_str());
    for (double v : ns) std::printf(" %9.1f", v);
    std::printf("\n");
    char line[256];
    std::snprintf(
        line, sizeof line, "RESULT str_charpos_%s%s: ours %.1f ns; memchr %.1f ns; ratio %.3f",
        Size(n).c_str(), suffix.c_str(), ns[slotAt], ns[memchrAt], ns[slotAt] / ns[memchrAt]);
    results.push_back(line);
    if (n >= 256) {
      oursTotal += ns[slotAt];
      peerTotal += ns[memchrAt];
    }
  }
  {
    char line[256];
    std::snprintf(line, sizeof line,
                  "RESULT str_charpos%s: ours %.1f ns; memchr %.1f ns; ratio %.3f", suffix.c_str(),
                  oursTotal, peerTotal, oursTotal / peerTotal);
    results.push_back(line);
  }

  // ---- Pos ----
  {
    // Words of lower-case letters and blanks, so that the pattern's first letter is common.
    std::string text;
    unsigned seed = 2026;
    while (text.size() < (1u << 20) - 12) {
      seed = seed * 1664525u + 1013904223u;
      text += (seed >> 24) % 7 == 0 ? ' ' : char('a' + (seed >> 16) % 26);
    }
    const std::string pattern = "needlepatter";
    text += pattern;
    const std::string_view s(text), p(pattern);
    struct PosVariant {
      const char* name;
      kv::widgets::TPosProc fn;
    };
    // The 64-byte variant only where the processor has its instructions.
    std::vector<PosVariant> poses = {{"plain", kv::widgets::PosPlain},
                                     {"mmx", kv::widgets::PosMMX},
                                     {"sse", kv::widgets::PosSSE},
                                     {"sse2", kv::widgets::PosSSE2}};
    if (kv::widgets::HaveVectors64()) poses.push_back({"512", kv::widgets::Pos512});
    poses.push_back({"slot", slots.PosSlot});
    const size_t slotAt = poses.size() - 1, memmemAt = poses.size(), strstrAt = poses.size() + 1;
    Timer t;
    for (const auto& v : poses) t.sides.push_back([=] { sink = v.fn(p, s); });
    t.sides.push_back(
        [&] { sink = long(memmem(text.data(), text.size(), p.data(), p.size()) != nullptr); });
    t.sides.push_back([&] { sink = long(std::strstr(text.c_str(), pattern.c_str()) != nullptr); });
    const std::vector<double> ns = t.Run();
    std::printf("\nPos 1m, ns per call ");
    for (const auto& v : poses) std::printf(" %9s", v.name);
    std::printf("    memmem    strstr\n%-20s", "");
    for (double v : ns) std::printf(" %9.0f", v);
    std::printf("\n");
    if (kv::widgets::Pos(p, s) != int(text.size() - pattern.size() + 1))
      std::printf("Pos gave a wrong index\n");
    char line[256];
    std::snprintf(line, sizeof line, "RESULT str_pos%s: ours %.0f ns; memmem %.0f ns; ratio %.3f",
                  suffix.c_str(), ns[slotAt], ns[memmemAt], ns[slotAt] / ns[memmemAt]);
    results.push_back(line);
    std::snprintf(line, sizeof line,
                  "RESULT str_pos_strstr%s: ours %.0f ns; strstr %.0f ns; ratio %.3f",
                  suffix.c_str(), ns[slotAt], ns[strstrAt], ns[slotAt] / ns[strstrAt]);
    results.push_back(line);
  }

  if (sse2Peer) {
    for (const std::string& r : results) std::printf("%s\n", r.c_str());
    return 0;
  }
  std::printf("\nThe same with the C library held to its 16-byte routines:\n");
  std::fflush(stdout);
  std::vector<std::string> child;
  if (pid_t pid = fork(); pid == 0) {
    setenv("KV_BENCH_LIBC_SSE2", "1", 1);
    setenv("GLIBC_TUNABLES",
           "glibc.cpu.hwcaps=-AVX,-AVX2,-AVX512F,-AVX512BW,-AVX512VL,-AVX512DQ,-ERMS,-FSRM", 1);
    execv("/proc/self/exe", argv);
    _exit(127);
  } else if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  (void)argc;
  std::printf("\n");
  for (const std::string& r : results) std::printf("%s\n", r.c_str());
  return 0;
}
