// The program's own event loops that no window shows.
#include "platform/qt/NestedLoop.h"

#include <QCoreApplication>
#include <new>

namespace kv {

namespace {

// The loops open now. The toolkit keeps its open modal and popup windows per process; this is
// the same record for the loops it cannot see.
int openLoops = 0;

}  // namespace

TNestedLoop::TNestedLoop() noexcept { ++openLoops; }

TNestedLoop::~TNestedLoop() {
  if (--openLoops > 0) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Without memory for the event the waiting work goes on at the next question that closes.
  if (auto* ended = new (std::nothrow) QEvent(EndedEvent()))
    QCoreApplication::postEvent(app, ended);
}

bool TNestedLoop::Open() noexcept { return openLoops > 0; }

QEvent::Type TNestedLoop::EndedEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace kv
