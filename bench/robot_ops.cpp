// The robot operations: (1) the target search on the arm model, per step of its 720 (an angle
// of a link visited, the tool tip's squared distance to the target measured), beside glm
// computing the same chain's tool tip for the same 720 angle settings; (2) a Rotate loop run by the
// interpreter into the robot window with its five views shown, statements per second, beside the
// same loop into the recording robot through the same Qt invoker; (3) Esc during that loop in the
// code window, from the Yes to the run ended, against a bound of 200 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>

#include "bench/QtRunning.h"
#include "bench/SceneGL.h"
#include "ide/MainU.h"
#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "lang/RecordingRobot.h"
#include "meshes/3ds/GLFile3DS.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/MeshesUnit.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/qt/QtUiInvoker.h"
#include "robot/qt/RoboU.h"
#include "robot/qt/ViewrU.h"
#include "scene/qt/GLQtContext.h"
#include "widgets/ArDialogs.h"
#include "widgets/Menus.h"

namespace {

using kv::bench::Clock;
using kv::bench::Ms;
using kv::bench::Spin;
using kv::bench::TYesAnswerer;
using kv::bench::WriteFile;

std::unique_ptr<kv::TStream> OpenMesh(const std::string& name) {
  return std::make_unique<kv::TResourceStream>(name);
}

// ---- (1) the search ----

// Our matrices are rows with the translation last: as glm's columns they are the same numbers.
glm::mat4 ToGlm(const kv::scene::TMatrix& m) {
  glm::mat4 g;
  for (int r = 0; r < 4; ++r) g[r] = glm::vec4(m[r].X, m[r].Y, m[r].Z, m[r].W);
  return g;
}

float Normalised(float a) {
  a -= 360.0f * std::floor((a + 180.0f) / 360.0f);
  return a;
}

// The chain from the scene's root to the tool tip, each link's local matrix as glm holds it;
// the two searched links at turn 0, turned about their own up axis by glm.
struct TGlmChain {
  glm::mat4 toArm1, arm1, arm2, afterArm2;
  float sign = 1;

  glm::vec3 Tip(float a1, float a2) const {
    const glm::vec3 y(0, 1, 0);
    const glm::mat4 m = toArm1 * glm::rotate(arm1, glm::radians(sign * a1), y) *
                        glm::rotate(arm2, glm::radians(sign * a2), y) * afterArm2;
    return glm::vec3(m[3]);
  }
  // The search's sweep of one link, the other fixed: the first strictly nearest angle.
  float Sweep(const glm::vec3& p, bool arm1Moves, float other) const {
    float least = 3.4e38f, best = 0, angle = 0;
    for (int i = 1; i <= 360; ++i) {
      angle = Normalised(angle + float(i));
      const glm::vec3 d = p - (arm1Moves ? Tip(angle, other) : Tip(other, angle));
      const float dist = glm::dot(d, d);
      if (dist < least) least = dist, best = angle;
    }
    return best;
  }
};

struct TSearchFigures {
  double ours = 0, peer = 0, tipGap = 0;
  float oursArm1 = 0, oursArm2 = 0, peerArm1 = 0, peerArm2 = 0;
};

TSearchFigures SearchBench() {
  kv::robot::TRoboArmServices services;
  services.OpenResource = OpenMesh;
  services.ShowMessage = [](const std::string& t) { std::fprintf(stderr, "arm: %s\n", t.c_str()); };
  kv::robot::TRoboArm arm(services);
  arm.SetTracerOn(false);
  arm.Target()->Position().SetPoint(1, 0.5f, 0.5f);
  arm.SearchTarget();

  // The peer's chain, read from the arm as the search leaves the waist, wrist and hand.
  TGlmChain chain;
  kv::scene::TGLBaseSceneObject* arm1 = arm.Arm1();
  kv::scene::TGLBaseSceneObject* arm2 = arm.Arm2();
  const float keep1 = arm1->TurnAngle(), keep2 = arm2->TurnAngle();
  arm1->SetTurnAngle(0);
  arm2->SetTurnAngle(0);
  chain.toArm1 = ToGlm(*arm.Waist()->AbsoluteMatrixAsAddress());
  chain.arm1 = ToGlm(arm1->LocalMatrix());
  chain.arm2 = ToGlm(arm2->LocalMatrix());
  chain.afterArm2 = ToGlm(arm.Wrist()->LocalMatrix()) * ToGlm(arm.Hand()->LocalMatrix()) *
                    ToGlm(arm.ToolTip()->LocalMatrix());
  // Which way a turn goes, from one setting of ours.
  arm2->SetTurnAngle(30);
  const kv::scene::TVector t = arm.ToolTip()->GetAbsolutePosition();
  const glm::vec3 ourTip(t.X, t.Y, t.Z);
  chain.sign = 1;
  const float plus = glm::length(chain.Tip(0, 30) - ourTip);
  chain.sign = -1;
  const float minus = glm::length(chain.Tip(0, 30) - ourTip);
  chain.sign = plus <= minus ? 1 : -1;
  TSearchFigures f;
  f.tipGap = std::min(plus, minus);
  arm1->SetTurnAngle(keep1);
  arm2->SetTurnAngle(keep2);

  constexpr int kSearches = 200;
  const kv::scene::TVector target = arm.Target()->GetAbsolutePosition();
  const glm::vec3 p(target.X, target.Y, target.Z);
  // One search each from the same angles: the angles both find.
  arm.SearchTarget();
  f.oursArm1 = arm1->TurnAngle();
  f.oursArm2 = arm2->TurnAngle();
  f.peerArm2 = chain.Sweep(p, false, keep1);
  f.peerArm1 = chain.Sweep(p, true, f.peerArm2);
  f.ours = f.peer = 1e300;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    for (int s = 0; s < kSearches; ++s) arm.SearchTarget();
    f.ours = std::min(f.ours, Ms(t0, Clock::now()) * 1e6 / (kSearches * 720.0));
    float a1 = keep1, a2 = keep2;
    t0 = Clock::now();
    for (int s = 0; s < kSearches; ++s) {
      a2 = chain.Sweep(p, false, a1);
      a1 = chain.Sweep(p, true, a2);
    }
    f.peer = std::min(f.peer, Ms(t0, Clock::now()) * 1e6 / (kSearches * 720.0));
    benchmark::DoNotOptimize(a1 + a2);
  }
  return f;
}

