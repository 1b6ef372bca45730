// The native JSON parser: a recursive descent over RFC 8259's grammar that
// builds boxed Lists and Dicts directly, declining (never raising to the
// program) on anything else, with a per-thread cache of the last document.
#include "runtime/json/json_native_parse.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/text/bytescan.hpp"
#include "runtime/text/utf8text.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Deeper documents decline whatever depth was asked for: the descent is
// recursive and its stack is finite.
constexpr int64_t kNpDepthCeiling = 4096;

// State of one parse. The functions below share pos, which each leaves just past what it read. A
// decline throws without restoring depth or the stacks, so a parser that declined can't be used
// again.
struct NpParser {
  std::string_view text;
  size_t pos = 0;
  int depth = 0;
  int maxDepth = 512;
  bool numbersAsText = false;
  bool rejectDuplicateKeys = false;
  bool strictSurrogates = false;
  // Elements and members of the open containers, innermost on top: each
  // container is built once its size is known, in storage of that size.
  std::vector<CollectionVal> items;
  std::vector<std::pair<Str, CollectionVal>> members;
};

// The last document that gave a List or Dict, with the settings it was read under. Depth and flags
// belong to the key because the same text can decline or give other values under different ones.
struct NpCache {
  Str src;
  int maxDepth = 0;
  int flags = 0;
  AwkValue val;
};

NpCache& npCache() {
  thread_local NpCache c;
  return c;
}

inline void npSkipWs(NpParser& p) noexcept {
  const char* t = p.text.data();
  size_t n = p.text.size();
  size_t i = p.pos;
  // Most gaps are empty or one blank: look before scanning.
  while (i < n && (t[i] == ' ' || t[i] == '\n' || t[i] == '\t' || t[i] == '\r')) {
    // Two blanks in a row hand over to the bulk scan. A carriage return as the second byte doesn't
    // trigger it, but the loop still steps over it on its next turn.
    if (i + 1 < n && (t[i + 1] == ' ' || t[i + 1] == '\n' || t[i + 1] == '\t')) {
      i = size_t(scanByteClass(p.text, int64_t(i), bcJsonSpace));
      break;
    }
    ++i;
  }
  p.pos = i;
}

int npHexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller makes sure that four bytes exist at the given place. "00e9" gives 14 * 16 + 9 = 233;
// a byte that is no hex digit gives -1, which no valid value can equal.
int32_t npHex4(std::string_view t, size_t at) noexcept {
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int d = npHexDigit(t[at + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Enters with pos on the opening quote and leaves it after the closing one. When the first byte
// that stops the scan is that closing quote, there is nothing to decode and the result is built
// straight from the source.
Str npParseString(NpParser& p) {
  std::string_view t = p.text;
  size_t start = ++p.pos;
  size_t stop = size_t(scanByteClass(t, int64_t(start), bcJsonPlain));
  if (stop >= t.size()) npDecline();
  if (t[stop] == '"') {
    p.pos = stop + 1;
    return Str(t.data() + start, stop - start);
  }
  // Escapes: decode into a buffer sized by a first walk to the end quote.
  size_t guess = 16;
  for (size_t k = stop; k < t.size(); ++k) {
    if (t[k] == '\\') {
      ++k;
    } else if (t[k] == '"') {
      guess = k - start;
      break;
    }
  }
  // Decoded into one buffer per thread: no temporary allocation per string.
  thread_local std::string out;
  out.clear();
  out.reserve(guess);
  size_t i = start;
  for (;;) {
    size_t j = size_t(scanByteClass(t, int64_t(i), bcJsonPlain));
    out.append(t.data() + i, j - i);
    i = j;
    if (i >= t.size()) npDecline();
    char c = t[i];
    if (c == '"') {
      p.pos = i + 1;
      return Str(out);
    }
    if (c != '\\') npDecline();  // a raw control byte
    if (i + 1 >= t.size()) npDecline();
    char e = t[i + 1];
    i += 2;
    if (int b = jsonLetterEscape(e); b >= 0) {
      out.push_back(char(b));
      continue;
    }
    switch (e) {
      case '"':
      case '/':
      case '\\':
        out.push_back(e);
        break;
      case 'u': {
        if (i + 4 > t.size()) npDecline();
        int32_t v = npHex4(t, i);
        if (v < 0) npDecline();
        i += 4;
        uint32_t cp = uint32_t(v);
        if (v >= 0xD800 && v <= 0xDFFF) {
          int32_t lo = -1;
          if (v <= 0xDBFF && i + 6 <= t.size() && t[i] == '\\' && t[i + 1] == 'u')
            lo = npHex4(t, i + 2);
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            cp = 0x10000 + uint32_t(v - 0xD800) * 0x400 + uint32_t(lo - 0xDC00);
            i += 6;
          } else {
            if (p.strictSurrogates) npDecline();
            cp = 0xFFFD;
          }
        }
        addUtf8(out, cp);
        break;
      }
      default:
        npDecline();
    }
  }
}

// Expects text whose grammar is already checked. strtod is the fallback: 1e400 becomes infinity
// and 1e-400 becomes zero. It needs a terminated string, which a slice of the document is not,
// hence the copy; the buffer holds up to 63 characters and the zero.
double npParseFloatText(const char* b, const char* e) {
  double x = 0;
  auto r = std::from_chars(b, e, x);
  if (r.ec == std::errc() && r.ptr == e) return x;
  // Out of range leaves the value unset: strtod gives the infinity or zero.
  size_t n = size_t(e - b);
  if (n < 64) {
    char buf[64];
    std::memcpy(buf, b, n);
    buf[n] = 0;
    return std::strtod(buf, nullptr);
  }
  return std::strtod(std::string(b, n).c_str(), nullptr);
}

// Checks the grammar first and converts afterwards. The digit test includes the bounds check, so a
// text ending in "-", "1." or "1e" declines without reading past the end.
void npParseNumber(NpParser& p, AwkValue& out) {
  std::string_view t = p.text;
  size_t n = t.size();
  size_t start = p.pos, i = p.pos;
  auto digit = [&](size_t j) { return j < n && t[j] >= '0' && t[j] <= '9'; };
  bool integral = true;
  if (t[i] == '-') ++i;
  if (!digit(i)) npDecline();
  if (t[i] == '0') {
    ++i;
    // A leading zero must stand alone: 0 and 0.5 pass, 01 declines.
    if (digit(i)) npDecline();
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && t[i] == '.') {
    integral = false;
    ++i;
    if (!digit(i)) npDecline();
    while (digit(i)) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    integral = false;
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) npDecline();
    while (digit(i)) ++i;
  }
  p.pos = i;
  // Keeps the spelling exactly, so 1.50 and 1e3 survive as written.
  if (p.numbersAsText) {
    out = newAwkValue(Str(t.data() + start, i - start));
    return;
  }
  double x;
  size_t len = i - start;
  // The length includes a minus sign, so a negative number takes this path with at most 17 digits.
  if (integral && len <= 18) {
    // Up to 18 digits are exact in an int64; its conversion rounds once,
    // as the decimal reading would.
    bool neg = t[start] == '-';
    int64_t v = 0;
    for (size_t k = start + neg; k < i; ++k) v = v * 10 + (t[k] - '0');
    x = double(neg ? -v : v);
  } else {
    x = npParseFloatText(t.data() + start, t.data() + i);
  }
  // Adding zero turns a negative zero, as read from -0.0, into plain zero and changes no other
  // value.
  out = newAwkValueNum(x + 0.0);
}

// The element that stores v, taking its reference over.
CollectionVal elementOf(AwkValue&& v) {
  if (v.extKind == vekCollection && v.extRef) {
    // v gives up its pointer before the adoption and becomes a scalar, so destroying it can't
    // release the reference that the element now owns.
    auto* c = static_cast<DorrikinCollection*>(std::exchange(v.extRef, nullptr));
    v.extKind = vekScalar;
    return CollectionVal::ofCollection(Ref<DorrikinCollection>::adopt(c));
  }
  return CollectionVal::ofScalar(std::move(v));
}

void npParseValue(NpParser& p, AwkValue& out);

void npParseArray(NpParser& p, AwkValue& out) {
  if (++p.depth > p.maxDepth) npDecline();
  std::string_view t = p.text;
  ++p.pos;
  npSkipWs(p);
  // Marks where this array's elements start on the shared stack. Nested arrays take theirs off
  // before returning: in [1,[2,3],4] the inner one starts at 1, pushes two, and drops back to 1
  // before its list is pushed. An index is used because growth may move the storage.
  size_t base = p.items.size();
  if (p.pos < t.size() && t[p.pos] == ']') {
    ++p.pos;
  } else {
    for (;;) {
      npSkipWs(p);
      AwkValue v;
      npParseValue(p, v);
      p.items.push_back(elementOf(std::move(v)));
      npSkipWs(p);
      if (p.pos >= t.size()) npDecline();
      char c = t[p.pos];
      if (c == ',') {
        ++p.pos;
        npSkipWs(p);
        // A comma must be followed by another element, so [1,] declines here.
        if (p.pos < t.size() && t[p.pos] == ']') npDecline();
        continue;
      }
      if (c == ']') {
        ++p.pos;
        break;
      }
      npDecline();
    }
  }
  --p.depth;
  Ref<DorrikinCollection> c = newCollection(ckList);
  std::vector<CollectionVal>& d = c->list().listData;
  d.reserve(p.items.size() - base);
  for (size_t k = base; k < p.items.size(); ++k) d.push_back(std::move(p.items[k]));
  p.items.resize(base);
  cowInitializeCollection(c.get());
  // Marks the list as still what the parser built; npTreePure relies on this before a cached tree
  // is handed out again.
  c->jsonPure = true;
  out = newAwkValue(c.get());
}

void npParseObject(NpParser& p, AwkValue& out) {
  if (++p.depth > p.maxDepth) npDecline();
  std::string_view t = p.text;
  ++p.pos;
  size_t base = p.members.size();
  npSkipWs(p);
  if (p.pos < t.size() && t[p.pos] == '}') {
    ++p.pos;
  } else {
    for (;;) {
      npSkipWs(p);
      if (p.pos >= t.size() || t[p.pos] != '"') npDecline();
      Str key = npParseString(p);
      npSkipWs(p);
      if (p.pos >= t.size() || t[p.pos] != ':') npDecline();
      ++p.pos;
      npSkipWs(p);
      AwkValue v;
      npParseValue(p, v);
      p.members.emplace_back(std::move(key), elementOf(std::move(v)));
      npSkipWs(p);
      if (p.pos >= t.size()) npDecline();
      char ch = t[p.pos];
      if (ch == ',') {
        ++p.pos;
        npSkipWs(p);
        if (p.pos < t.size() && t[p.pos] == '}') npDecline();
        continue;
      }
      if (ch == '}') {
        ++p.pos;
        break;
      }
      npDecline();
    }
  }
  --p.depth;
  Ref<DorrikinCollection> c = newCollection(ckDict);
  DictBoxedMap& m = c->dict().dictData;
  m.reserve(p.members.size() - base);
  for (size_t k = base; k < p.members.size(); ++k) {
    auto& [key, val] = p.members[k];
    // A repeated key keeps its first place and takes the last value.
    if (p.rejectDuplicateKeys && m.contains(key)) npDecline();
    m.put(std::move(key), std::move(val));
  }
  p.members.resize(base);
  cowInitializeCollection(c.get());
  c->jsonPure = true;
  out = newAwkValue(c.get());
}

// The byte after the word isn't looked at. In "truex" the x is left over, and the enclosing
// container or npParseText rejects it.
bool matchWord(const NpParser& p, std::string_view w) noexcept {
  return p.text.size() - p.pos >= w.size() && p.text.compare(p.pos, w.size(), w) == 0;
}

// The first byte decides the kind. Booleans become the numbers 1 and 0, so only null needs a value
// of its own.
void npParseValue(NpParser& p, AwkValue& out) {
  npSkipWs(p);
  std::string_view t = p.text;
  if (p.pos >= t.size()) npDecline();
  char c = t[p.pos];
  switch (c) {
    case '"':
      out = newAwkValue(npParseString(p));
      return;
    case '[':
      npParseArray(p, out);
      return;
    case '{':
      npParseObject(p, out);
      return;
    case 'f':
      if (!matchWord(p, "false")) npDecline();
      p.pos += 5;
      out = newAwkValueNum(0);
      return;
    case 't':
      if (!matchWord(p, "true")) npDecline();
      p.pos += 4;
      out = newAwkValueNum(1);
      return;
    case 'n':
      if (!matchWord(p, "null")) npDecline();
      p.pos += 4;
      out = jsonNullValue();
      return;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        npParseNumber(p, out);
        return;
      }
      npDecline();
  }
}

