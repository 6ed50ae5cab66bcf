// The merge of the program's default into the user's mimeapps.list on arbitrary bytes: every
// line that is not an entry of the program's type stays, in its order; the type's default is
// then set in "[Default Applications]"; a second merge changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/FileType.h"

namespace {

constexpr std::string_view kMime = "text/x-kvr";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Lines without their breaks; those that are entries of the type left out.
std::vector<std::string_view> OtherLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view t = Trim(line);
    const std::size_t eq = t.find('=');
    const bool entry = !t.empty() && t.front() != '#' && t.front() != '[' &&
                       eq != std::string_view::npos && Trim(t.substr(0, eq)) == kMime;
    if (!entry) lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view before(reinterpret_cast<const char*>(data), size);
  const std::string after = kv::MergeMimeAppsList(before, kMime, "kinovar.desktop");
  // Every other line is there, in order (blank lines may be added between groups).
  const std::vector<std::string_view> kept = OtherLines(before);
  const std::vector<std::string_view> now = OtherLines(after);
  std::size_t j = 0;
  for (std::string_view line : kept) {
    while (j < now.size() && now[j] != line) ++j;
    KV_FUZZ_CHECK(j < now.size());
    ++j;
  }
  KV_FUZZ_CHECK(after.find("text/x-kvr=kinovar.desktop\n") != std::string::npos);
  KV_FUZZ_CHECK(kv::MergeMimeAppsList(after, kMime, "kinovar.desktop") == after);
  return 0;
}
