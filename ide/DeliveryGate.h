// The one gate of the code window through which every delivery passes that can move a caret, a
// selection, the active tab or a module's text: a later start's hand-over, the end of a run with
// its jump to the first error, a run's input request and its halting failure. A question, a
// message box, a dialog or a popup menu runs an event loop of its own, from which such a delivery
// would otherwise run while the command that asked still waits for its answer, and that command
// would then act on whatever the delivery made current; so do a drag of text and the completion
// list as it paints (TNestedLoop), where a delivery would switch the tab under the drop or the
// list. The gate holds them while any of these is open and lets them through in arrival order
// once the last has closed and its command has returned to the event loop that opened it.
#pragma once

#include <QObject>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace kv::ide {

class TDeliveryGate {
 public:
  TDeliveryGate();
  ~TDeliveryGate();
  TDeliveryGate(const TDeliveryGate&) = delete;
  TDeliveryGate& operator=(const TDeliveryGate&) = delete;

  // Runs Delivery now when nothing is open and nothing waits before it; holds it otherwise. A
  // delivery that raises is reported (as at the event boundary) and ends only itself. A delivery
  // passed while another runs waits behind it. UI thread only.
  void Pass(std::function<void()> delivery);
  // The deliveries held now.
  std::size_t Held() const { return held_.size(); }
  // A question, message box, dialog or popup menu of the program is open now, or an event loop
  // of the program's own runs (TNestedLoop: a drag, the completion list's painting).
  static bool QuestionOpen();

 private:
  class TWatch;
  void Release();
  std::deque<std::function<void()>> held_;
  bool releasing_ = false;
  // Looks out for a question closing while a delivery waits (made at the first wait).
  std::unique_ptr<TWatch> watch_;
};

}  // namespace kv::ide
