// UTF-8 rune operations. Walks step over ASCII bytes without decoding and
// consume each ill-formed subpart as one unit, as the Unicode Standard's
// table of well-formed sequences defines them.
#include "runtime/text/utf8text.hpp"

#include <cmath>
#include <cstring>

#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// i must be inside s. The result is at least 1, also for ill-formed input, so each walk built on
// it advances.
inline int64_t unitLen(std::string_view s, size_t i) noexcept {
  unsigned char c = static_cast<unsigned char>(s[i]);
  return c < 0x80 ? 1 : decodeAt(s, i).length;
}

// Position arguments: truncated toward zero, saturated, NaN lowest.
int64_t posOf(double x) noexcept {
  if (std::isnan(x)) return INT64_MIN;
  return truncSatI64(x);
}

AwkValue num(double x) { return newAwkValueNum(x); }

Str textOf(const AwkValue& v) { return toStr(v); }

}  // namespace

Utf8Decoded decodeAt(std::string_view s, size_t i) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) return {c, 1, true};
  // Continuation bytes cannot lead, C0 and C1 could only begin overlong forms, and leads above F4
  // would exceed U+10FFFF.
  if (c < 0xC2 || c > 0xF4) return {0xFFFD, 1, false};
  int total;
  uint32_t cp;
  // Only the second byte has a range that depends on the lead. The narrowed limits reject overlong
  // forms after E0 and F0, surrogates after ED and values above U+10FFFF after F4.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c < 0xE0) {
    total = 2;
    cp = c & 0x1F;
  } else if (c < 0xF0) {
    total = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else {
    total = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  }
  if (i + 1 >= n || p[i + 1] < lo || p[i + 1] > hi) return {0xFFFD, 1, false};
  cp = (cp << 6) | (p[i + 1] & 0x3F);
  for (int k = 2; k < total; ++k) {
    // The k bytes accepted so far form one ill-formed unit, and the byte that broke the sequence
    // is left for the next decode: E2 82 41 gives length 2, then 41 is read as a letter. A
    // complete E2 82 AC gives 0x20AC.
    if (i + size_t(k) >= n || (p[i + size_t(k)] & 0xC0) != 0x80) return {0xFFFD, k, false};
    cp = (cp << 6) | (p[i + size_t(k)] & 0x3F);
  }
  return {int32_t(cp), total, true};
}

bool utf8Valid(std::string_view s) noexcept { return utf8InvalidAt(s) == 0; }

int64_t utf8InvalidAt(std::string_view s) noexcept {
  size_t i = 0, n = s.size();
  while (i < n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Decoded d = decodeAt(s, i);
    if (!d.valid) return int64_t(i) + 1;
    i += size_t(d.length);
  }
  return 0;
}

int64_t utf8RuneLen(std::string_view s) noexcept {
  int64_t count = 0;
  for (size_t i = 0, n = s.size(); i < n; i += size_t(unitLen(s, i))) ++count;
  return count;
}

int64_t utf8RuneIndex(std::string_view s, std::string_view t) noexcept {
  // The search works on bytes; the loop then counts units until it reaches the one holding byte
  // at. In a two-byte letter followed by "a", "a" is found at byte 2 and the answer is 2. An empty
  // t is found at 0 and gives 1, even in an empty s.
  size_t at = s.find(t);
  if (at == std::string_view::npos) return 0;
  int64_t unit = 0;
  size_t i = 0;
  for (;;) {
    ++unit;
    size_t next = i + size_t(i < s.size() ? unitLen(s, i) : 1);
    if (at < next || next >= s.size()) return unit;
    i = next;
  }
}

int64_t bytePos(size_t len, double x) noexcept {
  // The range is checked on the double, before the conversion, since converting an out-of-range
  // double to an integer is undefined. With len 3, 3.9 gives offset 2 and 4 gives -1.
  if (std::isnan(x) || x < 1 || x >= double(len) + 1) return -1;
  return int64_t(x) - 1;
}

int64_t utf8RuneWidth(std::string_view s, double x) noexcept {
  int64_t i = bytePos(s.size(), x);
  if (i < 0) return 0;
  return unitLen(s, size_t(i));
}

