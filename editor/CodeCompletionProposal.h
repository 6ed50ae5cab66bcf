// The completion list: a borderless popup that offers words at the caret of an editor. The
// typed prefix filters the rows; the keyboard, the wheel, the scroll bar and the mouse move
// through them; Enter, Tab, Space, a double click or an end-of-token character accepts, and the
// accepted text replaces the prefix in the editor (one undo step). The same popup can show a
// box of hint lines or a one-line parameter hint.
//
// TCodeBaseCompletionProposalForm is the popup window (a frameless top-level tool window that
// paints an off-screen image through the platform canvas); TCodeBaseCompletionProposal owns one
// and publishes its settings; TCodeCompletionProposal attaches to editors, hooks their keys and
// commands and does the insertion. Everything runs on the UI thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "editor/CodeEdit.h"
#include "platform/Component.h"
#include "platform/Strings.h"

class QScrollBar;
class QTimer;

namespace kv {

class TCanvas;

// What the popup shows.
enum class CodeCompletionType : std::uint8_t { ctCode, ctHint, ctParams };
using enum CodeCompletionType;

using TCodeCompletionOption = std::uint8_t;
using TCodeCompletionOptions = std::uint8_t;
inline constexpr TCodeCompletionOptions scoAnsiStrings = 1u << 0;
inline constexpr TCodeCompletionOptions scoCaseSensitive = 1u << 1;
inline constexpr TCodeCompletionOptions scoLimitToMatchedText = 1u << 2;
inline constexpr TCodeCompletionOptions scoTitleIsCentered = 1u << 3;
inline constexpr TCodeCompletionOptions scoUseInsertList = 1u << 4;
inline constexpr TCodeCompletionOptions scoUsePrettyText = 1u << 5;
inline constexpr TCodeCompletionOptions scoUseBuiltInTimer = 1u << 6;
inline constexpr TCodeCompletionOptions scoEndCharCompletion = 1u << 7;

using TCodeBaseCompletionProposalPaintItem =
    TMethod<void(int Index, TCanvas& ACanvas, const TRect& Rect, bool& aCustomDraw)>;
using TCodeCompletionEvent =
    TMethod<void(std::string& Value, TShiftState Shift, int Index, char EndToken)>;
using TAfterCodeCompletionEvent =
    TMethod<void(const std::string& Value, TShiftState Shift, int Index, char EndToken)>;
using TCompletionParameter =
    TMethod<void(TObject* Sender, int CurrentIndex, int& Level, int& IndexToDisplay, char& Key,
                 std::string& DisplayString)>;
using TCompletionExecute = TMethod<void(CodeCompletionType Kind, TObject* Sender,
                                        std::string& AString, int& x, int& y, bool& CanExecute)>;
using TCompletionChange = TMethod<void(TObject* Sender, int AIndex)>;
using TCompletionKeyPress = TMethod<void(TObject* Sender, char& Key)>;
using TCompletionValidate = TMethod<void(TObject* Sender, TShiftState Shift, char EndToken)>;

// "Cannot insert item at position <n>."
class ECompletionProposalError : public Exception {
 public:
  using Exception::Exception;
};

// Writes Text at (X, Y) on Canvas, reading the formatting codes: 1 or 2 and three bytes (red,
// green, blue) set the font colour unless Selected; 3 and a letter switches bold ("B"/"b"),
// italic ("I"/"i") or underline ("U"/"u"); a tab toggles bold and, the first time and when
// Aligned, moves X to the width of ColumnText + 1. A code cut short by the end of the text ends
// the drawing. The canvas's font and brush are restored at the end.
void PrettyTextOut(TCanvas& Canvas, int X, int Y, const std::string& Text, bool Selected,
                   const std::string& ColumnText, bool Aligned);
// The comma-separated parts of S (quotes respected) joined with ", ", the part at Index between
// tabs (drawn bold).
std::string FormatParamList(const std::string& S, int Index);

class TCodeBaseCompletionProposalForm : public QWidget, public TObject {
 public:
  TCodeBaseCompletionProposalForm();
  ~TCodeBaseCompletionProposalForm() override;

