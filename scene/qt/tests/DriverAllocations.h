// The software rasteriser keeps blocks allocated by the code it compiles for each drawing
// state (and for display lists and selection), which the leak checker cannot name: the code
// has no module to suppress. Drawing in these tests runs with the checker looking away; the
// ownership of the scene's own objects is checked by the GL-free tests.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kv::scene {

class TDriverAllocations {
 public:
#if defined(__SANITIZE_ADDRESS__)
  TDriverAllocations() { __lsan_disable(); }
  ~TDriverAllocations() { __lsan_enable(); }
#else
  // Written out, so that a guard held for its scope alone reads as used in every build.
  TDriverAllocations() {}
#endif
  TDriverAllocations(const TDriverAllocations&) = delete;
  TDriverAllocations& operator=(const TDriverAllocations&) = delete;
};

}  // namespace kv::scene
