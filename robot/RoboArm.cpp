// The arm model: building its scene and loading its meshes, joint turns, the gripper, the
// tracer and the target search.
#include "robot/RoboArm.h"

#include <cfloat>
#include <cmath>

#include "meshes/GLBaseMesh.h"
#include "meshes/GLEarthSkyDome.h"
#include "meshes/GLLines.h"
#include "meshes/GLMirror.h"
#include "meshes/GLObjects.h"
#include "platform/Exceptions.h"
#include "platform/Update.h"
#include "scene/GLObjects.h"
#include "scene/VectorGeometry.h"

namespace kv::robot {
using namespace kv::scene;
using namespace kv::meshes;

namespace {

struct TMeshRow {
  const char* resource;
  const char* fileName;
};
// In the links' order: Base, Waist, Arm1, Arm2, Joint1..3, Wrist, Hand, Finger1, Finger2.
constexpr TMeshRow kMeshes[TRoboArm::kLinkCount] = {
    {"obj03", "Base.3DS"},    {"obj11", "Waist.3DS"},  {"obj01", "Arm1.3DS"},
    {"obj02", "Arm2.3DS"},    {"obj07", "Joint1.3DS"}, {"obj08", "Joint2.3DS"},
    {"obj09", "Joint3.3DS"},  {"obj12", "Wrist.3DS"},  {"obj06", "Hand.3DS"},
    {"obj04", "Finger1.3DS"}, {"obj05", "Finger2.3DS"}};

struct TPivot {
  float x, y, z;
};
constexpr TPivot kArm1{-12.797f, -26.105f, 83.637f};
constexpr TPivot kArm2{-13.135f, -6.438f, 116.204f};
constexpr TPivot kWrist{-13.675f, -6.518f, 177.146f};
constexpr TPivot kHand{-13.671f, -6.535f, 186.71f};
constexpr TPivot kFinger1{-12.353f, -8.038f, 192.654f};
constexpr TPivot kFinger2{-14.945f, -4.988f, 192.654f};
constexpr TPivot kJoint1{-12.723f, 14.185f, 83.728f};
constexpr TPivot kJoint2{-13.058f, -12.536f, 116.108f};
constexpr TPivot kJoint3{-13.684f, 1.388f, 177.142f};

void Place(TGLBaseSceneObject* o, TPivot pivot, TPivot parent) {
  o->Position().SetPoint(pivot.x - parent.x, pivot.y - parent.y, pivot.z - parent.z);
}

// An angle for the single-precision angle setters: one so large that their normalisation would
// overflow its whole-turn count (or the single range) is reduced modulo 360 first (exactly, in
// double). Below that the setters normalise it themselves.
float ToAngle(double angle) {
  if (std::fabs(angle) > 1e18) angle = std::fmod(angle, 360.0);
  return float(angle);
}

void SetCamera(TGLCamera* c, float depth, float focal, TVector pos) {
  c->SetDepthOfView(depth);
  c->SetFocalLength(focal);
  c->Position().SetPoint(pos.X, pos.Y, pos.Z);
}

}  // namespace

TRoboArm::TRoboArm(TRoboArmServices services)
    : services_(std::move(services)),
      library_(std::make_unique<TGLMaterialLibrary>()),
      world_(std::make_unique<TGLWorld>()) {
  Build();
  library_->SetTexturePaths(services_.ProgramDir + "Bin/");
  LoadMeshes();
  PlacePivots();
  tracerOn_ = true;
  gripperOpening_ = 0;
}

TRoboArm::~TRoboArm() {
  // The scene goes first: its meshes refer to the library.
  world_.reset();
}

void TRoboArm::Build() {
  TGLBaseSceneObject& root = world_->Objects();
  auto* target = root.AddNewChild<TGLDummyCube>();
  target->SetCubeSize(0.2f);
  target->SetVisibleAtRunTime(true);
  target_ = target;
  const TVector lightPositions[4] = {{1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, -1, 1}, {-1, 1, 1, 1}};
  for (const TVector& p : lightPositions) {
    auto* light = root.AddNewChild<TGLLightSource>();
    light->SetConstAttenuation(2.0f);
    light->SetSpotCutOff(180);
    light->Specular().SetColorRGBA(1, 1, 1, 1);
    light->Position().SetPoint(p.X, p.Y, p.Z);
  }
  auto* sky = root.AddNewChild<TGLEarthSkyDome>();
  sky->SetVisible(false);
  sky->Direction().SetVector(0, 1, 0);
  sky->Up().SetVector(0, 0, -1);
  sky->SetSunElevation(75);
  sky->SetTurbidity(15);
  sky->HazeColor()->SetColorRGBA(0.541f, 0.651f, 0.784f, 1);
  sky->SkyColor()->SetColorRGBA(0.514f, 0.647f, 0.824f, 1);
  sky->SetSlices(48);
  sky->SetStacks(24);
  sky->SetExtendedOptions(0);
  auto* freeTarget = root.AddNewChild<TGLDummyCube>();
  freeTarget->Position().SetPoint(0, 0.75f, 0);
  freeTarget->Scale().SetVector(0.5f, 0.5f, 0.5f);
  freeTarget_ = freeTarget;

  robot_ = root.AddNewChild<TGLDummyCube>();
  auto link = [this](TGLBaseSceneObject* parent, int index) {
    auto* mesh = parent->AddNewChild<TGLFreeForm>();
    mesh->SetMaterialLibrary(library_.get());
    links_[index] = mesh;
    return mesh;
  };
  TGLFreeForm* base = link(robot_, kLinkBase);
  base->Direction().SetVector(0, 1, 0);
  base->Up().SetVector(0, 0, 1);
  base->Scale().SetVector(0.008f, 0.008f, 0.008f);
  cameras_[8] = base->AddNewChild<TGLCamera>();
  SetCamera(cameras_[8], 100, 50, {0, 0, 500, 1});
  cameras_[8]->Direction().SetVector(0, 0, -1);
  TGLFreeForm* waist = link(base, kLinkWaist);
  cameras_[7] = waist->AddNewChild<TGLCamera>();
  SetCamera(cameras_[7], 100, 50, {0, 500, 0, 1});
  cameras_[7]->Direction().SetVector(0, -1, 0);
  cameras_[7]->Up().SetVector(0, 0, 1);
  TGLFreeForm* arm1 = link(waist, kLinkArm1);
  TGLFreeForm* arm2 = link(arm1, kLinkArm2);
  arm2->Up().SetVector(0, 1, 0);
  TGLFreeForm* wrist = link(arm2, kLinkWrist);
  TGLFreeForm* hand = link(wrist, kLinkHand);
  hand->Scale().SetVector(1.5f, 1.5f, 1.5f);
  auto* toolTip = hand->AddNewChild<TGLDummyCube>();
  toolTip->SetVisibleAtRunTime(true);
  toolTip_ = toolTip;
  link(hand, kLinkFinger1);
  link(hand, kLinkFinger2);
  link(arm2, kLinkJoint3);
  link(arm1, kLinkJoint2);
  link(waist, kLinkJoint1);
  base->AddNewChild<TGLDummyCube>();

  auto* mirror = root.AddNewChild<TGLMirror>();
  mirror->SetShape(msDisk);
  mirror->SetRadius(100);
  mirror->SetWidth(1);
  mirror->SetHeight(1);
  mirror->Direction().SetVector(0, 1, 0);
  mirror->Up().SetVector(0, 0, -1);
  mirror->Material()->FrontProperties()->Diffuse()->SetColorRGBA(1, 1, 1, 0.5f);
  mirror->Material()->SetBlendingMode(bmTransparency);
  mirror->Material()->Texture()->EnvColor()->SetColorRGBA(0, 0, 0, 1);
  root.AddNewChild<TGLRenderPoint>();
  auto* sphere = root.AddNewChild<TGLSphere>();
  sphere->SetVisible(false);
  sphere->SetRadius(0.5f);
  auto* cube = root.AddNewChild<TGLCube>();
  cube->SetVisible(false);
  cube->Position().SetPoint(0, 0, 1);
  auto* plane = root.AddNewChild<TGLPlane>();
  plane->SetVisible(false);
  plane->Direction().SetVector(0, 1, 0);
  plane->Up().SetVector(0, 0, -1);
  plane->Position().SetPoint(0, 0.001f, 0);
  plane->SetWidth(10);
  plane->SetHeight(10);
  plane->SetXOffset(10);
  plane->SetXTiles(100);
  plane->SetYTiles(100);
  plane->SetNoZWrite(true);
  tracer_ = root.AddNewChild<TGLLines>();
  tracer_->SetAntiAliased(true);
  tracer_->LineColor()->SetColorRGBA(1, 0, 0, 0.8f);
  tracer_->SetLineWidth(2);
  tracer_->SetNodesAspect(lnaInvisible);
  tracer_->SetNodeSize(0.01f);

  TGLBaseSceneObject& cams = world_->Cameras();
  for (int n = 1; n <= 6; ++n) cameras_[n] = cams.AddNewChild<TGLCamera>();
  SetCamera(cameras_[1], 200, 80.00003f, {1, 0.5f, -2, 1});
  cameras_[1]->SetNearPlaneBias(0.1f);
  cameras_[1]->SetTargetObject(target_);
  SetCamera(cameras_[2], 100, 50, {0, 2, -2, 1});
  cameras_[2]->SetNearPlaneBias(0.1f);
  cameras_[2]->SetTargetObject(toolTip_);
  SetCamera(cameras_[3], 100, 50, {0, 2, -2, 1});
  cameras_[3]->SetNearPlaneBias(0.1f);
  cameras_[3]->SetTargetObject(freeTarget_);
  cameras_[4]->SetCameraStyle(csOrthogonal);
  cameras_[4]->Position().SetPoint(5, 0.8f, 0);
  cameras_[4]->Direction().SetVector(-1, 0, 0);
  cameras_[5]->SetCameraStyle(csOrthogonal);
  cameras_[5]->Position().SetPoint(0, 0.8f, -10);
  cameras_[5]->Direction().SetVector(0, 0, 1);
  cameras_[5]->Up().SetVector(0, 1, 0);
  cameras_[6]->SetCameraStyle(csOrthogonal);
  cameras_[6]->Position().SetPoint(0, 10, 0);
  cameras_[6]->Direction().SetVector(0, -1, 0);
  cameras_[6]->Up().SetVector(0, 0, 1);
}

void TRoboArm::LoadMeshes() {
  try {
    for (const TMeshRow& row : kMeshes) {
      if (!services_.OpenResource)
        throw Exception(std::string("Resource ") + row.resource + " not found");
      std::unique_ptr<TStream> stream = services_.OpenResource(row.resource);
      links_[loadedMeshes_]->LoadFromStream(row.fileName, stream.get());
      ++loadedMeshes_;
    }
  } catch (const std::exception&) {
    if (services_.ShowMessage) services_.ShowMessage(kArCannotInitGL);
  }
}

void TRoboArm::PlacePivots() {
  constexpr TPivot origin{0, 0, 0};
  Place(Arm1(), kArm1, origin);
  Place(Arm2(), kArm2, kArm1);
  Place(Wrist(), kWrist, kArm2);
  Place(Hand(), kHand, kWrist);
  Place(Finger1(), kFinger1, kHand);
  Place(Finger2(), kFinger2, kHand);
  finger1RestY_ = Finger1()->Position().Y();
  finger2RestY_ = Finger2()->Position().Y();
  Place(Joint1(), kJoint1, origin);
  Place(Joint2(), kJoint2, kArm1);
  Place(Joint3(), kJoint3, kArm2);
}

std::vector<TVector> TRoboArm::TracerNodes() const {
  std::vector<TVector> nodes;
  for (int i = 0; i < tracer_->NodeCount(); ++i) {
    const TAffineVector n = tracer_->Node(i);
    nodes.push_back({n.X, n.Y, n.Z, 1});
  }
  return nodes;
}

void TRoboArm::AddTracerNode(const TVector& p) {
  tracer_->AddNode(p);
  if (OnTracerChanged) OnTracerChanged();
}

void TRoboArm::ClearTracer() {
  if (tracer_->NodeCount() == 0) return;
  // All at once: deleting the first node until none is left ends the same and would move the
  // rest of a long path at every step.
  tracer_->ClearNodes();
  if (OnTracerChanged) OnTracerChanged();
}

float TRoboArm::TargetX() const { return target_->Position().X(); }
float TRoboArm::TargetY() const { return target_->Position().Y(); }
float TRoboArm::TargetZ() const { return target_->Position().Z(); }

bool TRoboArm::SetJointAngle(int joint, double angle) {
  const bool valid = IsArmJoint(joint);
  if (!std::isfinite(angle)) return valid;
  const float a = ToAngle(angle);
  WithUpdate(*world_, [&] {
    switch (joint) {
      case kJointWaist:
        Waist()->SetRollAngle(a);
        break;
      case kJointArm1:
      case kJointArm2: {
        // The wrist turns back by what the arm link turns, so the hand keeps its bearing.
        TGLFreeForm* arm = joint == kJointArm1 ? Arm1() : Arm2();
        const float d = arm->TurnAngle() + a;
        Wrist()->SetTurnAngle(Wrist()->TurnAngle() + d);
        arm->SetTurnAngle(-a);
        break;
      }
      case kJointWrist:
        Wrist()->SetTurnAngle(-a);
        break;
      case kJointHand:
        Hand()->SetRollAngle(-a);
        break;
      default:
        break;
    }
    if (tracerOn_) AddTracerNode(toolTip_->GetAbsolutePosition());
  });
  return valid;
}

void TRoboArm::SetGripper(double value) {
  if (!std::isfinite(value)) return;
  WithUpdate(*world_, [&] {
    const double d = 3 * value / 100;
    Finger1()->Position().SetY(float(finger1RestY_ - d));
    Finger2()->Position().SetY(float(finger2RestY_ + d));
    gripperOpening_ = value;
  });
}

void TRoboArm::SetTargetCoordinate(int axis, double value) {
  if (axis < 0 || axis > 2 || !std::isfinite(value) || std::fabs(value) > FLT_MAX) return;
  target_->Position().SetCoordinate(axis, float(value));
  SearchTarget();
}

float SearchLinkTurnPlain(TGLBaseSceneObject& link, TGLBaseSceneObject& tip, const TVector& p) {
  double least = 1.7e308;
  float best = 0;
  link.SetTurnAngle(0);
  for (int i = 1; i <= 360; ++i) {
    link.SetTurnAngle(link.TurnAngle() + float(i));
    const double dist = VectorDistance2(p, tip.GetAbsolutePosition());
    if (dist < least) {
      least = dist;
      best = link.TurnAngle();
    }
  }
  link.SetTurnAngle(best);
  return best;
}

// The turn setter turns the link's frame about its Up by the change of angle, so the frame at
// turn a is the frame at turn 0 turned by -a about that Up. With c, s the cosine and sine of -a
// and d the part of Direction along Up (0 unless the frame was set skewed), Direction becomes
// c*Direction0 + s*Right0 + (1-c)*d*Up and Left becomes c*Left0 + s*(Direction0 - d*Up); Up
// stays. The tip's position is its place in the link's frame (fixed while only the link turns)
// through the link's local and parent's absolute matrices, so it is K + c*U + s*V for three
// vectors made once, and each of the 360 steps costs an angle, a sine and cosine and a distance.
// The angles are the setter's own (each sum stored normalised), compared by the same rule; the
// distances agree with those through the scene's matrices to float rounding (not bit for bit:
// the products are grouped differently, and the plain search's frame drifts by the rounding of
// 361 turns). The link ends turned from 0 to the best angle by the setter, as after one call.
float SearchLinkTurn(TGLBaseSceneObject& link, TGLBaseSceneObject& tip, const TVector& p) {
  // A link being read from a stream only stores its angles: the plain search does that.
  if (link.Loading()) return SearchLinkTurnPlain(link, tip, p);
  // The tip's place in the link's frame: its origin through the local matrices up to the link.
  TVector place = {0, 0, 0, 1};
  for (TGLBaseSceneObject* o = &tip; o != &link; o = o->Parent()) {
    // A tip that is not below the link does not move with it: the plain search.
    if (!o) return SearchLinkTurnPlain(link, tip, p);
    const TVector inner = place;
    VectorTransform(inner, o->LocalMatrix(), place);
  }
  link.SetTurnAngle(0);
  const TVector up = link.Up().AsVector(), direction = link.Direction().AsVector();
  const TVector left = VectorCrossProduct(up, direction);
  const TVector scale = link.Scale().AsVector(), position = link.Position().AsVector();
  const float x = place.X * scale.X, y = place.Y * scale.Y, z = place.Z * scale.Z;
  const float d = VectorDotProduct3(direction, up);
  TVector k, u, v;
  for (int j = 0; j < 4; ++j) {
    k[j] = (y + z * d) * up[j] + place.W * position[j];
    u[j] = x * left[j] + z * direction[j] - z * d * up[j];
    v[j] = x * direction[j] - z * left[j] - x * d * up[j];
  }
  if (TGLBaseSceneObject* parent = link.Parent(); parent && !parent->IsRoot()) {
    const TMatrix& absolute = *parent->AbsoluteMatrixAsAddress();
    const TVector k0 = k, u0 = u, v0 = v;
    VectorTransform(k0, absolute, k);
    VectorTransform(u0, absolute, u);
    VectorTransform(v0, absolute, v);
  }

  double least = 1.7e308;
  float best = 0, stored = link.TurnAngle();
  for (int i = 1; i <= 360; ++i) {
    const float angle = stored + float(i);
    if (angle != stored) stored = NormalizeDegAngle(angle);
    float s, c;
    SinCosSingle(DegToRadSingle(-stored), s, c);
    const TVector at = {k.X + c * u.X + s * v.X, k.Y + c * u.Y + s * v.Y, k.Z + c * u.Z + s * v.Z,
                        1};
    const double dist = VectorDistance2(p, at);
    if (dist < least) {
      least = dist;
      best = stored;
    }
  }
  link.SetTurnAngle(best);
  return best;
}

void TRoboArm::SearchTarget() {
  const TVector p = target_->GetAbsolutePosition();
  WithUpdate(*world_, [&] {
    // On the X = 0 plane the quotient has no value: the waist turns by the sign of Z alone.
    double waist;
    if (p.X != 0)
      waist = -RadToDeg(std::atan(double(p.Z) / double(p.X))) - 5;
    else
      waist = p.Z > 0 ? -95 : p.Z < 0 ? 85 : -5;
    Waist()->SetRollAngle(float(waist));
    SearchLinkTurn(*Arm2(), *toolTip_, p);
    SearchLinkTurn(*Arm1(), *toolTip_, p);
    if (tracerOn_) AddTracerNode(p);
  });
}

}  // namespace kv::robot
