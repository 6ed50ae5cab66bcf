// Processor feature tests.
#include "imaging/bitmap32/Bmp32_System.h"

namespace kv::imaging {

bool HasMMX() {
#if defined(__x86_64__) || defined(__i386__)
  // The GCC/Clang builtin reads the processor's feature bits at run time.
  return __builtin_cpu_supports("mmx");
#else
  // Other architectures report no support.
  return false;
#endif
}

bool HasSSE2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

bool HasSSSE3() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

}  // namespace kv::imaging
