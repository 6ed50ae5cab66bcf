// The operators and built-in functions of the language as operations on values: each checks
// its operands' kinds, computes, and on failure says which numbered message to report.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "lang/ErrorU.h"
#include "lang/Keywords.h"
#include "lang/Values.h"

namespace kv::lang {

// Operator and built-in codes: the token codes the parser writes into a chain, under the names
// the evaluator reads them by (one table: each name is its token's code).
enum : TToken {
  kOpNot = tkNot,
  kOpOr = tkOr,
  kOpAnd = tkAnd,
  kFnSin = tkSin,
  kFnCos = tkCos,
  kFnTan = tkTan,
  kFnCotan = tkCotan,
  kFnArcSin = tkArcSin,
  kFnArcCos = tkArcCos,
  kFnLog = tkLog,
  kFnExp = tkExp,
  kFnAbs = tkAbs,
  kFnLength = tkLength,
  kFnUpperCase = tkUpperCase,
  kFnLowerCase = tkLowerCase,
  kFnStrToInt = tkStrToInt,
  kFnIntToStr = tkIntToStr,
  kFnFloatToStr = tkFloatToStr,
  kFnStrToFloat = tkStrToFloat,
  kFnChr = tkChr,
  kFnAscii = tkAscii,
  kFnRound = tkRound,
  kFnArcTan = tkArcTan,
  kFnArcCoTan = tkArcCoTan,
  kFnRandom = tkRandom,
  kFnGetTickCount = tkGetTickCount,
  kFnIsInt = tkIsInt,
  kFnIsFloat = tkIsFloat,
  kFnPower = tkPower,
  kFnArcTan2 = tkArcTan2,
  kFnShL = tkShL,
  kFnShR = tkShR,
  kFnPos = tkPos,
  kFnGetChar = tkGetChar,
  kOpLess = tkLess,
  kOpLessEq = tkLessEqual,
  kOpGreater = tkGreater,
  kOpGreaterEq = tkGreaterEqual,
  kOpEqual = tkEqual,
  kOpNotEqual = tkNotEqual,
  kOpAdd = tkPlus,
  kOpSub = tkMinus,
  kOpMul = tkStar,
  kOpDiv = tkSlash,
  kOpPlus = tkUnaryPlus,
  kOpMinus = tkUnaryMinus,
};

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
  TErrorCode Code = emFileNotFound;
  TErrorKind Kind = ekRunTime;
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

}  // namespace kv::lang
