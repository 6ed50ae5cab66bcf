// Common classes of the editor: the selection colours, the gutter settings and method chains
// (one event, several listeners). The gutter images and the bookmark options that use them are
// drawn through the canvas and live in editor/CodeEditImages.h.
//
// Settings objects store a value only when it differs and then fire OnChange; Assign copies
// every property from an object of the same class and fires OnChange once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/CodeEditTypes.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"

namespace kv::editor {

class TCodeSelectedColor : public TPersistent {
 public:
  void Assign(const TPersistent* source) override;

  TColor Background() const { return background_; }
  TColor Foreground() const { return foreground_; }
  void SetBackground(TColor value);
  void SetForeground(TColor value);

  TNotifyEvent OnChange;

 private:
  TColor background_ = clHighlight;
  TColor foreground_ = clHighlightText;
};

class TCodeGutter : public TPersistent {
 public:
  TCodeGutter();
  TCodeGutter(const TCodeGutter&) = delete;
  TCodeGutter& operator=(const TCodeGutter&) = delete;
  void Assign(const TPersistent* source) override;

  // Line-number font; a changed font fires OnChange.
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& value);

  TColor Color() const { return color_; }
  int Width() const { return width_; }
  bool ShowLineNumbers() const { return showLineNumbers_; }
  int DigitCount() const { return digitCount_; }
  bool LeadingZeros() const { return leadingZeros_; }
  bool ZeroStart() const { return zeroStart_; }
  int LeftOffset() const { return leftOffset_; }
  int RightOffset() const { return rightOffset_; }
  // Mouse cursor over the gutter, numbered as the system numbers cursors (0: the default).
  int Cursor() const { return cursor_; }
  bool Visible() const { return visible_; }
  bool UseFontStyle() const { return useFontStyle_; }
  bool AutoSize() const { return autoSize_; }
  // The digits actually shown (at least DigitCount; more with AutoSize).
  int AutoSizeDigitCountValue() const { return autoSizeDigitCount_; }

  void SetColor(TColor value);
  void SetWidth(int value);
  void SetShowLineNumbers(bool value);
  // Clamped to 2..12.
  void SetDigitCount(int value);
  void SetLeadingZeros(bool value);
  void SetZeroStart(bool value);
  // Negative offsets become 0.
  void SetLeftOffset(int value);
  void SetRightOffset(int value);
  void SetCursor(int value);
  void SetVisible(bool value);
  void SetUseFontStyle(bool value);
  void SetAutoSize(bool value);

  // With Visible, AutoSize and ShowLineNumbers: the decimal digits of linesCount (of
  // linesCount - 1 with ZeroStart), at least DigitCount, firing OnChange when that changed.
  // Otherwise the digit count falls back to DigitCount.
  void AutoSizeDigitCount(int linesCount);
  // line (minus 1 with ZeroStart) right-aligned in AutoSizeDigitCount characters, padded with
  // "0" instead of blanks when LeadingZeros is set.
  std::string FormatLineNumber(int line) const;
  // 0 when hidden; with line numbers the offsets plus the digits' width plus 2; else Width.
  int RealGutterWidth(int charWidth) const;

  TNotifyEvent OnChange;

 private:
  void Changed();

  TFont font_;  // "Terminal", 8 points, no style
  TColor color_ = clBtnFace;
  int width_ = 30;
  bool showLineNumbers_ = false;
  int digitCount_ = 4;          // invariant: 2..12
  int autoSizeDigitCount_ = 4;  // invariant: >= digitCount_ once measured
  bool leadingZeros_ = false;
  bool zeroStart_ = false;
  int leftOffset_ = 16;  // invariant: >= 0
  int rightOffset_ = 2;  // invariant: >= 0
  int cursor_ = 0;
  bool visible_ = true;
  bool useFontStyle_ = true;
  bool autoSize_ = false;
};

// Error of a method chain (a listener given without code).
class ECodeMethodChain : public Exception {
 public:
  using Exception::Exception;
};

// A list of listeners fired in the order they were added. Listeners added while the chain
// fires wait for the next Fire; listeners removed while it fires are not called any more.
class TCodeMethodChain : public TObject {
 public:
  // (chain, exception, var doContinue): the chain goes on unless doContinue becomes false.
  using TExceptionEvent = TMethod<void(TObject* sender, const std::exception& e, bool& doContinue)>;

  TCodeMethodChain() = default;
  TCodeMethodChain(const TCodeMethodChain&) = delete;
  TCodeMethodChain& operator=(const TCodeMethodChain&) = delete;

  // Calls every listener. An exception (derived from std::exception) raised by one goes to
  // OnException when set; without a handler it propagates and the rest are not called.
  void Fire();
  int Count() const { return static_cast<int>(entries_.size()); }

  TExceptionEvent OnException;

 protected:
  // One listener: its identity (code and object) and, in a derived entry, the method itself.
  struct TEntry {
    virtual ~TEntry() = default;
    MethodIdentity Id;
    bool Removed = false;  // taken out of the chain while the chain fires
  };
  // Appends; raises ECodeMethodChain "<class>.entry : ..." when the method has no code.
  void AddEntry(std::shared_ptr<TEntry> entry);
  // Removes every entry equal in code and object; raises ECodeMethodChain without code.
  void RemoveEntry(const MethodIdentity& id);
  virtual void ExecuteOne(const TEntry& entry) = 0;
  // True: go on with the next listener; false: stop. Rethrows without a handler; called only
  // from inside the handler of the listener's exception.
  virtual bool DoHandleException(const std::exception& e);

 private:
  std::vector<std::shared_ptr<TEntry>> entries_;  // in order of adding
};

// A chain of notify events, each called with the chain's Sender.
class TCodeNotifyEventChain : public TCodeMethodChain {
 public:
  TCodeNotifyEventChain() = default;
  // CreateEx: a chain that passes sender to every listener.
  explicit TCodeNotifyEventChain(TObject* sender) : sender_(sender) {}

  void Add(const TNotifyEvent& event);
  void Remove(const TNotifyEvent& event);
  TObject* Sender() const { return sender_; }
  void SetSender(TObject* value) { sender_ = value; }

 protected:
  void ExecuteOne(const TEntry& entry) override;

 private:
  struct TNotifyEntry : TEntry {
    TNotifyEvent Event;
  };
  TObject* sender_ = nullptr;
};

}  // namespace kv::editor
