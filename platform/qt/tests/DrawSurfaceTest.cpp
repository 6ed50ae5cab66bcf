// The drawing surface over Qt, probed on an image it painted (shapes and clipping: text needs
// a QGuiApplication, which this binary does not make; the editor's drawer tests cover text).
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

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

// The pixels one pen sets on a white image: '#' for the pen's, '.' for white.
std::vector<std::string> Drawn(int w, int h, const std::function<void(TDrawSurface&)>& draw) {
  QImage image = Blank(w, h);
  {
    TQtDrawSurface surface(image);
    draw(surface);
  }
  std::vector<std::string> rows = Picture(image);
  for (std::string& row : rows)
    for (char& c : row)
      if (c != '.') c = '#';
  return rows;
}

// A picture written as its rows joined by '|'.
std::vector<std::string> Rows(std::string_view joined) {
  std::vector<std::string> rows;
  for (std::size_t at = 0;;) {
    const std::size_t bar = joined.find('|', at);
    rows.emplace_back(joined.substr(at, bar - at));
    if (bar == std::string_view::npos) return rows;
    at = bar + 1;
  }
}

TEST(DrawSurfaceRulesTest, LinesInEveryOctantLeaveOutTheirEndPixel) {
  struct Case {
    int x0, y0, x1, y1;
    TPenStyle style;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      // Shallow and steep, in each direction: the first pixel set, the last left out.
      {1, 1, 7, 4, psSolid, 1, ".........|.#.......|..##.....|....##...|......#..|........."},
      {7, 4, 1, 1, psSolid, 1, ".........|..#......|...##....|.....##..|.......#.|........."},
      {1, 4, 7, 1, psSolid, 1, ".........|......#..|....##...|..##.....|.#.......|........."},
      {7, 1, 1, 4, psSolid, 1, ".........|.......#.|.....##..|...##....|..#......|........."},
      {1, 1, 4, 7, psSolid, 1, "......|.#....|..#...|..#...|...#..|...#..|....#.|......"},
      {4, 7, 1, 1, psSolid, 1, "......|......|.#....|..#...|..#...|...#..|...#..|....#."},
      {4, 1, 1, 7, psSolid, 1, "......|....#.|...#..|...#..|..#...|..#...|.#....|......"},
      {1, 7, 4, 1, psSolid, 1, "......|......|....#.|...#..|...#..|..#...|..#...|.#...."},
      // Straight, both ways.
      {1, 2, 8, 2, psSolid, 1, ".........|.........|.#######.|........."},
      {8, 2, 1, 2, psSolid, 1, ".........|.........|..#######|........."},
      {2, 1, 2, 5, psSolid, 1, "....|..#.|..#.|..#.|..#.|...."},
      {2, 5, 2, 1, psSolid, 1, "....|....|..#.|..#.|..#.|..#."},
      // Wide pens: a band centred on a straight line, a square on each pixel of another.
      {1, 2, 8, 2, psSolid, 3, ".........|.#######.|.#######.|.#######.|........."},
      {2, 1, 6, 6, psSolid, 2,
       "........|..##....|..###...|...###..|....##..|....###.|.....##.|"
       "........"},
      // Styled pens, counted along the line's pixels: 3 on, 3 off; 9 on, 6 off, 3 on, 6 off.
      {0, 1, 14, 1, psDot, 1, "...............|###...###...##.|..............."},
      {0, 1, 14, 4, psDot, 1,
       "...............|###............|......#........|.......##......|............##.|"
       "..............."},
      {0, 1, 14, 1, psDashDot, 1, "...............|#########......|..............."},
      {0, 1, 14, 1, psDot, 3, "####.#####.####|####.#####.####|####.#####.####|..............."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1
                                    << " style " << c.style << " width " << c.width);
    const std::vector<std::string> expected = Rows(c.expected);
    TPen pen;
    pen.Color = clRed;
    pen.Style = c.style;
    pen.Width = c.width;
    const TPoint points[2] = {{c.x0, c.y0}, {c.x1, c.y1}};
    EXPECT_EQ(Drawn(int(expected.front().size()), int(expected.size()),
                    [&](TDrawSurface& s) { s.Polyline(points, pen); }),
              expected);
  }
}

