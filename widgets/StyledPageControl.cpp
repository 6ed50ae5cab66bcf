// Page management, activation, the close button, hover and keyboard cycling of the page
// control. The painting is in StyledPagePainter.cpp.
#include "widgets/StyledPageControl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/Update.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"
#include "widgets/GradientDraw.h"
#include "widgets/ImageList.h"
#include "widgets/StyledPagePainter.h"

namespace kv::widgets {

namespace {

// SetPageIndex formats this twice: first with the rejected index, then with the last valid index.
constexpr std::string_view kInvalidPageIndex =
    "%d is an invalid PageIndex value.  PageIndex must be between 0 and %d";
constexpr std::string_view kCannotDisableActiveTab = "Can not disable active tab.";
constexpr std::string_view kTabSplitLineDotNet =
    "TabSplitLine must be false when TabStyle is tsDotNet";

// Clamps to plus or minus 2147483647, so the lowest result is one above the smallest int. For
// example, 3000000000 becomes 2147483647.
int SaturatedInt(std::int64_t v) {
  return int(std::clamp<std::int64_t>(v, -2147483647, 2147483647));
}

}  // namespace

// ---- TTabMargin ----------------------------------------------------------------------------

void TTabMargin::Assign(const TTabMargin& source) {
  // Copies the three values directly, without SetMargin, so the owner gets no per-margin notice;
  // SetTabMargin recomputes the spacer afterwards.
  for (int i = 0; i < 3; ++i) values_[i] = source.values_[i];
}

// The index is not range-checked. The owner is told before the value is stored, and gets both the
// new and old values so it can apply only the difference.
void TTabMargin::SetMargin(int index, TMarginSize value) {
  const TMarginSize old = values_[index];
  if (old == value) return;
  if (owner_) owner_->TabMarginChanged(value, old, index);
  values_[index] = value;
}

// ---- TStyledTabSheet -----------------------------------------------------------------------

TStyledTabSheet::TStyledTabSheet(QWidget* owner) : QWidget(owner), owner_(owner) {
  // paintEvent fills the whole client rect, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A sheet stays hidden until SetActivePage shows it.
  hide();
}

TStyledTabSheet::~TStyledTabSheet() {
  if (control_) {
    // The pointer is cleared so that UndockControl, which deletes the page while this is set, is
    // left with no dangling page.
    if (control_->undockingPage_ == this) control_->undockingPage_ = nullptr;
    control_->RemovePage(this);
  }
}

void TStyledTabSheet::SetStyledPageControl(TStyledPageControl* control) {
  // Moving a sheet to another control first takes it out of the old one; when detaching, it is
  // also handed back to its owner widget.
  if (control_ == control) return;
  if (control_) {
    control_->RemovePage(this);
    hide();
    if (!control) setParent(owner_);
  }
  // A detached sheet stays hidden and parented to its owner.
  if (!control) return;
  setParent(control);
  hide();
  // The geometry is set before the page joins the list, so it already covers the display area.
  setGeometry(ToQRect(control->DisplayRect()));
  control->InsertPage(this);
  // A text colour of 0 and tab colours of clNone take the control's defaults. SetDefault*Color
  // later moves pages that still hold the old default.
  if (textColor_ == 0) textColor_ = control->DefaultTextColor();
  if (tabColor_ == clNone) tabColor_ = control->DefaultTabColor();
  if (tabColorTo_ == clNone) tabColorTo_ = control->DefaultTabColorTo();
}

void TStyledTabSheet::SetCaption(const std::string& caption) { SetCaptionText(ToQString(caption)); }

void TStyledTabSheet::SetCaptionText(const QString& caption) {
  // With a close button, the shown text gains a trailing blank. Without one, it loses up to two
  // trailing characters, so "Hello" is shown as "Hel".
  if (showClose_) {
    tabTextShown_ = caption + u' ';
  } else {
    // Two characters shorter (a character beyond the basic plane is one character).
    tabTextShown_ = caption;
    for (int i = 0; i < 2 && !tabTextShown_.isEmpty(); ++i) {
      // A low surrogate preceded by a high surrogate is chopped as one unit, so a pair is never
      // split.
      const bool pair = tabTextShown_.size() >= 2 && tabTextShown_.back().isLowSurrogate() &&
                        tabTextShown_[tabTextShown_.size() - 2].isHighSurrogate();
      tabTextShown_.chop(pair ? 2 : 1);
    }
  }
  captionText_ = caption;
  caption_ = FromQString(caption);
  tabText_ = FromQString(tabTextShown_);
  setWindowTitle(caption);
  // UpdateTab re-sizes the tab for the new shown text; it does nothing while the tab is not in the
  // row.
  if (control_) control_->UpdateTab(this);
}

template <typename T>
void TStyledTabSheet::SetPainted(T& field, const T& value, bool sheet) {
  if (field == value) return;
  field = value;
  if (sheet) update();
  if (control_) control_->update();
}

void TStyledTabSheet::SetColor(TColor c) { SetPainted(color_, c, true); }
void TStyledTabSheet::SetColorTo(TColor c) { SetPainted(colorTo_, c, true); }
void TStyledTabSheet::SetTextColor(TColor c) { SetPainted(textColor_, c, false); }
void TStyledTabSheet::SetTabColor(TColor c) { SetPainted(tabColor_, c, true); }
void TStyledTabSheet::SetTabColorTo(TColor c) { SetPainted(tabColorTo_, c, true); }
void TStyledTabSheet::SetTabGradientDirection(TGradientDirection d) {
  SetPainted(tabGradientDirection_, d, false);
}

void TStyledTabSheet::SetShowClose(bool on) {
  if (showClose_ == on) return;
  showClose_ = on;
  // Rebuilds the shown text, whose form depends on showClose_.
  SetCaptionText(captionText_);
}

void TStyledTabSheet::SetTabEnable(bool on) {
  if (tabEnable_ == on) return;
  // Throws and leaves the flag unchanged; a different page must be activated before this one's tab
  // can be disabled.
  if (!on && control_ && control_->ActivePage() == this)
    throw Exception(std::string(kCannotDisableActiveTab));
  tabEnable_ = on;
  if (control_) control_->update();
}

void TStyledTabSheet::SetTabVisible(bool on) {
  if (tabVisible_ == on) return;
  tabVisible_ = on;
  UpdateTabShowing();
}

void TStyledTabSheet::SetHighlighted(bool on) {
  // The flag is always stored, but reaches the row only while the tab is showing; Loaded replays
  // it for every page.
  highlighted_ = on;
  if (control_ && tabShowing_) {
    control_->row_.SetHighlighted(TabIndex(), on);
    control_->update();
  }
}

void TStyledTabSheet::SetImageIndex(int index) {
  if (imageIndex_ == index) return;
  imageIndex_ = index;
  // Rebuilds the caption so the tab is re-sized through UpdateTab.
  SetCaptionText(captionText_);
}

int TStyledTabSheet::PageIndex() const {
  // -1 when detached or not in the list; found by a linear search.
  if (!control_) return -1;
  const auto& pages = control_->pages_;
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : int(it - pages.begin());
}

void TStyledTabSheet::SetPageIndex(int index) {
  // Does nothing on a detached sheet. With 3 pages, index 3 throws an error naming 3 and 2.
  if (!control_) return;
  const int last = control_->PageCount() - 1;
  // A negative index is as invalid as one past the end.
  if (index < 0 || index > last)
    throw EListError(FormatMessage(FormatMessage(kInvalidPageIndex, index), last));
  control_->MovePage(this, index);
}

int TStyledTabSheet::TabIndex() const {
  // Counts the showing pages before this one. For pages A shown, B hidden and C shown, C's tab
  // index is 1.
  if (!control_ || !tabShowing_) return -1;
  int n = 0;
  for (const TStyledTabSheet* p : control_->pages_) {
    if (p == this) return n;
    if (p->tabShowing_) ++n;
  }
  return -1;
}

bool TStyledTabSheet::CanClose() {
  bool can = true;
  // An OnCanClose handler may clear the flag to refuse the close.
  OnCanClose(this, can);
  return can;
}

void TStyledTabSheet::UpdateTabShowing() {
  // ShowTab ignores a call that does not change the showing state.
  if (control_) control_->ShowTab(this, TabShowing());
}

void TStyledTabSheet::paintEvent(QPaintEvent*) {
  GuardEvent([&] {
    QPainter painter(this);
    TCanvas canvas(painter);
    const TRect client = FromQRect(rect());
    canvas.Brush.Color = color_;
    canvas.FillRect(client);
    // The gradient is drawn over the solid fill only when a second colour is set.
    if (colorTo_ != clNone) DrawGradient(canvas, color_, colorTo_, false, client, 64);
  });
}

void TStyledTabSheet::showEvent(QShowEvent* event) {
  // The base handler runs first; OnShow runs afterwards, guarded.
  QWidget::showEvent(event);
  GuardEvent([&] { OnShow(this); });
}

void TStyledTabSheet::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  GuardEvent([&] { OnHide(this); });
}

