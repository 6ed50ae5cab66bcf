// The menu painter: properties, effective colours, styling and unstyling of menus and
// controls, measuring and drawing an item. The border painter is in StyledMenuBorder.cpp.
#include "widgets/StyledMenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"
#include "widgets/ImageList.h"

namespace kv::widgets {

namespace {

// The platform widens the items of a window's main menu by this much.
constexpr int kMainMenuExtra = 8;
// The height MeasureItem gives a separator item; every other item replaces it with a height worked
// out from its text or image.
constexpr int kSeparatorHeight = 4;
// The flat frame of a popup window: a one-pixel outline and, at the right and bottom, a shadow
// two pixels wide outside it.
constexpr int kFlatShadow = 2;
// One outline pixel plus the two-pixel shadow, so 1 + 2 = 3. MeasureMenuFrame raises a popup's
// frame width to at least this.
constexpr int kFlatFrameWidth = 1 + kFlatShadow;

int Channel(double v) { return std::clamp(int(std::nearbyint(v)), 0, 255); }

// The painter's starting font comes from the application's font for QMenu widgets. Its height is
// stored negative: the pixel size when the font has one, otherwise the point size converted at 96
// per 72 (9 pt gives -12).
TFont SystemMenuFont() {
  const QFont q = QApplication::font("QMenu");
  TFont f;
  f.Name = q.family().toStdString();
  f.Height = q.pixelSize() > 0 ? -q.pixelSize() : -int(std::lround(q.pointSizeF() * 96 / 72));
  f.Color = clMenuText;
  return f;
}

// The image an item shows: its image-list picture or its own bitmap; null for none.
QImage ItemImage(const TMenuItem& item) {
  // An image index other than -1 takes precedence over the item's bitmap. With such an index but
  // no menu or no image list, the result is a null image rather than the bitmap.
  TMenu* menu = item.GetParentMenu();
  if (item.ImageIndex() != -1) {
    TImageList* images = menu ? menu->Images() : nullptr;
    return images ? images->Image(item.ImageIndex()) : QImage();
  }
  if (item.Bitmap().Width() > 0) {
    // The bitmap is converted to ARGB32 so that its pixels can be read and written as QRgb values
    // below.
    QImage image = item.Bitmap().Image().convertToFormat(QImage::Format_ARGB32);
    // Keying runs when the bitmap is marked transparent, or when its source image carries no alpha
    // channel.
    if (item.Bitmap().Transparent() || !item.Bitmap().Image().hasAlphaChannel()) {
      // A bitmap without alpha is transparent where it has its bottom-left colour.
      const QRgb key = image.pixel(0, image.height() - 1) | 0xFF000000u;
      for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
          if ((line[x] | 0xFF000000u) == key) line[x] = 0;
      }
    }
    return image;
  }
  return {};
}

// Every descendant QObject of the window that is a TMenu, at any depth. StyleAll and RedrawMenuBar
// walk this list.
std::vector<TMenu*> MenusOf(QWidget* window) {
  std::vector<TMenu*> menus;
  for (QObject* o : window->findChildren<QObject*>())
    if (auto* menu = dynamic_cast<TMenu*>(o)) menus.push_back(menu);
  return menus;
}

// True only for items that hang directly under a main menu's root item, that is, entries on the
// menu bar itself. Items in their drop-downs give false, as do items of popup menus.
bool TopLevel(const TMenuItem& item) {
  const TMenu* menu = item.GetParentMenu();
  return menu && menu->IsMainMenu() && item.Parent() == menu->Items();
}

// Each opaque pixel mapped through f.
template <typename F>
QImage MapPixels(const QImage& source, F f) {
  // The image is converted to ARGB32 first. Pixels with zero alpha are left untouched by f.
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) != 0) line[x] = f(line[x]);
  }
  return image;
}

// Applies Lighten to the pixel's RGB channels and keeps its alpha.
QRgb LightenRgb(QRgb p, int percent) {
  const TColor c = Lighten(RGB(qRed(p), qGreen(p), qBlue(p)), percent);
  return qRgba(GetRValue(c), GetGValue(c), GetBValue(c), qAlpha(p));
}

}  // namespace

