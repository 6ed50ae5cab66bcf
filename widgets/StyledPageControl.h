// StyledPageControl: the owner-drawn page control of the code window (a row of tabs, one per
// page; choosing a tab shows its page) and its pages, TStyledTabSheet.
//
// The control keeps its own tab row model (TTabRow) for layout and hit testing and paints the
// strip, the tabs and the page frame itself, through the painter (StyledPagePainter.h). Its
// geometry is always left to right, whatever the direction of the window around it. Captions are
// cp1256 text. Everything runs on the UI thread.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Method.h"
#include "platform/Object.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"
#include "widgets/StyledPagePainter.h"
#include "widgets/TabRow.h"

class QToolButton;

namespace kv::widgets {

class TImageList;
class TStyledPageControl;

enum TGradientDirection { gdVertical, gdHorizontal };
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
using TTabOverlapSize = std::uint8_t;  // 0..15
using TMarginSize = std::int32_t;

using TCanChangeEvent = TMethod<void(TObject* sender, int fromPage, int toPage, bool& allowChange)>;
using TCanCloseEvent = TMethod<void(TObject* sender, bool& canClose)>;
using TTabChangingEvent = TMethod<void(TObject* sender, bool& allowChange)>;
using TTabGetImageEvent = TMethod<void(TObject* sender, int tabIndex, int& imageIndex)>;
// A tab of the owner-drawn row is about to be drawn (rect in the control's coordinates); the
// control's Canvas() is the one to draw on.
// A control is about to dock into the page control: InfluenceRect (screen coordinates) starts
// as the control's screen rectangle and CanDock as True; the handler may refuse.
using TGetSiteInfoEvent = TMethod<void(TObject* sender, QWidget* dockClient, TRect& influenceRect,
                                       TPoint mousePos, bool& canDock)>;
using TDrawTabEvent = TMethod<void(TObject* control, int tabIndex, const TRect& rect, bool active)>;

// A margin as geometry uses it: any stored value is allowed, but beyond a million pixels
// nothing is visible, and positions built from it must stay far from the integer limits.
inline int DrawnMargin(TMarginSize m) {
  return m < -(1 << 20) ? -(1 << 20) : m > (1 << 20) ? (1 << 20) : m;
}

// The three tab margins, in pixels. A change calls the owner's handler with (new, old, index)
// and then stores the value (so the handler still reads the old one); Assign copies without
// calling it.
class TTabMargin : public TObject {
 public:
  explicit TTabMargin(TStyledPageControl* owner) : owner_(owner) {}
  TMarginSize LeftMargin() const { return values_[0]; }
  TMarginSize TopMargin() const { return values_[1]; }
  TMarginSize RightMargin() const { return values_[2]; }
  void SetLeftMargin(TMarginSize v) { SetMargin(0, v); }
  void SetTopMargin(TMarginSize v) { SetMargin(1, v); }
  void SetRightMargin(TMarginSize v) { SetMargin(2, v); }
  void Assign(const TTabMargin& source);

 private:
  void SetMargin(int index, TMarginSize value);
  TStyledPageControl* owner_;
  TMarginSize values_[3] = {0, 0, 0};
};

class TStyledTabSheet : public QWidget, public TObject {
 public:
  // A detached, hidden sheet. The owner (usually the page control) holds it as a Qt child
  // while it is detached and frees it; with no owner the caller frees it.
  explicit TStyledTabSheet(QWidget* owner = nullptr);
  ~TStyledTabSheet() override;

  TStyledPageControl* StyledPageControl() const { return control_; }
  // Attaches to a control (detaching from the old one first); nullptr detaches.
  void SetStyledPageControl(TStyledPageControl* control);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The caption as shown. SetCaptionText gives one the code page cannot write (a file's name);
  // Caption() then holds it with '?' for each such character.
  const QString& CaptionText() const { return captionText_; }
  void SetCaptionText(const QString& caption);
  // The sizing text the tab row gets for this sheet (see SetCaption).
  const std::string& TabText() const { return tabText_; }

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TColor ColorTo() const { return colorTo_; }
  void SetColorTo(TColor c);
  TColor TextColor() const { return textColor_; }
  void SetTextColor(TColor c);
  TColor TabColor() const { return tabColor_; }
  void SetTabColor(TColor c);
  TColor TabColorTo() const { return tabColorTo_; }
  void SetTabColorTo(TColor c);
  TGradientDirection TabGradientDirection() const { return tabGradientDirection_; }
  void SetTabGradientDirection(TGradientDirection d);
  TGradientDirection HoverGradientDirection() const { return hoverGradientDirection_; }
  void SetHoverGradientDirection(TGradientDirection d) { hoverGradientDirection_ = d; }
  bool ShowClose() const { return showClose_; }
  void SetShowClose(bool on);
  bool TabEnable() const { return tabEnable_; }
  // Raises Exception "Can not disable active tab." for the active page of a control.
  void SetTabEnable(bool on);
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool on);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool on);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  // Position in the control's page list, -1 when detached.
  int PageIndex() const;
  // Raises EListError for a value outside 0..PageCount-1.
  void SetPageIndex(int index);
  // Position among the showing tabs, -1 when this sheet's tab is not showing.
  int TabIndex() const;
  bool TabShowing() const { return control_ != nullptr && tabVisible_; }
  // The image index the tab row gets: ImageIndex, or 0 when it is negative.
  int NativeImageIndex() const { return imageIndex_ < 0 ? 0 : imageIndex_; }

