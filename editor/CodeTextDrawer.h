// The editor's text drawer and font stock. Every text run of an editor is painted with one
// monospaced base font in up to sixteen style variants, each character in a fixed cell.
// TFontsInfoManager keeps one shared record per distinct base font with the style variants
// made on demand, for every drawer it is handed to (the editors of a program share one);
// TFontStock is one drawer's view of it; TTextDrawer paints cp1256 text on a drawing surface
// with a per-character advance array. Fonts come from a font system (the toolkit's, or the
// plain monospaced one where no window exists).
//
// Text arrives as cp1256 bytes and is turned into Unicode only here, for drawing. Cells stay
// logical (character i always owns cell i); a stretch of Arabic is drawn shaped and in its
// reading order inside the cells it owns, so that Arabic strings and comments read correctly,
// and fitted into those cells and the row, so that no letter or mark is cut away. Where each
// character is then drawn is one layout (TCodeRowLayout), which the editor's caret, pointer
// and selection read as well as its painting. A stretch is laid out whole whatever part of it
// is painted and wherever it stands on its line, so a row looks the same however it was
// repainted. Everything runs on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/DrawSurface.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"

namespace kv::editor {

class EFontStockException : public Exception {
 public:
  using Exception::Exception;
};
class ETextDrawerException : public Exception {
 public:
  using Exception::Exception;
};
// A broken internal rule of the drawer (a programming error, never user input):
// "Assertion failure (CodeTextDrawer): <rule>".
class ETextDrawerAssertion : public Exception {
 public:
  using Exception::Exception;
};

// Style index of a variant: the style bit set (bold 1, italic 2, underline 4, strike-out 8).
inline constexpr int kFontStyleCount = 17;

// A right-to-left stretch is laid out whole wherever it stands on its line. Only a run of
// unbroken right-to-left text longer than this many characters (a line of nothing but Arabic
// words, say) is cut, at places fixed by the line alone (CodeRtlUnit), so that a repaint costs
// what it shows and not the length of such a run.
inline constexpr std::size_t kCodeRtlRunLimit = 4096;

// A right-to-left stretch of a row's text: characters [First, End), drawn in their reading
// order inside the cells they own.
struct TCodeRtlPiece {
  int First = 0;
  int End = 0;
};

// Whether a character as drawn (a tab is drawn as a blank) may stand in a right-to-left
// stretch after its first letter: letters of the right-to-left scripts, blanks, digits,
// combining marks, separators and invisible format characters. Quotes, brackets and operators
// end a stretch, so that the code around Arabic text keeps its order.
bool CodeRtlContinues(char c);

// The characters of a line that are laid out together with characters [First, End): [From, To)
// holds them and every right-to-left stretch that one of them belongs to, whole. Cuts, in
// order and inside (From, To), are the characters before which a run of right-to-left text
// too long to lay out at once is cut; no stretch crosses one. A cut lies at the first blank at
// or after a multiple of kCodeRtlRunLimit (at the multiple itself without one), and only where
// the run reaches half the limit on both sides of the multiple: a shorter run is never cut.
// BlanksShown: blanks and tabs are drawn as visible marks, which end a stretch.
struct TCodeRtlUnit {
  std::size_t From = 0;
  std::size_t To = 0;
  std::vector<std::size_t> Cuts;
};
TCodeRtlUnit CodeRtlUnit(std::string_view line, std::size_t first, std::size_t end,
                         bool blanksShown);

// The right-to-left stretches of Text (cp1256, tabs counted as blanks): from an Arabic letter
// through blanks, digits, marks and separators to the last Arabic letter or number, with the
// marks that follow it; never across a cut (Cuts: indexes into Text, in order, before which a
// stretch ends), nor across a change of style between characters that show (Styles gives each
// character's). A mark with no letter before it is a stretch of its own.
std::vector<TCodeRtlPiece> CodeRtlPieces(std::string_view text,
                                         const std::vector<TFontStyles>& styles,
                                         const std::vector<int>& cuts = {});

struct TCodePieceLayout;

// Where the characters of a row's text are drawn: the one layout that painting, the caret, the
// pointer and the selection all read. Character i owns cell i of the row; outside the
// right-to-left stretches it is drawn in that cell. A stretch is shaped whole in the face its
// style falls back to, its ink fitted into the cells it owns (narrowed, or widened up to twice
// its width and centred beyond that), and each of its characters is drawn where the shaping
// puts it, read from right to left with numbers left to right. Made by TTextDrawer::LayOutRow.
class TCodeRowLayout {
 public:
  int Count() const { return int(left_.size()); }
  // Where the character of cell I is drawn, in pixels from the left edge of the row's first
  // cell: [Left, Right). The characters of a stretch share its cells between them, its two
  // outermost ones reaching the stretch's edges; a mark takes no room of its own (both edges
  // at its letter's trailing edge).
  int Left(int i) const { return left_[std::size_t(i)]; }
  int Right(int i) const { return right_[std::size_t(i)]; }
  // The character of cell I lies in a right-to-left stretch and reads right to left there
  // (numbers inside a stretch read left to right).
  bool RightToLeft(int i) const { return rtl_[std::size_t(i)]; }
  // The character of cell I lies in a right-to-left stretch.
  bool InStretch(int i) const { return inPiece_[std::size_t(i)]; }
  // The left edge of cell I (I up to Count()).
  int CellLeft(int i) const { return cells_[std::size_t(i)]; }