// Moves each channel toward 255 by percent of the remaining distance, with percent clamped to
// 0..100. For example, channel 100 at 50% gives 100 + 155 × 0.5 = 177.5, which rounds to 178. The
// colour passes through ColorToRGB first so that its channels can be read.
TColor Lighten(TColor color, int percent) {
  const TColor c = ColorToRGB(color);
  const double p = std::min(std::max(percent, 0), 100) / 100.0;
  auto up = [p](int ch) { return Channel(ch + (255 - ch) * p); };
  return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

// Unlike Lighten, amount is subtracted from each channel as a plain value, not a percentage, and
// clamped at 0. For example, 200 with 90 gives 110, and 50 with 90 gives 0.
TColor Darken(TColor color, int amount) {
  const TColor c = ColorToRGB(color);
  auto down = [amount](int ch) { return std::clamp(ch - amount, 0, 255); };
  return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

// Reads the control's dynamic property "Tag". A null control, or one without the property, gives
// 0.
intptr_t ControlTag(const QObject* control) {
  return control ? intptr_t(control->property("Tag").toLongLong()) : 0;
}

// Does nothing for a null control.
void SetControlTag(QObject* control, intptr_t tag) {
  if (control) control->setProperty("Tag", qlonglong(tag));
}

// ---- Properties ----------------------------------------------------------------------------

TStyledMenu::TStyledMenu(QWidget* window) : QObject(window), window_(window) {
  // The selected-item text colour starts as the system font's colour.
  font_ = SystemMenuFont();
  selectFontColor_ = font_.Color;
}

TStyledMenu::~TStyledMenu() {
  // The window may be freeing its children now: reach only what this painter styled and what
  // still lives, not the window's half-destroyed tree.
  for (const QPointer<TMenu>& menu : styledMenus_)
    if (menu) StyleMenu(menu, false);
  // Painters still attached go now, taking their filters with them.
  for (TControlSubClass* sub : std::vector<TControlSubClass*>(subClasses_)) delete sub;
}

// Only the main menus are redrawn here.
void TStyledMenu::SetFont(const TFont& f) {
  font_ = f;
  RedrawMenuBar();
}

void TStyledMenu::SetMenuBarColor(TColor c) {
  menuBarColor_ = c;
  RedrawMenuBar();
}

// An unchanged value returns early, so no popup is relaid out for nothing.
void TStyledMenu::SetFlatMenu(bool on) {
  if (flatMenu_ == on) return;
  flatMenu_ = on;
  // The frame's width is part of a popup window's layout, which its widget keeps until the
  // items change.
  if (active_)
    for (const QPointer<TMenu>& menu : styledMenus_)
      if (menu) menu->Relayout();
}

void TStyledMenu::SetUseSystemColors(bool on) {
  useSystemColors_ = on;
  RedrawMenuBar();
}

// While active, everything is unstyled under the old set and styled again under the new one.
void TStyledMenu::ChangeSet(std::uint16_t& set, std::uint16_t value) {
  // set is a reference to one of the two set fields, so the write lands between the unstyling and
  // styling passes.
  if (active_) StyleAll(false);
  set = value;
  if (active_) StyleAll(true);
}

// Both sets are stored as 16-bit bit masks that StyleMenu and StyleControl test with &.
void TStyledMenu::SetXPContainers(TXPContainers set) { ChangeSet(xpContainers_, set); }
void TStyledMenu::SetXPControls(TXPControls set) { ChangeSet(xpControls_, set); }

// The early return keeps a repeated SetActive(true) from running a second styling pass.
void TStyledMenu::SetActive(bool on) {
  if (active_ == on) return;
  active_ = on;
  // Switching off, attached border painters detach themselves at their control's next event.
  StyleAll(on);
  RedrawMenuBar();
}

// An explicit screenDepth_ above 0 wins. Otherwise the primary screen's depth is used, or 24 when
// there is no screen. Colors treats 16 or more as high colour.
int TStyledMenu::ScreenDepth() const {
  if (screenDepth_ > 0) return screenDepth_;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : 24;
}

// Styles everything once loading has finished, but only if the painter is already active.
void TStyledMenu::Loaded() {
  if (active_) StyleAll(true);
}

// Only works while the painter is active and auto-detection is on.
void TStyledMenu::ComponentInserted(QObject* component) {
  if (!active_ || !autoDetect_ || !component) return;
  // Menus and controls only: a new item is styled when its parent item is next drawn.
  if (auto* menu = dynamic_cast<TMenu*>(component))
    StyleMenu(menu, true);
  else if (component->isWidgetType())
    StyleControl(static_cast<QWidget*>(component), true);
}

// ---- Styling -------------------------------------------------------------------------------

void TStyledMenu::StyleAll(bool style) {
  // Menus are handled first, then every descendant widget of the window at any depth.
  if (!window_) return;
  for (TMenu* menu : MenusOf(window_)) StyleMenu(menu, style);
  for (QWidget* w : window_->findChildren<QWidget*>()) StyleControl(w, style);
}

// A menu tagged kNoStyleTag is skipped both ways. Styling needs the menu kind's bit in
// xpControls_, but unstyling does not, so a menu whose bit was removed can still be unstyled.
void TStyledMenu::StyleMenu(TMenu* menu, bool style) {
  if (!menu || menu->Tag() == kNoStyleTag) return;
  const TXPControl kind = menu->IsMainMenu() ? xcMainMenu : xcPopupMenu;
  if (style && !(xpControls_ & XPBit(kind))) return;
  menu->SetOwnerDraw(style);
  // Removing the menu before re-adding it keeps styledMenus_ free of duplicates, so the destructor
  // and SetFlatMenu reach each menu once.
  styledMenus_.erase(std::remove(styledMenus_.begin(), styledMenus_.end(), menu),
                     styledMenus_.end());
  if (style) styledMenus_.emplace_back(menu);
  // The popup windows' frames, under the same rule as the items' handlers.
  const TMenuDrawFrameEvent drawFrame = DrawFrameHandler();
  const TMenuMeasureFrameEvent measureFrame = MeasureFrameHandler();
  if (style) {
    // Frame handlers are installed when the slot is empty or overriding is on. On unstyling, they
    // are cleared only if they are still the painter's own, so a handler set by someone else
    // survives.
    if (!menu->OnDrawFrame || overrideOwnerDraw_) menu->OnDrawFrame = drawFrame;
    if (!menu->OnMeasureFrame || overrideOwnerDraw_) menu->OnMeasureFrame = measureFrame;
  } else {
    if (menu->OnDrawFrame == drawFrame) menu->OnDrawFrame = nullptr;
    if (menu->OnMeasureFrame == measureFrame) menu->OnMeasureFrame = nullptr;
  }
  // The walk starts at the root item's children; StyleItem recurses from there.
  TMenuItem* root = menu->Items();
  for (int i = 0; i < root->Count(); ++i) StyleItem(root->Items(i), style);
  menu->Redraw();
}

// Recurses through the whole item tree.
void TStyledMenu::StyleItem(TMenuItem* item, bool style) {
  if (!item) return;
  if (item->Tag() != kNoStyleTag) {
    const TMenuDrawItemEvent draw = DrawHandler();
    const TMenuMeasureItemEvent measure = MeasureHandler();
    if (style) {
      // An item's own handler stays unless the painter is told to override it.
      if (!item->OnDrawItem || (overrideOwnerDraw_ && !(item->OnDrawItem == draw)))
        item->OnDrawItem = draw;
      // As with drawing: a foreign handler is replaced only when overriding is on, and comparing
      // against measure avoids reassigning the painter's own handler.
      if (!item->OnMeasureItem || (overrideOwnerDraw_ && !(item->OnMeasureItem == measure)))
        item->OnMeasureItem = measure;
    } else {
      if (item->OnDrawItem == draw) item->OnDrawItem = nullptr;
      if (item->OnMeasureItem == measure) item->OnMeasureItem = nullptr;
    }
  }
  // Children are visited whatever their parent's tag, so kNoStyleTag opts out one item only, not
  // its submenu.
  for (int i = 0; i < item->Count(); ++i) StyleItem(item->Items(i), style);
}

void TStyledMenu::StyleControl(QWidget* control, bool style) {
  TControlSubClass* existing = SubClassOf(control);
  if (!style) {
    if (!existing) return;
    if (active_)
      existing->Detach();  // the sets changed: this control may no longer qualify
    else
      control->update();  // detaches at the control's next event
    return;
  }
  // Controls that already have a painter, or whose kinds share no bit with xpControls_, are left
  // alone.
  if (existing || !(TControlSubClass::KindsOf(control) & xpControls_)) return;
  QWidget* parent = control->parentWidget();
  // The direct parent widget must be a container kind enabled in xpContainers_. A control without
  // a parent is never styled.
  if (!parent || !(TControlSubClass::ContainerKindsOf(parent) & xpContainers_)) return;
  // kNoStyleTag on either the control or its parent opts the control out.
  if (ControlTag(control) == kNoStyleTag || ControlTag(parent) == kNoStyleTag) return;
  // The painter holds each subclass object in subClasses_. The destructor deletes those still
  // listed, and Forget drops an entry without deleting it.
  subClasses_.push_back(new TControlSubClass(this, control));
  // Repaints the control so that its new painter takes effect at once.
  control->update();
}

// A linear search, so at most one subclass object is expected per control.
TControlSubClass* TStyledMenu::SubClassOf(const QWidget* control) const {
  for (TControlSubClass* sub : subClasses_)
    if (sub->Control() == control) return sub;
  return nullptr;
}

// Removes every entry equal to sub but does not free it.
void TStyledMenu::Forget(TControlSubClass* sub) {
  subClasses_.erase(std::remove(subClasses_.begin(), subClasses_.end(), sub), subClasses_.end());
}

void TStyledMenu::RedrawMenuBar() {
  if (!window_) return;
  for (TMenu* menu : MenusOf(window_))
    if (menu->IsMainMenu()) menu->Redraw();
}

// ---- Colours -------------------------------------------------------------------------------

TStyledMenuColors TStyledMenu::Colors() const {
  // Builds the palette from the painter's settings. highColor, meaning 16 bits per pixel or more,
  // selects between blended colours and fixed ones.
  TStyledMenuColors k;
  k.highColor = ScreenDepth() >= 16;
  k.background = color_;
  k.iconBackground = iconBackColor_;
  if (k.highColor) {
    // The dim option derives three fills from the select colour: 68% lighter for a selected item,
    // 80% for a checked one and 50% for a checked selected one.
    if (useDimColor_) {
      k.selectFill = Lighten(selectColor_, 68);
      k.checkedFill = Lighten(selectColor_, 80);
      k.checkedSelectedFill = Lighten(selectColor_, 50);
    } else {
      k.selectFill = k.checkedFill = k.checkedSelectedFill = selectColor_;
    }
    // Both shadows come from the button face. shadow1 is darker by 90 and shadow2 by 76;
    // DrawMenuFrame paints shadow1 next to the window.
    k.shadow1 = Darken(clBtnFace, 90);
    k.shadow2 = Darken(clBtnFace, 76);
  } else {
    // Below 16 bits, fixed colours are used that render without blending.
    k.selectFill = selectColor_;
    k.checkedFill = clWhite;
    k.checkedSelectedFill = clSilver;
    k.shadow1 = k.shadow2 = clBtnShadow;
  }
  k.selectBorder = selectBorderColor_;
  k.selectedText = selectFontColor_;
  k.menuBar = menuBarColor_;
  k.disabled = disabledColor_;
  k.checkOutline = checkedColor_;
  k.separator = separatorColor_;
  // System colours replace almost every custom colour, and the selected text follows the font's
  // colour.
  if (useSystemColors_) {
    k.selectedText = font_.Color;
    if (k.highColor) {
      k.background = Lighten(clBtnFace, 86);
      k.iconBackground = Lighten(clBtnFace, 16);
      k.selectFill = Lighten(clHighlight, 68);
      k.selectBorder = clHighlight;
      k.menuBar = clBtnFace;
      k.disabled = Lighten(clBtnShadow, 10);
      k.separator = Lighten(clBtnShadow, 25);
      k.checkOutline = clHighlight;
      k.checkedFill = Lighten(clHighlight, 80);
      k.checkedSelectedFill = Lighten(clHighlight, 50);
    } else {
      k.background = clWhite;
      k.iconBackground = clBtnFace;
      k.selectFill = clWhite;
      k.selectBorder = clHighlight;
      k.menuBar = clBtnFace;
      k.disabled = clBtnShadow;
      k.checkOutline = clHighlight;
      k.separator = clBtnShadow;
      k.checkedFill = k.checkedSelectedFill = clWhite;
    }
  }
  return k;
}

// ---- Measuring -----------------------------------------------------------------------------

void TStyledMenu::MeasureItem(TObject* sender, TCanvas& canvas, int& width, int& height) {
  // width and height are in-out values that are only ever raised, through std::max.
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!active_ || !item) return;
  const bool separator = item->IsLine();
  QString text = separator ? QString() : item->CaptionText();
  const QString shortCut = QString::fromStdString(ShortCutToText(item->ShortCut())).trimmed();
  // "WWW" is added after the shortcut as room between the caption and the right-aligned shortcut.
  if (!separator && !shortCut.isEmpty()) text += shortCut + QStringLiteral("WWW");
  canvas.Font = font_;
  // 5 pixels of padding are added.
  int w = canvas.TextWidth(text) + 5;
  // The width of one '&' is taken off when the text contains one, since the accelerator marker is
  // not drawn. Only one is subtracted, however many there are.
  if (text.contains(u'&')) w -= canvas.TextWidth(QStringLiteral("&"));
  const QImage image = ItemImage(*item);
  const int imageWidth = image.isNull() ? 0 : image.width();
  const int imageHeight = image.isNull() ? 0 : image.height();
  // Items on the menu bar itself have no icon column; every other item reserves one.
  w += TopLevel(*item) ? imageWidth : std::max(imageWidth, iconWidth_);
  // Menu-bar items get kMainMenuExtra more, matching the platform's widening.
  if (TopLevel(*item)) w += kMainMenuExtra;
  int h = kSeparatorHeight;
  if (!separator) {
    const int th = canvas.TextHeight(text.isEmpty() ? QStringLiteral("W") : text);
    // The height is the text height plus 75% of it, or the image height plus 6, whichever is
    // larger. For example, th = 13 gives 13 + 10 = 23, and a 16-pixel image gives 22, so the
    // result is 23.
    h = std::max(th + int(std::nearbyint(0.75 * th)), imageHeight + 6);
  }
  width = std::max(width, w);
  height = std::max(height, h);
}

// ---- Drawing -------------------------------------------------------------------------------

const QImage& TStyledMenu::GradientStrip(int width, bool rtl) {
  // The strip is rebuilt only when its width, direction, icon background or icon width differs
  // from the cached one. Its image is at least one pixel wide even for width 0.
  GradientCache& g = gradientCache_;
  if (g.strip.width() == width && g.rtl == rtl && g.iconBackground == colors_.iconBackground &&
      g.iconWidth == iconWidth_)
    return g.strip;
  g.strip = QImage(std::max(width, 1), 1, QImage::Format_RGB32);
  g.rtl = rtl;
  g.iconBackground = colors_.iconBackground;
  g.iconWidth = iconWidth_;
  // p is the lightening percent. Pixel i uses p before the step, and the step is 3 inside the icon
  // column plus 5 pixels and 1 after, capped at 96. With iconWidth_ 24, pixel 0 is unlightened,
  // pixel 29 is 87% and pixel 38 onward is 96%.
  int p = 0;
  for (int i = 0; i < width; ++i) {
    // In right-to-left menus the strip is mirrored, so the unlightened end lies at the right.
    const int x = rtl ? width - 1 - i : i;
    const TColor c = Lighten(colors_.iconBackground, p);
    g.strip.setPixel(x, 0, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    p = std::min(p + (i < iconWidth_ + 5 ? 3 : 1), 96);
  }
  return g.strip;
}

void TStyledMenu::DrawImage(TCanvas& canvas, const QImage& image, int x, int y, bool selected,
                            bool enabled, bool checked) {
  const TStyledMenuColors& k = colors_;
  if (!enabled) {
    // A disabled image becomes grey: the channel average plus grayLevel_, capped at 240, then
    // lightened 40%. For example, (90 + 120 + 150) / 3 = 120, plus 10 gives 130, and 130 + 125 ×
    // 0.4 gives 180.
    const int gray = grayLevel_;
    const QImage grey = MapPixels(image, [gray](QRgb p) {
      const int g = std::min((qRed(p) + qGreen(p) + qBlue(p)) / 3 + gray, 240);
      return LightenRgb(qRgba(g, g, g, qAlpha(p)), 40);
    });
    canvas.Draw(x, y, grey);
    return;
  }
  if (selected && !checked) {
    // The shade is a silhouette of the image in the select fill darkened by 50, with the image's
    // alpha kept.
    const TColor shadow = Darken(k.selectFill, 50);
    const QImage shade = MapPixels(image, [shadow](QRgb p) {
      return qRgba(GetRValue(shadow), GetGValue(shadow), GetBValue(shadow), qAlpha(p));
    });
    canvas.Draw(x + 1, y + 1, shade);  // 2 right and 2 down of the raised image
    canvas.Draw(x - 1, y - 1, image);
    return;
  }
  // An idle image in high colour is lightened by dimLevel_. A checked image, or any image below 16
  // bits, is drawn unchanged.
  if (!selected && !checked && k.highColor) {
    const int dim = dimLevel_;
    canvas.Draw(x, y, MapPixels(image, [dim](QRgb p) { return LightenRgb(p, dim); }));
    return;
  }
  canvas.Draw(x, y, image);
}

void TStyledMenu::FillItemBackground(TCanvas& canvas, const TRect& r, int column, bool rtl) {
  const TStyledMenuColors& k = colors_;
  if (k.highColor && gradient_) {
    // One-pixel columns from the item's edge at the icon column's side, each the icon
    // background lightened a little more than the last.
    const TRect wide = Rect(r.Left - 2, r.Top, r.Right + 2, r.Bottom);
    // The one-pixel-high strip is stretched over the item's height and over a rectangle 2 pixels
    // wider on each side.
    canvas.StretchDraw(wide, GradientStrip(wide.Width(), rtl));
    return;
  }
  // Without the gradient, the whole rectangle takes the background colour, and then the icon
  // column of width column takes the icon background on the side given by rtl.
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = k.background;
  canvas.FillRect(r);
  canvas.Brush.Color = k.iconBackground;
  canvas.FillRect(rtl ? Rect(r.Right - column, r.Top, r.Right, r.Bottom)
                      : Rect(r.Left, r.Top, r.Left + column, r.Bottom));
}

void TStyledMenu::DrawItem(TObject* sender, TCanvas& canvas, const TRect& rect, bool selected) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!active_ || !item) return;
  TMenu* menu = item->GetParentMenu();
  const bool rtl = menu && menu->RightToLeft();
  // UpdateColors runs before colors_ is read, here and in DrawMenuFrame.
  UpdateColors();
  const TStyledMenuColors& k = colors_;
  canvas.Font = font_;
  const bool topLevel = TopLevel(*item);
  const bool enabled = item->Enabled();
  const TRect r = rect;

  // The image and the icon column.
  const QImage image = ItemImage(*item);
  const bool hasImage = !image.isNull();
  // The icon column is iconWidth_ wide, or the image's width when that is larger.
  int column = iconWidth_;
  if (hasImage && image.width() > column) column = image.width();
  const TRect icon = rtl ? Rect(r.Right - column, r.Top, r.Right, r.Bottom)
                         : Rect(r.Left, r.Top, r.Left + column, r.Bottom);
  // The box the check outline surrounds is inset 1 pixel on the left, 3 on the right and 2 at the
  // top and bottom.
  TRect imageBox = Rect(icon.Left + 1, icon.Top + 2, icon.Right - 3, icon.Bottom - 2);
  const int cy = (icon.Top + icon.Bottom) / 2, cx = (icon.Left + icon.Right) / 2;
  // A 10 × 10 box centred in the icon column. For a column spanning 0..24, cx is 12 and the box
  // runs from 7 to 17.
  const TRect checkBox = Rect(cx - 5, cy - 5, cx + 5, cy + 5);

  // The text area.
  TRect text = r;
  // On the menu bar, text spans the whole item, moved 5 pixels past the image when there is one.
  if (topLevel) {
    if (hasImage) {
      if (rtl)
        text.Right = r.Right - image.width() - 5;
      else
        text.Left = r.Left + image.width() + 5;
    }
  } else {
    // In popups, text starts at the icon column or at the image width plus 4, whichever is larger.
    // With iconWidth_ 24 and a 16-pixel image, that is max(24, 20) = 24. Right-to-left text ends 8
    // pixels further in.
    const int from = std::max(column, (hasImage ? image.width() : 0) + 4);
    if (rtl)
      text.Right = r.Right - from - 8;
    else
      text.Left = r.Left + from;
  }

  // Background.
  canvas.Brush.Style = bsSolid;
  canvas.Pen.Style = psSolid;
  if (topLevel) {
    canvas.Brush.Color = k.menuBar;
    TRect fill = r;
    // With drawMenuBar_ set, the bar fill runs 5 pixels past the item's right edge, or 7 in
    // right-to-left menus.
    if (drawMenuBar_) {
      if (rtl)
        fill.Right += 7;
      else
        fill.Right += 5;
    }
    canvas.FillRect(fill);
  } else {
    FillItemBackground(canvas, r, column, rtl);
  }

  // Set here and overridden below for selected items.
  TColor textColor = enabled ? font_.Color : k.disabled;

  // Selection.
  if (selected && drawSelect_) {
    if (topLevel) {
      canvas.Brush.Color = k.selectFill;
      // Left-to-right, the bar selection stops 8 pixels short of the right edge, leaving room for
      // the three shade lines.
      const int right = rtl ? r.Right : r.Right - 8;
      canvas.FillRect(Rect(r.Left, r.Top, right, r.Bottom));
      canvas.Pen.Color = k.selectBorder;
      canvas.MoveTo(r.Left, r.Bottom - 1);
      canvas.LineTo(r.Left, r.Top);
      canvas.LineTo(right, r.Top);
      canvas.LineTo(right, r.Bottom);
      if (!rtl) {
        // Three vertical lines right of the selection, each darker than the last (the bar colour
        // darkened by 10, 30 and 60), starting 2 pixels below the top.
        const int shades[] = {10, 30, 60};
        for (int i = 0; i < 3; ++i) {
          canvas.Pen.Color = Darken(k.menuBar, shades[i]);
          canvas.MoveTo(right + 1 + i, r.Top + 2);
          canvas.LineTo(right + 1 + i, r.Bottom);
        }
      }
    } else if (enabled && !item->IsLine()) {
      canvas.Brush.Color = k.selectFill;
      canvas.Pen.Color = k.selectBorder;
      // A popup selection is a filled, outlined rectangle inset one pixel at the top and bottom.
      // The flat frame takes one more pixel off its right side.
      canvas.Rectangle(Rect(r.Left, r.Top + 1, flatMenu_ ? r.Right - 1 : r.Right, r.Bottom - 1));
    }
  }

  // Ticks and check boxes.
  if (item->Checked() && !topLevel) {
    // The fill depends on selection and the pen on enabled; both apply to every kind of check mark
    // below.
    canvas.Brush.Color = selected ? k.checkedSelectedFill : k.checkedFill;
    canvas.Pen.Color = enabled ? k.selectBorder : k.disabled;
    const TRect around =
        Rect(imageBox.Left - 1, imageBox.Top - 1, imageBox.Right + 1, imageBox.Bottom + 1);
    // A radio item gets a rounded rectangle around its image, or, without an image, a 6 × 6
    // ellipse: the check box inset 2 on each side.
    if (item->RadioItem()) {
      if (hasImage)
        canvas.RoundRect(around.Left, around.Top, around.Right, around.Bottom, 6, 6);
      else
        canvas.Ellipse(checkBox.Left + 2, checkBox.Top + 2, checkBox.Right - 2,
                       checkBox.Bottom - 2);
    } else if (hasImage) {
      // A checked item with an image gets a square outline around the image instead of a tick.
      canvas.Rectangle(around);
    } else {
      canvas.Pen.Color = enabled ? k.checkOutline : k.disabled;
      canvas.Rectangle(checkBox);
      canvas.Pen.Color = enabled ? clBlack : k.disabled;
      // The tick: down two, then up four, two pixels thick.
      for (int d = 0; d < 2; ++d) {
        // The tick runs from (2, 4) to (4, 6) to (8, 2) inside the check box, and the second pass
        // repeats it one pixel lower.
        canvas.MoveTo(checkBox.Left + 2, checkBox.Top + 4 + d);
        canvas.LineTo(checkBox.Left + 4, checkBox.Top + 6 + d);
        canvas.LineTo(checkBox.Left + 8, checkBox.Top + 2 + d);
      }
    }
  }

  // Image.
  if (hasImage) {
    int x;
    // On the bar, the image sits 1 pixel in from the left, or 5 from the right in right-to-left
    // menus. In popups, a narrower image is centred in iconWidth_ and moved 1 left; for example,
    // 24 and 16 give Left + 3. A wider image sits 2 pixels in.
    if (topLevel)
      x = rtl ? r.Right - 5 - image.width() : r.Left + 1;
    else if (image.width() < iconWidth_)
      x = icon.Left + (iconWidth_ - image.width()) / 2 - 1;
    else
      x = icon.Left + 2;
    // Bar images are centred vertically; popup images sit 3 pixels below the top.
    const int y = topLevel ? r.Top + (r.Height() - image.height()) / 2 : r.Top + 3;
    DrawImage(canvas, image, x, y, selected, enabled, item->Checked());
  }

  // Separator.
  if (item->IsLine()) {
    // The line lies at half the item's height, rounded. It leaves 7 pixels free at the icon-column
    // side of the text area.
    canvas.Pen.Color = k.separator;
    const int y = r.Top + int(std::nearbyint(r.Height() / 2.0));
    canvas.MoveTo(rtl ? text.Left : text.Left + 7, y);
    canvas.LineTo(rtl ? text.Right - 7 : text.Right, y);
  } else {
    // Caption.
    if (selected) {
      // Selected captions take the selected-text colour, with exceptions below.
      textColor = k.selectedText;
      if (topLevel && useSystemColors_) {
        const TColor ib = ColorToRGB(k.iconBackground);
        // The icon background counts as dark when the average of red and blue is below 151 and
        // green is below 201. For example, red 100, green 150 and blue 100 is dark, so the text
        // becomes that background lightened 90%.
        const bool dark = (GetRValue(ib) + GetBValue(ib)) / 2 < 151 && GetGValue(ib) < 201;
        textColor = dark ? Lighten(k.iconBackground, 90) : font_.Color;
      }
      // Disabled items keep the disabled colour even when selected.
      if (!enabled) textColor = k.disabled;
    }
    canvas.Brush.Style = bsClear;
    // The height of "W" centres every caption vertically, whatever the caption contains.
    const int th = canvas.TextHeight(QStringLiteral("W"));
    const int ty = r.Top + (r.Height() - th) / 2;
    const QString caption = item->CaptionText();
    unsigned flags = DT_SINGLELINE | DT_NOCLIP;
    // Popup captions are inset 3 pixels on each side. Bar captions use the full text area and are
    // centred.
    TRect box = topLevel ? Rect(text.Left, ty, text.Right, ty + th)
                         : Rect(text.Left + 3, ty, text.Right - 3, ty + th);
    if (rtl) flags |= DT_RIGHT | DT_RTLREADING;
    if (topLevel) flags |= DT_CENTER;
    // A default item gets three copies of its caption under the real one, offset by (1, 1), (1, 0)
    // and (0, 1) and coloured with the background darkened by 30, 40 and 60.
    if (item->Default()) {
      const int shades[] = {30, 40, 60};
      const int offsets[][2] = {{1, 1}, {1, 0}, {0, 1}};
      for (int i = 0; i < 3; ++i) {
        canvas.Font.Color = Darken(k.background, shades[i]);
        TRect shifted = Rect(box.Left + offsets[i][0], box.Top + offsets[i][1],
                             box.Right + offsets[i][0], box.Bottom + offsets[i][1]);
        canvas.DrawText(caption, shifted, flags);
      }
    }
    canvas.Font.Color = textColor;
    canvas.DrawText(caption, box, flags);

    // Shortcut.
    const std::string shortCut = ShortCutToText(item->ShortCut());
    // Shortcuts appear only in popups. They end 10 pixels short of the right edge, with a trailing
    // space, and right-to-left they start 10 pixels in from the left without right alignment.
    if (!shortCut.empty() && !topLevel) {
      // In high colour, shortcuts are drawn 40% lighter than the caption.
      canvas.Font.Color = k.highColor ? Lighten(textColor, 40) : textColor;
      const QString s = QString::fromStdString(shortCut + " ");
      TRect sbox =
          rtl ? Rect(r.Left + 10, ty, r.Right, ty + th) : Rect(r.Left, ty, r.Right - 10, ty + th);
      canvas.DrawText(s, sbox, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | (rtl ? 0u : DT_RIGHT));
    }
  }
  // The brush returns to solid for whatever draws on this canvas next.
  canvas.Brush.Style = bsSolid;

  // Items added later get the handlers when their parent is drawn.
  StyleItem(item, true);
}

