// The print component: everything needed to print editor text (lines, fonts, margins, header
// and footer, wrapping, highlighting and line numbering) and the line intake. No command of the
// program prints, so page layout and the print loop are not here.
#pragma once

#include <memory>
#include <string>

#include "editor/CodeEditHighlighter.h"
#include "editor/CodeEditPrintHeaderFooter.h"
#include "editor/CodeEditPrintMargins.h"
#include "editor/CodeEditPrintTypes.h"
#include "platform/Component.h"
#include "platform/Font.h"
#include "platform/Strings.h"

namespace kv::editor {

// The platform's running print job, as far as the settings need it.
class TPrintJob {
 public:
  virtual ~TPrintJob() = default;
  virtual bool Printing() const = 0;
  // Abandons the running job.
  virtual void Abort() = 0;
};

class TCodeEditPrint : public TComponent {
 public:
  explicit TCodeEditPrint(TComponent* owner = nullptr);
  ~TCodeEditPrint() override;

  int Copies() const { return copies_; }
  void SetCopies(int value) { copies_ = value; }
  THeader& Header() { return *header_; }
  void SetHeader(const THeader& value) { header_->Assign(&value); }
  TFooter& Footer() { return *footer_; }
  void SetFooter(const TFooter& value) { footer_->Assign(&value); }
  TCodeEditPrintMargins& Margins() { return *margins_; }
  void SetMargins(const TCodeEditPrintMargins& value) { margins_->Assign(&value); }
  const TStringList& Lines() const { return *lines_; }
  TStringList& Lines() { return *lines_; }
  // Replaces the lines by Value's, each with its tabs expanded to blanks for TabWidth (below 1
  // as 1), inside one update of the list.
  void SetLines(const TStrings& value);
  const TFont& Font() const { return font_; }
  // Copies the font; the measurements taken with the old one are stale.
  void SetFont(const TFont& value);
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& value) { title_ = value; }
  const std::string& DocTitle() const { return docTitle_; }
  void SetDocTitle(const std::string& value) { docTitle_ = value; }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool value) { wrap_ = value; }
  bool Highlight() const { return highlight_; }
  void SetHighlight(bool value) { highlight_ = value; }
  bool SelectedOnly() const { return selectedOnly_; }
  void SetSelectedOnly(bool value) { selectedOnly_ = value; }
  bool Colors() const { return colors_; }
  void SetColors(bool value) { colors_ = value; }
  bool LineNumbers() const { return lineNumbers_; }
  void SetLineNumbers(bool value) { lineNumbers_ = value; }
  int LineOffset() const { return lineOffset_; }
  void SetLineOffset(int value) { lineOffset_ = value; }
  int PageOffset() const { return pageOffset_; }
  void SetPageOffset(int value) { pageOffset_ = value; }
  TPrintLineEvent OnPrintLine;
  TPrintStatusEvent OnPrintStatus;
  // The highlighter is not owned; it is forgotten when it is destroyed first.
  TCodeCustomHighlighter* Highlighter() const { return highlighter_; }
  void SetHighlighter(TCodeCustomHighlighter* value);
  bool LineNumbersInMargin() const { return lineNumbersInMargin_; }
  void SetLineNumbersInMargin(bool value) { lineNumbersInMargin_ = value; }
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int value) { tabWidth_ = value; }
  TColor Color() const { return color_; }
  void SetColor(TColor value) { color_ = value; }

  // The platform's print job (not owned); none by default, and then nothing is printing.
  void SetPrintJob(TPrintJob* job) { printJob_ = job; }
  // Whether the fonts must be measured again before a page is laid out.
  bool MeasurementsStale() const { return measurementsStale_; }

  // Fires OnPrintLine when set.
  void DoPrintLine(int lineNumber, int pageNumber);
  // Abort := False, then OnPrintStatus when set; when the handler set Abort while a job runs,
  // the job is abandoned.
  void DoPrintStatus(TCodePrintStatus status, int pageNumber, bool& abort);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  int copies_ = 1;
  std::unique_ptr<THeader> header_;
  std::unique_ptr<TFooter> footer_;
  std::unique_ptr<TCodeEditPrintMargins> margins_;
  std::unique_ptr<TStringList> lines_;
  TFont font_;  // "MS Sans Serif", 8 points, window text
  std::string title_, docTitle_;
  bool wrap_ = true, highlight_ = true, selectedOnly_ = false, colors_ = false;
  bool lineNumbers_ = false;
  int lineOffset_ = 0, pageOffset_ = 0;
  TCodeCustomHighlighter* highlighter_ = nullptr;  // not owned
  bool lineNumbersInMargin_ = false;
  int tabWidth_ = 8;
  TColor color_ = clWhite;
  TPrintJob* printJob_ = nullptr;  // not owned
  bool measurementsStale_ = true;
};

}  // namespace kv::editor
