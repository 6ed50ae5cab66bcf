// The robot window: the arm's scene, up to five viewer windows tiled in its MDI area, the top
// bar of picture buttons with its view menu and the side panel of joint controls. Created
// hidden; the language's Reset shows it; closing it only hides it. It carries out the robot
// statements of running programs (on the user-interface thread).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

#include "lang/RobotOps.h"
#include "platform/PortIO.h"
#include "robot/LPTU.h"
#include "robot/RoboArm.h"

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;

namespace kv {

class TPicButton;
class TViewrForm;

inline constexpr const char* kArRoboCaption = "الروبوت";
inline constexpr const char* kArNewUnitButtonHint = "إنشاء وحدة برمجية جديدة";

struct TRoboFormServices {
  TRoboArmServices Arm;
  // The message box; the default shows a right-to-left box over the window.
  std::function<void(const std::string& text)> ShowMessage;
  // The connected flag's beep.
  std::function<void(int frequency, int durationMs)> Beep;
};

class TRoboForm : public QMainWindow, public TRoboOps {
 public:
  explicit TRoboForm(TRoboFormServices services, QWidget* parent = nullptr);
  ~TRoboForm() override;

  TRoboArm& Arm() { return *arm_; }
  QMdiArea* MdiArea() const { return mdi_; }
  QWidget* Panel1() const { return panel1_; }
  QWidget* Panel2() const { return panel2_; }
  QMenu* PopupMenu1() const { return popupMenu1_; }
  QAction* N(int n) const { return n >= 1 && n <= 7 ? n_[n] : nullptr; }
  TPicButton* PicButton(int n) const { return n >= 1 && n <= 5 ? picButtons_[n] : nullptr; }
  QSpinBox* SpinEdit(int n) const { return n >= 1 && n <= 6 ? spinEdits_[n] : nullptr; }
  QSlider* TrackBar(int n) const { return n >= 7 && n <= 9 ? trackBars_[n - 7] : nullptr; }
  TLPTPort& LPTPort1() { return *lptPort1_; }
  // The viewer window of view 1, 2, 3, 5 or 6 (null while it does not exist).
  TViewrForm* ViewrForm(int view) const;
  bool Busy() const { return busy_; }
  // Where PopupMenu1 opened last (screen coordinates).
  QPoint LastPopupPoint() const { return lastPopupPoint_; }
  // How often the target search ran.
  int Searches() const { return searches_; }

  // Handlers.
  void FormResize();
  void FormShowWork();
  void PicButton1Click();
  void PicButton2Click();
  void PicButton3Click() { Toggle(6); }
  void PicButton4Click() {
    Toggle(3);
    Toggle(6);
  }
  void PicButton5Click();
  void ToolButton1Click() { Toggle(1); }
  void Toggle(int view);
  void Tile();
  void TrackBar7Change();
  void Button1Click();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();

  // TRoboOps.
  bool SetJointAngle(int joint, double angle) override;
  void SetTracerEnabled(bool value) override { arm_->SetTracerOn(value); }
  void ClearTracer() override;
  void SetTargetX(double value) override { SetTarget(0, value); }
  void SetTargetY(double value) override { SetTarget(1, value); }
  void SetTargetZ(double value) override { SetTarget(2, value); }
  void SetGripper(double value) override;
  void SynchronizeArm() override {}
  void SetConnected(bool value) override;
  bool TracerEnabled() const override { return arm_->TracerOn(); }
  bool Connected() const override { return arm_->Connected(); }
  double GripperOpening() const override { return arm_->GripperOpening(); }
  float TargetX() const override { return arm_->Target()->Position().X(); }
  float TargetY() const override { return arm_->Target()->Position().Y(); }
  float TargetZ() const override { return arm_->Target()->Position().Z(); }
  void SetShowAxis(bool value) override { arm_->ShowAxis = value; }
  void SetPointStyle(int value) override { arm_->PointStyle = value; }
  void SetPointSize(double value) override { arm_->PointSize = value; }
  void SetLineStyle(int value) override { arm_->LineStyle = value; }
  void SetLineWidth(double value) override { arm_->LineWidth = value; }
  void EnableTimer1() override { timers_[0]->start(); }
  void EnableTimer2() override { timers_[1]->start(); }
  void EnableTimer3() override { timers_[2]->start(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildTopPanel();
  QWidget* PicButton1Widget() const;
  void BuildSidePanel();
  void BuildMenu();
  void UpdateChecks();
  void DetachInactiveCameras();
  void AttachViewerCameras();
  TViewrForm* CreateView(int view);
  QPointer<TViewrForm>& Slot(int view);
  void UpdateHead();
  void SetTarget(int axis, double value);

  TRoboFormServices services_;
  std::unique_ptr<TRoboArm> arm_;
  std::unique_ptr<FakePortIO> portIO_;
  std::unique_ptr<TLPTPort> lptPort1_;
  QMdiArea* mdi_ = nullptr;
  QWidget* panel1_ = nullptr;
  QWidget* panel2_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  std::array<QAction*, 8> n_{};
  std::array<TPicButton*, 6> picButtons_{};
  std::array<QSpinBox*, 7> spinEdits_{};
  std::array<QSlider*, 3> trackBars_{};
  std::array<QLabel*, 3> headLabels_{};
  std::array<QTimer*, 3> timers_{};
  std::array<QPointer<TViewrForm>, 5> views_;  // views 1, 2, 3, 5, 6
  bool busy_ = false;
  QPoint lastPopupPoint_;
  int searches_ = 0;
};

}  // namespace kv
