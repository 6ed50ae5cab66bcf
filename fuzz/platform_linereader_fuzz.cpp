// Splits arbitrary bytes into lines both ways the platform offers and checks that they agree
// and that joining the lines again never yields more bytes than were read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/LineReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kv::LineBreakStyle style;
  const auto lines = kv::SplitLines(bytes, &style);
  kv::LineReader reader(bytes);
  std::string line;
  size_t n = 0, total = 0;
  while (reader.ReadLine(line)) {
    if (n >= lines.size() || lines[n] != line) __builtin_trap();
    total += line.size();
    ++n;
  }
  if (n != lines.size() || total > size || reader.Style() != style) __builtin_trap();
  return 0;
}
