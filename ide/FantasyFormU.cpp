// Layered windows: the composition of a background picture with the window's children, and
// the borderless window that shows it.
#include "ide/FantasyFormU.h"

#include <xcb/xcb.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/bitmap32/Bmp32_Filters.h"
#include "imaging/qt/Bmp32_Image.h"
#include "platform/Paths.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/FontMap.h"
#include "platform/qt/ImageCanvas.h"

namespace kv::ide {
using namespace kv::widgets;
using namespace kv::imaging;

using imaging::TBitmap32;

namespace {

// The top-level window of W when that window is a TLayeredForm; null for a null W or for any other
// window.
TLayeredForm* LayeredFormOf(const QWidget* w) {
  return w ? dynamic_cast<TLayeredForm*>(w->window()) : nullptr;
}

// True once the window has a composed picture. Its labels and images are then part of that picture
// and skip their own painting.
bool PaintedByForm(const QWidget* w) {
  const TLayeredForm* form = LayeredFormOf(w);
  return form && form->Layered();
}

// Right and bottom lie just past the widget: geometry at (10, 20) with size 30 by 5 gives {10, 20,
// 40, 25}.
TRect BoundsOf(const QWidget* w) {
  const QRect g = w->geometry();
  return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// Tabs are always expanded; wrapping, alignment and right-to-left reading follow the label's
// properties.
unsigned LabelFlags(const TLabel& label) {
  unsigned flags = DT_EXPANDTABS;
  if (label.WordWrap) flags |= DT_WORDBREAK;
  switch (label.Alignment) {
    case taLeftJustify:
      flags |= DT_LEFT;
      break;
    case taRightJustify:
      flags |= DT_RIGHT;
      break;
    case taCenter:
      flags |= DT_CENTER;
      break;
  }
  if (label.RightToLeftReading()) flags |= DT_RTLREADING;
  return flags;
}

// The label's text rectangle within R for its layout. The measure is taken from the
// rectangle's own top, so the text lands inside the label wherever the label stands.
TRect LaidOut(TImageCanvas& canvas, const TLabel& label, TRect r, unsigned flags) {
  // Bottom layout moves the whole rectangle down by the height left over, and centre layout by
  // half of it. A 40-pixel label with 16-pixel text shifts by 24 or 12. Text taller than the label
  // gives a negative shift.
  if (label.Layout == tlTop) return r;
  TRect measured = r;
  canvas.DrawText(QString::fromStdString(label.Caption), measured, flags | DT_CALCRECT);
  int shift = r.Height() - measured.Height();
  if (label.Layout == tlCenter) shift /= 2;
  r.Top += shift;
  r.Bottom += shift;
  return r;
}

// How much of each pixel of Area (in Glyphs' coordinates) the outline covers, 0..255: the
// most glyph coverage within kOutlineWidth of it. Row by row of Area.
std::vector<std::uint8_t> OutlineCoverage(const QImage& glyphs, const QRect& area) {
  // Each pixel takes the highest glyph alpha found in a disc of radius kOutlineWidth around it.
  // Offsets outside the disc are skipped, and so are points outside the image. The cost grows with
  // the area times the square of the width.
  std::vector<std::uint8_t> coverage(std::size_t(area.width()) * std::size_t(area.height()), 0);
  const QRect inside = glyphs.rect();
  constexpr int reach = kOutlineWidth * kOutlineWidth;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      int most = 0;
      for (int dy = -kOutlineWidth; dy <= kOutlineWidth; ++dy)
        for (int dx = -kOutlineWidth; dx <= kOutlineWidth; ++dx) {
          if (dx * dx + dy * dy > reach || !inside.contains(x + dx, y + dy)) continue;
          most = std::max(most, qAlpha(glyphs.pixel(x + dx, y + dy)));
        }
      coverage[std::size_t(y - area.top()) * std::size_t(area.width()) +
               std::size_t(x - area.left())] = std::uint8_t(most);
    }
  return coverage;
}

// The label's text in opaque white on a clear image of Size, laid out in R with Flags.
QImage LabelGlyphs(const TLabel& label, QSize size, const TRect& r, unsigned flags) {
  // The text is white on a clear image, so only its alpha matters, and that alpha is the glyph
  // coverage OutlineCoverage reads.
  QImage glyphs(size, QImage::Format_ARGB32_Premultiplied);
  glyphs.fill(Qt::transparent);
  TImageCanvas canvas(&glyphs);
  canvas.Brush.Style = bsClear;
  canvas.Font = label.Font;
  canvas.Font.Color = clWhite;
  TRect at = r;
  canvas.DrawText(QString::fromStdString(label.Caption), at, flags);
  return glyphs;
}

// Each pixel of the premultiplied Image at its own colour, wholly opaque.
QImage OpaqueColours(const QImage& image) {
  // Converting to ARGB32 first undoes the premultiplication, so a half-transparent pixel keeps its
  // full colour once made opaque instead of turning dark. The final RGB32 conversion drops the
  // alpha channel.
  QImage opaque = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < opaque.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(opaque.scanLine(y));
    for (int x = 0; x < opaque.width(); ++x) row[x] |= 0xFF000000u;
  }
  return opaque.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// ---- TLabel ---------------------------------------------------------------------------------

TLabel::TLabel(QWidget* parent) : QWidget(parent) { Font.Name = "Tahoma"; }

TRect TLabel::BoundsRect() const { return BoundsOf(this); }

// Used when the window shows no composed picture. The label draws into a clear image first, in the
// order background, outline, text, so the text lies over its rim; the image is then drawn in one
// step.
void TLabel::paintEvent(QPaintEvent*) {
  GuardEvent([&] {
    if (PaintedByForm(this)) return;  // the window's picture carries the label
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    TImageCanvas canvas(&image);
    TRect r{0, 0, width(), height()};
    if (!Transparent) {
      canvas.Brush.Color = Color;
      canvas.FillRect(r);
    }
    canvas.Brush.Style = bsClear;
    canvas.Font = Font;
    const unsigned flags = LabelFlags(*this);
    r = LaidOut(canvas, *this, r, flags);
    if (Outline != clNone) {
      // No picture behind it: the rim is drawn all round.
      const QImage glyphs = LabelGlyphs(*this, size(), r, flags);
      const std::vector<std::uint8_t> coverage = OutlineCoverage(glyphs, rect());
      QImage rim(size(), QImage::Format_ARGB32);
      const QColor colour = ToQColor(Outline);
      for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
          rim.setPixel(x, y,
                       qRgba(colour.red(), colour.green(), colour.blue(),
                             coverage[std::size_t(y) * std::size_t(width()) + std::size_t(x)]));
      QPainter(&image).drawImage(0, 0, rim);
    }
    canvas.DrawText(QString::fromStdString(Caption), r, flags);
    QPainter painter(this);
    TCanvas(painter).Draw(0, 0, image);
  });
}

// Only a left press arms the click; other buttons go to QWidget.
void TLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

// A click needs a left press on the label and a left release inside it. pressed_ is cleared on any
// release, so a release without a press cannot click.
void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
  pressed_ = false;
  event->accept();
  if (click && OnClick) GuardEvent([&] { OnClick(); });
}

// ---- TImage ---------------------------------------------------------------------------------

TImage::TImage(QWidget* parent) : QWidget(parent) {}

// Without Stretch the picture is drawn at its own size from the top left, cut off at the widget's
// bounds.
void TImage::paintEvent(QPaintEvent*) {
  GuardEvent([&] {
    const TGraphic* graphic = Picture.Graphic();
    if (PaintedByForm(this) || !graphic || graphic->Empty()) return;
    QPainter painter(this);
    const QRect target = Stretch ? rect() : QRect(0, 0, graphic->Width(), graphic->Height());
    graphic->Draw(painter, target);
  });
}

// ---- TLayeredForm ---------------------------------------------------------------------------

TLayeredForm::TLayeredForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

// With a compositing desktop the picture keeps its soft alpha, and each pixel the default
// threshold lets through belongs to the shape. Without one, the colours are made opaque and the
// shape follows kOpaqueShapeAlpha alone. The window then takes the picture's fixed size, the shape
// as its mask and Alpha as its opacity: 204 gives 0.8.
void TLayeredForm::SetLayeredImage(const QImage& image, std::uint8_t alpha) {
  layered_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (DesktopBlendsWindows()) {
    shown_ = layered_;
    shape_ = OpaqueRegion(layered_);
  } else {
    // The shape alone cuts the window out: a soft edge kept in it would be a dark seam.
    shown_ = OpaqueColours(layered_);
    shape_ = OpaqueRegion(layered_, kOpaqueShapeAlpha);
  }
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setFixedSize(layered_.size());
  setMask(shape_);
  setWindowOpacity(alpha / 255.0);
  update();
}

// Source mode writes the picture's pixels, alpha included, instead of blending them over whatever
// the window held before.
void TLayeredForm::paintEvent(QPaintEvent* event) {
  if (!Layered()) return QDialog::paintEvent(event);
  GuardEvent([&] {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, shown_);
  });
}