double numericArg(const AwkValue& v) { return toNum(v); }

// NaN counts as set.
bool optionSet(const AwkValue& v) {
  double x = numericArg(v);
  return x != 0 || std::isnan(x);
}

// Cheap tests come first: settings, then length, then address, and the bytes are compared only
// when the addresses differ. Empty text never hits.
bool npCheckParseCache(std::string_view text, int maxDepth, int flags, AwkValue& out) {
  NpCache& c = npCache();
  if (text.empty() || c.val.extKind != vekCollection || !c.val.extRef) return false;
  if (c.maxDepth != maxDepth || c.flags != flags) return false;
  if (text.size() != c.src.size()) return false;
  if (text.data() != c.src.data() && std::memcmp(text.data(), c.src.data(), text.size()) != 0)
    return false;
  // A nested collection changed through a reference since: parse afresh.
  if (!npTreePure(heldCollection(c.val))) return false;
  out = cowShareValue(AwkValue(c.val));
  return true;
}

}  // namespace

// The single way out for bad input at any depth; npParseText catches it and returns false.
void npDecline() { throw JsonDecline(); }

// Known by its struct name alone, which isJsonNativeDecline compares, so the two spellings must
// stay equal.
AwkValue npDeclineValue() { return newStructValue("__JsonNativeDecline", nullptr, 0, nullptr, 0); }

