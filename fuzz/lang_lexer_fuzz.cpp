// Feeds arbitrary bytes to the language's lexer as a source file and scans it to its end,
// asking for every token's text and every error's position on the way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lang/Keywords.h"
#include "lang/LexicalU.h"

namespace {

const kv::lang::TSymbolTable& Keywords() {
  static const kv::lang::TSymbolTable table = [] {
    kv::lang::TSymbolTable t;
    const char* words[] = {"INCLUDE", "WHILE",    "DO",     "IF",        "THEN",     "ELSE",
                           "END",     "ENDWHILE", "ENDIF",  "PROCEDURE", "FUNCTION", "RESULT",
                           "UNTIL",   "CASE",     "OF",     "ENDCASE",   "NOT",      "OR",
                           "AND",     "CALL",     "PRINT",  "PRINTLN",   "INPUT",    "MAIN",
                           "TRUE",    "FALSE",    "WHILE ", ""};
    int code = 0;
    for (const char* w : words) t.AddSymbol(w, code++);
    return t;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t reports = 0;
  kv::lang::TLexer* self = nullptr;
  kv::lang::TLexer lexer(
      Keywords(), [&](kv::lang::TErrorCode, kv::lang::TErrorKind, const std::string& message) {
        kv::lang::TReportPlace p = self->ErrorPosition();
        reports += message.size() + size_t(p.Pos.Line >= 0);
      });
  self = &lexer;
  lexer.OpenSourceText("fuzz.kvr", std::string(reinterpret_cast<const char*>(data), size));
  // Every token takes at least one byte, so a scan that goes on longer than this has hung.
  for (size_t n = 0;; ++n) {
    if (n > size + 2) __builtin_trap();
    kv::lang::TToken t = lexer.NextToken();
    if (t == kv::lang::tkEof) break;
    (void)lexer.TokenText(t);
    if (n % 7 == 0) {
      lexer.PushBack();
      if (lexer.NextToken() != t) __builtin_trap();
    }
  }
  lexer.CloseCurrentFile();
  return 0;
}
