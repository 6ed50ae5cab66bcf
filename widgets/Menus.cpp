// The menu model: items and their actions, the menu bar and popup widgets, shortcut texts, and
// the proxy style through which owner-drawn items are measured and painted.
#include "widgets/Menus.h"

#include <QAction>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <functional>

#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"

namespace kv::widgets {

// ---- Shortcut texts ------------------------------------------------------------------------

std::string ShortCutToText(TShortCut shortCut) {
  TVirtualKey key = 0;
  TShiftState shift = ssNone;
  ShortCutToKey(shortCut, key, shift);
  std::string name;
  // Digits and capital letters use their own character code as the key name.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    name = std::string(1, char(key));
  } else if (key >= VK_F1 && key <= VK_F1 + 23) {
    name = "F" + std::to_string(key - VK_F1 + 1);
  } else {
    // Named keys in a table, searched after the digit, letter and F-key ranges.
    struct Named {
      TVirtualKey key;
      const char* name;
    };
    static constexpr Named kNames[] = {
        {VK_BACK, "BkSp"},      {VK_TAB, "Tab"},        {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
        {VK_SPACE, "Space"},    {VK_PRIOR, "PgUp"},     {VK_NEXT, "PgDn"},    {VK_END, "End"},
        {VK_HOME, "Home"},      {VK_LEFT, "Left"},      {VK_UP, "Up"},        {VK_RIGHT, "Right"},
        {VK_DOWN, "Down"},      {VK_INSERT, "Ins"},     {VK_DELETE, "Del"},   {VK_ADD, "Num +"},
        {VK_SUBTRACT, "Num -"}, {VK_MULTIPLY, "Num *"}, {VK_DIVIDE, "Num /"}};
    // Each key appears once, so at most one name matches.
    for (const Named& n : kNames)
      if (n.key == key) name = n.name;
  }
  // An unnamed key gives an empty text whatever its modifiers.
  if (name.empty()) return {};
  std::string text;
  // Modifiers always come out in the order Shift, Ctrl, Alt: Ctrl+Shift+S reads "Shift+Ctrl+S".
  if (shift & ssShift) text += "Shift+";
  if (shift & ssCtrl) text += "Ctrl+";
  if (shift & ssAlt) text += "Alt+";
  return text + name;
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
  const std::string text = ShortCutToText(shortCut);
  if (text.empty()) return {};
  QString portable = QString::fromStdString(text);
  // The short names are rewritten to the names Qt's portable key text parses, and "Num " is
  // dropped, so "Ctrl+Del" becomes "Ctrl+Delete" and "Num +" becomes "+".
  portable.replace(QStringLiteral("BkSp"), QStringLiteral("Backspace"))
      .replace(QStringLiteral("Esc"), QStringLiteral("Escape"))
      .replace(QStringLiteral("Enter"), QStringLiteral("Return"))
      .replace(QStringLiteral("Ins"), QStringLiteral("Insert"))
      .replace(QStringLiteral("Del"), QStringLiteral("Delete"))
      .replace(QStringLiteral("Num "), QStringLiteral(""));
  return QKeySequence(portable, QKeySequence::PortableText);
}

// ---- The proxy style of owner-drawn items --------------------------------------------------

namespace {

// The arrow of an item that opens a submenu: a solid triangle of this many rows (and half as
// many columns, rounded up), its tip this far in from the item's far edge.
constexpr int kSubMenuArrowRows = 7;
constexpr int kSubMenuArrowMargin = 6;

// The platform draws this arrow beside an owner-drawn item after the item's own drawing: at the
// far side, pointing the way the submenu opens (leftwards in a right-to-left menu).
void DrawSubMenuArrow(QImage& image, bool rightToLeft, const QColor& colour) {
  // With 7 rows the arrow is 4 columns wide.
  const int columns = (kSubMenuArrowRows + 1) / 2;
  const int middle = image.height() / 2;
  // The tip is kMubMenuArrowMargin pixels in from the far edge: the left edge in right-to-left,
  // otherwise the right; in a 100-pixel item the tip is at x 93.
  const int tip = rightToLeft ? kSubMenuArrowMargin : image.width() - 1 - kSubMenuArrowMargin;
  QPainter painter(&image);
  // Column back, counted from the tip, is 2*back+1 pixels tall centred on the middle row: 1, 3, 5,
  // 7 rows, so the triangle widens away from the tip.
  for (int back = 0; back < columns; ++back)
    painter.fillRect(rightToLeft ? tip + back : tip - back, middle - back, 1, 2 * back + 1, colour);
}

}  // namespace

// Style installed on every menu widget; for owner-drawn menus it routes item sizes, frame widths
// and drawing to the items' and menu's handlers, and falls back to the base style otherwise.
class TMenuStyle : public QProxyStyle {
 public:
  explicit TMenuStyle(TMenu* menu) : menu_(menu) {}

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    // The base size is worked out first; handlers start from it and can only enlarge it.
    const QSize offered = QProxyStyle::sizeFromContents(type, option, size, widget);
    if ((type != CT_MenuItem && type != CT_MenuBarItem) || !menu_->OwnerDraw()) return offered;
    const auto* opt = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    TMenuItem* item = opt ? menu_->ItemOfAction(ActionForSize(widget, *opt)) : nullptr;
    if (!item || !item->OnMeasureItem) return offered;
    // A one-pixel image gives the handler a canvas to measure text with; nothing drawn on it is
    // used.
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(scratch);
    int width = offered.width(), height = offered.height();
    GuardEvent([&] { item->OnMeasureItem(item, canvas, width, height); });
    // A handler that returns smaller values gets the base size back.
    return {std::max(width, offered.width()), std::max(height, offered.height())};
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int offered = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric != PM_MenuPanelWidth || !menu_->OwnerDraw() || !menu_->OnMeasureFrame)
      return offered;
    // The frame width is asked per popup widget; a widget that is no item's popup keeps the base
    // width.
    TMenuItem* item = menu_->ItemOfPopup(widget);
    if (!item) return offered;
    int width = offered;
    GuardEvent([&] { menu_->OnMeasureFrame(item, width); });
    // Like item sizes, the frame can only grow.
    return std::max(width, offered);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameMenu && menu_->OwnerDraw() && menu_->OnDrawFrame) {
      if (TMenuItem* item = menu_->ItemOfPopup(widget)) {
        // Goes through this style's pixelMetric, so the inner rectangle uses the owner-measured
        // frame width.
        const int width = pixelMetric(PM_MenuPanelWidth, nullptr, widget);
        const TRect r = FromQRect(option->rect);
        const TRect inner = Rect(r.Left + width, r.Top + width, r.Right - width, r.Bottom - width);
        // The handler sets drawn to take over the frame; left false, the base style draws it.
        bool drawn = false;
        {
          TCanvas canvas(*painter);
          GuardEvent([&] { menu_->OnDrawFrame(item, canvas, r, inner, drawn); });
        }
        if (drawn) return;
      }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if ((element == CE_MenuItem || element == CE_MenuBarItem) && menu_->OwnerDraw()) {
      QAction* action = nullptr;
      // The style option does not name its action, so it is found at the centre of the item's
      // rectangle.
      const QPoint centre = option->rect.center();
      if (const auto* m = qobject_cast<const QMenu*>(widget))
        action = m->actionAt(centre);
      else if (const auto* bar = qobject_cast<const QMenuBar*>(widget))
        action = bar->actionAt(centre);
      TMenuItem* item = menu_->ItemOfAction(action);
      if (item && item->OnDrawItem && !option->rect.isEmpty()) {
        // The handler draws on an offscreen image filled with the menu background, which is then
        // copied to the item's place.
        QImage image(option->rect.size(), QImage::Format_RGB32);
        image.fill(option->palette.color(QPalette::Window));
        {
          TCanvas canvas(image);
          const bool selected = option->state & State_Selected;
          const TRect r = Rect(0, 0, image.width(), image.height());
          GuardEvent([&] { item->OnDrawItem(item, canvas, r, selected); });
        }
        const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // A submenu item gets the arrow drawn over the handler's image, in the window-text colour
        // of the enabled or disabled palette group.
        if (element == CE_MenuItem && menuItem &&
            menuItem->menuItemType == QStyleOptionMenuItem::SubMenu) {
          const QPalette::ColorGroup group =
              option->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
          DrawSubMenuArrow(image, option->direction == Qt::RightToLeft,
                           option->palette.color(group, QPalette::WindowText));
        }
        painter->drawImage(option->rect.topLeft(), image);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  // The style's size request does not name its action: find the visible action whose text it
  // carries, in order, so that equal captions are told apart by their place.
  QAction* ActionForSize(const QWidget* widget, const QStyleOptionMenuItem& opt) const {
    if (!widget) return nullptr;
    const QList<QAction*> actions = widget->actions();
    // The text before the first tab; the part after it is the shortcut column.
    const QString text = opt.text.section(u'\t', 0, 0);
    // Separators have no text and match by type only.
    const bool separator = opt.menuItemType == QStyleOptionMenuItem::Separator;
    // A per-widget cursor remembers where the last match was: with two actions both named "Open",
    // the first request finds index 0 and moves the cursor to 1, so the next finds index 1.
    int& cursor = cursors_[widget];
    const int n = int(actions.size());
    // The search wraps from the cursor round the whole list; with no actions the loop never runs
    // and no division by zero occurs.
    for (int k = 0; k < n; ++k) {
      const int i = (cursor + k) % n;
      QAction* a = actions[i];
      if (!a->isVisible() || a->isSeparator() != separator) continue;
      if (!separator && a->text() != text) continue;
      // The next search starts just after the match.
      cursor = (i + 1) % n;
      return a;
    }
    return nullptr;
  }

  TMenu* menu_;
  // Mutable because the style's overrides are const; keyed by the widget pointer.
  mutable QHash<const QWidget*, int> cursors_;
};

// ---- TMenuItem -----------------------------------------------------------------------------

TMenuItem::TMenuItem() : action_(new QAction()) {
  // The action carries a pointer back to its item; ItemOfAction reads it back.
  action_->setData(QVariant::fromValue(static_cast<void*>(this)));
  // The shortcut works whenever the window holding the action is active, not only while the menu
  // is open.
  action_->setShortcutContext(Qt::WindowShortcut);
  // The connection is owned by the action, so it ends when the action is deleted.
  QObject::connect(action_, &QAction::triggered, action_, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
  // Children go first, each deleting its own actions and popups, before this item's popup and
  // action.
  items_.clear();
  delete subMenu_.data();
  delete action_;
}

TMenuItem* TMenuItem::Items(int index) const {
  // An out-of-range index gives null rather than throwing.
  return index >= 0 && index < Count() ? items_[std::size_t(index)].get() : nullptr;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[std::size_t(i)].get() == item) return i;
  return -1;
}

TMenuItem* TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
  return Insert(Count(), std::move(item));
}

TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
  if (!item) return nullptr;
  TMenuItem* raw = item.get();
  // Out-of-range positions are pinned to the ends: -5 inserts first, 99 inserts last.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(item));
  raw->parent_ = this;
  // The whole new subtree takes this item's menu, so its shortcuts are added to the menu's window.
  raw->AttachTo(menu_);
  ChildrenChanged();
  return raw;
}

