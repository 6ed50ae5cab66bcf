// TGradLabel: a caption label with a gradient or solid background, a 3D border, raised,
// lowered or shadowed text, and optional changes while the pointer is over it.
// The caption is cp1256 text. In a right-to-left layout the label reads right to left and its
// alignment is mirrored (left means the reading start, the right edge). UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "platform/Method.h"
#include "platform/Object.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"
#include "widgets/Alignment.h"

namespace kv::widgets {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TGradTextLayout { rmtlTop, rmtlCenter, rmtlBottom };
enum TGradBorderStyle {
  rmbsNone,
  rmbsSingle,
  rmbsSunken,
  rmbsRaised,
  rmbsSunkenEdge,
  rmbsRaisedEdge
};
enum TGradTextStyle { rmtsNormal, rmtsRaised, rmtsLowered, rmtsShadow };
enum TGradDirection { rmglTopDown, rmglLeftRight };

// What changes while the pointer is over the label.
struct TGradLMouseOptions {
  bool Enabled = false;
  TColor EnterColor = clWindowText;
  TGradBorderStyle EnterBorder = rmbsNone;
  TGradTextStyle EnterTextStyle = rmtsNormal;
};

class TGradLabel : public QWidget, public TObject {
 public:
  explicit TGradLabel(QWidget* parent = nullptr);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  TGradTextLayout Layout() const { return layout_; }
  void SetLayout(TGradTextLayout l);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool on);
  QWidget* FocusControl() const { return focusControl_; }
  void SetFocusControl(QWidget* control) { focusControl_ = control; }
  TGradBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TGradBorderStyle s);
  bool ThickBorder() const { return thickBorder_; }
  void SetThickBorder(bool on);
  TGradTextStyle TextStyle() const { return textStyle_; }
  void SetTextStyle(TGradTextStyle s);
  bool UseGradient() const { return useGradient_; }
  void SetUseGradient(bool on);
  TColor GradientTLColor() const { return gradientTLColor_; }
  void SetGradientTLColor(TColor c);
  TColor GradientBRColor() const { return gradientBRColor_; }
  void SetGradientBRColor(TColor c);
  TGradDirection GradientDirection() const { return gradientDirection_; }
  void SetGradientDirection(TGradDirection d);
  TColor shadowcolor() const { return shadowColor_; }
  void Setshadowcolor(TColor c);
  int shadowdepth() const { return shadowDepth_; }
  void Setshadowdepth(int d);
  const TGradLMouseOptions& MouseOptions() const { return mouseOptions_; }
  void SetMouseOptions(const TGradLMouseOptions& o) { mouseOptions_ = o; }
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& f);

  // 0 for none, 1 for single, sunken and raised, 2 for the edge styles; a thick 1 becomes 2.
  int BorderWidth() const;
  // Re-runs the automatic sizing (done by every setter that affects the size). A label that a
  // layout places keeps the geometry the layout gives it: it only tells the layout its new
  // size hint.
  void AdjustBounds();
  // The alignment as drawn: left and right swapped in a right-to-left layout.
  TAlignment DrawnAlignment() const;

  // With AutoSize, the size the caption needs (border and text), as the automatic sizing
  // measures it; without, the widget's own hints.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  TNotifyEvent OnMouseEnter, OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Pixels the caption's ink reaches left of where its text starts (0 with word wrap).
  int TextOverhang() const;
  // Border and caption, measured as the automatic sizing does; the width the label has is the
  // width a wrapped caption is broken to.
  QSize NeededSize() const;
  // Whether a layout of the parent (or one nested in it) places this label.
  bool PlacedByLayout() const;
  void Paint(TCanvas& canvas);
  void DrawBorder(TCanvas& canvas, TRect& r) const;
  unsigned TextFlags() const;
  void UpdateShortcut();
  template <typename T>
  void Set(T& field, const T& value, bool resize) {
    if (field == value) return;
    field = value;
    if (resize) AdjustBounds();
    update();
  }

  std::string caption_;
  TAlignment alignment_ = taLeftJustify;
  TAlign align_ = alNone;
  bool autoSize_ = true;
  TGradTextLayout layout_ = rmtlTop;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  bool doubleBuffered_ = true;
  QPointer<QWidget> focusControl_;
  TGradBorderStyle borderStyle_ = rmbsNone;
  bool thickBorder_ = false;
  TGradTextStyle textStyle_ = rmtsNormal;
  bool useGradient_ = false;
  TColor gradientTLColor_ = clBtnShadow;
  TColor gradientBRColor_ = clBtnFace;
  TGradDirection gradientDirection_ = rmglLeftRight;
  TColor shadowColor_ = clBtnShadow;
  int shadowDepth_ = 4;
  TGradLMouseOptions mouseOptions_;
  TColor color_ = clBtnFace;
  TFont font_;
  int shortcutId_ = 0;
  // State kept while the pointer is over the label with MouseOptions enabled.
  bool entered_ = false;
  TGradBorderStyle savedBorder_ = rmbsNone;
  TColor savedFontColor_ = clWindowText;
  TGradTextStyle savedTextStyle_ = rmtsNormal;
};

}  // namespace kv::widgets
