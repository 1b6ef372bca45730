// The general JSON writer. Scalars are written bare when their text is a JSON
// number; computed numbers keep every digit that tells them apart (shortest
// round trip), so nothing sent as JSON loses precision on the way.
#include "runtime/json/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/collections/collections.hpp"
#include "runtime/text/bytescan.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// Writes a value as JSON by recursion: stringifyValueInto picks the struct, collection or scalar
// writer, and those hand nested values back to it. writeCollectionJsonInto takes its element
// writer as a parameter, so the native printer shares the collection layout, the escaping and the
// number format while keeping its own rules for elements. jsonOutHint carries the size of the
// thread's last finished document to the next call, of either printer, which reserves its output
// from it.
thread_local constinit int64_t jsonOutHint = 0;

// Adds an eighth as headroom, so 8000 bytes give a hint of 9000, up to kJsonOutHintMax. The hint
// is replaced rather than raised, so a small document lowers it again.
void learnJsonOutHint(size_t len) noexcept {
  int64_t l = int64_t(len);
  int64_t h = l + l / 8;
  jsonOutHint = h < kJsonOutHintMax ? h : kJsonOutHintMax;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// An integer zero has no sign, so the caller passes the sign of -0.0 separately.
void appendInt(std::string& out, int64_t n, bool negativeZero) {
  char buf[24];
  if (n == 0) {
    if (negativeZero) out.push_back('-');
    out.push_back('0');
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, size_t(r.ptr - buf));
}

// A plain number that has no text of its own to keep: computed, not read.
bool isComputedNumber(const AwkValue& v) noexcept {
  // Numbers flagged as strings or as coming from a field are left out, so that stringifyScalarInto
  // writes them by their text.
  return v.extKind == vekScalar && (v.flags & flagNumValid) &&
         !(v.flags & (flagIsStr | flagFromFieldSrc));
}

}  // namespace

// x must be finite, which npFmtNumInto and stringifyScalarInto test first: the text of NaN or an
// infinity has no exponent for the code below to read.
void appendShortestNum(std::string& out, double x) {
  if (x == std::trunc(x) && std::fabs(x) <= 9007199254740991.0) {
    appendInt(out, int64_t(x), std::signbit(x));
    return;
  }
  // Scientific form of the shortest digits: [-]d[.ddd]e(+|-)XX.
  char sci[40];
  // Without a precision, to_chars gives the fewest digits that read back as the same double, at
  // most 17.
  auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  const char* p = sci;
  const char* end = r.ptr;
  char buf[40];
  char* w = buf;
  if (*p == '-') {
    *w++ = '-';
    ++p;
  }
  char digits[24];
  int k = 0;
  // Gathers the digits without the point: 1.25e-07 leaves 125 in digits, k = 3, and p on the e.
  while (p < end && *p != 'e') {
    if (*p != '.') digits[k++] = *p;
    ++p;
  }
  int exp10 = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(p + 1 + (p[1] == '+'), end, exp10);
  int n = exp10 + 1;  // |x| = 0.d1..dk x 10^n
  // Very small numbers, and whole ones that would need zeros filled in, keep an exponent: 1.5e-7
  // has n = -6 and gives 1.5e-07, 1e20 has k = 1 and n = 21 and gives 1e+20.
  if (n < -3 || n > k) {
    *w++ = digits[0];
    if (k > 1) {
      *w++ = '.';
      std::memcpy(w, digits + 1, size_t(k - 1));
      w += k - 1;
    }
    *w++ = 'e';
    *w++ = n <= 0 ? '-' : '+';
    // This is the absolute value of exp10; the sign is already written, and a single digit is
    // padded to two.
    int e = n - 1 < 0 ? 1 - n : n - 1;
    if (e < 10) *w++ = '0';
    auto er = std::to_chars(w, buf + sizeof buf, e);
    w = er.ptr;
  } else if (n <= 0) {
    *w++ = '0';
    *w++ = '.';
    // For 0.0001234 the digits are 1234 and n = -3, so three zeros follow the point.
    for (int i = 0; i < -n; ++i) *w++ = '0';
    std::memcpy(w, digits, size_t(k));
    w += k;
  } else if (n == k) {
    // Whole numbers above 2^53 - 1 whose digits reach the units, such as 9007199254740992 with k =
    // n = 16.
    std::memcpy(w, digits, size_t(k));
    w += k;
  } else {
    // The point falls inside the digits: 12.5 has digits 125 and n = 2, so 12 goes before it and 5
    // after.
    std::memcpy(w, digits, size_t(n));
    w += n;
    *w++ = '.';
    std::memcpy(w, digits + n, size_t(k - n));
    w += k - n;
  }
  out.append(buf, size_t(w - buf));
}