// ---- (2) and (3): the window ----

// Rotate statements per second of the loop run into robot, the event loop running meanwhile.
double StatementsPerSecond(kv::QtUiInvoker& invoker, kv::lang::TRoboOps& robot,
                           const std::string& path, int count) {
  WriteFile(path, "Main\r\n  Trace := False;\r\n  i := 0;\r\n  While i < " + std::to_string(count) +
                      " Do\r\n    Rotate(0, i);\r\n    i := i + 1;\r\n  EndWhile\r\nEnd;\r\n");
  int errors = 0;
  kv::lang::TZidudUdavizoz interp(
      nullptr, nullptr, nullptr,
      [&](kv::lang::TErrorCode, kv::lang::TErrorKind, int, int, const std::string&,
          const std::string&, const std::string&) { ++errors; },
      [](const std::string&, bool) {}, nullptr, nullptr, invoker, kv::ProgramDir() + "/Key.bin");
  interp.SetRobot(&robot);
  kv::lang::InstallProgramSteps(interp);
  const auto t0 = Clock::now();
  interp.Run(path);
  Spin([&] { return interp.Finished(); });
  const double ms = Ms(t0, Clock::now());
  interp.WaitFor();
  if (errors) std::fprintf(stderr, "the loop reported %d errors\n", errors);
  return count / (ms / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  kv::scene::bench::NeedDisplay(argc, argv);
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  kv::scene::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::scene::TGLQtContextManager contexts;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  const TSearchFigures search = SearchBench();

  // The robot window as the program makes it, all five views shown.
  kv::robot::TRoboFormServices services;
  services.Arm.OpenResource = OpenMesh;
  services.ShowMessage = [](const std::string& t) {
    std::fprintf(stderr, "robot window: %s\n", t.c_str());
  };
  services.Beep = [](int, int) {};
  services.Contexts = &contexts;
  kv::robot::TRoboForm form(std::move(services));
  form.show();
  form.PicButton5Click();          // views 3, 5 and 6 beside view 1
  form.N(2)->Action()->trigger();  // and view 2
  std::vector<kv::scene::TGLWorldViewer*> viewers;
  for (int v : {1, 2, 3, 5, 6}) viewers.push_back(form.ViewrForm(v)->GLWorldViewer1());
  auto frames = [&] {
    long n = 0;
    for (kv::scene::TGLWorldViewer* v : viewers) n += v->Buffer().FrameCount();
    return n;
  };
  Spin([&] {
    for (kv::scene::TGLWorldViewer* v : viewers)
      if (v->Buffer().FrameCount() == 0) return false;
    return true;
  });

  QTemporaryDir dir;
  const std::string path = (dir.path() + "/loop.kvr").toStdString();
  kv::QtUiInvoker invoker;
  constexpr int kWindowStatements = 20000, kStatements = 20000;
  double ours = 0, peer = 0;
  long oursFrames = 0;
  // A round to warm up first (the GL driver builds its code for the scene's states on the first
  // frames), then each side's best of the rounds.
  for (int round = 0; round < 4; ++round) {
    const long before = frames();
    const double window = StatementsPerSecond(invoker, form, path, kWindowStatements);
    const long drawn = frames() - before;
    kv::lang::TRecordingRobot recording;
    const double recorded = StatementsPerSecond(invoker, recording, path, kStatements);
    if (round == 0) continue;
    if (window > ours) ours = window, oursFrames = drawn;
    peer = std::max(peer, recorded);
  }

  // What a turn costs the user-interface thread itself, called there directly.
  auto t0 = Clock::now();
  for (int i = 0; i < kStatements; ++i) form.SetJointAngle(0, i);
  const double directUs = Ms(t0, Clock::now()) * 1000 / kStatements;
  Spin([&] { return !form.PaintsHeld(); });

  // Esc in the code window during the endless loop, the question answered Yes at once.
  kv::RegistryStore store;
  kv::ide::TMainFormServices mainServices;
  mainServices.Terminate = [] {};
  kv::ide::TMainForm window(store, mainServices);
  window.SetRobot(&form, &form);
  window.resize(800, 600);
  window.show();
  WriteFile(path,
            "Main\r\n  Trace := False;\r\n  i := 0;\r\n  While True Do\r\n    Rotate(0, i);\r\n"
            "    i := i + 1;\r\n  EndWhile\r\nEnd;\r\n");
  window.OpenFile(path);
  double stopWorst = 0, stopBest = 1e300;
  constexpr int kStops = 5;
  for (int pass = 0; pass < kStops; ++pass) {
    const int start = form.SpinEdit(1)->value();
    window.CompileAndRun();
    // Going: the waist has turned a good way and the views keep drawing.
    const long framesAtStart = frames();
    if (!Spin([&] {
          return std::abs(form.SpinEdit(1)->value() - start) > 200 && frames() > framesAtStart + 10;
        })) {
      std::fprintf(stderr, "the loop did not get going\n");
      return 1;
    }
    TYesAnswerer yes;
    window.StopCompile();
    Spin([&] { return !window.Running(); });
    const double ms = Ms(yes.At, Clock::now());
    stopWorst = std::max(stopWorst, ms);
    stopBest = std::min(stopBest, ms);
  }

  std::printf("search: arm 1 %.0f, arm 2 %.0f (glm %.0f, %.0f); chains differ by %.2g at 30 deg\n",
              search.oursArm1, search.oursArm2, search.peerArm1, search.peerArm2, search.tipGap);
  std::printf("robot_search           ours %8.1f ns/step   glm %8.1f ns/step\n", search.ours,
              search.peer);
  std::printf(
      "rotate loop: window %.0f/s (%d statements, %ld frames of five views drawn), "
      "recording robot %.0f/s (%d statements)\n",
      ours, kWindowStatements, oursFrames, peer, kStatements);
  std::printf("a turn called on the user-interface thread: %.1f us\n", directUs);
  std::printf("stop: best %.1f ms, worst %.1f ms of %d\n", stopBest, stopWorst, kStops);
  std::printf("RESULT robot_search: ours %.1f ns/step; glm %.1f ns/step; ratio %.3f\n", search.ours,
              search.peer, search.ours / search.peer);
  // Rates: the ratio is ours over the peer's, at least 0.5 for within two times.
  std::printf(
      "RESULT robot_statements: ours %.0f statements/s; recording robot %.0f statements/s; "
      "ratio %.3f\n",
      ours, peer, ours / peer);
  std::printf("RESULT robot_stop_motion: ours %.1f ms; bound 200 ms; ratio %.3f\n", stopWorst,
              stopWorst / 200.0);
  window.CloseAllPages();
  return 0;
}
