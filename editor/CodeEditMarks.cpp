// Gutter marks and the list of them.
#include "editor/CodeEditMarks.h"

#include <algorithm>

namespace kv::editor {

// Checks whether the site's mark list still holds this mark; once the list gives the mark back,
// the site is dropped for good, so later setters stop repainting and callers get none.
TCustomCodeEdit* TCodeEditMark::GetEdit() {
  if (site_ && !site_->MarkList().Contains(this)) site_ = nullptr;
  return site_ ? site_->MarkEditor() : nullptr;
}

void TCodeEditMark::RepaintLine(int line) {
  if (visible_ && line > 0 && GetEdit()) site_->RepaintMarkLine(line);
}

void TCodeEditMark::SetImageIndex(int value) {
  imageIndex_ = value;
  RepaintLine(line_);
}

void TCodeEditMark::SetInternalImage(bool value) {
  internalImage_ = value;
  RepaintLine(line_);
}

void TCodeEditMark::SetLine(int value) {
  // The old line is repainted before the move so the image disappears there, then the new line so
  // it shows there.
  RepaintLine(line_);
  line_ = value;
  RepaintLine(line_);
}

void TCodeEditMark::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  // Calls the site directly instead of RepaintLine so that hiding a mark also repaints, erasing
  // its image.
  if (GetEdit()) site_->RepaintMarkLine(line_);
}

void TCodeEditMarkList::Add(TCodeEditMark* mark) {
  items_.emplace_back(mark);
  if (OnChange) OnChange(this);
}

void TCodeEditMarkList::Remove(TCodeEditMark* mark) {
  const auto it =
      std::find_if(items_.begin(), items_.end(), [mark](const auto& p) { return p.get() == mark; });
  if (it == items_.end()) return;
  // Releasing before erasing keeps the unique_ptr from freeing the mark, whose ownership passes
  // back to the caller.
  it->release();
  items_.erase(it);
  if (OnChange) OnChange(this);
}

void TCodeEditMarkList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  if (OnChange) OnChange(this);
}

bool TCodeEditMarkList::Contains(const TCodeEditMark* mark) const {
  return std::any_of(items_.begin(), items_.end(),
                     [mark](const auto& p) { return p.get() == mark; });
}

void TCodeEditMarkList::GetMarksForLine(int line, TCodeEditMarks& marks) const {
  // Slots left unfilled stay null; marks beyond the 16th on a line are not reported.
  marks.fill(nullptr);
  std::size_t n = 0;
  for (const auto& m : items_) {
    if (m->Line() != line) continue;
    marks[n++] = m.get();
    if (n == marks.size()) break;
  }
}

}  // namespace kv::editor
