// The code window's delivery gate: deliveries held while a question or dialog is open.
#include "ide/DeliveryGate.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "platform/qt/EventGuard.h"
#include "platform/qt/NestedLoop.h"

namespace kv::ide {

// Looks out, while a delivery waits, for the moments a question may have closed: the windows it
// blocked are unblocked, a window (a popup menu) is hidden, or the program's own loop (a drag)
// has ended. The next try comes once the event that closed it has been handled, from the event
// loop that opened the question, so that the command that asked has finished with its answer
// first.
class TDeliveryGate::TWatch : public QObject {
 public:
  explicit TWatch(TDeliveryGate& gate) : gate_(gate) {}
  ~TWatch() override { SetWatching(false); }

  void SetWatching(bool on) {
    if (on == watching_ || !qApp) return;
    watching_ = on;
    if (on)
      qApp->installEventFilter(this);
    else
      qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool closed = event->type() == QEvent::WindowUnblocked ||
                        (event->type() == QEvent::Hide && watched->isWidgetType() &&
                         static_cast<QWidget*>(watched)->isWindow()) ||
                        event->type() == TNestedLoop::EndedEvent();
    if (closed && !tryPosted_) {
      tryPosted_ = true;
      QTimer::singleShot(0, this, [this] {
        tryPosted_ = false;
        GuardEvent([&] { gate_.Release(); });
      });
    }
    return false;
  }

 private:
  TDeliveryGate& gate_;
  bool watching_ = false;
  bool tryPosted_ = false;
};

TDeliveryGate::TDeliveryGate() = default;
TDeliveryGate::~TDeliveryGate() = default;

bool TDeliveryGate::QuestionOpen() {
  return qApp && (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
                  TNestedLoop::Open());
}

void TDeliveryGate::Pass(std::function<void()> delivery) {
  held_.push_back(std::move(delivery));
  Release();
}

void TDeliveryGate::Release() {
  // A delivery may itself ask (a file that cannot be opened): what arrives meanwhile waits
  // behind it instead of overtaking it.
  if (releasing_) return;
  if (!held_.empty() && QuestionOpen()) {
    if (!watch_) watch_ = std::make_unique<TWatch>(*this);
    watch_->SetWatching(true);
    return;
  }
  releasing_ = true;
  while (!held_.empty()) {
    // A question opened by the delivery before this one may still be open (a non-modal box):
    // the rest waits for it.
    if (QuestionOpen()) break;
    std::function<void()> delivery = std::move(held_.front());
    held_.pop_front();
    GuardEvent([&] { delivery(); });
  }
  releasing_ = false;
  if (held_.empty()) {
    if (watch_) watch_->SetWatching(false);
  } else {
    if (!watch_) watch_ = std::make_unique<TWatch>(*this);
    watch_->SetWatching(true);
  }
}

}  // namespace kv::ide
