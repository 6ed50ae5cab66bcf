// The beep of a given frequency and duration: a real tone through the sound device (ALSA) when
// there is one, else a silent wait of the same length. A sink is made where the program starts
// and handed to whoever beeps; tests hand over a recording one.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/RunControl.h"

namespace kv {

class BeepSink {
 public:
  virtual ~BeepSink() = default;
  // Sounds frequency Hz for durationMs milliseconds and returns when it has ended; a negative
  // duration counts as 0. With a control, a stop request ends it early and the result is
  // false; true otherwise. Any thread; blocks the caller for the duration.
  virtual bool Beep(int frequency, int durationMs, const RunControl* control) = 0;
};

// The tone through ALSA's default playback device, opened for each beep. When the device
// cannot be opened (no sound card, busy, no permission) or the frequency is outside
// 37..32767 Hz, the beep is a silent wait of the same duration.
class AlsaBeepSink : public BeepSink {
 public:
  bool Beep(int frequency, int durationMs, const RunControl* control) override;
};

// Records each beep and returns at once (tests). Thread-safe.
class RecordingBeepSink : public BeepSink {
 public:
  struct Record {
    int frequency;
    int durationMs;
    friend bool operator==(const Record&, const Record&) = default;
  };
  bool Beep(int frequency, int durationMs, const RunControl* control) override;
  std::vector<Record> Records() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;  // guarded by mutex_
};

// Returns at once, without sound (headless runs): true unless a stop is requested.
class SilentBeepSink : public BeepSink {
 public:
  bool Beep(int frequency, int durationMs, const RunControl* control) override;
};

}  // namespace kv
