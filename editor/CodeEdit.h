// The syntax-colouring text editor control: TCustomCodeEdit holds the text, the caret, the
// selection, the view, undo and redo, bookmarks and the key-command table, paints itself on a
// drawing surface and turns keys and mouse actions into numbered editor commands. It is plain
// C++: it measures through a font system, talks to its window through TCodeEditHost and to the
// clipboard through TCodeEditClipboard; TCodeEdit (qt/CodeEditWidget.h) is the Qt window.
//
// Sections of the implementation:
//   CodeEdit.cpp           model, properties, lifecycle, paint lock, line store handlers
//   CodeEditCaret.cpp      caret, selection, words, brackets, scrolling, scroll bars, mouse
//   CodeEditPaint.cpp      gutter and text painting, invalidation
//   CodeEditEditing.cpp    the insertion primitive, block indent, undo and redo
//   CodeEditClipboard.cpp  clipboard, text drag-and-drop, dropped files
//   CodeEditCommands.cpp   command processor, key input and every editor command
//   CodeEditBookmarks.cpp  bookmarks, and marks following their lines
//   CodeEditSearchReplace.cpp  search and replace
//
// Positions are (X = column, Y = line), both from 1, counting cp1256 characters; display
// positions count tab-expanded columns; pixels are client coordinates. Everything runs on the
// user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "editor/CodeEditHighlighter.h"
#include "editor/CodeEditImages.h"
#include "editor/CodeEditKbdHandler.h"
#include "editor/CodeEditKeyCmds.h"
#include "editor/CodeEditLineIndex.h"
#include "editor/CodeEditMarks.h"
#include "editor/CodeEditMiscClasses.h"
#include "editor/CodeEditSearch.h"
#include "editor/CodeEditTextBuffer.h"
#include "editor/CodeTextDrawer.h"
#include "platform/Exceptions.h"
#include "platform/MonospaceFonts.h"
#include "platform/VirtualKeys.h"

