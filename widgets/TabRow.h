// The row of tabs under the page control: per-tab sizing text and object, the selected index,
// the layout of the tab rectangles on any side, hit testing and single-line scrolling. It
// stands in for the platform's native tab row, whose geometry the page control reads back.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

#include "platform/qt/Canvas.h"

namespace kv::widgets {

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };

class TTabRow {
 public:
  // What the layout depends on.
  struct Metrics {
    QFont font;
    int tabWidth = 0;   // fixed tab length when > 0
    int tabHeight = 0;  // fixed tab thickness when > 0
    int imageSlot = 0;  // width of the image slot every tab reserves (-1: no image list)
    TTabPosition position = tpTop;
    bool multiLine = false;
    bool raggedRight = false;  // several rows keep their own length instead of filling the row
    int clientWidth = 0;
    int clientHeight = 0;
  };

  // Room the scroll arrows take at the end of a single row that does not fit.
  static constexpr int kArrowsWidth = 34;

  int Count() const { return int(items_.size()); }
  // Inserting before the selected tab keeps the same tab selected; the first tab inserted into
  // an empty row becomes the selected one.
  void Insert(int index, const QString& text, void* object);
  // Deleting the selected tab selects the tab at the same position, or the last one.
  void Delete(int index);
  void Move(int from, int to);
  void Clear();
  void SetText(int index, const QString& text);
  QString Text(int index) const;
  void* Object(int index) const;
  void SetHighlighted(int index, bool on);
  bool Highlighted(int index) const;

  int TabIndex() const { return tabIndex_; }
  // -1 or an index of the row; other values are ignored. Scrolls the tab into view.
  void SetTabIndex(int index);

  void Layout(const Metrics& m);
  const Metrics& CurrentMetrics() const { return metrics_; }
  // Rectangle of a tab (empty for a bad index); tabs scrolled out of a single row lie outside
  // the client area.
  TRect ItemRect(int index) const;
  // The tab at a point, or -1.
  int HitTest(int x, int y) const;
  // Single row only: whether the tabs overflow (the scroll arrows show) and scrolling.
  bool Overflows() const { return overflows_; }
  int FirstVisible() const { return firstVisible_; }
  bool CanScroll(int delta) const;
  void Scroll(int delta);
  // Thickness of a tab (its height for top or bottom tabs).
  int TabThickness() const { return thickness_; }

 private:
  struct Item {
    QString text;
    void* object = nullptr;
    bool highlighted = false;
  };
  int LengthOf(const Item& item) const;
  void EnsureVisible(int index);

  std::vector<Item> items_;
  int tabIndex_ = -1;
  int firstVisible_ = 0;
  bool overflows_ = false;
  int thickness_ = 0;
  Metrics metrics_;
  std::vector<TRect> rects_;
};

}  // namespace kv::widgets