 private:
  friend class TTextDrawer;
  struct TPiece {
    int First = 0;
    int End = 0;
    std::shared_ptr<const TCodePieceLayout> Shape;
  };
  std::vector<int> cells_;  // Count() + 1 cell edges
  std::vector<int> left_;
  std::vector<int> right_;
  std::vector<bool> rtl_;
  std::vector<bool> inPiece_;
  std::vector<TPiece> pieces_;
};

// Consecutive cells of a row drawn with one look.
struct TCodeCellRun {
  int First = 0;  // index of the run's first character in the row's text
  int Count = 0;
  TColor Fore = clWindowText;
  TColor Back = clWindow;
  TFontStyles Style = 0;
};

// One style variant of a shared font.
struct TCodeFontData {
  TFontStyles Style = 0;
  std::unique_ptr<TSurfaceFont> Handle;  // made on demand; null = not yet
  int CharAdv = 0;                       // cell width
  int DBCharAdv = 0;                     // width of a double-byte character (largest int: none)
  int CharHeight = 0;
};

// The part of a font that decides its glyphs: records with equal descriptions are shared.
// Italic, underline and strike-out are left out (the variants add them); the weight stays.
struct TCodeLogFont {
  std::string FaceName;
  int Height = 0;
  int Weight = 400;
  int Charset = 0;
  int Escapement = 0;
  bool operator==(const TCodeLogFont&) const = default;
};

struct TCodeSharedFontsInfo {
  const TFontSystem* Fonts = nullptr;  // the system that makes the record's handles
  int RefCount = 0;                    // font stocks using the record
  int LockCount = 0;  // font stocks holding its font handles; at 0 the handles are freed
  TFont BaseFont;
  TCodeLogFont BaseLF;
  bool IsDBCSFont = false;  // no font of this platform uses double-byte characters
  bool IsTrueType = true;   // outline font: every family the font map names is scalable
  std::array<TCodeFontData, kFontStyleCount> FontsData;
};

// The shared font records of the drawers it is handed to, which it must outlive. Made where
// the program starts (or by whoever makes drawers of their own, a test for one); used on the
// user-interface thread.
class TFontsInfoManager {
 public:
  TFontsInfoManager() = default;
  TFontsInfoManager(const TFontsInfoManager&) = delete;
  TFontsInfoManager& operator=(const TFontsInfoManager&) = delete;

  // The record for BaseFont in Fonts (found by its description and font system, or made);
  // RefCount + 1. Fonts must outlive the record.
  TCodeSharedFontsInfo* GetFontsInfo(const TFontSystem& fonts, const TFont& baseFont);
  // RefCount - 1; the last reference removes the record. Releasing a record that every user
  // still holds locked fails the check "Call DeactivateFontsInfo before calling this.".
  void ReleaseFontsInfo(TCodeSharedFontsInfo* info);
  void LockFontsInfo(TCodeSharedFontsInfo* info);
  // LockCount - 1; at 0 every style handle of the record is freed.
  void UnlockFontsInfo(TCodeSharedFontsInfo* info);
  int Count() const { return int(list_.size()); }

