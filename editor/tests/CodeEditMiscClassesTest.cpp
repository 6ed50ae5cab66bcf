// The gutter, the editor's settings, the method chains that fire events, and the internal
// images of the marks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "editor/CodeEditImages.h"
#include "editor/CodeEditMiscClasses.h"
#include "editor/tests/RasterSurface.h"

namespace kv::editor {
namespace {

// Counts OnChange calls of a settings object.
struct ChangeCounter {
  int Count = 0;
  TObject* LastSender = nullptr;
  void Changed(TObject* sender) {
    ++Count;
    LastSender = sender;
  }
  TNotifyEvent Event() { return TNotifyEvent(this, &ChangeCounter::Changed); }
};

// DefaultsAndClampedSetters checks the gutter's defaults, and that its setters clamp values into
// range instead of rejecting them.
TEST(CodeEditGutterTest, DefaultsAndClampedSetters) {
  TCodeGutter gutter;
  EXPECT_EQ(gutter.Font().Name, "Terminal");
  EXPECT_EQ(gutter.Font().Size(), 8);
  EXPECT_EQ(gutter.Font().Style, 0);
  EXPECT_EQ(gutter.Color(), clBtnFace);
  EXPECT_EQ(gutter.Width(), 30);
  EXPECT_EQ(gutter.DigitCount(), 4);
  EXPECT_EQ(gutter.LeftOffset(), 16);
  EXPECT_EQ(gutter.RightOffset(), 2);
  EXPECT_TRUE(gutter.Visible());
  EXPECT_TRUE(gutter.UseFontStyle());
  EXPECT_FALSE(gutter.ShowLineNumbers() || gutter.AutoSize() || gutter.LeadingZeros() ||
               gutter.ZeroStart());
  // With AutoSize off, the digit count in use is simply DigitCount, 4 here.
  EXPECT_EQ(gutter.AutoSizeDigitCountValue(), 4);

  // DigitCount is held within 2..12: 1 is raised to 2 and 20 is cut to 12.
  gutter.SetDigitCount(1);
  EXPECT_EQ(gutter.DigitCount(), 2);
  gutter.SetDigitCount(20);
  EXPECT_EQ(gutter.DigitCount(), 12);
  // Negative offsets are stored as 0.
  gutter.SetLeftOffset(-3);
  EXPECT_EQ(gutter.LeftOffset(), 0);
  gutter.SetRightOffset(-1);
  EXPECT_EQ(gutter.RightOffset(), 0);
}

// OnChange fires only when a stored value really changes. Of the five calls below, SetWidth(30)
// and SetDigitCount(4) repeat the defaults. SetDigitCount(1) stores 2, which changes 4.
// SetDigitCount(2) repeats that 2, and SetColor(clRed) changes the colour. That gives 2 calls in
// all.
TEST(CodeEditGutterTest, FiresOnChangeOnlyForChangedValues) {
  TCodeGutter gutter;
  ChangeCounter counter;
  gutter.OnChange = counter.Event();
  gutter.SetWidth(30);
  gutter.SetDigitCount(4);
  gutter.SetDigitCount(1);  // stored as 2
  gutter.SetDigitCount(2);
  gutter.SetColor(clRed);
  EXPECT_EQ(counter.Count, 2);
  EXPECT_EQ(counter.LastSender, &gutter);

  // An equal font fires nothing; only the bold style is a change, bringing the count to 3.
  TFont font = gutter.Font();
  gutter.SetFont(font);
  EXPECT_EQ(counter.Count, 2);
  font.Style = fsBold;
  gutter.SetFont(font);
  EXPECT_EQ(counter.Count, 3);
  EXPECT_EQ(gutter.Font().Style, fsBold);

  // Assign takes every setting of the other gutter, including its plain default font, which undoes
  // the bold style.
  TCodeGutter other;
  other.SetShowLineNumbers(true);
  other.SetLeadingZeros(true);
  other.SetWidth(44);
  gutter.Assign(&other);
  EXPECT_EQ(counter.Count, 4);  // once for the whole copy
  EXPECT_TRUE(gutter.ShowLineNumbers());
  EXPECT_TRUE(gutter.LeadingZeros());
  EXPECT_EQ(gutter.Width(), 44);
  EXPECT_EQ(gutter.Font().Style, 0);

  // Assign from a settings object of another class throws EConvertError.
  TCodeSelectedColor colours;
  EXPECT_THROW(gutter.Assign(&colours), EConvertError);
}

// AutoSizesAndFormatsLineNumbers checks that, with AutoSize on, the digit count follows the number
// of lines given, never below DigitCount, and that line numbers are padded to that count.
TEST(CodeEditGutterTest, AutoSizesAndFormatsLineNumbers) {
  TCodeGutter gutter;
  gutter.SetShowLineNumbers(true);
  gutter.SetAutoSize(true);
  ChangeCounter counter;
  gutter.OnChange = counter.Event();

  // 12345 needs 5 digits, one more than DigitCount, so the count changes and fires once; 99999
  // still needs 5, so nothing fires.
  gutter.AutoSizeDigitCount(12345);
  EXPECT_EQ(gutter.AutoSizeDigitCountValue(), 5);
  EXPECT_EQ(counter.Count, 1);
  gutter.AutoSizeDigitCount(99999);
  EXPECT_EQ(counter.Count, 1);
  // 12 needs only 2 digits, but the count falls back no lower than DigitCount (4), and that change
  // fires a second time.
  gutter.AutoSizeDigitCount(12);
  EXPECT_EQ(gutter.AutoSizeDigitCountValue(), 4);
  EXPECT_EQ(counter.Count, 2);
  // Width traced: LeftOffset 16 + RightOffset 2 + 4 digits of 7 pixels + 2 = 48.
  EXPECT_EQ(gutter.RealGutterWidth(7), 16 + 2 + 4 * 7 + 2);

  struct Case {
    bool leadingZeros, zeroStart;
    int line;
    std::string expected;
  } cases[] = {
      {false, false, 7, "   7"}, {true, false, 7, "0007"},       {false, true, 7, "   6"},
      {true, true, 1, "0000"},   {false, false, 12345, "12345"}, {false, true, 0, "  -1"},
      {true, true, 0, "00-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    gutter.SetLeadingZeros(c.leadingZeros);
    gutter.SetZeroStart(c.zeroStart);
    EXPECT_EQ(gutter.FormatLineNumber(c.line), c.expected);
  }

  // With ZeroStart the last line number is Count - 1: 10000 lines need only 4 digits.
  gutter.SetLeadingZeros(false);
  // ZeroStart lowers the largest shown number by one: 10001 lines show up to 10000 (5 digits),
  // 10000 lines only up to 9999 (4 digits).
  gutter.SetZeroStart(true);
  gutter.AutoSizeDigitCount(10001);
  EXPECT_EQ(gutter.AutoSizeDigitCountValue(), 5);
  gutter.AutoSizeDigitCount(10000);
  EXPECT_EQ(gutter.AutoSizeDigitCountValue(), 4);

  // Without auto size the digits fall back to DigitCount.
  gutter.AutoSizeDigitCount(12345);
  // The first call raises the count to 5 while AutoSize is on; once AutoSize is off the same count
  // gives DigitCount again.
  gutter.SetAutoSize(false);
  gutter.AutoSizeDigitCount(12345);
  EXPECT_EQ(gutter.AutoSizeDigitCountValue(), 4);

  // Without line numbers the width is the set Width, 30; a hidden gutter takes no width at all.
  gutter.SetShowLineNumbers(false);
  EXPECT_EQ(gutter.RealGutterWidth(7), 30);
  gutter.SetVisible(false);
  EXPECT_EQ(gutter.RealGutterWidth(7), 0);
}

// The selection colours default to the system highlight colours and fire only on real changes;
// Assign copies them and fires the target's OnChange once.
TEST(CodeEditSettingsTest, SelectedColourAndBookmarkOptions) {
  TCodeSelectedColor colours;
  EXPECT_EQ(colours.Background(), clHighlight);
  EXPECT_EQ(colours.Foreground(), clHighlightText);
  ChangeCounter counter;
  colours.OnChange = counter.Event();
  colours.SetBackground(clHighlight);
  colours.SetForeground(clYellow);
  EXPECT_EQ(counter.Count, 1);
  TCodeSelectedColor copy;
  ChangeCounter copyCounter;
  copy.OnChange = copyCounter.Event();
  copy.Assign(&colours);
  EXPECT_EQ(copy.Foreground(), clYellow);
  EXPECT_EQ(copyCounter.Count, 1);

  // The bookmark options keep the object given to them as Owner; SetXoffset(12) repeats the
  // default, so only SetLeftMargin fires.
  TObject editor;
  TCodeBookMarkOpt options(&editor);
  EXPECT_EQ(options.Owner(), &editor);
  EXPECT_EQ(options.BookmarkImages(), nullptr);
  EXPECT_TRUE(options.DrawBookmarksFirst() && options.EnableKeys() && options.GlyphsVisible());
  EXPECT_EQ(options.LeftMargin(), 2);
  EXPECT_EQ(options.Xoffset(), 12);
  ChangeCounter optionsCounter;
  options.OnChange = optionsCounter.Event();
  options.SetXoffset(12);
  options.SetLeftMargin(5);
  EXPECT_EQ(optionsCounter.Count, 1);

  // The options let go of an image list that is destroyed, and say so.
  auto images = std::make_unique<TCodeImageList>(TPixelBuffer(20, 10, pf32bit), 2);
  // Setting the image list fires once. Destroying the list clears the options' pointer to it and
  // fires again, so the options are not left holding the freed list.
  options.SetBookmarkImages(images.get());
  EXPECT_EQ(optionsCounter.Count, 2);
  images.reset();
  EXPECT_EQ(options.BookmarkImages(), nullptr);
  EXPECT_EQ(optionsCounter.Count, 3);
}

// Listeners of the chain tests: each records its name when called.
struct Listener {
  // The log is shared by all listeners of a test, so it records the order of calls across them.
  std::vector<std::string>* Log;
  std::string Name;
  // The "+" shows whether the chain passed a sender to the listener.
  void Called(TObject* sender) { Log->push_back(Name + (sender ? "+" : "")); }
  // Logs first and then throws, so a test can see both that the listener ran and what the chain
  // did with the exception.
  void Raise(TObject*) {
    Log->push_back(Name);
    throw std::runtime_error("boom from " + Name);
  }
};

// Fire calls the entries in the order they were added, duplicates included, passing the chain's
// sender. Remove drops every entry equal to the given method, here both entries of a.
TEST(CodeEditMethodChainTest, FiresInOrderAndRemovesEveryEqualEntry) {
  std::vector<std::string> log;
  Listener a{&log, "a"}, b{&log, "b"};
  TObject sender;
  TCodeNotifyEventChain chain(&sender);
  chain.Add(TNotifyEvent(&a, &Listener::Called));
  chain.Add(TNotifyEvent(&b, &Listener::Called));
  chain.Add(TNotifyEvent(&a, &Listener::Called));
  chain.Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "b+", "a+"}));