// The window manager moves the window when it can. Otherwise the press's offset from the frame's
// corner is kept and the mouse is grabbed, so moves arrive even outside the window. A press at
// (500, 300) with the corner at (400, 250) keeps (100, 50), and a move to (620, 330) puts the
// corner at (520, 280).
void TLayeredForm::BeginDrag(const QPoint& globalPos) {
  if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = globalPos - frameGeometry().topLeft();
  grabMouse();
}

void TLayeredForm::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QDialog::mouseMoveEvent(event);
  GuardEvent([&] { move(event->globalPosition().toPoint() - dragOffset_); });
}

// Ends only a drag started by BeginDrag's fallback, the one case that sets dragging_.
void TLayeredForm::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QDialog::mouseReleaseEvent(event);
  dragging_ = false;
  GuardEvent([&] { releaseMouse(); });
}

// Wayland always composes. On X11 a compositing manager owns the selection _NET_WM_CM_S followed
// by the screen number. The screen comes from the default display name, or is 0 if that cannot be
// parsed. The atom is only looked up, never created, so on a display where it was never made the
// result is XCB_ATOM_NONE. Each reply is freed with free, as xcb requires.
bool DesktopBlendsWindows() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QStringLiteral("wayland"))) return true;
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;  // no desktop at all (offscreen), or one that cannot blend
  // A compositing manager owns the selection _NET_WM_CM_S<n> of the screen it composes.
  char* host = nullptr;
  int display = 0, screen = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, std::uint16_t(name.size()), name.constData()),
      nullptr);
  const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;  // no compositor has run on this display
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  const bool owned = owner && owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

