// The layered windows: the composition on bitmaps, the splash's checks, the about window's
// links and the help window's docking.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QGlyphRun>
#include <QMenu>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTimer>

#include "ide/AboutU.h"
#include "ide/HelpU.h"
#include "ide/SplashU.h"
#include "ide/tests/IdeTestSupport.h"
#include "imaging/qt/Bmp32_Image.h"
#include "imaging/qt/ImagingFormats.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/qt/Picture.h"

namespace kv::ide::test {
namespace {

using imaging::TBitmap32;

// A picture file read through the registered picture formats, as the windows read theirs.
std::unique_ptr<TPicture> PngPicture(const QImage& image, const QTemporaryDir& dir) {
  imaging::RegisterImagingFormats();
  const QString file = dir.path() + "/picture.png";
  EXPECT_TRUE(image.save(file, "PNG"));
  auto picture = std::make_unique<TPicture>();
  picture->LoadFromFile(file.toStdString());
  return picture;
}

TEST(LayeredCompositionTest, PaintedChildrenRaiseTheAlphaAndLeaveTheRestOfThePicture) {
  QTemporaryDir dir;
  QImage image(4, 1, QImage::Format_ARGB32);
  const QRgb pixels[4] = {qRgba(10, 20, 30, 0), qRgba(40, 50, 60, 128), qRgba(70, 80, 90, 255),
                          qRgba(100, 110, 120, 0)};
  for (int x = 0; x < 4; ++x) image.setPixel(x, 0, pixels[x]);
  const std::unique_ptr<TPicture> picture = PngPicture(image, dir);

  QWidget form;
  form.resize(4, 1);
  auto* label = new TLabel(&form);  // white, not transparent, over the last pixel
  label->setGeometry(3, 0, 1, 1);
  label->Transparent = false;
  label->Color = clWhite;

  // Without the children the picture comes back as it was: grey from alpha, then alpha from
  // grey, gives every alpha back.
  const auto plain = ComposeLayered(&form, picture->Graphic(), false);
  ASSERT_TRUE(plain);
  const auto composed = ComposeLayered(&form, picture->Graphic(), true);
  ASSERT_TRUE(composed);
  ASSERT_EQ(composed->Width(), 4);
  const uint32_t wantAlpha[4] = {0, 128, 255, 255};
  for (int x = 0; x < 4; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(imaging::AlphaComponent(plain->Pixel(x, 0)), uint32_t(qAlpha(pixels[x])));
    EXPECT_EQ(imaging::AlphaComponent(composed->Pixel(x, 0)), wantAlpha[x]);
    const uint32_t rgb = composed->Pixel(x, 0) & 0xFFFFFF;
    EXPECT_EQ(rgb, x == 3 ? 0xFFFFFFu : pixels[x] & 0xFFFFFF);
  }
  EXPECT_FALSE(ComposeLayered(&form, nullptr, true));
}

TEST(LayeredCompositionTest, TheAboutWindowsShapeIsThePictureAndTheCloseText) {
  imaging::RegisterImagingFormats();  // as the program does at its start
  TfrmAbout about(ProgramDir(), [](const std::string&) {});
  ASSERT_TRUE(about.Layered()) << "Forms/about.png beside the program";
  const QImage& image = about.LayeredImage();
  const QRegion& shape = about.Shape();
  EXPECT_EQ(about.mask(), shape);
  const int least = DesktopBlendsWindows() ? 1 : kOpaqueShapeAlpha;
  const QImage picture = QImage(QString::fromStdString(ProgramDir() + "/Forms/about.png"))
                             .convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(picture.size(), image.size());
  const QRect close = about.lblClose()->geometry();
  int glyphPixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const bool opaque = qAlpha(image.pixel(x, y)) >= least;
      ASSERT_EQ(shape.contains(QPoint(x, y)), opaque) << x << "," << y;
      if (!close.contains(x, y)) {
        ASSERT_EQ(opaque, qAlpha(picture.pixel(x, y)) >= least) << x << "," << y;
      } else if (opaque && qAlpha(picture.pixel(x, y)) == 0) {
        ++glyphPixels;  // the text, where the picture itself is clear
      }
    }
  EXPECT_GT(glyphPixels, 30);
}

// The about window's "إغلاق" lies where its picture is clear: over a light window behind it the
// white word keeps a dark rim round it, and over a dark one it is still white.
TEST(LayeredCompositionTest, TheAboutWindowsCloseWordReadsOverAnyBackground) {
  imaging::RegisterImagingFormats();
  TfrmAbout about(ProgramDir(), [](const std::string&) {});
  ASSERT_TRUE(about.Layered()) << "Forms/about.png beside the program";
  const QImage image = about.LayeredImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QRect close = about.lblClose()->geometry();
  // The word: white pixels the window shows opaque.
  const auto glyph = [&](int x, int y) {
    const QRgb p = image.pixel(x, y);
    return qAlpha(p) == 255 && qRed(p) >= 240 && qGreen(p) >= 240 && qBlue(p) >= 240;
  };
  // A pixel of the window shown over a plain background of grey level Back.
  const auto over = [&](int x, int y, int back) {
    const QRgb p = image.pixel(x, y);
    const int rest = 255 - qAlpha(p);
    return qGray(qRed(p) + back * rest / 255, qGreen(p) + back * rest / 255,
                 qBlue(p) + back * rest / 255);
  };
  int glyphs = 0, ring = 0;
  long ringOverWhite = 0;
  for (int y = close.top(); y <= close.bottom(); ++y)
    for (int x = close.left(); x <= close.right(); ++x) {
      if (glyph(x, y)) {
        ++glyphs;
        ASSERT_GE(over(x, y, 0), 240);
        continue;
      }
      bool nearGlyph = false;
      for (int dy = -2; dy <= 2 && !nearGlyph; ++dy)
        for (int dx = -2; dx <= 2 && !nearGlyph; ++dx)
          nearGlyph = close.contains(x + dx, y + dy) && glyph(x + dx, y + dy);
      if (!nearGlyph) continue;
      ++ring;
      ringOverWhite += over(x, y, 255);
    }
  ASSERT_GT(glyphs, 30);
  ASSERT_GT(ring, glyphs / 2);
  // Round the white word the window is dark, whatever lies behind it.
  EXPECT_LT(ringOverWhite / ring, 100);
}

// Where the desktop cannot blend (here: no compositor at all), a soft edge pixel would show its
// colour darkened over black. The splash's shape keeps the pixels at least half covered and
// shows them at their full colour; the fainter ones let the desktop through.
TEST(LayeredCompositionTest, WithoutBlendingTheShapeTakesHalfCoveredPixelsAtFullColour) {
  ASSERT_FALSE(DesktopBlendsWindows());
  imaging::RegisterImagingFormats();
  TfrmSplash splash({ProgramDir(), [](const std::string&) {}});
  ASSERT_TRUE(splash.Layered()) << "Forms/splash.png beside the program";
  const QImage picture = QImage(QString::fromStdString(ProgramDir() + "/Forms/splash.png"))
                             .convertToFormat(QImage::Format_ARGB32);
  // What the window shows, as the screen shows it without blending: the colours over black.
  const QImage shown = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(shown.size(), picture.size());
  const QRegion mask = splash.mask();
  int soft = 0, kept = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      const int alpha = qAlpha(p);
      ASSERT_EQ(mask.contains(QPoint(x, y)), alpha >= kOpaqueShapeAlpha) << x << "," << y;
      if (alpha > 0 && alpha < 255) ++soft;
      if (alpha < kOpaqueShapeAlpha || alpha == 255) continue;
      ++kept;
      const QRgb onScreen = reinterpret_cast<const QRgb*>(shown.constScanLine(y))[x];
      for (const int shift : {16, 8, 0})  // red, green, blue
        ASSERT_NEAR(int(onScreen >> shift & 0xFF), int(p >> shift & 0xFF), 3) << x << "," << y;
    }
  EXPECT_GT(soft, 100) << "the picture has soft edges";
  EXPECT_GT(kept, 20);
}