  // ---- the state ----
  const std::string& CurrentString() const { return currentString_; }
  // Refilters the rows (not for ctHint) and selects the first match.
  void SetCurrentString(const std::string& Value);
  TStringList& ItemList() { return itemList_; }
  TStringList& InsertList() { return insertList_; }
  TStringList& AssignedList() { return assignedList_; }
  // The index in AssignedList of each row of ItemList after filtering; -1 when unknown.
  int RowSource(int Row) const;
  int Position() const { return position_; }
  // Selects a row; stays a valid row (0 when there are none).
  void SetPosition(int Value);
  // Moves the selection by Delta rows, stopping at the first and the last row.
  void MoveLine(int Delta);
  int NbLinesInWindow() const { return nbLinesInWindow_; }
  void SetNbLinesInWindow(int Value);
  int FontHeight() const { return fontHeight_; }
  int TitleFontHeight() const { return titleFontHeight_; }
  int TitleHeight() const { return titleHeight_; }
  QScrollBar* Scroll() const { return scroll_; }
  // The rows as last drawn (drawn now when a repaint is pending).
  const QImage& Bitmap() {
    if (rowsDirty_) RenderRows();
    return bitmap_;
  }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& Value);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& Value);
  const TFont& TitleFont() const { return titleFont_; }
  void SetTitleFont(const TFont& Value);
  CodeCompletionType DisplayType() const { return displayType_; }
  void SetDisplayType(CodeCompletionType Value) { displayType_ = Value; }
  CodeCompletionType DefaultType() const { return defaultType_; }
  void SetDefaultType(CodeCompletionType Value) { defaultType_ = Value; }
  TCustomCodeEdit* CurrentEditor() const { return currentEditor_; }
  void SetCurrentEditor(TCustomCodeEdit* Value);

  TColor ClSelect = clHighlight;
  TColor ClSelectedText = clHighlightText;
  TColor ClBackground = clWindow;
  TColor ClTitleBackground = clBtnFace;
  bool Ansi = false;
  bool CaseSensitive = false;
  bool UsePrettyText = false;
  bool MatchText = false;
  bool UseInsertList = false;
  bool CenterTitle = false;
  int WheelAccumulator = 0;
  int CurrentIndex = 0;
  int CurrentLevel = 0;
  std::string BiggestWord;
  std::string EndOfTokenChr;
  std::string TriggerChars;

  TCompletionKeyPress OnKeyPress;
  TNotifyEvent OnKeyDelete;
  TCodeBaseCompletionProposalPaintItem OnPaintItem;
  TCompletionChange OnChangePosition;
  TCompletionValidate OnValidate;
  TNotifyEvent OnCancel;
  TNotifyEvent OnDblClick;
  TCompletionParameter OnParameterToken;

  // ---- the window's behaviour, also reached from an editor's key hooks ----
  // The key-down and character stages of one key in the popup.
  void FormKeyDown(TVirtualKey& Key, TShiftState Shift);
  void FormKeyPress(char& Key);
  // A click at client (X, Y); a double click; a wheel turn (120 a notch).
  void FormMouseDown(int X, int Y);
  void FormDblClick();
  void FormMouseWheel(TShiftState Shift, int Delta);
  // Redoes the heights, the scroll bar and the bitmap.
  void RecalcFormPlacement();
  // The off-screen surface of the hint kinds.
  void SetBitmapSize(int Width, int Height);
  // Moves the popup into the screen's work area (flipping above the caret line).
  void AdjustToScreen();
  // Asks for the rows to be drawn into the bitmap and shown (at the next paint).
  void PaintRows();
  // Draws the rows into the bitmap now.
  void RenderRows();
  // Shows the popup (activating it for ctCode), or hides it.
  void ShowPopup(bool activate);
  void HidePopup();
  // The editor is being destroyed: forgets it without touching it, and hides.
  void ForgetEditor();
  // The scroll bar's first visible row.
  int TopRow() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool event(QEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  bool RowMatches(const std::string& Row, const std::string& Key) const;
  void UpdateScrollRange();
  void ScrollChanged(int Value);
  void Deactivated();
  void ReleaseEditor();
  void TypeCharacters(const QString& Text);

  std::string currentString_;
  TStringList itemList_;
  TStringList insertList_;
  TStringList assignedList_;
  std::vector<int> rowSource_;
  int position_ = 0;
  int nbLinesInWindow_ = 8;
  int titleFontHeight_ = 0;
  int fontHeight_ = 0;
  QScrollBar* scroll_ = nullptr;
  CodeCompletionType displayType_ = ctCode;
  CodeCompletionType defaultType_ = ctCode;
  bool savedAlwaysShowCaret_ = false;
  bool editorHooked_ = false;  // registered as the editor's focus control
  int titleHeight_ = 0;
  QImage bitmap_;
  TCustomCodeEdit* currentEditor_ = nullptr;
  std::string title_;
  TFont titleFont_;
  TFont font_;
  bool closedByKeyDown_ = false;  // the key whose character comes next closed the list
  bool wasActive_ = false;
  bool rowsDirty_ = true;  // the bitmap waits for the next paint
};