std::unique_ptr<TMenuItem> TMenuItem::Remove(TMenuItem* item) {
  const int i = IndexOf(item);
  if (i < 0) return nullptr;
  // Ownership goes back to the caller; a pointer that is not a direct child gives null and changes
  // nothing.
  std::unique_ptr<TMenuItem> out = std::move(items_[std::size_t(i)]);
  items_.erase(items_.begin() + i);
  out->parent_ = nullptr;
  // The removed subtree no longer belongs to a menu, so its changes stop redrawing the menu.
  out->AttachTo(nullptr);
  ChildrenChanged();
  return out;
}

TMenu* TMenuItem::GetParentMenu() const { return menu_; }

void TMenuItem::AttachTo(TMenu* menu) {
  menu_ = menu;
  // Shortcut actions are put on the window itself so they fire without the menu being open; items
  // without a shortcut are reached only through the menu.
  if (menu && menu->Window() && shortCut_ != scNone) menu->Window()->addAction(action_);
  for (auto& child : items_) child->AttachTo(menu);
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  // Both caption forms are kept in step: the cp1256 string for callers and the QString for the
  // action.
  captionText_ = ToQString(caption);
  Changed();
}
void TMenuItem::SetCaptionText(const QString& caption) {
  caption_ = FromQString(caption);
  captionText_ = caption;
  Changed();
}
void TMenuItem::SetShortCut(TShortCut shortCut) {
  shortCut_ = shortCut;
  // A shortcut set while attached is added to the window at once.
  if (menu_ && menu_->Window() && shortCut != scNone) menu_->Window()->addAction(action_);
  Changed();
}
void TMenuItem::SetChecked(bool on) {
  checked_ = on;
  Changed();
}
void TMenuItem::SetRadioItem(bool on) {
  radioItem_ = on;
  Changed();
}
void TMenuItem::SetDefault(bool on) {
  default_ = on;
  Changed();
}
void TMenuItem::SetEnabled(bool on) {
  enabled_ = on;
  Changed();
}
void TMenuItem::SetVisible(bool on) {
  visible_ = on;
  Changed();
}
void TMenuItem::SetImageIndex(int index) {
  imageIndex_ = index;
  Changed();
}

