// A stretch in which the program runs an event loop of its own that shows no modal or popup
// window: a drag of text (the toolkit's drag loop) or a list that paints what waits for paint.
// Events that would change what the loop's owner is working on (the code window's deliveries:
// a hand-over switches the active tab) must wait until it has ended, as they wait for a question,
// and the toolkit's own record of open modal and popup windows does not show such a loop.
#pragma once

#include <QEvent>

namespace kv {

// Marks one such loop for the life of the object; loops may nest. UI thread only.
class TNestedLoop {
 public:
  TNestedLoop() noexcept;
  // Once the last open loop has ended, posts an event of EndedEvent's type to the application,
  // so that what waited for it goes on from the event loop outside. Never raises.
  ~TNestedLoop();
  TNestedLoop(const TNestedLoop&) = delete;
  TNestedLoop& operator=(const TNestedLoop&) = delete;

  // Whether a loop marked so is running now.
  static bool Open() noexcept;
  // The type of the event posted to the application as the last open loop ends.
  static QEvent::Type EndedEvent();
};

}  // namespace kv
