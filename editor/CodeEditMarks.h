// Gutter marks of the editor: a mark is a small image beside one line; the ten numbered
// bookmarks are marks that the user sets and jumps to. Marks follow their lines when lines are
// inserted or deleted (the editor moves them).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "editor/CodeEditTypes.h"

namespace kv::editor {

class TCustomCodeEdit;
class TCodeEditMark;
class TCodeEditMarkList;

inline constexpr int kBookmarkCount = 10;    // bookmarks 0..9
inline constexpr int kMaxMarksPerLine = 16;  // GetMarksForLine fills at most this many

// The editor whose gutter shows marks, as its marks see it (the editor implements it).
class TCodeEditMarkSite {
 public:
  virtual ~TCodeEditMarkSite() = default;
  virtual TCustomCodeEdit* MarkEditor() = 0;
  // The marks the editor holds now.
  virtual const TCodeEditMarkList& MarkList() const = 0;
  // Repaints the gutter beside Line.
  virtual void RepaintMarkLine(int line) = 0;
};

class TCodeEditMark : public TObject {
 public:
  // Owner: the editor whose gutter shows the mark (may be none).
  explicit TCodeEditMark(TCodeEditMarkSite* owner = nullptr) : site_(owner) {}

  // The owner; forgotten (none from then on) once the owner's mark list no longer holds it.
  virtual TCustomCodeEdit* GetEdit();
  virtual void SetColumn(int value) { column_ = value; }
  // The setters below repaint the mark's gutter line when the mark is visible and owned.
  virtual void SetImageIndex(int value);
  virtual void SetLine(int value);
  void SetVisible(bool value);
  void SetInternalImage(bool value);
  void SetBookmarkNumber(int value) { bookmarkNumber_ = value; }

  int Line() const { return line_; }
  int Column() const { return column_; }
  int ImageIndex() const { return imageIndex_; }
  bool Visible() const { return visible_; }
  bool InternalImage() const { return internalImage_; }
  int BookmarkNumber() const { return bookmarkNumber_; }
  bool IsBookmark() const { return bookmarkNumber_ >= 0; }

 private:
  void RepaintLine(int line);

  int line_ = 0;  // 1-based
  int column_ = 0;
  int imageIndex_ = 0;
  TCodeEditMarkSite* site_;  // none once the owner no longer holds the mark
  bool visible_ = false;
  bool internalImage_ = false;
  int bookmarkNumber_ = -1;  // 0..9 for a bookmark
};

using TCodeEditMarks = std::array<TCodeEditMark*, kMaxMarksPerLine>;

// The editor's marks, in the order they were added. Owns them.
class TCodeEditMarkList : public TObject {
 public:
  explicit TCodeEditMarkList(TCustomCodeEdit* owner) : edit_(owner) {}
  TCodeEditMarkList(const TCodeEditMarkList&) = delete;
  TCodeEditMarkList& operator=(const TCodeEditMarkList&) = delete;

  // Takes ownership; fires OnChange.
  void Add(TCodeEditMark* mark);
  // Gives the mark back to the caller (who frees it); fires OnChange. Nothing when not held.
  void Remove(TCodeEditMark* mark);
  // Frees every mark; fires OnChange when there were any.
  void Clear();
  bool Contains(const TCodeEditMark* mark) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TCodeEditMark* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
  // Marks (cleared first) gets the marks on Line in list order, at most 16.
  void GetMarksForLine(int line, TCodeEditMarks& marks) const;
  TCustomCodeEdit* Edit() const { return edit_; }

  TNotifyEvent OnChange;

 private:
  TCustomCodeEdit* edit_;
  std::vector<std::unique_ptr<TCodeEditMark>> items_;
};

}  // namespace kv::editor
