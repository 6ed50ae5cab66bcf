// The robot window: building it, holding its repaints through a burst of operations, its views
// and their tiling, the robot operations of running programs, the search panel and the timers.
//
// Sections: the joint spin edit and the menu's views; building the window; held repaints; the
// menu, its pictures and the side panel; views and tiling; window events and the top bar's
// buttons; robot operations; the search panel and the head coordinates; timers.
// (The top bar is built in RoboButtons.cpp.)
#include "robot/qt/RoboU.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cassert>
#include <climits>
#include <cmath>

#include "meshes/GLCadencer.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/Rounding.h"
#include "platform/Update.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Colors.h"
#include "platform/qt/DialogStacking.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/FontMap.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/Picture.h"
#include "platform/qt/QtText.h"
#include "robot/qt/ViewrU.h"
#include "widgets/ImageList.h"
#include "widgets/Menus.h"
#include "widgets/StyledMenu.h"

namespace kv::robot {
using namespace kv::widgets;
using namespace kv::scene;
using namespace kv::meshes;

namespace {

// ---- the joint spin edit and the menu's views ----

// A joint's spin edit. A program's operation that comes while the window's repaints are held
// sets the value at once but leaves the text for the end of the hold: nothing draws it before,
// and laying out the new text for each of a burst's operations costs more than the operation.
class TSpinEdit : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

  void SetValue(int value, bool held) {
    if (!held) {
      setValue(value);
      return;
    }
    // Nothing hears of it either: the change handler does nothing during an operation.
    const QSignalBlocker quiet(this);
    keepText_ = true;
    setValue(value);
    keepText_ = false;
    stale_ = true;
  }
  // Brings the text up to the value after a hold.
  void RefreshText() {
    if (!stale_) return;
    stale_ = false;
    setPrefix(prefix());  // rewrites the text from the value
  }

 protected:
  QString textFromValue(int value) const override {
    return keepText_ ? lineEdit()->displayText() : QSpinBox::textFromValue(value);
  }

 private:
  bool keepText_ = false;
  bool stale_ = false;
};

TSpinEdit* Spin(QSpinBox* spin) { return static_cast<TSpinEdit*>(spin); }

constexpr int kViews[5] = {1, 2, 3, 5, 6};
const char* const kViewTitles[5] = {"نافذة العرض - الهدف", "نافذة العرض - الرأس",
                                    "نافذة العرض - حر", "منظور يساري", "منظور علوي"};

// The view each item of PopupMenu1 toggles (0: none).
constexpr int kViewOfItem[8] = {0, 1, 2, 3, 0, 3, 5, 6};

}  // namespace

// ---- building the window ----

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

  if (!services_.ShowMessage)
    services_.ShowMessage = [this](const std::string& text) {
      QMessageBox box(QMessageBox::NoIcon, windowTitle(), QString::fromStdString(text),
                      QMessageBox::Ok, this);
      box.setLayoutDirection(Qt::RightToLeft);
      // The text starts with Latin letters; it still reads right to left.
      box.setText(QChar(0x200F) + QString::fromStdString(text));
      ExecAbove(box);
    };
  TRoboArmServices armServices = services_.Arm;
  armServices.ShowMessage = services_.ShowMessage;
  arm_ = std::make_unique<TRoboArm>(std::move(armServices));
  portIO_ = services_.Port ? std::move(services_.Port) : std::make_unique<FakePortIO>();
  lptPort1_ = std::make_unique<TLPTPort>(nullptr, *portIO_);
  glCadencer1_ = std::make_unique<TGLCadencer>();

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

  // The hidden tool bar whose button opens the target view.
  toolBar1_ = new QToolBar(this);
  toolBar1_->setObjectName("ToolBar1");
  toolButton1_ = new QToolButton(toolBar1_);
  toolButton1_->setObjectName("ToolButton1");
  toolButton1_->setText(Utf8("منظور الهدف"));
  toolButton1_->setPopupMode(QToolButton::MenuButtonPopup);
  toolBar1_->addWidget(toolButton1_);
  addToolBar(toolBar1_);
  toolBar1_->hide();
  connect(toolButton1_, &QToolButton::clicked, this,
          [this] { GuardEvent([this] { ToolButton1Click(); }); });

  LoadImageList();
  BuildMenu();
  BuildStyledMenu();
  BuildTopPanel();
  BuildSidePanel();
  for (int i = 0; i < 3; ++i) {
    timers_[i] = new QTimer(this);
    timers_[i]->setInterval(1);
    timers_[i]->setSingleShot(true);
  }
  connect(timers_[0], &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(timers_[1], &QTimer::timeout, this, [this] { Timer2Timer(); });
  connect(timers_[2], &QTimer::timeout, this, [this] { Timer3Timer(); });
  paintCadence_ = new QTimer(this);
  paintCadence_->setInterval(kPaintCadenceMs);
  paintCadence_->setSingleShot(true);
  connect(paintCadence_, &QTimer::timeout, this, [this] {
    GuardEvent([this] {
      // Nothing held: the burst is over, and the next change is drawn at once.
      if (!paintsHeld_) return;
      for (int n = 1; n <= 6; ++n) Spin(spinEdits_[size_t(n)])->RefreshText();
      if (headStale_) ShowHead();
      // What was held is drawn now, and a new cadence begins: a change within it is held again,
      // so that a burst is drawn once a cadence rather than at each cadence's end and again at
      // the next change.
      ReleasePaints();
      paintCadence_->start();
    });
  });
}

