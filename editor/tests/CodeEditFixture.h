// A fake window for the editor control and a small highlighter, shared by the editor tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/CodeEdit.h"

namespace kv::editor::test {

// Records what the editor asks of its window. Client 352 x 160.
class TFakeHost : public TCodeEditHost {
 public:
  int ClientWidth() const override { return width; }
  int ClientHeight() const override { return height; }
  bool Focused() const override { return focused; }
  void SetFocus() override { focused = true; }
  // Each call appends a rectangle, so tests can check both which areas were repainted and how many
  // repaint requests were made; nothing in the host clears the list.
  void InvalidateRect(const TRect& r) override { invalidated.push_back(r); }
  // A full repaint is recorded as the whole client rectangle (0, 0, 352, 160 unless the test
  // changes width or height). It cannot be told apart from an InvalidateRect call with that same
  // rectangle.
  void Invalidate() override { invalidated.push_back({0, 0, width, height}); }
  void ScrollContent(int dy) override { scrolled.push_back(dy); }
  void Update() override {}
  // Vertical settings go to vbar and horizontal ones to hbar, and each call replaces the last one
  // for that bar.
  void SetScrollInfo(bool vertical, const TScrollInfo& info) override {
    (vertical ? vbar : hbar) = info;
  }
  void EnableScrollArrows(bool, TScrollArrows) override {}
  void CreateCaret(int w, int h) override { caretSize = {w, h}; }
  void DestroyCaret() override {}
  void SetCaretPos(int x, int y) override { caretPos = {x, y}; }
  // Only the latest show or hide is kept, so caretShown tells the caret's final state, not how
  // many times it was toggled.
  void ShowCaret() override { caretShown = true; }
  void HideCaret() override { caretShown = false; }
  void SetCursor(TCursor) override {}
  void SetCapture(bool c) override { capture = c; }
  bool MouseCapture() const override { return capture; }
  TPoint PointerPos() const override { return pointer; }
  TShiftState KeyboardState() const override { return keys; }
  void SetScrollTimer(bool on) override { timer = on; }
  void ShowScrollHint(const std::string& text, const TRect& r, TColor) override {
    hint = text;
    hintRect = r;
  }
  void HideScrollHint() override { hint.clear(); }
  // Hint size is a fixed 6 pixels per character by 13 high, whatever the font, so a five-character
  // hint measures 30 x 13.
  TSize ScrollHintTextSize(const std::string& text) const override {
    return {int(text.size()) * 6, 13};
  }
  void Beep() override { ++beeps; }
  void ReportFailure(const std::string& message) override { failures.push_back(message); }
  int DragThreshold() const override { return 4; }
  int VScrollArrowHeight() const override { return 16; }
  void BeginTextDrag() override { dragStarted = true; }
  void SetAcceptDrops(bool) override {}

  int width = 352;
  int height = 160;
  bool focused = true;
  std::vector<TRect> invalidated;
  std::vector<int> scrolled;
  TScrollInfo vbar, hbar;
  // Both are points: caretSize keeps the caret width in x and its height in y.
  TPoint caretSize, caretPos;
  bool caretShown = false;
  bool capture = false;
  TPoint pointer;
  TShiftState keys = ssNone;
  bool timer = false;
  std::string hint;
  TRect hintRect;
  bool dragStarted = false;
  int beeps = 0;
  std::vector<std::string> failures;
};

// The editor with fixed metrics: cells of 8 x 16 pixels.
class TTestEdit : public TCustomCodeEdit {
 public:
  explicit TTestEdit(const TFontSystem& fonts = TMonospaceFonts::Instance(),
                     TCodeEditResources* resources = nullptr)
      : TCustomCodeEdit(nullptr, fonts, resources) {
    // While the base constructor runs, virtual calls cannot reach this override, so it is called
    // here once the object is complete to put the fixed metrics in place.
    RecalcCharExtent();
  }
  using TCustomCodeEdit::SizeOrFontChanged;

 protected:
  // Width is always 8, and height follows ExtraLineSpacing: with 2 pixels of extra spacing a cell
  // is 8 x 18.
  void RecalcCharExtent() override { SetCharExtent(8, 16 + ExtraLineSpacing()); }
};

// A clipboard in memory that can be made to fail.
class TFakeClipboard : public TCodeEditClipboard {
 public:
  bool SetText(const std::string& t, const std::string* b) override {
    // A failing set returns false and leaves text, block and both flags exactly as they were.
    if (failSet) return false;
    text = t;
    hasText = true;
    // Passing no block clears hasBlock but keeps the old block string, which GetPrivateBlock still
    // hands out because it does not look at hasBlock.
    hasBlock = b != nullptr;
    if (b) block = *b;
    return true;
  }
  bool HasPrivateBlock() const override { return hasBlock; }
  bool GetPrivateBlock(std::string& b) const override {
    // failGet makes the read fail even when a block is present, which lets tests take the failure
    // path on paste.
    if (failGet) return false;
    b = block;
    return true;
  }
  bool HasText() const override { return hasText; }
  std::string GetText() const override { return text; }

