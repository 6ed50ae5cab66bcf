// The print component's settings: the line intake, the fonts, the highlighter link and the
// line and status events.
#include "editor/CodeEditPrint.h"

#include <algorithm>

#include "editor/CodeEditMiscProcs.h"
#include "platform/Update.h"

namespace kv::editor {

TCodeEditPrint::TCodeEditPrint(TComponent* owner)
    : TComponent(owner),
      header_(std::make_unique<THeader>()),
      footer_(std::make_unique<TFooter>()),
      margins_(std::make_unique<TCodeEditPrintMargins>()),
      lines_(std::make_unique<TStringList>()) {}

TCodeEditPrint::~TCodeEditPrint() { SetHighlighter(nullptr); }

void TCodeEditPrint::SetLines(const TStrings& value) {
  const int tabWidth = std::max(tabWidth_, 1);
  const TConvertTabsProc convert = GetBestConvertTabsProc(tabWidth);
  // Read everything first: Value may be this component's own list.
  std::vector<std::string> expanded;
  expanded.reserve(size_t(value.Count()));
  for (int i = 0; i < value.Count(); ++i) {
    std::string line = convert(value[i], tabWidth);
    // The expansion fills with tab characters, which a printer would not draw as blanks.
    std::replace(line.begin(), line.end(), '\t', ' ');
    expanded.push_back(std::move(line));
  }
  WithUpdate(*lines_, [&] {
    lines_->Clear();
    for (const std::string& line : expanded) lines_->Add(line);
  });
}

void TCodeEditPrint::SetFont(const TFont& value) {
  font_ = value;
  measurementsStale_ = true;
}

void TCodeEditPrint::SetHighlighter(TCodeCustomHighlighter* value) {
  if (highlighter_ == value) return;
  if (highlighter_ != nullptr) highlighter_->RemoveFreeNotification(this);
  highlighter_ = value;
  if (highlighter_ != nullptr) highlighter_->FreeNotification(this);
}

void TCodeEditPrint::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::Remove && component == highlighter_) highlighter_ = nullptr;
}

void TCodeEditPrint::DoPrintLine(int lineNumber, int pageNumber) {
  if (OnPrintLine) OnPrintLine(this, lineNumber, pageNumber);
}

void TCodeEditPrint::DoPrintStatus(TCodePrintStatus status, int pageNumber, bool& abort) {
  abort = false;
  if (OnPrintStatus) OnPrintStatus(this, status, pageNumber, abort);
  if (abort && printJob_ != nullptr && printJob_->Printing()) printJob_->Abort();
}

}  // namespace kv::editor