// ---- The flat frame of a popup window ------------------------------------------------------

void TStyledMenu::MeasureMenuFrame(TObject*, int& width) {
  // Only raises the width, to 3, and only while the painter is active with flat menus on.
  if (active_ && flatMenu_) width = std::max(width, kFlatFrameWidth);
}

// Paints the whole frame area between rect and the items' rectangle inner, and reports it as
// painted through drawn.
void TStyledMenu::DrawMenuFrame(TObject* sender, TCanvas& canvas, const TRect& rect,
                                const TRect& inner, bool& drawn) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!active_ || !flatMenu_ || !item) return;
  TMenu* menu = item->GetParentMenu();
  const bool rtl = menu && menu->RightToLeft();
  UpdateColors();
  const TStyledMenuColors& k = colors_;
  // The outline leaves room for the shadow at the right and bottom.
  const TRect box = Rect(rect.Left, rect.Top, rect.Right - kFlatShadow, rect.Bottom - kFlatShadow);
  // Everything inside the one-pixel outline.
  const TRect inside = Rect(box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1);
  // Between the outline and the items: the items' own background, so that the icon column and
  // the gradient run on through the frame. A band beside the items takes the colour of their
  // edge on its side; the items' columns (the gradient reaching two pixels past them, as on each
  // item) then cover the bands above and below them and what they reach of the sides.
  const TColor iconSide = k.iconBackground;
  // The far side takes the gradient's end colour, the icon background lightened 96% (the strip's
  // cap), or the plain background without the gradient.
  const TColor farSide = k.highColor && gradient_ ? Lighten(k.iconBackground, 96) : k.background;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = rtl ? farSide : iconSide;
  // The side bands span the full inside height, left and right of inner.
  canvas.FillRect(Rect(inside.Left, inside.Top, inner.Left, inside.Bottom));
  canvas.Brush.Color = rtl ? iconSide : farSide;
  canvas.FillRect(Rect(inner.Right, inside.Top, inside.Right, inside.Bottom));
  // Clipping to the ring between inside and inner keeps the items' area untouched while the
  // columns are painted across the frame's full height.
  canvas.SetClipRegion(QRegion(ToQRect(inside)) - QRegion(ToQRect(inner)));
  FillItemBackground(canvas, Rect(inner.Left, inside.Top, inner.Right, inside.Bottom), iconWidth_,
                     rtl);
  canvas.ClearClip();
  // The outline.
  canvas.Brush.Style = bsClear;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Color = k.selectBorder;
  // A clear brush, so only the outline is drawn.
  canvas.Rectangle(box);
  // The shadow, darker next to the window; the corners it leaves take the window's background.
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = k.background;
  // The 2 × 2 corners beyond the shadow's ends, top right and bottom left, take the background
  // colour.
  canvas.FillRect(Rect(box.Right, rect.Top, rect.Right, rect.Top + kFlatShadow));
  canvas.FillRect(Rect(rect.Left, box.Bottom, rect.Left + kFlatShadow, rect.Bottom));
  const TColor shades[kFlatShadow] = {k.shadow1, k.shadow2};
  for (int i = 0; i < kFlatShadow; ++i) {
    canvas.Brush.Color = shades[i];
    // The shadow column starts kFlatShadow below the top and the shadow row starts kFlatShadow
    // right of the left edge, so the shadow appears offset from the window.
    canvas.FillRect(Rect(box.Right + i, rect.Top + kFlatShadow, box.Right + i + 1, rect.Bottom));
    canvas.FillRect(Rect(rect.Left + kFlatShadow, box.Bottom + i, rect.Right, box.Bottom + i + 1));
  }
  // Reports the frame as drawn.
  drawn = true;
}