  std::string text, block;
  bool hasText = false, hasBlock = false, failSet = false, failGet = false;
};

// Strings in double quotes are strings, "//" starts a comment to the line's end, everything
// else is one-character identifier tokens.
class TQuoteSyn : public TCodeCustomHighlighter {
 public:
  TQuoteSyn() {
    // Identifier gets no index in GetDefaultAttribute, so only CODE_ATTR_STRING and
    // CODE_ATTR_COMMENT give attributes there, while identifier tokens still use identAttr_.
    stringAttr_ = AddAttribute(std::make_unique<TCodeHighlighterAttributes>("String"));
    commentAttr_ = AddAttribute(std::make_unique<TCodeHighlighterAttributes>("Comment"));
    identAttr_ = AddAttribute(std::make_unique<TCodeHighlighterAttributes>("Identifier"));
  }
  TCodeHighlighterAttributes* GetDefaultAttribute(int i) const override {
    return i == CODE_ATTR_STRING ? stringAttr_ : i == CODE_ATTR_COMMENT ? commentAttr_ : nullptr;
  }
  bool GetEol() const override { return eol_; }
  std::string GetToken() const override {
    return line_.substr(std::size_t(start_), std::size_t(run_ - start_));
  }
  TCodeHighlighterAttributes* GetTokenAttribute() const override {
    // Token kinds are 1 for a string, 2 for a comment and 0 for a single identifier character.
    return kind_ == 1 ? stringAttr_ : kind_ == 2 ? commentAttr_ : identAttr_;
  }
  int GetTokenKind() const override { return kind_; }
  int GetTokenPos() const override { return start_; }
  void Next() override {
    start_ = run_;
    // At the line's end start_ has already caught up with run_, so the last token read stays empty
    // and eol_ stays set until the next SetLine.
    if (run_ >= int(line_.size())) {
      eol_ = true;
      return;
    }
    if (line_[std::size_t(run_)] == '"') {
      kind_ = 1;
      ++run_;
      while (run_ < int(line_.size()) && line_[std::size_t(run_)] != '"') ++run_;
      // An unclosed string runs to the end of the line, and a closed one includes its closing
      // quote. So "ab"x gives a four-character string token followed by the token x.
      if (run_ < int(line_.size())) ++run_;
    } else if (line_.compare(std::size_t(run_), 2, "//") == 0) {
      kind_ = 2;
      // A comment takes the rest of the line, so it is always the last token.
      run_ = int(line_.size());
    } else {
      kind_ = 0;
      ++run_;
    }
  }
  void SetLine(const std::string& line, int) override {
    line_ = line;
    run_ = 0;
    eol_ = false;
    // The first token is scanned at once, so GetToken is valid right after SetLine, and an empty
    // line sets eol_ on this first call.
    Next();
  }

  TCodeHighlighterAttributes* stringAttr_;
  TCodeHighlighterAttributes* commentAttr_;
  TCodeHighlighterAttributes* identAttr_;

 private:
  std::string line_;
  int start_ = 0, run_ = 0, kind_ = 0;
  // Starts true, so before any line has been given the highlighter reports end of line.
  bool eol_ = true;
};

// An editor attached to a fake window, with the text given.
struct TEditFixture : ::testing::Test {
  TEditFixture() {
    edit.SetClipboard(&clipboard);
    edit.AttachHost(&host);
  }
  void SetText(const std::vector<std::string>& lines) {
    // Clearing first means an empty vector leaves the editor with no lines at all.
    edit.Lines().Clear();
    for (const auto& l : lines) edit.Lines().Add(l);
  }
  std::vector<std::string> Text() const {
    std::vector<std::string> out;
    for (int i = 0; i < edit.Lines().Count(); ++i) out.push_back(edit.Lines().Get(i));
    return out;
  }

  // Declared before edit, so both are built before it and destroyed after it; the edit holds
  // pointers to them from the constructor on.
  TFakeHost host;
  TFakeClipboard clipboard;
  TTestEdit edit;
};

}  // namespace kv::editor::test
