/*
 * Builds and runs the robot window. The constructor creates the arm model, an LPT port over a
 * FakePortIO, the top bar, the MDI area and the hidden side panel, then three single-shot timers.
 * Viewer windows are held in views_, indexed through kViews; Toggle, CreateView, UpdateChecks and
 * Tile keep the MDI area, the menu checks and the layout in step. Robot statements pass through to
 * the arm, with busy_ set around them so that writing the result back into a spin box does not
 * reach the arm again, and the head labels then show the tool tip's absolute position.
 */
#include "robot/RoboU.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"
#include "robot/ViewrU.h"

namespace kv {
namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// The view numbers that can have a viewer, in the order of views_ and kViewTitles; a view's camera
// is the arm's camera of the same number.
constexpr int kViews[5] = {1, 2, 3, 5, 6};
const char* const kViewTitles[5] = {"نافذة العرض - الهدف", "نافذة العرض - الرأس",
                                    "نافذة العرض - حر", "منظور يساري", "منظور علوي"};

int Round(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(v);
  return r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : int(r);
}

}  // namespace

TRoboForm::TRoboForm(TRoboFormServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
  setObjectName("RoboForm");
  setWindowTitle(Utf8(kArRoboCaption));
  setLayoutDirection(Qt::RightToLeft);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(199, 216, 237));
  setPalette(pal);
  TFont font;
  font.Name = "Tahoma";
  font.Height = -11;
  QFont qf = ToQFont(font);
  qf.setPixelSize(11);
  setFont(qf);
  resize(587, 550);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(587 / 2, 550 / 2));
  }

  // A ShowMessage passed in by the caller is kept; otherwise the window's own box is installed
  // here.
  if (!services_.ShowMessage)
    services_.ShowMessage = [this](const std::string& text) {
      QMessageBox box(QMessageBox::NoIcon, windowTitle(), QString::fromStdString(text),
                      QMessageBox::Ok, this);
      box.setLayoutDirection(Qt::RightToLeft);
      // The text starts with Latin letters; it still reads right to left.
      box.setText(QChar(0x200F) + QString::fromStdString(text));
      box.exec();
    };
  // The arm gets the same ShowMessage, so a mesh that fails to load is reported through this
  // window's box; the arm is built before any panel reads its scene.
  TRoboArmServices armServices = services_.Arm;
  armServices.ShowMessage = services_.ShowMessage;
  arm_ = std::make_unique<TRoboArm>(std::move(armServices));
  portIO_ = std::make_unique<FakePortIO>();
  lptPort1_ = std::make_unique<TLPTPort>(nullptr, *portIO_);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panel2_ = new QWidget(central);
  panel2_->setObjectName("Panel2");
  panel2_->setFixedHeight(32);
  layout->addWidget(panel2_);
  auto* shape8 = new QFrame(central);
  shape8->setObjectName("Shape8");
  shape8->setFixedHeight(1);
  shape8->setStyleSheet(QString("background: %1;").arg(ToQColor(13274201).name()));
  layout->addWidget(shape8);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  mdi_ = new QMdiArea(central);
  mdi_->setBackground(QColor(171, 171, 171));
  panel1_ = new QWidget(central);
  panel1_->setObjectName("Panel1");
  panel1_->setFixedWidth(191);
  panel1_->hide();
  // Right to left: the first item of the row is on the right.
  row->addWidget(panel1_);
  row->addWidget(mdi_, 1);
  layout->addLayout(row, 1);
  setCentralWidget(central);

  BuildMenu();
  BuildTopPanel();
  BuildSidePanel();
  // Single-shot with a 1 ms interval: each EnableTimer call starts one firing as soon as the event
  // loop runs.
  for (int i = 0; i < 3; ++i) {
    timers_[i] = new QTimer(this);
    timers_[i]->setInterval(1);
    timers_[i]->setSingleShot(true);
  }
  connect(timers_[0], &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(timers_[1], &QTimer::timeout, this, [this] { Timer2Timer(); });
  connect(timers_[2], &QTimer::timeout, this, [this] { Timer3Timer(); });
  // Cleared again after the panels are built, so that no spin box or slider signal raised during
  // construction is blocked by it.
  busy_ = false;
}