// ---- TStyledPageControl: pages -------------------------------------------------------------

TStyledPageControl::TStyledPageControl(QWidget* parent) : QWidget(parent), tabMargin_(this) {
  // Left to right inside a right-to-left window: the tab geometry never mirrors.
  setLayoutDirection(Qt::LeftToRight);
  // paintEvent paints the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Mouse tracking delivers moves without a button held, which hover, hot-track and the close
  // button's hot look need.
  setMouseTracking(true);
  // Strong focus lets the control take focus from a click or tab, so it can receive the arrow
  // keys.
  setFocusPolicy(Qt::StrongFocus);
  activeFont_.Name = "Tahoma";
  font_.Name = "Tahoma";
  scrollBack_ = new QToolButton(this);
  scrollBack_->setArrowType(Qt::LeftArrow);
  scrollForward_ = new QToolButton(this);
  scrollForward_->setArrowType(Qt::RightArrow);
  for (QToolButton* b : {scrollBack_, scrollForward_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
  }
  // The back button scrolls the row by -1 and the forward button by +1; the arrows' enabled state
  // is then refreshed from the row.
  for (const auto& [button, step] : {std::pair{scrollBack_, -1}, std::pair{scrollForward_, 1}})
    QObject::connect(button, &QToolButton::clicked, this, [this, step = step] {
      GuardEvent([&] {
        row_.Scroll(step);
        UpdateScrollArrows();
        update();
      });
    });
  // An application-wide filter sees the docked controls' title and visibility events and Ctrl+Tab
  // pressed in any descendant; the destructor removes it.
  qApp->installEventFilter(this);
  // Set before SpacerChanged so that later margin changes apply their difference in
  // TabMarginChanged.
  loaded_ = true;
  SpacerChanged();
}

TStyledPageControl::~TStyledPageControl() {
  // Removed first so that no filtered event reaches a control being destroyed.
  qApp->removeEventFilter(this);
  // The pages belong to their owner: unlink them, and hand back those owned elsewhere.
  for (TStyledTabSheet* p : pages_) {
    // Pages are unlinked directly, not through RemovePage, so no other page is activated during
    // destruction.
    p->control_ = nullptr;
    p->tabShowing_ = false;
    // Sheets owned by this control are left as Qt children and are destroyed with it.
    if (p->owner_ != this) {
      p->hide();
      p->setParent(p->owner_);
    }
  }
  pages_.clear();
}

TStyledTabSheet* TStyledPageControl::Pages(int index) const {
  // Out-of-range indexes throw instead of returning null.
  if (index < 0 || index >= PageCount())
    throw EListError(FormatMessage(messages::kListIndex, index));
  return pages_[std::size_t(index)];
}

int TStyledPageControl::ActivePageIndex() const {
  // -1 when no page is active.
  return activePage_ ? activePage_->PageIndex() : -1;
}

void TStyledPageControl::SetActivePageIndex(int index) {
  // Any index outside 0..PageCount()-1 deactivates all pages.
  if (index >= 0 && index < PageCount())
    SetActivePage(pages_[std::size_t(index)]);
  else
    SetActivePage(nullptr);
}

void TStyledPageControl::InsertPage(TStyledTabSheet* page) {
  // New pages always go at the end of the list; UpdateTabShowing then puts the tab into the row if
  // it should show.
  pages_.push_back(page);
  page->control_ = this;
  page->UpdateTabShowing();
}

void TStyledPageControl::RemovePage(TStyledTabSheet* page) {
  // The successor is found while the page is still listed, because FindNextPage starts from its
  // position.
  TStyledTabSheet* next = NextActivatablePage(page, true);
  // The tab leaves the row while control_ is still set, so TabIndex still finds its position.
  ShowTab(page, false);
  page->control_ = nullptr;
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
  // Page indexes shift after removal, so a stored hover index would name the wrong page.
  hoverTab_ = -1;
  SetActivePage(next);
  // Ensures the control never keeps a pointer to the removed page.
  if (activePage_ == page) activePage_ = nullptr;
  RelayoutTabs();
}

void TStyledPageControl::MovePage(TStyledTabSheet* page, int newIndex) {
  // The old tab index is taken before the list changes; the new one is read after the insert.
  // newIndex is checked only by SetPageIndex.
  const int oldTab = page->TabIndex();
  const int oldIndex = page->PageIndex();
  if (oldIndex < 0 || oldIndex == newIndex) return;
  pages_.erase(pages_.begin() + oldIndex);
  pages_.insert(pages_.begin() + newIndex, page);
  if (page->tabShowing_) row_.Move(oldTab, page->TabIndex());
  update();
}

void TStyledPageControl::ShowTab(TStyledTabSheet* page, bool show) {
  if (page->tabShowing_ == show) return;
  // The flag is set before TabIndex is read, because TabIndex returns -1 for a tab that is not
  // showing.
  if (show) {
    page->tabShowing_ = true;
    row_.Insert(page->TabIndex(), page->tabTextShown_, page);
    UpdateTab(page);
    RelayoutTabs();
    // Makes the page of the row's selected tab the active page.
    UpdateActivePage();
  } else {
    // Read before the flag is cleared, for the same reason.
    const int tab = page->TabIndex();
    page->tabShowing_ = false;
    // The row selects the tab now at the deleted position (or the last one), and the active
    // page follows it when the deleted tab was the active page's.
    row_.Delete(tab);
    if (page == activePage_) UpdateActivePage();
    RelayoutTabs();
  }
  update();
}

TStyledTabSheet* TStyledPageControl::PageOfTab(int tabIndex) const {
  // Insert stores the page as the row item's object, so the cast recovers it.
  return static_cast<TStyledTabSheet*>(row_.Object(tabIndex));
}

int TStyledPageControl::TabToPageIndex(int tabIndex) const {
  // Maps a row index back to a page index. For pages A hidden, B shown, C hidden and D shown, tab
  // 1 goes to 2 at A, then to 3 at C: page D.
  if (tabIndex < 0) return -1;
  // Add one for every hidden page at or before the running result.
  int result = tabIndex;
  for (int i = 0; i < PageCount(); ++i)
    if (!pages_[std::size_t(i)]->tabShowing_ && i <= result) ++result;
  return result;
}

int TStyledPageControl::PageAtPoint(int x, int y) const {
  // A negative hit result maps to -1.
  return TabToPageIndex(row_.HitTest(x, y));
}

TRect TStyledPageControl::TabRectOfPage(int pageIndex) const {
  // An empty rect for an out-of-range page or a hidden tab; InvalidateTab skips it.
  if (pageIndex < 0 || pageIndex >= PageCount()) return TRect{};
  const int tab = pages_[std::size_t(pageIndex)]->TabIndex();
  return tab < 0 ? TRect{} : row_.ItemRect(tab);
}

void TStyledPageControl::UpdateActivePage() {
  const int tab = row_.TabIndex();
  // With no selected tab, no page is active.
  SetActivePage(tab >= 0 ? PageOfTab(tab) : nullptr);
}

void TStyledPageControl::SetActivePage(TStyledTabSheet* page) {
  // Pages of another control, and requests for the page already active, are ignored.
  if (page && page->control_ != this) return;
  if (page == activePage_) return;
  if (!page) {
    row_.SetTabIndex(-1);
    activePage_ = nullptr;
    closeLook_ = TCloseLook::Normal;
    overCloseButton_ = false;
    update();
    return;
  }
  // A disabled tab's page can never become active; the call returns without change.
  if (!page->tabEnable_) return;
  TStyledTabSheet* old = activePage_;
  QWidget* focus = QApplication::focusWidget();
  // True when the old page, or any control inside it, holds the focus.
  const bool oldHadFocus = old && focus && (focus == old || old->isAncestorOf(focus));
  // The focus is pulled onto the old sheet itself, out of the child controls that are about to be
  // hidden.
  if (oldHadFocus) old->setFocus();
  // Sized and raised before being shown, so it appears in the display area on top of the other
  // pages.
  page->setGeometry(ToQRect(DisplayRect()));
  page->raise();
  page->show();
  if (oldHadFocus) {
    // A sheet takes no focus by tabbing (its policy is NoFocus), yet it must hold the focus
    // for a moment so that it can pass it on to its first control below.
    if (page->isVisible() && page->isEnabled())
      page->setFocus();
    else
      setFocus();
  }
  // The old page is hidden only after the focus has left it, so hiding it does not push the focus
  // elsewhere.
  if (old) old->hide();
  activePage_ = page;
  closeLook_ = TCloseLook::Normal;
  overCloseButton_ = false;
  // activePage_ already names the new page, so the old tab is re-sized in the normal font and the
  // new one in the active font.
  if (old) UpdateTab(old);
  UpdateTab(page);
  if (QApplication::focusWidget() == page) {
    // Hand the focus on to the page's first child that takes it. The focus chain is in
    // creation order, so the page's children need not follow it directly: walk the whole ring.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
      // Widgets outside the page are skipped; only the page's own descendants may take the focus.
      if (!page->isAncestorOf(w)) continue;
      if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
        w->setFocus();
        break;
      }
    }
  }
  // The row selection always follows the active page.
  row_.SetTabIndex(page->TabIndex());
  UpdateScrollArrows();
  update();
}

