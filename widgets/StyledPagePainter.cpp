// The page control's painter: tab strip, tabs in the classic and the flat style, gradients,
// skins, rounded frame corners, split line, captions and images, close button looks, focus
// rectangle and hover outline, for tabs on any of the four sides.
//
// Tab figures (fills, outlines, separators, hover and focus frames) are worked out as for tabs
// on top, in "canonical" coordinates of one tab (x along the row from the tab's start, y across
// it from its outer edge at 0 to the page side at its thickness), and mapped onto the tab's
// real side. Captions, images and close buttons are placed in real coordinates.
#include "widgets/StyledPagePainter.h"

#include <QRegion>
#include <algorithm>
#include <array>

#include "platform/qt/QtText.h"
#include "widgets/GradientDraw.h"
#include "widgets/ImageList.h"

namespace kv::widgets {

class TStyledPagePainter {
 public:
  // Holds references only, so the look and the canvas must outlive the painter; PaintStyledPage
  // keeps both alive for the whole paint by building the painter on its own stack frame.
  TStyledPagePainter(const TStyledPageLook& look, TCanvas& c) : look_(look), c_(c) {}
  // Runs the steps in a fixed order: Extents must come first, because every later step reads lb_,
  // st_, sl_ and lr_. The deferred active skin and the hover outline come after all tabs so that
  // they lie on top.
  void Paint();
  // TabBorder3D: the platform's own look, classic raised tabs on a sunken page frame.
  void PaintNative();

 private:
  // One tab's mapping from canonical to real coordinates.
  struct TabMap {
    // Side the tabs sit on; it picks one of the four mappings in Map.
    TTabPosition pos;
    TRect r;  // real tab rectangle
    // MapOf sets len to the width for tabs on top or bottom and to the height for tabs on the left
    // or right; thick is the other extent.
    int len;  // along the row
    int thick;
    // Turns canonical (cx along the row, cy from the outer edge) into real pixels. Example with r
    // = (10,20,30,80) on the left: Map(0,0) = (10,79), so the row runs upwards from the tab's
    // bottom. On the right, Map(0,0) = (29,20).
    TPoint Map(int cx, int cy) const {
      switch (pos) {
        case tpTop:
          return {r.Left + cx, r.Top + cy};
        case tpBottom:
          return {r.Left + cx, r.Bottom - 1 - cy};
        case tpLeft:
          return {r.Left + cy, r.Bottom - 1 - cx};
        case tpRight:
          return {r.Right - 1 - cy, r.Top + cx};
      }
      // Reached only for a position outside the four cases; the point is then returned unmapped.
      return {cx, cy};
    }
    // Maps a canonical rectangle (pixel edges) to the real one.
    TRect MapRect(int l, int t, int rr, int b) const {
      // Maps the first and the last pixel, because a mapping can flip an axis, then takes min and
      // max and adds one to get exclusive edges. Example on the bottom with r = (0,0,50,20):
      // MapRect(0,-1,50,20) gives a = (0,20) and z = (49,0), so the result is Rect(0,0,50,21), one
      // row below the tab.
      const TPoint a = Map(l, t), z = Map(rr - 1, b - 1);
      return Rect(std::min(a.X, z.X), std::min(a.Y, z.Y), std::max(a.X, z.X) + 1,
                  std::max(a.Y, z.Y) + 1);
    }
  };

  // Draws one canonical segment with the canvas pen; both ends are mapped first.
  void Line(const TabMap& m, int x0, int y0, int x1, int y1) {
    const TPoint a = m.Map(x0, y0), b = m.Map(x1, y1);
    c_.MoveTo(a.X, a.Y);
    c_.LineTo(b.X, b.Y);
  }
  // Expects at least one point, since the first one is read without a check; the others are joined
  // in order with the current pen.
  void Poly(const TabMap& m, std::initializer_list<TPoint> points) {
    auto it = points.begin();
    TPoint p = m.Map(it->X, it->Y);
    c_.MoveTo(p.X, p.Y);
    for (++it; it != points.end(); ++it) {
      p = m.Map(it->X, it->Y);
      c_.LineTo(p.X, p.Y);
    }
  }
  // Draws a canonical gradient on the real side. The colours are swapped where the real axis runs
  // backwards, so that `from` always stays at the canonical start.
  void CanonicalGradient(const TabMap& m, TColor from, TColor to, bool horizontal, int l, int t,
                         int r, int b);
  TabMap MapOf(const TRect& r) const;
  int PageCount() const { return int(look_.Pages.size()); }
  const TStyledTabLook& Page(int pageIndex) const { return look_.Pages[std::size_t(pageIndex)]; }
  // Yields null when ActivePage is negative; callers then skip anything that depends on the active
  // page.
  const TStyledTabLook* ActivePage() const {
    return look_.ActivePage >= 0 ? &Page(look_.ActivePage) : nullptr;
  }
  // The page after pageIndex (wrapping round to itself) whose tab is visible, -1 for none.
  int NextVisiblePage(int pageIndex) const;
  void Extents();
  void Strip();
  void PageColour();
  void Frame();
  void Corners();
  void SplitLine();
  void PaintTab(int pageIndex);
  void Contents(const TStyledTabLook& page, const TRect& r, bool active, int x, int y,
                bool deferred);
  void DrawCloseButton(const TRect& box, bool active);
  void FocusRect(const TabMap& m, int t, int narrow);
  void HoverOutline();
  void DeferredActive();
  void Lines(std::initializer_list<std::array<int, 4>> lines) {
    for (const auto& l : lines) {
      c_.MoveTo(l[0], l[1]);
      c_.LineTo(l[2], l[3]);
    }
  }

