// Peak memory and time of the language on long programs, each run in a child process of its own
// so that its peak resident size and its processor time are its own:
// - one statement summing 40,000 two-letter strings beside the same work as 40,000 statements
//   "x := x + ...;" (the peer): the one-line sum must stay linear in its result, as the
//   statement form is;
// - a sum of 2,000,000 ones on one line (a 4 MB file) beside the size of its source;
// - 5, 20 and 50 MB of "x := x + 1;" lines beside the size of their source, and the time per
//   megabyte of the longest beside that of the shortest (the time must grow with the text, not
//   faster);
// - the same 5 MB written without blanks, and as the body of a loop that runs twice;
// - the time of a sum nested 490 brackets deep beside the same sum on one level.
// The peaks include the process's own start (about 5 MB).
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

struct TCost {
  double PeakMb = -1.0;  // -1: the run failed
  double Seconds = 0.0;  // processor time, all threads
};

// Runs the program in a child process; its peak resident size and processor time, or a peak of
// -1 on a failure or when it prints other than Printed characters last.
TCost Measure(const std::string& program, size_t printed) {
  pid_t pid = fork();
  if (pid == 0) {
    kv::DirectUiInvoker invoker;
    size_t length = 0;
    int errors = 0;
    kv::lang::TZidudUdavizoz interp(
        {}, {}, {},
        [&](kv::lang::TErrorCode code, kv::lang::TErrorKind, int, int, const std::string&,
            const std::string&, const std::string&) {
          ++errors;
          std::fprintf(stderr, "error %d\n", int(code));
        },
        [&](const std::string& text, bool) { length = text.size(); }, {}, {}, invoker,
        (kSourceDir.parent_path() / "resources" / "Key.bin").string());
    kv::lang::InstallProgramSteps(interp);
    interp.Run(program);
    interp.WaitFor();
    _exit(errors == 0 && length == printed ? 0 : 1);
  }
  TCost cost;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return cost;
  cost.PeakMb = double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB
  cost.Seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return cost;
}

double SizeMb(const std::string& path) {
  return double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

// Writes Lines lines "x := x + 1;" (Line: how one is spelt) of about Mb megabytes in all
// between Head and the end of Main; returns how many there are.
int WriteIncrements(const std::string& path, double mb, const std::string& line,
                    const std::string& head, const std::string& tail) {
  const int lines = int(mb * 1024 * 1024 / double(line.size()));
  std::ofstream out(path);
  out << "Main\n  x := 0;\n" << head;
  for (int i = 0; i < lines; ++i) out << line;
  out << tail << "  PrintLN(x);\nEnd;\n";
  return lines;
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
  double ours = Measure(line, 2 * kTerms).PeakMb, peer = Measure(stmts, 2 * kTerms).PeakMb;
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
  const double sourceMb = SizeMb(ones);
  const double onesMb = Measure(ones, std::to_string(kOnes).size()).PeakMb;
  std::printf("%d-term sum of ones on one line (%.1f MB of text): %.1f MB peak\n", kOnes, sourceMb,
              onesMb);
  std::printf("RESULT lang_long_int_sum_memory: ours %.1f MB; source %.1f MB; ratio %.1f\n", onesMb,
              sourceMb, onesMb / sourceMb);

  // Statement lines: the peak beside the text, and the time per megabyte.
  const std::string incs = (dir / "incs.kvr").string();
  double firstPerMb = 0.0, lastPerMb = 0.0;
  for (int mb : {5, 20, 50}) {
    const int lines = WriteIncrements(incs, mb, "  x := x + 1;\n", "", "");
    const double size = SizeMb(incs);
    const TCost cost = Measure(incs, std::to_string(lines).size());
    const double perMb = cost.Seconds / size;
    (mb == 5 ? firstPerMb : lastPerMb) = perMb;
    std::printf("%d lines \"x := x + 1;\" (%.1f MB of text): %.1f MB peak, %.2f s\n", lines, size,
                cost.PeakMb, cost.Seconds);
    std::printf("RESULT lang_statements_%dmb_memory: ours %.1f MB; source %.1f MB; ratio %.2f\n",
                mb, cost.PeakMb, size, cost.PeakMb / size);
    std::printf("RESULT lang_statements_%dmb_time: ours %.3f s; source %.1f MB; ratio %.4f\n", mb,
                cost.Seconds, size, perMb);
  }
  std::printf(
      "RESULT lang_statements_time_per_mb: ours %.4f s/MB at 50 MB; at 5 MB %.4f s/MB; "
      "ratio %.3f\n",
      lastPerMb, firstPerMb, firstPerMb > 0 ? lastPerMb / firstPerMb : 0.0);
  // Other spellings of the same 5 MB.
  struct TShape {
    const char* name;
    const char* line;
    const char* head;
    const char* tail;
    int printed;  // the characters printed, or 0: the number of lines
  } shapes[] = {{"compact", "x:=x+1;\n", "", "", 0},
                {"loop_body", "  x := x + 1;\n", "  i := 0;\n  While i < 2 Do\n",
                 "  i := i + 1;\n  EndWhile\n", -2}};
  for (const TShape& s : shapes) {
    const int lines = WriteIncrements(incs, 5, s.line, s.head, s.tail);
    const double size = SizeMb(incs);
    const TCost cost =
        Measure(incs, std::to_string(s.printed < 0 ? -s.printed * lines : lines).size());
    std::printf("5 MB of %s lines (%.1f MB of text): %.1f MB peak, %.2f s\n", s.name, size,
                cost.PeakMb, cost.Seconds);
    std::printf("RESULT lang_statements_%s_memory: ours %.1f MB; source %.1f MB; ratio %.2f\n",
                s.name, cost.PeakMb, size, cost.PeakMb / size);
  }
  // A sum nested 490 brackets deep, each level adding one more term, beside the same number of
  // terms on one level: laying the chain out must not cost its length at every level.
  constexpr int kLevels = 490, kInner = 1000000;
  const std::string nested = (dir / "nested.kvr").string(), flat = (dir / "flat.kvr").string();
  {
    std::ofstream out(nested);
    out << "Main\n  x := " << std::string(kLevels, '(') << "1";
    for (int i = 1; i < kInner; ++i) out << "+1";
    for (int i = 0; i < kLevels; ++i) out << ")+1";
    out << ";\n  PrintLN(x);\nEnd;\n";
  }
  {
    std::ofstream out(flat);
    out << "Main\n  x := 1";
    for (int i = 1; i < kInner + kLevels; ++i) out << "+1";
    out << ";\n  PrintLN(x);\nEnd;\n";
  }
  const size_t printed = std::to_string(kInner + kLevels).size();
  const TCost deep = Measure(nested, printed), shallow = Measure(flat, printed);
  std::printf("%d terms nested %d levels deep: %.2f s; on one level: %.2f s\n", kInner + kLevels,
              kLevels, deep.Seconds, shallow.Seconds);
  std::printf("RESULT lang_nested_expression_time: ours %.3f s; one level %.3f s; ratio %.2f\n",
              deep.Seconds, shallow.Seconds,
              shallow.Seconds > 0 ? deep.Seconds / shallow.Seconds : 0.0);
  std::filesystem::remove_all(dir);
  return 0;
}
