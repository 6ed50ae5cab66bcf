// The headless program driver: runs one program of the language without windows, with the
// robot it is given, for the command-line drivers (kvrun with its recording robot, kvarm with
// the arm model).
//
//   <tool> [--trace] [--keys FILE] <extra options> PROGRAM
//
// stdout: the program's output as UTF-8 (each print's text, "\n" after PrintLN, "\f" for Cls).
// stdin: one line per Input; at its end the run is stopped as the Stop command stops it.
// stderr: one line per error, "error <code> <kind> <line>:<column> <file>: <message> | <hint>";
// with --trace also "var <name>", "proc <name>" and "file <name>" lines; the tool adds its own
// lines through ErrLine. Exit status: 0 no error, 1 errors (a halted run counts), 2 usage or
// missing program file, 3 stdin ended during an input request.
#pragma once

#include <functional>
#include <string>

#include "lang/RobotOps.h"

namespace kv::lang {

struct TProgramDriverTool {
  // The tool's name, for usage and messages ("kvrun").
  std::string Name;
  // The tool's own options, for the usage line (" [--pose]").
  std::string ExtraUsage;
  // Takes an option the driver does not know; False makes it a usage error.
  std::function<bool(const std::string& option)> Option;
  // Called once the options are read, before the run: whether --trace was given.
  std::function<void(bool trace)> Ready;
};

// Writes one line to stderr (buffered with the driver's other lines, so that they keep their
// order). Any thread.
void ErrLine(const std::string& line);

// Runs the program named on the command line with robot as the robot window; its operations are
// called on the worker thread, in statement order. Returns the exit status above.
int RunProgramDriver(int argc, char** argv, TRoboOps& robot, const TProgramDriverTool& tool);

}  // namespace kv::lang