void TMenuItem::Changed() {
  action_->setText(captionText_);
  action_->setSeparator(IsLine());
  action_->setShortcut(ShortCutToKeySequence(shortCut_));
  // Checkable when checked or a radio item, so a radio item shows its check space even when
  // unchecked.
  action_->setCheckable(checked_ || radioItem_);
  action_->setChecked(checked_);
  action_->setEnabled(enabled_);
  action_->setVisible(visible_);
  QFont f = action_->font();
  // The default item is shown bold.
  f.setBold(default_);
  action_->setFont(f);
  // An item not yet attached to a menu only updates its action.
  if (menu_) menu_->Redraw();
}

void TMenuItem::ChildrenChanged() {
  // Structure changes rebuild the widgets, which detached items skip.
  if (menu_) menu_->ItemsChanged(this);
}

void TMenuItem::Click() {
  // Clicks come from a Qt signal, so a throwing handler must not escape into the event loop.
  GuardEvent([&] { OnClick(this); });
}

// ---- TMenu ---------------------------------------------------------------------------------

TMenu::TMenu(QWidget* window)
    : QObject(window),
      window_(window),
      root_(std::make_unique<TMenuItem>()),
      style_(std::make_unique<TMenuStyle>(this)) {
  // The root item is never shown itself; its children are the menu's top level.
  root_->menu_ = this;
}