TRoboForm::~TRoboForm() {
  // The viewers draw the arm's scene: they go before it.
  for (auto& v : views_) delete v.data();
}

void TRoboForm::BuildMenu() {
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setLayoutDirection(Qt::RightToLeft);
  const char* texts[8] = {nullptr,
                          "نافذة العرض - الهدف",
                          "نافذة العرض - الرأس",
                          "نافذة العرض - حر",
                          nullptr,
                          "منظور أمامي",
                          "منظور يساري",
                          "منظور علوي"};
  // Action 4 is a separator and its texts entry is null; actions 1 to 3 and 5 to 7 are checkable.
  for (int n = 1; n <= 7; ++n) {
    if (n == 4) {
      n_[4] = popupMenu1_->addSeparator();
      continue;
    }
    n_[n] = popupMenu1_->addAction(Utf8(texts[n]));
    n_[n]->setObjectName(QString("N%1").arg(n));
    n_[n]->setCheckable(true);
  }
  n_[1]->setChecked(true);
  // Maps each menu action to the view it toggles: actions 3 and 5 both toggle view 3, and 6 and 7
  // toggle views 5 and 6.
  const int viewOf[8] = {0, 1, 2, 3, 0, 3, 5, 6};
  for (int n : {1, 2, 3, 5, 6, 7})
    connect(n_[n], &QAction::triggered, this, [this, v = viewOf[n]] { Toggle(v); });
}

void TRoboForm::BuildSidePanel() {
  auto* layout = new QVBoxLayout(panel1_);
  layout->setContentsMargins(6, 6, 6, 6);
  const char* labels[7] = {nullptr,
                           "زاوية دوران الخصر :",
                           "زاوية دوران الذراع 1 :",
                           "زاوية دوران الذراع 2 :",
                           "زاوية دوران المعصم :",
                           "زاوية دوران الكف:",
                           "فتحة المقبض :"};
  for (int n = 1; n <= 6; ++n) {
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(Utf8(labels[n]), panel1_);
    label->setObjectName(QString("Label%1").arg(n));
    auto* spin = new QSpinBox(panel1_);
    spin->setObjectName(QString("SpinEdit%1").arg(n));
    // Spin boxes 1 to 5 drive joints 0 to 4 over the whole int range; box 6 is the gripper, so Qt
    // clamps it to 0..100 even when the arm received a value outside that range.
    if (n <= 5)
      spin->setRange(INT_MIN, INT_MAX);
    else
      spin->setRange(0, 100);
    spinEdits_[n] = spin;
    line->addWidget(label, 1);
    line->addWidget(spin);
    layout->addLayout(line);
    connect(spin, &QSpinBox::valueChanged, this, [this, n](int value) {
      // SetJointAngle and SetGripper write values back into these boxes; busy_ stops that write
      // from turning the arm a second time.
      if (busy_) return;
      if (n <= 5)
        SetJointAngle(n - 1, value);
      else
        SetGripper(value);
    });
  }
  auto* target = new QGroupBox(Utf8("إحداثيات المجسم الهدف"), panel1_);
  auto* tl = new QVBoxLayout(target);
  // Start positions in slider steps; TrackBar7Change divides by 50, so Y and Z start at 0.06.
  const int starts[3] = {0, 3, 3};
  const char* axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    auto* line = new QHBoxLayout;
    auto* bar = new QSlider(Qt::Horizontal, target);
    bar->setObjectName(QString("TrackBar%1").arg(7 + i));
    {
      // The start positions run no search.
      const QSignalBlocker block(bar);
      bar->setRange(-100, 100);
      bar->setTickPosition(QSlider::NoTicks);
      bar->setValue(starts[i]);
    }
    connect(bar, &QSlider::valueChanged, this, [this] { TrackBar7Change(); });
    trackBars_[i] = bar;
    line->addWidget(new QLabel(Utf8(axes[i]), target));
    line->addWidget(bar, 1);
    tl->addLayout(line);
  }
  layout->addWidget(target);
  auto* head = new QGroupBox(Utf8("إحداثيات الرأس"), panel1_);
  auto* hl = new QVBoxLayout(head);
  const char* headAxes[3] = {"X: ", "Y: ", "Z: "};
  for (int i = 0; i < 3; ++i) {
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(Utf8(headAxes[i]), head));
    headLabels_[i] = new QLabel("0", head);
    line->addWidget(headLabels_[i], 1);
    hl->addLayout(line);
  }
  layout->addWidget(head);
  auto* button1 = new QPushButton(Utf8("بحث"), panel1_);
  button1->setObjectName("Button1");
  button1->hide();
  connect(button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  for (const char* text : {"تصفير الروبوت", "تزامن"}) {
    auto* b = new QPushButton(Utf8(text), panel1_);
    b->hide();
    layout->addWidget(b);
  }
  layout->addWidget(button1);
  layout->addStretch(1);
}