TStyledTabSheet* TStyledPageControl::FindNextPage(TStyledTabSheet* page, bool goForward,
                                                  bool checkTabVisible) const {
  // Wraps around the list; returns null only when there are no pages or when checkTabVisible
  // rejects every page.
  const int n = PageCount();
  if (n == 0) return nullptr;
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  // A page not in the list starts the search at an end: going forward from n-1 reaches index 0
  // first, going back from 0 reaches n-1 first.
  int start = it == pages_.end() ? (goForward ? n - 1 : 0) : int(it - pages_.begin());
  int i = start;
  // The start page is tested last, so a page that is the only visible one is returned as its own
  // successor.
  do {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TStyledTabSheet* p = pages_[std::size_t(i)];
    if (!checkTabVisible || p->tabVisible_) return p;
  } while (i != start);
  return nullptr;
}

int TStyledPageControl::PageUnderPointer() const {
  // Uses the current cursor position, not the position of any event.
  const QPoint p = mapFromGlobal(QCursor::pos());
  return PageAtPoint(p.x(), p.y());
}

bool TStyledPageControl::CanChange(int toPage) {
  bool allow = true;
  // The handler sees the current and target page indexes; OnChanging is asked only when
  // OnCanChange allowed the change.
  OnCanChange(this, ActivePageIndex(), toPage, allow);
  if (!allow) return false;
  OnChanging(this, allow);
  return allow;
}

