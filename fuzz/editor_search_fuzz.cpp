// The editor's search against a plain search over the same bytes: every start position of
// FindAll, and the chain FindFirst/Next, must equal a left-to-right scan that compares byte by
// byte through the code page's case table and tests the characters around each match with
// the code page's word classes (Arabic letters, vowel marks and tatweel belong to words).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "editor/CodeEditSearch.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Cp1256.h"

namespace {

std::vector<int> PlainSearch(std::string_view text, std::string_view pattern, bool sensitive,
                             bool whole) {
  auto same = [&](unsigned char a, unsigned char b) {
    return sensitive ? a == b : kv::Cp1256Lower(a) == kv::Cp1256Lower(b);
  };
  auto word = [](char c) { return kv::Cp1256IsWordChar(static_cast<unsigned char>(c)); };
  std::vector<int> starts;
  const size_t n = pattern.size();
  for (size_t i = 0; n > 0 && i + n <= text.size();) {
    bool match = true;
    for (size_t k = 0; match && k < n; ++k)
      match = same(static_cast<unsigned char>(text[i + k]), static_cast<unsigned char>(pattern[k]));
    if (match && whole)
      match = (i == 0 || !word(text[i - 1])) && (i + n == text.size() || !word(text[i + n]));
    if (match) {
      starts.push_back(static_cast<int>(i) + 1);
      i += n;  // matches do not overlap
    } else {
      ++i;
    }
  }
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The classes the whole-word test relies on: Arabic letters, the vowel marks (fatha, damma,
  // kasra, sukun, shadda, the tanween) and the tatweel are word characters.
  for (unsigned char c : {0xC7, 0xE3, 0xF3, 0xF5, 0xF6, 0xFA, 0xF8, 0xF0, 0xF1, 0xF2, 0xDC})
    KV_FUZZ_CHECK(kv::Cp1256IsWordChar(c));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: case and whole-word options and the pattern's length (1..32); then the
  // pattern and the text.
  const bool sensitive = data[0] & 1;
  const bool whole = data[0] & 2;
  const size_t patternSize = std::min<size_t>(1 + (data[0] >> 2) % 32, size - 1);
  const std::string_view pattern(reinterpret_cast<const char*>(data) + 1, patternSize);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1 + patternSize,
                              size - 1 - patternSize);
  // The text in a buffer of its own size, so that a read past its end is seen.
  const std::string line(text);

  kv::editor::TCodeEditSearch search;
  search.SetPattern(pattern);
  search.SetSensitive(sensitive);
  search.SetWhole(whole);
  const std::vector<int> expected = PlainSearch(line, pattern, sensitive, whole);

  const int found = search.FindAll(line);
  KV_FUZZ_CHECK(found == static_cast<int>(expected.size()));
  KV_FUZZ_CHECK(search.ResultCount() == found);
  for (int i = 0; i < found; ++i)
    KV_FUZZ_CHECK(search.Results(i) == expected[static_cast<size_t>(i)]);

  std::vector<int> chain;
  for (int at = search.FindFirst(line); at != 0 && chain.size() <= line.size(); at = search.Next())
    chain.push_back(at);
  KV_FUZZ_CHECK(chain == expected);
  return 0;
}