TEST(LayeredCompositionTest, AMissingPictureLeavesAPlainBorderlessWindow) {
  QTemporaryDir dir;
  WriteFile((dir.path() + "/Forms").toStdString(), "not a folder");
  TfrmAbout about(dir.path().toStdString(), [](const std::string&) {});
  EXPECT_FALSE(about.Layered());
  EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
  about.show();
  QApplication::processEvents();
}

class SplashTest : public ::testing::Test {
 protected:
  // Runs the splash over a folder with the given support files, with a short interval in place
  // of the program's three seconds; the messages it shows. Waited: whether the splash was
  // still showing, its timer running, once its event loop ran.
  std::vector<std::string> Run(bool keyBin, bool templates, bool* failed, bool* waited = nullptr) {
    QTemporaryDir dir;
    if (keyBin) WriteFile((dir.path() + "/Key.bin").toStdString(), "INCLUDE\r\n");
    if (templates) WriteFile((dir.path() + "/Code Templates").toStdString(), "[a]\r\nb\r\n");
    std::vector<std::string> messages;
    TSplashServices services{dir.path().toStdString(),
                             [&](const std::string& text) { messages.push_back(text); }};
    services.IntervalMs = 20;
    TfrmSplash splash(std::move(services));
    EXPECT_EQ(splash.Timer1()->interval(), 20);
    bool shownWaiting = false;
    QTimer::singleShot(0, &splash, [&] {
      shownWaiting = splash.isVisible() && splash.Timer1()->isActive() && messages.empty();
    });
    const int result = splash.exec();
    if (waited) *waited = shownWaiting;
    *failed = splash.Failed();
    EXPECT_EQ(result, splash.Failed() ? QDialog::Rejected : QDialog::Accepted);
    return messages;
  }
};

