// StyledMenu: the menu painter of a window (TStyledMenu), which turns every main-menu and popup
// item of the window to owner drawing and paints it flat (icon column with a gradient,
// selection box, ticks, dimmed or greyed icons, shortcut text, thin separators), and the border
// painter (TControlSubClass) it attaches to chosen controls of the window to give them a flat
// frame that lights up under the pointer and with the focus.
//
// The window is a QWidget; its menus are the TMenu objects (widgets/Menus.h) that are its
// children, its controls the widgets inside it. A menu, item or control whose Tag is 999 is never
// restyled (a control's Tag is its "Tag" property). UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Object.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"
#include "widgets/Menus.h"

namespace kv::widgets {

class TStyledMenu;

enum TXPContainer {
  xccForm,
  xccFrame,
  xccToolbar,
  xccCoolbar,
  xccControlbar,
  xccPanel,
  xccScrollBox,
  xccGroupBox,
  xccTabSheet,
  xccPageScroller
};
using TXPContainers = std::uint16_t;  // a set of TXPContainer bits
constexpr TXPContainers kAllXPContainers = 1023;

enum TXPControl {
  xcMainMenu,
  xcPopupMenu,
  xcToolbar,
  xcControlbar,
  xcCombo,
  xcEdit,
  xcMaskEdit,
  xcMemo,
  xcRichEdit,
  xcCheckBox,
  xcRadioButton,
  xcButton,
  xcBitBtn,
  xcSpeedButton,
  xcPanel,
  xcGroupBox
};
using TXPControls = std::uint16_t;  // a set of TXPControl bits
constexpr TXPControls kAllXPControls = 65535;

constexpr std::uint16_t XPBit(int member) { return std::uint16_t(1u << member); }

// The Tag that keeps a menu, an item or a control out of the painter's hands.
constexpr intptr_t kNoStyleTag = 999;

// A control's Tag: its "Tag" property (0 when it has none).
intptr_t ControlTag(const QObject* control);
void SetControlTag(QObject* control, intptr_t tag);

// Each channel moved towards 255 by round((255 - channel) * min(percent, 100) / 100), ties to
// even; system colours are resolved first.
TColor Lighten(TColor color, int percent);
// Each channel less amount, clamped to 0..255; system colours are resolved first.
TColor Darken(TColor color, int amount);

// The colours one drawing uses, worked out from the properties, the flags and the device.
struct TStyledMenuColors {
  bool highColor = true;
  TColor background = 0, iconBackground = 0, selectFill = 0, checkedFill = 0,
         checkedSelectedFill = 0, shadow1 = 0, shadow2 = 0, selectBorder = 0, selectedText = 0,
         menuBar = 0, disabled = 0, checkOutline = 0, separator = 0;
};

// The border painter of one control: an event filter on the control (and its viewport) that
// draws a flat frame after the control's own painting and follows the pointer, the focus, the
// enabled state, the left button and Space. Owned by its TStyledMenu; freed with its control,
// and detached (its looks restored) at the control's next event once the menu painter is no
// longer active.
//
// The framework's kinds of control are these widgets here: a combo box is a QComboBox, a memo a
// QPlainTextEdit, a rich edit (also a memo) a QTextEdit, a masked edit a QLineEdit with an input
// mask (plain edits never qualify), a check box a QCheckBox, a button a QPushButton, a bit
// button a QPushButton that shows a picture, a speed button a QToolButton (flat when it raises
// itself under the pointer), a panel a plain QFrame and a group box a QGroupBox. A rich edit's
// frame lies one pixel outside it, on its parent.
class TControlSubClass : public QObject, public TObject {
 public:
  TControlSubClass(TStyledMenu* owner, QWidget* control);
  ~TControlSubClass() override;

  QWidget* Control() const { return control_; }
  bool Flattened() const { return flattened_; }
  bool MouseIn() const { return mouseIn_; }
  bool Focused() const { return focused_; }
  bool LeftButtonDown() const { return lButtonDown_; }
  bool SpaceDown() const { return spaceDown_; }
  // The frame colour the next drawing uses.
  TColor FrameColor() const;
  // How many frames were drawn (tests count redraws).
  int FramesDrawn() const { return framesDrawn_; }
  // Kinds of the control (a set of TXPControl bits) as the painter sees them.
  static TXPControls KindsOf(const QWidget* control);
  static TXPContainers ContainerKindsOf(const QWidget* parent);
  // Gives the control its looks back, stops following it and frees this painter after the
  // event being handled.
  void Detach();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DrawFrame();
  void PaintFrame(TCanvas& canvas);
  void PaintButton(TCanvas& canvas);
  // The rich edit's frame, on its parent around it.
  void PaintRichFrame(TCanvas& canvas, const TRect& r);
  TColor OwnColor() const;
  TColor ParentColor() const;
  void RequestFrame();

