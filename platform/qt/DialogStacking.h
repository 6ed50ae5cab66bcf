// Questions, message boxes and dialogs open above every other window of the program and take the
// keyboard focus. The robot window and the search window stay on top of the others; a box that
// blocks the program but opens under one of them leaves the learner before a window that no
// longer answers, with nothing to answer in sight.
#pragma once

class QDialog;
class QWidget;

namespace kv {

// Readies Box (not shown yet) to open above the program's windows: it stays on top as well while
// some visible window of the program does, and every time it is shown it is raised and made the
// active window. Where it is placed is left as it was. UI thread only.
void OpenAbove(QWidget& box);
// Shows Dialog modally, above the program's windows (OpenAbove); its result.
int ExecAbove(QDialog& dialog);
// Shows Box without blocking, above the program's windows (OpenAbove).
void ShowAbove(QWidget& box);

}  // namespace kv
