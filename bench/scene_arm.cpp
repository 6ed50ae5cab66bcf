// The robot arm's pattern: a chain of six nested scene objects; per step six joint angles are
// set inside one scene update bracket and the tool tip's absolute position is read. Beside
// glm computing the same six local matrices from the same angles and their product, in the
// same run. Also prints the scene notifications per step (one, at the end of the bracket).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/GLWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

class TCountingWorld : public kv::scene::TGLWorld {
 public:
  void NotifyChange(TObject* sender) override {
    if (UpdateCount() == 0) ++notifications_;
    TGLWorld::NotifyChange(sender);
  }
  long notifications_ = 0;
};

constexpr int kJoints = 6;
constexpr int kSteps = 100000;

// The joint angles of a step, in degrees: each joint sweeps at its own pace.
float Angle(int step, int joint) {
  return std::fmod(static_cast<float>(step) * (0.37f + 0.11f * static_cast<float>(joint)) +
                       37.0f * static_cast<float>(joint),
                   360.0f) -
         180.0f;
}

// Even joints turn (about their up, Y), odd joints pitch (about their right, X).
bool Turns(int joint) { return joint % 2 == 0; }

template <typename F>
double BestNs(F body) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    body();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kSteps;
    if (ns < best) best = ns;
  }
  return best;
}

}  // namespace

int main() {
  TCountingWorld world;
  kv::scene::TGLBaseSceneObject* joints[kJoints];
  kv::scene::TGLBaseSceneObject* parent = &world.Objects();
  for (int j = 0; j < kJoints; ++j) {
    joints[j] = parent->AddNewChild<kv::scene::TGLBaseSceneObject>();
    joints[j]->Position().SetPoint(0, 1, 0);
    parent = joints[j];
  }
  joints[kJoints - 1]->GetAbsolutePosition();

  long notificationsPerRound = 0;
  kv::scene::TVector tip{};
  const double ours = BestNs([&] {
    world.notifications_ = 0;
    for (int s = 0; s < kSteps; ++s) {
      world.BeginUpdate();
      for (int j = 0; j < kJoints; ++j) {
        if (Turns(j))
          joints[j]->SetTurnAngle(Angle(s, j));
        else
          joints[j]->SetPitchAngle(Angle(s, j));
      }
      world.EndUpdate();
      tip = joints[kJoints - 1]->GetAbsolutePosition();
      benchmark::DoNotOptimize(tip);
    }
    notificationsPerRound = world.notifications_;
  });

  // glm: the same chain from scratch each step. The angle setters turn their vectors by (old -
  // new) the clockwise way: a turn is glm's rotation by the angle about Y, and a pitch (about
  // the right vector, -X at rest) glm's rotation by minus the angle about X.
  glm::vec4 gtip{};
  const double peer = BestNs([&] {
    for (int s = 0; s < kSteps; ++s) {
      glm::mat4 m(1.0f);
      for (int j = 0; j < kJoints; ++j) {
        const glm::vec3 axis = Turns(j) ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        m = m * glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)) *
            glm::rotate(glm::mat4(1.0f), glm::radians(Turns(j) ? Angle(s, j) : -Angle(s, j)), axis);
      }
      gtip = m * glm::vec4(0, 0, 0, 1);
      benchmark::DoNotOptimize(gtip);
    }
  });

  std::printf("tip ours (%.4f, %.4f, %.4f)  glm (%.4f, %.4f, %.4f)\n", tip.X, tip.Y, tip.Z, gtip.x,
              gtip.y, gtip.z);
  std::printf("notifications per step: %.3f\n",
              static_cast<double>(notificationsPerRound) / kSteps);
  std::printf("scene_arm_chain        ours %8.1f ns/step   glm %8.1f ns/step\n", ours, peer);
  std::printf("RESULT scene_arm_chain: ours %.1f ns/step; glm %.1f ns/step; ratio %.3f\n", ours,
              peer, ours / peer);
  return 0;
}