  const TStyledPageLook& look_;
  TCanvas& c_;
  int w_ = 0, h_ = 0;
  int lb_ = 0, st_ = 0, sl_ = 0, lr_ = 0;  // largest bottom, smallest top/left, largest right
  // Set by PageColour. Frame reads it to leave out its inner lines in the control colour, since
  // those rows were already painted with the page colour.
  bool pageColoured_ = false;
  // SplitLine sets it to 1. PaintTab adds it to an inactive classic tab's box, so the box reaches
  // one pixel further towards the page. It drops to 0 for tabs not in the row next to the page.
  int split_ = 0;
  // Filled by PaintTab when the active tab has its own skin. DeferredActive consumes it after
  // every other tab is drawn.
  bool haveDeferred_ = false;
  TRect deferredRect_;
  int deferredX_ = 0, deferredY_ = 0;
};

TStyledPagePainter::TabMap TStyledPagePainter::MapOf(const TRect& r) const {
  TabMap m{look_.TabPosition, r, r.Width(), r.Height()};
  if (m.pos == tpLeft || m.pos == tpRight) {
    m.len = r.Height();
    m.thick = r.Width();
  }
  return m;
}

// Walks forward modulo the page count, stopping after it returns to the start. Example with n = 3
// and pageIndex 1: it checks 2, then 0, then 1. The n == 0 guard avoids a modulo by zero.
int TStyledPagePainter::NextVisiblePage(int pageIndex) const {
  const int n = PageCount();
  if (n == 0) return -1;
  int i = pageIndex;
  do {
    i = (i + 1) % n;
    if (Page(i).TabVisible) return i;
  } while (i != pageIndex);
  return -1;
}

void TStyledPagePainter::CanonicalGradient(const TabMap& m, TColor from, TColor to, bool horizontal,
                                           int l, int t, int r, int b) {
  const TRect real = m.MapRect(l, t, r, b);
  // Which real axis the canonical gradient runs along, and whether it runs backwards there.
  bool realHorizontal = horizontal, reversed = false;
  // Top needs no change. On the bottom, canonical y runs upwards in real coordinates. On the left,
  // canonical x runs upwards and y runs rightwards. On the right, x runs downwards and y runs
  // leftwards. So a canonical horizontal gradient becomes vertical on the sides, and reversed on
  // the left.
  switch (m.pos) {
    case tpTop:
      break;
    case tpBottom:
      reversed = !horizontal;
      break;
    case tpLeft:
      realHorizontal = !horizontal;
      reversed = horizontal;
      break;
    case tpRight:
      realHorizontal = !horizontal;
      reversed = !horizontal;
      break;
  }
  // Each band reaches one pixel past its end (the gradient's rule), which for tabs on top lies
  // on the page side. Running backwards, that pixel would fall past the tab's outline: move
  // the rectangle back by one so that the figure mirrors the tabs on top.
  TRect drawn = real;
  if (reversed) {
    std::swap(from, to);
    if (realHorizontal) {
      --drawn.Left;
      --drawn.Right;
    } else {
      --drawn.Top;
      --drawn.Bottom;
    }
  }
  DrawGradient(c_, from, to, realHorizontal, drawn, 16);
}

void TStyledPagePainter::Paint() {
  w_ = look_.Width;
  h_ = look_.Height;
  // What the platform's erase would leave: the control's colour everywhere.
  c_.Brush.Color = look_.Color;
  c_.Brush.Style = bsSolid;
  c_.FillRect(Rect(0, 0, w_, h_));
  c_.Brush.Color = look_.ParentColor;
  c_.Brush.Style = bsSolid;
  c_.Font = look_.Font;
  Extents();
  Strip();
  PageColour();
  // The frame, corners and split line belong to the flat sheet only. SplitLine runs when
  // TabSplitLine is off, the same condition under which PaintTab later restores split_.
  if (!look_.TabSheet3D) {
    Frame();
    if (look_.RoundEdges) Corners();
    if (!look_.TabSplitLine) SplitLine();
  }
  // Tabs are painted from last to first, so a lower-indexed tab is drawn over the one after it
  // where they overlap.
  for (int i = PageCount() - 1; i >= 0; --i)
    if (Page(i).Showing) PaintTab(i);
  if (haveDeferred_) DeferredActive();
  HoverOutline();
}

// Step 2 and 3: extents of the showing tabs, the area around each cleared with the parent's
// colour.
void TStyledPagePainter::Extents() {
  // The minimums start at the far edges and the maximums at 0, so any showing tab replaces them.
  lb_ = 0;
  sl_ = w_;
  lr_ = 0;
  // The smallest top starts from the first showing tab (none may show at all).
  st_ = h_;
  bool any = false;
  for (const TStyledTabLook& p : look_.Pages)
    if (p.Showing) {
      st_ = p.Rect.Top;
      any = true;
      break;
    }
  // Each showing tab's rectangle grows by 2 on the three sides away from the page. Example on top:
  // (10,5,60,25) becomes (8,3,62,25). It is then filled with the brush Paint left in ParentColor.
  for (int i = PageCount() - 1; i >= 0; --i) {
    const TStyledTabLook& p = Page(i);
    if (!p.Showing) continue;
    TRect r = p.Rect;
    lb_ = std::max(lb_, r.Bottom);
    st_ = std::min(st_, r.Top);
    sl_ = std::min(sl_, r.Left);
    lr_ = std::max(lr_, r.Right);
    switch (look_.TabPosition) {
      case tpTop:
        r.Left -= 2;
        r.Top -= 2;
        r.Right += 2;
        break;
      case tpBottom:
        r.Left -= 2;
        r.Bottom += 2;
        r.Right += 2;
        break;
      case tpLeft:
        r.Left -= 2;
        r.Top -= 2;
        r.Bottom += 2;
        break;
      case tpRight:
        r.Top -= 2;
        r.Bottom += 2;
        r.Right += 2;
        break;
    }
    c_.FillRect(r);
  }
  // With no showing tab, the strip on the tab side is made 2 pixels deep, so the frame edge sits
  // at 2 from that edge. Example on top: lb_ = 2.
  if (!any) {
    switch (look_.TabPosition) {
      case tpTop:
        lb_ = 2;
        break;
      case tpBottom:
        st_ = h_ - 2;
        break;
      case tpLeft:
        lr_ = 2;
        break;
      case tpRight:
        sl_ = w_ - 2;
        break;
    }
  }
}

// Steps 4 and 5: the room of the scroll arrows and the strip background.
void TStyledPagePainter::Strip() {
  // Single-row tabs on top or bottom: the last 35 pixels get the control colour. A line then
  // continues the frame edge from whichever is further right, the row's end or the start of that
  // area.
  if (!look_.MultiLine) {
    if (look_.TabPosition == tpTop) {
      c_.Brush.Color = look_.Color;
      c_.FillRect(Rect(w_ - 35, 0, w_, lb_));
      c_.Pen.Color = clWhite;
      c_.MoveTo(std::max(w_ - 35, lr_), lb_);
      c_.LineTo(w_, lb_);
    } else if (look_.TabPosition == tpBottom) {
      c_.Brush.Color = look_.Color;
      c_.FillRect(Rect(w_ - 35, st_, w_, h_));
      c_.Pen.Color = cl3DDkShadow;
      c_.MoveTo(std::max(w_ - 35, lr_), st_ - 1);
      c_.LineTo(w_, st_ - 1);
    }
  }
  // The strip band runs from the control edge to the tabs' extent. On top it covers rows 0..lb_-1,
  // so the white line at row lb_ above stays.
  c_.Brush.Color = look_.TabBackGroundColor;
  switch (look_.TabPosition) {
    case tpTop:
      c_.FillRect(Rect(0, 0, w_, lb_));
      break;
    case tpBottom:
      c_.FillRect(Rect(0, st_, w_, h_));
      break;
    case tpLeft:
      c_.FillRect(Rect(0, 0, lr_, h_ - 1));
      break;
    case tpRight:
      c_.FillRect(Rect(sl_, 0, w_, h_ - 1));
      break;
  }
}

// Step 6: the page's own colour or gradient carried into the frame bands around the page.
void TStyledPagePainter::PageColour() {
  const TStyledTabLook* ap = ActivePage();
  pageColoured_ = false;
  // Nothing is drawn, and pageColoured_ stays false, without an active page or when that page has
  // no gradient and the control's own colour.
  if (!ap || (ap->ColorTo == clNone && ap->Color == look_.Color)) return;
  pageColoured_ = true;
  // With the 3D sheet the bands start one pixel further from the tabs.
  const int d = look_.TabSheet3D ? 1 : 0;
  QRegion clip;
  // Collects the clip as four 3-pixel bands inside the 1-pixel frame. Example on top with w = 200,
  // h = 100, lb_ = 30, d = 0: x 1..3, rows 30..33, x 196..198 and rows 96..98.
  auto add = [&](int l, int t, int r, int b) { clip += ToQRect(Rect(l, t, r, b)); };
  TRect tabSide;
  TColor tabSideColor = ap->Color;
  switch (look_.TabPosition) {
    case tpTop: {
      const int b = lb_;
      add(1, b + d, 4, h_ - 1);
      add(1, b + d, w_ - 1, b + 4);
      add(w_ - 4, b + d, w_ - 1, h_ - 1);
      add(1, h_ - 4, w_ - 1, h_ - 1);
      tabSide = Rect(1, b + 1, w_ - 1, b + 4);
      break;
    }
    case tpBottom: {
      const int t = st_;
      add(1, 1, 4, t - d);
      add(1, t - 4, w_ - 1, t - d);
      add(w_ - 4, 1, w_ - 1, t - d);
      add(1, 1, w_ - 1, 4);
      // The vertical gradient ends in ColorTo at the bottom, so the band beside bottom tabs takes
      // ColorTo to match them; the other sides take Color.
      tabSide = Rect(1, t - 4, w_ - 1, t - 1);
      tabSideColor = ap->ColorTo;
      break;
    }
    case tpLeft: {
      const int l = lr_;
      add(l + d, 1, l + 4, h_ - 1);
      add(l + d, 1, w_ - 1, 4);
      add(w_ - 4, 1, w_ - 1, h_ - 1);
      add(l + d, h_ - 4, w_ - 1, h_ - 1);
      tabSide = Rect(l + 1, 1, l + 4, h_ - 1);
      break;
    }
    case tpRight: {
      const int l = sl_;
      add(1, 1, 4, h_ - 1);
      add(1, 1, l - d, 4);
      add(l - 4, 1, l - d, h_ - 1);
      add(1, h_ - 4, l - d, h_ - 1);
      tabSide = Rect(l - 4, 1, l - 1, h_ - 1);
      break;
    }
  }
  c_.SetClipRegion(clip);
  const TRect client = Rect(0, 0, w_, h_);
  // Pen and brush share the colour, so the rectangle's outline does not show. It is clipped to the
  // bands.
  if (ap->ColorTo == clNone) {
    c_.Pen.Color = ap->Color;
    c_.Brush.Color = ap->Color;
    c_.Rectangle(client);
  } else {
    DrawGradient(c_, ap->Color, ap->ColorTo, false, client, 16);
    if (tabSideColor == clNone) tabSideColor = ap->Color;
    c_.Pen.Color = tabSideColor;
    c_.Brush.Color = tabSideColor;
    // Repaints the band next to the tabs in one colour over the gradient.
    c_.Rectangle(tabSide);
  }
  // Removes the clip so that the later steps are not confined to the bands.
  c_.ClearClip();
}

// Step 7: the page frame.
void TStyledPagePainter::Frame() {
  c_.Pen.Color = look_.TabSheetBorderColor;
  const TColor own = look_.Color;
  switch (look_.TabPosition) {
    case tpTop: {
      const int b = lb_;
      // Border on all four edges. The inner lines in the control colour, one pixel in at the far
      // and right edges, are skipped when the page-colour bands already cover those rows.
      Lines({{0, b, 0, h_}, {0, h_ - 1, w_, h_ - 1}, {w_ - 1, h_ - 2, w_ - 1, b}, {0, b, w_, b}});
      if (!pageColoured_) {
        c_.Pen.Color = own;
        Lines({{1, h_ - 2, w_ - 1, h_ - 2}, {w_ - 2, h_ - 2, w_ - 2, b}});
      }
      break;
    }
    case tpBottom: {
      const int t = st_;
      Lines({{0, 0, 0, t}, {0, t - 1, w_, t - 1}, {w_ - 1, t - 1, w_ - 1, 0}, {0, 0, w_, 0}});
      if (!pageColoured_) {
        c_.Pen.Color = own;
        Lines({{1, t - 2, w_ - 1, t - 2}, {w_ - 2, t - 2, w_ - 2, 0}});
      }
      break;
    }
    case tpLeft: {
      // For left tabs the border runs one pixel in at the bottom and right. The outermost row and
      // column always get the control colour, whatever pageColoured_ is.
      const int l = lr_;
      Lines({{l, 0, l, h_ - 1},
             {l, h_ - 2, w_ - 1, h_ - 2},
             {w_ - 2, h_ - 2, w_ - 2, 0},
             {l, 0, w_ - 1, 0}});
      c_.Pen.Color = own;
      Lines({{l, h_ - 1, w_, h_ - 1}, {w_ - 1, h_ - 1, w_ - 1, 0}});
      break;
    }
    case tpRight: {
      // As for tabs on top, the frame's lower edge is the last row and the inner line in the
      // control's colour the row above it (y = height would lie outside the control).
      const int l = sl_;
      Lines({{0, 0, 0, h_}, {0, h_ - 1, l, h_ - 1}, {l - 1, h_ - 1, l - 1, 0}, {0, 0, l, 0}});
      if (!pageColoured_) {
        c_.Pen.Color = own;
        Lines({{1, h_ - 2, l - 1, h_ - 2}, {l - 2, h_ - 2, l - 2, 0}});
      }
      break;
    }
  }
}

// Step 8: the two frame corners away from the tabs, rounded. The figures are those of tabs on
// top, turned to the side.
void TStyledPagePainter::Corners() {
  // Canonical frame: x along the tab side 0..along-1, y from the far edge (0) inwards.
  int along = w_;
  switch (look_.TabPosition) {
    case tpTop:
    case tpBottom:
      along = w_;
      break;
    case tpLeft:
      along = h_ - 1;
      break;
    case tpRight:
      along = h_;
      break;
  }
  // Maps (x along the tab side, k in from the far edge) to real pixels. The far edge is row h_-1
  // for top, row 0 for bottom, column w_-2 for left and column 0 for right.
  auto map = [&](int cx, int k) -> TPoint {
    switch (look_.TabPosition) {
      case tpTop:
        return {cx, h_ - 1 - k};
      case tpBottom:
        return {cx, k};
      case tpLeft:
        return {w_ - 2 - k, cx};
      case tpRight:
        return {k, cx};
    }
    return {cx, k};
  };
  auto poly = [&](std::initializer_list<TPoint> pts) {
    auto it = pts.begin();
    TPoint p = map(it->X, it->Y);
    c_.MoveTo(p.X, p.Y);
    for (++it; it != pts.end(); ++it) {
      p = map(it->X, it->Y);
      c_.LineTo(p.X, p.Y);
    }
  };
  // The control colour first erases the square corner pixels. Example on top: (0,h_-4), then
  // (0,h_-1), then (4,h_-1).
  c_.Pen.Color = look_.Color;
  poly({{0, 3}, {0, 0}, {4, 0}});
  poly({{along - 4, 0}, {along - 1, 0}, {along - 1, 4}});
  // Then short border segments one pixel in make the rounded look at each far corner.
  c_.Pen.Color = look_.TabSheetBorderColor;
  poly({{1, 3}, {1, 1}});
  poly({{2, 1}, {4, 1}});
  poly({{along - 4, 1}, {along - 2, 1}});
  poly({{along - 2, 2}, {along - 2, 4}});
}

// Step 8: the frame line under the tabs is taken away (split value 1).
void TStyledPagePainter::SplitLine() {
  split_ = 1;
  const TStyledTabLook* ap = ActivePage();
  // The pen matches the page next to the tabs: ColorTo on the bottom when there is a gradient,
  // otherwise the page's Color. Without page colour it uses the control colour.
  if (pageColoured_ && ap)
    c_.Pen.Color = look_.TabPosition == tpBottom && ap->ColorTo != clNone ? ap->ColorTo : ap->Color;
  else
    c_.Pen.Color = look_.Color;
  // The line covers the row's span, from 2 to the row's end plus the overlap, over the frame line
  // under the tabs. This opens the page into the tabs.
  const int overlap = look_.TabOverlap;
  switch (look_.TabPosition) {
    case tpTop:
      Lines({{2, lb_, lr_ + overlap, lb_}});
      break;
    case tpBottom:
      Lines({{2, st_ - 1, lr_ + overlap, st_ - 1}});
      break;
    case tpLeft: {
      // Classic skinned tabs on the left run two pixels further down.
      const int extra = !look_.TabBackGround.isNull() && look_.TabStyle == tsClassic ? 2 : 0;
      Lines({{lr_, 2, lr_, lb_ + overlap + extra}});
      break;
    }
    case tpRight:
      // For right tabs, lb_ is the row's end along y.
      Lines({{sl_ - 1, lb_ - 1 + overlap, sl_ - 1, 2}});
      break;
  }
}

void TStyledPagePainter::PaintTab(int pageIndex) {
  const TStyledTabLook& page = Page(pageIndex);
  const TRect r = page.Rect;
  const bool active = pageIndex == look_.ActivePage;
  const TabMap m = MapOf(r);
  // Only the active tab moves its text by LowerActive.
  const int lower = active ? look_.LowerActive : 0;
  const TTabPosition pos = look_.TabPosition;
  const bool skins = !look_.TabBackGround.isNull();

  // Colours.
  TColor from, to;
  bool horizontal;
  // Colour choice in order: the active colour when set; then the hover colours when either one is
  // set; otherwise the tab's own.
  if (active && look_.ActiveColor != clNone) {
    from = look_.ActiveColor;
    to = look_.ActiveColorTo;
    horizontal = page.TabGradientHorizontal;
  } else if (pageIndex == look_.HoverTab &&
             !(look_.TabHoverColor == clNone && look_.TabHoverColorTo == clNone)) {
    from = look_.TabHoverColor;
    to = look_.TabHoverColorTo;
    horizontal = page.HoverGradientHorizontal;
  } else {
    from = page.TabColor;
    to = page.TabColorTo;
    horizontal = page.TabGradientHorizontal;
  }
  c_.Brush.Color = from;
  c_.Brush.Style = bsSolid;

  // Text origin, in real coordinates.
  int x = 0, y = 0;
  switch (pos) {
    case tpTop:
      // The close button takes 14 pixels before the caption, or 13 on the sides.
      x = r.Left + 4 + (page.ShowClose ? 14 : 0);
      y = r.Top + 1 + lower;
      break;
    case tpBottom:
      x = r.Left + 4 + (page.ShowClose ? 14 : 0);
      y = active ? r.Top + lower + 1 : r.Top;
      if (skins) y += 3;
      break;
    case tpLeft:
      x = r.Left + 1 + lower;
      y = r.Bottom - 4 - (page.ShowClose ? 13 : 0);
      if (skins) {
        x -= 2;
        y -= 3;
      }
      break;
    case tpRight:
      x = r.Right - 1 - lower;
      y = r.Top + 4 + (page.ShowClose ? 13 : 0);
      if (skins) {
        x -= look_.TabHeight / 3;  // the TabHeight property, 0 unless set
        y -= 3;
      }
      break;
  }

  if (skins) {
    // The active tab with its own skin is only recorded here. DeferredActive draws it last, and
    // nothing of it is drawn now.
    if (active && !look_.TabBackGroundActive.isNull()) {
      haveDeferred_ = true;
      deferredRect_ = r;
      deferredX_ = x;
      deferredY_ = y;
      return;
    }
    const int overlap = look_.TabOverlap;
    switch (pos) {
      case tpTop:
        DrawHorizontalThreeSlice(c_, look_.TabBackGround, r.Left - 1, r.Width() + 2 + overlap,
                                 r.Top - 2);
        break;
      case tpBottom:
        DrawHorizontalThreeSlice(c_, look_.TabBackGround, r.Left - 2, r.Width() + 2 + overlap,
                                 r.Top - 1);
        break;
      case tpLeft:
        DrawVerticalThreeSlice(c_, look_.TabBackGround, r.Left, r.Height() + 3 + overlap, r.Top);
        break;
      case tpRight:
        DrawVerticalThreeSlice(c_, look_.TabBackGround, r.Left - 1, r.Height() + 3 + overlap,
                               r.Top - 2);
        break;
    }
    // The clear brush keeps the skin showing behind the caption.
    c_.Brush.Style = bsClear;
    Contents(page, r, active, x, y, false);
    if (active) FocusRect(m, 0, 0);
    return;
  }

  // Fill, one pixel beyond the tab's outer edge.
  const int left = 0, right = m.len, bottom = m.thick;
  const int top = -1;
  if (to != clNone) {
    // The end on the running axis is passed one less, since the band reaches one pixel past its
    // end. The gradient therefore covers the same area as the plain fill below.
    CanonicalGradient(m, from, to, horizontal, left, top, horizontal ? right - 1 : right,
                      bottom - 1);
  } else if (from != clNone) {
    c_.Brush.Color = from;
    c_.FillRect(m.MapRect(left, top, right, bottom));
  }
  c_.Brush.Style = bsClear;

  // Outline.
  c_.Pen.Color = look_.TabBorderColor;
  const bool horizontalRow = pos == tpTop || pos == tpBottom;
  // For side rows, rowEnd is 0 and controlEnd is 1<<20, so the test below always picks right + 1.
  const int rowEnd = horizontalRow ? r.Right : 0;  // real end along the row
  const int controlEnd = horizontalRow ? w_ : 1 << 20;
  // Flat style: the active tab gets three sides, open towards the page.
  if (look_.TabStyle == tsDotNet) {
    if (active) {
      Poly(m, {{left, bottom}, {left, top}, {right, top}, {right, bottom}});
    } else {
      // An inactive flat tab gets a line on the page side, then a two-pixel separator near its end
      // in ActiveColor.
      Line(m, left, bottom, right, bottom);
      const int next = NextVisiblePage(pageIndex);
      const bool nextActive = next >= 0 && next == look_.ActivePage;
      const bool nearEnd = horizontalRow && rowEnd >= lr_ - 3;
      // The separator is left out only when the next visible tab is the active one, whose outline
      // stands there. Near the row's end it is kept anyway, because "next" wraps round to the
      // first tab. Example: lr_ = 300 and r.Right = 298 gives nearEnd.
      if (!(nextActive && !nearEnd)) {
        c_.Pen.Color = look_.ActiveColor;
        Line(m, right - 2, bottom - 3, right - 2, top + 2);
        Line(m, right - 3, bottom - 3, right - 3, top + 2);
      }
    }
  } else if (active) {
    // Classic active tab: its left side stops one pixel short of the page side.
    Poly(m, {{left, bottom - 1}, {left, top}, {right, top}, {right, bottom}});
  } else {
    // A tab not in the row touching the page (top: r.Bottom < lb_; bottom: r.Top > st_) gets no
    // extra pixel.
    if (split_ == 1 && horizontalRow && (pos == tpTop ? r.Bottom < lb_ : r.Top > st_)) split_ = 0;
    // The box reaches one pixel further so that neighbouring boxes share an edge. This is left out
    // within 5 pixels of the control's right end.
    const int boxRight = rowEnd <= controlEnd - 5 ? right + 1 : right;
    const TRect box = m.MapRect(left, top, boxRight, bottom + split_);
    c_.Pen.Color = look_.TabBorderColor;
    c_.Rectangle(box);
    // Inactive classic captions move 2 pixels towards the page.
    switch (pos) {
      case tpTop:
      case tpBottom:
        y += 2;
        break;
      // Towards the page, as on top: the page lies right of left tabs, left of right ones.
      case tpLeft:
        x += 2;
        break;
      case tpRight:
        x -= 2;
        break;
    }
    // Restores split_ for the next tab after a possible reset above, under the same condition as
    // Paint's call to SplitLine.
    if (!look_.TabSheet3D && !look_.TabSplitLine) split_ = 1;
  }

  Contents(page, r, active, x, y, false);
  if (active) FocusRect(m, top, 0);
}

// Step 9.6: margins, close button, image and caption.
void TStyledPagePainter::Contents(const TStyledTabLook& page, const TRect& r, bool active, int x,
                                  int y, bool deferred) {
  const TTabPosition pos = look_.TabPosition;
  // On the left the text runs upwards, so TopMargin moves the origin up (y decreases). An active
  // skin moves it further down by the overlap plus 3.
  switch (pos) {
    case tpLeft:
      x += look_.LeftMargin;
      y -= look_.TopMargin;
      if (!look_.TabBackGroundActive.isNull()) y += look_.TabOverlap + 3;
      break;
    default:
      x += look_.LeftMargin;
      y += look_.TopMargin;
      break;
  }
  if (page.ShowClose) DrawCloseButton(page.CloseBox, active);
  TImageList* images = look_.Images;
  if (images && page.ImageIndex >= 0) {
    // After the image, the origin moves past it along the text direction: right on top and bottom,
    // up on the left, down on the right. Side images sit 14 pixels across from the origin.
    switch (pos) {
      case tpTop:
      case tpBottom:
        images->Draw(c_, x - 2, y, page.ImageIndex, true);
        x += images->Width();
        break;
      case tpLeft:
        images->Draw(c_, x, y - 14, page.ImageIndex, true);
        y -= images->Height();
        break;
      case tpRight:
        images->Draw(c_, x - 14, y, page.ImageIndex, true);
        y += images->Height();
        break;
    }
  }
  const TFont base = c_.Font;
  const bool turned = pos == tpLeft || pos == tpRight;
  // The active tab, when not deferred, takes the whole ActiveFont. The others keep the control
  // font and change only its colour. Side tabs always use TextColor, and a disabled tab turns gray
  // over every other choice.
  if (active && !deferred) {
    c_.Font = look_.ActiveFont;
  } else {
    c_.Font.Color = page.TextColor;
  }
  if (turned) c_.Font.Color = page.TextColor;
  if (!page.TabEnable) c_.Font.Color = clGray;
  c_.Brush.Style = bsClear;
  const QString& caption = page.Caption;
  if (turned) {
    // Turned text for side tabs; orientation is in tenths of a degree.
    c_.Font.Orientation = pos == tpLeft ? -2700 : -900;
    c_.TextOut(x, y, caption);
  } else {
    if (deferred && pos == tpBottom) y -= 2;
    TRect box = Rect(x, y, r.Right, r.Bottom);
    // The box runs from the origin to the tab's bottom-right; DT_NOCLIP lets the caption reach
    // past it.
    c_.DrawText(caption, box, DT_SINGLELINE | DT_NOCLIP);
  }
  // Restores the font so that the next tab starts from the control font.
  c_.Font = base;
}

void TStyledPagePainter::DrawCloseButton(const TRect& box, bool active) {
  // The offsets below are measured from two pixels above and left of the box, so x + 2 is
  // box.Left.
  const int x = box.Left - 2, y = box.Top - 2;
  using Look = TCloseLook;
  // Only the active tab shows the hot or pressed look.
  const Look look = active ? look_.CloseLook : Look::Normal;
  if (!look_.CloseGlyph.isNull()) {
    // The glyph is clipped to 12×11 pixels at the box's corner and drawn with the skin's
    // transparent colour.
    const TClipScope clip(c_.Surface(), Rect(x + 2, y + 2, x + 14, y + 13));
    c_.Draw(x + 2, y + 2, look_.CloseGlyph, SkinTransparentColor(look_.CloseGlyph));
    return;
  }
  // Normal: white fill, gray outline, black cross. Hot: black outline, gray cross. Pressed: silver
  // fill, black outline.
  TColor fill = clWhite, outline = clGray, cross = clBlack;
  if (look == Look::Hot) {
    outline = clBlack;
    cross = clGray;
  } else if (look == Look::Pressed) {
    fill = clSilver;
    outline = clBlack;
  }
  c_.Brush.Style = bsSolid;
  c_.Brush.Color = fill;
  c_.Pen.Color = outline;
  c_.Rectangle(box);
  c_.Pen.Color = cross;
  // The cross is two diagonals, each two pixels thick.
  Lines({{x + 5, y + 9, x + 11, y + 4},
         {x + 6, y + 9, x + 10, y + 4},
         {x + 5, y + 5, x + 11, y + 10},
         {x + 6, y + 5, x + 10, y + 10}});
  c_.Brush.Style = bsClear;
}

void TStyledPagePainter::FocusRect(const TabMap& m, int t, int narrow) {
  // Drawn only when ShowFocus is set and the control has focus.
  if (!look_.ShowFocus || !look_.Focused) return;
  c_.Pen.Color = clBlack;
  c_.Pen.Style = psDot;
  c_.Brush.Style = bsClear;
  // Inset 5 pixels along the row (plus narrow at each end) and 3 across. Example with len 80,
  // thick 20, t = -1 and narrow 0: canonical (5,2,75,17).
  c_.Rectangle(m.MapRect(5 + narrow, t + 3, m.len - 5 - narrow, m.thick - 3));
  // Resets the pen style, since later outlines use the same pen.
  c_.Pen.Style = psSolid;
}

// Step 10: the active tab drawn last from its own skin.
void TStyledPagePainter::DeferredActive() {
  const TStyledTabLook* page = ActivePage();
  if (!page) return;
  const TRect& r = deferredRect_;
  const int overlap = look_.TabOverlap;
  const QImage& skin = look_.TabBackGroundActive;
  switch (look_.TabPosition) {
    case tpTop:
      DrawHorizontalThreeSlice(c_, skin, r.Left - 2, r.Width() + 2 + overlap,
                               look_.LowerActive < 1 ? r.Top - 2 : r.Top - 1);
      break;
    case tpBottom:
      DrawHorizontalThreeSlice(c_, skin, r.Left - 2, r.Width() + 2 + overlap, r.Top - 1);
      break;
    case tpLeft:
      DrawVerticalThreeSlice(c_, skin, r.Left, r.Height() + 3 + overlap, r.Top);
      break;
    case tpRight:
      DrawVerticalThreeSlice(c_, skin, r.Left - 1, r.Height() + 3 + overlap, r.Top - 2);
      break;
  }
  // The deferred flag keeps ActiveFont from being applied, and on the bottom lifts the caption by
  // 2.
  Contents(*page, r, true, deferredX_, deferredY_, true);
  FocusRect(MapOf(r), 0, overlap);
}

// Step 11: the outline of the tab under the pointer.
void TStyledPagePainter::HoverOutline() {
  const int hover = look_.HoverTab;
  // Nothing is outlined for an index out of range, with no hover colour, or over the active tab,
  // which has its own outline.
  if (hover < 0 || hover >= PageCount() || look_.TabHoverBorder == clNone ||
      hover == look_.ActivePage)
    return;
  const TStyledTabLook& page = Page(hover);
  if (!page.Showing) return;
  const TRect r = page.Rect;
  const TabMap m = MapOf(r);
  const bool horizontalRow = look_.TabPosition == tpTop || look_.TabPosition == tpBottom;
  const int top = -1;  // the tab's outer edge, one pixel out, where its own outline runs
  int right = m.len;
  // The end is one pixel shorter within 5 pixels of the control's edge, matching the shorter box
  // PaintTab draws there.
  if (horizontalRow && r.Right > w_ - 5) --right;
  c_.Pen.Color = look_.TabHoverBorder;
  Poly(m, {{0, m.thick - 2}, {0, top}, {right, top}, {right, m.thick - 1}});
}

void TStyledPagePainter::PaintNative() {
  w_ = look_.Width;
  h_ = look_.Height;
  c_.Brush.Style = bsSolid;
  c_.Brush.Color = look_.Color;
  c_.FillRect(Rect(0, 0, w_, h_));
  c_.Font = look_.Font;
  // Extents fills around each tab with the brush set just above, in the control colour.
  Extents();
  c_.Brush.Color = look_.Color;
  c_.FillRect(Rect(0, 0, w_, h_));
  // The page frame: raised, two pixels.
  TRect f;
  switch (look_.TabPosition) {
    case tpTop:
      f = Rect(0, lb_, w_, h_);
      break;
    case tpBottom:
      f = Rect(0, 0, w_, st_);
      break;
    case tpLeft:
      f = Rect(lr_, 0, w_, h_);
      break;
    case tpRight:
      f = Rect(0, 0, sl_, h_);
      break;
  }
  // Draws the top and left edges in tl and the bottom and right edges in br, then shrinks r by one
  // on each side. Two calls therefore give a two-pixel raised edge.
  auto frame = [&](TRect& r, TColor tl, TColor br) {
    c_.Pen.Color = tl;
    Lines({{r.Left, r.Bottom - 1, r.Left, r.Top}, {r.Left, r.Top, r.Right - 1, r.Top}});
    c_.Pen.Color = br;
    Lines({{r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1},
           {r.Right - 1, r.Bottom - 1, r.Left - 1, r.Bottom - 1}});
    r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  };
  frame(f, clBtnHighlight, cl3DDkShadow);
  frame(f, cl3DLight, clBtnShadow);

  const int active = look_.ActivePage;
  auto tab = [&](int pageIndex) {
    const TStyledTabLook& page = Page(pageIndex);
    TRect r = page.Rect;
    const bool selected = pageIndex == active;
    TabMap m = MapOf(r);
    // The selected tab stands out two pixels further and wider, over the frame line.
    const int grow = selected ? 2 : 0;
    const int left = -grow, right = m.len + grow, top = -grow,
              bottom = m.thick + (selected ? 1 : 0);
    const bool highlighted = page.Highlighted;
    c_.Brush.Color = highlighted ? clHighlight : look_.Color;
    c_.FillRect(m.MapRect(left, top, right, bottom));
    c_.Pen.Color = clBtnHighlight;
    // Highlight runs up the left side with a two-pixel cut corner; dark shadow runs down the right
    // side; a shadow line sits inside it.
    Poly(m, {{left, bottom - 1}, {left, top + 2}, {left + 2, top}, {right - 2, top}});
    c_.Pen.Color = cl3DDkShadow;
    Poly(m, {{right - 2, top}, {right - 1, top + 1}, {right - 1, bottom}});
    c_.Pen.Color = clBtnShadow;
    Line(m, right - 2, top + 1, right - 2, bottom);
    // Contents: the image, then the whole caption.
    int imageIndex = page.NativeImageIndex;
    // The callback may replace the index, which it receives by reference.
    if (look_.GetImageIndex) look_.GetImageIndex(page.TabIndex, imageIndex);
    const TRect real = m.MapRect(left, top, right, bottom);
    int x = real.Left + 6, y = real.Top + 3;
    const bool turned = look_.TabPosition == tpLeft || look_.TabPosition == tpRight;
    // Images are drawn only on horizontal rows, followed by a 3-pixel gap.
    if (look_.Images && imageIndex >= 0 && !turned) {
      look_.Images->Draw(c_, x, y, imageIndex, page.TabEnable);
      x += look_.Images->Width() + 3;
    }
    c_.Brush.Style = bsClear;
    c_.Font = look_.Font;
    const bool hot = look_.HotTrack && page.TabIndex == look_.HotTrackTab;
    // Colour priority: disabled, then highlighted, then hot-tracked, then the font's own colour.
    c_.Font.Color = !page.TabEnable ? clGrayText
                    : highlighted   ? clHighlightText
                    : hot           ? clHotLight
                                    : look_.Font.Color;
    const QString& caption = page.Caption;
    if (turned) {
      // 900 * -3 is -2700, the same orientation Contents uses for left tabs.
      c_.Font.Orientation = look_.TabPosition == tpLeft ? 900 * -3 : -900;
      if (look_.TabPosition == tpLeft)
        c_.TextOut(real.Left + 3, real.Bottom - 6, caption);
      else
        c_.TextOut(real.Right - 3, real.Top + 6, caption);
    } else {
      TRect box = Rect(x, real.Top, real.Right - 3, real.Bottom);
      c_.DrawText(caption, box, DT_SINGLELINE | DT_VCENTER);
    }
    c_.Font = look_.Font;
    c_.Brush.Style = bsSolid;
    if (selected && look_.Focused) {
      c_.DrawFocusRect(Rect(real.Left + 3, real.Top + 3, real.Right - 3, real.Bottom - 2));
    }
  };
  // Every other showing tab first, then the active one last, so it lies over its neighbours and
  // the frame.
  for (int i = PageCount() - 1; i >= 0; --i)
    if (i != active && Page(i).Showing) tab(i);
  if (active >= 0 && Page(active).Showing) tab(active);
}

void PaintStyledPage(const TStyledPageLook& look, TCanvas& canvas) {
  TStyledPagePainter painter(look, canvas);
  // TabBorder3D chooses the native classic look; otherwise the styled painter runs.
  if (look.TabBorder3D)
    painter.PaintNative();
  else
    painter.Paint();
}

}  // namespace kv::widgets
