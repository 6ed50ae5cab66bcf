// Layout, hit testing and scrolling of the page control's tab row.
#include "widgets/TabRow.h"

#include <QFontMetrics>
#include <algorithm>

namespace kv::widgets {

namespace {
constexpr int kPaddingX = 6;  // text padding at each end of a tab
constexpr int kPaddingY = 3;  // text padding above and below
constexpr int kImageGap = 6;  // gap after the image slot
constexpr int kRowStart = 2;  // first tab's offset from the control's edge
}  // namespace

void TTabRow::Insert(int index, const QString& text, void* object) {
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, Item{text, object, false});
  if (tabIndex_ < 0 && Count() == 1)
    tabIndex_ = 0;
  else if (tabIndex_ >= index)
    ++tabIndex_;
  Layout(metrics_);
}

void TTabRow::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  if (index < tabIndex_)
    --tabIndex_;
  else if (index == tabIndex_)
    tabIndex_ = std::min(index, Count() - 1);
  firstVisible_ = std::clamp(firstVisible_, 0, std::max(0, Count() - 1));
  Layout(metrics_);
}

void TTabRow::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  Item item = items_[std::size_t(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
  if (tabIndex_ == from)
    tabIndex_ = to;
  else if (from < tabIndex_ && to >= tabIndex_)
    --tabIndex_;
  else if (from > tabIndex_ && to <= tabIndex_)
    ++tabIndex_;
  Layout(metrics_);
}

void TTabRow::Clear() {
  items_.clear();
  tabIndex_ = -1;
  firstVisible_ = 0;
  Layout(metrics_);
}

void TTabRow::SetText(int index, const QString& text) {
  if (index < 0 || index >= Count()) return;
  items_[std::size_t(index)].text = text;
  Layout(metrics_);
}

QString TTabRow::Text(int index) const {
  return index >= 0 && index < Count() ? items_[std::size_t(index)].text : QString();
}

void* TTabRow::Object(int index) const {
  return index >= 0 && index < Count() ? items_[std::size_t(index)].object : nullptr;
}

void TTabRow::SetHighlighted(int index, bool on) {
  if (index >= 0 && index < Count()) items_[std::size_t(index)].highlighted = on;
}

bool TTabRow::Highlighted(int index) const {
  return index >= 0 && index < Count() && items_[std::size_t(index)].highlighted;
}

void TTabRow::SetTabIndex(int index) {
  if (index < -1 || index >= Count()) return;
  tabIndex_ = index;
  if (metrics_.multiLine || metrics_.position == tpLeft || metrics_.position == tpRight)
    Layout(metrics_);
  EnsureVisible(index);
}

int TTabRow::LengthOf(const Item& item) const {
  if (metrics_.tabWidth > 0) return metrics_.tabWidth;
  const QFontMetrics fm(metrics_.font);
  int length = fm.horizontalAdvance(item.text) + 2 * kPaddingX;
  if (metrics_.imageSlot >= 0) length += metrics_.imageSlot + kImageGap;
  return length;
}

void TTabRow::Layout(const Metrics& m) {
  metrics_ = m;
  const QFontMetrics fm(m.font);
  thickness_ = m.tabHeight > 0 ? m.tabHeight : fm.height() + 2 * kPaddingY;
  const bool vertical = m.position == tpLeft || m.position == tpRight;
  const int available = (vertical ? m.clientHeight : m.clientWidth) - 2 * kRowStart;
  rects_.assign(items_.size(), TRect{});

  // Positions along the row (offset) and row number, before turning them to the side.
  std::vector<int> offset(items_.size()), row(items_.size()), length(items_.size());
  int total = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    length[i] = LengthOf(items_[i]);
    total += length[i];
  }
  // Vertical rows always wrap, as the platform's tab row does for tabs at the sides.
  const bool wrap = m.multiLine || vertical;
  overflows_ = !wrap && total > available && !items_.empty();
  if (!overflows_) {
    firstVisible_ = 0;
  } else {
    // Scroll no further than needed to show the last tab (after a resize, say).
    firstVisible_ = std::clamp(firstVisible_, 0, Count() - 1);
    const int room = m.clientWidth - kArrowsWidth - kRowStart;
    int tail = 0;
    for (int i = firstVisible_; i < Count(); ++i) tail += length[std::size_t(i)];
    while (firstVisible_ > 0 && tail + length[std::size_t(firstVisible_ - 1)] <= room)
      tail += length[std::size_t(--firstVisible_)];
  }
  int pos = 0, line = 0;
  if (overflows_) {
    for (int i = 0; i < firstVisible_ && i < Count(); ++i) pos -= length[std::size_t(i)];
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (wrap && pos > 0 && pos + length[i] > available) {
      pos = 0;
      ++line;
    }
    offset[i] = pos;
    row[i] = line;
    pos += length[i];
  }
  // Several rows are stretched to the full row length, the extra room shared out among their
  // tabs (the first tabs of a row take the odd pixels), unless the rows are left ragged.
  if (line > 0 && !m.raggedRight) {
    for (int r = 0; r <= line; ++r) {
      std::vector<std::size_t> members;
      int used = 0;
      for (std::size_t i = 0; i < items_.size(); ++i)
        if (row[i] == r) {
          members.push_back(i);
          used += length[i];
        }
      const int extra = available - used;
      if (members.empty() || extra <= 0) continue;
      const int n = int(members.size()), each = extra / n, odd = extra % n;
      int at = 0;
      for (int k = 0; k < n; ++k) {
        const std::size_t i = members[std::size_t(k)];
        length[i] += each + (k < odd ? 1 : 0);
        offset[i] = at;
        at += length[i];
      }
    }
  }
  // With several rows the row of the selected tab moves next to the page, the others keeping
  // their order, as on the platform's tab row.
  if (line > 0 && tabIndex_ >= 0 && tabIndex_ < Count()) {
    const int rows = line + 1, selected = row[std::size_t(tabIndex_)];
    for (int& r : row) r = (r - selected - 1 + 2 * rows) % rows;
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const int a = kRowStart + offset[i], b = a + length[i];
    const int t = row[i] * thickness_;
    switch (m.position) {
      case tpTop:
        rects_[i] = Rect(a, kRowStart + t, b, kRowStart + t + thickness_);
        break;
      case tpBottom:
        rects_[i] =
            Rect(a, m.clientHeight - kRowStart - t - thickness_, b, m.clientHeight - kRowStart - t);
        break;
      case tpLeft:
        rects_[i] = Rect(kRowStart + t, a, kRowStart + t + thickness_, b);
        break;
      case tpRight:
        rects_[i] =
            Rect(m.clientWidth - kRowStart - t - thickness_, a, m.clientWidth - kRowStart - t, b);
        break;
    }
  }
}

