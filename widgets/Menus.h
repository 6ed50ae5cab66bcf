// Menus: the framework's menu model over Qt. A main menu (shown by a menu bar) or a popup menu
// holds a tree of items; each item owns a QAction. With owner drawing on, an item that has draw
// and measure handlers is measured and painted by them: the menu widgets measure through a
// proxy style (which only enlarges what the style offers) and paint each such item by calling
// its draw handler on a canvas over an off-screen image of the item (filled with the menu's
// background first), which is then copied into place; an item that opens a submenu then gets
// the submenu arrow at its far side, as the platform adds it. Other items are drawn by the style.
// The frame of a popup window is measured and drawn the same way when the menu has frame
// handlers.
//
// Captions are cp1256 text with '&' marking the access key. Shortcuts are window shortcuts of
// the window that holds the menu. UI thread only.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/Method.h"
#include "platform/Object.h"
#include "platform/VirtualKeys.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Canvas.h"

class QAction;

namespace kv::widgets {

class TImageList;
class TMenu;
class TMenuStyle;

// Draws one item into rect of canvas (the item's own image, so rect starts at (0, 0)).
using TMenuDrawItemEvent =
    TMethod<void(TObject* sender, TCanvas& canvas, const TRect& rect, bool selected)>;
// Enlarges (or leaves) the size offered for one item.
using TMenuMeasureItemEvent =
    TMethod<void(TObject* sender, TCanvas& canvas, int& width, int& height)>;
// Draws the frame of one popup window of a menu in place of the style's. sender is the item
// whose sub-items the window shows (the root item for a popup menu's own window); rect is the
// window's rectangle (from (0, 0)) and inner the part inside the frame, where the items lie.
// Sets drawn when it drew; the style draws the frame otherwise.
using TMenuDrawFrameEvent = TMethod<void(TObject* sender, TCanvas& canvas, const TRect& rect,
                                         const TRect& inner, bool& drawn)>;
// Enlarges (or leaves) the frame width offered for the popup windows of a menu.
using TMenuMeasureFrameEvent = TMethod<void(TObject* sender, int& width)>;

// The text of a shortcut as the menus show it ("Ctrl+S", "Shift+F5", "Del"); empty for none.
std::string ShortCutToText(TShortCut shortCut);
// The QKeySequence of a shortcut (empty for none).
QKeySequence ShortCutToKeySequence(TShortCut shortCut);

class TMenuItem : public TObject {
 public:
  TMenuItem();
  ~TMenuItem() override;
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  // Sub-items, owned by this item.
  int Count() const { return int(items_.size()); }
  // nullptr outside 0..Count()-1.
  TMenuItem* Items(int index) const;
  // Takes ownership; the item leaves its former parent. Returns the item.
  TMenuItem* Add(std::unique_ptr<TMenuItem> item);
  TMenuItem* Insert(int index, std::unique_ptr<TMenuItem> item);
  // Gives the item back to the caller (nullptr when it is not a sub-item of this one).
  std::unique_ptr<TMenuItem> Remove(TMenuItem* item);
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return parent_; }
  // The menu whose tree holds this item (nullptr while detached).
  TMenu* GetParentMenu() const;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The caption as shown. SetCaptionText gives one the code page cannot write (a file's name);
  // Caption() then holds it with '?' for each such character.
  const QString& CaptionText() const { return captionText_; }
  void SetCaptionText(const QString& caption);
  // A caption of "-" makes the item a separator line.
  bool IsLine() const { return caption_ == "-"; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool on);
  bool Default() const { return default_; }
  void SetDefault(bool on);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  // Index into the menu's Images; -1 for none.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  // The item's own picture (used when ImageIndex is -1).
  TBitmap& Bitmap() { return bitmap_; }
  const TBitmap& Bitmap() const { return bitmap_; }
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  TNotifyEvent OnClick;
  TMenuDrawItemEvent OnDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;

  // The item's action; triggering it runs OnClick. Owned by the item.
  QAction* Action() const { return action_; }
  // The popup of the sub-items (nullptr when there are none).
  QMenu* SubMenu() const { return subMenu_; }
  // Runs OnClick (exceptions stop here and are reported).
  void Click();

 private:
  friend class TMenu;
  void Changed();
  void ChildrenChanged();
  void AttachTo(TMenu* menu);

  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // the menu of the tree, set on the root and passed down
  std::vector<std::unique_ptr<TMenuItem>> items_;
  std::string caption_;
  QString captionText_;  // caption_ as shown: what was set, never lossy
  std::string name_;
  TShortCut shortCut_ = scNone;
  bool checked_ = false;
  bool radioItem_ = false;
  bool default_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  int imageIndex_ = -1;
  TBitmap bitmap_;
  intptr_t tag_ = 0;
  QAction* action_;
  QPointer<QMenu> subMenu_;
};

// The common part of the main and the popup menu. window is the window whose shortcuts the
// items become and whose child the menu is (it frees the menu); it may be null in tests.
class TMenu : public QObject, public TObject {
 public:
  explicit TMenu(QWidget* window);
  ~TMenu() override;

