// The robot window for the program's tests, and what its view 1 shows.
#include "ide/app/tests/RobotWindowProbe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QOpenGLWidget>
#include <QThread>
#include <atomic>
#include <cmath>

#include "meshes/GLBaseMesh.h"
#include "platform/Resources.h"
#include "robot/qt/RoboU.h"
#include "robot/qt/ViewrU.h"
#include "robot/tests/ForwardingRobot.h"
#include "scene/qt/GLQtContext.h"

namespace kv::ide::test {
using namespace kv::lang;
using namespace kv::scene;
using namespace kv::robot;

namespace {

// Counts the operations that change something, each checked to run on the user-interface thread.
class TCountingRobot : public TForwardingRobot {
 public:
  using TForwardingRobot::TForwardingRobot;
  // Reads the count with an atomic load, so the test may poll it while operations are still being
  // counted.
  int Calls() const { return calls_.load(); }

 protected:
  // Runs for each forwarded operation that changes something; a call off the user-interface thread
  // fails the test but is still counted.
  void Noted() override {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    ++calls_;
  }

 private:
  // Atomic so that an increment from another thread, which the check above would flag, does not
  // race a read through Calls.
  std::atomic<int> calls_{0};
};

TPoint3 Of(const TVector& v) { return {v.X, v.Y, v.Z}; }

}  // namespace

// Members are destroyed in reverse order, so the counter goes before the form it forwards to, and
// the contexts go after the form.
struct TRobotWindowProbe::TImpl {
  std::vector<std::string> messages;
  TGLQtContextManager contexts;  // outlives the window's viewers
  std::unique_ptr<TRoboForm> form;
  std::unique_ptr<TCountingRobot> counter;

  // Null until the form has made view 1, so Frame can return an empty image before the first run
  // shows the window.
  TGLWorldViewer* Viewer() const {
    TViewrForm* v = form->ViewrForm(1);
    return v ? v->GLWorldViewer1() : nullptr;
  }
};

TRobotWindowProbe::TRobotWindowProbe() : impl_(std::make_unique<TImpl>()) {
  TRoboFormServices s;
  // The link meshes from the resources compiled into the program, as the program opens them.
  s.Arm.OpenResource = [](const std::string& name) -> std::unique_ptr<TStream> {
    return std::make_unique<TResourceStream>(name);
  };
  // Messages are collected rather than shown, so a test can check that loading the arm reported
  // nothing.
  s.Arm.ShowMessage = [this](const std::string& text) { impl_->messages.push_back(text); };
  // The form's own messages go to the same list as the arm's.
  s.ShowMessage = s.Arm.ShowMessage;
  s.Beep = [](int, int) {};
  s.Contexts = &impl_->contexts;
  impl_->form = std::make_unique<TRoboForm>(std::move(s));
  // Built after the form because it forwards every call to it.
  impl_->counter = std::make_unique<TCountingRobot>(*impl_->form);
}

TRobotWindowProbe::~TRobotWindowProbe() = default;

TRoboOps& TRobotWindowProbe::Ops() { return *impl_->counter; }
int TRobotWindowProbe::Calls() const { return impl_->counter->Calls(); }
QWidget* TRobotWindowProbe::Window() const { return impl_->form.get(); }
const std::vector<std::string>& TRobotWindowProbe::Messages() const { return impl_->messages; }
int TRobotWindowProbe::LoadedMeshes() const { return impl_->form->Arm().LoadedMeshes(); }
int TRobotWindowProbe::ViewCount() const {
  // Counts the form's MDI subwindows, one per open view.
  return int(impl_->form->MdiArea()->subWindowList().size());
}
QWidget* TRobotWindowProbe::View1() const { return impl_->form->ViewrForm(1); }
bool TRobotWindowProbe::Maximized() const {
  return impl_->form->windowState().testFlag(Qt::WindowMaximized);
}
bool TRobotWindowProbe::Frameless() const {
  return impl_->form->windowFlags().testFlag(Qt::FramelessWindowHint);
}

TPoint3 TRobotWindowProbe::Elbow() const {
  return Of(impl_->form->Arm().Arm2()->GetAbsolutePosition());
}
TPoint3 TRobotWindowProbe::Shoulder() const {
  return Of(impl_->form->Arm().Arm1()->GetAbsolutePosition());
}
TPoint3 TRobotWindowProbe::Wrist() const {
  return Of(impl_->form->Arm().Wrist()->GetAbsolutePosition());
}
TPoint3 TRobotWindowProbe::Target() const {
  return Of(impl_->form->Arm().Target()->GetAbsolutePosition());
}
std::vector<TPoint3> TRobotWindowProbe::TracerNodes() const {
  std::vector<TPoint3> r;
  for (const TVector& v : impl_->form->Arm().TracerNodes()) r.push_back(Of(v));
  return r;
}
float TRobotWindowProbe::WaistAngle() const { return impl_->form->Arm().Waist()->RollAngle(); }

QImage TRobotWindowProbe::Frame() const {
  TGLWorldViewer* viewer = impl_->Viewer();
  // An empty image while view 1 or its surface does not exist yet.
  return viewer && viewer->Surface() ? viewer->Surface()->grabFramebuffer() : QImage();
}

// Needs view 1 to exist. WorldToScreen counts rows from the bottom, so the row is flipped and
// rounded: in a 600-pixel-high frame, s.Y 0 becomes row 599 and s.Y 599.4 becomes row 0.
QPoint TRobotWindowProbe::Pixel(const QImage& frame, const TPoint3& p) const {
  const TVector s = impl_->Viewer()->Buffer().WorldToScreen({p.x, p.y, p.z, 1});
  return {int(std::lround(s.X)), frame.height() - 1 - int(std::lround(s.Y))};
}

}  // namespace kv::ide::test