class TCodeBaseCompletionProposal : public TComponent {
 public:
  explicit TCodeBaseCompletionProposal(TComponent* owner = nullptr);
  ~TCodeBaseCompletionProposal() override;

  // ---- virtual operations, in the system's slot order ----
  virtual void SetOptions(TCodeCompletionOptions Value);
  virtual void EditorCancelMode(TObject* Sender) {}
  virtual void HookedEditorCommand(TObject* Sender, bool AfterProcessing, bool& Handled,
                                   TCodeEditorCommand& Command, char& AChar, void* Data,
                                   void* HandlerData) {}
  // Opens the popup of Kind at screen point (X, Y) with S as the typed prefix.
  virtual void Execute(const std::string& S, int X, int Y, CodeCompletionType Kind);

  TCodeBaseCompletionProposalForm& Form() const { return *form_; }
  CodeCompletionType DefaultType() const { return form_->DefaultType(); }
  void SetDefaultType(CodeCompletionType Value);
  TCodeCompletionOptions Options() const { return options_; }
  TCompletionExecute OnExecute;
  // The form's events and colours, published here.
  TCompletionParameter& OnParameterToken() { return form_->OnParameterToken; }
  TCodeBaseCompletionProposalPaintItem& OnPaintItem() { return form_->OnPaintItem; }
  TCompletionChange& OnChange() { return form_->OnChangePosition; }
  TColor ClSelect() const { return form_->ClSelect; }
  void SetClSelect(TColor Value) { form_->ClSelect = Value; }
  TColor ClSelectedText() const { return form_->ClSelectedText; }
  void SetClSelectedText(TColor Value) { form_->ClSelectedText = Value; }
  TColor ClBackground() const { return form_->ClBackground; }
  void SetClBackground(TColor Value) { form_->ClBackground = Value; }
  TColor ClTitleBackground() const { return form_->ClTitleBackground; }
  void SetClTitleBackground(TColor Value) { form_->ClTitleBackground = Value; }
  TStringList& ItemList() { return form_->ItemList(); }
  TStringList& InsertList() { return form_->InsertList(); }
  int Position() const { return form_->Position(); }
  void SetPosition(int Value) { form_->SetPosition(Value); }
  int NbLinesInWindow() const { return form_->NbLinesInWindow(); }
  void SetNbLinesInWindow(int Value) { form_->SetNbLinesInWindow(Value); }
  int Width() const { return width_; }
  void SetWidth(int Value);
  const std::string& BiggestWord() const { return biggestWord_; }
  void SetBiggestWord(const std::string& Value);
  const std::string& EndOfTokenChr() const { return form_->EndOfTokenChr; }
  void SetEndOfTokenChr(const std::string& Value) { form_->EndOfTokenChr = Value; }
  const std::string& TriggerChars() const { return form_->TriggerChars; }
  void SetTriggerChars(const std::string& Value) { form_->TriggerChars = Value; }
  const std::string& Title() const { return form_->Title(); }
  void SetTitle(const std::string& Value) { form_->SetTitle(Value); }
  const TFont& Font() const { return form_->Font(); }
  void SetFont(const TFont& Value) { form_->SetFont(Value); }
  const TFont& TitleFont() const { return form_->TitleFont(); }
  void SetTitleFont(const TFont& Value) { form_->SetTitleFont(Value); }