// A view not in kViews falls back to the slot of view 1.
QPointer<TViewrForm>& TRoboForm::Slot(int view) {
  for (int i = 0; i < 5; ++i)
    if (kViews[i] == view) return views_[i];
  return views_[0];
}

TViewrForm* TRoboForm::ViewrForm(int view) const {
  for (int i = 0; i < 5; ++i)
    if (kViews[i] == view) return views_[i].data();
  return nullptr;
}

TViewrForm* TRoboForm::CreateView(int view) {
  auto* form = new TViewrForm(view, arm_->Camera(view), nullptr);
  for (int i = 0; i < 5; ++i)
    if (kViews[i] == view) form->setWindowTitle(Utf8(kViewTitles[i]));
  mdi_->addSubWindow(form);
  form->show();
  Slot(view) = form;
  return form;
}

void TRoboForm::Toggle(int view) {
  QPointer<TViewrForm>& slot = Slot(view);
  if (!slot) {
    CreateView(view);
  } else if (mdi_->subWindowList().size() > 1) {
    TViewrForm* form = slot.data();
    // The slot is cleared before the delete so that UpdateChecks sees the view as gone.
    slot = nullptr;
    mdi_->removeSubWindow(form);
    delete form;
  }
  UpdateChecks();
  Tile();
}

void TRoboForm::PicButton5Click() {
  // Only opens the missing views among 3, 5 and 6; views that are already open stay.
  for (int view : {3, 5, 6})
    if (!Slot(view)) CreateView(view);
  UpdateChecks();
  Tile();
}

void TRoboForm::UpdateChecks() {
  n_[1]->setChecked(ViewrForm(1) != nullptr);
  n_[2]->setChecked(ViewrForm(2) != nullptr);
  n_[3]->setChecked(ViewrForm(3) != nullptr);
  // Action 5 shares view 3 with action 3, so the two are always checked together.
  n_[5]->setChecked(ViewrForm(3) != nullptr);
  n_[6]->setChecked(ViewrForm(5) != nullptr);
  n_[7]->setChecked(ViewrForm(6) != nullptr);
}

void TRoboForm::Tile() {
  // Vertical tiling: equal columns up to three windows, beyond that floor(sqrt(n)) rows.
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::CreationOrder);
  const int n = int(windows.size());
  if (n == 0) return;
  const QRect area = mdi_->viewport()->rect();
  // For example, n = 5 gives rows = 2 and perRow = 3, so the first row holds three windows and the
  // second holds two; n = 3 gives one row of three.
  const int rows = n <= 3 ? 1 : int(std::floor(std::sqrt(double(n))));
  const int perRow = (n + rows - 1) / rows;
  int i = 0;
  for (int r = 0; r < rows; ++r) {
    const int inRow = std::min(perRow, n - i);
    for (int c = 0; c < inRow; ++c, ++i) {
      // Edges are computed from integer fractions of the width, so the columns cover it without
      // gaps: a width of 600 with three windows gives edges at 0, 200, 400 and 600.
      const int x0 = area.width() * c / inRow, x1 = area.width() * (c + 1) / inRow;
      const int y0 = area.height() * r / rows, y1 = area.height() * (r + 1) / rows;
      windows[i]->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
  }
}

void TRoboForm::FormResize() { Tile(); }

void TRoboForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TRoboForm::FormShowWork() {
  // Opens view 1 on the first show only, while the MDI area is still empty.
  if (mdi_->subWindowList().isEmpty() && !ViewrForm(1)) CreateView(1);
  UpdateChecks();
  Tile();
}

void TRoboForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShowWork();
}

void TRoboForm::closeEvent(QCloseEvent* event) {
  hide();
  // Ignoring the event keeps the window and its scene alive, so a later show brings back the same
  // views.
  event->ignore();
}

void TRoboForm::PicButton1Click() {
  // The menu opens at the button's bottom-right corner.
  QWidget* b = PicButton1Widget();
  const QPoint corner = b->mapToGlobal(QPoint(b->width(), b->height()));
  // Recorded for LastPopupPoint.
  lastPopupPoint_ = corner;
  popupMenu1_->popup(corner);
}

void TRoboForm::PicButton2Click() {
  panel1_->setVisible(!panel1_->isVisible());
  Tile();
}

void TRoboForm::DetachInactiveCameras() {
  QMdiSubWindow* active = mdi_->activeSubWindow();
  for (auto& v : views_)
    if (v && v.data() != active) v->GLWorldViewer1()->SetCamera(nullptr);
}

void TRoboForm::AttachViewerCameras() {
  for (auto& v : views_)
    if (v) v->GLWorldViewer1()->SetCamera(v->ViewCamera());
}

bool TRoboForm::SetJointAngle(int joint, double angle) {
  busy_ = true;
  // For the duration of the turn, every open viewer that is not the MDI area's active sub-window
  // loses its camera; AttachViewerCameras then gives each open viewer its own camera back.
  DetachInactiveCameras();
  const bool done = arm_->SetJointAngle(joint, angle);
  // The spin box follows only a turn the arm accepted, at index joint + 1; the head labels are
  // refreshed in either case.
  if (done) spinEdits_[joint + 1]->setValue(Round(angle));
  AttachViewerCameras();
  UpdateHead();
  busy_ = false;
  return done;
}

void TRoboForm::SetGripper(double value) {
  busy_ = true;
  arm_->SetGripper(value);
  // Unlike a joint, the gripper's box is always updated, with a clamped and rounded value.
  spinEdits_[6]->setValue(Round(value));
  busy_ = false;
}

void TRoboForm::ClearTracer() { arm_->ClearTracer(); }

void TRoboForm::SetConnected(bool value) {
  arm_->SetConnected(value);
  if (value && services_.Beep) services_.Beep(1000, 100);
}

void TRoboForm::SetTarget(int axis, double value) {
  // Writes the coordinate directly, without moving the sliders; the next slider move sets all
  // three axes from the sliders again.
  arm_->Target()->Position().SetCoordinate(axis, float(value));
  Button1Click();
}

void TRoboForm::TrackBar7Change() {
  // Slider steps of -100..100 map to -2..2 on each axis (a step of 25 gives 0.5).
  arm_->Target()->Position().SetPoint(trackBars_[0]->value() / 50.0f,
                                      trackBars_[1]->value() / 50.0f,
                                      trackBars_[2]->value() / 50.0f);
  Button1Click();
}

void TRoboForm::Button1Click() {
  // Counted before the search, so Searches includes every run started by the sliders, SetTarget or
  // Button1.
  ++searches_;
  arm_->SearchTarget();
  UpdateHead();
}

void TRoboForm::UpdateHead() {
  const TVector p = arm_->ToolTip()->GetAbsolutePosition();
  headLabels_[0]->setText(QString::number(p.X, 'f', 3));
  headLabels_[1]->setText(QString::number(p.Y, 'f', 3));
  headLabels_[2]->setText(QString::number(p.Z, 'f', 3));
}

void TRoboForm::Timer1Timer() {
  // Changing the window flags hides a visible window; showMaximized shows it again, now without a
  // frame.
  setWindowFlag(Qt::FramelessWindowHint, true);
  showMaximized();
  // Handles the pending events at once so that the change of frame and size takes effect before
  // the robot statement returns.
  QApplication::processEvents();
}

void TRoboForm::Timer2Timer() {
  setWindowFlag(Qt::FramelessWindowHint, false);
  showNormal();
  QApplication::processEvents();
}

void TRoboForm::Timer3Timer() { show(); }

}  // namespace kv
