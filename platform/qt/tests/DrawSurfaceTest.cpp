// The drawing surface over Qt, probed on an image it painted (shapes and clipping: text needs
// a QGuiApplication, which this binary does not make; the editor's drawer tests cover text).
#include <gtest/gtest.h>

#include "platform/qt/Colors.h"
#include "platform/qt/QtDrawSurface.h"

namespace kv {
namespace {

QImage Blank(int w = 20, int h = 20) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The image as rows of characters: '.' white, and the letter of each colour named.
std::vector<std::string> Picture(const QImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      const TColor c = FromQColor(image.pixelColor(x, y));
      row += c == clWhite ? '.' : c == clRed ? 'r' : c == clBlue ? 'b' : c == clLime ? 'g' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(DrawSurfaceTest, ShapesLeaveOutTheirFarEdgeAndStayInsideTheClip) {
  QImage image = Blank(8, 6);
  {
    TQtDrawSurface surface(image);
    surface.FillRect(Rect(0, 0, 3, 2), clRed);
    surface.FillRect(Rect(5, 0, 8, 2), clNone);  // draws nothing
    surface.FrameRect(Rect(4, 0, 8, 3), clBlue);
    surface.Line({0, 3}, {3, 3}, clLime);  // rightwards: 0..2
    surface.Line({7, 5}, {4, 5}, clRed);   // leftwards: 7..5
    surface.Line({0, 5}, {2, 3}, clBlue);  // a diagonal: (0,5), (1,4)
    {
      TClipScope clip(surface, Rect(1, 0, 3, 6));
      TClipScope inner(surface, Rect(0, 4, 8, 6));  // narrows the clip to x 1..2, y 4..5
      surface.FillRect(Rect(0, 0, 8, 6), clLime);
    }
    surface.FillRect(Rect(3, 4, 4, 5), clRed);  // the clip is whole again
  }
  const std::vector<std::string> expected = {
      "rrr.bbbb",  //
      "rrr.b..b",  //
      "....bbbb",  //
      "ggg.....",  //
      ".ggr....",  //
      "bgg..rrr",  //
  };
  EXPECT_EQ(Picture(image), expected);
}

TEST(DrawSurfaceTest, ASurfaceGivesThePainterBackAsItFoundIt) {
  QImage image = Blank(4, 4);
  QPainter painter(&image);
  painter.setClipRect(QRect(0, 0, 2, 4));
  {
    TQtDrawSurface surface(painter);
    surface.PushClip(Rect(0, 0, 1, 1));  // left open: the surface closes it
  }
  EXPECT_EQ(painter.clipBoundingRect().toRect(), QRect(0, 0, 2, 4));
  painter.fillRect(QRect(0, 0, 4, 4), Qt::red);
  painter.end();
  EXPECT_EQ(Picture(image), std::vector<std::string>(4, "rr.."));
}

}  // namespace
}  // namespace kv
