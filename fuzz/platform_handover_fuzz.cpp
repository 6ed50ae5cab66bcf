// The hand-over frame reader on arbitrary bytes, as any local process of the user may send
// them: it never reads outside the bytes, accepts only frames that start with the line "1025"
// within the bounds, and what it accepts is sent again as the same names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto files = kv::DecodeHandOverFrame(bytes);
  if (!files) return 0;
  KV_FUZZ_CHECK(bytes.substr(0, 4) == "1025");
  KV_FUZZ_CHECK(size <= kv::kMaxHandOverBytes);
  KV_FUZZ_CHECK(files->size() <= kv::kMaxHandOverLines);
  for (const std::string& file : *files) {
    KV_FUZZ_CHECK(!file.empty());
    KV_FUZZ_CHECK(file.find('\n') == std::string::npos);
  }
  KV_FUZZ_CHECK(kv::DecodeHandOverFrame(kv::EncodeHandOverFrame(*files)) == files);
  return 0;
}
