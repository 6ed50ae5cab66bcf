// Leak checking for the GL test programs: leaks are looked for while the X display is still open.
// When the application closes the display, the X11 GL library unloads Mesa's driver, and blocks
// the driver keeps (reachable only from its own statics) would then be reported with frames in an
// image no longer mapped, so that no suppression could name them. A leak of ours is found either
// way. Call it once, after the tests ran and before the application object goes.
#pragma once

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#endif

namespace kv::scene {

inline void CheckLeaksBeforeTheDisplayCloses() {
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
  __lsan_do_leak_check();
#endif
}

}  // namespace kv::scene
