// What the benchmarks that run programs through the windows share: a millisecond clock, writing
// a program's file, running the event loop until a condition holds, and a hand that answers Yes
// to the stop question the moment it shows.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "widgets/ArDialogs.h"

namespace kv::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs the event loop until done holds (or ten minutes have gone).
inline bool Spin(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::minutes(10);
  while (!done()) {
    if (Clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Presses Yes on every message dialog the moment it is shown, noting when.
class TYesAnswerer {
 public:
  TYesAnswerer() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* form = dynamic_cast<widgets::TMessageForm*>(QApplication::activeModalWidget());
      if (!form || !form->isVisible()) return;
      if (auto* yes = form->findChild<QPushButton*>("Yes")) {
        At = Clock::now();
        yes->click();
      }
    });
    timer_.start();
  }
  Clock::time_point At;

 private:
  QTimer timer_;
};

}  // namespace kv::bench
