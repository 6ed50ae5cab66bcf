// Failures of event handlers stop at the event boundary: an exception never crosses into Qt's
// event loop (which cannot carry it); it is reported and the event is dropped. Every Qt event
// handler, event filter and slot body of the program runs inside GuardEvent.
#pragma once

#include <QtGlobal>
#include <exception>
#include <string>
#include <utility>

#include "platform/qt/QtText.h"

namespace kv {

// Runs f; an exception it raises is swallowed after its message (cp1256; a fixed text for an
// exception that is no std::exception) is written as a warning and handed to report.
template <typename F, typename R>
void GuardEvent(F&& f, R&& report) {
  std::string message;
  try {
    f();
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown exception in an event handler";
  }
  qWarning("%s", qPrintable(ToQString(message)));
  report(message);
}

// Runs f; an exception it raises is reported as a warning and swallowed.
template <typename F>
void GuardEvent(F&& f) {
  GuardEvent(std::forward<F>(f), [](const std::string&) {});
}

}  // namespace kv
