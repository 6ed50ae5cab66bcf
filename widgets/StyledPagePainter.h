// Painting of the page control's tab strip, tabs and page frame, and the close button looks.
#pragma once

#include "platform/qt/Canvas.h"

namespace kv::widgets {

class TStyledPageControl;

// Paints the whole control (strip, every tab, frame) on the canvas of its paint event.
void PaintStyledPageControl(TStyledPageControl& control, TCanvas& canvas);

}  // namespace kv::widgets