 private:
  std::vector<std::unique_ptr<TCodeSharedFontsInfo>> list_;
};

// One drawer's view of a shared font record: the current style variant and its metrics.
class TFontStock {
 public:
  // Raises EFontStockException "SetBaseFont: 'Value' must be specified." without a font.
  // Manager holds the records the stock takes; Fonts makes the handles; both must outlive the
  // stock.
  TFontStock(TFontsInfoManager& manager, const TFontSystem& fonts, const TFont* initialFont);
  virtual ~TFontStock();
  TFontStock(const TFontStock&) = delete;
  TFontStock& operator=(const TFontStock&) = delete;

  // Takes the shared record of Font (releasing the old one) and selects Font's style.
  virtual void SetBaseFont(const TFont* value);
  // Selects a style variant (index 0..16), making and measuring it on first use.
  virtual void SetStyle(TFontStyles style);
  TFontStyles Style() const { return crntStyle_; }

  virtual int GetCharAdvance() const;
  virtual int GetCharHeight() const;
  virtual int GetDBCharAdvance() const;
  virtual TCodeFontData* GetFontData(int index);
  // Gives up this stock's lock on the record's handles (freed when nobody else holds them).
  void ReleaseFontHandles();

  bool IsDBCSFont() const { return crntFontsInfo_ && crntFontsInfo_->IsDBCSFont; }
  const TSurfaceFont* FontHandle() const { return crntFont_; }
  const TCodeSharedFontsInfo* FontsInfo() const { return crntFontsInfo_; }
  // The base font with the current style: the description of this variant.
  TFont CurrentFont() const;

 protected:
  // The measuring device (the font system), borrowed on the first call and counted for nested
  // calls.
  virtual const TFontSystem& InternalGetDC();
  virtual void InternalReleaseDC(const TFontSystem& dc);
  virtual std::unique_ptr<TSurfaceFont> InternalCreateFont(TFontStyles style);
  // The cell width: the advance of "M"; CharHeight: ascent + descent.
  virtual int CalcFontAdvance(const TFontSystem& dc, int* charHeight, int* dbCharAdv);

 private:
  void UseFontHandles();

  TFontsInfoManager& manager_;
  const TFontSystem& fonts_;
  int dcRefCount_ = 0;  // borrows of the measuring device
  TCodeSharedFontsInfo* crntFontsInfo_ = nullptr;
  bool usingFontHandles_ = false;  // this stock holds a lock on the record's handles
  const TSurfaceFont* crntFont_ = nullptr;
  TFontStyles crntStyle_ = 0;
  TCodeFontData* crntFontData_ = nullptr;
  TCodeLogFont baseLF_;
};

class TTextDrawer {
 public:
  // CalcExtentBaseStyle: the style whose metrics define the cell. Without a font its font
  // stock raises EFontStockException "SetBaseFont: 'Value' must be specified.". Manager holds
  // the shared font records and Fonts makes the fonts; both must outlive the drawer.
  TTextDrawer(TFontsInfoManager& manager, const TFontSystem& fonts, TFontStyles calcExtentBaseStyle,
              const TFont* baseFont);
  virtual ~TTextDrawer();
  TTextDrawer(const TTextDrawer&) = delete;
  TTextDrawer& operator=(const TTextDrawer&) = delete;

  int GetCharWidth() const { return baseCharWidth_ + charExtra_; }
  int GetCharHeight() const { return baseCharHeight_; }

  // Nested calls with the same surface only count. Otherwise the drawer must hold none and DC
  // must be given. The surface keeps no state of the drawer's: every output names its font and
  // colours.
  void BeginDrawing(TDrawSurface* dc);
  // At the last call forgets the surface.
  void EndDrawing();

  // The first Length bytes of Text (cp1256) at (X, Y), each character at its own advance plus
  // the character extra.
  void TextOut(int x, int y, std::string_view text, int length);
  // The first Length bytes of Text, character i in cell i of GetCharWidth pixels.
  // ETO_OPAQUE fills Rect with the background colour first; ETO_CLIPPED clips to Rect.
  void ExtTextOut(int x, int y, unsigned options, const TRect* rect, std::string_view text,
                  int length);