TEST_F(SplashTest, WaitsItsIntervalShownThenClosesWhenBothSupportFilesAreThere) {
  imaging::RegisterImagingFormats();
  TfrmSplash probe({ProgramDir(), {}});
  EXPECT_EQ(probe.Timer1()->interval(), 3000);  // the program's own
  EXPECT_TRUE(probe.Timer1()->isSingleShot());
  EXPECT_FALSE(probe.Timer1()->isActive());  // it starts when the splash shows
  EXPECT_EQ(probe.size(), QSize(636, 397));
  EXPECT_TRUE(probe.Layered());
  bool failed = true;
  bool waited = false;
  EXPECT_TRUE(Run(true, true, &failed, &waited).empty());
  EXPECT_FALSE(failed);
  EXPECT_TRUE(waited);
}

TEST_F(SplashTest, AMissingSupportFileIsNamedAloneAndFailsTheStart) {
  struct Case {
    bool keyBin, templates;
    const char* message;
  };
  for (const Case& c : {Case{false, true, kArKeyBinMissing}, Case{false, false, kArKeyBinMissing},
                        Case{true, false, kArTemplatesMissing}}) {
    SCOPED_TRACE(c.message);
    bool failed = false;
    EXPECT_EQ(Run(c.keyBin, c.templates, &failed), std::vector<std::string>{c.message});
    EXPECT_TRUE(failed);
  }
}

// Esc, or the window manager closing the splash, ends its wait but not its check: the check
// runs at once and decides the start.
TEST_F(SplashTest, EscOrClosingTheSplashChecksTheSupportFilesAtOnce) {
  struct Case {
    bool keyBin;
    bool byEsc;
  };
  for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.keyBin ? "with" : "without") + " Key.bin, " +
                 (c.byEsc ? "Esc" : "closed"));
    QTemporaryDir dir;
    if (c.keyBin) WriteFile((dir.path() + "/Key.bin").toStdString(), "INCLUDE\r\n");
    WriteFile((dir.path() + "/Code Templates").toStdString(), "[a]\r\nb\r\n");
    std::vector<std::string> messages;
    TSplashServices services{dir.path().toStdString(),
                             [&](const std::string& text) { messages.push_back(text); }};
    services.IntervalMs = 600000;  // only the key or the close ends it
    TfrmSplash splash(std::move(services));
    QTimer::singleShot(0, &splash, [&] {
      if (c.byEsc)
        QTest::keyClick(&splash, Qt::Key_Escape);
      else
        splash.close();
    });
    splash.exec();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.Failed(), !c.keyBin);
    EXPECT_EQ(splash.Passed(), c.keyBin);
    EXPECT_EQ(messages,
              c.keyBin ? std::vector<std::string>{} : std::vector<std::string>{kArKeyBinMissing});
  }
}

TEST(AboutWindowTest, CloseLabelAndEscClose) {
  for (const bool byEsc : {false, true}) {
    SCOPED_TRACE(byEsc ? "Esc" : "close label");
    TfrmAbout about(ProgramDir(), [](const std::string&) {});
    EXPECT_EQ(about.lblClose()->Caption, "إغلاق");
    EXPECT_EQ(about.lblClose()->cursor().shape(), Qt::PointingHandCursor);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    if (byEsc) {
      about.activateWindow();
      QTest::keyClick(&about, Qt::Key_Escape);
    } else {
      QTest::mouseClick(about.lblClose(), Qt::LeftButton);
    }
    EXPECT_FALSE(about.isVisible());
  }
}