void TStyledPageControl::Changed() {
  OnChange(this);
  update();
}

void TStyledPageControl::ChangeToTab(int tabIndex, int pointerPage) {
  // Negative indexes, and the already selected tab, do nothing.
  if (tabIndex < 0 || tabIndex == row_.TabIndex()) return;
  TStyledTabSheet* page = PageOfTab(tabIndex);
  // Checks whether the sheet widget is enabled; a disabled tab is dealt with by SetActivePage.
  if (!page || !page->isEnabled()) return;
  // The question names the page under the pointer, whatever moved the row (a click, an arrow).
  if (!CanChange(pointerPage)) return;
  row_.SetTabIndex(tabIndex);
  UpdateActivePage();
  // A page that refuses activation (its tab disabled) leaves the row on the active page.
  if (activePage_ != page) row_.SetTabIndex(activePage_ ? activePage_->TabIndex() : -1);
  Changed();
}

void TStyledPageControl::ShowControl(QWidget* control) {
  // Activates the page that is, or contains, control; a null control matches no page.
  for (TStyledTabSheet* p : pages_)
    if (control == p || (control && p->isAncestorOf(control))) {
      SetActivePage(p);
      return;
    }
}

TStyledTabSheet* TStyledPageControl::NextActivatablePage(TStyledTabSheet* page,
                                                         bool goForward) const {
  // A page whose tab is disabled cannot become active: step past it, or the cycle would stop
  // there for good and a closed page would leave no page active at all.
  TStyledTabSheet* next = FindNextPage(page, goForward, true);
  // The first result is remembered so that a cycle through only disabled tabs ends with null. For
  // A active, B disabled and C, forward gives C.
  for (TStyledTabSheet* first = next; next && !next->tabEnable_;) {
    next = FindNextPage(next, goForward, true);
    if (next == first) next = nullptr;
  }
  // Landing back on page means no other page can take over.
  return next == page ? nullptr : next;
}

void TStyledPageControl::SelectNextPage(bool goForward) {
  TStyledTabSheet* page = NextActivatablePage(activePage_, goForward);
  // Nothing happens when no other enabled page is visible.
  if (!page || page == activePage_) return;
  // The change is asked with the page under the pointer, not with the target page.
  if (!CanChange(PageUnderPointer())) return;
  SetActivePage(page);
  Changed();
}

// ---- Tab texts, spacer, layout -------------------------------------------------------------

void TStyledPageControl::UpdateTab(TStyledTabSheet* page) {
  // Skips null pages, pages of other controls and tabs not in the row.
  if (!page || page->control_ != this || !page->tabShowing_) return;
  QString text;
  // The 3D border sizes tabs by the full caption; otherwise the shown text, with its close blank
  // or shortening, is used.
  if (tabBorder3D_) {
    text = page->captionText_;
  } else {
    text = page->tabTextShown_;
    if (page == activePage_ && (activeFont_.Style & (fsBold | fsItalic))) {
      // Widen the sizing text so that the caption in the heavier active font still fits.
      const QFontMetrics active(ToQFont(activeFont_)), normal(ToQFont(font_));
      // For example, if the text measures 60 px in the normal font and 66 px in bold, blanks are
      // added until they measure at least 6 px in the normal font.
      const int diff = active.horizontalAdvance(text) - normal.horizontalAdvance(text);
      QString blanks;
      while (normal.horizontalAdvance(blanks) < diff) blanks += u' ';
      text += blanks;
    }
  }
  row_.SetText(page->TabIndex(), text);
  RelayoutTabs();
}

void TStyledPageControl::UpdateAllTabs() {
  for (TStyledTabSheet* p : pages_) UpdateTab(p);
  // Covers the case of no pages, where the loop relayouts nothing.
  RelayoutTabs();
}

void TStyledPageControl::SpacerChanged() {
  // The axis decides which margin counts, together with the image's width or height.
  const bool horizontal = tabPosition_ == tpTop || tabPosition_ == tpBottom;
  int imageSize = 0;
  if (images_) imageSize = horizontal ? images_->Width() : images_->Height();
  // Widened to 64 bits and saturated, so large margins cannot overflow. With tabs on top, left 4,
  // right 2 and 16 px images, the spacer is 22.
  spacerSize_ = SaturatedInt(std::int64_t(tabMargin_.RightMargin()) + imageSize +
                             (horizontal ? tabMargin_.LeftMargin() : tabMargin_.TopMargin()));
  RelayoutTabs();
}

void TStyledPageControl::TabMarginChanged(TMarginSize newValue, TMarginSize oldValue, int index) {
  // Called before the margin stores its new value: the spacer moves by the difference, on the
  // axis the margin belongs to (the left margin for tabs on top or bottom, the top margin for
  // tabs at the sides; the right margin always).
  const bool horizontal = tabPosition_ == tpTop || tabPosition_ == tpBottom;
  // Index 0 is the left margin, 1 the top margin and 2 the right margin.
  const bool counts = index == 2 || (index == 0 && horizontal) || (index == 1 && !horizontal);
  // Before loading, the change is skipped; Loaded recomputes the whole spacer.
  if (loaded_ && counts) {
    // For example, with tabs on top, the left margin going from 4 to 6 moves a spacer of 22 to 24.
    spacerSize_ = SaturatedInt(std::int64_t(spacerSize_) + newValue - oldValue);
    RelayoutTabs();
  }
  update();
}

void TStyledPageControl::RelayoutTabs() {
  TTabRow::Metrics m;
  m.font = ToQFont(font_);
  // Sizes are clamped to 0..65536 before layout.
  m.tabWidth = std::clamp(tabWidth_, 0, 1 << 16);
  m.tabHeight = std::clamp(tabHeight_, 0, 1 << 16);
  // With the 3D border, the image slot is the image size on the tab axis, or -1 without images.
  if (tabBorder3D_)
    m.imageSlot = images_ ? (tabPosition_ == tpTop || tabPosition_ == tpBottom ? images_->Width()
                                                                               : images_->Height())
                          : -1;
  else
    m.imageSlot = std::clamp(spacerSize_, 0, 1 << 16);  // a negative sum leaves no slot
  m.position = tabPosition_;
  m.multiLine = multiLine_;
  m.raggedRight = raggedRight_;
  m.clientWidth = width();
  m.clientHeight = height();
  row_.Layout(m);
  // Layout may move tabs, so the row's selection is set again from the active page.
  if (activePage_) row_.SetTabIndex(activePage_->TabIndex());
  const QRect display = ToQRect(DisplayRect());
  // Sheets parented elsewhere, such as closed pages kept for reuse, are left alone.
  for (TStyledTabSheet* p : pages_)
    if (p->parentWidget() == this) p->setGeometry(display);
  UpdateScrollArrows();
  update();
}

