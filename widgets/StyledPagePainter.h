// Painting of the page control's tab strip, tabs and page frame, and the close button looks.
//
// The painter knows nothing of the control: the control describes what a paint shows (its
// properties, its pages and its state at that moment) in a TStyledPageLook and hands it over
// with the canvas of its paint event. Everything runs on the UI thread.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/Colors.h"
#include "platform/Font.h"
#include "platform/Geometry.h"
#include "platform/qt/Canvas.h"
#include "widgets/TabRow.h"

namespace kv::widgets {

class TImageList;

enum TTabStyle { tsClassic, tsDotNet };

// The close button of the active page: as it rests, under the pointer, pressed.
enum class TCloseLook { Normal, Hot, Pressed };

// One page of the control, in page order, as its tab is painted.
struct TStyledTabLook {
  bool Showing = false;      // the tab row holds a tab for the page
  bool TabVisible = true;    // the page's TabVisible property
  int TabIndex = -1;         // among the showing tabs, -1 when not showing
  TRect Rect;                // the tab's rectangle in the row (when showing)
  TRect CloseBox;            // where its close button is drawn (when showing with ShowClose)
  bool Highlighted = false;  // the row's highlight of the tab
  QString Caption;           // as set: a file's name keeps what the code page cannot write
  TColor Color = clBtnFace;
  TColor ColorTo = clNone;
  TColor TextColor = 0;
  TColor TabColor = clNone;
  TColor TabColorTo = clNone;
  bool TabGradientHorizontal = false;
  bool HoverGradientHorizontal = false;
  bool TabEnable = true;
  bool ShowClose = false;
  int ImageIndex = 0;
  int NativeImageIndex = 0;  // what the platform's own look starts from before asking
};

// What one paint of the control shows. Margins and the active tab's lowering are the drawn
// values (DrawnMargin).
struct TStyledPageLook {
  int Width = 0, Height = 0;
  TColor Color = clBtnFace;
  TColor ParentColor = clBtnFace;  // the window colour of the control's parent
  TFont Font;
  TFont ActiveFont;
  bool Focused = false;
  bool TabBorder3D = false;
  TTabPosition TabPosition = tpTop;
  TTabStyle TabStyle = tsClassic;
  bool MultiLine = false;
  bool TabSheet3D = false;
  bool RoundEdges = false;
  bool TabSplitLine = false;
  bool ShowFocus = false;
  bool HotTrack = false;
  TColor TabBackGroundColor = clBtnFace;
  TColor TabSheetBorderColor = clGray;
  TColor TabBorderColor = clGray;
  TColor ActiveColor = clBtnFace;
  TColor ActiveColorTo = clNone;
  TColor TabHoverColor = clNone;
  TColor TabHoverColorTo = clNone;
  TColor TabHoverBorder = clNone;
  QImage TabBackGround;
  QImage TabBackGroundActive;
  QImage CloseGlyph;
  int TabOverlap = 0;
  int LowerActive = 0;
  int LeftMargin = 0, TopMargin = 0;
  int TabHeight = 0;
  TImageList* Images = nullptr;  // not owned
  int ActivePage = -1;           // page index, -1 for none
  int HoverTab = -1;             // page index under the pointer, -1 for none
  int HotTrackTab = -1;          // tab index, -1 for none
  TCloseLook CloseLook = TCloseLook::Normal;
  std::vector<TStyledTabLook> Pages;
  // The platform's own look asks the control for each tab's image index (tab index, the
  // index so far) just before it draws the tab's contents.
  std::function<void(int tabIndex, int& imageIndex)> GetImageIndex;
};

// Paints the whole control (strip, every tab, frame) on the canvas of its paint event.
void PaintStyledPage(const TStyledPageLook& look, TCanvas& canvas);

}  // namespace kv::widgets
