// The beep sinks: a tone through ALSA, a recording sink for tests and a silent one.
#include "platform/Beep.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/Time.h"

namespace kv {

namespace {

constexpr unsigned kRate = 44100;
constexpr int kChunkFrames = kRate / 100;  // 10 ms: how often a stop is looked at
constexpr double kAmplitude = 0.3 * 32767;
constexpr int kFadeFrames = kRate / 200;  // 5 ms in and out, so that the tone does not click

// ALSA prints its own complaints (no card, no server) to stderr; a missing device is normal
// here and is answered with a silent wait.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenDevice() {
  // Once for the process: the sound library has one error handler, the process's.
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking so that a busy device fails at once instead of hanging.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         50000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Plays the tone; returns the milliseconds that were not played (after a device failure) or
// -1 when a stop ended it.
int64_t PlayTone(snd_pcm_t* pcm, int frequency, int64_t durationMs, const RunControl* control) {
  const int64_t total = int64_t(kRate) * durationMs / 1000;
  const double step = 2.0 * M_PI * frequency / kRate;
  int16_t chunk[kChunkFrames];
  int64_t done = 0;
  while (done < total) {
    if (control && control->StopRequested()) {
      snd_pcm_drop(pcm);
      return -1;
    }
    int n = int(std::min<int64_t>(kChunkFrames, total - done));
    for (int i = 0; i < n; ++i) {
      int64_t f = done + i;
      double gain = std::min({1.0, double(f) / kFadeFrames, double(total - f) / kFadeFrames});
      chunk[i] = int16_t(std::lround(kAmplitude * gain * std::sin(step * double(f % kRate))));
    }
    int16_t* at = chunk;
    while (n > 0) {
      snd_pcm_sframes_t put = snd_pcm_writei(pcm, at, snd_pcm_uframes_t(n));
      if (put < 0) put = snd_pcm_recover(pcm, int(put), 1);
      if (put < 0) return (total - done) * 1000 / kRate;
      at += put;
      n -= int(put);
      done += put;
    }
  }
  snd_pcm_drain(pcm);
  return 0;
}

}  // namespace

bool AlsaBeepSink::Beep(int frequency, int durationMs, const RunControl* control) {
  int64_t ms = std::max(durationMs, 0);
  if (ms == 0) return !(control && control->StopRequested());
  if (frequency >= 37 && frequency <= 32767 && frequency < int(kRate / 2)) {
    if (snd_pcm_t* pcm = OpenDevice()) {
      // The sine is computed per frame from the frame number modulo the rate, which keeps
      // the phase exact over long tones (a whole number of cycles fits in one second).
      ms = PlayTone(pcm, frequency, ms, control);
      snd_pcm_close(pcm);
      if (ms < 0) return false;
    }
  }
  return SleepMs(ms, control);
}

bool RecordingBeepSink::Beep(int frequency, int durationMs, const RunControl* control) {
  std::lock_guard lock(mutex_);
  records_.push_back({frequency, durationMs});
  return !(control && control->StopRequested());
}

std::vector<RecordingBeepSink::Record> RecordingBeepSink::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

bool SilentBeepSink::Beep(int, int, const RunControl* control) {
  return !(control && control->StopRequested());
}

}  // namespace kv
