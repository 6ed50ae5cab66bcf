// The arm model: its links and meshes, joint turns, the gripper and the target search against
// a plain search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "meshes/GLBaseMesh.h"
#include "platform/Exceptions.h"
#include "robot/RoboArm.h"
#include "robot/tests/ArmMeshes.h"
#include "scene/VectorGeometry.h"

namespace kv::robot {
using namespace kv::scene;
using namespace kv::meshes;

namespace {

void ExpectNear(const TVector& v, float x, float y, float z, float eps = 1e-3f) {
  EXPECT_NEAR(v.X, x, eps);
  EXPECT_NEAR(v.Y, y, eps);
  EXPECT_NEAR(v.Z, z, eps);
}

struct ArmFixture {
  std::vector<std::string> messages, opened;
  TRoboArm arm{TRoboArmServices{[this](const std::string& name) -> std::unique_ptr<TStream> {
                                  opened.push_back(name);
                                  throw Exception("Resource " + name + " not found");
                                },
                                [this](const std::string& text) { messages.push_back(text); },
                                "/opt/kv/"}};
};

TEST(RoboArm, CreationPlacesTheLinksOnTheirPivotsEvenWhenAMeshIsMissing) {
  ArmFixture f;
  // The first missing mesh stops the loads and shows the one message.
  EXPECT_EQ(f.opened, std::vector<std::string>{"obj03"});
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0], "OpenGLلا يمكن تهيئة نافذة الـ");
  EXPECT_EQ(f.arm.LoadedMeshes(), 0);
  EXPECT_EQ(f.arm.MaterialLibrary().TexturePaths(), "/opt/kv/Bin/");

  TRoboArm& a = f.arm;
  ExpectNear(a.Arm2()->Position().AsVector(), -0.338f, 19.667f, 32.567f);
  ExpectNear(a.Joint3()->Position().AsVector(), -0.549f, 7.826f, 60.938f);
  ExpectNear(a.Joint1()->Position().AsVector(), -12.723f, 14.185f, 83.728f);
  ExpectNear(a.Waist()->Position().AsVector(), 0, 0, 0);
  EXPECT_NEAR(a.Finger1RestY(), -1.503, 1e-4);
  EXPECT_NEAR(a.Finger2RestY(), 1.547, 1e-4);
  ExpectNear(a.ToolTip()->GetAbsolutePosition(), 0.10937f, 1.49368f, -0.05228f, 1e-4f);
  EXPECT_TRUE(a.TracerOn());
  EXPECT_FALSE(a.Connected());
  EXPECT_EQ(a.GripperOpening(), 0);
}

// With the program's own meshes, all eleven load (or, with "obj01" withheld, those before it)
// and the links sit on their pivots either way.
TEST(RoboArm, TheProgramsMeshesLoadInOrderAndAWithheldOneStopsTheRestWithOneMessage) {
  struct Case {
    std::string withheld;
    int loaded;
  };
  for (const Case& c : {Case{"", 11}, Case{"obj01", 2}}) {
    SCOPED_TRACE(c.withheld);
    std::vector<std::string> messages, opened;
    auto meshes = ProgramMeshes(c.withheld);
    TRoboArm a{TRoboArmServices{[&](const std::string& name) {
                                  opened.push_back(name);
                                  return meshes(name);
                                },
                                [&](const std::string& text) { messages.push_back(text); },
                                "/opt/kv/"}};
    EXPECT_EQ(a.LoadedMeshes(), c.loaded);
    EXPECT_EQ(opened.size(), std::min<size_t>(c.loaded + 1, 11));
    if (c.loaded == 11)
      EXPECT_TRUE(messages.empty());
    else
      EXPECT_EQ(messages, std::vector<std::string>{"OpenGLلا يمكن تهيئة نافذة الـ"});
    // In load order: Base, Waist, Arm1, Arm2, Joint1..3, Wrist, Hand, Finger1, Finger2.
    const TGLFreeForm* links[11] = {a.Base(),   a.Waist(),   a.Arm1(),   a.Arm2(),
                                    a.Joint1(), a.Joint2(),  a.Joint3(), a.Wrist(),
                                    a.Hand(),   a.Finger1(), a.Finger2()};
    for (int i = 0; i < 11; ++i) {
      SCOPED_TRACE(i);
      if (i < c.loaded)
        EXPECT_GT(links[i]->MeshObjects().TriangleCount(), 0);
      else
        EXPECT_EQ(links[i]->MeshObjects().Count(), 0);
    }
    ExpectNear(a.Arm2()->Position().AsVector(), -0.338f, 19.667f, 32.567f);
    ExpectNear(a.Joint3()->Position().AsVector(), -0.549f, 7.826f, 60.938f);
    ExpectNear(a.Joint1()->Position().AsVector(), -12.723f, 14.185f, 83.728f);
    ExpectNear(a.Base()->Position().AsVector(), 0, 0, 0);
    ExpectNear(a.Waist()->Position().AsVector(), 0, 0, 0);
    EXPECT_NEAR(a.Finger1RestY(), -1.503, 1e-4);
    EXPECT_NEAR(a.Finger2RestY(), 1.547, 1e-4);
    ExpectNear(a.ToolTip()->GetAbsolutePosition(), 0.10937f, 1.49368f, -0.05228f, 1e-4f);
  }
}

