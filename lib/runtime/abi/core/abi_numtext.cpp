// Numbers and values as text for compiled code, and the two concatenations
// emitted C uses for string expressions. Results are handed out through the
// arena or the active region.
#include <climits>
#include <cstring>
#include <stdexcept>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/region.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

Str formatNum(std::string_view format, double x) {
  if (std::optional<Str> t = formatSpecialOrIntegral(x)) return std::move(*t);
  // The default format is to_chars' general form: no format to walk.
  if (format == "%.6g") return formatDefaultNum(x);
  return formatOneNumber(format, x);
}

// The value module's conversion, the one the interpreter prints with.
Str ombrixConv(const AwkValue& v, std::string_view format) { return toStrConvfmt(v, format); }

Str abiSubstrOfValue(AbiState& s, const AwkValue& v, bool hasLen, double m, double n) {
  if (v.flags & flagStrValid) return Str(awkSubstrView(v.strVal.view(), m, hasLen, n));
  Str text = ombrixConv(v, s.gOmbrixCONVFMT.view());
  return Str(awkSubstrView(text.view(), m, hasLen, n));
}

int64_t abiByteAtOfValue(AbiState& s, const AwkValue& v, double pos) {
  if (v.flags & flagStrValid) return byteAtOfValue(v, pos);
  return byteAtOfValue(newAwkValue(ombrixConv(v, s.gOmbrixCONVFMT.view())), pos);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

const char* ombrix_num_to_str(double x) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    Str t = formatNum(s.gOmbrixCONVFMT.view(), x);
    return rootPush(s, t);
  });
}

const char* ombrix_int_to_str(long long n) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    Str t = int64ToStr(int64_t(n));
    return rootPush(s, t);
  });
}

const char* ombrix_ofs(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixOFS); });
}

const char* ombrix_concat(const char* a, const char* b) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) -> const char* {
    std::string_view x = cText(a), y = cText(b);
    if (x.size() > SIZE_MAX - 1 - y.size()) throw std::overflow_error("concatenation too long");
    size_t n = x.size() + y.size();
    s.rgTopLen = n;
    if (regionDepth() > 0) return s.rgTop = regionCStr2(x.data(), x.size(), y.data(), y.size());
    if (n == 0) return s.rgTop = "";
    // Built in place: the arena keeps the one copy.
    char* dst = s.ombrixArena.reserve(n);
    if (!x.empty()) std::memcpy(dst, x.data(), x.size());
    if (!y.empty()) std::memcpy(dst + x.size(), y.data(), y.size());
    return s.rgTop = s.ombrixArena.commit(n);
  });
}

const char* ombrix_strcat_n(const char* const* parts, int n) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) -> const char* {
    if (n > 0 && parts == nullptr) throw std::invalid_argument("strcat_n: no parts given");
    size_t total = 0;
    for (int i = 0; i < n; i++) {
      size_t k = parts[i] ? std::strlen(parts[i]) : 0;
      if (k > SIZE_MAX - 1 - total) throw std::overflow_error("concatenation too long");
      total += k;
    }
    char* dst;
    s.rgTopLen = total;
    if (regionDepth() > 0) {
      // An n below 1 still gives a region text, empty.
      dst = static_cast<char*>(regionAlloc(total + 1));
    } else {
      if (n < 0) abiRangeFailure("part count", n);
      if (total == 0) return s.rgTop = "";
      dst = s.ombrixArena.reserve(total);
    }
    char* w = dst;
    for (int i = 0; i < n; i++) {
      if (!parts[i]) continue;
      size_t k = std::strlen(parts[i]);
      std::memcpy(w, parts[i], k);
      w += k;
    }
    if (regionDepth() > 0) {
      *w = '\0';
      return s.rgTop = dst;
    }
    return s.rgTop = s.ombrixArena.commit(total);
  });
}

}  // extern "C"
