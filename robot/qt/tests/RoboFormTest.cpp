// The robot window: its views and toggles, the side panel, the robot operations, timers, texts,
// pictures, the port and the viewers.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <climits>
#include <cmath>
#include <functional>

#include "meshes/GLBaseMesh.h"
#include "platform/Cp1256.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/GraphicRegistry.h"
#include "platform/qt/Picture.h"
#include "robot/qt/RoboU.h"
#include "robot/qt/ViewrU.h"
#include "robot/tests/ArmMeshes.h"
#include "scene/VectorGeometry.h"
#include "scene/qt/GLQtContext.h"
#include "widgets/ImageList.h"
#include "widgets/Menus.h"
#include "widgets/StyledMenu.h"

namespace kv::robot {
using namespace kv::widgets;
using namespace kv::scene;

namespace {

class RoboFormTest : public ::testing::Test {
 protected:
  RoboFormTest() {
    TRoboFormServices s;
    s.Arm.OpenResource = ProgramMeshes();
    s.ShowMessage = [this](const std::string& text) { messages_.push_back(text); };
    s.Beep = [this](int f, int d) { beeps_.push_back({f, d}); };
    s.Contexts = &contexts_;
    form_ = std::make_unique<TRoboForm>(std::move(s));
  }
  std::vector<int> Views() const {
    std::vector<int> v;
    for (int k : {1, 2, 3, 5, 6})
      if (form_->ViewrForm(k)) v.push_back(k);
    return v;
  }
  std::vector<bool> Checks() const {
    std::vector<bool> c;
    for (int n : {1, 2, 3, 5, 6, 7}) c.push_back(form_->N(n)->Checked());
    return c;
  }
  void Show() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  std::vector<std::string> messages_;
  std::vector<std::pair<int, int>> beeps_;
  TGLQtContextManager contexts_;  // outlives the window's viewers
  std::unique_ptr<TRoboForm> form_;
};

TEST_F(RoboFormTest, StartsHiddenWithoutViewsAndTheFirstShowOpensTheTargetView) {
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(Views().empty());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(form_->Arm().LoadedMeshes(), 11);
  EXPECT_EQ(form_->size(), QSize(587, 550));
  EXPECT_EQ(form_->layoutDirection(), Qt::RightToLeft);
  EXPECT_FALSE(form_->Panel1()->isVisible());
  // The sliders' start positions ran no search.
  EXPECT_EQ(form_->Searches(), 0);
  EXPECT_EQ(form_->TrackBar(8)->value(), 3);
  Show();
  EXPECT_EQ(Views(), std::vector<int>{1});
  EXPECT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  // Closing hides; the next show keeps the pose and the views.
  form_->SetJointAngle(1, 25);
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  Show();
  EXPECT_EQ(Views(), std::vector<int>{1});
  EXPECT_FLOAT_EQ(form_->Arm().Arm1()->TurnAngle(), -25);
}

TEST_F(RoboFormTest, ToggesKeepTheLastViewAndTheCheckMarksFollowTheViews) {
  Show();
  form_->ToolButton1Click();  // the only view stays
  EXPECT_EQ(Views(), std::vector<int>{1});
  EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false, false, false, false}));
  form_->N(5)->Action()->trigger();  // the free view, as N3
  EXPECT_EQ(Views(), (std::vector<int>{1, 3}));
  EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true, true, false, false}));
  form_->PicButton3Click();  // view 6
  form_->PicButton5Click();  // views 3 and 6 exist: only 5 is made
  EXPECT_EQ(Views(), (std::vector<int>{1, 3, 5, 6}));
  EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true, true, true, true}));
  form_->PicButton4Click();  // closes 3 and 6
  EXPECT_EQ(Views(), (std::vector<int>{1, 5}));
  EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false, false, true, false}));
  form_->ToolButton1Click();
  EXPECT_EQ(Views(), (std::vector<int>{5}));
  EXPECT_FALSE(form_->N(1)->Checked());
  // Tiled: the windows share the area side by side.
  form_->PicButton5Click();
  const auto windows = form_->MdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 3);
  EXPECT_EQ(windows[0]->height(), form_->MdiArea()->viewport()->height());
  EXPECT_NEAR(windows[0]->width(), form_->MdiArea()->viewport()->width() / 3, 1);
}

