// Program and include files read from disk: the input is cut at 0x01 bytes into the program
// file and up to three files it may include (beside it, in a sub-folder, and in the program
// folder's Library/), which are written to a private folder; the parser then reads the program
// through the lexer's file stack and the include search. Every file read must be known as
// included, whatever the case of its name; no input may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzKeywords.h"
#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "lang/Parser.h"
#include "lang/ProgramTree.h"
#include "platform/Cp1256.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"main.kvr", "lib.kvr", "sub/inc.kvr", "Library/util.kvr"};
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 1 && parts.size() < std::size(kNames))
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  const std::string& folder = kv::fuzz::FuzzFolder();
  for (size_t i = 0; i < std::size(kNames); ++i) {
    std::error_code ec;
    if (i < parts.size())
      kv::fuzz::WriteFuzzFile(kNames[i], parts[i]);
    else
      std::filesystem::remove(folder + kNames[i], ec);
  }

  std::vector<std::string> opened;
  kv::lang::TLexer lexer(
      kv::lang::fuzz::ShippedKeywords(), [](auto, auto, const std::string&) {},
      [&](const std::string&, const std::string& path) { opened.push_back(path); });
  kv::lang::TProgram program;
  kv::lang::TParser::THooks hooks;
  hooks.Report = [](auto, auto, const std::string&) {};
  hooks.ProgramFolder = folder;
  hooks.IncludesFromDisk = true;
  kv::lang::TParser parser(lexer, program, hooks);
  const std::string mainFile = folder + kNames[0];
  parser.ParseProgram(mainFile);
  for (const std::string& path : opened) {
    KV_FUZZ_CHECK(lexer.IsFileIncluded(path));
    KV_FUZZ_CHECK(lexer.IsFileIncluded(kv::AsciiUpperCase(path)));
  }
  // A folder is no source file: refused with a message, nothing pushed.
  const size_t before = lexer.OpenFileCount();
  KV_FUZZ_CHECK(!lexer.OpenSourceFile(folder + "sub"));
  KV_FUZZ_CHECK(lexer.OpenFileCount() == before);
  return 0;
}