TRect TStyledPageControl::DisplayRect() const {
  const int w = width(), h = height();
  int lb = 0, st = h, sl = w, lr = 0;
  bool any = false;
  // Gathers the outer edges of all tab rects, so several rows of tabs are counted.
  for (int i = 0; i < row_.Count(); ++i) {
    const TRect r = row_.ItemRect(i);
    lb = std::max(lb, r.Bottom);
    st = std::min(st, r.Top);
    sl = std::min(sl, r.Left);
    lr = std::max(lr, r.Right);
    any = true;
  }
  // With no tabs, the edges fall 2 px inside the widget. With tabs on top this gives Rect(4, 6,
  // w-4, h-4).
  if (!any) {
    lb = 2;
    st = h - 2;
    sl = w - 2;
    lr = 2;
  }
  // The page area keeps 4 px from the widget's edges and from the far edge of the tabs on the tab
  // side.
  switch (tabPosition_) {
    case tpTop:
      return Rect(4, lb + 4, w - 4, h - 4);
    case tpBottom:
      return Rect(4, 4, w - 4, st - 4);
    case tpLeft:
      return Rect(lr + 4, 4, w - 4, h - 4);
    case tpRight:
      return Rect(4, 4, sl - 4, h - 4);
  }
  return Rect(4, lb + 4, w - 4, h - 4);
}

void TStyledPageControl::UpdateScrollArrows() {
  const bool show = row_.Overflows() && (tabPosition_ == tpTop || tabPosition_ == tpBottom);
  if (show) {
    // Buttons are at most 17 px square. With a tab thickness of 20 on top, y = 2+20-17 = 5, and
    // the buttons sit at x = w-34 and x = w-17.
    const int size = std::min(17, row_.TabThickness());
    const int y =
        tabPosition_ == tpTop ? 2 + row_.TabThickness() - size : height() - 2 - row_.TabThickness();
    scrollBack_->setGeometry(width() - 2 * size, y, size, size);
    scrollForward_->setGeometry(width() - size, y, size, size);
    scrollBack_->setEnabled(row_.CanScroll(-1));
    scrollForward_->setEnabled(row_.CanScroll(1));
  }
  // Hidden whenever the row fits or the tabs are at a side.
  scrollBack_->setVisible(show);
  scrollForward_->setVisible(show);
}

void TStyledPageControl::Loaded() {
  // Pushes each stored highlight into the row, then recomputes the spacer. loaded_ is set last, so
  // from then on margin changes apply their difference.
  for (TStyledTabSheet* p : pages_) p->SetHighlighted(p->highlighted_);
  SpacerChanged();
  loaded_ = true;
}

// ---- Close button, hover, keys -------------------------------------------------------------

TRect TStyledPageControl::CloseButtonRect() const {
  // An empty rect means there is no close button to hit: 3D border, no active page, no close
  // button, or a hidden tab.
  if (tabBorder3D_ || !activePage_ || !activePage_->showClose_ || !activePage_->tabShowing_)
    return TRect{};
  const TRect r = row_.ItemRect(activePage_->TabIndex());
  int x = r.Left + DrawnMargin(tabMargin_.LeftMargin());
  int y = r.Top + DrawnMargin(tabMargin_.TopMargin());
  if (tabPosition_ == tpLeft) {
    // With tabs on the left, the box is measured up from the tab's bottom edge; a background image
    // moves it by 2 px and by the overlap.
    y = r.Bottom - DrawnMargin(tabMargin_.TopMargin());
    if (!tabBackGroundActive_.isNull()) {
      x += 2;
      y += tabOverlap_;
    }
    // The hit box spans 12 px across and 11 px down from the margin corner, and is never lowered.
    return Rect(x + 2, y - 13, x + 14, y - 2);
  }
  return Rect(x + 2, y + 2, x + 14, y + 13);
}

// This is the box where the close glyph is drawn. Unlike CloseButtonRect, the active tab's box is
// shifted by LowerActive, except on the right.
TRect TStyledPageControl::CloseBoxFor(const TRect& r, bool active) const {
  const int lower = active ? DrawnMargin(lowerActive_) : 0;
  int x = r.Left + DrawnMargin(tabMargin_.LeftMargin());
  int y = r.Top + DrawnMargin(tabMargin_.TopMargin());
  switch (tabPosition_) {
    case tpLeft:
      y = r.Bottom - DrawnMargin(tabMargin_.TopMargin());
      if (!tabBackGroundActive_.isNull()) {
        x += 2;
        y += tabOverlap_;
      }
      x += lower;  // lowered towards the page, which lies to the right
      return Rect(x + 2, y - 13, x + 14, y - 2);
    case tpRight:
      // Every look sits where the button is hit, whatever LowerActive holds: the hot look is
      // drawn at the hit box, and the others must not stand beside it.
      return Rect(x + 2, y + 2, x + 14, y + 13);
    case tpTop:
    case tpBottom:
      break;
  }
  y += lower;
  return Rect(x + 2, y + 2, x + 14, y + 13);
}

void TStyledPageControl::ClosePage(TStyledTabSheet* page) {
  // The successor is chosen before the handlers run, while the page is still listed.
  TStyledTabSheet* next = NextActivatablePage(page, true);
  // The handlers may free the page (or the page they would move to) themselves.
  QPointer<TStyledTabSheet> guard(page), nextGuard(next);
  // Stops on a refusal, or when OnCanClose freed the page.
  if (!page->CanClose() || !guard) return;
  page->DoClose();
  if (!guard) return;
  // The successor is activated only if the handlers did not free it.
  if (nextGuard && next) SetActivePage(next);
  if (freeOnClose_) {
    // The destructor removes the page through RemovePage.
    delete page;
  } else {
    // Otherwise the page is recorded with its object name and detached, and goes back to its owner
    // widget.
    closedPages_.emplace_back(page->objectName().toStdString(), page);
    page->SetStyledPageControl(nullptr);
  }
  update();
}

void TStyledPageControl::SetCloseLook(TCloseLook look) {
  if (closeLook_ == look) return;
  closeLook_ = look;
  // Only the active tab's drawn close box, widened by 1 px, is repainted.
  if (activePage_ && activePage_->tabShowing_)
    update(
        ToQRect(CloseBoxFor(row_.ItemRect(activePage_->TabIndex()), true)).adjusted(-1, -1, 1, 1));
}