namespace kv::editor {

// Issued by the control itself when it gains and loses the focus; absent from the name table
// and from ExecuteCommand, so only events and hooked handlers react to them.
inline constexpr TCodeEditorCommand ecGotFocus = 700;
inline constexpr TCodeEditorCommand ecLostFocus = 701;

// Raised by the clipboard operations.
class ECodeEditError : public Exception {
 public:
  using Exception::Exception;
};
inline constexpr const char* kClipboardCopyFailed = "Clipboard copy operation failed";
inline constexpr const char* kClipboardPasteFailed = "Clipboard paste operation failed.";

// ---- options (bit order is the streaming order) ----
using TCodeEditorOptions = std::uint32_t;
inline constexpr TCodeEditorOptions eoAltSetsColumnMode = 1u << 0;
inline constexpr TCodeEditorOptions eoAutoIndent = 1u << 1;
inline constexpr TCodeEditorOptions eoAutoSizeMaxLeftChar = 1u << 2;
inline constexpr TCodeEditorOptions eoDisableScrollArrows = 1u << 3;
inline constexpr TCodeEditorOptions eoDragDropEditing = 1u << 4;
inline constexpr TCodeEditorOptions eoDropFiles = 1u << 5;
inline constexpr TCodeEditorOptions eoEnhanceHomeKey = 1u << 6;
inline constexpr TCodeEditorOptions eoGroupUndo = 1u << 7;
inline constexpr TCodeEditorOptions eoHalfPageScroll = 1u << 8;
inline constexpr TCodeEditorOptions eoHideShowScrollbars = 1u << 9;
inline constexpr TCodeEditorOptions eoKeepCaretX = 1u << 10;
inline constexpr TCodeEditorOptions eoNoCaret = 1u << 11;
inline constexpr TCodeEditorOptions eoNoSelection = 1u << 12;
inline constexpr TCodeEditorOptions eoRightMouseMovesCursor = 1u << 13;
inline constexpr TCodeEditorOptions eoScrollByOneLess = 1u << 14;
inline constexpr TCodeEditorOptions eoScrollHintFollows = 1u << 15;
inline constexpr TCodeEditorOptions eoScrollPastEof = 1u << 16;
inline constexpr TCodeEditorOptions eoScrollPastEol = 1u << 17;
inline constexpr TCodeEditorOptions eoShowScrollHint = 1u << 18;
inline constexpr TCodeEditorOptions eoShowSpecialChars = 1u << 19;
inline constexpr TCodeEditorOptions eoSmartTabDelete = 1u << 20;
inline constexpr TCodeEditorOptions eoSmartTabs = 1u << 21;
inline constexpr TCodeEditorOptions eoSpecialLineDefaultFg = 1u << 22;
inline constexpr TCodeEditorOptions eoTabIndent = 1u << 23;
inline constexpr TCodeEditorOptions eoTabsToSpaces = 1u << 24;
inline constexpr TCodeEditorOptions eoTrimTrailingSpaces = 1u << 25;
inline constexpr TCodeEditorOptions kCodeEditDefaultOptions =
    eoAutoIndent | eoDragDropEditing | eoGroupUndo | eoScrollPastEol | eoShowScrollHint |
    eoSmartTabDelete | eoSmartTabs | eoTabsToSpaces | eoTrimTrailingSpaces;
static_assert(kCodeEditDefaultOptions == 0x3360092, "the streamed default of Options");

// ---- status changes reported by OnStatusChange ----
using TCodeStatusChanges = std::uint16_t;
inline constexpr TCodeStatusChanges scAll = 1u << 0;
inline constexpr TCodeStatusChanges scCaretX = 1u << 1;
inline constexpr TCodeStatusChanges scCaretY = 1u << 2;
inline constexpr TCodeStatusChanges scLeftChar = 1u << 3;
inline constexpr TCodeStatusChanges scTopLine = 1u << 4;
inline constexpr TCodeStatusChanges scInsertMode = 1u << 5;
inline constexpr TCodeStatusChanges scModified = 1u << 6;
inline constexpr TCodeStatusChanges scSelection = 1u << 7;
inline constexpr TCodeStatusChanges scReadOnly = 1u << 8;

// ---- state flags ----
using TCodeStateFlags = std::uint16_t;
inline constexpr TCodeStateFlags sfCaretChanged = 1u << 0;
inline constexpr TCodeStateFlags sfScrollbarChanged = 1u << 1;
inline constexpr TCodeStateFlags sfLinesChanging = 1u << 2;
inline constexpr TCodeStateFlags sfIgnoreNextChar = 1u << 3;
inline constexpr TCodeStateFlags sfCaretVisible = 1u << 4;
inline constexpr TCodeStateFlags sfDblClicked = 1u << 5;
inline constexpr TCodeStateFlags sfPossibleGutterClick = 1u << 6;
inline constexpr TCodeStateFlags sfWaitForDragging = 1u << 7;
inline constexpr TCodeStateFlags sfInsideRedo = 1u << 8;

enum class TCodeEditCaretType : std::uint8_t {
  ctVerticalLine,
  ctHorizontalLine,
  ctHalfBlock,
  ctBlock
};
using enum TCodeEditCaretType;
enum class TScrollHintFormat : std::uint8_t { shfTopLineOnly, shfTopToBottom };
using enum TScrollHintFormat;
enum class TCodeReplaceAction : std::uint8_t { raCancel, raSkip, raReplace, raReplaceAll };
using enum TCodeReplaceAction;

// ---- search options of SearchReplace (bit order is the system's) ----
using TCodeSearchOptions = std::uint8_t;
inline constexpr TCodeSearchOptions ssoMatchCase = 1u << 0;
inline constexpr TCodeSearchOptions ssoWholeWord = 1u << 1;
inline constexpr TCodeSearchOptions ssoBackwards = 1u << 2;
inline constexpr TCodeSearchOptions ssoEntireScope = 1u << 3;
inline constexpr TCodeSearchOptions ssoSelectedOnly = 1u << 4;
inline constexpr TCodeSearchOptions ssoReplace = 1u << 5;
inline constexpr TCodeSearchOptions ssoReplaceAll = 1u << 6;
inline constexpr TCodeSearchOptions ssoPrompt = 1u << 7;
enum class TTransientType : std::uint8_t { ttBefore, ttAfter };
using enum TTransientType;
// The framework's ssNone is spelled TScrollStyle::None: the shift state owns the name ssNone.
enum class TScrollStyle : std::uint8_t { None, Horizontal, Vertical, Both };
inline constexpr TScrollStyle ssHorizontal = TScrollStyle::Horizontal;
inline constexpr TScrollStyle ssVertical = TScrollStyle::Vertical;
inline constexpr TScrollStyle ssBoth = TScrollStyle::Both;
enum class TBorderStyle : std::uint8_t { bsNone, bsSingle };

// Mouse cursors, numbered as the framework numbers them.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crMultiDrag = -16;

// Scroll-bar requests, as the window's scroll messages carry them.
enum class TScrollCode : std::uint8_t {
  SB_LINEUP,
  SB_LINEDOWN,
  SB_PAGEUP,
  SB_PAGEDOWN,
  SB_THUMBPOSITION,
  SB_THUMBTRACK,
  SB_TOP,
  SB_BOTTOM,
  SB_ENDSCROLL
};
using enum TScrollCode;

// What the editor tells a scroll bar (min..max is the range, page the visible part).
struct TScrollInfo {
  int Min = 0;
  int Max = 0;
  int Page = 0;
  int Pos = 0;
  bool DisableNoScroll = true;  // keep the bar (disabled) rather than hide it
  bool operator==(const TScrollInfo&) const = default;
};
// Which arrows of a bar are enabled.
enum TScrollArrows : std::uint8_t { saBoth = 0, saNoFirst = 1, saNoLast = 2, saNone = 3 };

// The window services the editor uses. A host answers for one editor; every call comes from
// the user-interface thread.
class TCodeEditHost {
 public:
  virtual ~TCodeEditHost() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual bool Focused() const = 0;
  virtual void SetFocus() = 0;
  virtual bool Visible() const { return true; }
  // Repaint requests: a rectangle of the client area, or all of it.
  virtual void InvalidateRect(const TRect& rect) = 0;
  virtual void Invalidate() = 0;
  // Shifts the pixels of the client area by Dy (positive: down), repainting what comes in.
  virtual void ScrollContent(int dy) = 0;
  // Paints what is pending now.
  virtual void Update() = 0;
  virtual void SetScrollInfo(bool vertical, const TScrollInfo& info) = 0;
  virtual void EnableScrollArrows(bool vertical, TScrollArrows arrows) = 0;
  // The caret: a rectangle the host draws inverted at the position, blinking.
  virtual void CreateCaret(int width, int height) = 0;
  virtual void DestroyCaret() = 0;
  virtual void SetCaretPos(int x, int y) = 0;
  virtual void ShowCaret() = 0;
  virtual void HideCaret() = 0;
  virtual void SetCursor(TCursor cursor) = 0;
  virtual void SetCapture(bool capture) = 0;
  virtual bool MouseCapture() const = 0;
  // The pointer in client coordinates, and the modifier keys and buttons held now.
  virtual TPoint PointerPos() const = 0;
  virtual TShiftState KeyboardState() const = 0;
  // The drag-scroll timer (100 ms): each tick calls TCustomCodeEdit::ScrollTimerTick.
  virtual void SetScrollTimer(bool enabled) = 0;
  // The one scroll hint window shared by all editors; Rect in client coordinates.
  virtual void ShowScrollHint(const std::string& text, const TRect& rect, TColor color) = 0;
  virtual void HideScrollHint() = 0;
  virtual TSize ScrollHintTextSize(const std::string& text) const = 0;
  virtual int DragThreshold() const = 0;
  virtual int VScrollArrowHeight() const = 0;
  // Starts a text drag of the editor's selection (the drop arrives through DragOver/DragDrop).
  virtual void BeginTextDrag() = 0;
  virtual void SetAcceptDrops(bool accept) = 0;
  // The scroll-bar and frame styles changed.
  virtual void StyleChanged() {}
  // A failure the editor could not raise to its caller (it happened while a scope gave the paint
  // lock back): its message (cp1256), to be reported as the program reports failures of events.
  virtual void ReportFailure(const std::string& message) = 0;
  // The system's default beep.
  virtual void Beep() = 0;
  // The screen point of a client point (the same point for a window that is not on a screen).
  virtual TPoint ClientToScreen(TPoint p) const { return p; }
  // The window the editor lies in becomes the active one (the keyboard goes back to it).
  virtual void ActivateWindow() {}
};

// The clipboard as the editor uses it. Methods fail by returning False.
class TCodeEditClipboard {
 public:
  virtual ~TCodeEditClipboard() = default;
  // Plain text (cp1256) and the private block, set together.
  virtual bool SetText(const std::string& text, const std::string* privateBlock) = 0;
  virtual bool HasPrivateBlock() const = 0;
  virtual bool GetPrivateBlock(std::string& block) const = 0;
  virtual bool HasText() const = 0;
  virtual std::string GetText() const = 0;  // cp1256; unmappable characters become '?'
};

// Events.
using TStatusChangeEvent = TMethod<void(TObject* sender, TCodeStatusChanges changes)>;
using TGutterClickEvent =
    TMethod<void(TObject* sender, int x, int y, int line, TCodeEditMark* mark)>;
using TProcessCommandEvent =
    TMethod<void(TObject* sender, TCodeEditorCommand& command, char& ch, void* data)>;
using TContextHelpEvent = TMethod<void(TObject* sender, const std::string& word)>;
using TDropFilesEvent = TMethod<void(TObject* sender, int x, int y, TStrings& files)>;
// Painting events draw on the surface being painted (in the editor's client coordinates).
using TPaintEvent = TMethod<void(TObject* sender, TDrawSurface& canvas)>;
using TPaintTransient = TMethod<void(TObject* sender, TDrawSurface& canvas, TTransientType type)>;
using TSpecialLineColorsEvent =
    TMethod<void(TObject* sender, int line, bool& special, TColor& fg, TColor& bg)>;
using TPlaceMarkEvent = TMethod<void(TObject* sender, TCodeEditMark*& mark)>;
using TMouseEvent =
    TMethod<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TReplaceTextEvent =
    TMethod<void(TObject* sender, const std::string& searchText, const std::string& replaceText,
                 int line, int column, TCodeReplaceAction& action)>;
// May put another engine into engine (the caller keeps owning it and must keep it alive while
// the editor may search with it).
using TSearchEngineOverrideEvent = TMethod<void(TObject* sender, TCodeEditSearch*& engine)>;
// (sender, afterProcessing, var handled, var command, var ch, data, handlerData)
using THookedCommandEvent =
    TMethod<void(TObject* sender, bool afterProcessing, bool& handled, TCodeEditorCommand& command,
                 char& ch, void* data, void* handlerData)>;

struct THookedCommandHandlerEntry {
  THookedCommandEvent Event;
  void* Data = nullptr;
};

// What the editors of a program share: the font records of their text drawers (one per
// distinct font, its style variants made once) and the bitmaps of their gutter images. Made
// where the program starts and handed to every editor, which it must outlive; used on the
// user-interface thread.
struct TCodeEditResources {
  TFontsInfoManager Fonts;
  TCodeInternalImageCache Images;
};

class TCustomCodeEdit : public TComponent, public TCodeEditMarkSite {
 public:
  // Fonts measures and makes the editor's fonts (the toolkit's in a window; by default the
  // plain monospaced ones) and must outlive the editor. Resources: what the editor shares
  // with the program's other editors (it must outlive the editor); without them the editor
  // keeps its own.
  explicit TCustomCodeEdit(TComponent* owner = nullptr,
                           const TFontSystem& fonts = TMonospaceFonts::Instance(),
                           TCodeEditResources* resources = nullptr);
  ~TCustomCodeEdit() override;

