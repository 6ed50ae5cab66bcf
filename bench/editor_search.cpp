// The editor's search engine beside the standard library's Boyer-Moore-Horspool searcher:
// every occurrence of a word in a generated program text of 200,000 lines, searched line by
// line (as the editor searches), case-sensitive and not, whole words and not. Both sides collect
// the same non-overlapping 1-based match positions; the counts are checked to agree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "editor/CodeEditSearch.h"
#include "platform/Cp1256.h"

namespace {

std::vector<std::string> MakeText(int lines) {
  const char* words[] = {"If",      "Then",      "Else",     "End",      "While", "counter",
                         "Counter", "COUNTER",   "counters", "_counter", "x",     "y1",
                         "Print",   "value",     "total",    "=",        "+",     "(",
                         ")",       "mycounter", "count",    "Robot",    "Angle", "10",
                         ";",       "'text'",    "Loop",     "For",      "To",    "Next"};
  const int wordCount = int(sizeof words / sizeof *words);
  unsigned seed = 2026;
  auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::vector<std::string> text;
  text.reserve(size_t(lines));
  for (int i = 0; i < lines; ++i) {
    std::string line(rnd() % 4 * 2, ' ');
    for (int w = int(rnd() % 9); w > 0; --w) {
      line += words[rnd() % unsigned(wordCount)];
      line += ' ';
    }
    text.push_back(std::move(line));
  }
  return text;
}

bool IsWordChar(unsigned char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c >= 0xC0;  // letters of the code page's upper half (Arabic and Latin)
}

struct Run {
  double ms;
  long matches;
};

// One timed pass; the caller keeps the best of several, taking turns between the two sides so
// that neither gains from running in a quieter moment.
template <typename F>
void Time(F&& once, Run& best) {
  auto start = std::chrono::steady_clock::now();
  long matches = once();
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (ms < best.ms) best = {ms, matches};
}

struct FoldHash {
  size_t operator()(char c) const { return std::hash<char>()(kv::AsciiLower(c)); }
};
struct FoldEqual {
  bool operator()(char a, char b) const { return kv::AsciiLower(a) == kv::AsciiLower(b); }
};

// All non-overlapping matches of one line with a standard searcher, whole words tested the way
// the editor tests them (a rejected match lets the search go on one character later).
template <typename Searcher>
void PeerLine(const Searcher& searcher, const std::string& line, size_t patLen, bool whole,
              std::vector<int>& results) {
  results.clear();
  auto from = line.begin();
  for (;;) {
    auto [first, last] = searcher(from, line.end());
    if (first == line.end()) return;
    bool accepted = true;
    if (whole) {
      if (first != line.begin() && IsWordChar(static_cast<unsigned char>(*(first - 1))))
        accepted = false;
      if (last != line.end() && IsWordChar(static_cast<unsigned char>(*last))) accepted = false;
    }
    if (accepted) {
      results.push_back(int(first - line.begin()) + 1);
      from = first + std::ptrdiff_t(patLen);
    } else {
      from = first + 1;
    }
  }
}

}  // namespace

int main() {
  const std::vector<std::string> text = MakeText(200000);
  const std::string pattern = "counter";
  size_t bytes = 0;
  for (const auto& line : text) bytes += line.size();
  std::printf("text: %zu lines, %zu bytes; pattern \"%s\"\n", text.size(), bytes, pattern.c_str());

  double oursTotal = 0, peerTotal = 0;
  for (int mode = 0; mode < 4; ++mode) {
    const bool sensitive = (mode & 1) != 0, whole = (mode & 2) != 0;
    const std::string name = std::string(sensitive ? "case" : "nocase") + (whole ? "_whole" : "");

    kv::editor::TCodeEditSearch search;
    search.SetSensitive(sensitive);
    search.SetWhole(whole);
    search.SetPattern(pattern);
    auto oursPass = [&] {
      long found = 0;
      for (const auto& line : text) found += search.FindAll(line);
      return found;
    };

    std::vector<int> results;
    auto peerPass = [&](const auto& searcher) {
      long found = 0;
      for (const auto& line : text) {
        PeerLine(searcher, line, pattern.size(), whole, results);
        found += long(results.size());
      }
      return found;
    };
    std::boyer_moore_horspool_searcher exact(pattern.begin(), pattern.end());
    std::boyer_moore_horspool_searcher folded(pattern.begin(), pattern.end(), FoldHash(),
                                              FoldEqual());

    Run ours{1e300, 0}, peer{1e300, 0};
    for (int round = 0; round < 7; ++round) {
      Time(oursPass, ours);
      if (sensitive) {
        Time([&] { return peerPass(exact); }, peer);
      } else {
        Time([&] { return peerPass(folded); }, peer);
      }
    }
    if (ours.matches != peer.matches) {
      std::printf("MISMATCH %s: ours %ld matches, peer %ld\n", name.c_str(), ours.matches,
                  peer.matches);
      return 1;
    }
    oursTotal += ours.ms;
    peerTotal += peer.ms;
    std::printf("%-13s %7ld matches  ours %8.2f ms  std::boyer_moore_horspool_searcher %8.2f ms\n",
                name.c_str(), ours.matches, ours.ms, peer.ms);
    std::printf("RESULT editor_search_%s: ours %.3f ms; std_bmh %.3f ms; ratio %.3f\n",
                name.c_str(), ours.ms, peer.ms, ours.ms / peer.ms);
  }
  std::printf("RESULT editor_search: ours %.3f ms; std_bmh %.3f ms; ratio %.3f\n", oursTotal,
              peerTotal, oursTotal / peerTotal);
  return 0;
}