TRoboForm::~TRoboForm() {
  // The viewers draw the arm's scene: they go before it.
  for (auto& v : views_) delete v.data();
}

// ---- held repaints ----

void TRoboForm::PaceRepaints() {
  // The first change of a burst is drawn at once; the changes that follow within the cadence are
  // drawn together at its end (views, spin edits and labels), and so on while the burst lasts.
  // Without this a program's tight loop of operations would wait for the window to be drawn after
  // each single one.
  if (byHand_) return;
  if (!paintCadence_->isActive())
    paintCadence_->start();
  else if (!paintsHeld_)
    HoldPaints();
}

void TRoboForm::HoldPaints() {
  // Only what the operations change is held: the views and the side panel with its spin edits
  // and coordinates. The rest of the window (menu, top bar, the views' frames) has nothing new
  // to show, so the cadence's end does not draw it again.
  paintsHeld_ = true;
  held_.clear();
  held_.push_back(panel1_);
  for (auto& v : views_)
    if (v) held_.push_back(v->GLWorldViewer1());
  for (auto& w : held_) w->setUpdatesEnabled(false);
}

void TRoboForm::ReleasePaints() {
  paintsHeld_ = false;
  QRegion region;
  for (auto& w : held_) {
    if (!w) continue;  // a view closed meanwhile
    w->setUpdatesEnabled(true);
    if (w->isVisible()) region += QRect(w->mapTo(this, QPoint(0, 0)), w->size());
  }
  held_.clear();
  // Drawn at once and in one pass: the next operation may already be waiting, and it would hold
  // these widgets again before a later paint came round.
  if (!region.isEmpty()) repaint(region);
}

// ---- the menu, its pictures and the side panel ----

void TRoboForm::LoadImageList() {
  // The menu's pictures: one strip of 16 x 16 images beside the program; none when it is
  // missing (the items then show no picture).
  imageList1_ = std::make_unique<TImageList>(16, 16);
  const QImage strip = PictureBesideProgram("Robot\\ImageList1.bmp");
  for (int x = 0; x + 16 <= strip.width(); x += 16) imageList1_->Add(strip.copy(x, 0, 16, 16));
}

