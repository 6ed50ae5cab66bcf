// Sections: fault helpers; unary operators and one-argument built-ins; two-operand operators
// and two-argument built-ins.
#include "lang/Builtins.h"

#include <cmath>
#include <numbers>

#include "lang/IntArith.h"
#include "platform/Cp1256.h"

namespace kv::lang {

namespace {

// Trigonometric built-ins take their argument in degrees, for example Sin(90) becomes
// std::sin(pi/2) = 1.
constexpr double kDegToRad = std::numbers::pi / 180.0;

// The descriptions of unexpected failures, as the platform's exceptions word them.
constexpr const char* kOverflow = "Floating point overflow";
constexpr const char* kInvalidOp = "Invalid floating point operation";
constexpr const char* kZeroDivide = "Floating point division by zero";
constexpr const char* kIntOverflow = "Integer overflow";
constexpr const char* kRangeError = "Range check error";
constexpr const char* kOutOfMemory = "Out of memory";

// Fills the fault and returns false, so that a case can end with `return Fail(...)`. By default
// the fault is a run-time one with no detail.
bool Fail(TOpFault& f, TErrorCode code, TErrorKind kind = ekRunTime, std::string detail = {}) {
  f.Code = code;
  f.Kind = kind;
  f.Detail = std::move(detail);
  return false;
}
// A system-kind fault that also sets Halts. Its code is always emSeriousError and its detail is
// the platform-worded text.
bool Failure(TOpFault& f, const char* what) {
  f.Halts = true;
  return Fail(f, emSeriousError, ekSystem, what);
}

// Stores a real result, turning the values the floating-point unit would have trapped on into
// unexpected failures.
bool RealResult(double r, TValue& out, TOpFault& f) {
  if (std::isnan(r)) return Failure(f, kInvalidOp);
  if (std::isinf(r)) return Failure(f, kOverflow);
  out.SetReal(r);
  return true;
}

// v is both the operand and the result. In each failing case the code returns before v is changed,
// so on false v still holds the operand and f says why.
bool Unary(uint8_t code, TValue& v, TOpEnv& env, TOpFault& f) {
  const bool num = v.IsNumber();
  switch (code) {
    case kOpNot:
      if (v.Kind == kBool)
        v.Bool = !v.Bool;
      else if (v.Kind == kInt)
        v.Int = intarith::Not(v.Int);
      else
        return Fail(f, emNotOperand);
      return true;
    case kOpPlus:
      return num ? true : Fail(f, emNoNumber);
    case kOpMinus:
      if (v.Kind == kInt)
        v.Int = intarith::Neg(v.Int);
      else if (v.Kind == kReal)
        v.Real = -v.Real;
      else
        return Fail(f, emNoNumber);
      return true;
    case kFnSin:
    case kFnCos:
    case kFnTan:
    case kFnCotan: {
      if (!num) return Fail(f, emNoNumber);
      // Cotan is computed as 1/tan. At 0 or 180 degrees tan is exactly 0 and gives the
      // division-by-zero failure, not an infinity.
      double x = v.AsReal() * kDegToRad;
      if (code == kFnSin) return RealResult(std::sin(x), v, f);
      if (code == kFnCos) return RealResult(std::cos(x), v, f);
      double t = std::tan(x);
      if (code == kFnTan) return RealResult(t, v, f);
      if (t == 0.0) return Failure(f, kZeroDivide);
      return RealResult(1.0 / t, v, f);
    }
    case kFnArcSin:
    case kFnArcCos: {
      if (!num) return Fail(f, emNoNumber);
      double x = v.AsReal();
      // An argument outside [-1, 1] is a language error, not a system failure. The result stays in
      // radians: ArcSin(1) gives 1.5707963…
      if (x < -1.0 || x > 1.0) return Fail(f, emOutsideUnitRange);
      return RealResult(code == kFnArcSin ? std::asin(x) : std::acos(x), v, f);
    }
    case kFnLog:
      if (!num) return Fail(f, emNoNumber);
      // An integer must be at least 1 and a real above 0. Log is base ten, so Log(100) gives 2.
      if (v.Kind == kInt ? v.Int < 1 : v.Real <= 0.0) return Fail(f, emNotPositive);
      return RealResult(std::log10(v.AsReal()), v, f);
    case kFnExp:
      if (!num) return Fail(f, emNoNumber);
      return RealResult(std::exp(v.AsReal()), v, f);
    case kFnAbs:
      if (v.Kind == kInt)
        v.Int = intarith::Abs(v.Int);
      else if (v.Kind == kReal)
        v.Real = std::fabs(v.Real);
      else
        return Fail(f, emNoNumber);
      return true;
    case kFnLength:
      if (v.Kind != kStr) return Fail(f, emNoString);
      v.SetInt(int32_t(v.Str.size()));
      return true;
    case kFnUpperCase:
    case kFnLowerCase:
      if (v.Kind != kStr) return Fail(f, emNoString);
      for (char& c : v.Str) c = code == kFnUpperCase ? AsciiUpper(c) : AsciiLower(c);
      return true;
    case kFnStrToInt: {
      if (v.Kind != kStr) return Fail(f, emNoString);
      auto r = ParseIntText(v.Str);
      if (!r) {
        // Unlike the type errors, a text that does not parse marks the fault GoesOn and carries
        // the text itself as the detail.
        f.GoesOn = true;
        return Fail(f, emNotAnInteger, ekRunTime, v.Str);
      }
      v.SetInt(*r);
      return true;
    }
    case kFnStrToFloat: {
      if (v.Kind != kStr) return Fail(f, emNoString);
      auto r = ParseRealText(v.Str, env.Separator);
      if (!r) {
        f.GoesOn = true;
        return Fail(f, emNotAReal, ekRunTime, v.Str);
      }
      v.SetReal(*r);
      return true;
    }
    case kFnIsInt:
    case kFnIsFloat:
      if (v.Kind != kStr) return Fail(f, emNoString);
      v.SetBool(code == kFnIsInt ? ParseIntText(v.Str).has_value()
                                 : ParseRealText(v.Str, env.Separator).has_value());
      return true;
    case kFnIntToStr:
      if (v.Kind != kInt) return Fail(f, emNoInteger);
      v.SetStr(FormatInt(v.Int));
      return true;
    case kFnFloatToStr:
      if (!num) return Fail(f, emNoInteger);
      if (v.Kind == kInt)
        v.SetStr(FormatInt(v.Int));
      else
        v.SetStr(FormatReal(v.Real, env.Separator));
      return true;
    case kFnChr:
      if (v.Kind != kInt) return Fail(f, emNoInteger);
      // Only the low byte of the integer is kept: Chr(321) gives the character with code 65.
      v.SetStr(std::string(1, char(uint8_t(v.Int))));
      return true;
    case kFnAscii:
      if (v.Kind != kStr) return Fail(f, emNoString);
      // The empty string has no first character, so it gives the range-check failure and not a
      // language error.
      if (v.Str.empty()) return Failure(f, kRangeError);
      // The byte is read as unsigned, so characters above 127 give 128 to 255, never a negative
      // value.
      v.SetInt(uint8_t(v.Str[0]));
      return true;
    case kFnRound: {
      if (v.Kind == kInt) return true;
      if (v.Kind != kReal) return Fail(f, emNoNumber);
      double r = std::nearbyint(v.Real);  // the default rounding mode sends halves to even
      // Results beyond int32 fail here. A NaN also fails, because every comparison with it is
      // false. Examples: Round(2.5) gives 2, Round(3.5) gives 4.
      if (!(r >= -2147483648.0 && r <= 2147483647.0)) return Failure(f, kInvalidOp);
      v.SetInt(int32_t(r));
      return true;
    }
    case kFnArcTan:
      if (!num) return Fail(f, emNoNumber);
      return RealResult(std::atan(v.AsReal()), v, f);
    case kFnArcCoTan: {
      if (!num) return Fail(f, emNoNumber);
      double x = v.AsReal();
      // The zero argument is answered directly with pi/2. Otherwise a negative x gives a negative
      // angle: ArcCoTan(-1) gives -pi/4.
      return RealResult(x == 0.0 ? std::numbers::pi / 2 : std::atan(1.0 / x), v, f);
    }
    case kFnRandom: {
      if (v.Kind != kInt) return Fail(f, emNoInteger);
      // The integer is widened to 64 bits so that negating the most negative int32 cannot
      // overflow.
      int64_t range = v.Int;
      double r = 0;
      // The result is a whole number held as a real, in 0 to |range|-1, with the sign of range:
      // Random(-5) gives one of 0, -1 … -4. A zero range or a missing generator gives 0.
      if (range != 0 && env.Rng) {
        uint64_t n = uint64_t(range < 0 ? -range : range);
        std::uniform_int_distribution<uint64_t> pick(0, n - 1);
        int64_t k = int64_t(pick(*env.Rng));
        r = double(range < 0 ? -k : k);
      }
      v.SetReal(r);
      return true;
    }
    case kFnGetTickCount:
      v.SetInt(int32_t(env.TickCount));
      return true;
    default:
      return Failure(f, "Unknown operation");
  }
}

// The left operand's kind decides how the two are compared, and Relational has already made the
// right operand match it. Strings compare bytewise, false is below true, two integers compare
// exactly, and a mixed pair compares as reals.
int Compare(const TValue& l, const TValue& r) {
  if (l.Kind == kStr) return l.Str.compare(r.Str);
  if (l.Kind == kBool) return int(l.Bool) - int(r.Bool);
  if (l.Kind == kInt && r.Kind == kInt) return l.Int < r.Int ? -1 : (l.Int > r.Int ? 1 : 0);
  double a = l.AsReal(), b = r.AsReal();
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool Relational(uint8_t code, TValue& l, TValue& io, TOpFault& f) {
  switch (l.Kind) {
    case kStr:
      if (io.Kind != kStr) return Fail(f, emNoString);
      break;
    case kInt:
    case kReal:
      if (!io.IsNumber()) return Fail(f, emNoNumber);
      break;
    case kBool:
      if (io.Kind != kBool) return Fail(f, emNoBoolean);
      break;
    // The fault here does not set Halts, unlike Failure.
    default:
      // Not a raised failure: the message alone, and the expression has no value.
      return Fail(f, emSeriousError, ekSystem, "");
  }
  int c = Compare(l, io);
  bool r = false;
  switch (code) {
    case kOpLess:
      r = c < 0;
      break;
    case kOpLessEq:
      r = c <= 0;
      break;
    case kOpGreater:
      r = c > 0;
      break;
    case kOpGreaterEq:
      r = c >= 0;
      break;
    case kOpEqual:
      r = c == 0;
      break;
    // The default covers kOpNotEqual, the last code Binary routes here.
    default:
      r = c != 0;
      break;
  }
  io.SetBool(r);
  return true;
}

// The text is built in the left operand, which holds the running total of a long sum, and
// handed to io by swapping: the slot popped with l then keeps only the right operand's text,
// never a copy of the total, so a sum of n terms needs memory for its result, not n partials.
bool Add(TValue& l, TValue& io, TOpEnv& env, TOpFault& f) {
  // The 32 spare bytes are room for the number's text when one side is a number.
  if (l.Kind == kStr || io.Kind == kStr) {
    // A number's text is at most a few dozen bytes.
    size_t joined = (l.Kind == kStr ? l.Str.size() : 0) + (io.Kind == kStr ? io.Str.size() : 0);
    if (joined + 32 > env.MaxStringLength) return Failure(f, kOutOfMemory);
    if (l.Kind == kStr && (io.Kind == kStr || io.IsNumber())) {
      AppendValueText(l.Str, io, env.Separator);
      // The kind is set before the swap so that io becomes a string holding the joined text.
      // Example: "ab" + 3 leaves "ab3" in io.
      io.Kind = kStr;
      io.Str.swap(l.Str);
      return true;
    }
    // A number on the left needs fresh text with the number first: 3 + "ab" gives "3ab".
    if (l.IsNumber() && io.Kind == kStr) {
      std::string text;
      text.reserve(32 + io.Str.size());
      AppendValueText(text, l, env.Separator);
      text += io.Str;
      io.Str.swap(text);
      return true;
    }
    return Fail(f, emNoAddOperand);
  }
  if (l.Kind == kInt && io.Kind == kInt) {
    io.Int = intarith::Add(l.Int, io.Int);
    return true;
  }
  // An integer with a real, or two reals, add as reals.
  if (l.IsNumber() && io.IsNumber()) return RealResult(l.AsReal() + io.AsReal(), io, f);
  return Fail(f, emNoAddOperand);
}

bool Arithmetic(uint8_t code, TValue& l, TValue& io, TOpFault& f) {
  if (!l.IsNumber() || !io.IsNumber()) return Fail(f, emNoNumber);
  if (l.Kind == kInt && io.Kind == kInt) {
    const int32_t a = l.Int, b = io.Int;
    switch (code) {
      case kOpSub:
        io.Int = intarith::Sub(a, b);
        return true;
      case kOpMul:
        io.Int = intarith::Mul(a, b);
        return true;
      default:
        // Both faults are sorted out before dividing. A zero divisor is a language error, while
        // overflow is a system failure.
        switch (intarith::DivFault(a, b)) {
          case intarith::TDivFault::ByZero:
            return Fail(f, emDivisionByZero);
          case intarith::TDivFault::Overflow:
            return Failure(f, kIntOverflow);
          case intarith::TDivFault::None:
            break;
        }
        return intarith::Div(a, b, io.Int);
    }
  }
  // Dividing by a zero divisor, integer 0 or real 0.0, is reported as the language's division
  // error before the real division could produce an infinity.
  if (code == kOpDiv && (io.Kind == kInt ? io.Int == 0 : io.Real == 0.0))
    return Fail(f, emDivisionByZero);
  double a = l.AsReal(), b = io.AsReal();
  double r = code == kOpSub ? a - b : code == kOpMul ? a * b : a / b;
  return RealResult(r, io, f);
}

bool Logical(uint8_t code, TValue& l, TValue& io, TOpFault& f) {
  // The left operand's kind chooses between bitwise integer logic and boolean logic. Both operands
  // already hold values here, so nothing is skipped.
  if (l.Kind == kInt) {
    if (io.Kind != kInt) return Fail(f, emNoInteger);
    io.Int = code == kOpAnd ? intarith::And(l.Int, io.Int) : intarith::Or(l.Int, io.Int);
    return true;
  }
  if (l.Kind == kBool) {
    if (io.Kind != kBool) return Fail(f, emNoBoolean);
    io.Bool = code == kOpAnd ? (l.Bool && io.Bool) : (l.Bool || io.Bool);
    return true;
  }
  return Fail(f, emNoBooleanOrInteger);
}

bool Binary(uint8_t code, TValue& l, TValue& io, TOpEnv& env, TOpFault& f) {
  switch (code) {
    case kOpAdd:
      return Add(l, io, env, f);
    case kOpSub:
    case kOpMul:
    case kOpDiv:
      return Arithmetic(code, l, io, f);
    case kOpOr:
    case kOpAnd:
      return Logical(code, l, io, f);
    case kFnPower: {
      if (!l.IsNumber() || !io.IsNumber()) return Fail(f, emNoNumber);
      double x = l.AsReal(), y = io.AsReal();
      // A zero base with a negative exponent is reported as division by zero. Other bad results,
      // such as a negative base with a fractional exponent giving NaN, fail in RealResult.
      if (x == 0.0 && y < 0.0) return Failure(f, kZeroDivide);
      return RealResult(std::pow(x, y), io, f);
    }
    case kFnArcTan2:
      // The arc tangent of a / b that the name promises: a wrong angle would mislead silently.
      if (!l.IsNumber() || !io.IsNumber()) return Fail(f, emNoNumber);
      // The left operand is the numerator, and the result is in radians covering all four
      // quadrants: ArcTan2(1, -1) gives about 2.356.
      return RealResult(std::atan2(l.AsReal(), io.AsReal()), io, f);
    case kFnShL:
    case kFnShR: {
      if (l.Kind != kInt || io.Kind != kInt) return Fail(f, emNoInteger);
      io.Int = code == kFnShL ? intarith::ShL(l.Int, io.Int) : intarith::ShR(l.Int, io.Int);
      return true;
    }
    case kFnPos: {
      if (l.Kind != kStr || io.Kind != kStr) return Fail(f, emNoString);
      // The left operand is the text sought and io the text searched. The position is 1-based,
      // with 0 for not found or an empty pattern: Pos("lo", "hello") gives 4.
      size_t at = l.Str.empty() ? std::string::npos : io.Str.find(l.Str);
      io.SetInt(at == std::string::npos ? 0 : int32_t(at + 1));
      return true;
    }
    case kFnGetChar: {
      if (l.Kind != kStr) return Fail(f, emNoString);
      if (io.Kind != kInt) return Fail(f, emNoInteger);
      // The position wraps modulo Length + 1; 0 and below would read outside the string: the
      // empty string. A string longer than an integer reaches takes every position as it is.
      const size_t len = l.Str.size();
      int32_t p = io.Int;
      // For "hello" the length is 5, so positions wrap modulo 6: position 7 becomes 1 and gives
      // "h", and position 6 becomes 0 and gives the empty string.
      if (len < size_t(INT32_MAX)) (void)intarith::Mod(io.Int, int32_t(len + 1), p);
      if (p >= 1)
        io.SetStr(std::string(1, l.Str[size_t(p - 1)]));
      else
        io.SetStr("");
      return true;
    }
    default:
      // Codes from kOpLess through kOpNotEqual are the comparisons.
      if (code >= kOpLess && code <= kOpNotEqual) return Relational(code, l, io, f);
      return Failure(f, "Unknown operation");
  }
}

}  // namespace

bool ApplyUnary(uint8_t code, TValue& v, TOpEnv& env, TOpFault& fault) {
  return Unary(code, v, env, fault);
}

// left is the first operand. io holds the second and receives the result, so the caller's stack
// slot for the right operand becomes the expression's value.
bool ApplyBinary(uint8_t code, TValue& left, TValue& io, TOpEnv& env, TOpFault& fault) {
  return Binary(code, left, io, env, fault);
}

}  // namespace kv::lang