TEST_F(RoboFormTest, PanelPopupAndSpinEdits) {
  Show();
  form_->PicButton2Click();
  EXPECT_TRUE(form_->Panel1()->isVisible());
  // Right to left: the panel sits at the window's right.
  EXPECT_GT(form_->Panel1()->mapTo(form_.get(), QPoint(0, 0)).x(), form_->width() / 2);
  form_->PicButton1Click();
  QWidget* b = form_->findChild<QWidget*>("PicButton1");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(form_->LastPopupPoint(), b->mapToGlobal(QPoint(b->width(), b->height())));
  form_->PopupMenu1()->Menu()->hide();
  // A joint move sets its spin edit without moving the joint a second time.
  form_->Arm().SetTracerOn(true);
  EXPECT_TRUE(form_->SetJointAngle(1, 30.4));
  EXPECT_EQ(form_->SpinEdit(2)->value(), 30);
  EXPECT_FLOAT_EQ(form_->Arm().Arm1()->TurnAngle(), -30.4f);
  EXPECT_EQ(form_->Arm().TracerNodes().size(), 1u);
  EXPECT_FALSE(form_->Busy());
  // The user's spin edit turns its joint.
  form_->SpinEdit(1)->setValue(40);
  EXPECT_FLOAT_EQ(form_->Arm().Waist()->RollAngle(), 40);
  form_->SpinEdit(6)->setValue(50);
  EXPECT_EQ(form_->GripperOpening(), 50);
  // A track bar moves the target by a fiftieth and searches.
  form_->TrackBar(7)->setValue(100);
  EXPECT_FLOAT_EQ(form_->TargetX(), 2);
  EXPECT_EQ(form_->Searches(), 1);
  form_->SetTargetY(1);
  EXPECT_EQ(form_->TrackBar(8)->value(), 3);
  EXPECT_FLOAT_EQ(form_->TargetY(), 1);
  EXPECT_EQ(form_->Searches(), 2);
  form_->SetConnected(true);
  EXPECT_TRUE(form_->Connected());
  EXPECT_EQ(beeps_, (std::vector<std::pair<int, int>>{{1000, 100}}));
}

// The head group's values follow the tool tip through a joint's move, a target search and a
// Reset, to three decimals. Moves that follow one another within the paint cadence are shown
// together when the cadence ends, as the spin edits' texts are.
TEST_F(RoboFormTest, TheHeadCoordinatesFollowTheToolTip) {
  QGroupBox* head = nullptr;
  for (auto* box : form_->findChildren<QGroupBox*>())
    if (box->title() == QString::fromUtf8("إحداثيات الرأس")) head = box;
  ASSERT_NE(head, nullptr);
  std::vector<QLabel*> values;
  for (auto* label : head->findChildren<QLabel*>())
    if (!label->text().endsWith(": ")) values.push_back(label);
  ASSERT_EQ(values.size(), 3u);
  auto shown = [&] {
    std::vector<std::string> texts;
    for (QLabel* label : values) texts.push_back(label->text().toStdString());
    return texts;
  };
  auto tip = [&] {
    const TVector p = form_->Arm().ToolTip()->GetAbsolutePosition();
    std::vector<std::string> texts;
    for (float c : {p.X, p.Y, p.Z}) texts.push_back(QString::number(c, 'f', 3).toStdString());
    return texts;
  };
  const std::vector<std::function<void()>> moves = {
      [&] { EXPECT_TRUE(form_->SetJointAngle(1, 35)); },
      [&] { form_->SetTargetX(1.5); },
      [&] {
        for (int joint = 0; joint < 5; ++joint) EXPECT_TRUE(form_->SetJointAngle(joint, 0));
      },
  };
  std::vector<std::string> before = shown();
  for (const auto& move : moves) {
    move();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->PaintsHeld(); }));
    EXPECT_EQ(shown(), tip());
    EXPECT_NE(shown(), before);
    before = shown();
  }
}