  chain.Remove(TNotifyEvent(&a, &Listener::Called));
  EXPECT_EQ(chain.Count(), 1);
  log.clear();
  chain.Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"b+"}));
  // The same code on another object is another method.
  chain.Remove(TNotifyEvent(&a, &Listener::Called));
  // No entry equals a's method any more, so this Remove changes nothing and b stays.
  EXPECT_EQ(chain.Count(), 1);
}

// Add and Remove throw ECodeMethodChain for a method with no code; the messages are compared byte
// for byte, so any change to their wording breaks this test.
TEST(CodeEditMethodChainTest, RejectsMethodsWithoutCode) {
  TCodeNotifyEventChain chain;
  try {
    chain.Add(TNotifyEvent());
    FAIL();
  } catch (const ECodeMethodChain& e) {
    EXPECT_STREQ(e.what(),
                 "TCodeNotifyEventChain.Entry : the parameter `AEvent' must be specified.");
  }
  try {
    chain.Remove(TNotifyEvent());
    FAIL();
  } catch (const ECodeMethodChain& e) {
    EXPECT_STREQ(e.what(),
                 "TCodeNotifyEventChain.Remove: the parameter `AEvent' must be specified.");
  }
}

// Decides what the chain does after a listener raised.
struct ExceptionPolicy {
  // Copied into doContinue by Handle; the chain reads it after the handler returns.
  bool Continue = true;
  std::vector<std::string> Messages;
  // Gets each exception the chain catches while firing, records its message, and sets whether the
  // chain goes on to the next listener.
  void Handle(TObject*, const std::exception& e, bool& doContinue) {
    Messages.push_back(e.what());
    EXPECT_TRUE(doContinue);  // starts true
    doContinue = Continue;
  }
};

