// The robot window: the arm's scene, up to five viewer windows tiled in its MDI area, the top
// bar of picture buttons with its view menu and the side panel of joint controls. Created
// hidden; the language's Reset shows it; closing it only hides it. It carries out the robot
// statements of running programs (on the user-interface thread).
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lang/RobotOps.h"
#include "platform/PortIO.h"
#include "robot/LPTU.h"
#include "robot/RoboArm.h"

class QFrame;
class QLabel;
class QMdiArea;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace kv::meshes {
class TGLCadencer;
}  // namespace kv::meshes
namespace kv::scene {
class TGLContextManager;
}  // namespace kv::scene
namespace kv::widgets {
class TImageList;
class TMenuItem;
class TPicButton;
class TPopupMenu;
class TStyledMenu;
}  // namespace kv::widgets

namespace kv::robot {

class TViewrForm;

inline constexpr const char* kArRoboCaption = "الروبوت";
inline constexpr const char* kArNewUnitButtonHint = "إنشاء وحدة برمجية جديدة";

struct TRoboFormServices {
  TRoboArmServices Arm;
  // Makes the viewers' GL contexts (not owned; it must outlive the window). Nil: the viewers
  // paint only their background.
  scene::TGLContextManager* Contexts = nullptr;
  // The message box; the default shows a right-to-left box over the window.
  std::function<void(const std::string& text)> ShowMessage;
  // The connected flag's beep; it holds the calling thread for its length.
  std::function<void(int frequency, int durationMs)> Beep;
  // The parallel port's back-end (owned by the window); null: the in-memory fake.
  std::unique_ptr<PortIO> Port;
};

class TRoboForm : public QMainWindow, public lang::TRoboOps {
 public:
  explicit TRoboForm(TRoboFormServices services, QWidget* parent = nullptr);
  ~TRoboForm() override;

  TRoboArm& Arm() { return *arm_; }
  QMdiArea* MdiArea() const { return mdi_; }
  QWidget* Panel1() const { return panel1_; }
  QWidget* Panel2() const { return panel2_; }
  widgets::TPopupMenu* PopupMenu1() const { return popupMenu1_; }
  widgets::TStyledMenu* StyledMenu1() const { return styledMenu1_; }
  widgets::TImageList* ImageList1() const { return imageList1_.get(); }
  QToolBar* ToolBar1() const { return toolBar1_; }
  QToolButton* ToolButton1() const { return toolButton1_; }
  widgets::TMenuItem* N(int n) const { return n >= 1 && n <= 7 ? n_[n] : nullptr; }
  widgets::TPicButton* PicButton(int n) const {
    return n >= 1 && n <= 5 ? picButtons_[n] : nullptr;
  }
  QSpinBox* SpinEdit(int n) const { return n >= 1 && n <= 6 ? spinEdits_[n] : nullptr; }
  QSlider* TrackBar(int n) const { return n >= 7 && n <= 9 ? trackBars_[n - 7] : nullptr; }
  TLPTPort& LPTPort1() { return *lptPort1_; }
  PortIO& PortBackEnd() { return *portIO_; }
  // The idle-time driver: no scene, drives nothing.
  meshes::TGLCadencer& GLCadencer1() { return *glCadencer1_; }
  // The viewer window of view 1, 2, 3, 5 or 6 (null while it does not exist).
  TViewrForm* ViewrForm(int view) const;
  bool Busy() const { return busy_; }
  // Whether a burst of operations is being held until the paint cadence ends.
  bool PaintsHeld() const { return paintsHeld_; }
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

