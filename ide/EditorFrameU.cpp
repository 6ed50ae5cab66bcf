// TEditorFrame: one module tab's editor, file name and error line.
#include "ide/EditorFrameU.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/Cp1256.h"
#include "platform/qt/QtText.h"
#include "widgets/ArDialogs.h"

namespace kv::ide {
using namespace kv::editor;
using namespace kv::widgets;

// The editor is a Qt child of the frame and is deleted with it. It takes its fonts and gutter
// images from the host's shared resources, which outlive the frame.
TEditorFrame::TEditorFrame(QWidget* parent, TEditorFrameHost& host)
    : QWidget(parent),
      host_(host),
      codeEditor_(new TCodeEdit(this, nullptr, &host.EditorResources())) {
  setObjectName("EditorFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(codeEditor_);
  codeEditor_->setObjectName("CodeEditor");
  codeEditor_->SetName("CodeEditor");

  codeEditor_->SetCursor(crIBeam);
  TCodeGutter& gutter = codeEditor_->Gutter();
  gutter.SetColor(0xEDD8C7);
  TFont gutterFont = gutter.Font();
  gutterFont.Name = "Terminal";
  gutterFont.Height = -11;
  gutter.SetFont(gutterFont);
  codeEditor_->SetOptions(eoAutoIndent | eoDragDropEditing | eoGroupUndo | eoScrollPastEol |
                          eoShowScrollHint | eoSmartTabDelete | eoTabsToSpaces |
                          eoTrimTrailingSpaces | eoAltSetsColumnMode);
  codeEditor_->SetTabWidth(2);
  codeEditor_->SetWantTabs(true);

  // Every handler below is bound to this frame; the destructor clears the same six before the
  // frame's members go.
  codeEditor_->SetOnKeyDown(TKeyEvent(this, &TEditorFrame::CodeEditorKeyDown));
  codeEditor_->OnStatusChange = TStatusChangeEvent(this, &TEditorFrame::CodeEditorStatusChange);
  codeEditor_->OnSpecialLineColors =
      TSpecialLineColorsEvent(this, &TEditorFrame::CodeEditorSpecialLineColors);
  codeEditor_->OnChange = TNotifyEvent(this, &TEditorFrame::CodeEditorChange);
  codeEditor_->OnCommandProcessed =
      TProcessCommandEvent(this, &TEditorFrame::CodeEditorCommandProcessed);
  codeEditor_->OnReplaceText = TReplaceTextEvent(this, &TEditorFrame::CodeEditorReplaceText);
}

TEditorFrame::~TEditorFrame() {
  // The editor's events point here; none may run while the frame's members go.
  codeEditor_->SetOnKeyDown(TKeyEvent());
  codeEditor_->OnStatusChange = nullptr;
  codeEditor_->OnSpecialLineColors = nullptr;
  codeEditor_->OnChange = nullptr;
  codeEditor_->OnCommandProcessed = nullptr;
  codeEditor_->OnReplaceText = nullptr;
}

// Both the old and the new line are repainted, so the old one loses its colours. Moving from 5 to
// 12 invalidates both lines, and setting -1 repaints only the old one. Values below 1 are never
// invalidated.
void TEditorFrame::SetErrorLine(int line) {
  const int old = errorLine_;
  errorLine_ = line;
  if (old > 0) codeEditor_->InvalidateLine(old);
  if (line > 0) codeEditor_->InvalidateLine(line);
}

// Each label is optional: a null one from the host is skipped.
void TEditorFrame::UpdateStatusBar() {
  if (QLabel* label = host_.LineLabel())
    label->setText(Utf8(kArLineNumber) + QString::number(codeEditor_->CaretY()));
  if (QLabel* label = host_.ColumnLabel())
    label->setText(Utf8(kArColumnNumber) + QString::number(codeEditor_->CaretX()));
  if (QLabel* label = host_.ModifiedLabel())
    label->setText(Utf8(codeEditor_->Modified() ? kArFileModified : kArFileSaved));
}

void TEditorFrame::CodeEditorKeyDown(TObject*, TVirtualKey&, TShiftState) { UpdateStatusBar(); }

void TEditorFrame::CodeEditorStatusChange(TObject*, TCodeStatusChanges) { UpdateStatusBar(); }

// special is left untouched on every other line, so those lines keep the editor's own colours.
void TEditorFrame::CodeEditorSpecialLineColors(TObject*, int line, bool& special, TColor& fg,
                                               TColor& bg) {
  if (line == errorLine_) {
    special = true;
    fg = kErrorLineForeground;
    bg = kErrorLineBackground;
  }
}

// Any change clears the mark, since an edit can move the code away from the line the error named.
// The old line is repainted first.
void TEditorFrame::CodeEditorChange(TObject*) {
  if (errorLine_ > 0) codeEditor_->InvalidateLine(errorLine_);
  errorLine_ = -1;
}

void TEditorFrame::CodeEditorCommandProcessed(TObject*, TCodeEditorCommand&, char&, void*) {}

// When no question is asked, the host's flag decides: raReplace for each match with the single
// Replace button, raReplaceAll otherwise. The dialog is placed below the match, with negative
// screen coordinates clamped to 0.
void TEditorFrame::CodeEditorReplaceText(TObject*, const std::string&, const std::string&, int line,
                                         int column, TCodeReplaceAction& action) {
  if (!host_.ReplaceAsks()) {
    action = host_.ReplaceFlagSet() ? raReplace : raReplaceAll;
    return;
  }
  // Under the match, a little to the right of its start, so the word stays readable.
  const TPoint pixel = codeEditor_->RowColumnToPixels({column, line});
  const QPoint at = codeEditor_->viewport()->mapToGlobal(
      QPoint(pixel.X + 10, pixel.Y + codeEditor_->LineHeight()));
  const int answer =
      ArMessageDlgPos(Utf8ToCp1256(kArReplaceNextWord), mtInformation,
                      mbYesNoCancel | Btn(mbYesToAll), 0, std::max(0, at.x()), std::max(0, at.y()));
  // Any other answer leaves action as the editor passed it in.
  switch (answer) {
    case mrYes:
      action = raReplace;
      break;
    case mrNo:
      action = raSkip;
      break;
    case mrCancel:
      action = raCancel;
      break;
    case mrYesToAll:
      action = raReplaceAll;
      break;
    default:
      break;
  }
}

}  // namespace kv::ide
