// Scans arbitrary text with the language highlighter: scanning line by line must colour every
// character as scanning the whole text does, CR LF line ends must colour as LF ends, and no
// token may reach past its line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ide/BasicHightLighter.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The kind of every character of Text, scanned as lines split at LF (LF itself excluded) or,
// with Whole, as one line.
std::vector<int> Kinds(kv::ide::TCodeSampleSyn& syn, const std::string& text, bool whole) {
  std::vector<int> kinds(text.size(), -1);
  syn.ResetRange();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = whole ? text.size() : text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    syn.SetLine(line, 0);
    while (!syn.GetEol()) {
      const int pos = syn.GetTokenPos();
      const std::string token = syn.GetToken();
      Check(pos >= 0 && pos + token.size() <= line.size() && !token.empty());
      for (std::size_t i = 0; i < token.size(); ++i)
        kinds[start + std::size_t(pos) + i] = syn.GetTokenKind();
      syn.Next();
    }
    syn.SetRange(syn.GetRange());
    start = end + 1;
    if (whole) break;
  }
  return kinds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] != 0 && data[i] != '\r') text += char(data[i]);  // a zero byte ends a line's scan
  kv::ide::TCodeSampleSyn syn;
  const std::vector<int> byLine = Kinds(syn, text, false);
  const std::vector<int> wholeText = Kinds(syn, text, true);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\n') Check(byLine[i] == wholeText[i]);
  std::string crlf;
  std::vector<std::size_t> map;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') crlf += '\r';
    map.push_back(crlf.size());
    crlf += text[i];
  }
  const std::vector<int> viaCrLf = Kinds(syn, crlf, false);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\n') Check(byLine[i] == viaCrLf[map[i]]);
  return 0;
}