  QPointer<QWidget> control_;
  QWidget* viewport_ = nullptr;  // where a scrolling control paints (its viewport)
  QPointer<QWidget> overlay_;    // over the control: draws after it
  QPointer<QWidget> richFrame_;  // under a rich edit on its parent, one pixel larger all round
  bool flattened_ = false;
  bool mouseIn_ = false;
  bool lButtonDown_ = false;
  bool spaceDown_ = false;
  bool spaceRepeat_ = false;
  bool focused_ = false;
  TStyledMenu* styledMenu_;
  int savedFrameShape_ = -1;  // the 3D look (frame shape) saved at attachment, -1 for none
  int savedFrameShadow_ = -1;
  int savedLineWidth_ = 1;
  bool savedEditFrame_ = false;    // a line edit's own frame, saved at attachment
  bool savedSingleBorder_ = true;  // the saved border style is single
  bool recreate_ = false;          // kept for the window re-creation the platform never does
  int lastMessage_ = 0;
  int framesDrawn_ = 0;
  bool detached_ = false;
};

class TStyledMenu : public QObject, public TObject {
 public:
  // window: the window whose menus and controls are styled (it owns this painter).
  explicit TStyledMenu(QWidget* window);
  ~TStyledMenu() override;

  QWidget* Window() const { return window_; }

  int DimLevel() const { return dimLevel_; }
  void SetDimLevel(int v) { dimLevel_ = std::clamp(v, 0, 255); }
  int GrayLevel() const { return grayLevel_; }
  void SetGrayLevel(int v) { grayLevel_ = std::clamp(v, 0, 255); }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& f);
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  bool DrawMenuBar() const { return drawMenuBar_; }
  void SetDrawMenuBar(bool on) { drawMenuBar_ = on; }
  TColor IconBackColor() const { return iconBackColor_; }
  void SetIconBackColor(TColor c) { iconBackColor_ = c; }
  TColor MenuBarColor() const { return menuBarColor_; }
  void SetMenuBarColor(TColor c);
  TColor SelectColor() const { return selectColor_; }
  void SetSelectColor(TColor c) { selectColor_ = c; }
  TColor SelectBorderColor() const { return selectBorderColor_; }
  void SetSelectBorderColor(TColor c) { selectBorderColor_ = c; }
  TColor SelectFontColor() const { return selectFontColor_; }
  void SetSelectFontColor(TColor c) { selectFontColor_ = c; }
  TColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(TColor c) { disabledColor_ = c; }
  TColor SeparatorColor() const { return separatorColor_; }
  void SetSeparatorColor(TColor c) { separatorColor_ = c; }
  TColor CheckedColor() const { return checkedColor_; }
  void SetCheckedColor(TColor c) { checkedColor_ = c; }
  int IconWidth() const { return iconWidth_; }
  void SetIconWidth(int w) { iconWidth_ = w; }
  bool DrawSelect() const { return drawSelect_; }
  void SetDrawSelect(bool on) { drawSelect_ = on; }
  bool UseSystemColors() const { return useSystemColors_; }
  void SetUseSystemColors(bool on);
  bool UseDimColor() const { return useDimColor_; }
  void SetUseDimColor(bool on) { useDimColor_ = on; }
  bool OverrideOwnerDraw() const { return overrideOwnerDraw_; }
  void SetOverrideOwnerDraw(bool on) { overrideOwnerDraw_ = on; }
  bool Gradient() const { return gradient_; }
  void SetGradient(bool on) { gradient_ = on; }
  bool FlatMenu() const { return flatMenu_; }
  // Popup windows of the styled menus get the flat frame from their next showing.
  void SetFlatMenu(bool on);
  bool AutoDetect() const { return autoDetect_; }
  void SetAutoDetect(bool on) { autoDetect_ = on; }
  TXPContainers XPContainers() const { return xpContainers_; }
  void SetXPContainers(TXPContainers set);
  TXPControls XPControls() const { return xpControls_; }
  void SetXPControls(TXPControls set);
  bool Active() const { return active_; }
  // Styles (True) or unstyles (False) every menu and control of the window, repainting each,
  // and redraws the menu bar.
  void SetActive(bool on);

  // Bits per pixel of the screen (Qt's primary screen unless set; tests set it).
  int ScreenDepth() const;
  void SetScreenDepth(int bits) { screenDepth_ = bits; }