  // TRoboOps. Every member runs on the window's (the user-interface) thread; debug builds
  // assert it. None draws: a change schedules the views' repaints.
  bool SetJointAngle(int joint, double angle) override;
  void SetTracerEnabled(bool value) override;
  void ClearTracer() override;
  void SetTargetX(double value) override { SetTarget(0, value); }
  void SetTargetY(double value) override { SetTarget(1, value); }
  void SetTargetZ(double value) override { SetTarget(2, value); }
  void SetGripper(double value) override;
  void SynchronizeArm() override {}
  void SetConnected(bool value) override;
  bool TracerEnabled() const override;
  bool Connected() const override;
  double GripperOpening() const override;
  float TargetX() const override;
  float TargetY() const override;
  float TargetZ() const override;
  void SetShowAxis(bool value) override;
  void SetPointStyle(int value) override;
  void SetPointSize(double value) override;
  void SetLineStyle(int value) override;
  void SetLineWidth(double value) override;
  void EnableTimer1() override;
  void EnableTimer2() override;
  void EnableTimer3() override;
  QTimer* Timer(int n) const { return n >= 1 && n <= 3 ? timers_[n - 1] : nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTopPanel();
  QWidget* PicButton1Widget() const;
  void BuildSidePanel();
  void BuildMenu();
  void BuildStyledMenu();
  void LoadImageList();
  // A picture beside the program (the system's name, e.g. "Robot\\Image21.bmp"), read by the
  // picture class registered for its extension; a null image when it is missing or unreadable.
  static QImage PictureBesideProgram(std::string_view systemName);
  void AssertUiThread() const;
  // Runs a timer's work; nothing it throws reaches the event loop.
  void TimerWork(int n, const std::function<void()>& work);
  // Processes pending events, those the window system still owes for earlier requests included.
  void SettleWindowState();
  // Timer N finds the window shown but not on screen yet: it fires again shortly.
  bool StillComingOnScreen(int n);
  void UpdateChecks();
  void DetachInactiveCameras();
  void AttachViewerCameras();
  TViewrForm* CreateView(int view);
  QPointer<TViewrForm>& Slot(int view);
  // Shows the tool tip's coordinates now, or when the held paints are drawn.
  void UpdateHead();
  void ShowHead();
  void SetTarget(int axis, double value);
  // Holds the views' repaints after a change that follows another within the cadence.
  void PaceRepaints();
  // Holds / draws again the widgets that robot operations change.
  void HoldPaints();
  void ReleasePaints();

  TRoboFormServices services_;
  std::unique_ptr<TRoboArm> arm_;
  std::unique_ptr<PortIO> portIO_;
  std::unique_ptr<TLPTPort> lptPort1_;
  std::unique_ptr<widgets::TImageList> imageList1_;
  std::unique_ptr<meshes::TGLCadencer> glCadencer1_;
  QMdiArea* mdi_ = nullptr;
  QWidget* panel1_ = nullptr;
  QWidget* panel2_ = nullptr;
  QLabel* image21_ = nullptr;
  QToolBar* toolBar1_ = nullptr;
  QToolButton* toolButton1_ = nullptr;
  widgets::TPopupMenu* popupMenu1_ = nullptr;
  widgets::TStyledMenu* styledMenu1_ = nullptr;
  std::array<widgets::TMenuItem*, 8> n_{};
  std::array<widgets::TPicButton*, 6> picButtons_{};
  std::array<QSpinBox*, 7> spinEdits_{};
  std::array<QSlider*, 3> trackBars_{};
  std::array<QLabel*, 3> headLabels_{};
  std::array<QTimer*, 3> timers_{};
  // Operations arriving in a burst are drawn at most once in this many milliseconds.
  static constexpr int kPaintCadenceMs = 40;
  QTimer* paintCadence_ = nullptr;
  bool paintsHeld_ = false;
  bool headStale_ = false;                     // the head coordinates wait for the held paints
  std::vector<QPointer<QWidget>> held_;        // what HoldPaints held
  std::array<QPointer<TViewrForm>, 5> views_;  // views 1, 2, 3, 5, 6
  bool busy_ = false;
  bool byHand_ = false;  // inside a spin edit's change
  QPoint lastPopupPoint_;
  int searches_ = 0;
  // How often a frame change has waited for the window to come on screen.
  int frameWaits_ = 0;
  static constexpr int kFrameWaits = 1000;
  // Full screen was asked for a moment ago: a window manager that puts the window back to its
  // normal size while taking in the new frame is asked again, a few times at most.
  QElapsedTimer fullScreenAsked_;
  int fullScreenAsks_ = 0;
  static constexpr int kFullScreenAsks = 5;
  static constexpr int kFullScreenAskMs = 5000;
};

}  // namespace kv::robot
