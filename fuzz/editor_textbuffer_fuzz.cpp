// Loads arbitrary bytes into the editor's line store and saves them back: the lines must
// survive a save and a reload unchanged, word wrap must fold and join without losing a byte,
// and tab expansion must stay within the line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/CodeEditTextBuffer.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Streams.h"

namespace {

std::vector<std::string> Lines(const kv::editor::TCodeEditStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

std::string Save(const kv::editor::TCodeEditStringList& list) {
  kv::TStringStream stream;
  list.SaveToStream(stream);
  return stream.DataString();
}

void Load(kv::editor::TCodeEditStringList& list, const std::string& bytes) {
  kv::TStringStream stream(bytes);
  list.LoadFromStream(stream);
}

struct Counter {
  int Inserts = 0;
  int Deletes = 0;
  void Inserted(int, const std::string&) { ++Inserts; }
  void Deleted(int) { ++Deletes; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Three leading bytes choose the settings; the rest is the file.
  const int wrapWidth = static_cast<int8_t>(data[0]);  // -128..127, below 1 acts as 1
  const int tabWidth = data[1] % 20;
  const bool appendNewLine = data[2] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  kv::editor::TCodeEditStringList plain;
  Load(plain, bytes);
  plain.SetAppendNewLineAtEOF(appendNewLine);
  const std::vector<std::string> lines = Lines(plain);
  for (const std::string& line : lines)
    KV_FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);

  // Save and reload: the same lines; saving again gives the same bytes.
  const std::string saved = Save(plain);
  kv::editor::TCodeEditStringList again;
  Load(again, saved);
  again.SetFileFormat(plain.FileFormat());
  again.SetAppendNewLineAtEOF(appendNewLine);
  // Without a final break a last empty line cannot be told from none; all else comes back.
  if (appendNewLine || lines.empty() || !lines.back().empty()) {
    KV_FUZZ_CHECK(Lines(again) == lines);
    KV_FUZZ_CHECK(Save(again) == saved);
  }

  // Tab expansion and the longest line.
  plain.SetTabWidth(tabWidth);
  int longest = 0;
  for (int i = 0; i < plain.Count(); ++i) {
    const std::string expanded = plain.ExpandedStrings(i);
    KV_FUZZ_CHECK(expanded.size() >= lines[static_cast<std::size_t>(i)].size());
    longest = std::max(longest, static_cast<int>(expanded.size()));
  }
  KV_FUZZ_CHECK(plain.LengthOfLongestLine() == longest);

  // Word wrap folds without losing a byte and joins back to the same lines.
  kv::editor::TCodeEditStringList wrapped;
  wrapped.SetWordWrapWidth(wrapWidth);
  wrapped.SetWordWrap(true);
  Load(wrapped, bytes);
  wrapped.SetAppendNewLineAtEOF(appendNewLine);
  KV_FUZZ_CHECK(Save(wrapped) == saved);
  if (wrapped.Count() > 0) wrapped.UnwrapLine(wrapped.Count() / 2);
  KV_FUZZ_CHECK(Save(wrapped) == saved);

  // Folding a loaded list gives the records that loading with word wrap on gives, and every
  // new continuation is reported once; joining reports each one gone.
  kv::editor::TCodeEditStringList folded;
  Load(folded, bytes);
  Counter counter;
  folded.OnInserted = kv::editor::TStringListChangeEvent(&counter, &Counter::Inserted);
  folded.OnDeleted = kv::editor::TStringListIndexEvent(&counter, &Counter::Deleted);
  folded.SetWordWrapWidth(wrapWidth);
  folded.SetWordWrap(true);
  KV_FUZZ_CHECK(Lines(folded) == Lines(wrapped));
  for (int i = 0; i < folded.Count(); ++i)
    KV_FUZZ_CHECK(folded.IsWrapContinuation(i) == wrapped.IsWrapContinuation(i));
  KV_FUZZ_CHECK(counter.Inserts == folded.Count() - static_cast<int>(lines.size()));
  folded.SetWordWrap(false);
  KV_FUZZ_CHECK(counter.Deletes == counter.Inserts);
  KV_FUZZ_CHECK(Lines(folded) == lines);

  wrapped.SetWordWrap(false);
  KV_FUZZ_CHECK(Lines(wrapped) == lines);
  return 0;
}
