// The timing rule of the imaging benchmarks: one warm-up pass, then the best of `passes`
// passes, in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace kv::imaging::bench {

inline double BestMs(int passes, const std::function<void()>& pass) {
  pass();  // warm the pages and caches
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    pass();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace kv::imaging::bench