TEST(AboutWindowTest, LinksGoToTheSeamAndTheirMenusCopyTheBareAddress) {
  std::vector<std::string> opened;
  TfrmAbout about(ProgramDir(), [&](const std::string& url) { opened.push_back(url); });
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  QTest::mouseClick(about.lblWebsite(), Qt::LeftButton);
  QTest::mouseClick(about.lblEmail(), Qt::LeftButton);
  EXPECT_EQ(opened,
            (std::vector<std::string>{kMakerWebsite, std::string("mailto:") + kMakerEmail}));
  EXPECT_EQ(about.lblWebsite()->toolTip().toStdString(), kMakerWebsite);
  EXPECT_EQ(about.lblEmail()->toolTip().toStdString(), kMakerEmail);

  for (TLabel* label : {about.lblWebsite(), about.lblEmail()}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    QMenu* menu = about.PopupMenuOf(label);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), kArCopyToClipboard);
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              label == about.lblEmail() ? kMakerEmail : kMakerWebsite);
  }
}

class HelpWindowTest : public IdeWindowTest {};

TEST_F(HelpWindowTest, F1DocksHelpAtTheRightAndF1HidesIt) {
  auto* help = new TfrmHelp(ProgramDir());
  EXPECT_EQ(help->windowTitle().toStdString(), kArHelpCaption);
  EXPECT_EQ(help->layoutDirection(), Qt::RightToLeft);
  EXPECT_TRUE(help->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(help->size(), QSize(270, 540));
  EXPECT_TRUE(help->RichEdit1()->isReadOnly());
  EXPECT_EQ(help->RichEdit1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(help->RichEdit1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  window_->SetHelpForm(help);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  EXPECT_FALSE(help->isVisible());

  QWidget* container = Child<QWidget>("ContainerPanel");
  QTest::keyClick(window_.get(), Qt::Key_F1);
  ASSERT_TRUE(help->isVisible());
  EXPECT_EQ(help->parentWidget(), container);
  QApplication::processEvents();
  EXPECT_EQ(help->width(), 270);
  EXPECT_EQ(help->geometry().right(), container->rect().right());
  EXPECT_GT(help->height(), 100);
  QTest::keyClick(window_.get(), Qt::Key_F1);
  EXPECT_FALSE(help->isVisible());
}

TEST(HelpTextTest, EndsWithTheKeywordsInTheOrderOfKeyBin) {
  std::vector<std::string> keywords;
  std::istringstream keyBin(ReadFile(ProgramDir() + "/Key.bin"));
  for (std::string line; std::getline(keyBin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) keywords.push_back(Cp1256ToUtf8(line));
  }
  ASSERT_GT(keywords.size(), 70u);

  TfrmHelp help(ProgramDir());
  const QString text = help.RichEdit1()->toPlainText().trimmed();
  QStringList lines = text.split('\n');
  ASSERT_GE(lines.size(), int(keywords.size()));
  lines = lines.mid(lines.size() - int(keywords.size()));
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[int(i)].trimmed().toStdString(), keywords[i]);
  }
}

// Every code sample of the Arabic text keeps its left-to-right order on screen: no statement shows
// its semicolon first, no operator list turns round.
TEST(HelpTextTest, CodeSamplesReadLeftToRightInsideTheArabicText) {
  TfrmHelp help(ProgramDir());
  QTextDocument* document = help.RichEdit1()->document();
  document->setTextWidth(kHelpWidth - 20);
  int samples = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    document->documentLayout()->blockBoundingRect(block);  // lays the block out
    const QTextLayout* layout = block.layout();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // A sample is set in the monospace family.
      if (!fragment.charFormat().fontFamilies().toStringList().contains("monospace")) continue;
      ++samples;
      const QString sample = fragment.text();
      SCOPED_TRACE(sample.toStdString());
      // Each visible character stands right of the one before it on the same line.
      qreal lastX = -1;
      int lastLine = -1;
      for (int i = 0; i < int(sample.size()); ++i) {
        if (sample[i].isSpace() || sample[i].category() == QChar::Other_Format) continue;
        const int at = fragment.position() - block.position() + i;
        const QList<QGlyphRun> runs = layout->glyphRuns(at, 1);
        ASSERT_FALSE(runs.isEmpty());
        const qreal x = runs.first().positions().first().x();
        const int line = layout->lineForTextPosition(at).lineNumber();
        if (line == lastLine) {
          EXPECT_LT(lastX, x) << "at " << i;
        }
        lastX = x;
        lastLine = line;
      }
    }
  }
  EXPECT_GT(samples, 30);
}

}  // namespace
}  // namespace kv::ide::test