  // Appends a row: shown text and inserted text.
  void AddItem(const std::string& ADisplayText, const std::string& AInsertText);
  // Inserts a row at Where (0..Count); raises "Cannot insert item at position <Where>." otherwise.
  void AddItemAt(int Where, const std::string& ADisplayText, const std::string& AInsertText);
  void ClearList();
  std::string DisplayItem(int AIndex) const;
  std::string InsertItem(int AIndex) const;
  // The current rows become the unfiltered ones.
  void ResetAssignedList();
  void Loaded() override;

 protected:
  std::unique_ptr<TCodeBaseCompletionProposalForm> form_;
  TCodeCompletionOptions options_ = 0;
  int width_ = 262;
  std::string biggestWord_ = "CONSTRUCTOR";
  // The hint last shown (ctParams), and where.
  std::string lastHint_;
  bool haveLastHint_ = false;
  int lastParamWidth_ = -1;
  int lastParamLeft_ = 0;
};

class TCodeCompletionProposal : public TCodeBaseCompletionProposal {
 public:
  explicit TCodeCompletionProposal(TComponent* owner = nullptr);
  ~TCodeCompletionProposal() override;

  void SetOptions(TCodeCompletionOptions Value) override;
  void EditorCancelMode(TObject* Sender) override;
  void HookedEditorCommand(TObject* Sender, bool AfterProcessing, bool& Handled,
                           TCodeEditorCommand& Command, char& AChar, void* Data,
                           void* HandlerData) override;
  void Execute(const std::string& S, int X, int Y, CodeCompletionType Kind) override;
  // Opens the list for Editor at its caret (attached, writable editors only).
  virtual void ActivateCompletion(TCustomCodeEdit* Editor);

  // The shortcut (key and shift keys) that opens the list; Ctrl+Space by default.
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut Value) { shortCut_ = Value; }
  // The attached editor at EditorIndex; setting it detaches the current one first.
  TCustomCodeEdit* Editor() const;
  void SetEditor(TCustomCodeEdit* Value);
  int TimerInterval() const { return timerInterval_; }
  void SetTimerInterval(int Value);
  TCodeCompletionEvent OnCodeCompletion;
  TAfterCodeCompletionEvent OnAfterCodeCompletion;
  TNotifyEvent OnCancelled;

  void AddEditor(TCustomCodeEdit* Editor);
  bool RemoveEditor(TCustomCodeEdit* Editor);
  const std::vector<TCustomCodeEdit*>& Editors() const { return editors_; }
  int EditorIndex() const { return editorIndex_; }
  bool NoNextKey() const { return noNextKey_; }
  QTimer* Timer() const { return timer_.get(); }
  // The prefix left of Editor's caret.
  std::string GetPreviousToken(TCustomCodeEdit* Editor) const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void EditorKeyDown(TObject* Sender, TVirtualKey& Key, TShiftState Shift);
  void EditorKeyPress(TObject* Sender, char& Key);
  void TimerExecute();
  void FormKeyPress(TObject* Sender, char& Key);
  void FormKeyDelete(TObject* Sender);
  void FormValidate(TObject* Sender, TShiftState Shift, char EndToken);
  void FormCancel(TObject* Sender);
  void FormDblClick(TObject* Sender);
  void FocusEditor(TCustomCodeEdit* Editor);
  TKeyEvent KeyDownHandler() { return TKeyEvent(this, &TCodeCompletionProposal::EditorKeyDown); }
  TKeyPressEvent KeyPressHandler() {
    return TKeyPressEvent(this, &TCodeCompletionProposal::EditorKeyPress);
  }
  THookedCommandEvent CommandHandler() {
    return THookedCommandEvent(this, &TCodeCompletionProposal::HookedEditorCommandThunk);
  }
  void HookedEditorCommandThunk(TObject* Sender, bool AfterProcessing, bool& Handled,
                                TCodeEditorCommand& Command, char& AChar, void* Data,
                                void* HandlerData) {
    HookedEditorCommand(Sender, AfterProcessing, Handled, Command, AChar, Data, HandlerData);
  }

  TShortCut shortCut_;
  std::vector<TCustomCodeEdit*> editors_;
  int editorIndex_ = -1;
  bool noNextKey_ = false;
  bool forwardChar_ =
      false;  // the key that reached an editor went to the list: so does its character
  std::unique_ptr<QTimer> timer_;
  int timerInterval_ = 1000;
  int inKeyPress_ = 0;
};

}  // namespace kv