AwkValue jsonNullValue() {
  // Field-less and never written to: one per thread serves every null.
  thread_local AwkValue null = newStructValue("JsonNull", nullptr, 0, nullptr, 0);
  return null;
}

bool isJsonNativeDecline(const AwkValue& v) {
  DorrikinStruct* s = v.extKind == vekStruct ? asDorrikinStruct(v.extRef) : nullptr;
  return s && s->name == std::string_view("__JsonNativeDecline");
}

// Visits the containers of the tree until one fails. Kinds other than List and Dict count as
// changed, since the parser builds no others.
bool npTreePure(const DorrikinCollection* c) noexcept {
  if (!c || !c->jsonPure) return false;
  auto walk = [](const std::vector<CollectionVal>& d) {
    for (const CollectionVal& e : d)
      if (e.kind == cvkCollection && !npTreePure(e.collVal.get())) return false;
    return true;
  };
  switch (c->kind) {
    case ckList:
      return walk(c->list().listData);
    case ckDict:
      for (const auto& e : c->dict().dictData)
        if (e.value.kind == cvkCollection && !npTreePure(e.value.collVal.get())) return false;
      return true;
    default:
      return false;
  }
}

// The text must hold exactly one value, with blanks allowed around it. out is meaningful only on
// true: "1 2" sets it to 1 before the leftover is found. The depth is used as given, so the caller
// must keep it within what the stack can bear.
bool npParseText(std::string_view text, int maxDepth, int flags, AwkValue& out) {
  NpParser p;
  p.text = text;
  p.maxDepth = maxDepth;
  p.numbersAsText = flags & kNpNumbersAsText;
  p.rejectDuplicateKeys = flags & kNpRejectDuplicateKeys;
  p.strictSurrogates = flags & kNpStrictSurrogates;
  try {
    npSkipWs(p);
    if (p.pos >= text.size()) return false;
    npParseValue(p, out);
    npSkipWs(p);
    if (p.pos < text.size()) return false;
  } catch (const JsonDecline&) {
    return false;
  }
  return true;
}

AwkValue awkJsonNativeParse(const AwkValue& text, const AwkValue& depth,
                            const AwkValue& numbersAsText, const AwkValue& rejectDuplicateKeys,
                            const AwkValue& strictSurrogates) {
  double d = numericArg(depth);
  // Fractions are cut, so 2.9 allows two levels. Values below 1, NaN and numbers too large for the
  // conversion fall back to 512, while 5000 is lowered to the ceiling of 4096.
  int64_t md = d >= 1 && d < 9.2e18 ? int64_t(d) : 512;
  if (md > kNpDepthCeiling) md = kNpDepthCeiling;
  int maxDepth = int(md);
  int flags = (optionSet(numbersAsText) ? kNpNumbersAsText : 0) |
              (optionSet(rejectDuplicateKeys) ? kNpRejectDuplicateKeys : 0) |
              (optionSet(strictSurrogates) ? kNpStrictSurrogates : 0);
  AwkValue hit;
  // Text that already has its string form is looked up before toStr is called. Other values are
  // looked up after it, once there are bytes to compare.
  if ((text.flags & flagStrValid) && npCheckParseCache(text.strVal.view(), maxDepth, flags, hit))
    return hit;
  Str s = toStr(text);
  if (!(text.flags & flagStrValid) && npCheckParseCache(s.view(), maxDepth, flags, hit)) return hit;
  AwkValue out;
  if (!npParseText(s.view(), maxDepth, flags, out)) return npDeclineValue();
  // Scalars are returned without being cached, and they leave the previous document in place.
  if (out.extKind != vekCollection || !out.extRef) return out;
  NpCache& c = npCache();
  c.src = s;
  c.maxDepth = maxDepth;
  c.flags = flags;
  // The cache keeps one share of the tree and the caller gets another, as on a cache hit.
  c.val = cowShareValue(std::move(out));
  return cowShareValue(AwkValue(c.val));
}

}  // namespace ombrix