void TStyledPageControl::SetHotTrackTab(int tabIndex) {
  if (tabIndex == hotTrackTab_) return;
  // Both the old and the new hot tab are repainted, padded by 2 px; -1 means none.
  for (int t : {hotTrackTab_, tabIndex})
    if (t >= 0) update(ToQRect(row_.ItemRect(t)).adjusted(-2, -2, 2, 2));
  hotTrackTab_ = tabIndex;
}

void TStyledPageControl::InvalidateTab(int pageIndex) {
  const TRect r = TabRectOfPage(pageIndex);
  // The padding covers the hover look drawn past the tab rect.
  if (!r.IsEmpty()) update(ToQRect(r).adjusted(-2, -3, 3, 3));
}

void TStyledPageControl::SetHoverTab(int pageIndex) {
  // Takes a page index, not a tab index; both the old and the new tab are repainted before it is
  // stored.
  if (pageIndex == hoverTab_) return;
  InvalidateTab(hoverTab_);
  InvalidateTab(pageIndex);
  hoverTab_ = pageIndex;
}

void TStyledPageControl::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  GuardEvent([&] {
    const QPoint p = event->position().toPoint();
    // The close button is tested first, so a press on it never switches tabs.
    if (!tabBorder3D_ && CloseButtonRect().Contains(p.x(), p.y()))
      ClosePage(activePage_);
    else
      ChangeToTab(row_.HitTest(p.x(), p.y()), PageAtPoint(p.x(), p.y()));
  });
}

void TStyledPageControl::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  GuardEvent([&] {
    const QPoint p = event->position().toPoint();
    // Releasing over the close button sets the pressed look.
    if (!tabBorder3D_ && CloseButtonRect().Contains(p.x(), p.y()))
      SetCloseLook(TCloseLook::Pressed);
  });
}

void TStyledPageControl::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  GuardEvent([&] {
    const QPoint p = event->position().toPoint();
    // Hover is tracked only with a hover colour, without the 3D border and without a tab
    // background image.
    if (tabHoverColor_ != clNone && !tabBorder3D_ && tabBackGround_.isNull())
      SetHoverTab(PageAtPoint(p.x(), p.y()));
    // The 3D border uses hot-track instead, and has no close button.
    if (tabBorder3D_) {
      SetHotTrackTab(hotTrack_ ? row_.HitTest(p.x(), p.y()) : -1);
      return;
    }
    if (CloseButtonRect().Contains(p.x(), p.y())) {
      overCloseButton_ = true;
      // The pressed look stays while the left button is held over the box.
      if (!(event->buttons() & Qt::LeftButton) || closeLook_ != TCloseLook::Pressed)
        SetCloseLook(TCloseLook::Hot);
    } else if (overCloseButton_) {
      overCloseButton_ = false;
      SetCloseLook(TCloseLook::Normal);
    }
  });
}

void TStyledPageControl::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  GuardEvent([&] {
    // A double click on the tab of a docked control floats it again.
    const QPoint p = event->position().toPoint();
    const int page = PageAtPoint(p.x(), p.y());
    // Only pages created by DockControl have docked_ set.
    if (page >= 0 && pages_[std::size_t(page)]->docked_)
      UndockControl(pages_[std::size_t(page)]->docked_);
  });
}

void TStyledPageControl::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  GuardEvent([&] {
    // Repaints the old hover tab before the index is cleared.
    if (tabBackGround_.isNull() && hoverTab_ >= 0) InvalidateTab(hoverTab_);
    hoverTab_ = -1;
    SetHotTrackTab(-1);
    if (overCloseButton_) {
      overCloseButton_ = false;
      SetCloseLook(TCloseLook::Normal);
    }
  });
}

void TStyledPageControl::keyPressEvent(QKeyEvent* event) {
  bool handled = false;
  GuardEvent([&] {
    // Ctrl+Tab goes forward; Ctrl+Shift+Tab or Backtab goes back.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
      handled = true;
      SelectNextPage(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
      return;
    }
    // The arrow keys move along the tab row, as on the platform's tab row (asking first).
    const bool vertical = tabPosition_ == tpLeft || tabPosition_ == tpRight;
    // Tabs at the sides use Up and Down; tabs on top or bottom use Left and Right.
    const int back = vertical ? Qt::Key_Up : Qt::Key_Left;
    const int forward = vertical ? Qt::Key_Down : Qt::Key_Right;
    if (!ctrl && (event->key() == back || event->key() == forward)) {
      handled = true;
      const int tab = row_.TabIndex() + (event->key() == forward ? 1 : -1);
      // At either end the key is still consumed, but the selection does not wrap.
      if (tab >= 0 && tab < row_.Count()) ChangeToTab(tab, PageUnderPointer());
    }
  });
  // Unhandled keys go to the base class, so they can still reach the parent.
  if (handled)
    event->accept();
  else
    QWidget::keyPressEvent(event);
}

