// The line store, its file writer and the undo list: loading and saving in every line-break
// format, events, tab expansion, word wrap under random edits, and the undo bound and groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editor/CodeEditTextBuffer.h"
#include "platform/Streams.h"
#include "platform/tests/HeapBytes.h"

namespace kv::editor {
namespace {

// The lines are copied out so that they can be compared with gtest's vector equality.
std::vector<std::string> Lines(const TCodeEditStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

void Load(TCodeEditStringList& list, const std::string& bytes) {
  TStringStream stream(bytes);
  list.LoadFromStream(stream);
}

std::string Save(const TCodeEditStringList& list) {
  TStringStream stream;
  list.SaveToStream(stream);
  return stream.DataString();
}

// The file is read in binary mode so that line breaks come back exactly as they were written.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records every event of a line store in order.
struct EventLog {
  std::vector<std::string> Events;
  void Attach(TCodeEditStringList& list) {
    list.OnChanging = TNotifyEvent(this, &EventLog::Changing);
    list.OnChange = TNotifyEvent(this, &EventLog::Change);
    list.OnAdded = TStringListChangeEvent(this, &EventLog::Added);
    list.OnInserted = TStringListChangeEvent(this, &EventLog::Inserted);
    list.OnPutted = TStringListChangeEvent(this, &EventLog::Putted);
    list.OnDeleted = TStringListIndexEvent(this, &EventLog::Deleted);
    list.OnCleared = TNotifyEvent(this, &EventLog::Cleared);
  }
  void Changing(TObject*) { Events.push_back("changing"); }
  void Change(TObject*) { Events.push_back("change"); }
  void Added(int i, const std::string& s) { Events.push_back("added " + Tag(i, s)); }
  void Inserted(int i, const std::string& s) { Events.push_back("inserted " + Tag(i, s)); }
  void Putted(int i, const std::string& s) { Events.push_back("putted " + Tag(i, s)); }
  void Deleted(int i) { Events.push_back("deleted " + std::to_string(i)); }
  void Cleared(TObject*) { Events.push_back("cleared"); }
  // Tag joins the index and the text with one space. An event carrying empty text therefore ends
  // in a trailing space, as in "added 2 ".
  static std::string Tag(int i, const std::string& s) { return std::to_string(i) + " " + s; }
  // Take hands back the log and empties it, so each check sees only the events since the last one.
  std::vector<std::string> Take() { return std::exchange(Events, {}); }
};

using V = std::vector<std::string>;

// Each case starts from a list that already holds a line and is set to sffMac, so loading must
// replace both. A final break adds no empty line, a NUL ends a line, and a NUL right after a break
// is skipped. Per these cases: no breaks reads as sffDos, only LF as sffUnix, only CR as sffMac,
// and both mixes here as sffDos.
TEST(CodeEditStringListTest, LoadsLinesAndDetectsTheFormat) {
  struct Case {
    const char* name;
    std::string bytes;
    V lines;
    TCodeEditFileFormat format;
  } cases[] = {
      {"dos", "a\r\nb", {"a", "b"}, sffDos},
      {"unix", "a\nb\n", {"a", "b"}, sffUnix},
      {"mac", "a\rb", {"a", "b"}, sffMac},
      {"empty", "", {}, sffDos},
      {"only a break", "\n", {""}, sffUnix},
      {"final dos break", "x\r\ny\r\n", {"x", "y"}, sffDos},
      {"blank lines", "\n\nz\n\n", {"", "", "z", ""}, sffUnix},
      {"lf cr gives a line between", "a\n\rb", {"a", "", "b"}, sffDos},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}, sffDos},
      {"nul ends a line", std::string("a\0b", 3), {"a", "b"}, sffDos},
      {"nul after a break is skipped", std::string("a\r\n\0b", 5), {"a", "b"}, sffDos},
      {"two nuls", std::string("a\0\0b", 4), {"a", "", "b"}, sffDos},
      {"cp1256 bytes kept",
       "\xC7\xE1\xD3\xE1\xC7\xE3\n\x80\xFF",
       {"\xC7\xE1\xD3\xE1\xC7\xE3", "\x80\xFF"},
       sffUnix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCodeEditStringList list;
    list.SetFileFormat(sffMac);
    list.Add("old");
    Load(list, c.bytes);
    EXPECT_EQ(Lines(list), c.lines);
    EXPECT_EQ(list.FileFormat(), c.format);
  }
}

// At position 4 the stream would yield only "two". Both lines coming back shows that loading
// rewinds to the start of the stream first.
TEST(CodeEditStringListTest, LoadsFromTheStartOfTheStream) {
  TStringStream stream("one\ntwo\n");
  stream.SetPosition(4);
  TCodeEditStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(Lines(list), (V{"one", "two"}));
}

// A stream whose reading fails half-way, as a damaged disk would.
class FailingStream : public TStringStream {
 public:
  using TStringStream::TStringStream;
  // The first read returns at most 3 bytes and moves the position past 0, so the next read throws.
  // A load therefore fails after part of the data has already arrived.
  int64_t Read(void* buffer, int64_t count) override {
    if (Position() > 0) throw EReadError("Stream read error");
    return TStringStream::Read(buffer, std::min<int64_t>(count, 3));
  }
};

// The failed load must leave the old line, the old format and the event log untouched. So
// everything is read before the list is changed at all.
TEST(CodeEditStringListTest, FailedLoadLeavesTheLinesAsTheyWere) {
  TCodeEditStringList list;
  list.Add("kept");
  list.SetFileFormat(sffMac);
  EventLog log;
  log.Attach(list);
  FailingStream stream("new\nlines\n");
  EXPECT_THROW(list.LoadFromStream(stream), EReadError);
  EXPECT_EQ(Lines(list), (V{"kept"}));
  EXPECT_EQ(list.FileFormat(), sffMac);
  EXPECT_EQ(log.Take(), V{});
}

// Each format writes its own break between lines, and AppendNewLineAtEOF decides whether one more
// break follows the last line. An empty list saves no bytes at all, even with the default setting.
TEST(CodeEditStringListTest, SavesInEachFormat) {
  struct Case {
    TCodeEditFileFormat format;
    bool appendNewLine;
    std::string expected;
  } cases[] = {
      {sffUnix, true, "a\nb\n"}, {sffUnix, false, "a\nb"}, {sffDos, true, "a\r\nb\r\n"},
      {sffDos, false, "a\r\nb"}, {sffMac, true, "a\rb\r"}, {sffMac, false, "a\rb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TCodeEditStringList list;
    list.Add("a");
    list.Add("b");
    list.SetFileFormat(c.format);
    list.SetAppendNewLineAtEOF(c.appendNewLine);
    EXPECT_EQ(Save(list), c.expected);
  }
  TCodeEditStringList empty;
  EXPECT_EQ(Save(empty), "");
}

// Each text is loaded, saved and loaded again. The bytes, the lines and the detected format must
// all survive, including the final break and a text that is only "\n".
TEST(CodeEditStringListTest, SaveThenLoadGivesTheSameBytes) {
  const std::string texts[] = {
      "first\r\nsecond\r\n\r\nlast\r\n",
      "unix\n\tindented\n\xC7\xE1\xE3\xCA\xDB\xC8\n",
      "mac\rlines\r",
      "\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TCodeEditStringList list;
    Load(list, text);
    EXPECT_EQ(Save(list), text);
    TCodeEditStringList again;
    Load(again, Save(list));
    EXPECT_EQ(Lines(again), Lines(list));
    EXPECT_EQ(again.FileFormat(), list.FileFormat());
  }
}

// Each single change is framed by OnChanging before it and OnChange after it. Clearing a list that
// is already empty raises nothing.
TEST(CodeEditStringListTest, EventsAndTheirOrder) {
  TCodeEditStringList list;
  EventLog log;
  log.Attach(list);

  list.Add("a");
  EXPECT_EQ(log.Take(), (V{"changing", "added 0 a", "change"}));
  list.Insert(0, "b");
  EXPECT_EQ(log.Take(), (V{"changing", "inserted 0 b", "change"}));
  list.Put(1, "c");
  EXPECT_EQ(log.Take(), (V{"changing", "putted 1 c", "change"}));
  list.Delete(0);
  EXPECT_EQ(log.Take(), (V{"changing", "deleted 0", "change"}));
  list.Clear();
  EXPECT_EQ(log.Take(), (V{"changing", "cleared", "change"}));
  list.Clear();  // nothing to clear: no events
  EXPECT_EQ(log.Take(), V{});

  // Inside an update the owner hears one OnChanging and one OnChange around everything.
  list.BeginUpdate();
  list.Add("x");
  list.Add("y");
  list.Put(0, "z");
  // PutRange raises no event, so nothing is logged between "putted 0 z" and "deleted 1".
  list.PutRange(1, 42);
  list.Delete(1);
  list.EndUpdate();
  EXPECT_EQ(log.Take(),
            (V{"changing", "added 0 x", "added 1 y", "putted 0 z", "deleted 1", "change"}));

  // Loading is one update with an OnAdded per line.
  Load(list, "p\nq\n");
  EXPECT_EQ(log.Take(), (V{"changing", "cleared", "added 0 p", "added 1 q", "change"}));

  TStringList more;
  more.Add("r");
  more.Add("s");
  // Adding several strings is reported as a single OnAdded. It carries the first new index and
  // empty text, not one event per string.
  list.AddStrings(more);
  EXPECT_EQ(log.Take(), (V{"changing", "added 2 ", "change"}));
  EXPECT_EQ(Lines(list), (V{"p", "q", "r", "s"}));

  list.InsertLines(1, 2);
  EXPECT_EQ(log.Take(), (V{"changing", "added 1 ", "change"}));
  EXPECT_EQ(Lines(list), (V{"p", "", "", "q", "r", "s"}));
  EXPECT_EQ(list.GetRange(1), 0);
  // Deleting lines with lines behind them moves those inside an update.
  list.DeleteLines(1, 2);
  EXPECT_EQ(log.Take(), (V{"changing", "change", "deleted 1"}));
  // The count is held to the lines that exist. With nothing behind them to move, only OnDeleted is
  // raised.
  list.DeleteLines(2, 100);
  EXPECT_EQ(log.Take(), (V{"deleted 2"}));
  EXPECT_EQ(Lines(list), (V{"p", "q"}));
}

// Put at index Count appends, even on an empty list. Putting new text on an existing line keeps
// its object and range. A line just added has NullRange, unlike lines made by InsertLines, which
// have range 0.
TEST(CodeEditStringListTest, PutAppendsAtTheEndAndKeepsLineState) {
  TCodeEditStringList list;
  list.Put(0, "first");  // on an empty list
  list.Put(1, "second");
  EXPECT_EQ(Lines(list), (V{"first", "second"}));
  TObject data;
  list.PutObject(0, &data);
  list.PutRange(0, 7);
  list.Put(0, "changed");
  EXPECT_EQ(list.GetObject(0), &data);
  EXPECT_EQ(list.GetRange(0), 7);
  EXPECT_EQ(list.Get(0), "changed");
  EXPECT_EQ(list.GetRange(1), NullRange);  // a new line is not yet scanned
}

// Reads at a negative index or past the end return empty text, a null object and range 0. They do
// not throw.
TEST(CodeEditStringListTest, ReadingOutsideTheListGivesEmptyValues) {
  TCodeEditStringList list;
  list.Add("a");
  for (int index : {-1, 1, 1000}) {
    EXPECT_EQ(list.Get(index), "");
    EXPECT_EQ(list.GetObject(index), nullptr);
    EXPECT_EQ(list.GetRange(index), 0);
    EXPECT_EQ(list.ExpandedStrings(index), "");
  }
}

// Each change at a bad index throws ECodeEditStringList naming that index. For Exchange, the index
// named is the bad one (3). The list, its update count and the log must all stay as they were, so
// the index is checked before OnChanging fires. Insert at Count + 1 is already out of range.
TEST(CodeEditStringListTest, ChangingOutsideTheListRaisesTheIndexError) {
  TCodeEditStringList list;
  list.Add("a");
  list.Add("b");
  EventLog log;
  log.Attach(list);
  struct Case {
    const char* name;
    int index;
    std::function<void(TCodeEditStringList&)> call;
  } cases[] = {
      {"Put", 5, [](auto& l) { l.Put(5, "x"); }},
      {"Put negative", -1, [](auto& l) { l.Put(-1, "x"); }},
      {"PutObject", 2, [](auto& l) { l.PutObject(2, nullptr); }},
      {"PutRange", 2, [](auto& l) { l.PutRange(2, 1); }},
      {"Delete", 2, [](auto& l) { l.Delete(2); }},
      {"Exchange", 3, [](auto& l) { l.Exchange(0, 3); }},
      {"Insert", 3, [](auto& l) { l.Insert(3, "x"); }},
      {"DeleteLines", 3, [](auto& l) { l.DeleteLines(3, 1); }},
      {"InsertLines", 3, [](auto& l) { l.InsertLines(3, 1); }},
      {"InsertLines negative", -1, [](auto& l) { l.InsertLines(-1, 4); }},
      {"IsWrapContinuation", 2, [](auto& l) { l.IsWrapContinuation(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call(list);
      ADD_FAILURE() << "no error";
    } catch (const ECodeEditStringList& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid stringlist index " + std::to_string(c.index));
    }
    EXPECT_EQ(Lines(list), (V{"a", "b"}));
    EXPECT_EQ(list.UpdateCount(), 0);
  }
  EXPECT_EQ(log.Take(), V{});
  // Nothing to do is no error.
  list.DeleteLines(99, 0);
  list.InsertLines(99, 0);
}

// An OnChange listener that raises must not leave the list stuck inside an update.
struct Raiser {
  int Calls = 0;
  // The handler throws after the line is in the list, so the line stays while the error goes on to
  // the caller.
  void Raise(int, const std::string&) {
    ++Calls;
    throw std::runtime_error("listener failed");
  }
};

TEST(CodeEditStringListTest, ListenerThatRaisesEndsTheUpdate) {
  TCodeEditStringList list;
  Raiser raiser;
  list.OnAdded = TStringListChangeEvent(&raiser, &Raiser::Raise);
  EXPECT_THROW(list.Add("a"), std::runtime_error);
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_EQ(Lines(list), (V{"a"}));
}

// An OnChanging listener that empties the list before a change at a checked index.
struct Emptier {
  TCodeEditStringList* List = nullptr;
  bool Done = false;
  void Changing(TObject*) {
    if (!std::exchange(Done, true)) List->Clear();
  }
};

TEST(CodeEditStringListTest, ListenerThatShrinksTheListBeforeAChange) {
  struct Case {
    const char* name;
    std::function<void(TCodeEditStringList&)> call;
  } cases[] = {
      {"Put", [](auto& l) { l.Put(1, "x"); }},
      {"PutObject", [](auto& l) { l.PutObject(1, nullptr); }},
      {"PutRange", [](auto& l) { l.PutRange(1, 3); }},
      {"Delete", [](auto& l) { l.Delete(1); }},
      {"Exchange", [](auto& l) { l.Exchange(0, 1); }},
      {"Insert", [](auto& l) { l.Insert(1, "x"); }},
      {"InsertLines", [](auto& l) { l.InsertLines(1, 2); }},
  };
  // Each operation must check its index again after OnChanging, throw, and still end its update.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCodeEditStringList list;
    list.Add("a");
    list.Add("b");
    Emptier emptier{&list};
    list.OnChanging = TNotifyEvent(&emptier, &Emptier::Changing);
    EXPECT_THROW(c.call(list), ECodeEditStringList);
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_EQ(list.Count(), 0);
  }
  // DeleteLines removes what is still there.
  TCodeEditStringList list;
  for (const char* s : {"a", "b", "c"}) list.Add(s);
  Emptier emptier{&list};
  list.OnChanging = TNotifyEvent(&emptier, &Emptier::Changing);
  // DeleteLines does not throw here. It deletes whatever is left, which is nothing.
  list.DeleteLines(0, 2);
  EXPECT_EQ(list.Count(), 0);
}

TEST(CodeEditStringListTest, ExchangeKeepsTheLongestLineCached) {
  TCodeEditStringList list;
  list.Add("short");
  list.Add("the longest line");
  list.Add("mid line");
  EXPECT_EQ(list.LengthOfLongestLine(), 16);
  EXPECT_EQ(list.IndexOfLongestLine(), 1);
  // The cached longest-line index moves with the line it points to, so it follows the line from 1
  // to 2.
  list.Exchange(1, 2);
  EXPECT_EQ(list.IndexOfLongestLine(), 2);
  EXPECT_EQ(list.LengthOfLongestLine(), 16);
  EXPECT_EQ(Lines(list), (V{"short", "mid line", "the longest line"}));
}

// A tab is expanded to the next multiple of the tab width. The cells it fills hold '\t'
// characters, except at width 1, where the single cell is a space. With width 8, 'a' takes cell
// one and the tab fills the next seven. LengthOfLongestLine measures lines after this expansion.
TEST(CodeEditStringListTest, ExpandsTabsForTheTabWidth) {
  TCodeEditStringList list;
  list.Add("a\tb");
  list.Add("");
  list.Add("plain");
  struct Case {
    int width;
    std::string expanded;
  } cases[] = {{8, "a" + std::string(7, '\t') + "b"},
               {4, "a\t\t\tb"},
               {3, "a\t\tb"},
               {1, "a b"},
               {6, "a" + std::string(5, '\t') + "b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    list.SetTabWidth(c.width);
    EXPECT_EQ(list.TabWidth(), c.width);
    EXPECT_EQ(list.ExpandedStrings(0), c.expanded);
    EXPECT_EQ(list.ExpandedStrings(1), "");
    EXPECT_EQ(list.ExpandedStrings(2), "plain");
    EXPECT_EQ(list.LengthOfLongestLine(), std::max<int>(5, static_cast<int>(c.expanded.size())));
  }
  list.SetTabWidth(8);
  EXPECT_EQ(list.LengthOfLongestLine(), 9);
  EXPECT_EQ(list.IndexOfLongestLine(), 0);
  list.Put(0, "x");
  EXPECT_EQ(list.LengthOfLongestLine(), 5);
  EXPECT_EQ(list.IndexOfLongestLine(), 2);

  TCodeEditStringList empties;
  empties.Add("");
  empties.Add("");
  EXPECT_EQ(empties.LengthOfLongestLine(), 0);
  // With only empty lines there is no longest line, so the index is -1.
  EXPECT_EQ(empties.IndexOfLongestLine(), -1);
  TCodeEditStringList none;
  EXPECT_EQ(none.LengthOfLongestLine(), 0);
}

// Each word is five characters with its trailing space, so Words(16) is exactly 80 characters.
std::string Words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "word ";
  return s;
}

// A line is split after a space, comma, semicolon, '>' or tab, and each piece keeps that
// character. A piece may run past the width when no break character comes sooner, as "abcdef,"
// does at width 4. A line with no break character is not split. A width of 0 or below acts as 1.
// Only the pieces after the first are flagged as continuations, and the last piece has NullRange.
TEST(CodeEditStringListTest, WordWrapFoldsAtBreakCharacters) {
  struct Case {
    const char* name;
    int width;
    std::string text;
    V pieces;
  } cases[] = {
      {"no break character", 80, std::string(100, 'x'), {std::string(100, 'x')}},
      {"words", 80, Words(30), {Words(16), Words(14)}},
      {"fits", 10, "short", {"short"}},
      {"break after the width", 4, "abcdef,gh", {"abcdef,", "gh"}},
      {"comma semicolon and angle", 2, "a,b;c>d", {"a,", "b;", "c>", "d"}},
      {"tab", 3, "ab\tcdef", {"ab\t", "cdef"}},
      {"width 1", 1, "a b", {"a ", "b"}},
      {"width 0 acts as 1", 0, "a b", {"a ", "b"}},
      {"negative width", -5, "  ", {" ", " "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCodeEditStringList list;
    list.SetWordWrapWidth(c.width);
    list.SetWordWrap(true);
    list.Add(c.text);
    EXPECT_EQ(Lines(list), c.pieces);
    // Only the first record of a folded line is a head; every later piece is flagged as a
    // continuation.
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.IsWrapContinuation(i), i > 0);
    EXPECT_EQ(list.GetRange(list.Count() - 1), NullRange);
  }
}

TEST(CodeEditStringListTest, WrapAndUnwrapTheWholeList) {
  TCodeEditStringList list;
  list.SetWordWrapWidth(10);
  list.Add("one two three four");
  list.Add("short");
  list.Add("alpha beta gamma");
  EventLog log;
  log.Attach(list);

  // Lines are folded from the last to the first; each new continuation is reported where it
  // was inserted.
  list.SetWordWrap(true);
  EXPECT_EQ(Lines(list), (V{"one two ", "three four", "short", "alpha ", "beta gamma"}));
  EXPECT_EQ(log.Take(),
            (V{"changing", "inserted 3 beta gamma", "inserted 1 three four", "change"}));
  EXPECT_TRUE(list.IsWrapContinuation(1));
  EXPECT_FALSE(list.IsWrapContinuation(2));
  EXPECT_TRUE(list.IsWrapContinuation(4));
  EXPECT_EQ(list.GetText(), "one two three four\r\nshort\r\nalpha beta gamma\r\n");

  // Editing a piece of a paragraph, then folding the paragraph again from any of its lines.
  list.Put(1, "three-and-more");
  log.Take();
  // UnwrapLine joins a paragraph and folds it again at the width. It returns the index of the
  // paragraph's first record, which is 0 here. The change is reported as deleting the old pieces
  // and inserting the new ones.
  EXPECT_EQ(list.UnwrapLine(1), 0);
  EXPECT_EQ(Lines(list), (V{"one two ", "three-and-more", "short", "alpha ", "beta gamma"}));
  EXPECT_EQ(log.Take(), (V{"changing", "deleted 1", "inserted 1 three-and-more", "change"}));
  list.Put(0, "one ");
  // "one three-and-more" still breaks after "one " at width 10, so folding it again gives the same
  // records.
  EXPECT_EQ(list.UnwrapLine(0), 0);
  EXPECT_EQ(Lines(list), (V{"one ", "three-and-more", "short", "alpha ", "beta gamma"}));
  // For a line that is not wrapped, UnwrapLine returns the line's own index.
  EXPECT_EQ(list.UnwrapLine(2), 2);

  log.Take();
  // Turning word wrap off joins every paragraph, deleting the continuations from the last to the
  // first.
  list.SetWordWrap(false);
  EXPECT_EQ(Lines(list), (V{"one three-and-more", "short", "alpha beta gamma"}));
  EXPECT_EQ(log.Take(), (V{"changing", "deleted 4", "deleted 1", "change"}));
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.IsWrapContinuation(i));
  EXPECT_EQ(list.UnwrapLine(1), 1);  // without word wrap nothing happens
}

// The loaded text folds into five records at width 4: "top", "one ", "two ", "three", "end". Each
// case checks what is saved afterwards. Deleting a head promotes the next piece to head, and
// inserting before a piece splits the paragraph there. So no piece ever ends up joined to the line
// above it. Exchange throws when either index is a piece of a folded line, and then leaves the
// text as it was.
TEST(CodeEditStringListTest, NoOperationJoinsAPieceToAnotherLine) {
  // "top", then "one two three" folded into three records, then "end".
  struct Case {
    const char* name;
    std::function<void(TCodeEditStringList&)> change;
    std::string text;  // as saved
  } cases[] = {
      {"delete the first record", [](auto& l) { l.Delete(1); }, "top\ntwo three\nend\n"},
      {"delete the first record at the top", [](auto& l) { l.Delete(0), l.Delete(0); },
       "two three\nend\n"},
      {"delete a middle piece", [](auto& l) { l.Delete(2); }, "top\none three\nend\n"},
      {"delete lines from the first", [](auto& l) { l.DeleteLines(1, 2); }, "top\nthree\nend\n"},
      {"delete lines from a piece", [](auto& l) { l.DeleteLines(2, 1); }, "top\none three\nend\n"},
      {"insert before a piece", [](auto& l) { l.Insert(2, "new"); },
       "top\none \nnew\ntwo three\nend\n"},
      {"insert lines before a piece", [](auto& l) { l.InsertLines(3, 1); },
       "top\none two \n\nthree\nend\n"},
      {"insert before the first record", [](auto& l) { l.Insert(1, "new"); },
       "top\nnew\none two three\nend\n"},
      {"exchange a piece and a line",
       [](auto& l) { EXPECT_THROW(l.Exchange(0, 2), ECodeEditStringList); },
       "top\none two three\nend\n"},
      {"exchange a wrapped line's first record",
       [](auto& l) { EXPECT_THROW(l.Exchange(1, 4), ECodeEditStringList); },
       "top\none two three\nend\n"},
      {"exchange two whole lines", [](auto& l) { l.Exchange(0, 4); }, "end\none two three\ntop\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCodeEditStringList list;
    list.SetFileFormat(sffUnix);
    list.SetWordWrapWidth(4);
    list.SetWordWrap(true);
    Load(list, "top\none two three\nend\n");
    ASSERT_EQ(Lines(list), (V{"top", "one ", "two ", "three", "end"}));
    c.change(list);
    EXPECT_EQ(Save(list), c.text);
    EXPECT_FALSE(list.IsWrapContinuation(0));
  }
}

TEST(CodeEditStringListTest, RandomEditsKeepEveryWrappedLineWhole) {
  // Random public operations on a wrapped list: the first record is never a continuation, and
  // unwrapping and wrapping again changes neither the text nor (unwrapped) the line count.
  unsigned seed = 1256;
  // A fixed-seed linear congruential step takes 15 bits of the state, so the same operations run
  // in the same order every time.
  auto rnd = [&](unsigned n) { return ((seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF) % n; };
  const char* texts[] = {"", "a", "one two three four", "x,y;z>w", "long line of words here"};
  TCodeEditStringList list;
  list.SetWordWrapWidth(5);
  list.SetWordWrap(true);
  for (int step = 0; step < 3000; ++step) {
    const int count = list.Count();
    const int at = count > 0 ? int(rnd(unsigned(count))) : 0;
    const std::string text = texts[rnd(5)];
    SCOPED_TRACE("step " + std::to_string(step));
    switch (rnd(8)) {
      case 0:
        list.Insert(int(rnd(unsigned(count + 1))), text);
        break;
      case 1:
        list.Add(text);
        break;
      case 2:
        if (count > 0) list.Delete(at);
        break;
      case 3:
        list.DeleteLines(at, 1 + int(rnd(3)));
        break;
      case 4:
        list.InsertLines(int(rnd(unsigned(count + 1))), 1 + int(rnd(2)));
        break;
      case 5:
        if (count > 0) list.Put(at, text);
        break;
      case 6:
        if (count > 0) {
          try {
            list.Exchange(at, int(rnd(unsigned(count))));
          } catch (const ECodeEditStringList&) {  // a piece of a wrapped line stays put
          }
        }
        break;
      default:
        if (count > 0) list.UnwrapLine(at);
        break;
    }
    if (list.Count() > 0) {
      ASSERT_FALSE(list.IsWrapContinuation(0));
    }
    // Every 100 steps, unwrapping must keep the text and leave exactly one line per head record.
    // Wrapping again must also keep the text.
    if (step % 100 == 99) {
      const std::string before = list.GetText();
      int heads = 0;
      for (int i = 0; i < list.Count(); ++i) heads += list.IsWrapContinuation(i) ? 0 : 1;
      list.SetWordWrap(false);
      ASSERT_EQ(list.GetText(), before);
      ASSERT_EQ(list.Count(), heads);
      list.SetWordWrap(true);
      ASSERT_EQ(list.GetText(), before);
    }
  }
}

TEST(CodeEditStringListTest, EditsAnywhereKeepEveryLineAndItsState) {
  // Edits jump about a list of short and long lines (the store keeps a gap where the last edit
  // was): every line, its scanner state and its tab flags must be where a plain list of them
  // has them, the list growing well past its first room and shrinking back.
  unsigned seed = 44;
  auto rnd = [&](unsigned n) { return ((seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF) % n; };
  // Every third line is more than 40 characters long and holds a tab, so both text sizes and the
  // tab flag are exercised.
  auto text = [&](int i) {
    // Short lines stay inside the string; every third is long enough to live apart from it.
    std::string s = "line " + std::to_string(i);
    if (i % 3 == 0) s += std::string(40, 'x') + "\t" + std::to_string(i);
    return s;
  };
  TCodeEditStringList list;
  std::vector<std::string> model;
  // The ranges vector mirrors the list's per-line state: NullRange for inserted text, 0 for lines
  // from InsertLines, and the step number after PutRange.
  std::vector<TCodeEditRange> ranges;
  int made = 0;
  for (; made < 50; ++made) {
    list.Add(text(made));
    model.push_back(text(made));
    ranges.push_back(NullRange);
  }
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int count = list.Count();
    const int at = int(rnd(unsigned(count + 1)));
    switch (rnd(7)) {
      case 0:
      case 1: {
        const std::string s = text(made++);
        list.Insert(at, s);
        model.insert(model.begin() + at, s);
        ranges.insert(ranges.begin() + at, NullRange);
        break;
      }
      case 2: {
        const int n = 1 + int(rnd(40));
        list.InsertLines(at, n);
        model.insert(model.begin() + at, std::size_t(n), std::string());
        ranges.insert(ranges.begin() + at, std::size_t(n), 0);
        break;
      }
      case 3:
        if (at < count) {
          // Late in the run, deletions may take up to 60 lines, so the list shrinks back from its
          // peak.
          const int n = std::min(1 + int(rnd(step > 3000 ? 60 : 30)), count - at);
          list.DeleteLines(at, n);
          model.erase(model.begin() + at, model.begin() + at + n);
          ranges.erase(ranges.begin() + at, ranges.begin() + at + n);
        }
        break;
      case 4:
        if (at < count) {
          list.Delete(at);
          model.erase(model.begin() + at);
          ranges.erase(ranges.begin() + at);
        }
        break;
      case 5:
        if (at < count) {
          list.PutRange(at, step);
          ranges[std::size_t(at)] = step;
        }
        break;
      default:
        if (at < count) {
          const int other = int(rnd(unsigned(count)));
          list.Exchange(at, other);
          std::swap(model[std::size_t(at)], model[std::size_t(other)]);
          std::swap(ranges[std::size_t(at)], ranges[std::size_t(other)]);
        }
        break;
    }
    ASSERT_EQ(list.Count(), int(model.size()));
    // The full comparison of text, range and tab flag runs every 50 steps and on each of the last
    // steps.
    if (step % 50 == 0 || step > 3990) {
      ASSERT_EQ(Lines(list), model);
      for (int i = 0; i < list.Count(); ++i) {
        ASSERT_EQ(list.GetRange(i), ranges[std::size_t(i)]) << "line " << i;
        ASSERT_EQ(list.LineHasTabs(i), model[std::size_t(i)].find('\t') != std::string::npos)
            << "line " << i;
      }
    }
  }
  // The default save uses "\r\n" and adds a break after the last line, so the expected bytes are
  // built the same way.
  std::string joined;
  for (const std::string& line : model) joined += line + "\r\n";
  EXPECT_EQ(Save(list), joined);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Add("after");
  EXPECT_EQ(Lines(list), V{"after"});
}

// A folded text is saved as its typed lines: Words(30) stays one line and keeps its "\n" break
// from loading. Saving does not change the records in memory, which still start with a first
// record of Words(4), 20 characters.
TEST(CodeEditStringListTest, WrappedTextIsSavedAsTheUserTypedIt) {
  const std::string text = Words(30) + "\n" + "tail\n";
  TCodeEditStringList list;
  list.SetWordWrapWidth(20);
  list.SetWordWrap(true);
  Load(list, text);
  EXPECT_GT(list.Count(), 2);
  EXPECT_EQ(Save(list), text);

  const auto path = std::filesystem::path(testing::TempDir()) / "wrapped.txt";
  list.SaveToFile(path.string());
  EXPECT_EQ(ReadFile(path), text);
  // Saving leaves the folded lines as they were.
  EXPECT_EQ(list.Get(0), Words(4));
  EXPECT_TRUE(list.IsWrapContinuation(1));

  // Without the final break, the saved text ends right after "tail".
  list.SetAppendNewLineAtEOF(false);
  list.SaveToFile(path.string());
  EXPECT_EQ(ReadFile(path), Words(30) + "\ntail");
  std::filesystem::remove(path);
}

// Loading from a file detects its format. Saving writes in whatever format is set now. A load that
// cannot open its file keeps the lines. A save into a missing folder throws and keeps the old
// file. Nothing is left beside the file, so the folder holds exactly one entry.
TEST(CodeEditStringListTest, FilesLoadAndSaveWithoutLosingTheOldContent) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "kv_textbuffer_files";
  std::filesystem::create_directories(dir);
  const auto path = dir / "source.kvr";
  {
    std::ofstream out(path, std::ios::binary);
    out << "old\r\ncontent\r\n";
  }
  TCodeEditStringList list;
  list.LoadFromFile(path.string());
  EXPECT_EQ(Lines(list), (V{"old", "content"}));
  EXPECT_EQ(list.FileFormat(), sffDos);

  list.Put(0, "new");
  list.SetFileFormat(sffUnix);
  list.SaveToFile(path.string());
  EXPECT_EQ(ReadFile(path), "new\ncontent\n");

  // A missing file leaves the list as it was; a missing folder fails before anything is
  // written.
  EXPECT_THROW(list.LoadFromFile((dir / "missing.kvr").string()), EFOpenError);
  EXPECT_EQ(Lines(list), (V{"new", "content"}));
  EXPECT_THROW(list.SaveToFile((dir / "no-such-dir" / "x.kvr").string()), EFileStreamError);
  EXPECT_EQ(ReadFile(path), "new\ncontent\n");
  // Only the saved file is left in the folder: no temporary files behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1);
  std::filesystem::remove_all(dir);
}

// A file of empty lines costs its records and little more: an empty line's text takes no room.
TEST(CodeEditStringListTest, EmptyLinesCostLittleMoreThanTheirRecords) {
  // 2^20 newline bytes load as 2^20 empty lines, since a final break adds no line. The heap growth
  // from building and loading the list must stay within 36 bytes a line.
  constexpr int kLines = 1 << 20;
  const std::string bytes(kLines, '\n');
  const size_t before = test::HeapBytes();
  TCodeEditStringList list;
  Load(list, bytes);
  const size_t held = test::HeapBytes() - before;
  ASSERT_EQ(list.Count(), kLines);
  EXPECT_LE(held, size_t(kLines) * 36) << double(held) / kLines << " bytes a line";
  EXPECT_EQ(list.FileFormat(), sffUnix);
  // EXPECT_TRUE on the comparison keeps a failure from printing both megabyte-long strings.
  EXPECT_TRUE(Save(list) == bytes);
}

// The text of a line removed or emptied is given back and used again, and when most of a large
// text table is free the texts still held move together: through all of it every line keeps
// its own text, folded and joined again included.
TEST(CodeEditStringListTest, TextsOfRemovedLinesAreUsedAgain) {
  // Odd lines carry 30 extra 'x's, so both short and long texts are freed and reused.
  auto text = [](int i) {
    return "line " + std::to_string(i) + (i % 2 ? std::string(30, 'x') : std::string());
  };
  TCodeEditStringList list;
  std::vector<std::string> model;
  for (int i = 0; i < 20000; ++i) {
    list.Add(text(i));
    model.push_back(text(i));
  }
  // Stepping down from the end by 4 removes every fourth line, without shifting the indices still
  // to be visited.
  for (int i = int(model.size()) - 1; i >= 0; i -= 4) {
    list.Delete(i);
    model.erase(model.begin() + i);
  }
  list.DeleteLines(1000, 9000);
  model.erase(model.begin() + 1000, model.begin() + 10000);
  for (int i = 0; i < int(model.size()); i += 3) {
    list.Put(i, "");
    model[size_t(i)].clear();
  }
  ASSERT_EQ(Lines(list), model);
  for (int i = 20000; i < 23000; ++i) {
    // (i * 7) % (size + 1) spreads the 3000 inserts over the whole list, the end included.
    const int at = (i * 7) % (int(model.size()) + 1);
    list.Insert(at, text(i));
    model.insert(model.begin() + at, text(i));
  }
  for (int i = 0; i + 1 < int(model.size()); i += 97) {
    list.Exchange(i, i + 1);
    std::swap(model[size_t(i)], model[size_t(i) + 1]);
  }
  ASSERT_EQ(Lines(list), model);
  // GetRef must give the same text as Get for every line after all the moves.
  for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list.GetRef(i), model[size_t(i)]) << i;
  list.SetWordWrapWidth(8);
  list.SetWordWrap(true);
  EXPECT_GT(list.Count(), int(model.size()));
  list.SetWordWrap(false);
  ASSERT_EQ(Lines(list), model);
  list.Clear();
  list.Add("after");
  EXPECT_EQ(Lines(list), V{"after"});
}

// The writer starts with a 16384-byte buffer. Writing a longer text grows the buffer to that
// text's size. The file format is read at each WriteLine, so changing it between lines changes
// only the breaks written after that.
TEST(CodeEditFileWriterTest, BuffersAndGrowsForLongLines) {
  const auto path = std::filesystem::path(testing::TempDir()) / "writer.txt";
  const std::string longLine(40000, 'q');
  {
    TCodeEditFileWriter writer(path.string());
    EXPECT_EQ(writer.BufferSize(), 16384u);
    writer.FileFormat = sffMac;
    writer.WriteLine("ab");
    // "ab" plus the Mac break "\r" is 3 bytes.
    EXPECT_EQ(writer.BufferUsed(), 3u);
    writer.Write(longLine);
    EXPECT_EQ(writer.BufferSize(), longLine.size());
    writer.FileFormat = sffDos;
    writer.WriteLine("");
    writer.Commit();
  }
  EXPECT_EQ(ReadFile(path), "ab\r" + longLine + "\r\n");
  {
    // A writer that an error leaves behind keeps the old file as it was.
    try {
      // Flushed data does not reach the target. The old file remains after an error, since Commit
      // was never called.
      TCodeEditFileWriter writer(path.string());
      writer.Write("lost");
      writer.Flush();
      throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_EQ(ReadFile(path), "ab\r" + longLine + "\r\n");
  {
    // Only Commit puts the new content in place: a writer merely destroyed keeps the old file,
    // so a failure can never go unreported.
    TCodeEditFileWriter writer(path.string());
    writer.WriteLine("dropped");
  }
  EXPECT_EQ(ReadFile(path), "ab\r" + longLine + "\r\n");
  {
    TCodeEditFileWriter writer(path.string());
    writer.WriteLine("kept");
    writer.Commit();
    // A second Commit changes nothing: the file already holds "kept\r\n".
    writer.Commit();  // only the first call does anything
  }
  EXPECT_EQ(ReadFile(path), "kept\r\n");
  std::filesystem::remove(path);
}

// ---- Undo list ----

struct UndoCounter {
  int Added = 0;
  void OnAdded(TObject*) { ++Added; }
};

// ChangeNumbers lists each item's change number from the oldest to the newest.
std::vector<int> ChangeNumbers(const TCodeEditUndoList& list) {
  std::vector<int> out;
  for (int i = 0; i < list.ItemCount(); ++i) out.push_back(list.Items(i)->ChangeNumber);
  return out;
}

void AddText(TCodeEditUndoList& list, const std::string& text) {
  list.AddChange(crInsert, {1, 1}, {1 + int(text.size()), 1}, text, smNormal);
}

// With a bound of 2, each new item pushes out the oldest one, and the list marks that it can no
// longer undo everything. A negative bound is stored as 0, which empties the list. Clear resets
// the mark.
TEST(CodeEditUndoListTest, KeepsTheNewestItemsWithinTheBound) {
  TCodeEditUndoList list;
  EXPECT_EQ(list.MaxUndoActions(), 1024);
  list.SetMaxUndoActions(2);
  AddText(list, "one");
  AddText(list, "two");
  EXPECT_FALSE(list.FullUndoImpossible());
  AddText(list, "three");
  EXPECT_EQ(list.ItemCount(), 2);
  EXPECT_EQ(list.Items(0)->Text, "two");
  EXPECT_EQ(list.PeekItem()->Text, "three");
  EXPECT_TRUE(list.FullUndoImpossible());

  list.SetMaxUndoActions(-5);
  EXPECT_EQ(list.MaxUndoActions(), 0);
  EXPECT_EQ(list.ItemCount(), 0);
  list.Clear();
  EXPECT_FALSE(list.FullUndoImpossible());
}

// Each item outside a block gets a new change number. Nested blocks share one number until the
// outer EndBlock, and an extra EndBlock is ignored. So c, d and e all get 3, f gets 4 and the next
// number is 5.
TEST(CodeEditUndoListTest, ChangeNumbersAndBlocks) {
  TCodeEditUndoList list;
  AddText(list, "a");
  AddText(list, "b");
  list.BeginBlock();
  AddText(list, "c");
  list.BeginBlock();  // nested
  AddText(list, "d");
  list.EndBlock();
  AddText(list, "e");
  list.EndBlock();
  AddText(list, "f");
  list.EndBlock();  // unbalanced: ignored
  EXPECT_EQ(ChangeNumbers(list), (std::vector<int>{1, 2, 3, 3, 3, 4}));
  EXPECT_EQ(list.BlockCount(), 0);
  EXPECT_EQ(list.NextChangeNumber(), 5);

  // An empty block still uses up a number.
  list.BeginBlock();
  list.EndBlock();
  AddText(list, "g");
  EXPECT_EQ(list.PeekItem()->ChangeNumber, 6);
}

// An empty list takes no group break. Breaks that follow one another collapse into one. A break is
// not announced through OnAddedUndo, and its item has position {0, 0} and empty text.
TEST(CodeEditUndoListTest, GroupBreaks) {
  TCodeEditUndoList list;
  UndoCounter counter;
  list.OnAddedUndo = TNotifyEvent(&counter, &UndoCounter::OnAdded);
  list.AddGroupBreak();
  EXPECT_EQ(list.ItemCount(), 0);
  EXPECT_EQ(list.LastChangeReason(), crNothing);
  AddText(list, "a");
  EXPECT_EQ(counter.Added, 1);
  list.AddGroupBreak();
  list.AddGroupBreak();
  EXPECT_EQ(list.ItemCount(), 2);
  EXPECT_EQ(list.LastChangeReason(), crGroupBreak);
  EXPECT_EQ(counter.Added, 1);  // a group break is not announced
  const TCodeEditUndoItem* item = list.PeekItem();
  EXPECT_EQ(item->StartPos, (TPoint{0, 0}));
  EXPECT_EQ(item->Text, "");
}

// Items added while the list is locked are dropped, and the lock count never goes below 0. Assign
// copies each item into a new object, along with the next change number. PopItem gives the item's
// ownership to the caller. PushItem ignores null. Pop and Peek on an empty list give null.
TEST(CodeEditUndoListTest, LockPopAndAssign) {
  TCodeEditUndoList list;
  list.Lock();
  AddText(list, "ignored");
  EXPECT_FALSE(list.CanUndo());
  list.Unlock();
  list.Unlock();  // not below 0
  EXPECT_EQ(list.LockCount(), 0);
  list.AddChange(crDelete, {2, 3}, {4, 5}, "gone", smColumn);
  AddText(list, "x");

  TCodeEditUndoList copy;
  copy.Assign(&list);
  EXPECT_EQ(copy.ItemCount(), 2);
  EXPECT_EQ(copy.NextChangeNumber(), list.NextChangeNumber());
  const TCodeEditUndoItem* first = copy.Items(0);
  EXPECT_NE(first, list.Items(0));
  EXPECT_EQ(first->Reason, crDelete);
  EXPECT_EQ(first->SelMode, smColumn);
  EXPECT_EQ(first->StartPos, (TPoint{2, 3}));
  EXPECT_EQ(first->EndPos, (TPoint{4, 5}));
  EXPECT_EQ(first->Text, "gone");

  auto popped = list.PopItem();
  ASSERT_NE(popped, nullptr);
  EXPECT_EQ(popped->Text, "x");
  EXPECT_EQ(list.ItemCount(), 1);
  list.PushItem(nullptr);
  EXPECT_EQ(list.ItemCount(), 1);
  list.PushItem(std::move(popped));
  EXPECT_EQ(list.PeekItem()->Text, "x");
  list.Clear();
  EXPECT_EQ(list.PopItem(), nullptr);
  EXPECT_EQ(list.PeekItem(), nullptr);
}

}  // namespace
}  // namespace kv::editor
