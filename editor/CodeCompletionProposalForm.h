// The completion list's form: its rows (the shown, inserted and unfiltered lists), the typed
// prefix that filters them, the selected row, the keys, clicks and wheel turns that move and
// accept, and the painting of its frame, title and rows on a drawing surface. It is plain C++
// and reaches the screen through TCodeCompletionWindow, which the toolkit's popup implements
// (editor/qt/CodeCompletionPopup.h); without a window it keeps the same state unseen.
//
// Also the unit's two text routines for rows: the formatted-text writer and the parameter
// formatter. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/CodeEdit.h"
#include "platform/Component.h"
#include "platform/DrawSurface.h"
#include "platform/Strings.h"

namespace kv::editor {

// What the popup shows.
enum class CodeCompletionType : std::uint8_t { ctCode, ctHint, ctParams };
using enum CodeCompletionType;

using TCodeBaseCompletionProposalPaintItem =
    TMethod<void(int index, TDrawSurface& canvas, const TRect& rect, bool& customDraw)>;
using TCompletionParameter =
    TMethod<void(TObject* sender, int currentIndex, int& level, int& indexToDisplay, char& key,
                 std::string& displayString)>;
using TCompletionChange = TMethod<void(TObject* sender, int index)>;
using TCompletionKeyPress = TMethod<void(TObject* sender, char& key)>;
using TCompletionValidate = TMethod<void(TObject* sender, TShiftState shift, char endToken)>;

// Writes text at (x, y) on canvas in font over background (clNone: the text alone), reading
// the formatting codes: 1 or 2 and three bytes (red, green, blue) set the font colour unless
// selected; 3 and a letter switches bold ("B"/"b"), italic ("I"/"i") or underline ("U"/"u"); a
// tab toggles bold and, the first time and when aligned, moves x to the width of columnText + 1.
// A code cut short by the end of the text ends the drawing. Each run of text is laid out from
// the top of its cell, its cell filled with background first.
void PrettyTextOut(TDrawSurface& canvas, const TFont& font, TColor background, int x, int y,
                   const std::string& text, bool selected, const std::string& columnText,
                   bool aligned);
// The comma-separated parts of s (quotes respected) joined with ", ", the part at index between
// tabs (drawn bold).
std::string FormatParamList(const std::string& s, int index);

class TCodeBaseCompletionProposalForm;

// The form's window on screen. Bounds are screen pixels; other rectangles are the client's.
class TCodeCompletionWindow {
 public:
  virtual ~TCodeCompletionWindow() = default;
  // The fonts the window draws with.
  virtual const TFontSystem& Fonts() const = 0;
  virtual void SetBounds(const TRect& bounds) = 0;
  // Shows the window (above the window of the form's editor), taking the activation and the
  // keyboard when Activate; Hide hides it (the form then hears WindowHidden).
  virtual void Show(bool activate) = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  virtual void SetStaysOnTop(bool onTop) = 0;
  // The vertical scroll bar at Place: its rows 0..Max with Page of them shown from value.
  virtual void SetScrollBar(const TRect& place, bool visible, int max, int page, int value) = 0;
  virtual int ScrollBarWidth() const = 0;
  // Repaints a part of the client area at the next paint (the form's Paint draws it).
  virtual void Invalidate(const TRect& r) = 0;
  // The usable area of the screen that holds the point.
  virtual TRect WorkArea(TPoint p) const = 0;
  // Whether a window of the program has the activation.
  virtual bool ProgramActive() const = 0;
  // Paints what waits to be painted, handling no input meanwhile.
  virtual void Flush() = 0;
  // A repeating timer that calls the form's TimerTick every Interval ms; 0 stops it.
  virtual void SetTimer(int interval) = 0;
  virtual bool TimerActive() const = 0;
};

// Makes the window of a form (called once, as the form is made); an empty maker leaves the
// form without a window.
using TCodeCompletionWindowMaker =
    std::function<std::unique_ptr<TCodeCompletionWindow>(TCodeBaseCompletionProposalForm& form)>;

class TCodeBaseCompletionProposalForm : public TObject {
 public:
  explicit TCodeBaseCompletionProposalForm(const TCodeCompletionWindowMaker& makeWindow = {});
  ~TCodeBaseCompletionProposalForm() override;
  TCodeBaseCompletionProposalForm(const TCodeBaseCompletionProposalForm&) = delete;
  TCodeBaseCompletionProposalForm& operator=(const TCodeBaseCompletionProposalForm&) = delete;

  // ---- the state ----
  const std::string& CurrentString() const { return currentString_; }
  // Refilters the rows (not for ctHint) and selects the first match.
  void SetCurrentString(const std::string& value);
  TStringList& ItemList() { return itemList_; }
  TStringList& InsertList() { return insertList_; }
  TStringList& AssignedList() { return assignedList_; }
  // The index in AssignedList of each row of ItemList after filtering; -1 when unknown.
  int RowSource(int row) const;
  int Position() const { return position_; }
  // Selects a row; stays a valid row (0 when there are none).
  void SetPosition(int value);
  // Moves the selection by delta rows, stopping at the first and the last row.
  void MoveLine(int delta);
  int NbLinesInWindow() const { return nbLinesInWindow_; }
  void SetNbLinesInWindow(int value);
  int FontHeight() const { return fontHeight_; }
  int TitleFontHeight() const { return titleFontHeight_; }
  int TitleHeight() const { return titleHeight_; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& value);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& value);
  const TFont& TitleFont() const { return titleFont_; }
  void SetTitleFont(const TFont& value);
  CodeCompletionType DisplayType() const { return displayType_; }
  void SetDisplayType(CodeCompletionType value) { displayType_ = value; }
  CodeCompletionType DefaultType() const { return defaultType_; }
  void SetDefaultType(CodeCompletionType value) { defaultType_ = value; }
  TCustomCodeEdit* CurrentEditor() const { return currentEditor_; }
  void SetCurrentEditor(TCustomCodeEdit* value);