QImage TRoboForm::PictureBesideProgram(std::string_view systemName) {
  // The window's pictures are read as every other picture of the program is, by the formats
  // registered at start-up, never by the toolkit's own image readers.
  TPicture picture;
  try {
    picture.LoadFromFile(BesideProgram(systemName));
  } catch (const std::exception&) {
    return QImage();
  }
  const TGraphic* graphic = picture.Graphic();
  if (graphic == nullptr || graphic->Empty()) return QImage();
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic)) return bitmap->Image();
  QImage image(graphic->Width(), graphic->Height(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  graphic->Draw(painter, image.rect());
  return image;
}

void TRoboForm::BuildMenu() {
  popupMenu1_ = new TPopupMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  popupMenu1_->SetRightToLeft(true);
  popupMenu1_->SetOwnerDraw(true);
  popupMenu1_->SetImages(imageList1_.get());
  const char* texts[8] = {nullptr, "نافذة العرض - الهدف", "نافذة العرض - الرأس", "نافذة العرض - حر",
                          "-",     "منظور أمامي",         "منظور يساري",         "منظور علوي"};
  int image = 0;
  for (int n = 1; n <= 7; ++n) {
    TMenuItem* item = popupMenu1_->Items()->Add(std::make_unique<TMenuItem>());
    const std::string name = "N" + std::to_string(n);
    item->SetName(name);
    item->Action()->setObjectName(QString::fromStdString(name));
    item->SetCaption(Utf8ToCp1256(texts[n]));
    n_[n] = item;
    if (n == 4) continue;
    if (image < imageList1_->Count()) item->SetImageIndex(image++);
    item->OnClick = TNotifyEvent::FromCallable([this, v = kViewOfItem[n]](TObject*) { Toggle(v); });
  }
  n_[1]->SetChecked(true);
  toolButton1_->setMenu(popupMenu1_->Menu());
}

void TRoboForm::BuildStyledMenu() {
  styledMenu1_ = new TStyledMenu(this);
  styledMenu1_->setObjectName("StyledMenu1");
  // The same settings as the code window's, so that both windows' menus look alike.
  ApplyProgramMenuSettings(*styledMenu1_);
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
    auto* spin = new TSpinEdit(panel1_);
    spin->setObjectName(QString("SpinEdit%1").arg(n));
    if (n <= kJointCount)  // a joint's angle
      spin->setRange(INT_MIN, INT_MAX);
    else
      spin->setRange(0, 100);
    spinEdits_[n] = spin;
    line->addWidget(label, 1);
    line->addWidget(spin);
    layout->addLayout(line);
    connect(spin, &QSpinBox::valueChanged, this, [this, n](int value) {
      GuardEvent([&] {
        if (busy_) return;
        // A hand's change is drawn at once: only a program's operations come in bursts.
        const TRestore<bool> byHand(byHand_, true);
        if (n <= kJointCount)
          SetJointAngle(n - 1, value);
        else
          SetGripper(value);
      });
    });
  }
  auto* target = new QGroupBox(Utf8("إحداثيات المجسم الهدف"), panel1_);
  auto* tl = new QVBoxLayout(target);
  const int starts[3] = {0, 3, 3};
  const char* axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    auto* line = new QHBoxLayout;
    auto* bar = new QSlider(Qt::Horizontal, target);
    bar->setObjectName(QString("TrackBar%1").arg(7 + i));
    // A coordinate grows to the right whatever the window's reading order: inherited right to
    // left, the bar would run mirrored and its right end would give -2.
    bar->setLayoutDirection(Qt::LeftToRight);
    {
      // The start positions run no search.
      const QSignalBlocker block(bar);
      bar->setRange(-100, 100);
      bar->setTickPosition(QSlider::NoTicks);
      bar->setValue(starts[i]);
    }
    connect(bar, &QSlider::valueChanged, this,
            [this] { GuardEvent([this] { TrackBar7Change(); }); });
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
  connect(button1, &QPushButton::clicked, this, [this] { GuardEvent([this] { Button1Click(); }); });
  for (const char* text : {"تصفير الروبوت", "تزامن"}) {
    auto* b = new QPushButton(Utf8(text), panel1_);
    b->hide();
    layout->addWidget(b);
  }
  layout->addWidget(button1);
  layout->addStretch(1);
}

// ---- views and tiling ----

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
  auto* form = new TViewrForm(view, arm_->Camera(view), services_.Contexts, nullptr);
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
    slot = nullptr;
    mdi_->removeSubWindow(form);
    delete form;
  }
  UpdateChecks();
  Tile();
}

void TRoboForm::PicButton5Click() {
  for (int view : {3, 5, 6})
    if (!Slot(view)) CreateView(view);
  UpdateChecks();
  Tile();
}

void TRoboForm::UpdateChecks() {
  // Every item shows whether its view is open (N3 and N5 both for view 3).
  for (int n : {1, 2, 3, 5, 6, 7}) n_[n]->SetChecked(ViewrForm(kViewOfItem[n]) != nullptr);
}

void TRoboForm::Tile() {
  // Vertical tiling: equal columns up to three windows, beyond that floor(sqrt(n)) rows.
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::CreationOrder);
  const int n = int(windows.size());
  if (n == 0) return;
  const QRect area = mdi_->viewport()->rect();
  const int rows = n <= 3 ? 1 : int(std::floor(std::sqrt(double(n))));
  const int perRow = (n + rows - 1) / rows;
  int i = 0;
  for (int r = 0; r < rows; ++r) {
    const int inRow = std::min(perRow, n - i);
    for (int c = 0; c < inRow; ++c, ++i) {
      const int x0 = area.width() * c / inRow, x1 = area.width() * (c + 1) / inRow;
      const int y0 = area.height() * r / rows, y1 = area.height() * (r + 1) / rows;
      windows[i]->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
  }
}

// ---- window events and the top bar's buttons ----

void TRoboForm::FormResize() { Tile(); }

void TRoboForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  GuardEvent([this] { FormResize(); });
}

void TRoboForm::FormShowWork() {
  if (mdi_->subWindowList().isEmpty() && !ViewrForm(1)) CreateView(1);
  UpdateChecks();
  Tile();
}

void TRoboForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  GuardEvent([this] { FormShowWork(); });
}

// A frame change makes a new native window, and a window manager that takes it in while the
// maximised state is still on its way may map it at its normal size and say so: the window would
// stay frameless at its normal size, though the program asked for full screen. Shortly after the
// request, such a return to normal size is answered by asking again; later on it is the
// learner's own doing and is left alone.
void TRoboForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  GuardEvent([this] {
    if (!fullScreenAsked_.isValid() || fullScreenAsked_.hasExpired(kFullScreenAskMs) ||
        fullScreenAsks_ >= kFullScreenAsks || !isVisible() || isMaximized() ||
        !windowFlags().testFlag(Qt::FramelessWindowHint))
      return;
    ++fullScreenAsks_;
    QTimer::singleShot(0, this, [this] {
      GuardEvent([this] {
        if (isVisible() && !isMaximized() && windowFlags().testFlag(Qt::FramelessWindowHint))
          showMaximized();
      });
    });
  });
}

void TRoboForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  GuardEvent([this] { hide(); });
}

void TRoboForm::PicButton1Click() {
  // The menu opens at the button's bottom-right corner.
  QWidget* b = PicButton1Widget();
  const QPoint corner = b->mapToGlobal(QPoint(b->width(), b->height()));
  lastPopupPoint_ = corner;
  popupMenu1_->Popup(corner.x(), corner.y());
}

void TRoboForm::PicButton2Click() {
  panel1_->setVisible(!panel1_->isVisible());
  Tile();
}

// ---- robot operations ----

void TRoboForm::DetachInactiveCameras() {
  QMdiSubWindow* active = mdi_->activeSubWindow();
  for (auto& v : views_)
    if (v && v.data() != active) v->GLWorldViewer1()->SetCamera(nullptr);
}

void TRoboForm::AttachViewerCameras() {
  for (auto& v : views_)
    if (v) v->GLWorldViewer1()->SetCamera(v->ViewCamera());
}

void TRoboForm::AssertUiThread() const {
  assert(QThread::currentThread() == thread() && "robot operations run on the UI thread");
}

bool TRoboForm::SetJointAngle(int joint, double angle) {
  AssertUiThread();
  PaceRepaints();
  const bool valid = IsArmJoint(joint);
  // An angle that is not a number changes nothing, not even a spin edit.
  if (!std::isfinite(angle)) return valid;
  const TRestore<bool> busy(busy_, true);
  // The inactive views follow no turn; each view has its camera back on every way out.
  DetachInactiveCameras();
  try {
    arm_->SetJointAngle(joint, angle);
    // Set while busy, so that the spin edit's change does not turn the joint again.
    if (valid)
      Spin(spinEdits_[size_t(joint + 1)])->SetValue(RoundEven(angle), paintsHeld_ && !byHand_);
  } catch (...) {
    AttachViewerCameras();
    throw;
  }
  AttachViewerCameras();
  UpdateHead();
  return valid;
}

void TRoboForm::SetGripper(double value) {
  AssertUiThread();
  PaceRepaints();
  if (!std::isfinite(value)) return;
  const TRestore<bool> busy(busy_, true);
  arm_->SetGripper(value);
  Spin(spinEdits_[6])->SetValue(RoundEven(value), paintsHeld_ && !byHand_);
}

void TRoboForm::SetTracerEnabled(bool value) {
  AssertUiThread();
  arm_->SetTracerEnabled(value);
}

void TRoboForm::ClearTracer() {
  AssertUiThread();
  PaceRepaints();
  arm_->ClearTracer();
}

void TRoboForm::SetConnected(bool value) {
  AssertUiThread();
  arm_->SetConnected(value);
  if (value && services_.Beep) services_.Beep(1000, 100);
}

void TRoboForm::SetTarget(int axis, double value) {
  AssertUiThread();
  PaceRepaints();
  if (!std::isfinite(value)) return;
  ++searches_;
  arm_->SetTargetCoordinate(axis, value);
  UpdateHead();
}

