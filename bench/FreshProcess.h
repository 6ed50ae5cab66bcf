// Measuring one piece of work in a process of its own, started afresh from this program, so that
// its peak resident size is its own: the benchmarks of memory run themselves again with the
// arguments that name the work.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace kv::bench {

struct Measure {
  double peakMb = -1;
  double ms = -1;
};

// Runs this program again with `args` in a fresh process: its peak resident size and the number
// it prints (a time in milliseconds); -1 for both when it fails.
inline Measure Spawn(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  args.insert(args.begin(), "/proc/self/exe");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(fds[0]);
  Measure result;
  int status = 0;
  rusage usage{};
  if (rc != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return result;
  result.peakMb = double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB
  result.ms = std::atof(out.c_str());
  return result;
}

}  // namespace kv::bench
