// The completion list's component: settings, rows and opening the form.
#include "editor/CodeBaseCompletionProposal.h"

#include <algorithm>

#include "platform/Cp1256.h"

namespace kv::editor {

// The form is made first, so the setters below can push the default width and biggest word into
// it.
TCodeBaseCompletionProposal::TCodeBaseCompletionProposal(
    TComponent* owner, const TCodeCompletionWindowMaker& makeWindow)
    : TComponent(owner), form_(std::make_unique<TCodeBaseCompletionProposalForm>(makeWindow)) {
  form_->Resize(width_, form_->Height());
  form_->RecalcFormPlacement();
  form_->BiggestWord = biggestWord_;
  form_->EndOfTokenChr = "()[]. ";
}

TCodeBaseCompletionProposal::~TCodeBaseCompletionProposal() { form_.reset(); }

// Each bit is copied to a form flag; scoUseBuiltInTimer and scoEndCharCompletion are only kept in
// options_.
void TCodeBaseCompletionProposal::SetOptions(TCodeCompletionOptions value) {
  options_ = value;
  form_->Ansi = value & scoAnsiStrings;
  form_->CaseSensitive = value & scoCaseSensitive;
  form_->UsePrettyText = value & scoUsePrettyText;
  form_->MatchText = value & scoLimitToMatchedText;
  form_->UseInsertList = value & scoUseInsertList;
  form_->CenterTitle = value & scoTitleIsCentered;
}

void TCodeBaseCompletionProposal::SetDefaultType(CodeCompletionType value) {
  // The current display type is also reset, not only the default.
  form_->SetDefaultType(value);
  form_->SetDisplayType(value);
}

void TCodeBaseCompletionProposal::SetWidth(int value) {
  width_ = value;
  form_->Resize(value, form_->Height());
  form_->RecalcFormPlacement();
}

void TCodeBaseCompletionProposal::SetBiggestWord(const std::string& value) {
  biggestWord_ = value;
  form_->BiggestWord = value;
}

void TCodeBaseCompletionProposal::AddItem(const std::string& displayText,
                                          const std::string& insertText) {
  // Both lists grow together, so row i's shown and inserted texts share an index.
  InsertList().Add(insertText);
  ItemList().Add(displayText);
}

void TCodeBaseCompletionProposal::AddItemAt(int where, const std::string& displayText,
                                            const std::string& insertText) {
  // where may equal Count, which appends. It is checked against both lists.
  if (where < 0 || where > ItemList().Count() || where > InsertList().Count())
    throw ECompletionProposalError("Cannot insert item at position " + std::to_string(where) + ".");
  InsertList().Insert(where, insertText);
  ItemList().Insert(where, displayText);
}

void TCodeBaseCompletionProposal::ClearList() {
  InsertList().Clear();
  ItemList().Clear();
}

std::string TCodeBaseCompletionProposal::DisplayItem(int index) const {
  return form_->ItemList().Get(index);
}

std::string TCodeBaseCompletionProposal::InsertItem(int index) const {
  return form_->InsertList().Get(index);
}

void TCodeBaseCompletionProposal::ResetAssignedList() {
  form_->AssignedList().Assign(&form_->ItemList());
}

// Rows loaded with the component become the unfiltered list.
void TCodeBaseCompletionProposal::Loaded() {
  TComponent::Loaded();
  ResetAssignedList();
}

void TCodeBaseCompletionProposal::Execute(const std::string& typed, int x, int y,
                                          CodeCompletionType kind) {
  TCodeBaseCompletionProposalForm& form = *form_;
  form.SetDisplayType(kind);
  bool canExecute = true;
  std::string s = typed;
  // The handler may change the prefix and position, or refuse.
  OnExecute(kind, this, s, x, y, canExecute);
  // On refusal, a visible parameter hint is hidden, and the remembered hint is forgotten so the
  // next one is placed afresh.
  if (!canExecute) {
    if (form.Visible() && kind == ctParams) form.HidePopup();
    haveLastHint_ = false;
    return;
  }
  form.SetStaysOnTop(kind == ctParams);
  // Any other kind makes the next parameter hint recompute its left edge.
  if (kind != ctParams) lastParamWidth_ = -1;
  // Without a window, widths are measured with the monospace fonts.
  const TFontSystem& fonts = form.Window()
                                 ? form.Window()->Fonts()
                                 : static_cast<const TFontSystem&>(TMonospaceFonts::Instance());
  TFont bold = form.Font();
  bold.Style |= fsBold;
  switch (kind) {
    case ctCode:
      form.SetCurrentString(s);
      form.MoveTo(x, y);
      form.Resize(width_, form.Height());
      form.RecalcFormPlacement();
      form.SetScrollBarVisible(true);
      form.AdjustToScreen();
      form.ShowPopup(true);
      break;
    case ctHint: {
      if (form.ItemList().Count() == 0) return;
      const std::unique_ptr<TSurfaceFont> font = fonts.MakeFont(bold);
      int w = 0;
      for (int i = 0; i < form.ItemList().Count(); ++i)
        w = std::max(w, font->TextWidth(Cp1256ToUtf16(form.ItemList().Get(i))));
      // Each row gets the font height plus 4. Example: height 13 with 3 rows gives 51. Both sizes
      // are at least 3.
      const int h = (font->Metrics().Height + 4) * form.ItemList().Count();
      form.SetBounds(x, y, std::max(3, w), std::max(3, h));
      // The bitmap is 2 pixels smaller each way than the form.
      form.SetBitmapSize(form.Width() - 2, form.Height() - 2);
      form.SetScrollBarVisible(false);
      form.AdjustToScreen();
      form.ShowPopup(false);
      break;
    }
    case ctParams: {
      const std::string text = form.ItemList().Text();
      form.SetCurrentString(text);
      if (!haveLastHint_ || text != lastHint_) {
        form.SetBounds(x, y, 0, 0);
        lastHint_ = text;
        haveLastHint_ = true;
      }
      const int w = fonts.MakeFont(bold)->TextWidth(Cp1256ToUtf16(text));
      // The text before the first tab is measured in the regular font; without a tab, substr takes
      // the whole text.
      const std::size_t tab = text.find('\t');
      const int before = fonts.MakeFont(form.Font())->TextWidth(Cp1256ToUtf16(text.substr(0, tab)));
      int left = lastParamLeft_;
      // The hint is moved left so that its text before the tab ends at x. Example: x 300, before
      // 120, left 180. The left edge is kept while that width is unchanged, so the hint does not
      // jump.
      if (before != lastParamWidth_) {
        left = x - before;
        lastParamWidth_ = before;
        lastParamLeft_ = left;
      }
      const int h = form.FontHeight() + 4;
      // The hint is shown only when the bitmap would be at least 1 pixel each way.
      if (w - 2 >= 1 && h - 2 >= 1) {
        form.SetBounds(left, y, w, h);
        form.SetBitmapSize(w - 2, h - 2);
        form.SetScrollBarVisible(false);
        form.AdjustToScreen();
        form.ShowPopup(false);
        if (TCustomCodeEdit* editor = form.CurrentEditor()) editor->SetFocus();
      }
      break;
    }
  }
}

}  // namespace kv::editor
