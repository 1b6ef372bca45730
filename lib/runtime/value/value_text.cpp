// Text operations on a value's string form read a cached `strVal` in place and
// convert only a value without one; the named-argument mapper; the Option and
// Result makers and the struct reads, all through the value hook table.
#include "runtime/value/value_text.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The value's string form without changing the value: the cached string is
// borrowed, anything else converted into `tmp`.
std::string_view textOf(const AwkValue& v, Str& tmp) {
  if (v.flags & flagStrValid) return v.strVal.view();
  tmp = toStr(v);
  return tmp.view();
}

int64_t indexIn(std::string_view s, std::string_view needle) noexcept {
  if (needle.empty()) return 1;
  if (needle.size() > s.size()) return 0;
  size_t at = s.find(needle);
  return at == std::string_view::npos ? 0 : int64_t(at) + 1;
}

// Truncation toward zero; NaN and large negative numbers count as the most
// negative integer, large positive ones saturate (a start or length beyond
// 2^63 reads as "past the end", not as "before the start").
int64_t truncPosition(double x) noexcept {
  if (std::isnan(x)) return INT64_MIN;
  return truncSatI64(x);
}

AwkValue makeOptRes(std::string_view type, const char* field, const AwkValue* value) {
  auto make = valueHooks.makeStructHandler;
  if (!make) return AwkValue();
  if (!value) return make(type, nullptr, nullptr, 0);
  Str name(field);
  AwkValue copy = *value;
  return make(type, &name, &copy, 1);
}

[[noreturn]] void raiseNoParam(const std::string& name) {
  throw ValueError("lambda call: call has no parameter named '" + name + "'");
}

[[noreturn]] void raiseBoundTwice(const std::string& name) {
  throw ValueError("lambda call: parameter '" + name + "' is bound more than once");
}

}  // namespace

int64_t awkIndexOfValue(const AwkValue& v, std::string_view needle) {
  Str tmp;
  return indexIn(textOf(v, tmp), needle);
}

int64_t awkIndexOfValueBytes(const AwkValue& v, const char* needle, int64_t needleLen) {
  Str tmp;
  std::string_view n =
      needleLen > 0 ? std::string_view(needle, size_t(needleLen)) : std::string_view();
  return indexIn(textOf(v, tmp), n);
}

int64_t ombrixIndexByteInLitBytes(const char* p, int64_t n, int64_t byte) noexcept {
  if (byte < 0) return 1;
  if (byte > 255 || n <= 0) return 0;
  const void* hit = std::memchr(p, int(byte), size_t(n));
  return hit ? static_cast<const char*>(hit) - p + 1 : 0;
}

Str substrOfValue(const AwkValue& v, bool hasLength, double start, double length) {
  Str tmp;
  std::string_view s = textOf(v, tmp);
  int64_t n = int64_t(s.size());
  int64_t p = truncPosition(start);
  if (p < 1) p = 1;
  if (p > n + 1) p = n + 1;
  int64_t rest = n + 1 - p;
  int64_t c = hasLength ? truncPosition(length) : rest;
  if (c <= 0) return Str();
  if (c > rest) c = rest;
  if (c == 0) return Str();
  return Str(s.data() + (p - 1), size_t(c));
}

int64_t byteAtOfValue(const AwkValue& v, double pos) {
  Str tmp;
  std::string_view s = textOf(v, tmp);
  int64_t n = int64_t(s.size());
  int64_t p = truncPosition(pos);
  if (p < 1) p = 1;
  if (p > n) return -1;  // n + 1 and beyond: past the end
  return static_cast<unsigned char>(s[size_t(p - 1)]);
}

std::vector<int64_t> ombrixMapNamedArgs(const std::vector<std::string>& argNames, int64_t argCount,
                                        int64_t paramCount,
                                        const std::vector<std::string>& paramNames) {
  if (paramCount < 0) throw std::out_of_range("ombrix: negative parameter count");
  std::vector<int64_t> r(size_t(paramCount), -1);
  int64_t k = int64_t(argNames.size());
  if (argNames.empty()) {
    int64_t bound = argCount < paramCount ? argCount : paramCount;
    for (int64_t i = 0; i < bound; ++i) r[size_t(i)] = i;
    return r;
  }
  if (argCount <= 0) return r;
  auto isNamed = [&](int64_t i) { return i < k && !argNames[size_t(i)].empty(); };
  if (paramCount == 0) {
    for (int64_t i = 0; i < argCount; ++i)
      if (isNamed(i)) raiseNoParam(argNames[size_t(i)]);
    return r;
  }
  int64_t known = int64_t(paramNames.size()) < paramCount ? int64_t(paramNames.size()) : paramCount;
  int64_t q = 0;
  for (int64_t i = 0; i < argCount; ++i) {
    if (isNamed(i)) {
      const std::string& name = argNames[size_t(i)];
      int64_t j = 0;
      while (j < known && paramNames[size_t(j)] != name) ++j;
      if (j == known) raiseNoParam(name);
      if (r[size_t(j)] != -1) raiseBoundTwice(name);
      r[size_t(j)] = i;
    } else {
      if (q < paramCount) {
        // A positional argument landing on a parameter already bound by name
        // would silently drop that named argument.
        if (r[size_t(q)] != -1)
          raiseBoundTwice(q < known ? paramNames[size_t(q)] : std::to_string(q));
        r[size_t(q)] = i;
      }
      ++q;
    }
  }
  return r;
}

AwkValue awkSome(const AwkValue& v) { return makeOptRes("Some", "value", &v); }
AwkValue awkNone() { return makeOptRes("None", nullptr, nullptr); }
AwkValue awkOk(const AwkValue& v) { return makeOptRes("Ok", "value", &v); }
AwkValue awkErr(const AwkValue& v) { return makeOptRes("Err", "error", &v); }

Str structTypeName(const AwkValue& v) {
  if (v.extKind == vekStruct && v.extRef && valueHooks.structTypeNameHandler)
    return valueHooks.structTypeNameHandler(v.extRef);
  return Str();
}

AwkValue structGetField(const AwkValue& v, std::string_view field) {
  if (v.extKind == vekStruct && v.extRef && valueHooks.structGetFieldHandler)
    return valueHooks.structGetFieldHandler(v.extRef, field);
  return AwkValue();
}

}  // namespace ombrix
