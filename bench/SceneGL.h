// What the scene's GL benchmarks share: running under xvfb-run when there is no display, one
// memory context made current for the whole run, timing that waits for GL to finish, and the
// printed figures with their RESULT lines.
#pragma once

#include <GL/gl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "scene/GLContext.h"
#include "scene/qt/GLQtContext.h"

namespace kv::scene::bench {

// Runs the program again under xvfb-run when there is no display; returns only when there is
// one (or exits with an error when xvfb-run cannot start).
inline void NeedDisplay(int argc, char** argv) {
  if (std::getenv("DISPLAY")) return;
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::perror("xvfb-run");
  std::exit(1);
}

// The application and a small memory context, current from construction to destruction.
class TGLBench {
 public:
  TGLBench(int& argc, char** argv) {
    NeedDisplay(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    rc_ = contexts_.CreateContext();
    rc_->CreateMemoryContext(nullptr, 64, 64);
    rc_->Activate();
  }
  ~TGLBench() {
    rc_->Deactivate();
    rc_.reset();
  }
  TGLBench(const TGLBench&) = delete;
  TGLBench& operator=(const TGLBench&) = delete;

 private:
  std::unique_ptr<QGuiApplication> app_;
  TGLQtContextManager contexts_;
  std::unique_ptr<TGLContext> rc_;
};

// The best of `rounds` runs of body, each ended by glFinish, in milliseconds per `ops`
// (per run when ops is 1) scaled by `scale` (1 for ms, 1e6 for ns).
template <typename F>
double Best(int rounds, double ops, double scale, F body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    glFinish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ms * scale / ops);
  }
  return best;
}
template <typename F>
double BestMs(int rounds, F body) {
  return Best(rounds, 1, 1, body);
}
template <typename F>
double BestNs(int rounds, long ops, F body) {
  return Best(rounds, double(ops), 1e6, body);
}

struct TFigure {
  const char* name;
  double ours, peer;
  const char* peerName;
  const char* unit;
};

// A table of the figures, then one RESULT line each.
inline void PrintFigures(std::initializer_list<TFigure> figures, int decimals) {
  for (const TFigure& f : figures)
    std::printf("%-28s ours %10.*f %s   %s %10.*f %s\n", f.name, decimals, f.ours, f.unit,
                f.peerName, decimals, f.peer, f.unit);
  for (const TFigure& f : figures)
    std::printf("RESULT %s: ours %.*f %s; %s %.*f %s; ratio %.3f\n", f.name, decimals, f.ours,
                f.unit, f.peerName, decimals, f.peer, f.unit, f.ours / f.peer);
}

}  // namespace kv::scene::bench
