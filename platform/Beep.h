// The beep of a given frequency and duration: a real tone through the sound device (ALSA) when
// there is one, else a silent wait of the same length. Where the sound goes is replaceable,
// so that tests can record beeps without sound.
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

// The sink that kv::Beep uses, process-wide; an AlsaBeepSink until replaced. Setting nullptr
// restores the ALSA sink. Returns the sink that was set before. Any thread.
std::shared_ptr<BeepSink> SetBeepSink(std::shared_ptr<BeepSink> sink);
std::shared_ptr<BeepSink> CurrentBeepSink();

// Sounds a beep through the current sink (see BeepSink::Beep).
bool Beep(int frequency, int durationMs, const RunControl* control = nullptr);

}  // namespace kv