  TNotifyEvent OnShow, OnHide, OnClose;
  TCanCloseEvent OnCanClose;

  // The control docked into this page (nullptr when the page holds none).
  QWidget* DockedControl() const { return docked_; }

  // Asks OnCanClose (starting from True); fires OnClose.
  bool CanClose();
  void DoClose() { OnClose(this); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class TStyledPageControl;
  void UpdateTabShowing();
  // Sets Field to Value; when it changed, the control repaints, and the sheet itself too when
  // Sheet says it shows the value.
  template <typename T>
  void SetPainted(T& field, const T& value, bool sheet);

  QWidget* owner_;
  TStyledPageControl* control_ = nullptr;
  std::string caption_;
  std::string tabText_;
  // caption_ and tabText_ as shown: what was set, never lossy.
  QString captionText_;
  QString tabTextShown_;
  TColor color_ = clBtnFace;
  TColor colorTo_ = clNone;
  TColor textColor_ = 0;
  TColor tabColor_ = clNone;
  TColor tabColorTo_ = clNone;
  TGradientDirection tabGradientDirection_ = gdVertical;
  TGradientDirection hoverGradientDirection_ = gdVertical;
  bool showClose_ = false;
  bool tabEnable_ = true;
  bool tabVisible_ = true;
  bool highlighted_ = false;
  int imageIndex_ = 0;
  bool tabShowing_ = false;   // whether the tab row holds a tab for this sheet
  QPointer<QWidget> docked_;  // a control docked into the page control through this sheet
};

class TStyledPageControl : public QWidget, public TObject {
 public:
  explicit TStyledPageControl(QWidget* parent = nullptr);
  ~TStyledPageControl() override;

  // Pages.
  int PageCount() const { return int(pages_.size()); }
  // Raises EListError "List index out of bounds (%d)" for a bad index.
  TStyledTabSheet* Pages(int index) const;
  TStyledTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TStyledTabSheet* page);
  int ActivePageIndex() const;
  // Outside 0..PageCount-1 clears the active page.
  void SetActivePageIndex(int index);
  // The next page from page (forward or back, wrapping), optionally only pages whose tab is
  // visible; nullptr when the walk returns to its start or there are no pages.
  TStyledTabSheet* FindNextPage(TStyledTabSheet* page, bool goForward, bool checkTabVisible) const;
  // The next page (forward or back, wrapping) whose tab is visible and enabled, nullptr when
  // there is none but page itself: where removal, closing and Ctrl+Tab move the activation.
  TStyledTabSheet* NextActivatablePage(TStyledTabSheet* page, bool goForward) const;
  // The framework's request to show a control: a page of this control (or a page holding the
  // control) becomes the active page.
  void ShowControl(QWidget* control);
  // Activates the next (or previous) page with a visible tab, asking OnCanChange and
  // OnChanging first and firing OnChange after.
  void SelectNextPage(bool goForward);
  // Docking, the framework's dock-site behaviour (no window of the program docks anything).
  bool DockSite() const { return dockSite_; }
  void SetDockSite(bool on) { dockSite_ = on; }
  // Docks control into a new page captioned with its window title, which becomes the active
  // page when the control is visible. The page then follows the control: a title change sets
  // its caption (up to the first line break), a visibility change its TabVisible. Returns
  // false, docking nothing, when DockSite is off or OnGetSiteInfo refuses.
  bool DockControl(QWidget* control, TPoint mousePos = {});
  // The control leaves its page for newParent (its own window when null); the next page
  // becomes active and the emptied page is freed. A control not docked here is left alone.
  void UndockControl(QWidget* control, QWidget* newParent = nullptr);
  // Pages closed by their close button while FreeOnClose is False: (name, sheet). Not owned.
  const std::vector<std::pair<std::string, QPointer<TStyledTabSheet>>>& ClosedPages() const {
    return closedPages_;
  }