TEST(RoboArm, JointsTurnAndTheWristKeepsItsOrientation) {
  ArmFixture f;
  TRoboArm& a = f.arm;
  EXPECT_TRUE(a.SetJointAngle(1, 30));
  EXPECT_FLOAT_EQ(a.Arm1()->TurnAngle(), -30);
  EXPECT_FLOAT_EQ(a.Wrist()->TurnAngle(), 30);
  EXPECT_TRUE(a.SetJointAngle(2, 10));
  EXPECT_FLOAT_EQ(a.Arm2()->TurnAngle(), -10);
  EXPECT_FLOAT_EQ(a.Wrist()->TurnAngle(), 40);
  // Turning joint 1 back returns the wrist by the same amount.
  EXPECT_TRUE(a.SetJointAngle(1, 0));
  EXPECT_FLOAT_EQ(a.Wrist()->TurnAngle(), 10);
  EXPECT_TRUE(a.SetJointAngle(0, 45));
  EXPECT_FLOAT_EQ(a.Waist()->RollAngle(), 45);
  EXPECT_TRUE(a.SetJointAngle(3, 20));
  EXPECT_FLOAT_EQ(a.Wrist()->TurnAngle(), -20);
  EXPECT_TRUE(a.SetJointAngle(4, 15));
  EXPECT_FLOAT_EQ(a.Hand()->RollAngle(), -15);
  EXPECT_EQ(a.TracerNodes().size(), 6u);
}

TEST(RoboArm, AnInvalidJointTurnsNothingButStillTracesTheTip) {
  ArmFixture f;
  TRoboArm& a = f.arm;
  const TVector tip = a.ToolTip()->GetAbsolutePosition();
  EXPECT_FALSE(a.SetJointAngle(7, 10));
  EXPECT_FALSE(a.SetJointAngle(-1, 10));
  ASSERT_EQ(a.TracerNodes().size(), 2u);
  ExpectNear(a.TracerNodes()[0], tip.X, tip.Y, tip.Z, 1e-6f);
  for (TGLBaseSceneObject* o :
       {static_cast<TGLBaseSceneObject*>(a.Waist()), static_cast<TGLBaseSceneObject*>(a.Arm1()),
        static_cast<TGLBaseSceneObject*>(a.Wrist())}) {
    EXPECT_EQ(o->TurnAngle(), 0);
    EXPECT_EQ(o->RollAngle(), 0);
  }
  a.SetTracerOn(false);
  a.SetJointAngle(1, 5);
  EXPECT_EQ(a.TracerNodes().size(), 2u);
  a.ClearTracer();
  EXPECT_TRUE(a.TracerNodes().empty());
  a.ClearTracer();
  EXPECT_TRUE(a.TracerNodes().empty());
}

TEST(RoboArm, GripperMovesEachFingerFromItsRest) {
  ArmFixture f;
  TRoboArm& a = f.arm;
  a.SetGripper(100);
  EXPECT_NEAR(a.Finger1()->Position().Y(), a.Finger1RestY() - 3, 1e-5);
  EXPECT_NEAR(a.Finger2()->Position().Y(), a.Finger2RestY() + 3, 1e-5);
  EXPECT_EQ(a.GripperOpening(), 100);
  a.SetGripper(0);
  EXPECT_NEAR(a.Finger1()->Position().Y(), a.Finger1RestY(), 1e-5);
  EXPECT_NEAR(a.Finger2()->Position().Y(), a.Finger2RestY(), 1e-5);
  EXPECT_TRUE(a.TracerNodes().empty());
}

TEST(RoboArm, GripperOpeningsOutsideTheRangeAreTakenAsGiven) {
  ArmFixture f;
  TRoboArm& a = f.arm;
  a.SetGripper(150);
  EXPECT_NEAR(a.Finger1()->Position().Y() - a.Finger1RestY(), -4.5, 1e-5);
  EXPECT_NEAR(a.Finger2()->Position().Y() - a.Finger2RestY(), 4.5, 1e-5);
  EXPECT_EQ(a.GripperOpening(), 150);
}

