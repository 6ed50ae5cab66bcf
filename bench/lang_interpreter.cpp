// The language interpreter beside Lua 5.4 and Python 3 on the same programs (bench/lang/): a
// counting loop with integer arithmetic, string building, recursive functions (fib 27 and 32),
// integer arithmetic with a bitwise And, a loop of If/Else with comparisons, and a loop reading
// and writing variables. Ours runs
// in the real interpreter object on its worker thread with its output going nowhere; each peer
// times its own work (start-up excluded). All are timed the same way, by the CPU time of
// their process: ours around Run .. WaitFor (the waiting thread uses none), Lua by os.clock()
// and Python by time.process_time(). Every figure is the best of three runs.
//
// LuaJIT's interpreter (luajit -joff, its compiler off) is a further peer on the five programs
// without strings and fib 27, written for Lua 5.1 (bench/lang/*.lua51: bit.band for the And,
// math.floor(a / b) for the integer division) and timed by os.clock() like Lua 5.4. When luajit
// is not installed, its rows say so instead of a figure.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "platform/Cp1256.h"
#include "platform/UiInvoker.h"

namespace {

const std::filesystem::path kSourceDir = std::filesystem::path(KV_SOURCE_ROOT) / "bench";

// The CPU time of this process, all its threads: what os.clock() and time.process_time()
// give the peers.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double RunOurs(const std::string& program) {
  kv::DirectUiInvoker invoker;
  int errors = 0;
  size_t printed = 0;
  kv::lang::TZidudUdavizoz interp(
      {}, {}, {},
      [&](kv::lang::TErrorCode, kv::lang::TErrorKind, int, int, const std::string& m,
          const std::string&, const std::string&) {
        ++errors;
        std::fprintf(stderr, "error: %s\n", kv::Cp1256ToUtf8(m).c_str());
      },
      [&](const std::string& text, bool) { printed += text.size(); }, {}, {}, invoker,
      (kSourceDir.parent_path() / "resources" / "Key.bin").string());
  kv::lang::InstallProgramSteps(interp);
  const double t0 = ProcessCpuSeconds();
  interp.Run((kSourceDir / "lang" / program).string());
  interp.WaitFor();
  const double s = ProcessCpuSeconds() - t0;
  return errors ? -1.0 : s;
}

// Runs a peer script ("name [arguments]" and the extension), which prints "TIME <seconds>" for
// its own work; -1 when it cannot run.
double RunPeer(const std::string& interpreter, const std::string& peer, const char* extension) {
  const size_t blank = peer.find(' ');
  const std::string name = peer.substr(0, blank);
  const std::string args = blank == std::string::npos ? "" : peer.substr(blank);
  std::string cmd = interpreter + " '" + (kSourceDir / "lang" / (name + extension)).string() + "'" +
                    args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1.0;
  double t = -1.0;
  char line[256];
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "TIME %lf", &t) == 1) break;
  while (std::fgets(line, sizeof line, p)) {
  }
  pclose(p);
  return t;
}

// Whether an executable of this name is on the PATH.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

template <typename F>
double Best(F run) {
  double best = -1.0;
  for (int i = 0; i < 3; ++i) {
    double t = run();
    if (t >= 0 && (best < 0 || t < best)) best = t;
  }
  return best;
}

}  // namespace

int main() {
  struct Bench {
    const char* name;
    const char* ours;   // bench/lang/<ours>.kvr
    const char* peers;  // bench/lang/<peers>.lua, .py and .lua51, with their arguments
    bool luajit;        // measured beside LuaJIT's interpreter too
  } benches[] = {{"count", "count", "count", true},      {"strings", "strings", "strings", false},
                 {"fib27", "fib", "fib", false},         {"arith", "arith", "arith", true},
                 {"branch", "branch", "branch", true},   {"fib", "fib32", "fib 32", true},
                 {"globals", "globals", "globals", true}};
  const bool haveLuajit = OnPath("luajit");
  if (!haveLuajit) std::printf("luajit is not installed: its interpreter is left out as a peer\n");
  std::string results;
  for (const Bench& b : benches) {
    double ours = Best([&] { return RunOurs(std::string(b.ours) + ".kvr"); });
    double lua = Best([&] { return RunPeer("lua5.4", b.peers, ".lua"); });
    double py = Best([&] { return RunPeer("python3", b.peers, ".py"); });
    std::printf("%-8s ours %.4f s   lua5.4 %.4f s (x%.2f)   python3 %.4f s (x%.2f)\n", b.name, ours,
                lua, lua > 0 ? ours / lua : 0.0, py, py > 0 ? ours / py : 0.0);
    char line[256];
    std::snprintf(line, sizeof line, "RESULT lang_%s_vs_lua: ours %.4f s; lua %.4f s; ratio %.3f\n",
                  b.name, ours, lua, lua > 0 ? ours / lua : 0.0);
    results += line;
    std::snprintf(line, sizeof line,
                  "RESULT lang_%s_vs_python: ours %.4f s; python %.4f s; ratio %.3f\n", b.name,
                  ours, py, py > 0 ? ours / py : 0.0);
    results += line;
    if (!b.luajit) continue;
    if (!haveLuajit) {
      std::snprintf(line, sizeof line,
                    "RESULT lang_%s_vs_luajit_interp: peer missing (luajit not installed)\n",
                    b.name);
      results += line;
      continue;
    }
    const double jit = Best([&] { return RunPeer("luajit -joff", b.peers, ".lua51"); });
    std::printf("%-8s ours %.4f s   luajit -joff %.4f s (x%.2f)\n", b.name, ours, jit,
                jit > 0 ? ours / jit : 0.0);
    std::snprintf(
        line, sizeof line,
        "RESULT lang_%s_vs_luajit_interp: ours %.4f s; luajit_interp %.4f s; ratio %.3f\n", b.name,
        ours, jit, jit > 0 ? ours / jit : 0.0);
    results += line;
  }
  std::fputs(results.c_str(), stdout);
  return 0;
}
