// A window's caption as the window system shows it. Qt hands a window whose title is empty to
// the window system under the program's name; a window given to KeepEmptyCaptionEmpty shows an
// empty title as an empty caption instead. UI thread only.
#pragma once

class QWidget;

namespace kv {

// From now on, whenever Window's title is empty (also when its native window is made later),
// the window system's caption of it is emptied too: on X11 its _NET_WM_NAME and WM_NAME. Other
// window systems keep what Qt gives them. What this installs is a child of Window and goes
// with it.
void KeepEmptyCaptionEmpty(QWidget* window);

}  // namespace kv