// The normalised angles the search visits: 1, 3, 6, 10, ... (360 sums), as the setter keeps them.
std::set<float> VisitedAngles() {
  TGLBaseSceneObject probe(nullptr);
  std::set<float> angles;
  for (int i = 1; i <= 360; ++i) {
    probe.SetTurnAngle(probe.TurnAngle() + float(i));
    angles.insert(probe.TurnAngle());
  }
  return angles;
}

TEST(RoboArm, TheSearchTakesTheStrictlyNearestVisitedAngleOfEachLink) {
  ArmFixture f;
  TRoboArm& a = f.arm;
  a.SetJointAngle(3, 20);  // the wrist and hand keep what they have
  a.SetJointAngle(4, 10);
  a.ClearTracer();
  const float wrist = a.Wrist()->TurnAngle(), hand = a.Hand()->RollAngle();
  a.SetTargetCoordinate(0, 1);
  a.SetTargetCoordinate(1, 0.5);
  a.ClearTracer();
  a.SetTargetCoordinate(2, 0.5);
  EXPECT_NEAR(a.Waist()->RollAngle(), -31.565, 1e-3);
  const std::set<float> visited = VisitedAngles();
  EXPECT_EQ(visited.size(), 96u);
  EXPECT_TRUE(visited.count(a.Arm2()->TurnAngle()));
  EXPECT_TRUE(visited.count(a.Arm1()->TurnAngle()));
  EXPECT_EQ(a.Wrist()->TurnAngle(), wrist);
  EXPECT_EQ(a.Hand()->RollAngle(), hand);
  ASSERT_EQ(a.TracerNodes().size(), 1u);
  ExpectNear(a.TracerNodes()[0], 1, 0.5f, 0.5f, 0);
  // With Arm2 where the search left it, no other visited Arm1 angle is strictly nearer.
  const TVector target = VectorMake(1, 0.5f, 0.5f, 1);
  const float found = a.Arm1()->TurnAngle();
  const float best = VectorDistance2(target, a.ToolTip()->GetAbsolutePosition());
  for (float angle : visited) {
    a.Arm1()->SetTurnAngle(angle);
    EXPECT_GE(VectorDistance2(target, a.ToolTip()->GetAbsolutePosition()), best - 1e-6f)
        << angle << " beats " << found;
  }
}

TEST(RoboArm, ATipOnTheTurnAxisTiesEveryStepAndKeepsTheFirstAngle) {
  TGLBaseSceneObject root(nullptr);
  auto* link = root.AddNewChild<TGLBaseSceneObject>();
  auto* tip = link->AddNewChild<TGLBaseSceneObject>();
  tip->Position().SetPoint(0, 2, 0);  // on the link's Up axis, about which it turns
  EXPECT_EQ(SearchLinkTurn(*link, *tip, VectorMake(3, 1, 0, 1)), 1);
  EXPECT_EQ(link->TurnAngle(), 1);
}

// The search computes the tip's position at each angle directly; the plain search turns the link
// through the setter and reads the tip's absolute position at every step. They visit the same
// angles and agree on the nearest (the distances differ by float rounding alone, which decides
// only between two angles equally near to a few units in the last place; none of these cases
// has such a pair), and leave the arm in the same pose to rounding (the plain search's frame
// carries the rounding of its 361 turns, some 1e-5 on this arm).
void ExpectSamePose(TGLBaseSceneObject& fast, TGLBaseSceneObject& plain, float eps) {
  EXPECT_EQ(fast.TurnAngle(), plain.TurnAngle());
  ExpectNear(fast.Up().AsVector(), plain.Up().X(), plain.Up().Y(), plain.Up().Z(), eps);
  ExpectNear(fast.Direction().AsVector(), plain.Direction().X(), plain.Direction().Y(),
             plain.Direction().Z(), eps);
}

