// How far a long piece of work (reading a picture, say) has come, as its progress reports say it.
#pragma once

#include <cstdint>

namespace kv {

// Starting (percent 0), running with a percent, ending (percent 100).
enum TProgressStage : uint8_t { psStarting, psRunning, psEnding };

}  // namespace kv