bool TStyledPageControl::DockControl(QWidget* control, TPoint mousePos) {
  // Refuses a null control, a control without a dock site, the control itself, and its own
  // ancestors, which would put this control inside itself.
  if (!control || !dockSite_ || control == this || control->isAncestorOf(this)) return false;
  // The influence rect starts as the control's global rect; OnGetSiteInfo may change it or veto
  // the dock.
  TRect influence = FromQRect(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
  bool canDock = true;
  OnGetSiteInfo(this, control, influence, mousePos, canDock);
  if (!canDock) return false;
  const bool visible = !control->isHidden();
  // The sheet is owned by this control, so the destructor does not reparent it.
  auto* sheet = new TStyledTabSheet(this);
  sheet->SetCaption(FromQString(control->windowTitle()));
  sheet->docked_ = control;
  sheet->SetStyledPageControl(this);
  control->setParent(sheet);
  control->setGeometry(sheet->rect());
  // A hidden control gets a hidden tab and is not activated; the event filter shows the tab when
  // the control is shown.
  sheet->SetTabVisible(visible);
  if (visible) {
    control->show();
    SetActivePage(sheet);
  }
  return true;
}

void TStyledPageControl::UndockControl(QWidget* control, QWidget* newParent) {
  if (!control) return;
  for (TStyledTabSheet* p : pages_) {
    if (p->docked_ != control) continue;
    p->docked_ = nullptr;
    // Marks the page being undocked while it is deleted.
    undockingPage_ = p;
    const bool visible = !control->isHidden();
    // With no new parent, the control becomes a top-level window.
    control->setParent(newParent, newParent ? Qt::WindowFlags() : Qt::Window);
    if (visible) control->show();
    // The successor is chosen before the page is deleted.
    TStyledTabSheet* next = FindNextPage(p, true, true);
    if (next && next != p) SetActivePage(next);
    delete p;  // clears undockingPage_
    return;
  }
}

bool TStyledPageControl::eventFilter(QObject* watched, QEvent* event) {
  bool handled = false;
  GuardEvent([&] {
    // A docked control's title and visibility carry over to its page.
    if (watched->isWidgetType() &&
        (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ShowToParent ||
         event->type() == QEvent::HideToParent)) {
      auto* w = static_cast<QWidget*>(watched);
      for (TStyledTabSheet* p : pages_) {
        if (p->docked_ != w) continue;
        if (event->type() == QEvent::WindowTitleChange) {
          std::string caption = FromQString(w->windowTitle());
          // Only the first line becomes the caption. "Log\r\nmore" gives "Log"; a title with no
          // line break is kept whole.
          caption = caption.substr(0, caption.find_first_of("\r\n"));
          p->SetCaption(caption);
        } else {
          // The tab's visibility follows the control's ShowToParent and HideToParent events.
          p->SetTabVisible(event->type() == QEvent::ShowToParent);
        }
        break;
      }
    }
    // Ctrl+Tab cycles the pages while the focus is anywhere inside the control, before the
    // focused control (an editor, which takes plain tabs) sees the key.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool ctrl = key->modifiers() & Qt::ControlModifier;
      auto* w = static_cast<QWidget*>(watched);
      if (ctrl && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
          (w == this || isAncestorOf(w))) {
        handled = true;
        SelectNextPage(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      }
    }
  });
  // Returning true stops the key from reaching the focused widget.
  return handled || QWidget::eventFilter(watched, event);
}

void TStyledPageControl::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Repaints because the look carries the focus state.
  GuardEvent([&] { update(); });
}

void TStyledPageControl::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  GuardEvent([&] { update(); });
}

void TStyledPageControl::contextMenuEvent(QContextMenuEvent* event) {
  // Without a popup menu, the base class handles the event.
  if (!popupMenu_) {
    QWidget::contextMenuEvent(event);
    return;
  }
  event->accept();
  GuardEvent([&] { popupMenu_->popup(event->globalPos()); });
}

void TStyledPageControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tab layout and page geometry depend on the size.
  GuardEvent([&] { RelayoutTabs(); });
}

void TStyledPageControl::paintEvent(QPaintEvent*) {
  GuardEvent([&] {
    QPainter painter(this);
    TCanvas canvas(painter);
    // paintCanvas_ points at this canvas only while painting; TRestore puts the old value back.
    const TRestore<TCanvas*> painting(paintCanvas_, &canvas);
    // The owner-drawn row asks for each of its tabs first; the strip is then painted over them.
    if (!tabBorder3D_ && OnDrawTab) {
      const int selected = row_.TabIndex();
      // Each OnDrawTab call is wrapped in its own GuardEvent, before the strip is painted.
      for (int t = 0; t < row_.Count(); ++t)
        GuardEvent([&] { OnDrawTab(this, t, row_.ItemRect(t), t == selected); });
    }
    PaintStyledPage(Look(), canvas);
  });
}

TStyledPageLook TStyledPageControl::Look() {
  // Builds a snapshot of everything the painter needs, so PaintStyledPage reads no widget state.
  TStyledPageLook look;
  look.Width = width();
  look.Height = height();
  look.Color = color_;
  const QWidget* parent = parentWidget();
  // Without a parent, clBtnFace stands in for the parent colour.
  look.ParentColor = parent ? FromQColor(parent->palette().color(QPalette::Window)) : clBtnFace;
  look.Font = font_;
  look.ActiveFont = activeFont_;
  look.Focused = hasFocus();
  look.TabBorder3D = tabBorder3D_;
  look.TabPosition = tabPosition_;
  look.TabStyle = tabStyle_;
  look.MultiLine = multiLine_;
  look.TabSheet3D = tabSheet3D_;
  look.RoundEdges = roundEdges_;
  look.TabSplitLine = tabSplitLine_;
  look.ShowFocus = showFocus_;
  look.HotTrack = hotTrack_;
  look.TabBackGroundColor = tabBackGroundColor_;
  look.TabSheetBorderColor = tabSheetBorderColor_;
  look.TabBorderColor = tabBorderColor_;
  look.ActiveColor = activeColor_;
  look.ActiveColorTo = activeColorTo_;
  look.TabHoverColor = tabHoverColor_;
  look.TabHoverColorTo = tabHoverColorTo_;
  look.TabHoverBorder = tabHoverBorder_;
  look.TabBackGround = tabBackGround_;
  look.TabBackGroundActive = tabBackGroundActive_;
  look.CloseGlyph = closeGlyph_;
  look.TabOverlap = tabOverlap_;
  look.LowerActive = DrawnMargin(lowerActive_);
  look.LeftMargin = DrawnMargin(tabMargin_.LeftMargin());
  look.TopMargin = DrawnMargin(tabMargin_.TopMargin());
  look.TabHeight = tabHeight_;
  look.Images = images_;
  look.ActivePage = ActivePageIndex();
  look.HoverTab = hoverTab_;
  look.HotTrackTab = hotTrackTab_;
  look.CloseLook = closeLook_;
  look.Pages.resize(pages_.size());
  // Hidden pages keep default values for their tab index, rect, highlight and close box.
  int tabIndex = 0;  // the showing tabs counted so far: the next one's index in the row
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const TStyledTabSheet& p = *pages_[i];
    TStyledTabLook& t = look.Pages[i];
    t.Showing = p.tabShowing_;
    t.TabVisible = p.tabVisible_;
    t.Caption = p.captionText_;
    t.Color = p.color_;
    t.ColorTo = p.colorTo_;
    t.TextColor = p.textColor_;
    t.TabColor = p.tabColor_;
    t.TabColorTo = p.tabColorTo_;
    t.TabGradientHorizontal = p.tabGradientDirection_ == gdHorizontal;
    t.HoverGradientHorizontal = p.hoverGradientDirection_ == gdHorizontal;
    t.TabEnable = p.tabEnable_;
    t.ShowClose = p.showClose_;
    t.ImageIndex = p.imageIndex_;
    t.NativeImageIndex = p.NativeImageIndex();
    if (!t.Showing) continue;
    t.TabIndex = tabIndex++;
    t.Rect = row_.ItemRect(t.TabIndex);
    t.Highlighted = row_.Highlighted(t.TabIndex);
    // Only the active page's close box is lowered.
    if (t.ShowClose) t.CloseBox = CloseBoxFor(t.Rect, int(i) == look.ActivePage);
  }
  // The callback captures this, so the look must not outlive the control.
  look.GetImageIndex = [this](int tab, int& imageIndex) { OnGetImageIndex(this, tab, imageIndex); };
  return look;
}

