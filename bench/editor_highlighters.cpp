// The Pascal and C++ highlighters over 100,000 generated lines each, beside a table-driven loop
// that splits the same bytes wherever the character class changes (the least work a scanner
// that finds token boundaries can do). Both sides visit every token of every line.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/CodeHighlighterCpp.h"
#include "editor/CodeHighlighterPas.h"

namespace {

std::vector<std::string> MakeLines(const std::vector<const char*>& words, int count) {
  // The seed restarts at 2026 on each call, and both word lists hold 30 words, so the Pascal and
  // C++ texts pick words at the same positions and their lines share shapes. The >> 8 drops the
  // generator's low bits, which repeat with short periods.
  unsigned seed = 2026;
  auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::vector<std::string> lines;
  lines.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    // An indent of 0, 2, 4 or 6 spaces, then 3 to 10 words.
    std::string line(rnd() % 4 * 2, ' ');
    for (int w = 3 + int(rnd() % 8); w > 0; --w) {
      line += words[rnd() % words.size()];
      // Two words in three are followed by a space; the rest touch the next word, so runs such as
      // "if(" or "end;X" also occur.
      if (rnd() % 3) line += ' ';
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Character classes of the peer loop: blank, word, digit, other.
std::array<unsigned char, 256> MakeClasses() {
  // (i | 32) folds capitals into lower case: 'A' (65) becomes 'a' (97). Bytes up to 32, control
  // characters included, are blank. Bytes of 128 and above fall to class 3, since their folded
  // value lies past 'z'.
  std::array<unsigned char, 256> c{};
  for (int i = 0; i < 256; ++i) {
    c[size_t(i)] = (i <= 32)                                          ? 0
                   : (i == '_' || (i | 32) >= 'a' && (i | 32) <= 'z') ? 1
                   : (i >= '0' && i <= '9')                           ? 2
                                                                      : 3;
  }
  return c;
}

long PeerScan(const std::vector<std::string>& lines, const std::array<unsigned char, 256>& cls) {
  long tokens = 0;
  for (const std::string& line : lines) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
      // Counts maximal runs of one class, blanks included: "if (x" splits into "if", " ", "(" and
      // "x", four runs.
      const unsigned char k = cls[p[i]];
      size_t j = i + 1;
      while (j < n && cls[p[j]] == k) ++j;
      // j is at least i + 1, so every run adds exactly one.
      tokens += long(j - i) > 0;
      i = j;
    }
  }
  return tokens;
}

long OurScan(kv::editor::TCodeCustomHighlighter& syn, const std::vector<std::string>& lines) {
  long tokens = 0;
  // The range is reset once, before the first line, not per line; lines then go in order with a
  // rising index.
  syn.ResetRange();
  int index = 0;
  for (const std::string& line : lines) {
    syn.SetLine(line, index++);
    while (!syn.GetEol()) {
      // Kind, attribute and position of every token feed the count, so each call's result is used;
      // the position term adds one only for a negative position.
      tokens += syn.GetTokenKind() >= 0 && syn.GetTokenAttribute() != nullptr;
      tokens += syn.GetTokenPos() < 0;
      syn.Next();
    }
  }
  return tokens;
}

// Best of 7 runs; result keeps the count from the last run.
template <typename F>
double BestMs(F&& f, long& result) {
  double best = 1e300;
  for (int r = 0; r < 7; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    result = f();
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<std::string> pas = MakeLines({"begin",
                                                  "end;",
                                                  "if",
                                                  "then",
                                                  "X",
                                                  ":=",
                                                  "Counter",
                                                  "+",
                                                  "1",
                                                  "1.5e-3",
                                                  "$5E",
                                                  "#32",
                                                  "'text'",
                                                  "'it''s'",
                                                  "(",
                                                  ")",
                                                  "{ note }",
                                                  "(* c *)",
                                                  "// line",
                                                  "{$R+}",
                                                  "procedure",
                                                  "Caption",
                                                  "IntToStr(I);",
                                                  "for",
                                                  "to",
                                                  "do",
                                                  "property",
                                                  "read",
                                                  "write",
                                                  "FValue;"},
                                                 100000);
  const std::vector<std::string> cpp =
      MakeLines({"int",    "x",          "=",        "0x1F;",       "017",     "1.5e-3",
                 "->",     "::",         ">>=",      "if",          "(",       ")",
                 "{",      "}",          "\"text\"", "'c'",         "/* c */", "// line",
                 "return", "counter++;", "#include", "std::string", "&&",      "||",
                 "while",  "for",        "unsigned", "12",          "Value;",  "*p"},
                100000);
  const auto classes = MakeClasses();
  size_t bytes = 0;
  for (const auto& l : pas) bytes += l.size();
  for (const auto& l : cpp) bytes += l.size();
  // Prints the input's size so the times can be read against it.
  std::printf("%zu + %zu lines, %zu bytes\n", pas.size(), cpp.size(), bytes);

  kv::editor::TCodePasSyn pasSyn;
  kv::editor::TCodeCppSyn cppSyn;
  long a = 0, b = 0, c = 0, d = 0;
  double oursPas = 0, peerPas = 0, oursCpp = 0, peerCpp = 0;
  // The second turn's figures overwrite the first's, so the first turn only warms both sides
  // before the figures that are kept.
  for (int turn = 0; turn < 2; ++turn) {  // take turns so that neither side gains
    oursPas = BestMs([&] { return OurScan(pasSyn, pas); }, a);
    peerPas = BestMs([&] { return PeerScan(pas, classes); }, b);
    oursCpp = BestMs([&] { return OurScan(cppSyn, cpp); }, c);
    peerCpp = BestMs([&] { return PeerScan(cpp, classes); }, d);
  }
  // The highlighter's token count and the loop's run count are counted differently and need not
  // agree.
  std::printf("Pascal: %ld tokens in %.2f ms; split loop %ld runs in %.2f ms\n", a, oursPas, b,
              peerPas);
  std::printf("C++:    %ld tokens in %.2f ms; split loop %ld runs in %.2f ms\n", c, oursCpp, d,
              peerCpp);
  std::printf("RESULT highlighters_scan_pascal: ours %.2f ms; split loop %.2f ms; ratio %.3f\n",
              oursPas, peerPas, oursPas / peerPas);
  std::printf("RESULT highlighters_scan_cpp: ours %.2f ms; split loop %.2f ms; ratio %.3f\n",
              oursCpp, peerCpp, oursCpp / peerCpp);
  // The combined ratio divides summed times, so the language that took longer weighs more in it.
  std::printf("RESULT highlighters_scan: ours %.2f ms; split loop %.2f ms; ratio %.3f\n",
              oursPas + oursCpp, peerPas + peerCpp, (oursPas + oursCpp) / (peerPas + peerCpp));
  return 0;
}