TMenu::~TMenu() {
  // The items' actions go before the style the widgets still point at.
  root_.reset();
}

void TMenu::SetImages(TImageList* images) {
  // Only a redraw; sizes are not asked again.
  images_ = images;
  Redraw();
}

void TMenu::SetOwnerDraw(bool on) {
  if (ownerDraw_ == on) return;
  ownerDraw_ = on;
  // Sizes are asked again only when the actions change: rebuild them.
  ItemsChanged(root_.get());
}

void TMenu::SetRightToLeft(bool on) {
  if (rightToLeft_ == on) return;
  rightToLeft_ = on;
  // Rebuilding reapplies the direction to every widget through Fill.
  ItemsChanged(root_.get());
}

TMenuItem* TMenu::ItemOfAction(const QAction* action) const {
  if (!action) return nullptr;
  auto* item = static_cast<TMenuItem*>(action->data().value<void*>());
  // Three checks: the action carries an item pointer, that item belongs to this menu, and its
  // action is this one, so actions of another menu or with foreign data give null.
  return item && item->menu_ == this && item->action_ == action ? item : nullptr;
}

TMenuItem* TMenu::ItemOfPopup(const QWidget* popup) const {
  if (!popup) return nullptr;
  // A popup menu's own top widget stands for the root item; a menu bar is not matched here.
  if (!IsMainMenu() && popup == TopWidget()) return root_.get();
  // Depth-first search for the item whose submenu is this popup.
  std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* item) -> TMenuItem* {
    if (item->subMenu_ && item->subMenu_ == popup) return item;
    for (const auto& child : item->items_)
      if (TMenuItem* found = find(child.get())) return found;
    return nullptr;
  };
  return find(root_.get());
}

