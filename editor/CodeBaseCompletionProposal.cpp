// The completion list's component: settings, rows and opening the form.
#include "editor/CodeBaseCompletionProposal.h"

#include <algorithm>

#include "platform/Cp1256.h"

namespace kv::editor {

TCodeBaseCompletionProposal::TCodeBaseCompletionProposal(
    TComponent* owner, const TCodeCompletionWindowMaker& makeWindow)
    : TComponent(owner), form_(std::make_unique<TCodeBaseCompletionProposalForm>(makeWindow)) {
  form_->Resize(width_, form_->Height());
  form_->RecalcFormPlacement();
  form_->BiggestWord = biggestWord_;
  form_->EndOfTokenChr = "()[]. ";
}

TCodeBaseCompletionProposal::~TCodeBaseCompletionProposal() { form_.reset(); }

void TCodeBaseCompletionProposal::SetOptions(TCodeCompletionOptions Value) {
  options_ = Value;
  form_->Ansi = Value & scoAnsiStrings;
  form_->CaseSensitive = Value & scoCaseSensitive;
  form_->UsePrettyText = Value & scoUsePrettyText;
  form_->MatchText = Value & scoLimitToMatchedText;
  form_->UseInsertList = Value & scoUseInsertList;
  form_->CenterTitle = Value & scoTitleIsCentered;
}

void TCodeBaseCompletionProposal::SetDefaultType(CodeCompletionType Value) {
  form_->SetDefaultType(Value);
  form_->SetDisplayType(Value);
}

void TCodeBaseCompletionProposal::SetWidth(int Value) {
  width_ = Value;
  form_->Resize(Value, form_->Height());
  form_->RecalcFormPlacement();
}

void TCodeBaseCompletionProposal::SetBiggestWord(const std::string& Value) {
  biggestWord_ = Value;
  form_->BiggestWord = Value;
}

void TCodeBaseCompletionProposal::AddItem(const std::string& ADisplayText,
                                          const std::string& AInsertText) {
  InsertList().Add(AInsertText);
  ItemList().Add(ADisplayText);
}

void TCodeBaseCompletionProposal::AddItemAt(int Where, const std::string& ADisplayText,
                                            const std::string& AInsertText) {
  if (Where < 0 || Where > ItemList().Count() || Where > InsertList().Count())
    throw ECompletionProposalError("Cannot insert item at position " + std::to_string(Where) + ".");
  InsertList().Insert(Where, AInsertText);
  ItemList().Insert(Where, ADisplayText);
}

void TCodeBaseCompletionProposal::ClearList() {
  InsertList().Clear();
  ItemList().Clear();
}

std::string TCodeBaseCompletionProposal::DisplayItem(int AIndex) const {
  return form_->ItemList().Get(AIndex);
}

std::string TCodeBaseCompletionProposal::InsertItem(int AIndex) const {
  return form_->InsertList().Get(AIndex);
}

void TCodeBaseCompletionProposal::ResetAssignedList() {
  form_->AssignedList().Assign(&form_->ItemList());
}

void TCodeBaseCompletionProposal::Loaded() {
  TComponent::Loaded();
  ResetAssignedList();
}

void TCodeBaseCompletionProposal::Execute(const std::string& S, int X, int Y,
                                          CodeCompletionType Kind) {
  TCodeBaseCompletionProposalForm& form = *form_;
  form.SetDisplayType(Kind);
  bool canExecute = true;
  std::string s = S;
  OnExecute(Kind, this, s, X, Y, canExecute);
  if (!canExecute) {
    if (form.Visible() && Kind == ctParams) form.HidePopup();
    haveLastHint_ = false;
    return;
  }
  form.SetStaysOnTop(Kind == ctParams);
  if (Kind != ctParams) lastParamWidth_ = -1;
  const TFontSystem& fonts = form.Window()
                                 ? form.Window()->Fonts()
                                 : static_cast<const TFontSystem&>(TMonospaceFonts::Instance());
  TFont bold = form.Font();
  bold.Style |= fsBold;
  switch (Kind) {
    case ctCode:
      form.SetCurrentString(s);
      form.MoveTo(X, Y);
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
      const int h = (font->Metrics().Height + 4) * form.ItemList().Count();
      form.SetBounds(X, Y, std::max(3, w), std::max(3, h));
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
        form.SetBounds(X, Y, 0, 0);
        lastHint_ = text;
        haveLastHint_ = true;
      }
      const int w = fonts.MakeFont(bold)->TextWidth(Cp1256ToUtf16(text));
      const std::size_t tab = text.find('\t');
      const int before = fonts.MakeFont(form.Font())->TextWidth(Cp1256ToUtf16(text.substr(0, tab)));
      int left = lastParamLeft_;
      if (before != lastParamWidth_) {
        left = X - before;
        lastParamWidth_ = before;
        lastParamLeft_ = left;
      }
      const int h = form.FontHeight() + 4;
      if (w - 2 >= 1 && h - 2 >= 1) {
        form.SetBounds(left, Y, w, h);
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
