// The language's vocabulary: one-byte token codes, the keyword list read from "Key.bin" and the
// two operator sets. Codes 0..77 come from the keyword file (the code is the line index);
// codes from 78 up are made by the lexer and the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::lang {

using TToken = std::uint8_t;

// Token codes. The keyword codes must stay in the order of the lines of resources/Key.bin
// (and of the keyword list in the help text): tests check the shipped file against them.
enum : TToken {
  // Keywords (codes from the lines of Key.bin).
  tkInclude = 0,
  tkWhile = 1,
  tkDo = 2,
  tkIf = 3,
  tkThen = 4,
  tkElse = 5,
  tkEnd = 6,
  tkEndWhile = 7,
  tkEndIf = 8,
  tkProcedure = 9,
  tkFunction = 10,
  tkResult = 11,
  tkUntil = 12,
  tkCase = 13,
  tkOf = 14,
  tkEndCase = 15,
  tkNot = 16,
  tkOr = 17,
  tkAnd = 18,
  tkCall = 19,
  tkPrint = 20,
  tkPrintLn = 21,
  tkInput = 22,
  tkMain = 23,
  tkTrue = 24,
  tkFalse = 25,
  tkSleep = 26,
  tkBeep = 27,
  tkCls = 28,
  tkBreak = 29,
  tkReset = 30,
  tkFullScreen = 31,
  // One-argument built-in functions.
  tkSin = 32,
  tkCos = 33,
  tkTan = 34,
  tkCotan = 35,
  tkArcSin = 36,
  tkArcCos = 37,
  tkLog = 38,
  tkExp = 39,
  tkAbs = 40,
  tkLength = 41,
  tkUpperCase = 42,
  tkLowerCase = 43,
  tkStrToInt = 44,
  tkIntToStr = 45,
  tkFloatToStr = 46,
  tkStrToFloat = 47,
  tkChr = 48,
  tkAscii = 49,
  tkRound = 50,
  tkArcTan = 51,
  tkArcCoTan = 52,
  tkRandom = 53,
  tkGetTickCount = 54,
  tkIsInt = 55,
  tkIsFloat = 56,
  // Two-argument built-in functions ("^" is read as Power).
  tkPower = 57,
  tkArcTan2 = 58,
  tkShL = 59,
  tkShR = 60,
  tkPos = 61,
  tkGetChar = 62,
  // The Rotate statement.
  tkRotate = 63,
  // Robot settings.
  tkShowAxis = 64,
  tkPointStyle = 65,
  tkPointSize = 66,
  tkLineStyle = 67,
  tkLineWidth = 68,
  tkTrace = 69,
  tkTraceClear = 70,
  tkMoveX = 71,
  tkMoveY = 72,
  tkMoveZ = 73,
  tkGrip = 74,
  tkConnected = 75,
  // Made by the lexer or the parser.
  tkString = 78,
  tkReal = 79,
  tkInteger = 80,
  tkEof = 81,
  tkKnownVar = 82,
  tkNoMatch = 83,
  tkIdent = 84,
  tkUnknownChar = 85,
  tkUserCall = 86,
  tkBoolValue = 87,
  tkLess = 88,
  tkLessEqual = 89,
  tkGreater = 90,
  tkGreaterEqual = 91,
  tkEqual = 92,
  tkNotEqual = 93,
  tkAssign = 94,
  tkPlus = 95,
  tkMinus = 96,
  tkStar = 97,
  tkSlash = 98,
  tkOpenParen = 99,
  tkCloseParen = 100,
  tkOpenBracket = 101,
  tkCloseBracket = 102,
  tkComma = 103,
  tkSemicolon = 104,
  tkDot = 105,
  tkSlashEqual = 110,
  tkStarEqual = 111,
  tkUnaryPlus = 112,
  tkUnaryMinus = 113,
  tkExchange = 114,
  tkColon = 115,
};

// Key.bin lines from this index on are ignored: their codes belong to the lexer.
constexpr int kKeywordLimit = 78;
// A keyword file is read no further than this: longer ones are damaged unless their first
// kKeywordLimit lines lie within it.
constexpr size_t kMaxKeywordFileBytes = size_t(1) << 20;

// Operator sets: the parser counts a chain's stack depth by them (a two-operand node takes two
// values and gives one, a one-operand node keeps one); the evaluator applies the one-operand
// nodes by the first.
constexpr bool IsUnaryOp(int code) {
  return code == tkNot || (code >= tkSin && code <= tkIsFloat) || code == tkUnaryPlus ||
         code == tkUnaryMinus;
}
constexpr bool IsBinaryOp(int code) {
  return code == tkOr || code == tkAnd || (code >= tkPower && code <= tkGetChar) ||
         (code >= tkLess && code <= tkNotEqual) || (code >= tkPlus && code <= tkSlash);
}

// One keyword: the line as read (not trimmed) and its line index.
struct TSymbol {
  std::string Name;
  int Code = 0;
};

// The keyword list. Matching ignores the case of a-z only; with duplicate words the later line
// wins. A word holding a blank can never match, since identifiers hold none.
class TSymbolTable {
 public:
  enum class TLoadResult { Ok, Missing, Damaged };

  // Adds name with code; a later entry hides an earlier one of the same spelling.
  void AddSymbol(std::string name, int code);
  // The entry for text, or nullptr.
  const TSymbol* FindSymbol(std::string_view text) const;
  // Reads a keyword file (path in the file system's UTF-8): line i becomes code i; lines from
  // kKeywordLimit on are ignored. Missing: nothing added. Damaged (not a readable plain file,
  // or its lines run past kMaxKeywordFileBytes): the words read so far stay.
  TLoadResult Load(const std::string& path);
  void Clear();
  const std::vector<TSymbol>& Symbols() const { return symbols_; }

 private:
  std::vector<TSymbol> symbols_;                  // in the order added
  std::unordered_map<std::string, int> byUpper_;  // upper-cased name -> index into symbols_
};

// The path of the keyword file beside the program (UTF-8).
std::string DefaultKeywordFile();

}  // namespace kv::lang
