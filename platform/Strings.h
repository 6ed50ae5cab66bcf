// String lists of the framework: TStrings, the abstract list of cp1256 lines each with an
// optional object pointer (the list never owns the objects), and TStringList, the concrete
// one with sorting and duplicate rules. Text and files use the line rule of LineReader.h.
// Index errors raise EStringListError "List index out of bounds (<index>)". Not thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Method.h"
#include "platform/Persistent.h"
#include "platform/Streams.h"

namespace kv {

class TStrings : public TPersistent {
 public:
  // ---- operations a list provides (the first five must be given) ----
  // The text of line index; an index outside 0..Count-1 raises the index error (a derived
  // list may answer empty instead).
  virtual std::string Get(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  // Index in 0..Count; raises the index error otherwise.
  virtual void Insert(int index, const std::string& s) = 0;

  virtual TObject* GetObject(int index) const;  // base: none
  // Replaces the text of a line, keeping its object.
  virtual void Put(int index, const std::string& s);
  virtual void PutObject(int index, TObject* object);  // base: ignored
  // Called when BeginUpdate/EndUpdate make the update count leave 0 (true) or return to 0.
  virtual void SetUpdateState(bool updating);
  // Appends; returns the new line's index.
  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, TObject* object);
  // Appends every line of strings with its object.
  virtual void AddStrings(const TStrings& strings);
  virtual void Exchange(int index1, int index2);
  virtual void InsertObject(int index, const std::string& s, TObject* object);
  // The first line equal to s (ASCII letters compared without case), or -1.
  virtual int IndexOf(std::string_view s) const;
  virtual int IndexOfObject(const TObject* object) const;
  // The whole text: every line followed by LineBreak().
  virtual std::string GetText() const;
  // Replaces the lines with those of text (CR, LF, CR LF and NUL end a line).
  virtual void SetText(std::string_view text);
  // Replaces the lines with the file's (a file-system path in UTF-8). A file that cannot be
  // opened or read raises EFOpenError / EReadError and leaves the list unchanged.
  virtual void LoadFromFile(const std::string& fileName);
  // Replaces the lines with the stream's bytes from its position to its end.
  virtual void LoadFromStream(TStream& stream);
  // Writes GetText() to the file atomically: on failure the old file stays and EFCreateError
  // or EWriteError says why.
  virtual void SaveToFile(const std::string& fileName);
  virtual void SaveToStream(TStream& stream) const;

  // From another string list: lines and objects; other sources as TPersistent says.
  void Assign(const TPersistent* source) override;

  // ---- conveniences ----
  int Count() const { return GetCount(); }
  std::string operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }
  std::string Text() const { return GetText(); }
  void Move(int curIndex, int newIndex);
  bool Equals(const TStrings& other) const;  // same texts in the same order

  // Lines of the form name=value. Names(i) is the part before the first '=' ("" without one);
  // ValueFromIndex(i) the part after it. Names compare with ASCII letters without case.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;     // -1 when no line has the name
  std::string Values(std::string_view name) const;  // "" when no line has the name
  // Sets the value of the first line with the name, appends "name=value" when there is none;
  // an empty value deletes the line.
  void SetValue(std::string_view name, std::string_view value);
  std::vector<std::string> ToVector() const;

  // Nested updates: SetUpdateState(true) on the first BeginUpdate, (false) on the last
  // EndUpdate. An EndUpdate without BeginUpdate is ignored.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // The break written after each line by GetText and SaveToFile; CR LF by default, as the
  // system's text files have it.
  const std::string& LineBreak() const { return lineBreak_; }
  void SetLineBreak(std::string lineBreak) { lineBreak_ = std::move(lineBreak); }

 protected:
  // Raises EStringListError with pattern's "%d" replaced by data.
  [[noreturn]] void Error(std::string_view pattern, int data) const;
  [[noreturn]] void IndexError(int index) const;

 private:
  int updateCount_ = 0;
  std::string lineBreak_ = "\r\n";
};

enum class TDuplicates {
  Ignore,  // adding a line that is already there does nothing and returns its index
  Accept,  // duplicates are kept
  Error,   // adding one raises EStringListError "String list does not allow duplicates"
};

class TStringList : public TStrings {
 public:
  std::string Get(int index) const override;
  int GetCount() const override { return int(items_.size()); }
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const std::string& s) override;  // not on a sorted list
  TObject* GetObject(int index) const override;
  void Put(int index, const std::string& s) override;  // not on a sorted list
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  int Add(const std::string& s) override;
  int AddObject(const std::string& s, TObject* object) override;
  void Exchange(int index1, int index2) override;
  void InsertObject(int index, const std::string& s, TObject* object) override;
  int IndexOf(std::string_view s) const override;

  // In a sorted list: true and the index of the first equal line, or false and the index
  // where s would go. In an unsorted list the answer is that of a linear search.
  bool Find(std::string_view s, int& index) const;
  void Sort();
  // Sorts with compare(list, i, j) < 0 meaning line i goes before line j (stable).
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

  // Sorted lists keep their lines in order (Insert and Put are then not allowed); turning it
  // on sorts at once. Duplicates applies to sorted lists only.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  // False (the default): ASCII letters compare without case.
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool caseSensitive);

  // -1, 0 or 1 as this list's comparison orders a and b.
  int CompareStrings(std::string_view a, std::string_view b) const;

  // Fired around every change outside BeginUpdate/EndUpdate, and once around an update.
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void Changing();
  virtual void Changed();

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;  // not owned
  };
  void CheckIndex(int index, int limit) const;
  void InsertItem(int index, const std::string& s, TObject* object);

  std::vector<Item> items_;  // in CompareStrings order while sorted_
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::Ignore;
};

}  // namespace kv
