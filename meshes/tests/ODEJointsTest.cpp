// Joints against the installed engine: when they attach, parameters held until then and handed
// over under the engine's numbers, joints that keep their bodies apart, and joints whose
// objects go away.
#include <cmath>

#include "meshes/tests/ODETestSupport.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

class ODEJointsTest : public ODETest {
 protected:
  template <typename T>
  T* AddJoint() {
    auto* j = static_cast<T*>(T::XClass().Create(list_.Joints()));
    j->SetManager(manager_.get());
    return j;
  }
  std::pair<ode::dBodyID, ode::dBodyID> Bodies(TODEJointBase* j) {
    return {Engine().dJointGetBody(j->JointID(), 0), Engine().dJointGetBody(j->JointID(), 1)};
  }
  TODEJointList list_;
};

TEST_F(ODEJointsTest, TwoAxisJointsNeedBothObjects) {
  TGLODEDynamic* a = AddBall("A", {0, 0, 0, 1}, 0.5f);
  TGLODEDynamic* b = AddBall("B", {2, 0, 0, 1}, 0.5f);
  TODEJointTwoAxes* joints[] = {AddJoint<TODEJointHinge2>(), AddJoint<TODEJointUniversal>()};
  for (TODEJointTwoAxes* j : joints) {
    SCOPED_TRACE(j->ItemClass().ClassName);
    j->SetObject1(a->OwnerObject());
    EXPECT_EQ(Bodies(j), std::make_pair(ode::dBodyID(nullptr), ode::dBodyID(nullptr)));
    EXPECT_FALSE(j->IsAttached());
    // Both objects, with the default axes (both along z, which the engine cannot hold): the
    // joint attaches and the world steps.
    j->SetObject2(b->OwnerObject());
    EXPECT_EQ(Bodies(j), std::make_pair(a->Body(), b->Body()));
    EXPECT_FALSE(j->AxesIndependent());
    j->Axis2().SetVector(1, 0, 0);
    EXPECT_TRUE(j->AxesIndependent());
    // One body on both sides is never joined to itself.
    j->SetObject2(a->OwnerObject());
    EXPECT_FALSE(j->IsAttached());
  }
  // Hinge2 cannot hold one body even when the option is cleared.
  joints[0]->SetJointOptions(0);
  joints[0]->SetObject2(nullptr);
  EXPECT_EQ(Bodies(joints[0]).first, nullptr);
  for (int i = 0; i < 5; ++i) manager_->Step(1.0 / 60);
}

TEST_F(ODEJointsTest, ObjectsWithoutADynamicBehaviourAreNotTaken) {
  TGLODEStatic* floor = AddFloor();
  TGLBaseSceneObject* bare = AddObject("Bare", {0, 0, 0, 1});
  auto* ball = AddJoint<TODEJointBall>();
  ball->SetObject1(floor->OwnerObject());
  EXPECT_EQ(ball->Object1(), nullptr);
  ball->SetObject2(bare);
  EXPECT_EQ(ball->Object2(), nullptr);
}

TEST_F(ODEJointsTest, ParametersWaitForTheJointAndGoOverUnderTheEngineNumbers) {
  TGLODEDynamic* door = AddBall("Door", {1, 0, 0, 1}, 0.5f);
  auto* hinge = AddJoint<TODEJointHinge>();
  hinge->AxisParams().SetFMax(7.5f);
  EXPECT_TRUE(hinge->AxisParams().Pending(jpFMax));
  EXPECT_EQ(hinge->AxisParams().FMax(), 7.5f);

  // What a fresh engine hinge holds in the slot our numbering gives FMax.
  ode::dJointID fresh = Engine().dJointCreateHinge(manager_->World(), nullptr);
  const double loVel = Engine().dJointGetHingeParam(fresh, ode::dParamLoVel);
  Engine().dJointDestroy(fresh);

  hinge->SetObject1(door->OwnerObject());
  ASSERT_TRUE(hinge->IsAttached());
  EXPECT_FALSE(hinge->AxisParams().Pending(jpFMax));
  EXPECT_EQ(Engine().dJointGetHingeParam(hinge->JointID(), ode::dParamFMax), 7.5);
  EXPECT_EQ(Engine().dJointGetHingeParam(hinge->JointID(), ode::dParamLoVel), loVel);
  EXPECT_EQ(hinge->AxisParams().FMax(), 7.5f);
  // Set while attached: straight through; the second axis of a two-axis joint adds its offset.
  hinge->AxisParams().SetHiStop(0.5f);
  EXPECT_EQ(Engine().dJointGetHingeParam(hinge->JointID(), ode::dParamHiStop), 0.5);
  EXPECT_EQ(EngineJointParam(jpSuspensionCFM | kODEParamAxis2),
            ode::dParamSuspensionCFM | ode::dParamGroup2);
  EXPECT_THROW(hinge->AxisParams().SetVel(NAN), EODEError);
  EXPECT_THROW(hinge->Axis().SetVector(0, 0, 0), EODEError);
  hinge->Axis().SetVector(0, 1e-30f, 0);
  EXPECT_TRUE(VectorEquals(hinge->Axis().AsVector(), {0, 1, 0, 0}));
  hinge->Axis().SetVector(0, 0, 1);
  EXPECT_TRUE(VectorEquals(hinge->Axis().AsVector(), {0, 0, 1, 0}));
}

TEST_F(ODEJointsTest, AFixedJointKeepsItsBodiesWhereTheyWere) {
  TGLODEDynamic* a = AddBall("A", {0, 5, 0, 1}, 0.25f);
  TGLODEDynamic* b = AddBall("B", {2, 5, 0, 1}, 0.25f);
  auto* fixed = AddJoint<TODEJointFixed>();
  fixed->SetObject1(a->OwnerObject());
  fixed->SetObject2(b->OwnerObject());
  for (int i = 0; i < 30; ++i) manager_->Step(1.0 / 60);
  EXPECT_NEAR(VectorDistance(BodyPosition(a), BodyPosition(b)), 2, 0.01f);
  EXPECT_LT(BodyPosition(a).Y, 5);
  // Disabled, the joint lets go.
  fixed->SetEnabled(false);
  EXPECT_EQ(Bodies(fixed).first, nullptr);
}

TEST_F(ODEJointsTest, JointsReattachAsBodiesComeAndGo) {
  TGLODEDynamic* a = AddBall("A", {0, 0, 0, 1}, 0.5f);
  auto* ball = AddJoint<TODEJointBall>();
  ball->SetObject1(a->OwnerObject());
  ASSERT_EQ(Bodies(ball).first, a->Body());
  a->Finalize();
  EXPECT_FALSE(ball->IsAttached());
  a->Initialize();
  EXPECT_EQ(Bodies(ball).first, a->Body());
  // The object goes: the joint lets go of it instead of keeping a dangling reference.
  delete a->OwnerObject();
  EXPECT_EQ(ball->Object1(), nullptr);
  EXPECT_FALSE(ball->IsAttached());
  // A joint set up before its manager attaches when the manager comes.
  TGLODEDynamic* c = AddBall("C", {0, 0, 0, 1}, 0.5f);
  auto* late = static_cast<TODEJointBall*>(TODEJointBall::XClass().Create(list_.Joints()));
  late->SetObject1(c->OwnerObject());
  late->SetManager(manager_.get());
  EXPECT_EQ(Bodies(late).first, c->Body());
}

}  // namespace
}  // namespace kv::meshes
