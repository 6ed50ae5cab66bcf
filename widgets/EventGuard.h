// Failures of event handlers stop at the event boundary: an exception never crosses into Qt's
// event loop (which cannot carry it); it is reported and the event is dropped.
#pragma once

#include <QtGlobal>
#include <exception>

#include "platform/qt/QtText.h"

namespace kv {

// Runs f; an exception it raises is reported (its cp1256 message, as text) and swallowed.
template <typename F>
void GuardEvent(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    qWarning("%s", qPrintable(ToQString(e.what())));
  } catch (...) {
    qWarning("unknown exception in an event handler");
  }
}

}  // namespace kv