TRect TTabRow::ItemRect(int index) const {
  if (index < 0 || index >= int(rects_.size())) return TRect{};
  return rects_[std::size_t(index)];
}

int TTabRow::HitTest(int x, int y) const {
  if (overflows_ && (metrics_.position == tpTop || metrics_.position == tpBottom) &&
      x >= metrics_.clientWidth - kArrowsWidth)
    return -1;
  for (int i = 0; i < int(rects_.size()); ++i)
    if (rects_[std::size_t(i)].Contains(x, y)) return i;
  return -1;
}

bool TTabRow::CanScroll(int delta) const {
  if (!overflows_) return false;
  if (delta < 0) return firstVisible_ > 0;
  // Forward while the last tab still ends beyond the arrows.
  if (items_.empty()) return false;
  return rects_.back().Right > metrics_.clientWidth - kArrowsWidth;
}

void TTabRow::Scroll(int delta) {
  if (!CanScroll(delta)) return;
  firstVisible_ = std::clamp(firstVisible_ + (delta < 0 ? -1 : 1), 0, Count() - 1);
  Layout(metrics_);
}

void TTabRow::EnsureVisible(int index) {
  if (!overflows_ || index < 0) return;
  if (index < firstVisible_) {
    firstVisible_ = index;
    Layout(metrics_);
    return;
  }
  while (firstVisible_ < index && ItemRect(index).Right > metrics_.clientWidth - kArrowsWidth) {
    ++firstVisible_;
    Layout(metrics_);
  }
}

}  // namespace kv::widgets