  // Lays out a piece of an editor row: Text (cp1256) in consecutive cells of GetCharWidth
  // pixels, Styles giving each character's (missing ones plain), Cuts the cells of the line's
  // cuts inside Text (CodeRtlUnit), in a row RowHeight high inside which every glyph is fitted.
  // The same text, styles and cuts always give the same layout; a stretch met again is not
  // shaped again.
  void LayOutRow(std::string_view text, const std::vector<TFontStyles>& styles,
                 const std::vector<int>& cuts, int rowHeight, TCodeRowLayout& out);
  // Draws a piece of an editor row as Layout places it (laid out by LayOutRow from this Text,
  // the Styles of these Runs and Row's height), its first cell's left edge at X; Row is the
  // row's box. Runs give the characters their looks, in order, covering the text; each
  // character shows its run's colours where it is drawn. Only pixels inside Clip change (each
  // character's background, then its glyphs), and they show the same whatever the clip, as
  // long as Text is the unit (CodeRtlUnit) of the cells that the clip and one cell on each side
  // of it touch. The drawer's own colours and style are left as they were.
  void DrawRow(int x, const TRect& row, const TRect& clip, std::string_view text,
               const TCodeRowLayout& layout, const std::vector<TCodeCellRun>& runs);

  // Raises ETextDrawerException "SetBaseFont: 'Value' must be specified." without a font.
  void SetBaseFont(const TFont* value);
  void SetBaseStyle(TFontStyles value);
  void SetStyle(TFontStyles value);
  void SetForeColor(TColor value);
  void SetBackColor(TColor value);
  void SetCharExtra(int value);
  void ReleaseTemporaryResources();

  TColor ForeColor() const { return color_; }
  TColor BackColor() const { return bkColor_; }
  int CharExtra() const { return charExtra_; }
  TFontStock& FontStock() { return *fontStock_; }
  // The advance array: ETOSizeInChar entries (a multiple of 64).
  const std::vector<int>& ETODist() const { return etoDist_; }
  int ETOSizeInChar() const { return int(etoDist_.size()); }
  int DrawingCount() const { return drawingCount_; }

 protected:
  virtual void ReleaseETODist();
  virtual void AfterStyleSet();
  virtual void DoSetCharExtra(int value);

 private:
  // Lays Text out in the cells whose edges Out already holds (from 0, Text.size() + 1 of them).
  void LayOut(std::string_view text, const std::vector<TFontStyles>& styles,
              const std::vector<int>& cuts, int rowHeight, TCodeRowLayout& out);
  // A right-to-left piece (or a lone mark) of Span pixels in the Style of its letters, shaped
  // and fitted, from the drawer's store of pieces met before.
  std::shared_ptr<const TCodePieceLayout> PieceLayout(std::string_view text, TFontStyles style,
                                                      int span, int rowHeight);
  // Draws the glyphs of Text (cp1256; and the lines of underlined and struck-out runs) where
  // Layout places them, its first cell at X, inside [RowTop, RowBottom), only inside Clip;
  // with Fill each character first gets its run's background where it is drawn.
  void PaintCells(int x, std::string_view text, const TCodeRowLayout& layout, int rowTop,
                  int rowBottom, const TRect& clip, const std::vector<TCodeCellRun>& runs,
                  bool fill);
  // The font of a style variant without underline and strike-out (the drawer draws those).
  const TSurfaceFont& GlyphFont(TFontStyles style);

  TDrawSurface* dc_ = nullptr;
  std::unique_ptr<TFontStock> fontStock_;
  TFontStyles calcExtentBaseStyle_;
  int baseCharWidth_ = 0;
  int baseCharHeight_ = 0;
  const TSurfaceFont* currentFont_ = nullptr;
  std::vector<int> etoDist_;  // invariant: every entry is GetCharWidth()
  TColor color_ = clWindowText;
  TColor bkColor_ = clWindow;
  int charExtra_ = 0;
  int drawingCount_ = 0;
  std::u16string drawn_;             // the text being painted, as drawn (tabs as blanks)
  std::vector<TPlacedChar> placed_;  // the characters of one run drawn alone
  TCodeRowLayout ownLayout_;         // the layout of TextOut and ExtTextOut
  // Right-to-left pieces laid out before, by their text, style, span and row height: a row
  // repainted, and the caret and the pointer over it, shape nothing again.
  std::unordered_map<std::string, std::shared_ptr<const TCodePieceLayout>> pieces_;
};

}  // namespace kv::editor