// ---- The program's settings ----------------------------------------------------------------

void ApplyProgramMenuSettings(TStyledMenu& menu) {
  // A fixed appearance for the program. SetActive comes last, so that an inactive painter runs its
  // styling pass once, with every setting already in place.
  TFont font;
  font.Name = "Tahoma";
  // Negative, as in SystemMenuFont, so this is an 11-pixel height.
  font.Height = -11;
  font.Color = clMenuText;
  menu.SetDimLevel(30);
  menu.SetGrayLevel(10);
  menu.SetFont(font);
  menu.SetColor(16446189);
  menu.SetDrawMenuBar(false);
  menu.SetIconBackColor(15587527);
  menu.SetMenuBarColor(15587527);
  menu.SetSelectColor(15587527);
  menu.SetSelectBorderColor(clHighlight);
  menu.SetSelectFontColor(clMenuText);
  menu.SetDisabledColor(clGray);
  menu.SetSeparatorColor(15587527);
  menu.SetCheckedColor(clHighlight);
  // The icon column width that MeasureItem, DrawItem and the gradient strip read.
  menu.SetIconWidth(24);
  menu.SetDrawSelect(true);
  menu.SetUseSystemColors(false);
  menu.SetUseDimColor(false);
  menu.SetOverrideOwnerDraw(false);
  menu.SetGradient(true);
  menu.SetFlatMenu(false);
  menu.SetAutoDetect(false);
  menu.SetXPContainers(kAllXPContainers);
  // Styles only main menus, popup menus and controls of the memo kind.
  menu.SetXPControls(XPBit(xcMainMenu) | XPBit(xcPopupMenu) | XPBit(xcMemo));
  menu.SetActive(true);
}

}  // namespace kv::widgets