TEST_F(RoboFormTest, OperationsSetTheirSpinEditsOnceAndDetachInactiveCamerasDuringAChange) {
  Show();
  form_->PicButton5Click();  // views 1, 3, 5 and 6
  form_->MdiArea()->setActiveSubWindow(form_->ViewrForm(3));
  // While the arm changes, only the active view keeps its camera.
  std::vector<std::vector<bool>> camerasDuringChange;
  form_->Arm().OnTracerChanged = [&] {
    std::vector<bool> c;
    for (int k : {1, 3, 5, 6}) c.push_back(form_->ViewrForm(k)->GLWorldViewer1()->Camera());
    camerasDuringChange.push_back(c);
  };
  struct Case {
    int joint;
    double angle;
    bool result;
    int spin;  // the spin edit set (0: none)
    int value;
  };
  for (const Case c : {Case{0, 2.5, true, 1, 2}, Case{3, -3.5, true, 4, -4},
                       Case{1, 1e300, true, 2, INT_MAX}, Case{7, 10, false, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.joint << " " << c.angle);
    camerasDuringChange.clear();
    const TVector tip = form_->Arm().ToolTip()->GetAbsolutePosition();
    EXPECT_EQ(form_->SetJointAngle(c.joint, c.angle), c.result);
    if (c.spin) {
      EXPECT_EQ(form_->SpinEdit(c.spin)->value(), c.value);
    }
    // One path node: the spin edit set inside did not turn the joint again.
    ASSERT_EQ(camerasDuringChange.size(), 1u);
    EXPECT_EQ(camerasDuringChange[0], (std::vector<bool>{false, true, false, false}));
    if (!c.result) {
      const TVector node = form_->Arm().TracerNodes().back();
      EXPECT_EQ(node.X, tip.X);
      EXPECT_EQ(node.Z, tip.Z);
    }
    for (int k : {1, 3, 5, 6}) EXPECT_NE(form_->ViewrForm(k)->GLWorldViewer1()->Camera(), nullptr);
    EXPECT_FALSE(form_->Busy());
  }
  // Not a number: nothing moves, no spin edit changes.
  camerasDuringChange.clear();
  EXPECT_TRUE(form_->SetJointAngle(2, std::nan("")));
  EXPECT_TRUE(camerasDuringChange.empty());
  form_->SetGripper(100);
  EXPECT_EQ(form_->SpinEdit(6)->value(), 100);
  form_->SetGripper(std::nan(""));
  EXPECT_EQ(form_->GripperOpening(), 100);
  form_->Arm().OnTracerChanged = nullptr;
  form_->ClearTracer();
  form_->ClearTracer();
  EXPECT_TRUE(form_->Arm().TracerNodes().empty());
  form_->SetConnected(false);
  EXPECT_TRUE(beeps_.empty());
}

// A failure inside a handler stops at the window's event boundary: the window stays usable, with
// the busy flag, the scene's update and the views' cameras given back.
TEST_F(RoboFormTest, AHandlerThatThrowsLeavesTheWindowWorking) {
  Show();
  form_->PicButton2Click();  // the side panel with the spin edits
  form_->PicButton5Click();  // views 1, 3, 5 and 6
  form_->MdiArea()->setActiveSubWindow(form_->ViewrForm(3));
  bool fail = true;
  form_->Arm().OnTracerChanged = [&] {
    if (fail) throw Exception("the path cannot grow");
  };
  QSpinBox* spin = form_->SpinEdit(1);
  QTest::keyClick(spin, Qt::Key_Up);  // turns the waist to 1, then the path fails
  EXPECT_FALSE(form_->Busy());
  EXPECT_EQ(form_->Arm().World().UpdateCount(), 0);
  for (int k : {1, 3, 5, 6}) EXPECT_NE(form_->ViewrForm(k)->GLWorldViewer1()->Camera(), nullptr);
  fail = false;
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->value(), 2);
  EXPECT_FLOAT_EQ(form_->Arm().Waist()->RollAngle(), 2);

  // A viewer's handler that throws, reached by a real press on the view.
  TGLWorldViewer* viewer = form_->ViewrForm(1)->GLWorldViewer1();
  viewer->OnMouseDown = [](TGLWorldViewer*, TMouseButton, TShiftState, int, int) {
    throw Exception("no pick here");
  };
  QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(viewer->LastError(), "no pick here");
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(RoboFormTest, TimersSwitchFullScreenAndShowTheWindowThenStop) {
  EXPECT_FALSE(form_->isVisible());
  form_->EnableTimer3();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->isVisible(); }));
  EXPECT_FALSE(form_->Timer(3)->isActive());
  EXPECT_EQ(Views(), std::vector<int>{1});
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
  form_->EnableTimer1();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->Timer(1)->isActive(); }));
  EXPECT_TRUE(form_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form_->windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(form_->isVisible());
  form_->EnableTimer2();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->Timer(2)->isActive(); }));
  EXPECT_FALSE(form_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(form_->windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(RoboFormTest, EveryTextIsAsStored) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "Label" + std::to_string(n);
    texts.push_back(
        {name, form_->findChild<QLabel*>(QString::fromStdString(name))->text().toStdString()});
  }
  for (auto* box : form_->findChildren<QGroupBox*>())
    texts.push_back({"group", box->title().toStdString()});
  for (auto* b : form_->findChildren<QPushButton*>())
    texts.push_back({"button", b->text().toStdString()});
  for (int n = 1; n <= 7; ++n)
    texts.push_back({"N" + std::to_string(n), Cp1256ToUtf8(form_->N(n)->Caption())});
  texts.push_back({"ToolButton1", form_->ToolButton1()->text().toStdString()});
  for (int n = 1; n <= 5; ++n)
    texts.push_back(
        {"hint",
         form_->findChild<QWidget*>(QString("PicButton%1").arg(n))->toolTip().toStdString()});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Label1", "زاوية دوران الخصر :"},
      {"Label2", "زاوية دوران الذراع 1 :"},
      {"Label3", "زاوية دوران الذراع 2 :"},
      {"Label4", "زاوية دوران المعصم :"},
      {"Label5", "زاوية دوران الكف:"},
      {"Label6", "فتحة المقبض :"},
      {"group", "إحداثيات المجسم الهدف"},
      {"group", "إحداثيات الرأس"},
      {"button", "بحث"},
      {"button", "تصفير الروبوت"},
      {"button", "تزامن"},
      {"N1", "نافذة العرض - الهدف"},
      {"N2", "نافذة العرض - الرأس"},
      {"N3", "نافذة العرض - حر"},
      {"N4", "-"},
      {"N5", "منظور أمامي"},
      {"N6", "منظور يساري"},
      {"N7", "منظور علوي"},
      {"ToolButton1", "منظور الهدف"},
      {"hint", "إنشاء وحدة برمجية جديدة"},
      {"hint", "إنشاء وحدة برمجية جديدة"},
      {"hint", "إنشاء وحدة برمجية جديدة"},
      {"hint", "إنشاء وحدة برمجية جديدة"},
      {"hint", "إنشاء وحدة برمجية جديدة"}};
  EXPECT_EQ(texts, expected);
  EXPECT_FALSE(form_->ToolBar1()->isVisibleTo(form_.get()));
  EXPECT_TRUE(form_->StyledMenu1()->Active());
  EXPECT_EQ(form_->StyledMenu1()->Color(), TColor(16446189));
  EXPECT_EQ(form_->StyledMenu1()->SelectColor(), TColor(15587527));
  EXPECT_TRUE(form_->PopupMenu1()->OwnerDraw());
  EXPECT_EQ(form_->PopupMenu1()->Images(), form_->ImageList1());
  EXPECT_EQ(form_->SpinEdit(1)->minimum(), INT_MIN);
  EXPECT_EQ(form_->SpinEdit(6)->maximum(), 100);
}