// Without OnException the exception leaves Fire and c is skipped. With a handler that answers
// true, c still runs; answering false stops the chain after bad.
TEST(CodeEditMethodChainTest, ListenerThatRaises) {
  std::vector<std::string> log;
  Listener a{&log, "a"}, bad{&log, "bad"}, c{&log, "c"};
  TCodeNotifyEventChain chain;
  chain.Add(TNotifyEvent(&a, &Listener::Called));
  chain.Add(TNotifyEvent(&bad, &Listener::Raise));
  chain.Add(TNotifyEvent(&c, &Listener::Called));

  // Without a handler the exception propagates and the rest are not called.
  EXPECT_THROW(chain.Fire(), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "bad"}));

  ExceptionPolicy policy;
  // decltype names the chain's own event type, which is then bound to policy's Handle.
  chain.OnException = decltype(chain.OnException)(&policy, &ExceptionPolicy::Handle);
  log.clear();
  chain.Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "bad", "c"}));
  EXPECT_EQ(policy.Messages, (std::vector<std::string>{"boom from bad"}));

  policy.Continue = false;
  log.clear();
  chain.Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "bad"}));
}

// A listener that changes the chain it is called from.
struct Meddler {
  // The chain this listener changes from inside its own call.
  TCodeNotifyEventChain* Chain;
  TNotifyEvent ToRemove;
  TNotifyEvent ToAdd;
  // An empty method is skipped, since Add and Remove throw on one.
  void Called(TObject*) {
    if (ToRemove) Chain->Remove(ToRemove);
    if (ToAdd) Chain->Add(ToAdd);
  }
};