// Each pixel whose alpha is at or above MinAlpha becomes a set bit of a one-bit image, and the
// region is formed from that image as a bitmap.
QRegion OpaqueRegion(const QImage& image, int minAlpha) {
  QImage bits(image.size(), QImage::Format_Mono);
  bits.setColor(0, qRgb(255, 255, 255));
  bits.setColor(1, qRgb(0, 0, 0));
  bits.fill(0);
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(row[x]) >= minAlpha) bits.setPixel(x, y, 1);
  }
  return QRegion(QBitmap::fromImage(bits));
}

// ---- the composition ------------------------------------------------------------------------

void DrawLabelText(TLabel& label, TBitmap32& colour, TBitmap32& mask, TRect& r, unsigned flags) {
  // The text is drawn twice: in the label's colour onto the picture, and in white onto the mask,
  // where white means opaque. The colour call works on a copy, so R reaches the mask's call, and
  // then the caller, in the state the mask's call leaves it.
  const QString text = QString::fromStdString(label.Caption);
  TImageCanvas* c = colour.Canvas();
  c->Font = label.Font;
  TRect onColour = r;
  c->DrawText(text, onColour, flags);
  TImageCanvas* m = mask.Canvas();
  m->Font = label.Font;
  m->Font.Color = clWhite;
  m->DrawText(text, r, flags);
}

// The mask's intensity is the picture's opacity at each pixel, and the rim shows only as much as
// the picture lets through. With full cover over a pixel of opacity 0.25, rimAlpha is 0.75 and
// alpha is 0.75 + 0.25 × 0.25 = 0.8125. A rim red of 255 over a red of 0 then gives 255 × 0.75 /
// 0.8125 ≈ 235, and the mask becomes 207. Alpha is never below rimAlpha, which is above zero at
// that point, so the division never meets zero.
void DrawLabelOutline(TLabel& label, TBitmap32& colour, TBitmap32& mask, const TRect& r,
                      unsigned flags) {
  if (label.Outline == clNone || colour.Empty()) return;
  const QSize size(colour.Width(), colour.Height());
  // Within the label, as everything it paints.
  const QRect area = label.geometry()
                         .intersected(QRect(QPoint(0, 0), size))
                         .intersected(QRect(0, 0, mask.Width(), mask.Height()));
  if (area.isEmpty()) return;
  const std::vector<std::uint8_t> coverage =
      OutlineCoverage(LabelGlyphs(label, size, r, flags), area);
  const imaging::TColor32 rim = imaging::Color32(label.Outline);
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const double cover = coverage[std::size_t(y - area.top()) * std::size_t(area.width()) +
                                    std::size_t(x - area.left())] /
                           255.0;
      imaging::TColor32& maskPixel = mask.Pixel(x, y);
      const double picture = imaging::Intensity(maskPixel) / 255.0;
      // Only as much of the rim as the picture lets through: none where it is opaque.
      const double rimAlpha = cover * (1.0 - picture);
      if (rimAlpha <= 0.0) continue;
      // The rim over the picture, as one pixel of the colour the result shows and its alpha.
      const double alpha = rimAlpha + picture * (1.0 - rimAlpha);
      imaging::TColor32& c = colour.Pixel(x, y);
      const auto mix = [&](std::uint32_t rimPart, std::uint32_t picturePart) {
        return std::uint32_t(
            std::lround((rimPart * rimAlpha + picturePart * picture * (1.0 - rimAlpha)) / alpha));
      };
      c = imaging::Color32(mix(imaging::RedComponent(rim), imaging::RedComponent(c)),
                           mix(imaging::GreenComponent(rim), imaging::GreenComponent(c)),
                           mix(imaging::BlueComponent(rim), imaging::BlueComponent(c)),
                           imaging::AlphaComponent(c));
      maskPixel = imaging::Gray32(std::uint32_t(std::lround(alpha * 255.0)));
    }
}