  QWidget* Window() const { return window_; }
  TMenuItem* Items() const { return root_.get(); }
  // Images for the items' ImageIndex (not owned; nullptr for none).
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool on);
  // Right-to-left: the bar and the popups lay out from the right and open leftwards.
  bool RightToLeft() const { return rightToLeft_; }
  void SetRightToLeft(bool on);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  virtual bool IsMainMenu() const { return false; }

  // The item whose action this is, in this menu's tree (nullptr for none).
  TMenuItem* ItemOfAction(const QAction* action) const;
  // The item whose sub-items this popup window shows, in this menu's tree (the root item for a
  // popup menu's own window; nullptr for none).
  TMenuItem* ItemOfPopup(const QWidget* popup) const;
  // Repaints the menu's widgets.
  void Redraw();
  // Lays the menu's widgets out again, as when its items change (their sizes and the frame's
  // width are asked anew at the next showing).
  void Relayout();

  // With owner drawing on, the frame of every popup window of the menu is measured and drawn by
  // these when they are set (the menu bar has no frame of its own).
  TMenuDrawFrameEvent OnDrawFrame;
  TMenuMeasureFrameEvent OnMeasureFrame;

 protected:
  friend class TMenuItem;
  friend class TMenuStyle;
  // The top-level widget of the menu (the bar or the popup).
  virtual QWidget* TopWidget() const = 0;
  // Rebuilds the actions of a widget from the sub-items of parent.
  void Fill(QWidget* widget, TMenuItem* parent);
  virtual void ItemsChanged(TMenuItem* parent);
  void ApplyDirection(QWidget* widget);
  QMenu* MakePopup(TMenuItem* parent);

  QPointer<QWidget> window_;
  std::unique_ptr<TMenuItem> root_;
  std::unique_ptr<TMenuStyle> style_;
  TImageList* images_ = nullptr;
  bool ownerDraw_ = false;
  bool rightToLeft_ = false;
  intptr_t tag_ = 0;
};

// The window's main menu, shown by its menu bar (MenuBar(); the caller places it, e.g. with
// QMainWindow::setMenuBar, which takes it over).
class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(QWidget* window);
  ~TMainMenu() override;
  QMenuBar* MenuBar() const { return bar_; }
  bool IsMainMenu() const override { return true; }

 protected:
  QWidget* TopWidget() const override { return bar_; }
  void ItemsChanged(TMenuItem* parent) override;

 private:
  QPointer<QMenuBar> bar_;
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(QWidget* window);
  ~TPopupMenu() override;
  QMenu* Menu() const { return popup_; }
  // Shows the menu with its corner at the screen point (x, y).
  void Popup(int x, int y);

 protected:
  QWidget* TopWidget() const override { return popup_; }
  void ItemsChanged(TMenuItem* parent) override;

 private:
  QPointer<QMenu> popup_;
};

}  // namespace kv::widgets