  // The window: none until attached (nothing is drawn, scroll bars wait); the host must
  // outlive the attachment. Attaching runs what window creation runs.
  void AttachHost(TCodeEditHost* host);
  void DetachHost();
  TCodeEditHost* Host() const { return host_; }
  bool HandleAllocated() const { return host_ != nullptr; }
  void SetClipboard(TCodeEditClipboard* clipboard) { clipboard_ = clipboard; }
  TCodeEditClipboard* Clipboard() const { return clipboard_; }

  // ---- virtual operations, in the system's slot order ----
  virtual bool GetReadOnly() const { return readOnly_; }
  virtual void NotifyHookedCommandHandlers(bool afterProcessing, TCodeEditorCommand& command,
                                           char& ch, void* data);
  virtual void PaintGutter(TDrawSurface& surface, const TRect& clip, int firstLine, int lastLine);
  virtual void PaintTextLines(TDrawSurface& surface, const TRect& clip, int firstLine, int lastLine,
                              int firstCol, int lastCol);
  virtual void SetCaretXY(const TPoint& value) { SetCaretXYEx(true, value); }
  virtual void SetCaretXYEx(bool ensureVisible, TPoint value);
  virtual void SetReadOnly(bool value);
  virtual void DoOnClearBookmark(TCodeEditMark*& mark);
  virtual void DoOnCommandProcessed(TCodeEditorCommand command, char ch, void* data);
  virtual void DoOnGutterClick(int x, int y);
  virtual void DoOnPaint(TDrawSurface& surface);
  virtual void DoOnPaintTransientEx(TTransientType transientType, bool lock);
  virtual void DoOnPaintTransient(TTransientType transientType) {
    DoOnPaintTransientEx(transientType, false);
  }
  virtual void DoOnPlaceBookmark(TCodeEditMark*& mark);
  virtual void DoOnProcessCommand(TCodeEditorCommand& command, char& ch, void* data);
  virtual TCodeReplaceAction DoOnReplaceText(const std::string& searchText,
                                             const std::string& replaceText, int line, int column);
  virtual bool DoOnSpecialLineColors(int line, TColor& foreground, TColor& background);
  virtual void DoOnStatusChange(TCodeStatusChanges changes);
  virtual void CommandProcessor(TCodeEditorCommand command, char ch, void* data);
  virtual void FindMatchingBracket();
  virtual TPoint GetMatchingBracket() { return GetMatchingBracketEx(CaretXY(), false); }
  virtual TPoint GetMatchingBracketEx(TPoint point, bool adjustForTabs);
  virtual void ExecuteCommand(TCodeEditorCommand command, char ch, void* data);
  virtual TPoint NextWordPos();
  virtual TPoint WordStart();
  virtual TPoint WordEnd();
  virtual TPoint PrevWordPos();
  virtual void SetDefaultKeystrokes() { keystrokes_.ResetDefaults(); }

