// The operators and built-in functions of the language as operations on values: each checks
// its operands' kinds, computes, and on failure says which numbered message to report.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "lang/Values.h"

namespace kv {

// Operator and built-in codes (token codes from the keyword file and the lexer).
enum : uint8_t {
  kOpNot = 16,
  kOpOr = 17,
  kOpAnd = 18,
  kFnSin = 32,
  kFnCos,
  kFnTan,
  kFnCotan,
  kFnArcSin,
  kFnArcCos,
  kFnLog,
  kFnExp,
  kFnAbs,
  kFnLength,
  kFnUpperCase,
  kFnLowerCase,
  kFnStrToInt,
  kFnIntToStr,
  kFnFloatToStr,
  kFnStrToFloat,
  kFnChr,
  kFnAscii,
  kFnRound,
  kFnArcTan,
  kFnArcCoTan,
  kFnRandom,
  kFnGetTickCount,
  kFnIsInt,
  kFnIsFloat,  // 32..56
  kFnPower = 57,
  kFnArcTan2,
  kFnShL,
  kFnShR,
  kFnPos,
  kFnGetChar,  // 57..62
  kOpLess = 88,
  kOpLessEq,
  kOpGreater,
  kOpGreaterEq,
  kOpEqual,
  kOpNotEqual,  // 88..93
  kOpAdd = 95,
  kOpSub,
  kOpMul,
  kOpDiv,  // 95..98
  kOpPlus = 112,
  kOpMinus = 113,
};

inline bool IsUnaryCode(uint8_t c) {
  return c == kOpNot || (c >= 32 && c <= 56) || c == 112 || c == 113;
}
inline bool IsBinaryCode(uint8_t c) {
  return c == kOpOr || c == kOpAnd || (c >= 57 && c <= 62) || (c >= 88 && c <= 93) ||
         (c >= 95 && c <= 98);
}

// What an operation needs beyond its operands.
struct TOpEnv {
  char Separator = '.';         // decimal separator of run-time conversions
  std::mt19937* Rng = nullptr;  // seeded once per run
  uint32_t TickCount = 0;       // GetTickCount's answer, filled in by the caller when needed
  // Longest string "+" may build; a longer one is the unexpected failure "Out of memory"
  // instead of exhausting the machine.
  size_t MaxStringLength = size_t(1) << 28;
};

// A failed operation: the message number, its kind and the text for its placeholder.
struct TOpFault {
  int Code = 0;
  int Kind = 3;
  std::string Detail;
  // An unexpected failure (message 36: floating-point overflow, invalid operation, division of
  // the smallest integer by -1, ...): the run halts after reporting it. A relational operator
  // whose left operand has no kind reports message 36 too, but as an ordinary kind error.
  bool Halts = false;
  // StrToInt and StrToFloat report their message and evaluation goes on with the argument.
  bool GoesOn = false;
};

// Applies a unary operator or one-argument built-in to v in place. False on a fault (v is then
// unspecified unless the fault GoesOn, in which case v is unchanged).
bool ApplyUnary(uint8_t code, TValue& v, TOpEnv& env, TOpFault& fault);

// Applies a two-operand operator or two-argument built-in: left is the left operand or first
// argument, io holds the right operand or second argument and receives the result.
bool ApplyBinary(uint8_t code, TValue& left, TValue& io, TOpEnv& env, TOpFault& fault);

// Whether a condition value counts as true: a non-empty string, a non-zero number, True.
// The caller deals with a value without kind.
inline bool Truth(const TValue& v) {
  switch (v.Kind) {
    case kStr:
      return !v.Str.empty();
    case kReal:
      return v.Real != 0.0;
    case kInt:
      return v.Int != 0;
    case kBool:
      return v.Bool;
    default:
      return false;
  }
}

}  // namespace kv
