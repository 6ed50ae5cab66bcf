// kvrun: runs one program of the language without windows, for tests.
//
//   kvrun [--trace] [--keys FILE] PROGRAM
//
// The streams and exit status are the driver's (lang/ProgramDriver.h); the robot is the
// recording one, and with --trace each of its operations is also a "robot <operation>" line.
#include "lang/ProgramDriver.h"
#include "lang/RecordingRobot.h"

int main(int argc, char** argv) {
  using namespace kv;
  using namespace kv::lang;
  TRecordingRobot robot;
  TProgramDriverTool tool;
  tool.Name = "kvrun";
  tool.Ready = [&robot](bool trace) {
    if (trace) robot.OnRecord = [](const std::string& line) { ErrLine("robot " + line); };
  };
  return RunProgramDriver(argc, argv, robot, tool);
}
