// Layered windows: borderless windows whose shape and translucency come from the alpha channel
// of a background picture. MakeLayered composes the picture with the window's labels, images
// and child controls (on a colour layer and a mask layer) and gives the window the result; the
// composition itself (ComposeLayered) is a pure function of the window's children and the
// picture. UI thread only.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Font.h"
#include "platform/Geometry.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/Picture.h"
#include "widgets/Alignment.h"

namespace kv::imaging {
class TBitmap32;
}  // namespace kv::imaging

namespace kv::ide {

enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };

// A label of a layered window: text painted into the window's picture, with the hints, cursor
// and clicks of a control. Painted by itself only while its window is not layered.
class TLabel : public QWidget {
 public:
  explicit TLabel(QWidget* parent);

  // UTF-8.
  std::string Caption;
  TFont Font;
  TColor Color = clBtnFace;
  bool Transparent = true;
  widgets::TAlignment Alignment = widgets::taLeftJustify;
  TTextLayout Layout = tlTop;
  bool WordWrap = false;
  // A rim of this colour round the text (clNone: none), kOutlineWidth pixels wide, drawn where
  // the window's picture is clear: there the text lies over whatever is behind the window,
  // which may be as light as the text itself. Where the picture is opaque it stays as it is.
  TColor Outline = clNone;
  // Reading order right to left (the window's direction by default).
  bool RightToLeftReading() const { return layoutDirection() == Qt::RightToLeft; }
  std::function<void()> OnClick;

  TRect BoundsRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// An image of a layered window; Picture is what it shows (and, hidden, only a source).
class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);
  TPicture Picture;
  bool Stretch = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A borderless window that shows a composed picture with per-pixel alpha when layered, and
// paints its children as any window does otherwise.
class TLayeredForm : public QDialog {
 public:
  explicit TLayeredForm(QWidget* parent = nullptr);

  // The composed picture (premultiplied). Where the desktop blends, it is shown as it is, its
  // shape is the pixels whose alpha is not 0 (the rest lets clicks through), and Alpha below
  // 255 makes the whole window translucent. Where it cannot, a translucent pixel would show its
  // colour darkened over black: the shape is the pixels of at least kOpaqueShapeAlpha, shown
  // at their full colour. The window takes the picture's size.
  void SetLayeredImage(const QImage& image, std::uint8_t alpha);
  bool Layered() const { return !layered_.isNull(); }
  const QImage& LayeredImage() const { return layered_; }
  // The shape given to the window (empty when not layered).
  const QRegion& Shape() const { return shape_; }

  // Drags the window as its caption would: by the window system, or by hand where it
  // declines.
  void BeginDrag(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage layered_;
  QImage shown_;  // what the window paints: layered_, or its pixels made opaque
  QRegion shape_;
  bool dragging_ = false;
  QPoint dragOffset_;
};

// Whether the desktop blends a window's translucent pixels with what lies under it: a
// compositing manager runs on the X11 screen, or the desktop is a Wayland compositor.
bool DesktopBlendsWindows();

// The least alpha of a pixel of a layered window's shape where the desktop cannot blend: a
// pixel at least half covered shows the picture, a fainter one the desktop.
inline constexpr int kOpaqueShapeAlpha = 128;

// The region of the pixels of Image whose alpha is at least MinAlpha (by default, every pixel
// that is not wholly clear).
QRegion OpaqueRegion(const QImage& image, int minAlpha = 1);

// The width of a label's outline, in pixels.
inline constexpr int kOutlineWidth = 2;

// The painting steps of the composition.
void DrawChildControls(QWidget* form, imaging::TBitmap32& colour, imaging::TBitmap32& mask);
void DrawLabel(TLabel& label, imaging::TBitmap32& colour, imaging::TBitmap32& mask);
// The label's outline (when it has one) for its text laid out in R: blended under the text
// into both layers as far as the picture (the mask as it stands) is clear.
void DrawLabelOutline(TLabel& label, imaging::TBitmap32& colour, imaging::TBitmap32& mask,
                      const TRect& r, unsigned flags);
void DrawLabelText(TLabel& label, imaging::TBitmap32& colour, imaging::TBitmap32& mask, TRect& r,
                   unsigned flags);

// The picture with Form's children painted onto it when DrawChildren: colour from the
// picture and what is painted, alpha from the picture's alpha raised to opaque wherever
// something was painted white on the mask. Null for a missing or empty graphic.
std::unique_ptr<imaging::TBitmap32> ComposeLayered(QWidget* form, const TGraphic* graphic,
                                                   bool drawChildren);

// Composes and gives Form the result. A missing or empty picture leaves Form a plain
// borderless window.
void MakeLayered(TLayeredForm* form, const TGraphic* graphic, bool drawChildren,
                 std::uint8_t alpha);

// Loads Picture from the file (UTF-8 path); a missing or damaged file leaves it empty.
void LoadPictureIfPresent(TPicture& picture, const std::string& fileName);

}  // namespace kv::ide
