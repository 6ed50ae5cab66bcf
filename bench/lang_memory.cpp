// Peak memory of the language on long string sums: one statement summing 40,000 two-letter
// strings beside the same work as 40,000 statements "x := x + ...;" (the peer), each run in a
// child process of its own so that its peak resident size is its own. The one-line sum must
// stay linear in its result, as the statement form is. Then a sum of 2,000,000 ones on one
// line (a 4 MB file) beside the size of its source: the program must cost a small multiple of
// its text.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "platform/Cp1256.h"
#include "platform/UiInvoker.h"

namespace {

constexpr int kTerms = 40000;
constexpr int kOnes = 2000000;
const std::filesystem::path kSourceDir = std::filesystem::path(KV_SOURCE_ROOT) / "bench";

// Runs the program in a child process; its peak resident size in MB, or -1 on a failure or
// when it prints other than Printed characters.
double PeakMb(const std::string& program, size_t printed) {
  pid_t pid = fork();
  if (pid == 0) {
    kv::DirectUiInvoker invoker;
    size_t length = 0;
    int errors = 0;
    kv::TZidudUdavizoz interp(
        {}, {}, {},
        [&](kv::TErrorCode code, kv::TErrorKind, int, int, const std::string&, const std::string&,
            const std::string&) {
          ++errors;
          std::fprintf(stderr, "error %d\n", int(code));
        },
        [&](const std::string& text, bool) { length = text.size(); }, {}, {}, invoker,
        (kSourceDir.parent_path() / "resources" / "Key.bin").string());
    kv::InstallProgramSteps(interp);
    interp.Run(program);
    interp.WaitFor();
    _exit(errors == 0 && length == printed ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1.0;
  return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_bench_lang_memory";
  std::filesystem::create_directories(dir);
  const std::string line = (dir / "line.kvr").string(), stmts = (dir / "stmts.kvr").string();
  {
    std::ofstream out(line);
    out << "Main\n  x := \"\"";
    for (int i = 0; i < kTerms; ++i) out << " + \"ab\"";
    out << ";\n  PrintLN(x);\nEnd;\n";
  }
  {
    std::ofstream out(stmts);
    out << "Main\n  x := \"\";\n";
    for (int i = 0; i < kTerms; ++i) out << "  x := x + \"ab\";\n";
    out << "  PrintLN(x);\nEnd;\n";
  }
  double ours = PeakMb(line, 2 * kTerms), peer = PeakMb(stmts, 2 * kTerms);
  std::printf("%d-term sum on one line: %.1f MB peak; as %d statements: %.1f MB peak\n", kTerms,
              ours, kTerms, peer);
  std::printf("RESULT lang_long_sum_memory: ours %.1f MB; statements %.1f MB; ratio %.3f\n", ours,
              peer, peer > 0 ? ours / peer : 0.0);
  const std::string ones = (dir / "ones.kvr").string();
  {
    std::ofstream out(ones);
    out << "Main\n  x := 1";
    for (int i = 1; i < kOnes; ++i) out << "+1";
    out << ";\n  PrintLN(x);\nEnd;\n";
  }
  const double sourceMb = double(std::filesystem::file_size(ones)) / (1024.0 * 1024.0);
  const double onesMb = PeakMb(ones, std::to_string(kOnes).size());
  std::printf("%d-term sum of ones on one line (%.1f MB of text): %.1f MB peak\n", kOnes, sourceMb,
              onesMb);
  std::printf("RESULT lang_long_int_sum_memory: ours %.1f MB; source %.1f MB; ratio %.1f\n", onesMb,
              sourceMb, onesMb / sourceMb);
  std::filesystem::remove_all(dir);
  return 0;
}