// The robot window's menu painter carries the code window's settings: its popup is drawn in the
// program's own colours, not the system's, and only memos (of which it has none) get a frame.
TEST_F(RoboFormTest, TheMenuPainterHasTheCodeWindowsSettings) {
  TStyledMenu* m = form_->StyledMenu1();
  EXPECT_TRUE(m->Active());
  EXPECT_EQ(m->Font().Name, "Tahoma");
  EXPECT_EQ(m->Font().Height, -11);
  EXPECT_EQ(m->Font().Color, clMenuText);
  EXPECT_EQ(m->DimLevel(), 30);
  EXPECT_EQ(m->GrayLevel(), 10);
  EXPECT_EQ(m->Color(), TColor(16446189));
  EXPECT_EQ(m->IconBackColor(), TColor(15587527));
  EXPECT_EQ(m->MenuBarColor(), TColor(15587527));
  EXPECT_EQ(m->SelectColor(), TColor(15587527));
  EXPECT_EQ(m->SeparatorColor(), TColor(15587527));
  EXPECT_EQ(m->SelectBorderColor(), clHighlight);
  EXPECT_EQ(m->SelectFontColor(), clMenuText);
  EXPECT_EQ(m->DisabledColor(), clGray);
  EXPECT_EQ(m->CheckedColor(), clHighlight);
  EXPECT_EQ(m->IconWidth(), 24);
  EXPECT_TRUE(m->Gradient());
  EXPECT_FALSE(m->UseSystemColors());
  EXPECT_FALSE(m->FlatMenu());
  EXPECT_EQ(m->XPControls(), XPBit(xcMainMenu) | XPBit(xcPopupMenu) | XPBit(xcMemo));
  EXPECT_EQ(m->SubClassOf(form_->ToolButton1()), nullptr);
  // The popup's icon column starts from the icon background (its third column shows first).
  QMenu* menu = form_->PopupMenu1()->Menu();
  menu->adjustSize();
  const QImage image = menu->grab().toImage();
  const QRect item = menu->actionGeometry(form_->N(2)->Action());
  EXPECT_EQ(FromQColor(image.pixelColor(item.right(), item.top())), Lighten(15587527, 6));
}