bool TRoboForm::TracerEnabled() const {
  AssertUiThread();
  return arm_->TracerEnabled();
}
bool TRoboForm::Connected() const {
  AssertUiThread();
  return arm_->Connected();
}
double TRoboForm::GripperOpening() const {
  AssertUiThread();
  return arm_->GripperOpening();
}
float TRoboForm::TargetX() const {
  AssertUiThread();
  return arm_->TargetX();
}
float TRoboForm::TargetY() const {
  AssertUiThread();
  return arm_->TargetY();
}
float TRoboForm::TargetZ() const {
  AssertUiThread();
  return arm_->TargetZ();
}
void TRoboForm::SetShowAxis(bool value) {
  AssertUiThread();
  arm_->SetShowAxis(value);
}
void TRoboForm::SetPointStyle(int value) {
  AssertUiThread();
  arm_->SetPointStyle(value);
}
void TRoboForm::SetPointSize(double value) {
  AssertUiThread();
  arm_->SetPointSize(value);
}
void TRoboForm::SetLineStyle(int value) {
  AssertUiThread();
  arm_->SetLineStyle(value);
}
void TRoboForm::SetLineWidth(double value) {
  AssertUiThread();
  arm_->SetLineWidth(value);
}
void TRoboForm::EnableTimer1() {
  AssertUiThread();
  timers_[0]->start();
}
void TRoboForm::EnableTimer2() {
  AssertUiThread();
  timers_[1]->start();
}
void TRoboForm::EnableTimer3() {
  AssertUiThread();
  timers_[2]->start();
}

// ---- the search panel and the head coordinates ----

void TRoboForm::TrackBar7Change() {
  arm_->Target()->Position().SetPoint(trackBars_[0]->value() / 50.0f,
                                      trackBars_[1]->value() / 50.0f,
                                      trackBars_[2]->value() / 50.0f);
  Button1Click();
}

void TRoboForm::Button1Click() {
  ++searches_;
  arm_->SearchTarget();
  UpdateHead();
}

// Follows every move: the group shows where the tool tip is, not the zeros it starts with.
void TRoboForm::UpdateHead() {
  // Like the spin edits' texts, the coordinates of a held burst are shown when it is drawn.
  if (paintsHeld_ && !byHand_) {
    headStale_ = true;
    return;
  }
  ShowHead();
}

void TRoboForm::ShowHead() {
  headStale_ = false;
  const TVector p = arm_->ToolTip()->GetAbsolutePosition();
  headLabels_[0]->setText(QString::number(p.X, 'f', 3));
  headLabels_[1]->setText(QString::number(p.Y, 'f', 3));
  headLabels_[2]->setText(QString::number(p.Z, 'f', 3));
}

// ---- timers ----

void TRoboForm::TimerWork(int n, const std::function<void()>& work) {
  GuardEvent([&] {
    timers_[n - 1]->stop();
    work();
  });
}

// Changing the frame hides the native window, and the window system says so by an event of its
// own. Until that event is in, the window counts as shown, and a state change is only asked of a
// window manager (none may be there, and none has to answer) instead of being written onto the
// window: a return to normal size would be lost and the window read back as maximised. A round
// trip to the window system brings that event in first.
void TRoboForm::SettleWindowState() { QGuiApplication::sync(); }

// A program's Reset and FullScreen come one right after the other: the window is shown, and the
// frame change that follows hides it and shows it again before the window manager has taken it
// in. The manager may then keep the window as it first saw it, framed at its normal size while
// the window counts as maximised. The change waits until the window is on screen (a while at
// most: a window the manager never puts on screen is changed all the same).
bool TRoboForm::StillComingOnScreen(int n) {
  const QWindow* handle = windowHandle();
  if (!isVisible() || !handle || handle->isExposed() || ++frameWaits_ > kFrameWaits) {
    frameWaits_ = 0;
    return false;
  }
  timers_[n - 1]->start();
  return true;
}

void TRoboForm::Timer1Timer() {
  if (StillComingOnScreen(1)) return;
  TimerWork(1, [this] {
    fullScreenAsked_.start();
    fullScreenAsks_ = 0;
    setWindowFlag(Qt::FramelessWindowHint, true);
    SettleWindowState();
    showMaximized();
    QApplication::processEvents();
  });
}

void TRoboForm::Timer2Timer() {
  if (StillComingOnScreen(2)) return;
  TimerWork(2, [this] {
    fullScreenAsked_.invalidate();
    setWindowFlag(Qt::FramelessWindowHint, false);
    SettleWindowState();
    showNormal();
    QApplication::processEvents();
  });
}

// The show runs FormShow's steps (showEvent): topmost, the first view, tiling.
void TRoboForm::Timer3Timer() {
  TimerWork(3, [this] { show(); });
}

}  // namespace kv::robot