  // ---- the window's place, the scroll bar and the rows' area ----
  // Screen pixels; the window follows.
  const TRect& BoundsRect() const { return bounds_; }
  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  void SetBounds(int left, int top, int width, int height);
  void MoveTo(int left, int top) { SetBounds(left, top, Width(), Height()); }
  void Resize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  bool Visible() const;
  bool ScrollBarVisible() const { return scrollVisible_; }
  void SetScrollBarVisible(bool value);
  // The scroll bar's first visible row.
  int TopRow() const { return topRow_; }
  // The rows' area (the off-screen surface of the hint kinds): its size.
  int BitmapWidth() const { return bitmapWidth_; }
  int BitmapHeight() const { return bitmapHeight_; }
  void SetStaysOnTop(bool value);
  TCodeCompletionWindow* Window() const { return window_.get(); }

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
  // The window's timer ticked.
  TNotifyEvent OnTimer;

  // ---- the form's behaviour, reached from its window and from an editor's key hooks ----
  // The key-down and character stages of one key in the popup.
  void FormKeyDown(TVirtualKey& key, TShiftState shift);
  void FormKeyPress(char& key);
  // A key as the window got it: its key-down stage, then each character it types (Alt or Ctrl
  // combinations type nothing; characters the code page lacks are dropped).
  void WindowKeyPress(TVirtualKey key, TShiftState shift, std::u16string_view text);
  // text an input method committed in the window.
  void WindowInput(std::u16string_view text);
  // A click at client (x, y); a double click; a wheel turn (120 a notch).
  void FormMouseDown(int x, int y);
  void FormDblClick();
  void FormMouseWheel(TShiftState shift, int delta);
  // The user moved the scroll bar to value.
  void ScrollChanged(int value);
  // Redoes the heights, the scroll bar and the rows' area.
  void RecalcFormPlacement();
  // The rows' area of the hint kinds.
  void SetBitmapSize(int width, int height);
  // Moves the popup into the screen's work area (flipping above the caret line).
  void AdjustToScreen();
  // Asks for the rows to be painted again.
  void PaintRows();
  // Paints the client rectangle clipRect: the frame, the title and the rows.
  void Paint(TDrawSurface& canvas, const TRect& clipRect);
  // Shows the popup (activating it for ctCode), or hides it.
  void ShowPopup(bool activate);
  void HidePopup();
  // The editor is being destroyed: forgets it without touching it, and hides.
  void ForgetEditor();
  // The window was hidden (by the form or by the window system), activated or deactivated.
  void WindowHidden();
  void WindowActivated();
  void WindowDeactivated();
  void TimerTick();
  void StartTimer(int interval);
  void StopTimer();
  bool TimerActive() const;
  bool ProgramActive() const;
  void Flush();

 private:
  bool RowMatches(const std::string& row, const std::string& key) const;
  void UpdateScrollRange();
  void SetTopRow(int value);
  void TypeCharacters(std::u16string_view text);
  void ShowScrollBar();
  void ReleaseEditor();
  // Draws the rows inside area (the rows' area at its place in the client).
  void RenderRows(TDrawSurface& canvas, const TRect& area);
  int TextHeightOf(const TFont& font) const;

  std::unique_ptr<TCodeCompletionWindow> window_;  // none: the form is not shown anywhere
  std::string currentString_;
  TStringList itemList_;
  TStringList insertList_;
  TStringList assignedList_;
  std::vector<int> rowSource_;
  int position_ = 0;
  int nbLinesInWindow_ = 8;
  int titleFontHeight_ = 0;
  int fontHeight_ = 0;
  CodeCompletionType displayType_ = ctCode;
  CodeCompletionType defaultType_ = ctCode;
  bool savedAlwaysShowCaret_ = false;
  bool editorHooked_ = false;  // registered as the editor's focus control
  int titleHeight_ = 0;
  int bitmapWidth_ = 1;
  int bitmapHeight_ = 1;
  TCustomCodeEdit* currentEditor_ = nullptr;
  std::string title_;
  TFont titleFont_;
  TFont font_;
  TRect bounds_;
  // The scroll bar: rows 0..scrollMax_, topRow_ the first shown (invariant: within the range).
  int topRow_ = 0;
  int scrollMax_ = 0;
  bool scrollVisible_ = true;
  bool visible_ = false;          // shown, when there is no window to ask
  bool timerActive_ = false;      // the timer runs, when there is no window to ask
  bool closedByKeyDown_ = false;  // the key whose character comes next closed the list
  bool wasActive_ = false;
};

}  // namespace kv::editor