  // Tabs and pages.
  int PageAtPoint(int x, int y) const;       // page index of the tab there, -1 for none
  TRect TabRectOfPage(int pageIndex) const;  // empty when the page shows no tab
  int TabIndex() const { return row_.TabIndex(); }
  const TTabRow& TabRow() const { return row_; }
  // The page control's display area, where the pages sit.
  TRect DisplayRect() const;
  // The live close button of the active page, where a press closes it and the pointer turns it
  // hot (empty when there is none). It is not lowered with the active tab's contents.
  TRect CloseButtonRect() const;
  // The close button box of a tab with the given rectangle, where the painter draws its normal
  // and pressed looks (lowered by LowerActive for the active tab).
  TRect CloseBoxFor(const TRect& tabRect, bool active) const;

  // Properties (each setter repaints when the value changes).
  const TFont& ActiveFont() const { return activeFont_; }
  void SetActiveFont(const TFont& f);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& f);
  const QImage& CloseGlyph() const { return closeGlyph_; }
  void SetCloseGlyph(const QImage& image);
  bool FreeOnClose() const { return freeOnClose_; }
  void SetFreeOnClose(bool on) { freeOnClose_ = on; }
  bool ShowFocus() const { return showFocus_; }
  void SetShowFocus(bool on);
  TColor DefaultTextColor() const { return defaultTextColor_; }
  void SetDefaultTextColor(TColor c);
  TColor DefaultTabColor() const { return defaultTabColor_; }
  void SetDefaultTabColor(TColor c);
  TColor DefaultTabColorTo() const { return defaultTabColorTo_; }
  void SetDefaultTabColorTo(TColor c);
  TColor ActiveColor() const { return activeColor_; }
  void SetActiveColor(TColor c);
  TColor ActiveColorTo() const { return activeColorTo_; }
  void SetActiveColorTo(TColor c);
  bool TabBorder3D() const { return tabBorder3D_; }
  void SetTabBorder3D(bool on);
  TColor TabBorderColor() const { return tabBorderColor_; }
  void SetTabBorderColor(TColor c);
  bool TabSheet3D() const { return tabSheet3D_; }
  void SetTabSheet3D(bool on);
  TColor TabSheetBorderColor() const { return tabSheetBorderColor_; }
  void SetTabSheetBorderColor(TColor c);
  TColor TabHoverColor() const { return tabHoverColor_; }
  void SetTabHoverColor(TColor c);
  TColor TabHoverColorTo() const { return tabHoverColorTo_; }
  void SetTabHoverColorTo(TColor c);
  TColor TabHoverBorder() const { return tabHoverBorder_; }
  void SetTabHoverBorder(TColor c);
  TColor TabBackGroundColor() const { return tabBackGroundColor_; }
  void SetTabBackGroundColor(TColor c);
  const QImage& TabBackGround() const { return tabBackGround_; }
  void SetTabBackGround(const QImage& image);
  const QImage& TabBackGroundActive() const { return tabBackGroundActive_; }
  void SetTabBackGroundActive(const QImage& image);
  TTabMargin& TabMargin() { return tabMargin_; }
  const TTabMargin& TabMargin() const { return tabMargin_; }
  void SetTabMargin(const TTabMargin& m);
  TTabOverlapSize TabOverlap() const { return tabOverlap_; }
  void SetTabOverlap(TTabOverlapSize v);
  bool TabSplitLine() const { return tabSplitLine_; }
  // Raises Exception "TabSplitLine must be false when TabStyle is tsDotNet" when switched on
  // under tsDotNet.
  void SetTabSplitLine(bool on);
  bool RoundEdges() const { return roundEdges_; }
  void SetRoundEdges(bool on);
  TTabStyle TabStyle() const { return tabStyle_; }
  void SetTabStyle(TTabStyle s);
  int LowerActive() const { return lowerActive_; }
  void SetLowerActive(int v);
  std::string Version() const;
  void SetVersion(const std::string&) {}
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition p);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool on);
  int TabHeight() const { return tabHeight_; }
  void SetTabHeight(int h);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int w);
  // The menu shown on a right click (a context-menu request) anywhere on the control.
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
  // With TabBorder3D, the caption of the tab under the pointer takes the hot-track colour.
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);
  // Several rows of tabs are stretched to the full width of the row unless RaggedRight.
  bool RaggedRight() const { return raggedRight_; }
  void SetRaggedRight(bool on);
  // The tab the pointer hot-tracks (a tab index, -1 for none).
  int HotTrackTab() const { return hotTrackTab_; }
  // The canvas of the paint in progress (for OnDrawTab handlers); nullptr outside painting.
  TCanvas* Canvas() const { return paintCanvas_; }
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode m) { biDiMode_ = m; }
  bool ParentBiDiMode() const { return parentBiDiMode_; }
  void SetParentBiDiMode(bool on) { parentBiDiMode_ = on; }
  // Width (top/bottom) or height (left/right) of the image slot every tab reserves.
  int SpacerSize() const { return spacerSize_; }

  // The end of loading: sends every page's highlight state again and sizes the spacer.
  void Loaded();
  // Rebuilds the tab row entry of a page (its sizing text, widened for a bold or italic
  // active font).
  void UpdateTab(TStyledTabSheet* page);

  TNotifyEvent OnChange;
  TCanChangeEvent OnCanChange;
  TTabChangingEvent OnChanging;
  TTabGetImageEvent OnGetImageIndex;
  // Asked for every tab, in row order, while the tabs are owner drawn (TabBorder3D False),
  // before the control paints its own strip over them.
  TDrawTabEvent OnDrawTab;
  TGetSiteInfoEvent OnGetSiteInfo;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TStyledTabSheet;
  friend class TTabMargin;

  void InsertPage(TStyledTabSheet* page);
  void RemovePage(TStyledTabSheet* page);
  void MovePage(TStyledTabSheet* page, int newIndex);
  void ShowTab(TStyledTabSheet* page, bool show);
  void UpdateActivePage();
  // Asks OnCanChange (from the active page to the page under the pointer) and then OnChanging.
  bool CanChange(int toPage);
  // The page whose tab is under the mouse pointer now (-1 for none).
  int PageUnderPointer() const;
  void Changed();
  void ChangeToTab(int tabIndex, int pointerPage);
  void RelayoutTabs();
  void UpdateAllTabs();
  void SpacerChanged();
  void TabMarginChanged(TMarginSize newValue, TMarginSize oldValue, int index);
  TStyledTabSheet* PageOfTab(int tabIndex) const;
  int TabToPageIndex(int tabIndex) const;
  void ClosePage(TStyledTabSheet* page);
  void SetHoverTab(int pageIndex);
  void InvalidateTab(int pageIndex);
  void SetCloseLook(TCloseLook look);
  void SetHotTrackTab(int tabIndex);
  void UpdateScrollArrows();
  // What a paint shows: the properties, the pages and the state as they stand now.
  TStyledPageLook Look();
  template <typename T>
  void SetAndRepaint(T& field, const T& value) {
    if (field == value) return;
    field = value;
    update();
  }

  std::vector<TStyledTabSheet*> pages_;  // the page list; a page's PageIndex is its position
  TStyledTabSheet* activePage_ = nullptr;
  std::vector<std::pair<std::string, QPointer<TStyledTabSheet>>> closedPages_;
  TTabRow row_;
  int hoverTab_ = -1;             // page index under the pointer, -1 for none
  bool overCloseButton_ = false;  // the pointer is over the active page's close button
  TCloseLook closeLook_ = TCloseLook::Normal;
  bool loaded_ = false;
  int spacerSize_ = 0;
  QToolButton* scrollBack_ = nullptr;
  QToolButton* scrollForward_ = nullptr;

  TFont activeFont_;
  TFont font_;
  QImage closeGlyph_;
  bool freeOnClose_ = false;
  bool showFocus_ = false;
  TColor defaultTextColor_ = 0;
  TColor defaultTabColor_ = clBtnFace;
  TColor defaultTabColorTo_ = clNone;
  TColor activeColor_ = clBtnFace;
  TColor activeColorTo_ = clNone;
  bool tabBorder3D_ = false;
  TColor tabBorderColor_ = clGray;
  bool tabSheet3D_ = false;
  TColor tabSheetBorderColor_ = clGray;
  TColor tabHoverColor_ = clNone;
  TColor tabHoverColorTo_ = clNone;
  TColor tabHoverBorder_ = clNone;
  TColor tabBackGroundColor_ = clBtnFace;
  QImage tabBackGround_;
  QImage tabBackGroundActive_;
  TTabMargin tabMargin_;
  TTabOverlapSize tabOverlap_ = 0;
  bool tabSplitLine_ = false;
  bool roundEdges_ = false;
  TTabStyle tabStyle_ = tsClassic;
  int lowerActive_ = 2;
  TImageList* images_ = nullptr;
  TTabPosition tabPosition_ = tpTop;
  TColor color_ = clBtnFace;
  bool multiLine_ = false;
  int tabHeight_ = 0;
  int tabWidth_ = 0;
  bool hotTrack_ = false;
  bool raggedRight_ = false;
  bool dockSite_ = false;
  TStyledTabSheet* undockingPage_ = nullptr;  // the page being emptied by UndockControl
  int hotTrackTab_ = -1;
  TCanvas* paintCanvas_ = nullptr;
  QPointer<QMenu> popupMenu_;
  TBiDiMode biDiMode_ = bdLeftToRight;
  bool parentBiDiMode_ = true;
};

}  // namespace kv::widgets