TEST(DrawSurfaceRulesTest, DashPatternsRunOnRoundFiguresAndWidePensStraddleTheOutline) {
  TPen dot;
  dot.Color = clRed;
  dot.Style = psDot;
  // 3 on, 3 off along the whole polyline, and along the rectangle's four sides in turn.
  const TPoint corner[3] = {{0, 0}, {4, 0}, {4, 5}};
  EXPECT_EQ(Drawn(6, 6, [&](TDrawSurface& s) { s.Polyline(corner, dot); }),
            Rows("###...|......|....#.|....#.|....#.|......"));
  TBrush clear;
  clear.Style = bsClear;
  EXPECT_EQ(Drawn(6, 5, [&](TDrawSurface& s) { s.Rectangle(Rect(0, 0, 6, 5), dot, clear); }),
            Rows("###...|.....#|.....#|.....#|###..."));
  // A pen of 3 straddles the outline of (1, 1, 7, 6) (its corners given in reverse);
  // psInsideFrame keeps it inside; either is solid and leaves the inside to the brush.
  TPen wide;
  wide.Color = clRed;
  wide.Width = 3;
  wide.Style = psDash;
  TBrush blue;
  blue.Color = clBlue;
  QImage image = Blank(9, 8);
  {
    TQtDrawSurface surface(image);
    surface.Rectangle(Rect(7, 6, 1, 1), wide, blue);
  }
  EXPECT_EQ(
      Picture(image),
      Rows("rrrrrrrr.|rrrrrrrr.|rrrrrrrr.|rrrbbrrr.|rrrrrrrr.|rrrrrrrr.|rrrrrrrr.|........."));
  wide.Style = psInsideFrame;
  image = Blank(9, 8);
  {
    TQtDrawSurface surface(image);
    surface.Rectangle(Rect(0, 0, 8, 7), wide, blue);
    surface.FrameRect(Rect(3, 3, 5, 4), clLime);
  }
  EXPECT_EQ(
      Picture(image),
      Rows("rrrrrrrr.|rrrrrrrr.|rrrrrrrr.|rrrggrrr.|rrrrrrrr.|rrrrrrrr.|rrrrrrrr.|........."));
}

TEST(DrawSurfaceRulesTest, ModesThatReadThePixelsMeetEachPixelOnce) {
  // A wide line and a wide rectangle overlap themselves (the squares of the line, the corners of
  // the outline): exclusive-or inverts exactly what the copy sets, and a second drawing gives
  // the white back.
  const TPoint diagonal[2] = {{1, 1}, {8, 6}};
  auto figures = [&](TPenMode mode, TColor color) {
    return Drawn(12, 15, [&](TDrawSurface& s) {
      TPen pen;
      pen.Color = color;
      pen.Width = 3;
      pen.Mode = mode;
      TBrush clear;
      clear.Style = bsClear;
      s.Polyline(diagonal, pen);
      s.Rectangle(Rect(3, 10, 10, 13), pen, clear);
    });
  };
  const std::vector<std::string> copied = figures(pmCopy, clRed);
  EXPECT_EQ(figures(pmXor, clWhite), copied);  // white xor white is black
  EXPECT_EQ(figures(pmNot, clRed), copied);    // pmNot inverts whatever the colour
  QImage image = Blank(12, 12);
  {
    TQtDrawSurface surface(image);
    TPen pen;
    pen.Color = clWhite;
    pen.Width = 3;
    pen.Mode = pmXor;
    for (int pass = 0; pass < 2; ++pass) surface.Polyline(diagonal, pen);
  }
  EXPECT_EQ(Picture(image), std::vector<std::string>(12, "............"));

  // The focus frame: every other pixel of its edges, phased by position, gone when drawn twice.
  EXPECT_EQ(Drawn(9, 6, [](TDrawSurface& s) { s.FocusRect(Rect(1, 1, 8, 5)); }),
            Rows(".........|.#.#.#.#.|.........|.#.....#.|..#.#.#..|........."));
  EXPECT_EQ(Drawn(9, 6,
                  [](TDrawSurface& s) {
                    s.FocusRect(Rect(1, 1, 8, 5));
                    s.FocusRect(Rect(1, 1, 8, 5));
                  }),
            std::vector<std::string>(6, "........."));
}

TEST(DrawSurfaceRulesTest, TransparentColourAndClipToAUnion) {
  // A straight-alpha image whose middle pixel has the transparent colour (its alpha aside).
  const std::uint8_t pixels[12] = {0, 0, 255, 255, 255, 0, 255, 128, 255, 0, 0, 255};  // B, G, R, A
  TPixelView view;
  view.Bits = pixels;
  view.Width = 3;
  view.Height = 1;
  view.Stride = sizeof pixels;
  view.Alpha = TPixelView::Straight;
  QImage image = Blank(8, 3);
  {
    TQtDrawSurface surface(image);
    surface.FillRect(Rect(0, 0, 8, 1), clLime);
    surface.DrawTransparent({1, 0}, view, Rect(0, 0, 3, 1), clFuchsia);
    // Two rectangles' union, narrowed by a third.
    const TRect band[2] = {Rect(0, 1, 3, 3), Rect(2, 2, 6, 3)};
    TClipScope clip(surface, band);
    TClipScope inner(surface, Rect(1, 0, 8, 3));
    surface.FillRect(Rect(0, 0, 8, 3), clRed);
  }
  EXPECT_EQ(Picture(image), Rows("grgbgggg|.rr.....|.rrrrr.."));
}

}  // namespace
}  // namespace kv