TEST(RoboArm, TheSearchFindsThePlainSearchsAnglesAndPoseOnTheArm) {
  for (int s = 0; s < 24; ++s) {
    // Targets within reach and beyond it on every side, from varied poses.
    const TVector target = VectorMake(-1.8f + 3.6f * float((s * 37) % 101) / 100,
                                      -0.5f + 2.5f * float((s * 53) % 97) / 96,
                                      -1.8f + 3.6f * float((s * 71) % 89) / 88, 1);
    SCOPED_TRACE(testing::Message()
                 << "case " << s << ": " << target.X << "," << target.Y << "," << target.Z);
    ArmFixture fast, plain;
    for (TRoboArm* a : {&fast.arm, &plain.arm}) {
      a->SetJointAngle(1, (s * 29) % 181 - 90);
      a->SetJointAngle(2, (s * 17) % 181 - 90);
      a->SetJointAngle(3, (s * 11) % 61 - 30);
      a->Waist()->SetRollAngle(float(-5 - (s * 13) % 170));
    }
    TRoboArm &f = fast.arm, &p = plain.arm;
    EXPECT_EQ(SearchLinkTurn(*f.Arm2(), *f.ToolTip(), target),
              SearchLinkTurnPlain(*p.Arm2(), *p.ToolTip(), target));
    EXPECT_EQ(SearchLinkTurn(*f.Arm1(), *f.ToolTip(), target),
              SearchLinkTurnPlain(*p.Arm1(), *p.ToolTip(), target));
    ExpectSamePose(*f.Arm2(), *p.Arm2(), 1e-4f);
    ExpectSamePose(*f.Arm1(), *p.Arm1(), 1e-4f);
    const TVector tip = p.ToolTip()->GetAbsolutePosition();
    ExpectNear(f.ToolTip()->GetAbsolutePosition(), tip.X, tip.Y, tip.Z, 1e-4f);
  }
}

// Beyond the arm: a scaled, pitched and rolled link (or one whose Direction was set at a slant to
// its Up) under a moved parent or a scene's root, the tip two links below it, the link itself,
// or beside it (a tip the link does not move: every step ties and the first angle stays).
TEST(RoboArm, TheSearchFindsThePlainSearchsAnglesOnOtherChains) {
  enum TTip { kBelow, kLinkItself, kBeside };
  struct Case {
    bool sceneRoot;
    TTip tip;
    float x, y, z;
    bool slanted = false;
  } cases[] = {
      {false, kBelow, 1, 2, 0.5f},     {false, kBelow, -3, 0, 2},
      {true, kBelow, 0.5f, -1, -2},    {true, kBelow, 4, 4, 4},
      {false, kBelow, -1, 1, 1, true}, {true, kBelow, 2, -0.5f, 1, true},
      {false, kLinkItself, 1, 1, 1},   {true, kBeside, -1, 0.5f, 1},
      {false, kBeside, 2, -2, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sceneRoot ? "scene root" : "moved parent") << ", tip "
                                    << int(c.tip) << (c.slanted ? ", slanted" : "") << ", target "
                                    << c.x << "," << c.y << "," << c.z);
    TGLWorld worlds[2];
    TGLBaseSceneObject movedA(nullptr), movedB(nullptr);
    TGLBaseSceneObject* moved[2] = {&movedA, &movedB};
    float found[2];
    TVector tips[2];
    TGLBaseSceneObject* links[2];
    for (int side = 0; side < 2; ++side) {
      TGLBaseSceneObject& parent = c.sceneRoot ? worlds[side].Objects() : *moved[side];
      parent.Position().SetPoint(0.25f, -0.5f, 0.75f);
      parent.SetTurnAngle(30);
      auto* link = parent.AddNewChild<TGLBaseSceneObject>();
      link->Position().SetPoint(0.5f, -0.25f, 1);
      link->Scale().SetVector(2, 0.5f, 1.5f);
      if (c.slanted) {
        // Rows: Left, Up and a Direction 50 degrees from Up, each scaled, and the position.
        link->SetMatrix(
            {{{1.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0.9642f, 1.1491f, 0}, {0.5f, -0.25f, 1, 1}}});
      }
      link->SetPitchAngle(20);
      link->SetRollAngle(-35);
      link->SetTurnAngle(50);
      auto* mid = link->AddNewChild<TGLBaseSceneObject>();
      mid->Position().SetPoint(0.3f, 1.2f, -0.7f);
      mid->SetRollAngle(15);
      mid->Scale().SetVector(1.25f, 1.25f, 1.25f);
      auto* below = mid->AddNewChild<TGLBaseSceneObject>();
      below->Position().SetPoint(0.4f, 0.1f, 0.9f);
      auto* beside = parent.AddNewChild<TGLBaseSceneObject>();
      beside->Position().SetPoint(1, 1, 0);
      TGLBaseSceneObject* tip = c.tip == kBelow ? below : c.tip == kLinkItself ? link : beside;
      const TVector target = VectorMake(c.x, c.y, c.z, 1);
      found[side] = side == 0 ? SearchLinkTurn(*link, *tip, target)
                              : SearchLinkTurnPlain(*link, *tip, target);
      tips[side] = tip->GetAbsolutePosition();
      links[side] = link;
    }
    EXPECT_EQ(found[0], found[1]);
    if (c.tip != kBelow) {
      EXPECT_EQ(found[0], 1);
    }
    ExpectSamePose(*links[0], *links[1], 1e-4f);
    ExpectNear(tips[0], tips[1].X, tips[1].Y, tips[1].Z, 1e-4f);
  }
}

