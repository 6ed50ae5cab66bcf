// Text of values: integers and reals as the language prints them, with the regional decimal
// separator, and the reading of numbers from text.
#include "lang/Values.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "lang/IntArith.h"

namespace kv::lang {

char RegionalDecimalSeparator() {
  // Reading the locale through a private handle leaves the process locale untouched, so the
  // conversions below stay independent of whatever the host application has set.
  static const char sep = [] {
    char result = '.';
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (loc != locale_t(0)) {
      const char* point = nl_langinfo_l(RADIXCHAR, loc);
      if (point && point[0] == ',' && point[1] == '\0') result = ',';
      freelocale(loc);
    }
    return result;
  }();
  return sep;
}

std::string FormatInt(int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FormatReal(double v, char separator) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0.0) return "0";
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  // buf holds [-]d.dddddddddddddde[+-]xx
  std::string_view s(buf, size_t(r.ptr - buf));
  bool negative = s[0] == '-';
  if (negative) s.remove_prefix(1);
  size_t e = s.find('e');
  std::string digits;
  digits += s[0];
  digits.append(s.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (negative) out += '-';
  if (exponent < -4 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += separator;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += '0';
    out += separator;
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  } else {
    size_t intDigits = size_t(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += separator;
      out.append(digits, intDigits);
    }
  }
  return out;
}

void AppendValueText(std::string& out, const TValue& v, char separator) {
  switch (v.Kind) {
    case kStr:
      out += v.Str;
      break;
    case kInt: {
      char buf[16];
      auto r = std::to_chars(buf, buf + sizeof buf, v.Int);
      out.append(buf, r.ptr);
      break;
    }
    case kReal:
      out += FormatReal(v.Real, separator);
      break;
    case kBool:
      out += v.Bool ? "True" : "False";
      break;
    default:
      break;
  }
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::optional<int32_t> ParseIntText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16, ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  if (i >= text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + d;
    // Hexadecimal text may spell the bit pattern of a negative number, as with $FFFFFFFF.
    if (value > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(0x80000000))) return std::nullopt;
  }
  if (base == 16) {
    int32_t bits = int32_t(uint32_t(value));
    return negative ? intarith::Neg(bits) : bits;
  }
  if (negative) return int32_t(-value);
  if (value > 0x7FFFFFFF) return std::nullopt;
  return int32_t(value);
}

std::optional<double> ParseRealText(std::string_view text, char separator) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  // Rebuild the number in the form that from_chars reads, checking the shape on the way.
  std::string n;
  size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') n += '-';
    ++i;
  }
  size_t mantissaDigits = 0;
  while (i < e && text[i] >= '0' && text[i] <= '9') n += text[i++], ++mantissaDigits;
  if (i < e && text[i] == separator) {
    n += '.', ++i;
    while (i < e && text[i] >= '0' && text[i] <= '9') n += text[i++], ++mantissaDigits;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    n += 'e', ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) n += text[i++];
    size_t expDigits = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') n += text[i++], ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != e) return std::nullopt;
  // strtod_l with the C locale: immune to the locale the host application has set; it also
  // reads underflow as a tiny number or 0, as the platform's conversion does.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char* end = nullptr;
  double value = strtod_l(n.c_str(), &end, cLocale);
  if (end != n.c_str() + n.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace kv::lang
