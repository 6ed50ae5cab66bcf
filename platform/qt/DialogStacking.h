// Questions, message boxes and dialogs stand above every other window of the program for as long
// as they are open, and take the keyboard focus when they open. The robot window and the search
// window stay on top of the others, and any window of the program may be shown, made full
// screen, raised or clicked while a box waits; a box that blocks the program under one of them
// leaves the learner before a window that no longer answers, with nothing to answer in sight.
#pragma once

class QDialog;
class QWidget;

namespace kv {

// Readies Box (not shown yet) to open above the program's windows: it stays on top as well while
// some visible window of the program does, every time it is shown it is raised and made the
// active window, and for as long as it is shown it is raised again whenever another window of
// the program (one not opened over the box) comes over it. It belongs to the program as a whole,
// not to its parent window (to the window system as well, on X11). Where it is placed is left as
// it was. UI thread only.
void OpenAbove(QWidget& box);
// Shows Dialog modally, above the program's windows (OpenAbove); its result.
int ExecAbove(QDialog& dialog);
// Shows Box without blocking, above the program's windows (OpenAbove).
void ShowAbove(QWidget& box);

}  // namespace kv