// An orange colour as the lit arm shows it: red well above green, green well above blue.
bool IsOrange(QRgb c) {
  return qRed(c) > 100 && qRed(c) > qGreen(c) * 13 / 10 && qGreen(c) > qBlue(c) * 3 / 2;
}

TEST_F(RoboFormTest, TheFreeViewShowsTheOrangeArmItsReflectionAndTheBackground) {
  Show();
  form_->N(3)->Action()->trigger();
  form_->ToolButton1Click();  // view 3 alone
  ASSERT_EQ(Views(), std::vector<int>{3});
  TGLWorldViewer* viewer = form_->ViewrForm(3)->GLWorldViewer1();
  // The viewer makes its surface with the stencil again on the event loop's next turn.
  QCoreApplication::processEvents();
  ASSERT_NE(viewer->Surface(), nullptr);
  std::vector<GLenum> errors;
  viewer->SetAfterRender([&errors](TObject*) {
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) errors.push_back(e);
  });
  const QImage image = viewer->Surface()->grabFramebuffer();
  EXPECT_TRUE(viewer->LastError().empty()) << viewer->LastError();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_GT(viewer->Buffer().RenderingContext()->StencilBits(), 0);
  // Window pixels (origin at the bottom left) to image pixels.
  auto at = [&](const TVector& world) {
    const TVector p = viewer->Buffer().WorldToScreen(world);
    return QPoint(int(std::lround(p.X)), image.height() - int(std::lround(p.Y)));
  };
  auto expectAround = [&](QPoint centre, const char* what, const std::function<bool(QRgb)>& ok) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const QRgb c = image.pixel(centre.x() + dx, centre.y() + dy);
        EXPECT_TRUE(ok(c)) << what << " at " << dx << "," << dy << ": " << qRed(c) << " "
                           << qGreen(c) << " " << qBlue(c);
      }
  };
  // The middle of the elbow link's beam (the elbow's own centre is under its black cover).
  const TVector beam = form_->Arm().Arm2()->LocalToAbsolute({0, 0, 30, 1});
  expectAround(at(beam), "arm", IsOrange);
  const QRgb corner = image.pixel(2, 2);
  EXPECT_NEAR(qRed(corner), 131, 2);
  EXPECT_NEAR(qGreen(corner), 165, 2);
  EXPECT_NEAR(qBlue(corner), 210, 2);
  // The floor is the white disc over the background, half and half; the beam's mirror image
  // under it shows through it.
  expectAround(at({0.6f, 0, -1, 1}), "disc", [](QRgb c) {
    return qRed(c) > 131 + 30 && qRed(c) < 240 && qBlue(c) > qRed(c) + 20;
  });
  expectAround(at({beam.X, -beam.Y, beam.Z, 1}), "reflection",
               [](QRgb c) { return qRed(c) > qBlue(c) + 40 && qRed(c) > qGreen(c); });
}