// Follows the JSON number grammar over the whole text. It decides what stringifyScalarInto writes
// bare, so accepting too much would produce invalid JSON: +1, .5 and 1. are all refused.
bool isJsonNumber(std::string_view s) noexcept {
  size_t i = 0, n = s.size();
  auto digit = [&](size_t j) { return j < n && s[j] >= '0' && s[j] <= '9'; };
  if (i < n && s[i] == '-') ++i;
  if (!digit(i)) return false;
  // A leading zero must stand alone before the point or exponent; 007 stops after its first digit
  // and fails the final length test.
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

void jsonEscapeInto(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0, n = s.size();
  while (i < n) {
    // Every byte but the control bytes, '"' and '\\' stands for itself, so
    // UTF-8 text and 0x7F are copied in the same runs as plain ASCII.
    size_t j = size_t(scanByteClass(s, int64_t(i), bcJsonPlain));
    if (j > i) {
      out.append(s.data() + i, j - i);
      i = j;
      if (i == n) break;
    }
    // Unsigned, so that bytes from 0x80 up do not turn negative and pass the test for control
    // bytes below.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    switch (c) {
      case '"':
        out.append("\\\"", 2);
        break;
      case '\\':
        out.append("\\\\", 2);
        break;
      case 0x08:
        out.append("\\b", 2);
        break;
      case 0x09:
        out.append("\\t", 2);
        break;
      case 0x0A:
        out.append("\\n", 2);
        break;
      case 0x0C:
        out.append("\\f", 2);
        break;
      case 0x0D:
        out.append("\\r", 2);
        break;
      default:
        if (c < 0x20) {
          char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          out.append(esc, 6);
        } else {
          out.push_back(char(c));  // 0x7F and every byte from 0x80 as it is
        }
    }
  }
  out.push_back('"');
}

void stringifyScalarInto(std::string& out, const AwkValue& v) {
  // Integral numbers print as integers either way; a fraction takes the
  // shortest digits rather than the six of its default text.
  if (isComputedNumber(v) && std::isfinite(v.numVal) && v.numVal != std::trunc(v.numVal)) {
    appendShortestNum(out, v.numVal);
    return;
  }
  // The text decides, not the type: a string 12 goes out bare, while 007 is quoted.
  Str text = toStr(v);
  if (isJsonNumber(text.view()))
    out.append(text.data(), text.size());
  else
    jsonEscapeInto(out, text.view());
}

// v must hold a struct, as s is used without a test; stringifyValueInto checks extRef before
// calling. Fields keep the order of fieldNames.
void stringifyStructInto(std::string& out, const AwkValue& v) {
  DorrikinStruct* s = structOfValue(v);
  out.push_back('{');
  for (size_t i = 0; i < s->fieldNames.size(); ++i) {
    if (i) out.push_back(',');
    jsonEscapeInto(out, s->fieldNames[i].view());
    out.push_back(':');
    stringifyValueInto(out, getStructField(s, s->fieldNames[i].view()));
  }
  out.push_back('}');
}

void stringifyValInto(std::string& out, const CollectionVal& cv) {
  if (cv.kind == cvkCollection)
    stringifyCollInto(out, cv.collVal.get());
  else
    stringifyValueInto(out, cv.scalarVal);
}

void writeCollectionJsonInto(std::string& out, DorrikinCollection* c, JsonElemWriter elem) {
  auto seq = [&](const auto& d) {
    out.push_back('[');
    for (size_t i = 0; i < d.size(); ++i) {
      if (i) out.push_back(',');
      elem(out, d[i]);
    }
    out.push_back(']');
  };
  switch (c->kind) {
    case ckList:
    case ckSet:
      // Has to come before listData or setData is read below, as ensureDictDataSynced does for
      // dictData.
      ensureSequenceDataSynced(c);
      seq(c->kind == ckList ? c->list().listData : c->set().setData);
      return;
    case ckQueue:
    case ckDeque:
      seq(c->deque().dequeData);
      return;
    case ckDict: {
      ensureDictDataSynced(c);
      out.push_back('{');
      bool first = true;
      for (const auto& e : c->dict().dictData) {
        if (!first) out.push_back(',');
        first = false;
        jsonEscapeInto(out, e.key.view());
        out.push_back(':');
        elem(out, e.value);
      }
      out.push_back('}');
      return;
    }
  }
}

void stringifyCollInto(std::string& out, DorrikinCollection* c) {
  writeCollectionJsonInto(out, c, stringifyValInto);
}

// A struct or collection value with a null extRef is written as a scalar, by its text.
void stringifyValueInto(std::string& out, const AwkValue& v) {
  if (v.extKind == vekStruct && v.extRef) {
    stringifyStructInto(out, v);
  } else if (v.extKind == vekCollection && v.extRef) {
    stringifyCollInto(out, heldCollection(v));
  } else {
    stringifyScalarInto(out, v);
  }
}

AwkValue awkJsonStringify(const AwkValue& v) {
  std::string out;
  // The hint is 0 until a thread has finished a document, so 64 bytes is the least reserved.
  out.reserve(jsonOutHint <= 64 ? 64 : size_t(jsonOutHint));
  stringifyValueInto(out, v);
  learnJsonOutHint(out.size());
  return newAwkValue(Str(out));
}

}  // namespace ombrix
