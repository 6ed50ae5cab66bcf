// The gradient label: gradient bands, borders, text styles, automatic sizing, hover changes and
// the accelerator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QShortcutEvent>
#include <QVBoxLayout>

#include "platform/Cp1256.h"
#include "widgets/GradLabel.h"
#include "widgets/tests/FailureShot.h"

namespace kv::widgets {
namespace {

// Converts to TColor so pixels compare directly with the colour constants and RGB values below.
TColor At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

// Renders the widget at its current size, without showing it on screen.
QImage Paint(TGradLabel& label) { return label.grab().toImage(); }

// Bounding box of the pixels that differ from the background colour.
QRect InkBox(const QImage& image, TColor background) {
  // Starts null; uniting one-pixel rects yields the tightest box, and an image with no differing
  // pixel returns an empty rect.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (At(image, x, y) != background) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(GradLabelTest, DefaultsAndBorderWidths) {
  TGradLabel label;
  // Autosize is on by default and would refit the size to the caption, so it goes off before the
  // 65 by 17 default is checked.
  label.SetAutoSize(false);
  EXPECT_EQ(label.size(), QSize(65, 17));
  EXPECT_EQ(label.shadowdepth(), 4);
  EXPECT_EQ(label.GradientDirection(), rmglLeftRight);
  EXPECT_EQ(label.GradientTLColor(), clBtnShadow);
  struct Case {
    TGradBorderStyle style;
    bool thick;
    int width;
  };
  // One thickness per style: rmbsNone stays 0 even when thick, and rmbsSunkenEdge takes 2 pixels
  // when thin.
  const Case cases[] = {{rmbsNone, true, 0},        {rmbsSingle, false, 1},
                        {rmbsSunken, true, 2},      {rmbsRaised, false, 1},
                        {rmbsSunkenEdge, false, 2}, {rmbsRaisedEdge, true, 2}};
  for (const Case& c : cases) {
    label.SetBorderStyle(c.style);
    label.SetThickBorder(c.thick);
    EXPECT_EQ(label.BorderWidth(), c.width) << c.style;
  }
}

TEST(GradLabelTest, TopDownGradientHas63BandsFromFirstToLastColour) {
  TGradLabel label;
  label.SetAutoSize(false);
  // 126 rows hold the 63 bands at two rows each, so every band's rows are known exactly.
  label.resize(40, 126);
  label.SetUseGradient(true);
  label.SetGradientDirection(rmglTopDown);
  label.SetGradientTLColor(0xD2A583);
  label.SetGradientBRColor(0xB07D56);
  const QImage image = Paint(label);
  // TColor keeps red in the low byte, so 0xD2A583 is red 0x83; rows 0 and 1 are band 0, and row
  // 125 is the last band, 62.
  EXPECT_EQ(At(image, 20, 0), 0xD2A583u);
  EXPECT_EQ(At(image, 20, 1), 0xD2A583u);
  EXPECT_EQ(At(image, 20, 125), 0xB07D56u);
  // Band i spans rows 2i and 2i+1 here; channels step by (last - first) * i / 62.
  const TColor band31 = RGB(0x83 + 31 * (0x56 - 0x83) / 62, 0xA5 + 31 * (0x7D - 0xA5) / 62,
                            0xD2 + 31 * (0xB0 - 0xD2) / 62);
  // Band 31, with integer division truncating toward zero: red 131 + 31 * -45 / 62 = 131 - 22 =
  // 109, green 165 - 20 = 145, blue 210 - 17 = 193, so RGB(109, 145, 193) at rows 62 and 63.
  EXPECT_EQ(At(image, 5, 62), band31);
  EXPECT_EQ(At(image, 5, 63), band31);

  // The border now covers column 0 and the last column, so the gradient's end bands are checked
  // one pixel inside it.
  label.SetGradientDirection(rmglLeftRight);
  label.SetBorderStyle(rmbsSingle);
  label.resize(65, 20);
  label.SetCaption(Utf8ToCp1256("المخرجات"));
  label.SetTextStyle(rmtsShadow);
  label.Setshadowdepth(1);
  label.SetAlignment(taCenter);
  const QImage framed = Paint(label);
  // A copy scaled up four times is written only if some check in this test has failed by the time
  // shot goes out of scope.
  const test::TFailureShot shot(framed.scaled(framed.size() * 4), "widgets_grad_label_x4.png");
  EXPECT_EQ(At(framed, 0, 0), clBlack);
  EXPECT_EQ(At(framed, 64, 19), clBlack);
  EXPECT_EQ(At(framed, 1, 10), 0xD2A583u);   // band 0 inside the border
  EXPECT_EQ(At(framed, 63, 10), 0xB07D56u);  // the last band
}

TEST(GradLabelTest, ThreeDBordersUseTheSystemColours) {
  TGradLabel label;
  label.SetAutoSize(false);
  label.resize(30, 20);
  label.SetBorderStyle(rmbsSunkenEdge);
  const QImage image = Paint(label);
  // ColorToRGB turns the system colour constants into the RGB the pixels hold; a thin sunken edge
  // is shadow then highlight on the left, and highlight then shadow on the right.
  EXPECT_EQ(At(image, 0, 5), ColorToRGB(clBtnShadow));
  EXPECT_EQ(At(image, 29, 5), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(At(image, 1, 5), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(At(image, 28, 5), ColorToRGB(clBtnShadow));
  // With no gradient set, the interior at (10,10) must be clBtnFace.
  EXPECT_EQ(At(image, 10, 10), ColorToRGB(clBtnFace));

  // Outer and inner columns on the left and on the right, by style and thickness.
  struct Case {
    TGradBorderStyle style;
    bool thick;
    TColor left0, left1, right0, right1;
  };
  // Row 5 stays clear of the top and bottom edges, so each pair is the outer column and the next
  // one on that side; thin sunken and raised borders leave the second column as face.
  const Case cases[] = {
      {rmbsSingle, true, clBlack, clBtnFace, clBlack, clBtnFace},
      {rmbsSunken, false, clBtnShadow, clBtnFace, clBtnHighlight, clBtnFace},
      {rmbsSunken, true, clBtnShadow, cl3DDkShadow, clBtnHighlight, cl3DLight},
      {rmbsRaised, false, clBtnHighlight, clBtnFace, clBtnShadow, clBtnFace},
      {rmbsRaised, true, cl3DLight, clBtnHighlight, cl3DDkShadow, clBtnShadow},
      {rmbsRaisedEdge, false, clBtnHighlight, clBtnShadow, clBtnShadow, clBtnHighlight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << (c.thick ? " thick" : ""));
    label.SetBorderStyle(c.style);
    label.SetThickBorder(c.thick);
    const QImage framed = Paint(label);
    EXPECT_EQ(At(framed, 0, 5), ColorToRGB(c.left0));
    EXPECT_EQ(At(framed, 1, 5), ColorToRGB(c.left1));
    EXPECT_EQ(At(framed, 29, 5), ColorToRGB(c.right0));
    EXPECT_EQ(At(framed, 28, 5), ColorToRGB(c.right1));
  }
}

TEST(GradLabelTest, TextStylesOffsetTheirCopies) {
  TGradLabel label;
  label.SetColor(clSilver);
  label.SetCaption("Output");
  label.Setshadowcolor(clRed);
  label.Setshadowdepth(1);
  label.SetAutoSize(false);
  label.resize(80, 24);
  // Ink is anything that is not the silver background; the plain caption's box is the reference
  // for the styled ones.
  const QRect normal = InkBox(Paint(label), clSilver);
  label.SetTextStyle(rmtsShadow);
  const QImage shadowed = Paint(label);
  const QRect shadow = InkBox(shadowed, clSilver);
  EXPECT_EQ(shadow.topLeft(), normal.topLeft());
  // A depth-1 shadow extends the box one pixel to the right and down, and nowhere else.
  EXPECT_EQ(shadow.bottomRight(), normal.bottomRight() + QPoint(1, 1));
  // The shadow copy is red: the lower right ink is reddish.
  int reddish = 0;
  for (int y = shadow.top(); y <= shadow.bottom(); ++y)
    for (int x = shadow.left(); x <= shadow.right(); ++x) {
      const TColor c = At(shadowed, x, y);
      // Counts bright-red, low-green pixels: the clRed shadow showing from under the text.
      if (GetRValue(c) > 200 && GetGValue(c) < 150) ++reddish;
    }
  EXPECT_GT(reddish, 0);
  label.SetTextStyle(rmtsRaised);
  const QRect raised = InkBox(Paint(label), clSilver);
  // Raised ink reaches one pixel higher, and one pixel further right and down, than plain text.
  EXPECT_EQ(raised.top(), normal.top() - 1);
  EXPECT_EQ(raised.bottomRight(), normal.bottomRight() + QPoint(1, 1));
  label.setEnabled(false);  // embossed whatever the style
  const QRect disabled = InkBox(Paint(label), clSilver);
  EXPECT_EQ(disabled.topLeft(), normal.topLeft());
  // Disabled text must have the shadow's box, whatever rmtsRaised would draw.
  EXPECT_EQ(disabled.bottomRight(), normal.bottomRight() + QPoint(1, 1));
}

TEST(GradLabelTest, AutoSizeGrowsToTheCaptionAndKeepsRightEdge) {
  TGradLabel label;
  label.SetCaption("A somewhat longer caption");
  EXPECT_GT(label.width(), 65);
  const int w = label.width();
  const int h = label.height();
  label.SetBorderStyle(rmbsRaisedEdge);  // two pixels on each side
  EXPECT_EQ(label.width(), w + 4);
  EXPECT_EQ(label.height(), h + 4);
  label.SetAlignment(taRightJustify);
  label.move(300, 10);
  // Right justification keeps this right edge, 300 + width, as the longer caption widens the label
  // leftward.
  const int right = label.x() + label.width();
  label.SetCaption("A much, much longer caption than before");
  EXPECT_EQ(label.x() + label.width(), right);
  TGradLabel empty;
  empty.resize(1, 1);
  empty.SetCaption("&");  // measured as one blank
  EXPECT_GT(empty.width(), 1);
  EXPECT_LT(empty.width(), 10);
}

// Bounding box of the pixels inside rect that are not white (the text's ink, antialiasing
// included).
QRect InkInside(const QImage& image, const QRect& rect) {
  // The same scan as InkBox, but limited to rect and tested against white.
  QRect box;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) box |= QRect(x, y, 1, 1);
  return box;
}

// The ink of a caption drawn by Qt alone, with room on every side.
QRect ReferenceInk(const TFont& font, const QString& text) {
  // A 400 by 80 white field with the text placed at (100,20), so ink reaching left of or below its
  // origin still lands in the image; only the box size is compared, not its place.
  QImage image(400, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setFont(ToQFont(font));
    p.setPen(Qt::black);
    p.drawText(QRect(100, 20, 300, 60), Qt::AlignLeft | Qt::AlignTop, text);
  }
  return InkInside(image, image.rect());
}

TEST(GradLabelTest, AutoSizedCaptionIsNeverClipped) {
  // Borders on both sides, and Arabic words whose final letter (reh) reaches left of its
  // origin: every pixel Qt would draw for the caption shows inside the border.
  struct Case {
    const char* caption;
    TGradBorderStyle border;
    TAlignment alignment;
  };
  // A multi-letter word given as UTF-8 bytes, like the single-letter caption below; both go
  // through Utf8ToCp1256 for the label and straight to QString for the reference.
  const char* const word = "\xd8\xa7\xd9\x84\xd9\x85\xd8\xaf\xd9\x8a\xd8\xb1";
  const Case cases[] = {{"SunkenEdge", rmbsSunkenEdge, taLeftJustify},
                        {"Raised jig", rmbsRaised, taLeftJustify},
                        {word, rmbsNone, taLeftJustify},
                        {"\xd8\xb1", rmbsSunken, taLeftJustify},
                        {word, rmbsNone, taCenter},
                        {word, rmbsSingle, taRightJustify}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caption << " alignment " << c.alignment);
    TGradLabel label;
    TFont font = label.Font();
    font.Name = "Verdana";  // a face whose reh has a tail past its origin
    font.Height = -20;
    label.SetFont(font);
    // A white background, matching the white that InkInside treats as no ink.
    label.SetColor(clWhite);
    label.SetAlignment(c.alignment);
    label.SetBorderStyle(c.border);
    label.SetCaption(Utf8ToCp1256(c.caption));
    // Pixels outside the border are excluded, so ink drawn over or beyond the border shrinks the
    // measured box and the sizes differ.
    const int b = label.BorderWidth();
    const QRect inside = QRect(0, 0, label.width(), label.height()).adjusted(b, b, -b, -b);
    EXPECT_EQ(InkInside(Paint(label), inside).size(),
              ReferenceInk(font, QString::fromUtf8(c.caption)).size());
  }
}

TEST(GradLabelTest, RightToLeftMirrorsTheAlignment) {
  struct Case {
    Qt::LayoutDirection direction;
    TAlignment alignment;
    bool inkAtRight;
  };
  const Case cases[] = {{Qt::LeftToRight, taLeftJustify, false},
                        {Qt::RightToLeft, taLeftJustify, true},
                        {Qt::RightToLeft, taRightJustify, false},
                        {Qt::LeftToRight, taRightJustify, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " alignment " << c.alignment);
    TGradLabel label;
    label.setLayoutDirection(c.direction);
    label.SetColor(clWhite);
    label.SetAlignment(c.alignment);
    label.SetCaption(Utf8ToCp1256("الخرج و الأخطاء"));
    // The autosized width is what the caption needs; 200 extra pixels then show which side the
    // text hugs.
    const int needed = label.width();
    label.SetAutoSize(false);
    label.resize(needed + 200, label.height());
    const QRect ink = InkBox(Paint(label), clWhite);
    ASSERT_FALSE(ink.isEmpty());
    if (c.inkAtRight) {
      // Ink starting past 197 means the text sits at the right edge of the widened label, within a
      // 3-pixel tolerance; otherwise it must end within 3 pixels of the needed width.
      EXPECT_GT(ink.left(), 200 - 3);
    } else {
      EXPECT_LT(ink.right(), needed + 3);
    }
    // A label that is narrower keeps the side it grows from: the reading start in its direction.
    label.SetAutoSize(true);
    const int right = label.x() + label.width();
    label.SetCaption(Utf8ToCp1256("الخرج و الأخطاء - انتظار الإدخال الطويل جداً جداً جداً"));
    if (c.inkAtRight) {
      EXPECT_EQ(label.x() + label.width(), right);
    }
  }
}

// Placed by a layout, the label keeps the layout's geometry through caption changes and tells
// the layout the height its caption needs.
TEST(GradLabelTest, ALayoutPlacesAnAutoSizedLabel) {
  QWidget pane;
  pane.setLayoutDirection(Qt::RightToLeft);
  auto* column = new QVBoxLayout(&pane);
  column->setContentsMargins(0, 0, 0, 0);
  auto* label = new TGradLabel(&pane);
  label->SetColor(clWhite);
  label->SetCaption(Utf8ToCp1256("الخرج و الأخطاء   "));
  column->addWidget(label);
  column->addStretch(1);
  pane.resize(500, 200);
  pane.show();
  column->activate();
  ASSERT_EQ(label->width(), 500);
  const int height = label->height();
  label->SetCaption(Utf8ToCp1256("الخرج و الأخطاء - انتظار الإدخال"));
  // A new caption must not make the autosized label resize itself away from the layout's geometry.
  EXPECT_EQ(label->geometry(), QRect(0, 0, 500, height));
  const QRect ink = InkBox(Paint(*label), clWhite);
  EXPECT_GT(ink.right(), 500 - 5);  // drawn from the right edge
  EXPECT_GT(ink.left(), 100);

  TFont big = label->Font();
  big.Height = -30;
  label->SetFont(big);
  column->activate();
  EXPECT_EQ(label->width(), 500);
  // After the font grows, the layout gives the label the taller height its sizeHint reports.
  EXPECT_GT(label->height(), height);
  EXPECT_EQ(label->height(), label->sizeHint().height());
}

TEST(GradLabelTest, MouseOptionsApplyWhileOver) {
  TGradLabel label;
  TGradLMouseOptions o;
  o.Enabled = true;
  o.EnterBorder = rmbsRaised;
  o.EnterColor = clRed;
  o.EnterTextStyle = rmtsLowered;
  // Entry swaps in EnterBorder, EnterTextStyle and EnterColor as the font colour; leaving restores
  // rmbsNone, rmtsNormal and clWindowText.
  label.SetMouseOptions(o);
  int enters = 0, leaves = 0;
  label.OnMouseEnter = TNotifyEvent::FromCallable([&](TObject*) { ++enters; });
  label.OnMouseLeave = TNotifyEvent::FromCallable([&](TObject*) { ++leaves; });
  // Local, scene and global positions are all (1,1); the position plays no part in the checks.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&label, &enter);
  EXPECT_EQ(label.BorderStyle(), rmbsRaised);
  EXPECT_EQ(label.TextStyle(), rmtsLowered);
  EXPECT_EQ(label.Font().Color, clRed);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&label, &leave);
  EXPECT_EQ(label.BorderStyle(), rmbsNone);
  EXPECT_EQ(label.TextStyle(), rmtsNormal);
  EXPECT_EQ(label.Font().Color, clWindowText);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
}

TEST(GradLabelTest, AcceleratorFocusesTheFocusControl) {
  QWidget window;
  auto* label = new TGradLabel(&window);
  auto* edit = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  label->SetCaption(Utf8ToCp1256("&Output"));
  label->SetFocusControl(edit);
  window.show();
  // Focus starts on another edit, so the shortcut must move it to the focus control, not merely
  // keep it.
  other->setFocus();
  // The label answers the shortcut it grabbed; ids are handed out in sequence, so the label's
  // is a neighbour of a fresh grab's (which way the sequence runs is Qt's business).
  const int id = label->grabShortcut(QKeySequence::mnemonic(QStringLiteral("&Output")));
  label->releaseShortcut(id);
  // Both neighbours are sent, so whichever way ids run, one of them carries the label's id.
  for (int candidate : {id + 1, id - 1}) {
    QShortcutEvent mine(QKeySequence::mnemonic(QStringLiteral("&Output")), candidate);
    QApplication::sendEvent(label, &mine);
  }
  EXPECT_EQ(window.focusWidget(), edit);
}

}  // namespace
}  // namespace kv::widgets