TEST(CodeEditMethodChainTest, ListenersMayChangeTheChainWhileItFires) {
  std::vector<std::string> log;
  Listener a{&log, "a"}, b{&log, "b"}, late{&log, "late"};
  TCodeNotifyEventChain chain;
  Meddler meddler{&chain, TNotifyEvent(&b, &Listener::Called),
                  TNotifyEvent(&late, &Listener::Called)};
  chain.Add(TNotifyEvent(&a, &Listener::Called));
  chain.Add(TNotifyEvent(&meddler, &Meddler::Called));
  chain.Add(TNotifyEvent(&b, &Listener::Called));
  chain.Fire();
  // b was removed before its turn; the one added meanwhile waits for the next Fire.
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  // Emptied, the meddler does nothing more; the second Fire shows late added after the entries and
  // b still removed.
  meddler.ToRemove = TNotifyEvent();
  meddler.ToAdd = TNotifyEvent();
  log.clear();
  chain.Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "late"}));
}

// Images are cached by name regardless of case. The two images share one bitmap and one cache
// entry, and the entry goes when both are destroyed. An unknown name throws EResNotFound and
// leaves no entry behind.
TEST(CodeEditInternalImageTest, SharesOneBitmapPerName) {
  TCodeInternalImageCache cache;
  const int before = cache.Count();
  {
    TCodeInternalImage first(cache, "CodeEditInternalImages", 10);
    TCodeInternalImage second(cache, "CODEEDITINTERNALIMAGES", 10);
    EXPECT_EQ(cache.Count(), before + 1);
    EXPECT_EQ(&first.Images(), &second.Images());
    // Each glyph is 11 by 14 pixels, so a strip of 10 glyphs is 110 pixels wide.
    EXPECT_EQ(first.Width(), 11);
    EXPECT_EQ(first.Height(), 14);
    EXPECT_EQ(first.Count(), 10);
    EXPECT_EQ(first.Images().Width(), 110);
  }
  EXPECT_EQ(cache.Count(), before);
  try {
    TCodeInternalImage missing(cache, "NoSuchImages", 3);
    ADD_FAILURE() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource NoSuchImages not found");
  }
  EXPECT_EQ(cache.Count(), before);
}

// The rows of a surface that hold any drawn pixel.
std::pair<int, int> InkRows(const test::TRasterSurface& surface) {
  // Both stay -1 when no pixel differs from white, so an untouched surface gives (-1, -1).
  int top = -1, bottom = -1;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x)
      if (surface.Pixel(x, y) != clWhite) {
        if (top < 0) top = y;
        bottom = y;
      }
  return {top, bottom};
}

// The bytes of one glyph of the strip, row by row.
std::vector<std::uint8_t> Glyph(const TPixelBuffer& strip, int number, int width) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < strip.Height(); ++y) {
    // Pixels take 4 bytes: glyph number starts 4 * number * width bytes into each row and spans 4
    // * width bytes.
    const std::uint8_t* row = strip.ScanLine(y) + 4 * number * width;
    bytes.insert(bytes.end(), row, row + 4 * width);
  }
  return bytes;
}

// DrawMark centres the 14-row glyph in the line and cuts it to the line height when the line is
// shorter; numbers outside 0..9 draw nothing.
TEST(CodeEditInternalImageTest, DrawsMarksCentredInTheLine) {
  TCodeInternalImageCache cache;
  TCodeInternalImage images(cache, "CodeEditInternalImages", 10);
  // The glyphs differ from one another.
  EXPECT_NE(Glyph(images.Images(), 0, 11), Glyph(images.Images(), 1, 11));

  // Each case gives the first and last inked rows expected, -1 for nothing drawn. Trace: a line of
  // 20 rows centres 14 rows from (20 - 14) / 2 = 3, so rows 3..16.
  struct Case {
    int number, lineHeight, top, bottom;
  } cases[] = {
      {3, 20, 3, 16},                   // 14 rows centred in 20: from row 3
      {0, 14, 0, 13},   {9, 10, 0, 9},  // cut to the middle 10 rows
      {10, 20, -1, -1}, {-1, 20, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "image " << c.number << " line " << c.lineHeight);
    // The target is one glyph wide and exactly as tall as the line.
    test::TRasterSurface target(11, c.lineHeight);
    images.DrawMark(target, c.number, 0, 0, c.lineHeight);
    EXPECT_EQ(InkRows(target), std::make_pair(c.top, c.bottom));
  }
}

}  // namespace
}  // namespace kv::editor