int64_t utf8RuneCode(std::string_view s, double x) noexcept {
  int64_t i = bytePos(s.size(), x);
  if (i < 0) return -1;
  unsigned char c = static_cast<unsigned char>(s[size_t(i)]);
  if (c < 0x80) return c;
  // A position inside a multi-byte character meets a continuation byte and gives 0xFFFD.
  return decodeAt(s, size_t(i)).codePoint;
}

void addUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | ((cp >> 18) & 0x07)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

Str utf8Sanitize(std::string_view s) {
  int64_t bad = utf8InvalidAt(s);
  if (bad == 0) return Str(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = size_t(bad - 1);
  out.append(s.data(), i);
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    // Each ill-formed unit becomes one U+FFFD whatever its length, so E2 82 41 becomes EF BF BD
    // 41.
    Utf8Decoded d = decodeAt(s, i);
    if (d.valid)
      out.append(s.data() + i, size_t(d.length));
    else
      out.append("\xEF\xBF\xBD", 3);
    i += size_t(d.length);
  }
  return Str(out);
}

Str utf8Chr(double x) {
  uint32_t c = 0xFFFD;
  // NaN and infinities fail this test and keep U+FFFD; it also makes the conversion below well
  // defined.
  if (x >= 0 && x < 0x110000) {
    c = uint32_t(x);
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  }
  std::string out;
  addUtf8(out, c);
  return Str(out);
}

size_t runeByteOffset(std::string_view s, size_t i, int64_t k) noexcept {
  if (k <= 0 || i >= s.size()) return i;
  while (k-- > 0 && i < s.size()) i += size_t(unitLen(s, i));
  return i < s.size() ? i : s.size();
}

Str utf8RuneSubstr(std::string_view s, double m, bool hasLen, double n) {
  int64_t r = utf8RuneLen(s);
  int64_t start = posOf(m);
  // start is brought into 1..r+1 before any subtraction, because posOf can return INT64_MIN and r
  // + 1 - start would then overflow. With r = 5, m = 4 and n = 10, two runes remain and count
  // becomes 2.
  if (start < 1) start = 1;
  if (start > r + 1) start = r + 1;
  int64_t count = hasLen ? posOf(n) : r + 1 - start;
  if (count < 0) return Str();
  if (count > r + 1 - start) count = r + 1 - start;
  if (count == 0) return Str();
  size_t b = runeByteOffset(s, 0, start - 1);
  size_t e = runeByteOffset(s, b, count);
  return Str(s.substr(b, e - b));
}

bool isAscii(std::string_view s) noexcept {
  size_t i = 0, n = s.size();
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    // memcpy reads the word without alignment demands. The mask tests the top bit of all eight
    // bytes at once, so byte order does not matter.
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The temporary Str from textOf lives until the end of the full expression, so its view stays
// valid during the call.
AwkValue rtUtf8Valid(const AwkValue& v) { return num(utf8Valid(textOf(v).view()) ? 1 : 0); }
AwkValue rtUtf8InvalidAt(const AwkValue& v) { return num(double(utf8InvalidAt(textOf(v).view()))); }
AwkValue rtUtf8RuneLen(const AwkValue& v) { return num(double(utf8RuneLen(textOf(v).view()))); }
AwkValue rtUtf8RuneIndex(const AwkValue& s, const AwkValue& t) {
  return num(double(utf8RuneIndex(textOf(s).view(), textOf(t).view())));
}
AwkValue rtUtf8RuneWidth(const AwkValue& s, const AwkValue& pos) {
  return num(double(utf8RuneWidth(textOf(s).view(), toNum(pos))));
}
AwkValue rtUtf8RuneCode(const AwkValue& s, const AwkValue& pos) {
  return num(double(utf8RuneCode(textOf(s).view(), toNum(pos))));
}
AwkValue rtUtf8Sanitize(const AwkValue& v) { return newAwkValue(utf8Sanitize(textOf(v).view())); }
AwkValue rtUtf8Chr(const AwkValue& v) { return newAwkValue(utf8Chr(toNum(v))); }
AwkValue rtUtf8RuneSubstr(const AwkValue& s, const AwkValue& m, const AwkValue& n) {
  return newAwkValue(utf8RuneSubstr(textOf(s).view(), toNum(m), true, toNum(n)));
}

}  // namespace ombrix
