// File loads of the platform's lists and streams on arbitrary files: the memory stream holds
// exactly the file's bytes; the string list holds the lines the line splitter finds, saves
// them, and reads the saved file back to the same lines. A file that cannot be opened raises
// the open error and leaves each object as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

namespace {

// The lines of text as a list takes them: a line runs to the next CR, LF or NUL; after it one
// CR, then one LF, then one NUL are skipped (so CR LF, CR, LF, NUL and LF NUL each end one line).
std::vector<std::string> PlainLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of(std::string("\r\n\0", 3), i);
    const size_t stop = end == std::string::npos ? text.size() : end;
    lines.push_back(text.substr(i, stop - i));
    i = stop;
    for (char skip : {'\r', '\n', '\0'})
      if (i < text.size() && text[i] == skip) ++i;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = kv::fuzz::WriteFuzzFile("input.txt", bytes);
  const std::string missing = kv::fuzz::FuzzFolder() + "missing/none.txt";

  kv::TMemoryStream stream;
  stream.LoadFromFile(path);
  KV_FUZZ_CHECK(stream.View() == bytes && stream.Size() == int64_t(size));
  try {
    stream.LoadFromFile(missing);
    KV_FUZZ_CHECK(false);
  } catch (const kv::EFOpenError&) {
  }
  KV_FUZZ_CHECK(stream.View() == bytes);

  kv::TStringList list;
  list.LoadFromFile(path);
  const std::vector<std::string> lines = list.ToVector();
  KV_FUZZ_CHECK(lines == PlainLines(bytes));
  try {
    list.LoadFromFile(missing);
    KV_FUZZ_CHECK(false);
  } catch (const kv::EFOpenError&) {
  }
  KV_FUZZ_CHECK(list.ToVector() == lines);

  // Saving replaces the file atomically (synced to disk), which is slow: one input in eight.
  if (size % 8 != 0) return 0;
  const std::string saved = kv::fuzz::FuzzFolder() + "saved.txt";
  list.SaveToFile(saved);
  kv::TStringList again;
  again.LoadFromFile(saved);
  KV_FUZZ_CHECK(again.ToVector() == lines);
  return 0;
}