// An opaque label fills its bounds with its colour on the picture and with white on the mask. The
// outline is drawn before the text, so the text lies over its rim.
void DrawLabel(TLabel& label, TBitmap32& colour, TBitmap32& mask) {
  TRect r = label.BoundsRect();
  TImageCanvas* c = colour.Canvas();
  TImageCanvas* m = mask.Canvas();
  if (!label.Transparent) {
    c->Brush = {label.Color, bsSolid};
    c->FillRect(r);
    m->Brush = {clWhite, bsSolid};
    m->FillRect(r);
  }
  c->Brush.Style = bsClear;
  m->Brush.Style = bsClear;
  const unsigned flags = LabelFlags(label);
  c->Font = label.Font;
  r = LaidOut(*c, label, r, flags);
  DrawLabelOutline(label, colour, mask, r, flags);
  DrawLabelText(label, colour, mask, r, flags);
}

// Only direct children are drawn, in child order, so a later child covers an earlier one; child
// windows are skipped. A widget that is neither a label nor an image is rendered together with its
// own children. Every shown widget other than a label marks its whole bounds as opaque on the
// mask, whatever it drew.
void DrawChildControls(QWidget* form, TBitmap32& colour, TBitmap32& mask) {
  for (QObject* child : form->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    if (auto* label = dynamic_cast<TLabel*>(w)) {
      DrawLabel(*label, colour, mask);
      continue;
    }
    if (w->isHidden()) continue;
    const TRect r = BoundsOf(w);
    if (auto* image = dynamic_cast<TImage*>(w)) {
      const TGraphic* graphic = image->Picture.Graphic();
      if (graphic && !graphic->Empty()) {
        if (image->Stretch)
          colour.Canvas()->StretchDraw(r, *graphic);
        else
          colour.Canvas()->Draw(r.Left, r.Top, *graphic);
      }
    } else {
      colour.Canvas()->Paint(r, [&](TCanvas& canvas) {
        w->render(&canvas.Painter(), QPoint(r.Left, r.Top), QRegion(), QWidget::DrawChildren);
      });
    }
    mask.FillRect(r.Left, r.Top, r.Right, r.Bottom, imaging::clWhite32);
  }
}

// The picture's alpha becomes the grey mask, the children are drawn into both images, and the
// mask's intensity then becomes the colour image's alpha again. Returns null for a missing or
// empty picture, for one the bitmap cannot take, or for an empty result.
std::unique_ptr<TBitmap32> ComposeLayered(QWidget* form, const TGraphic* graphic,
                                          bool drawChildren) {
  if (!graphic || graphic->Empty()) return nullptr;
  auto colour = std::make_unique<TBitmap32>();
  TBitmap32 mask;
  try {
    colour->Assign(graphic);
    imaging::AlphaToGrayscale(&mask, colour.get());
    if (drawChildren && form) DrawChildControls(form, *colour, mask);
    imaging::IntensityToAlpha(colour.get(), &mask);
  } catch (const Exception&) {
    return nullptr;  // a picture the bitmap cannot take: the window stays plain
  }
  if (colour->Empty()) return nullptr;
  return colour;
}

// The composed bitmap is destroyed on return, so the window gets a copy of its image. When
// composition fails, the window is left as it was.
void MakeLayered(TLayeredForm* form, const TGraphic* graphic, bool drawChildren,
                 std::uint8_t alpha) {
  const std::unique_ptr<TBitmap32> composed = ComposeLayered(form, graphic, drawChildren);
  if (!composed) return;
  form->SetLayeredImage(composed->Handle()->copy(), alpha);
}

// A missing file leaves the picture as it is; a file that fails to load clears it.
void LoadPictureIfPresent(TPicture& picture, const std::string& fileName) {
  if (!FileExists(fileName)) return;
  try {
    picture.LoadFromFile(fileName);
  } catch (const Exception&) {
    picture.Assign(nullptr);
  }
}

}  // namespace kv::ide