  // End of loading: styles the window when Active.
  void Loaded();
  // A menu, item or control was added to the window (with AutoDetect, while Active): it is
  // styled. Items get the handlers when their parent is next drawn.
  void ComponentInserted(QObject* component);

  // The effective colours of the next drawing.
  TStyledMenuColors Colors() const;
  // Recomputes the colours a drawing uses (called at the start of each).
  void UpdateColors() { colors_ = Colors(); }
  const TStyledMenuColors& CurrentColors() const { return colors_; }

  // The owner-draw handlers this painter gives the items.
  void MeasureItem(TObject* sender, TCanvas& canvas, int& width, int& height);
  void DrawItem(TObject* sender, TCanvas& canvas, const TRect& rect, bool selected);
  TMenuMeasureItemEvent MeasureHandler() { return {this, &TStyledMenu::MeasureItem}; }
  TMenuDrawItemEvent DrawHandler() { return {this, &TStyledMenu::DrawItem}; }
  // The frame handlers this painter gives the styled menus. With FlatMenu the frame of a popup
  // window is flat: a rectangle in the selection border colour around the items' background
  // (the icon column running through it), with a two-pixel shadow at the right and bottom.
  void MeasureMenuFrame(TObject* sender, int& width);
  void DrawMenuFrame(TObject* sender, TCanvas& canvas, const TRect& rect, const TRect& inner,
                     bool& drawn);
  TMenuMeasureFrameEvent MeasureFrameHandler() { return {this, &TStyledMenu::MeasureMenuFrame}; }
  TMenuDrawFrameEvent DrawFrameHandler() { return {this, &TStyledMenu::DrawMenuFrame}; }

  // The border painter attached to a control, nullptr for none.
  TControlSubClass* SubClassOf(const QWidget* control) const;

 private:
  friend class TControlSubClass;
  void StyleAll(bool style);
  void ChangeSet(std::uint16_t& set, std::uint16_t value);
  void StyleMenu(TMenu* menu, bool style);
  void StyleItem(TMenuItem* item, bool style);
  void StyleControl(QWidget* control, bool style);
  void RedrawMenuBar();
  void Forget(TControlSubClass* sub);
  // One row of the item gradient for an item of this width: column i from the icon column's
  // side is the icon background lightened by 3 per column over the first IconWidth + 5 columns
  // and by 1 after, at most 96. Kept until the width, side or colours change.
  const QImage& GradientStrip(int width, bool rtl);
  void DrawImage(TCanvas& canvas, const QImage& image, int x, int y, bool selected, bool enabled,
                 bool checked);
  // The background of a popup's item over r: the gradient, or the background colour with the
  // icon column (column wide, at the side the menu reads from) in the icon background.
  void FillItemBackground(TCanvas& canvas, const TRect& r, int column, bool rtl);

  QPointer<QWidget> window_;
  int dimLevel_ = 30;
  int grayLevel_ = 10;
  TFont font_;
  TColor color_ = clBtnFace;
  bool drawMenuBar_ = false;
  TColor iconBackColor_ = clBtnFace;
  TColor menuBarColor_ = clBtnFace;
  TColor selectColor_ = clHighlight;
  TColor selectBorderColor_ = clHighlight;
  TColor selectFontColor_;
  TColor disabledColor_ = clInactiveCaption;
  TColor separatorColor_ = clBtnFace;
  TColor checkedColor_ = clHighlight;
  int iconWidth_ = 24;
  bool drawSelect_ = true;
  bool useSystemColors_ = true;
  bool useDimColor_ = false;
  bool overrideOwnerDraw_ = false;
  bool gradient_ = false;
  bool flatMenu_ = false;
  bool autoDetect_ = false;
  TXPContainers xpContainers_ = kAllXPContainers;
  TXPControls xpControls_ = kAllXPControls;
  bool active_ = false;
  int screenDepth_ = 0;  // 0: ask the screen
  TStyledMenuColors colors_;
  std::vector<TControlSubClass*> subClasses_;  // owned through the Qt parent (this)
  std::vector<QPointer<TMenu>> styledMenus_;   // menus switched to owner drawing by this
  struct GradientCache {
    QImage strip;
    bool rtl = false;
    TColor iconBackground = 0;
    int iconWidth = 0;
  } gradientCache_;
};

// The settings the program's windows give their menu painter (the code window's and the robot
// window's StyledMenu1), which then styles the window: Tahoma menus in the windows' pale blues
// with a gradient icon column, selections outlined in the highlight colour, and a flat frame on
// memos only.
void ApplyProgramMenuSettings(TStyledMenu& menu);

}  // namespace kv::widgets