// The target bars run left to right in the right-to-left window: the user's clicks at a bar's
// right end and the right arrow key move the target towards +2.
TEST_F(RoboFormTest, TargetBarsRunLeftToRightUnderTheRightToLeftWindow) {
  Show();
  form_->PicButton2Click();
  QSlider* bar = form_->TrackBar(7);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(form_->layoutDirection(), Qt::RightToLeft);
  auto clickUntilStill = [&](QPoint at) {
    for (int n = 0; n < 40; ++n) {
      const int before = bar->value();
      QTest::mouseClick(bar, Qt::LeftButton, {}, at);
      if (bar->value() == before) break;
    }
  };
  const QPoint rightEnd(bar->width() - 2, bar->height() / 2);
  const QPoint leftEnd(1, bar->height() / 2);
  clickUntilStill(rightEnd);
  EXPECT_EQ(bar->value(), 100);
  EXPECT_FLOAT_EQ(form_->TargetX(), 2);
  clickUntilStill(leftEnd);
  EXPECT_FLOAT_EQ(form_->TargetX(), -2);
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(bar->value(), -99);
  EXPECT_FLOAT_EQ(form_->TargetX(), -99 / 50.0f);
  // Every bar, not only X's.
  for (int n = 8; n <= 9; ++n) {
    QSlider* other = form_->TrackBar(n);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Right);
    EXPECT_EQ(other->value(), 4) << n;
  }
  EXPECT_FLOAT_EQ(form_->TargetY(), 4 / 50.0f);
  EXPECT_FLOAT_EQ(form_->TargetZ(), 4 / 50.0f);
}

// A bitmap that notes the files it reads, registered for "bmp" in place of the bitmap while it
// lives.
class TRecordingBitmap : public TBitmap {
 public:
  explicit TRecordingBitmap(std::vector<std::string>* reads) : reads_(reads) {}
  void LoadFromFile(const std::string& fileName) override {
    reads_->push_back(fileName);
    TBitmap::LoadFromFile(fileName);
  }

 private:
  std::vector<std::string>* reads_;
};

class RecordBitmapReads {
 public:
  RecordBitmapReads() {
    for (const TPicture::TFileFormat& f : TPicture::RegisteredFileFormats())
      if (f.Extension == "bmp") saved_ = f;
    TPicture::RegisterFileFormat("bmp", "recorded",
                                 [this] { return std::make_unique<TRecordingBitmap>(&reads_); });
  }
  ~RecordBitmapReads() {
    TPicture::RegisterFileFormat("bmp", saved_.Description, saved_.Factory);
    UnregisterGraphicClass("TRecordingBitmap");
  }
  const std::vector<std::string>& Reads() const { return reads_; }

 private:
  TPicture::TFileFormat saved_;
  std::vector<std::string> reads_;
};

TEST(RoboFormPictures, TheBarPictureAndTheMenuImagesAreReadByTheRegisteredFormats) {
  std::vector<std::string> reads;
  std::unique_ptr<TRoboForm> form;
  {
    RecordBitmapReads recorder;
    TRoboFormServices s;
    s.ShowMessage = [](const std::string&) {};
    form = std::make_unique<TRoboForm>(std::move(s));
    reads = recorder.Reads();
  }
  EXPECT_EQ(reads, (std::vector<std::string>{BesideProgram("Robot\\ImageList1.bmp"),
                                             BesideProgram("Robot\\Image21.bmp")}));
  // The pictures arrive as our reader reads them.
  TBitmap strip, bar;
  strip.LoadFromFile(BesideProgram("Robot\\ImageList1.bmp"));
  bar.LoadFromFile(BesideProgram("Robot\\Image21.bmp"));
  ASSERT_EQ(form->ImageList1()->Count(), strip.Width() / 16);
  for (int i = 0; i < form->ImageList1()->Count(); ++i)
    EXPECT_EQ(form->ImageList1()->Image(i),
              strip.Image().copy(16 * i, 0, 16, 16).convertToFormat(QImage::Format_ARGB32))
        << i;
  const QLabel* image21 = form->findChild<QLabel*>("Image21");
  ASSERT_NE(image21, nullptr);
  EXPECT_EQ(image21->pixmap().toImage().convertToFormat(QImage::Format_RGB32), bar.Image());
}