TEST(RoboArm, ATargetOnTheXZeroPlaneTurnsTheWaistBySignOfZ) {
  struct Case {
    float x, z, waist;
  };
  for (const Case c :
       {Case{0, 0.5f, -95}, Case{0, -0.5f, 85}, Case{-0.0f, 0.5f, -95}, Case{0, 0, -5}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    ArmFixture f;
    TRoboArm& a = f.arm;
    a.Target()->Position().SetPoint(c.x, c.z == 0 ? 0 : 0.5f, c.z);
    a.SearchTarget();
    EXPECT_NEAR(a.Waist()->RollAngle(), c.waist, 1e-4);
    EXPECT_TRUE(std::isfinite(a.ToolTip()->GetAbsolutePosition().X));
  }
}

TEST(RoboArm, ValuesThatAreNotNumbersChangeNothingAndHugeOnesStayFinite) {
  ArmFixture f;
  TRoboArm& a = f.arm;
  const double nan = std::nan(""), inf = HUGE_VAL;
  const TVector tip = a.ToolTip()->GetAbsolutePosition();
  EXPECT_TRUE(a.SetJointAngle(1, nan));
  EXPECT_TRUE(a.SetJointAngle(2, -inf));
  EXPECT_FALSE(a.SetJointAngle(9, inf));
  a.SetGripper(nan);
  a.SetTargetX(inf);
  a.SetTargetY(nan);
  a.SetTargetZ(1e300);  // beyond the single range: not a coordinate the scene can hold
  EXPECT_TRUE(a.TracerNodes().empty());
  EXPECT_EQ(a.GripperOpening(), 0);
  ExpectNear(a.ToolTip()->GetAbsolutePosition(), tip.X, tip.Y, tip.Z, 0);
  ExpectNear(a.Target()->Position().AsVector(), 0, 0, 0, 0);

  // Large angles are normalised; a far target leaves every link finite.
  for (int joint = 0; joint <= 4; ++joint) a.SetJointAngle(joint, joint % 2 ? 1e300 : -3e38);
  a.SetTargetX(1e30);
  a.SetTargetZ(-1e30);
  for (TGLBaseSceneObject* o :
       {static_cast<TGLBaseSceneObject*>(a.Waist()), static_cast<TGLBaseSceneObject*>(a.Arm1()),
        static_cast<TGLBaseSceneObject*>(a.Arm2()), static_cast<TGLBaseSceneObject*>(a.Wrist()),
        static_cast<TGLBaseSceneObject*>(a.Hand()), a.ToolTip()}) {
    const TMatrix m = o->GetAbsoluteMatrix();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m[r][c]));
    EXPECT_LE(std::fabs(o->TurnAngle()), 180);
    EXPECT_LE(std::fabs(o->RollAngle()), 180);
  }
}

TEST(RoboArm, TheSearchBringsTheTipTowardsTheTargetAndTracesTheTarget) {
  struct Case {
    float x, y, z;
  };
  for (const Case c : {Case{1, 0.5f, 0.5f}, Case{-1, 1, 0.2f}, Case{0, 1, 1}, Case{0, 0.5f, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    ArmFixture f;
    TRoboArm& a = f.arm;
    const TVector target = VectorMake(c.x, c.y, c.z, 1);
    const float before = VectorDistance2(target, a.ToolTip()->GetAbsolutePosition());
    a.Target()->Position().SetPoint(c.x, c.y, c.z);
    a.SearchTarget();
    const TVector tip = a.ToolTip()->GetAbsolutePosition();
    // A target on the X = 0 plane gives a finite pose.
    EXPECT_TRUE(std::isfinite(tip.X) && std::isfinite(tip.Y) && std::isfinite(tip.Z));
    EXPECT_TRUE(std::isfinite(a.Waist()->RollAngle()));
    EXPECT_LE(VectorDistance2(target, tip), before);
    ASSERT_EQ(a.TracerNodes().size(), 1u);
    ExpectNear(a.TracerNodes()[0], c.x, c.y, c.z, 1e-6f);
  }
}

}  // namespace
}  // namespace kv::robot
