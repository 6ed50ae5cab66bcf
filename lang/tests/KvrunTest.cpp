// The headless driver kvrun, run as a process: its output streams, trace lines and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "lang/tests/ProgramHarness.h"
#include "platform/Paths.h"

namespace kv::lang {
namespace {

// Status is the exit code when the process ended normally and -1 otherwise, for example when a
// signal killed it; Out and Err hold the whole captured streams.
struct TProcess {
  int Status = -1;
  std::string Out, Err;
};

// Reads in binary mode, so the bytes compared are exactly what kvrun wrote, carriage returns
// included; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KvrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrun_ = ProgramDir() + "/kvrun";
    // Skips rather than fails, so the suite still passes where only the library tests were built.
    if (!FileExists(kvrun_)) GTEST_SKIP() << "kvrun is not built beside the tests";
  }
  // Runs kvrun with Args inside the test's folder (or its sub-folder Sub).
  TProcess Run(const std::string& args, const std::string& stdinText = "",
               const std::string& sub = "") {
    // stdin.txt is rewritten on every call, even when the text is empty, so a run never sees the
    // input of an earlier call, and an empty file gives kvrun an immediate end of input.
    dir_.Write("stdin.txt", stdinText);
    // The cd makes a relative program name resolve inside the test's folder; the three
    // redirections let both streams be read back once the process has finished.
    std::string cmd = "cd '" + (dir_.Path / sub).string() + "' && '" + kvrun_ + "' " + args +
                      " <'" + (dir_.Path / "stdin.txt").string() + "' >'" +
                      (dir_.Path / "stdout.txt").string() + "' 2>'" +
                      (dir_.Path / "stderr.txt").string() + "'";
    // std::system returns the shell's wait status; as the last command of the && chain, kvrun's
    // exit code becomes the shell's.
    int raw = std::system(cmd.c_str());
    TProcess p;
    p.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    p.Out = ReadAll(dir_.Path / "stdout.txt");
    p.Err = ReadAll(dir_.Path / "stderr.txt");
    return p;
  }
  test::TTempDir dir_;
  std::string kvrun_;
};

TEST_F(KvrunTest, PrintsOutputAndEndsWith0) {
  // Programs are code page 1256 text; kvrun writes UTF-8.
  dir_.Write("p.kvr",
             Utf8ToCp1256("Main\n Print(\"a\"); PrintLN(1.5); Cls; PrintLN(\"سلام\");\nEnd;\n"));
  TProcess p = Run("p.kvr");
  EXPECT_EQ(p.Status, 0);
  // Print adds no line break, the real 1.5 prints as "1.5", and Cls writes a form feed.
  EXPECT_EQ(p.Out, "a1.5\n\fسلام\n");
  EXPECT_EQ(p.Err, "");
}

TEST_F(KvrunTest, ReportsErrorsAsLinesAndEndsWith1) {
  dir_.Write("p.kvr", "Main\n x := ;\nEnd;\n");
  TProcess p = Run("p.kvr");
  EXPECT_EQ(p.Status, 1);
  std::string path = (dir_.Path / "p.kvr").string();
  // Each report is one line: "error", the code, the kind, line:column, the full path, then the
  // message and, after "|", a hint, empty here; message 99 follows against the End line.
  EXPECT_EQ(p.Err, "error 31 0 2:8 " + path + ": تعبير خاطئ | \n" + "error 99 0 3:0 " + path +
                       ": تعذر تنفيذ البرنامج لوجود الأخطاء فيه | \n");
  EXPECT_EQ(p.Out, "");
}

// Started inside a folder whose name the code page cannot write, with a relative name: the
// program and its include run, and the report names the real file.
TEST_F(KvrunTest, RunsAProgramInAFolderOfAnyScriptByItsRelativeName) {
  dir_.Write("Тест/lib.kvr", "Procedure P() PrintLN(\"p\"); End\n");
  dir_.Write("Тест/p.kvr", "Include \"lib.kvr\"\nMain\n Call P;\n x := ;\nEnd;\n");
  TProcess p = Run("--trace p.kvr", "", "Тест");
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(p.Out, "");
  const std::string path = (dir_.Path / "Тест" / "p.kvr").string();
  // Searched rather than compared, because trace lines and error lines share stderr.
  EXPECT_NE(p.Err.find("file p.kvr\nfile lib.kvr\n"), std::string::npos) << p.Err;
  EXPECT_NE(p.Err.find("error 31 0 4:8 " + path + ": "), std::string::npos) << p.Err;

  dir_.Write("Тест/p.kvr", "Include \"lib.kvr\"\nMain\n Call P;\nEnd;\n");
  p = Run("p.kvr", "", "Тест");
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(p.Out, "p\n");
  EXPECT_EQ(p.Err, "");
}

TEST_F(KvrunTest, TracesNamesFilesAndRobotCalls) {
  dir_.Write("p.kvr",
             "Procedure P() End\nMain\n x := 1; Rotate(1, 30); Grip := 50; ShowAxis := True;"
             " Reset;\nEnd;\n");
  TProcess p = Run("--trace p.kvr");
  EXPECT_EQ(p.Status, 0);
  // Reset shows up as joints 0 to 4 set to 0, followed by a Timer3 line.
  EXPECT_EQ(p.Err,
            "file p.kvr\nproc P\nvar x\nrobot SetJointAngle 1 30\nrobot SetGripper 50\n"
            "robot ShowAxis True\nrobot SetJointAngle 0 0\nrobot SetJointAngle 1 0\n"
            "robot SetJointAngle 2 0\nrobot SetJointAngle 3 0\nrobot SetJointAngle 4 0\n"
            "robot Timer3\n");
}

TEST_F(KvrunTest, ReadsInputLinesAndEndsWith3WhenStdinEnds) {
  dir_.Write("p.kvr", "Main\n Input(a); PrintLN(\"<\" + a + \">\"); Input(b); PrintLN(b);\nEnd;\n");
  // The CR of the CR LF pair is dropped from the line; the second Input finds stdin at its end, so
  // the run ends with 3, and the output already printed is kept.
  TProcess p = Run("p.kvr", "first line\r\n");
  EXPECT_EQ(p.Status, 3);
  EXPECT_EQ(p.Out, "<first line>\n");
  TProcess q = Run("p.kvr", "1\n2\n");
  EXPECT_EQ(q.Status, 0);
  EXPECT_EQ(q.Out, "<1>\n2\n");
}

TEST_F(KvrunTest, HaltedRunIsStoppedAndEndsWith1) {
  dir_.Write("p.kvr", "Main\n PrintLN(1);\n x := ASCII(\"\");\n PrintLN(2);\nEnd;\n");
  TProcess p = Run("p.kvr");
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(p.Out, "1\n");
  // ASCII("") stops the run with error 36 of kind 2, after the first PrintLN has printed.
  EXPECT_NE(p.Err.find("error 36 2 "), std::string::npos);
}

TEST_F(KvrunTest, UsageAndMissingFilesEndWith2) {
  EXPECT_EQ(Run("").Status, 2);
  EXPECT_EQ(Run("--bogus p.kvr").Status, 2);
  EXPECT_EQ(Run("none.kvr").Status, 2);
  dir_.Write("p.kvr", "Main\n PrintLN(1);\nEnd;\n");
  // A keyword file that cannot be loaded is no usage error: the exit code is 1, as for a failed
  // compile, and nothing runs.
  TProcess p = Run("--keys nokeys.bin p.kvr");
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(p.Out, "");
}

}  // namespace
}  // namespace kv::lang
