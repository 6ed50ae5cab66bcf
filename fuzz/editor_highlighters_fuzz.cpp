// The Pascal and C++ highlighters over arbitrary lines with the range carried from line to
// line: every token lies inside its line, token positions strictly rise, the tokens cover the
// line, kinds and ranges stay within their tables. The first byte picks the highlighter, its
// language options and a starting range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/CodeHighlighterCpp.h"
#include "editor/CodeHighlighterPas.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void ScanAll(kv::editor::TCodeCustomHighlighter& syn, std::string_view text, int maxKind,
             bool (*validRange)(std::intptr_t)) {
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line(text.substr(start, end - start));
    syn.SetLine(line, 0);
    int expected = 0;
    size_t tokens = 0;
    while (!syn.GetEol()) {
      const int pos = syn.GetTokenPos();
      const std::string token = syn.GetToken();
      Check(pos == expected && !token.empty() && pos + int(token.size()) <= int(line.size()));
      Check(syn.GetTokenKind() >= 0 && syn.GetTokenKind() <= maxKind);
      Check(++tokens <= line.size());
      expected = pos + int(token.size());
      syn.Next();
    }
    Check(expected == int(line.size()));
    Check(validRange(syn.GetRange()));
    if (end >= text.size()) break;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (options & 1) {
    kv::editor::TCodeCppSyn syn;
    syn.SetRange(options >> 4);
    ScanAll(syn, text, 14,
            [](std::intptr_t r) { return (r >= 0 && r <= 5) || r == 7 || r == 10 || r == 11; });
  } else {
    kv::editor::TCodePasSyn syn;
    syn.SetPascalVersion(kv::editor::TPascalVersion(1 + (options >> 1) % 6));
    syn.SetPackageSource((options & 0x08) != 0);
    syn.SetRange(options >> 4);
    ScanAll(syn, text, 13, [](std::intptr_t r) { return r >= 1 && r <= 8; });
  }
  return 0;
}