void TMenu::Relayout() { ItemsChanged(root_.get()); }

// Only the top widget is repainted and asked to lay out again.
void TMenu::Redraw() {
  if (QWidget* w = TopWidget()) {
    w->update();
    // Geometry depends on the items: let the widget lay them out again.
    w->updateGeometry();
  }
}

void TMenu::ApplyDirection(QWidget* widget) {
  widget->setLayoutDirection(rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight);
  // Every widget built by the menu uses the shared style, so owner drawing reaches all levels.
  widget->setStyle(style_.get());
}

QMenu* TMenu::MakePopup(TMenuItem* parent) {
  // Popups are children of the top widget and are deleted with it.
  auto* popup = new QMenu(TopWidget());
  ApplyDirection(popup);
  Fill(popup, parent);
  return popup;
}

void TMenu::Fill(QWidget* widget, TMenuItem* parent) {
  if (!widget) return;
  // The widget's actions are all removed and added again in item order, so its contents always
  // match the children list exactly.
  for (QAction* a : widget->actions()) widget->removeAction(a);
  for (const auto& child : parent->items_) {
    TMenuItem* item = child.get();
    // An item with children gets a popup, created the first time and refilled after.
    if (item->Count() > 0) {
      if (!item->subMenu_)
        item->subMenu_ = MakePopup(item);
      else
        Fill(item->subMenu_, item);
      item->action_->setMenu(item->subMenu_);
    } else if (item->subMenu_) {
      // An item that lost its last child has its popup detached and deleted, turning it back into
      // a plain item.
      item->action_->setMenu(nullptr);
      delete item->subMenu_.data();
    }
    widget->addAction(item->action_);
  }
  // Applied after filling so any newly built popup has the direction and style too.
  ApplyDirection(widget);
}

void TMenu::ItemsChanged(TMenuItem* parent) {
  // The root fills the top widget; an item with a popup refills that popup; a leaf that just
  // gained a child sends the rebuild to its parent, whose Fill creates the new popup.
  if (parent == root_.get())
    Fill(TopWidget(), parent);
  else if (parent->subMenu_)
    Fill(parent->subMenu_, parent);
  else if (parent->parent_)
    ItemsChanged(parent->parent_);  // the parent gains its first sub-item: it needs a popup
  // Redraws after every rebuild, including the recursive ones.
  Redraw();
}

TMainMenu::TMainMenu(QWidget* window) : TMenu(window), bar_(new QMenuBar(window)) {
  // The bar is a child of the window, not of this menu.
  ApplyDirection(bar_);
}

TMainMenu::~TMainMenu() {
  root_.reset();
  // The bar can outlive this menu, so it is given back its default style before style_ is
  // destroyed with the base.
  if (bar_ && bar_->style() == style_.get()) bar_->setStyle(nullptr);
}

void TMainMenu::ItemsChanged(TMenuItem* parent) { TMenu::ItemsChanged(parent); }

TPopupMenu::TPopupMenu(QWidget* window) : TMenu(window), popup_(new QMenu(window)) {
  ApplyDirection(popup_);
}

TPopupMenu::~TPopupMenu() {
  root_.reset();
  // Items go first, then the popup; a popup already deleted with the window reads as null.
  delete popup_.data();
}

void TPopupMenu::ItemsChanged(TMenuItem* parent) { TMenu::ItemsChanged(parent); }

void TPopupMenu::Popup(int x, int y) {
  // The position is in screen coordinates, as QMenu::popup takes it; a popup already deleted shows
  // nothing.
  if (popup_) popup_->popup(QPoint(x, y));
}

}  // namespace kv::widgets
