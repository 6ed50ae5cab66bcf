// The keyword file loader on arbitrary files: it must read any file without a crash, keep
// only the first lines' words with their line index as code, and answer lookups as the words
// say (without regard to the case of a-z). The loaded table then lexes a short program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "platform/Cp1256.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = kv::fuzz::WriteFuzzFile("Key.bin", bytes);
  kv::lang::TSymbolTable table;
  const auto result = table.Load(path);
  KV_FUZZ_CHECK(result != kv::lang::TSymbolTable::TLoadResult::Missing);
  for (const kv::lang::TSymbol& s : table.Symbols()) {
    KV_FUZZ_CHECK(s.Code >= 0 && s.Code < kv::lang::kKeywordLimit);
    const kv::lang::TSymbol* found = table.FindSymbol(s.Name);
    // A later line with the same spelling hides this one.
    KV_FUZZ_CHECK(found != nullptr && kv::AsciiSameText(found->Name, s.Name) &&
                  found->Code >= s.Code);
  }
  KV_FUZZ_CHECK(table.Load(kv::fuzz::FuzzFolder() + "none.bin") ==
                kv::lang::TSymbolTable::TLoadResult::Missing);

  int reports = 0;
  kv::lang::TLexer lexer(table, [&](auto, auto, const std::string&) { ++reports; });
  lexer.OpenSourceText("k.kvr", "Main\n x := Sin(1) + \"a\"; PrintLN(x);\nEnd;\n");
  for (int n = 0; n < 100 && lexer.NextToken() != kv::lang::tkEof; ++n) {
  }
  lexer.CloseCurrentFile();
  return 0;
}