  // ---- the text ----
  TCodeEditStringList& Lines() { return *lines_; }
  const TCodeEditStringList& Lines() const { return *lines_; }
  void SetLines(const TStrings& value) { lines_->Assign(&value); }
  // The text of line y (1-based); empty for a line that does not exist.
  std::string LineText(int y) const;
  std::string Text() const { return lines_->GetText(); }
  void SetText(const std::string& value) { lines_->SetText(value); }

  // ---- properties ----
  const TFont& Font() const { return font_; }
  // A proportional font gives only its colour, size and style: the editor keeps its fixed
  // pitch face. A fixed-pitch font is taken whole.
  void SetFont(const TFont& value);
  const TKeyEvent& OnKeyDown() const { return kbdHandler_->OnKeyDown(); }
  const TKeyPressEvent& OnKeyPress() const { return kbdHandler_->OnKeyPress(); }
  void SetOnKeyDown(const TKeyEvent& value) { kbdHandler_->SetOnKeyDown(value); }
  void SetOnKeyPress(const TKeyPressEvent& value) { kbdHandler_->SetOnKeyPress(value); }
  TCodeBookMarkOpt& BookMarkOptions() { return bookMarkOpt_; }
  void SetBookMarkOptions(const TCodeBookMarkOpt& value) { bookMarkOpt_.Assign(&value); }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  int ExtraLineSpacing() const { return extraLineSpacing_; }
  void SetExtraLineSpacing(int value);
  TCodeGutter& Gutter() { return gutter_; }
  void SetGutter(const TCodeGutter& value) { gutter_.Assign(&value); }
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool value);
  TCodeCustomHighlighter* Highlighter() const { return highlighter_; }
  void SetHighlighter(TCodeCustomHighlighter* value);
  TCodeEditCaretType InsertCaret() const { return insertCaret_; }
  void SetInsertCaret(TCodeEditCaretType value);
  bool InsertMode() const { return insertMode_; }
  void SetInsertMode(bool value);
  TCodeEditKeyStrokes& Keystrokes() { return keystrokes_; }
  // None clears the table; otherwise the table becomes a copy.
  void SetKeystrokes(const TCodeEditKeyStrokes* value);
  int MaxLeftChar() const { return maxLeftChar_; }
  void SetMaxLeftChar(int value);  // clamped to 1..32767
  int MaxUndo() const { return undoList_.MaxUndoActions(); }
  void SetMaxUndo(int value);  // below 0 ignored
  TCodeEditorOptions Options() const { return options_; }
  void SetOptions(TCodeEditorOptions value);
  TCodeEditCaretType OverwriteCaret() const { return overwriteCaret_; }
  void SetOverwriteCaret(TCodeEditCaretType value);
  bool ReadOnly() const { return GetReadOnly(); }
  int RightEdge() const { return rightEdge_; }
  void SetRightEdge(int value);
  TColor RightEdgeColor() const { return rightEdgeColor_; }
  void SetRightEdgeColor(TColor value);
  TColor ScrollHintColor() const { return scrollHintColor_; }
  void SetScrollHintColor(TColor value) { scrollHintColor_ = value; }
  TScrollHintFormat ScrollHintFormat() const { return scrollHintFormat_; }
  void SetScrollHintFormat(TScrollHintFormat value) { scrollHintFormat_ = value; }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  TCodeSelectedColor& SelectedColor() { return selectedColor_; }
  TCodeSelectionMode SelectionMode() const { return selectionMode_; }
  void SetSelectionMode(TCodeSelectionMode value);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int value);  // clamped to 1..256
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool value) { wantTabs_ = value; }
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value) { cursor_ = value; }
  bool Modified() const { return modified_; }
  void SetModified(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  bool AlwaysShowCaret() const { return alwaysShowCaret_; }
  void SetAlwaysShowCaret(bool value);
  bool InsidePaste() const { return insidePaste_; }

  // ---- view and metrics ----
  int CharWidth() const { return charWidth_; }
  int LineHeight() const { return lineHeight_; }
  int CharsInWindow() const { return charsInWindow_; }
  int LinesInWindow() const { return linesInWindow_; }
  int GutterWidth() const { return gutterWidth_; }
  int TextOffset() const { return textOffset_; }
  int TopLine() const { return topLine_; }
  void SetTopLine(int value);
  int LeftChar() const { return leftChar_; }
  void SetLeftChar(int value);
  TCodeStateFlags StateFlags() const { return stateFlags_; }
  TCodeStatusChanges PendingStatusChanges() const { return statusChanges_; }
  int PaintLock() const { return paintLock_; }
  TTextDrawer& TextDrawer() { return *textDrawer_; }

  // ---- caret and selection ----
  int CaretX() const { return caretX_; }
  int CaretY() const { return caretY_; }
  TPoint CaretXY() const { return {caretX_, caretY_}; }
  void SetCaretX(int value) { SetCaretXY({value, caretY_}); }
  void SetCaretY(int value) { SetCaretXY({caretX_, value}); }
  int LastCaretX() const { return lastCaretX_; }
  TPoint BlockBegin() const { return blockBegin_; }
  TPoint BlockEnd() const { return blockEnd_; }
  void SetBlockBegin(TPoint value);
  void SetBlockEnd(TPoint value);
  bool SelAvail() const;
  bool SelAvailMultiLine() const;
  std::string SelText() const { return GetSelText(); }
  std::string GetSelText() const;
  // Unless read-only: replaces the selection in the current selection mode (not recorded).
  void SetSelText(const std::string& value);
  // In one undo block: the selection recorded as deleted, value inserted and recorded.
  void SetSelTextExternal(const std::string& value);
  void SelectAll();
  std::string GetWordAtCursor();
  TCodeCharSet IdentChars() const;
  TCodeCharSet WhiteChars() const;
  TPoint BufferToDisplayPos(TPoint p) const;
  TPoint DisplayToBufferPos(TPoint p) const;
  void MoveCaretHorz(int dx, bool selectionCommand);
  void MoveCaretVert(int dy, bool selectionCommand);
  void MoveCaretAndSelection(TPoint before, TPoint after, bool selectionCommand);
  void SetCaretAndSelection(TPoint caret, TPoint blockBeginPt, TPoint blockEndPt);
  void EnsureCursorPosVisible() { EnsureCursorPosVisibleEx(false); }
  void EnsureCursorPosVisibleEx(bool forceToMiddle);
  // The position under a client point: the one whose caret stands nearest to it, so that a
  // click puts the caret where the pointer is (right-to-left text shows its characters where
  // its layout puts them, elsewhere than their own cells).
  TPoint PixelsToRowColumn(int x, int y) const;
  // The client point of position P's caret: the top of its row, and the edge between the
  // characters either side of it where they are drawn (CaretInPart).
  TPoint RowColumnToPixels(TPoint p) const;
  void ComputeCaret(int x, int y) { SetCaretXY(PixelsToRowColumn(x, y)); }
  bool IsPointInSelection(TPoint p) const;
  void UpdateScrollBars();
  void UpdateCaret();
  void InitializeCaret();
  // The scroll hint's text for the current view.
  std::string ScrollHintText() const;

  // ---- scroll bars, mouse and focus as the window reports them ----
  void VScroll(TScrollCode code, int position);
  void HScroll(TScrollCode code, int position);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void MouseMove(TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void DblClick(int x, int y);
  // Delta in eighths of a degree (120 a notch); shift holds Ctrl for page steps.
  void MouseWheel(TShiftState shift, int wheelDelta);
  void ScrollTimerTick();
  void MouseCaptureLost();
  // The cursor to show at (x, y).
  TCursor CursorAt(int x, int y) const;
  void FocusIn();
  void FocusOut();
  // The window was resized.
  void Resized() { SizeOrFontChanged(false); }
  // Focuses the last control of FocusList, else the editor.
  void SetFocus();
  void AddFocusControl(TObject* control);
  void RemoveFocusControl(TObject* control);
  const std::vector<TObject*>& FocusList() const { return focusList_; }
  // Asked of the control that should get the focus (the host does the focusing).
  TMethod<void(TObject* control)> OnFocusControl;

  // ---- painting ----
  // Paints the client rectangle clip on surface.
  void Paint(TDrawSurface& surface, const TRect& clip);
  void InvalidateLine(int line);
  void InvalidateLines(int firstLine, int lastLine);
  void InvalidateGutter() { InvalidateGutterLines(-1, -1); }
  void InvalidateGutterLines(int firstLine, int lastLine);
  void Invalidate();
  TColor EditorBackground() const;

  // ---- paint lock and status ----
  void IncPaintLock() { ++paintLock_; }
  void DecPaintLock();
  void BeginUpdate() { IncPaintLock(); }
  void EndUpdate() { DecPaintLock(); }
  void StatusChanged(TCodeStatusChanges changes);

  // ---- undo ----
  TCodeEditUndoList& UndoList() { return undoList_; }
  TCodeEditUndoList& RedoList() { return redoList_; }
  void BeginUndoBlock() { undoList_.BeginBlock(); }
  void EndUndoBlock() { undoList_.EndBlock(); }
  void ClearUndo();
  void Undo();
  void Redo();
  bool CanUndo() const { return !GetReadOnly() && undoList_.CanUndo(); }
  bool CanRedo() const { return !GetReadOnly() && redoList_.CanUndo(); }
  void ClearAll();

  // ---- editing primitives ----
  void SetSelTextPrimitive(TCodeSelectionMode pasteMode, const std::string& value,
                           bool addToUndo = false);
  void InsertBlock(TPoint bb, TPoint be, const std::string& changeStr, bool addToUndo);
  void DoBlockIndent();
  void DoBlockUnindent();

  // ---- search and replace (CodeEditSearchReplace.cpp) ----
  // Finds searchText from the caret or in the whole text (or the selection), forwards or
  // backwards, and selects the match; with ssoReplace replaces that match, with ssoReplaceAll
  // every match of the range (one undo step), asking OnReplaceText before each with ssoPrompt.
  // Returns the number of matches accepted (replaced or not); 0 leaves caret and selection as
  // they were. replaceText is the text of one line. The handler's question may run an event
  // loop in which the text changes: its answer goes to the match it asked about wherever that
  // match moved, and the search goes on over the part it has still to search. Never raises of
  // its own; an exception of the replace handler leaves the paint lock and the undo grouping
  // closed.
  int SearchReplace(const std::string& searchText, const std::string& replaceText,
                    TCodeSearchOptions options);
  // The engine of the searches: none before the first one (or an override's).
  TCodeEditSearch* SearchEngine() const { return searchEngine_; }
  // The selection is the stream from begin to end (as SearchReplace selects a match).
  bool MatchStillSelected(TPoint begin, TPoint end) const;

  // ---- clipboard, drag-and-drop, dropped files ----
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  // source: the editor whose selection is dragged (none for text from elsewhere).
  bool DragOver(TCustomCodeEdit* source, int x, int y, bool ctrlHeld);
  void DragLeave();
  // Returns True when the drop was taken.
  bool DragDrop(TCustomCodeEdit* source, int x, int y, TShiftState shift);
  // Plain text dropped from elsewhere: inserted at the point and selected.
  bool DropText(const std::string& text, int x, int y);
  void DropFiles(const std::vector<std::string>& files, int x, int y);

  // ---- commands and keys ----
  void AddKey(TCodeEditorCommand command, TVirtualKey key, TShiftState shift, TVirtualKey key2 = 0,
              TShiftState shift2 = ssNone);
  void RegisterCommandHandler(const THookedCommandEvent& event, void* data);
  void UnregisterCommandHandler(const THookedCommandEvent& event);
  TCodeEditorCommand TranslateKeyCode(TVirtualKey code, TShiftState shift, void*& data);
  // The window's key-down (key may be zeroed) and character (cp1256) stages.
  void KeyDown(TVirtualKey& key, TShiftState shift);
  void KeyPress(char& key);
  void AddKeyDownHandler(const TKeyEvent& handler) { kbdHandler_->AddKeyDownHandler(handler); }
  void RemoveKeyDownHandler(const TKeyEvent& handler) {
    kbdHandler_->RemoveKeyDownHandler(handler);
  }
  void AddKeyPressHandler(const TKeyPressEvent& handler) {
    kbdHandler_->AddKeyPressHandler(handler);
  }
  void RemoveKeyPressHandler(const TKeyPressEvent& handler) {
    kbdHandler_->RemoveKeyPressHandler(handler);
  }
  TCodeEditKbdHandler& KbdHandler() { return *kbdHandler_; }

  // ---- marks and bookmarks ----
  TCodeEditMarkList& Marks() { return *marks_; }
  void SetBookMark(int bookMark, int x, int y);
  void GotoBookMark(int bookMark);
  void ClearBookmark(int bookMark);
  bool GetBookMark(int bookMark, int& x, int& y) const;
  bool IsBookmark(int bookMark) const;
  TCodeEditMark* Bookmark(int bookMark) const;
  void DoLinesInserted(int firstLine, int count);
  void DoLinesDeleted(int firstLine, int count);
  // The mark under gutter x on line, or none.
  TCodeEditMark* MarkAt(int line, int x) const;

  // ---- events ----
  TNotifyEvent OnChange;
  TPlaceMarkEvent OnClearBookmark;
  TPlaceMarkEvent OnPlaceBookmark;
  TProcessCommandEvent OnCommandProcessed;
  TProcessCommandEvent OnProcessCommand;
  TProcessCommandEvent OnProcessUserCommand;
  TContextHelpEvent OnContextHelp;
  TDropFilesEvent OnDropFiles;
  TGutterClickEvent OnGutterClick;
  TPaintEvent OnPaint;
  TReplaceTextEvent OnReplaceText;
  TSearchEngineOverrideEvent OnSearchEngineOverride;
  TSpecialLineColorsEvent OnSpecialLineColors;
  TStatusChangeEvent OnStatusChange;
  TPaintTransient OnPaintTransient;
  // The framework's mouse-down event: a button went down in the client area (before the caret
  // moves there).
  TMouseEvent OnMouseDown;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  // Measures the font: CharWidth and LineHeight.
  virtual void RecalcCharExtent();
  void SetCharExtent(int charWidth, int lineHeight) {
    charWidth_ = charWidth;
    lineHeight_ = lineHeight;
  }
  void SizeOrFontChanged(bool fontChanged);
  void GutterChanged(TObject* sender);
  void FontChanged();

 private:
  // What the editor's marks ask of it.
  TCustomCodeEdit* MarkEditor() override { return this; }
  const TCodeEditMarkList& MarkList() const override { return *marks_; }
  void RepaintMarkLine(int line) override { InvalidateGutterLines(line, line); }

  // Holds the paint lock for one scope, releasing it on every way out. On the normal path the
  // release runs the pending caret, scroll-bar and status work; a failure of that work (a status
  // handler that raises, say) cannot leave a destructor, so the window reports it. While an
  // exception unwinds only the count drops, and the work waits for the next unlock.
  class TPaintLockGuard {
   public:
    explicit TPaintLockGuard(TCustomCodeEdit& edit)
        : edit_(edit), exceptions_(std::uncaught_exceptions()) {
      edit_.IncPaintLock();
    }
    ~TPaintLockGuard() {
      if (std::uncaught_exceptions() > exceptions_) {
        if (edit_.paintLock_ > 0) --edit_.paintLock_;
        return;
      }
      try {
        edit_.DecPaintLock();
      } catch (...) {
        edit_.ReportFailure(std::current_exception());
      }
    }
    TPaintLockGuard(const TPaintLockGuard&) = delete;
    TPaintLockGuard& operator=(const TPaintLockGuard&) = delete;

   private:
    TCustomCodeEdit& edit_;
    int exceptions_;
  };
  // Hands a failure that cannot be raised where it happened to the window; never raises.
  void ReportFailure(std::exception_ptr failure) noexcept;

  // line store handlers
  void LinesChanging(TObject* sender);
  void LinesChanged(TObject* sender);
  void ListAdded(int index, const std::string& s);
  void ListCleared(TObject* sender);
  void ListDeleted(int index);
  void ListInserted(int index, const std::string& s);
  void ListPutted(int index, const std::string& s);
  void UndoRedoAdded(TObject* sender);
  void HighlighterAttrChanged(TObject* sender);
  void SelectedColorChanged(TObject* sender) { Invalidate(); }
  void BookmarkOptionsChanged(TObject* sender) { InvalidateGutter(); }
  void MarksChanged(TObject* sender) { InvalidateGutter(); }
  int ScanFrom(int index);
  void RescanAll();
  void RescanFrom(int index);

  // caret and selection helpers
  int ClampY(int y) const;
  // The selection's text; padColumns fills short lines of a column block with blanks. Undo
  // records take it unpadded, so that undoing a deletion puts back only what was there.
  std::string SelectedText(bool padColumns) const;
  int LineLength(int y) const;
  TPoint ClampBlockPoint(TPoint p) const;
  void SetWordBlock(TPoint value);
  int VScrollCount() const;
  int TopLineFromThumb(int position) const;
  void ShowScrollHintFor(int trackPos, int max);
  void ComputeScrollDeltas(int x, int y);
  bool CanStartDrag() const;

  // painting helpers
  struct TSelectionCols;
  void PaintLine(TDrawSurface& surface, int line, int firstCol, int lastCol, const TRect& clip,
                 const TSelectionCols& sel);
  // The window x of display column column (1-based), in a type that holds any line's columns.
  std::int64_t ColumnX(std::int64_t column) const {
    return (column - leftChar_) * static_cast<std::int64_t>(charWidth_) + gutterWidth_ + 2;
  }
  // Characters [from, to) of line index as they are drawn: tabs as blanks to the next stop (a
  // guillemet first when special characters show), blanks as middle dots when they show.
  // column gets the display column where each starts (to - from + 1 entries); returns the first.
  std::int64_t DrawnText(int index, std::size_t from, std::size_t to, std::string& shown,
                         std::vector<std::int64_t>& column) const;
  // Characters [From, To) of a line as they are drawn and laid out together: the unit of the
  // line (CodeRtlUnit) that holds the characters asked for, Shown and Column as DrawnText gives
  // them (StartColumn: the display column of Shown's first cell), and the cells of Shown where
  // the line's right-to-left runs are cut.
  struct TDrawnPart {
    std::size_t From = 0;
    std::size_t To = 0;
    std::int64_t StartColumn = 0;
    std::string Shown;
    std::vector<std::int64_t> Column;
    std::vector<int> Cuts;
  };
  // With onlyWithRtlLetters, a unit without a right-to-left letter (where every character
  // stands in its own cell) is not drawn out: False, and Part is left as it was.
  bool DrawnPart(int index, std::size_t from, std::size_t to, TDrawnPart& part,
                 bool onlyWithRtlLetters = false) const;
  // Where the characters of Shown (a part's text as drawn, with the pilcrow when it shows) are
  // drawn, as painting draws them: the layout that painting, the caret, the pointer and the
  // selection all read, styled by the highlighter's tokens of line index (Tokens: those of
  // the part when they are at hand).
  void LayOutPart(int index, const TDrawnPart& part, const std::string& shown,
                  TCodeRowLayout& layout,
                  const std::vector<TCodeLineToken>* tokens = nullptr) const;
  // Where the caret of the position before character At of line index stands, in pixels from
  // the left edge of the part's first cell, when the part lays out the characters around it.
  // The caret stands where a right-to-left letter typed at its place would show: after the
  // character before it in that one's reading direction when it reads right to left (its
  // left edge), else before the character after it when that one reads right to left (its
  // right edge), else after the character before it (its right edge), else before the first.
  // So between a quote and the first letter of an Arabic string the caret stands at the
  // string's right end, where that letter is drawn and the next one typed there joins it (a
  // Latin letter typed there shows by the quote: Arabic is what is typed in such places).
  std::int64_t CaretInPart(int index, const TDrawnPart& part, const TCodeRowLayout& layout,
                           std::size_t at) const;
  // The window x where the caret of position P is drawn: where the characters around it are
  // drawn (CaretInPart) when right-to-left text lies near it, its own column elsewhere.
  std::int64_t CaretPixelX(TPoint p) const;
  // TextOffset for leftChar, held inside an int however far a long line is scrolled.
  int TextOffsetFor(int leftChar) const;
  // The last display column the view and the horizontal scroll bar reach.
  int ScrollWidth() const;
  // Notes a line's text that may reach past MaxLeftChar once its tabs are expanded.
  void NoteLineWidth(const std::string& s);
  void DrawMarks(TDrawSurface& surface, int firstLine, int lastLine);
  void InvalidateArea(const TRect& r);

  // editing helpers
  void DeleteSelection(TPoint bb, TPoint be);
  void InsertNormal(const std::string& value);
  void InsertLineMode(const std::string& value);
  void InsertColumn(const std::string& value, bool addToUndo);
  void PutLine(int y, const std::string& s);
  std::string TrimIfNeeded(std::string s) const;
  void UndoItem(bool redo);
  // One step of undo, or of redo: items taken from the newest on and replayed.
  void ReplayStep(bool redo);
  bool UndoStepContinues(std::uint8_t kind, const TCodeEditUndoItem* next, int changeNumber,
                         bool redo) const;
  void DeleteSelectionRecorded(bool afterCursorKind);
  bool SetClipboardText(const std::string& text);
  void PadToCaretRecorded();
  void InsertDropped(const std::string& text, TPoint newPos, std::uint8_t kind);

  // commands
  void CmdChar(char ch);
  void CmdBackspace();
  void CmdDelete();
  void CmdLineBreak(bool moveCaret);
  void CmdDeleteLine();
  void CmdTab();
  void CmdShiftTab();
  void CmdCase(TCodeEditorCommand command);
  void CmdDeleteRange(TPoint from, TPoint to, std::uint8_t kind, TPoint caretAfter);
  void CmdSetMarker(int n, const TPoint* at);
  int LeadingWhiteChars(const std::string& s) const;
  std::string IndentString(int width) const;

  TCodeEditHost* host_ = nullptr;
  TCodeEditClipboard* clipboard_ = nullptr;
  const TFontSystem& fonts_;
  // Declared before everything that uses them, so that they go last.
  std::unique_ptr<TCodeEditResources> ownResources_;  // when none were handed over
  TCodeEditResources& resources_;

  // The framework's key event slots, run by the window's key stages; the key handler puts
  // its dispatchers here.
  TKeyEvent keyDownSlot_;
  TKeyPressEvent keyPressSlot_;

  // ---- fields, in the system's order of declaration ----
  TPoint blockBegin_{1, 1};  // the anchor
  TPoint blockEnd_{1, 1};    // the moving end; equal to blockBegin_ = no selection
  int caretX_ = 1;           // invariant: >= 1
  int lastCaretX_ = 1;       // display column kept across vertical moves
  int caretY_ = 1;           // invariant: 1..max(1, Lines.Count)
  int charsInWindow_ = 0;
  int charWidth_ = 0;
  TFont font_;
  bool insertMode_ = true;
  std::unique_ptr<TCodeEditStringList> lines_;
  int linesInWindow_ = 0;
  int leftChar_ = 1;
  int maxLeftChar_ = 1024;  // invariant: 1..32767
  int paintLock_ = 0;
  bool readOnly_ = false;
  int rightEdge_ = 80;
  TColor rightEdgeColor_ = clSilver;
  TColor scrollHintColor_ = clInfoBk;
  TScrollHintFormat scrollHintFormat_ = shfTopLineOnly;
  TScrollStyle scrollBars_ = ssBoth;
  int textOffset_ = 0;
  int topLine_ = 1;
  TCodeCustomHighlighter* highlighter_ = nullptr;
  TCodeSelectedColor selectedColor_;
  TCodeEditUndoList undoList_;
  TCodeEditUndoList redoList_;
  std::array<TCodeEditMark*, kBookmarkCount> bookmarks_{};
  int mouseDownX_ = 0;
  int mouseDownY_ = 0;
  TCodeBookMarkOpt bookMarkOpt_;
  TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
  bool hideSelection_ = false;
  TCodeEditCaretType overwriteCaret_ = ctBlock;
  TCodeEditCaretType insertCaret_ = ctVerticalLine;
  TPoint caretOffset_;
  TCodeEditKeyStrokes keystrokes_;
  bool modified_ = false;
  std::unique_ptr<TCodeEditMarkList> marks_;
  int extraLineSpacing_ = 0;
  TCodeSelectionMode selectionMode_ = smNormal;
  bool wantTabs_ = false;
  TCodeGutter gutter_;
  int tabWidth_ = 8;  // invariant: 1..256
  std::unique_ptr<TTextDrawer> textDrawer_;
  // Display columns and tokens of long lines, found near what is shown (painting and caret
  // placement read lines through it; reading is logically const).
  mutable TCodeLineIndex lineIndex_;
  std::vector<TCodeLineToken> tokens_;  // the tokens of the line being painted
  TCodeRowLayout layout_;               // the layout of the row being painted
  TRect invalidateRect_;                // gathered while the line store changes
  TCodeStateFlags stateFlags_ = 0;
  TCodeEditorOptions options_ = kCodeEditDefaultOptions;
  TCodeStatusChanges statusChanges_ = 0;
  TVirtualKey lastKey_ = 0;
  TShiftState lastShift_ = ssNone;
  TCodeEditSearch* searchEngine_ = nullptr;  // the engine in use: ownSearchEngine_ or an override's
  std::unique_ptr<TCodeEditSearch> ownSearchEngine_;
  // The text as it stood before the first change made while a replace question is open: taken
  // by LinesChanging, so that a question that changes nothing costs nothing. Questions may nest
  // (a search started from inside one); each open one has its own.
  struct TTextBeforeQuestion {
    TTextBeforeQuestion* outer = nullptr;
    bool taken = false;
    std::vector<std::string> lines;
  };
  TTextBeforeQuestion* textBeforeQuestion_ = nullptr;
  std::vector<THookedCommandHandlerEntry> hookedCommandHandlers_;
  std::unique_ptr<TCodeEditKbdHandler> kbdHandler_;
  std::vector<TObject*> focusList_;
  int scrollDeltaX_ = 0;
  int scrollDeltaY_ = 0;
  int lineHeight_ = 0;
  bool wordWrap_ = false;
  bool wordWrapAutoIndentOff_ = false;
  bool alwaysShowCaret_ = false;
  bool insidePaste_ = false;
  int gutterWidth_ = 0;
  std::unique_ptr<TCodeInternalImage> internalBookmarkImages_;

  TColor color_ = clWindow;
  TCursor cursor_ = crIBeam;
  int wheelAccumulator_ = 0;
  int transientLock_ = 0;
  bool scrollTimerOn_ = false;
  bool scrollHintShown_ = false;
  bool dragDropPending_ = false;
  bool showSpecialChars_ = false;
  bool destroying_ = false;
  bool replaying_ = false;  // undo or redo runs: lines are written back exactly, not trimmed
  // A transient paint asked outside painting runs at the end of the next paint.
  bool transientPending_ = false;
  TDrawSurface* paintSurface_ = nullptr;  // set while Paint runs
  TPoint dragCaretSaved_;
  // False only while no line's tab-expanded length reaches MaxLeftChar, so that the view's
  // width needs no walk over the lines after each edit.
  mutable bool mayHaveLongLine_ = true;
};

}  // namespace kv::editor
