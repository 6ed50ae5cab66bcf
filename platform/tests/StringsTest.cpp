// String lists: edits with objects, index errors, sorting and duplicates, text and files,
// change events, copying, and name=value lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

namespace kv {
namespace {

using Lines = std::vector<std::string>;

TEST(StringsTest, EditsLinesWithTheirObjects) {
  TStringList list;
  TObject a, b;
  EXPECT_EQ(list.Add("one"), 0);
  EXPECT_EQ(list.AddObject("two", &a), 1);
  list.Insert(0, "zero");
  list.InsertObject(3, "three", &b);
  EXPECT_EQ(list.ToVector(), (Lines{"zero", "one", "two", "three"}));
  EXPECT_EQ(list.Objects(2), &a);
  list.Put(2, "TWO");
  EXPECT_EQ(list.Objects(2), &a);  // Put keeps the object
  // Exchange(0, 3) gives three, one, TWO, zero. Move(0, 1) then takes "three" out and puts it back
  // at index 1, giving one, three, TWO, zero.
  list.Exchange(0, 3);
  list.Move(0, 1);
  EXPECT_EQ(list.ToVector(), (Lines{"one", "three", "TWO", "zero"}));
  EXPECT_EQ(list.IndexOf("two"), 2);  // ASCII letters without case
  // Object b went with "three" through both moves, so objects travel with their lines.
  EXPECT_EQ(list.IndexOfObject(&b), 1);
  list.Delete(1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf("absent"), -1);
}

// Each case uses the first bad index on its side of the range: Insert accepts 0..Count, so 2 is
// the first bad one for a single line, while the other operations accept 0..Count-1.
TEST(StringsTest, IndexErrorsNameTheIndex) {
  TStringList list;
  list.Add("x");
  struct Case {
    const char* name;
    std::function<void()> op;
    const char* message;
  };
  const Case cases[] = {
      {"get", [&] { (void)list.Get(1); }, "List index out of bounds (1)"},
      {"delete", [&] { list.Delete(-1); }, "List index out of bounds (-1)"},
      {"insert past end", [&] { list.Insert(2, "y"); }, "List index out of bounds (2)"},
      {"put", [&] { list.Put(5, "y"); }, "List index out of bounds (5)"},
      {"exchange", [&] { list.Exchange(0, 1); }, "List index out of bounds (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.op();
      // This is reached only when the operation returned instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const EStringListError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // None of the failed calls changed the list.
  EXPECT_EQ(list.ToVector(), Lines{"x"});
}

// SetSorted(true) reorders the lines already present, comparing without case, so "Apple" sorts
// first.
TEST(StringsTest, SortedListsKeepOrderAndApplyTheDuplicateRule) {
  TStringList list;
  list.Add("pear");
  list.Add("Apple");
  list.Add("fig");
  list.SetSorted(true);
  EXPECT_EQ(list.ToVector(), (Lines{"Apple", "fig", "pear"}));
  // The insert point is found by the same rule: "banana" lands between "Apple" and "fig".
  EXPECT_EQ(list.Add("banana"), 1);
  EXPECT_EQ(list.Add("APPLE"), 0);  // Ignore: the existing line's index, nothing added
  EXPECT_EQ(list.Count(), 4);
  int at = -1;
  // A failed Find still reports where the line would go: "grape" sorts after "fig" and before
  // "pear", at index 3.
  EXPECT_FALSE(list.Find("grape", at));
  EXPECT_EQ(at, 3);
  // A sorted list refuses to insert or put at a chosen index.
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);
  EXPECT_THROW(list.Put(0, "x"), EStringListError);

  // Under Error, "FIG" matches "fig" without case and raises the error instead of adding.
  list.SetDuplicates(TDuplicates::Error);
  try {
    list.Add("FIG");
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  list.SetDuplicates(TDuplicates::Accept);
  list.Add("fig");
  EXPECT_EQ(list.Count(), 5);

  list.SetCaseSensitive(true);  // upper case sorts before lower case by byte
  list.Add("Zebra");
  // The byte order puts 'Z' (0x5A) before 'b' (0x62), so "Zebra" lands at index 1.
  EXPECT_EQ(list.ToVector(), (Lines{"Apple", "Zebra", "banana", "fig", "fig", "pear"}));
}

// SetText ends a line at CRLF, LF or a lone CR, and a final break adds no empty line. Text puts
// the line break after every line, the last one too, and it is CRLF by default.
TEST(StringsTest, TextUsesTheLineRuleAndCrLf) {
  TStringList list;
  list.SetText("a\r\nb\nc\rd\r\n");
  EXPECT_EQ(list.ToVector(), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  list.SetLineBreak("\n");
  EXPECT_EQ(list.Text(), "a\nb\nc\nd\n");
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

// Outside an update, each Add fires OnChanging and OnChange once.
TEST(StringsTest, ChangeEventsFireOncePerUpdate) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = TNotifyEvent::FromCallable([&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changing;
  });
  list.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changed; });
  list.Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.EndUpdate();
  // Update calls nest, so events wait for the outermost EndUpdate. The two adds then fire a single
  // pair, which brings each count to 2.
  EXPECT_EQ(changed, 1);
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  list.SetText("x\ny");  // one update around the whole replacement
  EXPECT_EQ(changed, 3);
}

TEST(StringsTest, AssignCopiesListsAndRejectsOtherClasses) {
  TStringList source, dest;
  TObject marker;
  source.AddObject("l1", &marker);
  source.Add("l2");
  dest.Add("old");
  // Assign replaces dest's lines, so "old" is gone.
  dest.Assign(&source);
  EXPECT_TRUE(dest.Equals(source));
  EXPECT_EQ(dest.Objects(0), &marker);

  class TOther : public TPersistent {};
  TOther other;
  try {
    dest.Assign(&other);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message names the class of the source and of the target.
    EXPECT_STREQ(e.what(), "Cannot assign a TOther to a TStringList");
  }
  // The refusal also holds the other way, through TPersistent's own Assign.
  EXPECT_THROW(other.Assign(&source), EConvertError);
}

TEST(StringsTest, FilesLoadAndSaveAndAFailedLoadChangesNothing) {
  // The process id keeps the file names of parallel test runs apart.
  const std::string name = testing::TempDir() + "kv-strings-" + std::to_string(::getpid()) + ".txt";
  TStringList list;
  list.Add("\xC7\xE1\xD3\xE1\xC7\xE3");  // cp1256 bytes are written as they are
  list.Add("");
  list.Add("end");
  list.SaveToFile(name);
  // Each line gets CRLF, the empty one too.
  EXPECT_EQ(ReadWholeFile(name), "\xC7\xE1\xD3\xE1\xC7\xE3\r\n\r\nend\r\n");

  TStringList loaded;
  loaded.Add("old");
  // Loading replaces the lines already there.
  loaded.LoadFromFile(name);
  EXPECT_TRUE(loaded.Equals(list));
  std::filesystem::remove(name);

  // A load that cannot open the file raises EFOpenError and leaves the earlier content in place.
  EXPECT_THROW(loaded.LoadFromFile(name), EFOpenError);
  EXPECT_TRUE(loaded.Equals(list));

  TMemoryStream mem("skip\nx\ny");
  // Position 5 skips the five bytes "skip\n". The last line counts even without a break after it.
  mem.SetPosition(5);  // loading starts at the stream's position
  loaded.LoadFromStream(mem);
  EXPECT_EQ(loaded.ToVector(), (Lines{"x", "y"}));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Names match without ASCII case. A line with no '=' has an empty name and matches no name, so its
// value reads as "".
TEST(StringsTest, NameValueLines) {
  TStringList list;
  list.SetText("[BlankImage]\nWidth=64\nheight=32\nnote=a=b\n");
  EXPECT_EQ(list.Values("WIDTH"), "64");
  EXPECT_EQ(list.Values("Height"), "32");
  EXPECT_EQ(list.Values("note"), "a=b");  // only the first '=' separates
  EXPECT_EQ(list.Values("[BlankImage]"), "");
  EXPECT_EQ(list.Names(0), "");
  EXPECT_EQ(list.IndexOfName("note"), 3);
  // An existing name keeps the line's own spelling and gets the new value. A new name is appended.
  // An empty value deletes the line, so "height=32" goes.
  list.SetValue("Width", "128");
  list.SetValue("Depth", "8");
  list.SetValue("height", "");
  EXPECT_EQ(list.ToVector(),
            (std::vector<std::string>{"[BlankImage]", "Width=128", "note=a=b", "Depth=8"}));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The least a list must give; everything else comes from the base.
class TBareList : public TStrings {
 public:
  // std::vector::at throws std::out_of_range here, not EStringListError.
  std::string Get(int index) const override { return lines.at(size_t(index)); }
  int GetCount() const override { return int(lines.size()); }
  void Clear() override { lines.clear(); }
  void Delete(int index) override { lines.erase(lines.begin() + index); }
  // This slot checks its own range through IndexError, which is how Insert(9) at the end raises
  // EStringListError.
  void Insert(int index, const std::string& s) override {
    if (index < 0 || index > GetCount()) IndexError(index);
    lines.insert(lines.begin() + index, s);
  }
  // Each call records the UpdateCount at that moment, so the test can see when in the nesting the
  // state changes.
  void SetUpdateState(bool updating) override {
    states.push_back(std::string(updating ? "begin@" : "end@") + std::to_string(UpdateCount()));
  }
  std::vector<std::string> lines;
  std::vector<std::string> states;
};

TEST(StringsTest, BaseOperationsWorkOverTheAbstractSlots) {
  TBareList list;
  list.SetText("b\na\n");
  list.Put(0, "B");
  list.Exchange(0, 1);
  // Only the two lines present at the start are copied: "a", "B" becomes a, B, a, B.
  list.AddStrings(list);  // adding a list to itself copies it once
  EXPECT_EQ(list.lines, (Lines{"a", "B", "a", "B"}));
  // "b" matches "B" without case.
  EXPECT_EQ(list.IndexOf("b"), 1);
  // The update state changes while the count is 0 on both ends, once per outer update.
  EXPECT_EQ(list.states.front(), "begin@0");
  EXPECT_EQ(list.states.back(), "end@0");
  // The six entries are a begin and end pair for each of these three operations. Put records none.
  EXPECT_EQ(list.states.size(), 6u);  // SetText, Exchange, AddStrings
  list.EndUpdate();                   // unbalanced: ignored
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_THROW(list.Insert(9, "x"), EStringListError);
}

}  // namespace
}  // namespace kv