// ---- Property setters ----------------------------------------------------------------------

void TStyledPageControl::SetActiveFont(const TFont& f) {
  if (activeFont_ == f) return;
  activeFont_ = f;
  // Only the active tab's sizing text depends on the active font.
  UpdateTab(activePage_);
  update();
}

void TStyledPageControl::SetFont(const TFont& f) {
  if (font_ == f) return;
  font_ = f;
  // All tabs are re-measured in the new font.
  UpdateAllTabs();
}

void TStyledPageControl::SetCloseGlyph(const QImage& image) {
  closeGlyph_ = image;
  update();
}

void TStyledPageControl::SetShowFocus(bool on) { SetAndRepaint(showFocus_, on); }

void TStyledPageControl::SetDefaultTextColor(TColor c) {
  if (defaultTextColor_ == c) return;
  // Only pages still using the old default follow the change. A page set to its own colour keeps
  // it.
  for (TStyledTabSheet* p : pages_)
    if (p->textColor_ == defaultTextColor_) p->textColor_ = c;
  defaultTextColor_ = c;
  update();
}

void TStyledPageControl::SetDefaultTabColor(TColor c) {
  if (defaultTabColor_ == c) return;
  for (TStyledTabSheet* p : pages_)
    if (p->tabColor_ == defaultTabColor_) p->tabColor_ = c;
  defaultTabColor_ = c;
  update();
}

void TStyledPageControl::SetDefaultTabColorTo(TColor c) {
  if (defaultTabColorTo_ == c) return;
  for (TStyledTabSheet* p : pages_)
    if (p->tabColorTo_ == defaultTabColorTo_) p->tabColorTo_ = c;
  defaultTabColorTo_ = c;
  update();
}

void TStyledPageControl::SetActiveColor(TColor c) { SetAndRepaint(activeColor_, c); }
void TStyledPageControl::SetActiveColorTo(TColor c) { SetAndRepaint(activeColorTo_, c); }

void TStyledPageControl::SetTabBorder3D(bool on) {
  if (tabBorder3D_ == on) return;
  tabBorder3D_ = on;
  // Switches the text used for sizing between the full caption and the shown text.
  UpdateAllTabs();
}

void TStyledPageControl::SetTabBorderColor(TColor c) { SetAndRepaint(tabBorderColor_, c); }
void TStyledPageControl::SetTabSheet3D(bool on) { SetAndRepaint(tabSheet3D_, on); }
void TStyledPageControl::SetTabSheetBorderColor(TColor c) {
  SetAndRepaint(tabSheetBorderColor_, c);
}
void TStyledPageControl::SetTabHoverColor(TColor c) { SetAndRepaint(tabHoverColor_, c); }
void TStyledPageControl::SetTabHoverColorTo(TColor c) { SetAndRepaint(tabHoverColorTo_, c); }
void TStyledPageControl::SetTabHoverBorder(TColor c) { SetAndRepaint(tabHoverBorder_, c); }
void TStyledPageControl::SetTabBackGroundColor(TColor c) { SetAndRepaint(tabBackGroundColor_, c); }

void TStyledPageControl::SetTabBackGround(const QImage& image) {
  tabBackGround_ = image;
  update();
}

void TStyledPageControl::SetTabBackGroundActive(const QImage& image) {
  tabBackGroundActive_ = image;
  update();
}

void TStyledPageControl::SetTabMargin(const TTabMargin& m) {
  // Assign bypasses the per-margin notice, so the spacer is recomputed in full.
  tabMargin_.Assign(m);
  SpacerChanged();
}

void TStyledPageControl::SetTabOverlap(TTabOverlapSize v) {
  // The overlap is capped at 15; a request for 20 stores 15.
  SetAndRepaint(tabOverlap_, TTabOverlapSize(std::min<int>(v, 15)));
}

void TStyledPageControl::SetTabSplitLine(bool on) {
  if (tabSplitLine_ == on) return;
  // Only turning the line on with tsDotNet throws; turning it off is always allowed.
  if (on && tabStyle_ == tsDotNet) throw Exception(std::string(kTabSplitLineDotNet));
  tabSplitLine_ = on;
  update();
}

void TStyledPageControl::SetRoundEdges(bool on) { SetAndRepaint(roundEdges_, on); }
void TStyledPageControl::SetTabStyle(TTabStyle s) { SetAndRepaint(tabStyle_, s); }
void TStyledPageControl::SetLowerActive(int v) { SetAndRepaint(lowerActive_, v); }

std::string TStyledPageControl::Version() const {
  // The string is built from four constants, joined with dots.
  constexpr int kMajor = 1, kMinor = 4, kRelease = 0, kBuild = 0;
  return std::to_string(kMajor) + "." + std::to_string(kMinor) + "." + std::to_string(kRelease) +
         "." + std::to_string(kBuild);
}

void TStyledPageControl::SetImages(TImageList* images) {
  if (images_ == images) return;
  images_ = images;
  // The spacer is updated before the tabs are re-sized.
  SpacerChanged();
  UpdateAllTabs();
}

void TStyledPageControl::SetTabPosition(TTabPosition p) {
  if (tabPosition_ == p) return;
  tabPosition_ = p;
  // A new position can change which margin and which image side the spacer uses.
  SpacerChanged();
}

void TStyledPageControl::SetColor(TColor c) { SetAndRepaint(color_, c); }

void TStyledPageControl::SetHotTrack(bool on) {
  if (hotTrack_ == on) return;
  hotTrack_ = on;
  // Turning it off repaints and clears the hot tab.
  if (!on) SetHotTrackTab(-1);
  update();
}

void TStyledPageControl::SetRaggedRight(bool on) {
  if (raggedRight_ == on) return;
  raggedRight_ = on;
  // The layout depends on it, so the tabs are laid out again.
  RelayoutTabs();
}

void TStyledPageControl::SetMultiLine(bool on) {
  if (multiLine_ == on) return;
  multiLine_ = on;
  RelayoutTabs();
}

void TStyledPageControl::SetTabHeight(int h) {
  if (tabHeight_ == h) return;
  tabHeight_ = h;
  RelayoutTabs();
}

void TStyledPageControl::SetTabWidth(int w) {
  if (tabWidth_ == w) return;
  tabWidth_ = w;
  RelayoutTabs();
}

}  // namespace kv::widgets
