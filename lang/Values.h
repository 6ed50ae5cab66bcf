// Values of the language: four kinds (string, real, integer, boolean) plus "no value yet", and
// the conversions between values and text that printing, "+" and the built-ins share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kv::lang {

// The kind letters double as token codes (78 string, 79 real, 80 integer, 87 boolean), so a
// literal node of a postfix chain carries its kind and its token code in one byte.
enum TKind : uint8_t {
  kNone = 0,
  kStr = 'N',
  kReal = 'O',
  kInt = 'P',
  kBool = 'W',
};

// One value. Only the member of the current kind is meaningful; Str keeps its buffer when the
// value changes kind, so a slot that is reused for numbers never allocates.
struct TValue {
  TKind Kind = kNone;
  bool Bool = false;
  int32_t Int = 0;
  double Real = 0.0;
  std::string Str;

  void SetInt(int32_t v) { Kind = kInt, Int = v; }
  void SetReal(double v) { Kind = kReal, Real = v; }
  void SetBool(bool v) { Kind = kBool, Bool = v; }
  void SetStr(std::string v) { Kind = kStr, Str = std::move(v); }
  void SetNone() { Kind = kNone; }
  // Copies kind and value; the string is copied only when the source is a string.
  void Assign(const TValue& v) {
    Kind = v.Kind;
    switch (v.Kind) {
      case kStr:
        Str = v.Str;
        break;
      case kReal:
        Real = v.Real;
        break;
      case kInt:
        Int = v.Int;
        break;
      case kBool:
        Bool = v.Bool;
        break;
      default:
        break;
    }
  }
  bool IsNumber() const { return Kind == kInt || Kind == kReal; }
  double AsReal() const { return Kind == kInt ? double(Int) : Real; }
};

// Exchanges kinds and values (parameters around a call, ":=:"). A string's text lives in Str;
// when neither value is a string the buffers stay where they are.
inline void SwapValues(TValue& a, TValue& b) {
  // Values of one kind exchange only the member that kind uses (numeric parameters of a
  // recursive call, the common case).
  if (a.Kind == b.Kind) {
    switch (a.Kind) {
      case kInt:
        std::swap(a.Int, b.Int);
        return;
      case kReal:
        std::swap(a.Real, b.Real);
        return;
      case kBool:
        std::swap(a.Bool, b.Bool);
        return;
      case kStr:
        a.Str.swap(b.Str);
        return;
      default:
        return;
    }
  }
  std::swap(a.Kind, b.Kind);
  std::swap(a.Bool, b.Bool);
  std::swap(a.Int, b.Int);
  std::swap(a.Real, b.Real);
  if (a.Kind == kStr || b.Kind == kStr) a.Str.swap(b.Str);
}

// The decimal separator of run-time conversions: the user's locale decimal point when it is
// "." or ",", otherwise ".". Read once from the environment's LC_NUMERIC.
char RegionalDecimalSeparator();

// Real in the general format with up to 15 significant digits: fixed notation for decimal
// exponents -4..14 (0.0001 up to below 1E15), otherwise d.dddE[-]x; "NAN", "INF", "-INF" for
// the special values. The one formatter of reals: run-time conversions pass the regional
// separator, the lexer's texts of program literals always ".".
std::string FormatReal(double v, char separator);
std::string FormatInt(int32_t v);

// The text of a value as Print shows it; a value without kind adds nothing.
void AppendValueText(std::string& out, const TValue& v, char separator);

// Text to integer: optional blanks before, optional sign, decimal digits or hexadecimal after
// "$" or "0x"; nothing after; within 32 bits.
std::optional<int32_t> ParseIntText(std::string_view text);
// Text to real with the given decimal separator: optional blanks around, optional sign, digits
// with at most one separator, optional exponent; the result must be finite.
std::optional<double> ParseRealText(std::string_view text, char separator);

}  // namespace kv::lang