TEST(RoboFormPort, TheConfiguredBackEndIsThePortsAndTheFakeTheDefault) {
  {
    TRoboFormServices s;
    s.ShowMessage = [](const std::string&) {};
    TRoboForm form(std::move(s));
    EXPECT_NE(dynamic_cast<FakePortIO*>(&form.PortBackEnd()), nullptr);
  }
  TRoboFormServices s;
  s.ShowMessage = [](const std::string&) {};
  auto fake = std::make_unique<FakePortIO>();
  FakePortIO* given = fake.get();
  s.Port = std::move(fake);
  TRoboForm form(std::move(s));
  form.LPTPort1().WriteControl(0);
  EXPECT_EQ(given->Raw(kLptControlPort), 11);
}

TEST_F(RoboFormTest, ViewersZoomOrbitAndRefuseClosing) {
  Show();
  TViewrForm* v1 = form_->ViewrForm(1);
  ASSERT_NE(v1, nullptr);
  TGLCamera* cam = v1->ViewCamera();
  auto distance = [&] {
    return std::sqrt(
        VectorDistance2(cam->GetAbsolutePosition(), cam->TargetObject()->GetAbsolutePosition()));
  };
  const double d0 = distance();
  v1->FormMouseWheel(120);
  EXPECT_NEAR(distance() / d0, 1.0241137, 1e-4);
  v1->FormMouseWheel(-120);
  EXPECT_NEAR(distance() / d0, 1.0, 1e-4);
  v1->FormMouseWheel(1 << 30);  // extreme deltas leave the camera finite
  EXPECT_TRUE(std::isfinite(distance()));

  const TVector before = cam->Position().AsVector();
  const TVector direction = cam->Direction().AsVector(), up = cam->Up().AsVector();
  v1->GLWorldViewer1MouseDown(10, 10);
  v1->GLWorldViewer1MouseMove(false, 14, 7);  // shift held: nothing
  EXPECT_EQ(cam->Position().AsVector().X, before.X);
  v1->GLWorldViewer1MouseMove(true, 14, 7);
  // The drag orbits by 3 up and 4 to the left: as the camera's own move by (3, -4).
  const TVector dragged = cam->Position().AsVector();
  EXPECT_NE(dragged.X, before.X);
  cam->Position().SetPoint(before.X, before.Y, before.Z);
  cam->Direction().SetVector(direction.X, direction.Y, direction.Z);
  cam->Up().SetVector(up.X, up.Y, up.Z);
  cam->MoveAroundTarget(3, -4);
  const TVector moved = cam->Position().AsVector();
  EXPECT_FLOAT_EQ(dragged.X, moved.X);
  EXPECT_FLOAT_EQ(dragged.Y, moved.Y);
  EXPECT_FLOAT_EQ(dragged.Z, moved.Z);

  form_->N(6)->Action()->trigger();
  TViewrForm* v5 = form_->ViewrForm(5);
  ASSERT_NE(v5, nullptr);
  v5->ViewCamera()->SetNearPlaneBias(0.001f);
  v5->FormMouseWheel(-120);
  EXPECT_FLOAT_EQ(v5->ViewCamera()->NearPlaneBias(), 1.0f);

  // Closing a viewer (Ctrl+F4) changes nothing; neither does a drag of its title bar.
  const QRect geometry = v1->geometry();
  v1->close();
  EXPECT_EQ(form_->ViewrForm(1), v1);
  EXPECT_TRUE(v1->isVisible());
  QTest::mousePress(v1, Qt::LeftButton, {}, QPoint(20, 5));
  QTest::mouseMove(v1, QPoint(60, 40));
  QTest::mouseRelease(v1, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(v1->geometry(), geometry);
  EXPECT_FLOAT_EQ(cam->FocalLength(), 80.00003f);
}

}  // namespace
}  // namespace kv::robot
