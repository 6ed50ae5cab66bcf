// Geometry hot paths beside the same operations in glm, measured in the same run: 4x4 matrix
// product, one million vector transforms, matrix inversion and quaternion slerp. Our matrices
// are row-major for row vectors and glm's column-major for column vectors, so the same
// memory layout holds the same transform in both and the work is identical.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <vector>

#define GLM_FORCE_DEFAULT_ALIGNED_GENTYPES
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "scene/VectorGeometry.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of several rounds, in nanoseconds per operation.
template <typename F>
double TimePerOp(long ops, F body) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    const auto t0 = Clock::now();
    body();
    const double ns =
        std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(ops);
    if (ns < best) best = ns;
  }
  return best;
}

struct Figure {
  const char* name;
  double ours, glmNs;
};

// A readable table first, then the RESULT lines that end the output.
void Report(std::initializer_list<Figure> figures) {
  for (const Figure& f : figures)
    std::printf("%-22s ours %8.3f ns/op   glm %8.3f ns/op\n", f.name, f.ours, f.glmNs);
  for (const Figure& f : figures)
    std::printf("RESULT %s: ours %.3f ns/op; glm %.3f ns/op; ratio %.3f\n", f.name, f.ours, f.glmNs,
                f.ours / f.glmNs);
}

}  // namespace

int main() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  constexpr int kMats = 1024;
  std::vector<kv::scene::TMatrix> a(kMats), b(kMats), out(kMats);
  std::vector<glm::mat4> ga(kMats), gb(kMats), gout(kMats);
  for (int k = 0; k < kMats; ++k) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        a[k][i][j] = d(rng) + (i == j ? 4.0f : 0.0f);
        b[k][i][j] = d(rng) + (i == j ? 4.0f : 0.0f);
        ga[k][i][j] = a[k][i][j];  // glm: [column][row] holds the same transform
        gb[k][i][j] = b[k][i][j];
      }
  }

  // Matrix product: out = a x b (ours applies a first; glm's b * a applies a first too).
  const int kReps = 2000;
  const double mulOurs = TimePerOp(long(kReps) * kMats, [&] {
    for (int r = 0; r < kReps; ++r)
      for (int k = 0; k < kMats; ++k) kv::scene::MatrixMultiply(a[k], b[k], out[k]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
  const double mulGlm = TimePerOp(long(kReps) * kMats, [&] {
    for (int r = 0; r < kReps; ++r)
      for (int k = 0; k < kMats; ++k) gout[k] = gb[k] * ga[k];
    benchmark::DoNotOptimize(gout.data());
    benchmark::ClobberMemory();
  });

  // One million vectors through one matrix.
  constexpr int kVecs = 1000000;
  std::vector<kv::scene::TVector> v(kVecs), vout(kVecs);
  std::vector<glm::vec4> gv(kVecs), gvout(kVecs);
  for (int i = 0; i < kVecs; ++i) {
    v[i] = {d(rng), d(rng), d(rng), 1};
    gv[i] = {v[i].X, v[i].Y, v[i].Z, 1};
  }
  const kv::scene::TMatrix m = a[0];
  const glm::mat4 gm = ga[0];
  const double xfOurs = TimePerOp(kVecs, [&] {
    for (int i = 0; i < kVecs; ++i) kv::scene::VectorTransform(v[i], m, vout[i]);
    benchmark::DoNotOptimize(vout.data());
    benchmark::ClobberMemory();
  });
  const double xfGlm = TimePerOp(kVecs, [&] {
    for (int i = 0; i < kVecs; ++i) gvout[i] = gm * gv[i];
    benchmark::DoNotOptimize(gvout.data());
    benchmark::ClobberMemory();
  });

  // Inversion.
  const int kInvReps = 500;
  const double invOurs = TimePerOp(long(kInvReps) * kMats, [&] {
    for (int r = 0; r < kInvReps; ++r)
      for (int k = 0; k < kMats; ++k) {
        out[k] = a[k];
        kv::scene::InvertMatrix(out[k]);
      }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
  const double invGlm = TimePerOp(long(kInvReps) * kMats, [&] {
    for (int r = 0; r < kInvReps; ++r)
      for (int k = 0; k < kMats; ++k) gout[k] = glm::inverse(ga[k]);
    benchmark::DoNotOptimize(gout.data());
    benchmark::ClobberMemory();
  });

  // Slerp between random unit quaternions at varying t.
  constexpr int kQuats = 4096;
  std::vector<kv::scene::TQuaternion> q1(kQuats), q2(kQuats), qout(kQuats);
  std::vector<glm::quat> g1(kQuats), g2(kQuats), gqout(kQuats);
  std::vector<float> ts(kQuats);
  for (int i = 0; i < kQuats; ++i) {
    q1[i] = {{d(rng), d(rng), d(rng)}, d(rng)};
    q2[i] = {{d(rng), d(rng), d(rng)}, d(rng)};
    kv::scene::NormalizeQuaternion(q1[i]);
    kv::scene::NormalizeQuaternion(q2[i]);
    g1[i] = glm::quat(q1[i].RealPart, q1[i].ImagPart.X, q1[i].ImagPart.Y, q1[i].ImagPart.Z);
    g2[i] = glm::quat(q2[i].RealPart, q2[i].ImagPart.X, q2[i].ImagPart.Y, q2[i].ImagPart.Z);
    ts[i] = (d(rng) + 1.0f) * 0.5f;
  }
  const int kSlerpReps = 200;
  const double slOurs = TimePerOp(long(kSlerpReps) * kQuats, [&] {
    for (int r = 0; r < kSlerpReps; ++r)
      for (int i = 0; i < kQuats; ++i) kv::scene::QuaternionSlerp(q1[i], q2[i], ts[i], qout[i]);
    benchmark::DoNotOptimize(qout.data());
    benchmark::ClobberMemory();
  });
  const double slGlm = TimePerOp(long(kSlerpReps) * kQuats, [&] {
    for (int r = 0; r < kSlerpReps; ++r)
      for (int i = 0; i < kQuats; ++i) gqout[i] = glm::slerp(g1[i], g2[i], ts[i]);
    benchmark::DoNotOptimize(gqout.data());
    benchmark::ClobberMemory();
  });

  Report({{"matrix_multiply", mulOurs, mulGlm},
          {"vector_transform_1M", xfOurs, xfGlm},
          {"matrix_invert", invOurs, invGlm},
          {"quaternion_slerp", slOurs, slGlm}});
  return 0;
}
