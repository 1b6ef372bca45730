// The string built-ins, split, sub and gsub. Value forms read a cached
// string in place and convert only when they must; split collects piece
// views into a reused per-thread list and stores them in one step.
#include "runtime/text/strfuncs.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/text/bytescan.hpp"
#include "runtime/text/literal_search.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/short_copy.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The string form of a value: a view of the cached string, or its CONVFMT
// text as a temporary that lives as long as this object.
class StrForm {
 public:
  explicit StrForm(const AwkValue& v) {
    if (v.flags & flagStrValid) {
      view_ = v.strVal.view();
    } else {
      tmp_ = toStrCurrentConvfmt(v);
      view_ = tmp_.view();
    }
  }
  StrForm(const StrForm&) = delete;
  StrForm& operator=(const StrForm&) = delete;
  std::string_view view() const noexcept { return view_; }

 private:
  Str tmp_;
  std::string_view view_;
};

// A string form that owns a reference to its bytes (a copy never allocates
// for a cached heap string), for callers that overwrite the value.
Str ownedStrForm(const AwkValue& v) { return toStrCurrentConvfmt(v); }

size_t findBytes(std::string_view s, size_t from, std::string_view t) noexcept {
  return findLiteralBytes(s, from, t);
}

template <class Out>
void expandInto(Out& out, std::string_view repl, std::string_view matched) {
  const size_t n = repl.size();
  size_t i = 0, run = 0;  // run: start of bytes copied unchanged
  while (i < n) {
    char c = repl[i];
    if (c == '&') {
      out.append(repl.data() + run, i - run);
      out.append(matched.data(), matched.size());
      run = ++i;
    } else if (c == '\\') {
      size_t k = i;
      while (k < n && repl[k] == '\\') ++k;
      if (k < n && repl[k] == '&') {
        size_t slashes = k - i;
        out.append(repl.data() + run, i - run);
        for (size_t b = 0; b < slashes / 2; ++b) out.push_back('\\');
        if (slashes % 2)
          out.push_back('&');
        else
          out.append(matched.data(), matched.size());
        run = i = k + 1;
      } else {
        i = k;  // the backslashes stay as written
      }
    } else {
      ++i;
    }
  }
  out.append(repl.data() + run, n - run);
}

// Piece lists are reused per thread; a huge split does not pin its memory.
thread_local std::vector<std::string_view> tPieces;

struct PieceList {
  std::vector<std::string_view>& v = tPieces;
  PieceList() { v.clear(); }
  ~PieceList() {
    if (v.capacity() > (size_t(1) << 20))
      std::vector<std::string_view>().swap(v);
    else
      v.clear();
  }
};

int64_t storePieces(AwkArray& arr, std::vector<std::string_view>& pieces) {
  int64_t n = int64_t(pieces.size());
  arr.fillSplitFields(pieces.data(), n);
  return n;
}

inline bool isSplitBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n'; }

void splitBlanks(std::string_view s, std::vector<std::string_view>& out) {
  const size_t n = s.size();
  size_t i = 0;
  for (;;) {
    while (i < n && isSplitBlank(s[i])) ++i;
    if (i >= n) return;
    size_t j = i + 1;
    while (j < n && !isSplitBlank(s[j])) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
}

void splitOnByte(std::string_view s, char c, std::vector<std::string_view>& out) {
  const char* base = s.data();
  size_t i = 0;
  for (;;) {
    const void* hit = std::memchr(base + i, c, s.size() - i);
    if (!hit) break;
    size_t j = size_t(static_cast<const char*>(hit) - base);
    out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  out.push_back(s.substr(i));
}

void splitBytes(std::string_view s, std::vector<std::string_view>& out) {
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) out.push_back(s.substr(i, 1));
}

}  // namespace

int64_t awkPosInt(double x) noexcept {
  if (std::isnan(x)) return INT64_MIN;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(x);
}

int64_t awkLength(const AwkValue& v) {
  bool sized = (v.extKind == vekCollection && v.extRef) || v.extKind == vekRange;
  if (sized && valueHooks.collLengthHandler) return valueHooks.collLengthHandler(v);
  // Bytes values render as their bytes, so the string form has their length.
  if (v.flags & flagStrValid) return int64_t(v.strVal.size());
  return int64_t(toStrCurrentConvfmt(v).size());
}

int64_t awkLength(const AwkArray& a) noexcept { return a.len(); }

int64_t awkIndex(std::string_view s, std::string_view t) noexcept {
  if (t.empty()) return 1;
  size_t p = findBytes(s, 0, t);
  return p == std::string_view::npos ? 0 : int64_t(p) + 1;
}

int64_t awkIndexValue(const AwkValue& v, std::string_view t) {
  StrForm f(v);
  return awkIndex(f.view(), t);
}

std::string_view awkSubstrView(std::string_view s, double m, bool hasLen, double n) noexcept {
  const int64_t len = int64_t(s.size());
  int64_t start = awkPosInt(m);
  if (start < 1) start = 1;
  if (start > len + 1) start = len + 1;
  const int64_t room = len + 1 - start;
  int64_t count = hasLen ? awkPosInt(n) : room;
  if (count <= 0) return {};
  if (count > room) count = room;
  return s.substr(size_t(start - 1), size_t(count));
}

Str awkSubstr(std::string_view s, double m, bool hasLen, double n) {
  return Str(awkSubstrView(s, m, hasLen, n));
}

Str awkSubstrValue(const AwkValue& v, double m, bool hasLen, double n) {
  StrForm f(v);
  return awkSubstr(f.view(), m, hasLen, n);
}

Str awkToUpper(std::string_view s) { return swarToUpperAscii(s); }
Str awkToLower(std::string_view s) { return swarToLowerAscii(s); }

int64_t awkMatch(std::string_view s, const Regex& re, int64_t& rstart, int64_t& rlength) {
  MatchBounds m = findBounds(s, re, 0);
  if (!m.found()) {
    rstart = 0;
    rlength = -1;
    return 0;
  }
  rstart = m.first + 1;
  rlength = m.last < m.first ? 0 : m.length();
  return rstart;
}

int64_t awkMatchValue(const AwkValue& v, const Regex& re, int64_t& rstart, int64_t& rlength) {
  StrForm f(v);
  return awkMatch(f.view(), re, rstart, rlength);
}

AwkValue awkSprintfValue(std::string_view fmt, const AwkValue* args, size_t nargs) {
  return newAwkValue(awkSprintf(fmt, args, nargs));
}

double awkStrScanClass(std::string_view s, double start, double cls) noexcept {
  const int64_t len = int64_t(s.size());
  int64_t c = awkPosInt(cls);
  if (c < 0 || c >= kByteClassCount) return double(len + 1);
  int64_t from = awkPosInt(start);
  if (from < 1) from = 1;
  if (len < from) return double(len + 1);
  return double(scanByteClass(s, from - 1, int(c)) + 1);
}

double awkStrScanClassValue(const AwkValue& v, double start, double cls) {
  StrForm f(v);
  return awkStrScanClass(f.view(), start, cls);
}

double awkStrIndexFrom(std::string_view s, std::string_view t, double start) noexcept {
  int64_t from = awkPosInt(start);
  if (from < 1) from = 1;
  if (t.empty()) return double(from);
  if (int64_t(s.size()) < from) return 0;
  size_t p = findBytes(s, size_t(from - 1), t);
  return p == std::string_view::npos ? 0 : double(p + 1);
}

double awkStrIndexFromValue(const AwkValue& v, std::string_view t, double start) {
  StrForm f(v);
  return awkStrIndexFrom(f.view(), t, start);
}

double awkStrPrefixAt(std::string_view s, std::string_view t, double pos) noexcept {
  if (t.empty()) return 1;
  int64_t p = awkPosInt(pos);
  if (p < 1 || t.size() > s.size()) return 0;
  // p - 1 + |t| <= |s|, written so that a huge p cannot overflow.
  if (uint64_t(p - 1) > s.size() - t.size()) return 0;
  return std::memcmp(s.data() + (p - 1), t.data(), t.size()) == 0 ? 1 : 0;
}

double awkStrPrefixAtValue(const AwkValue& v, std::string_view t, double pos) {
  StrForm f(v);
  return awkStrPrefixAt(f.view(), t, pos);
}

double awkStrStartsWith(std::string_view s, std::string_view t) noexcept {
  if (t.empty()) return 1;
  if (t.size() > s.size()) return 0;
  return std::memcmp(s.data(), t.data(), t.size()) == 0 ? 1 : 0;
}

double awkStrStartsWithValue(const AwkValue& v, std::string_view t) {
  StrForm f(v);
  return awkStrStartsWith(f.view(), t);
}

double awkStrEndsWith(std::string_view s, std::string_view t) noexcept {
  if (t.empty()) return 1;
  if (t.size() > s.size()) return 0;
  return awkStrPrefixAt(s, t, double(s.size() - t.size() + 1));
}

double awkStrEndsWithValue(const AwkValue& v, std::string_view t) {
  StrForm f(v);
  return awkStrEndsWith(f.view(), t);
}

bool ombrixIsVarValueOperand(std::string_view a) noexcept {
  auto isAlpha = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (a.size() < 2 || !isAlpha(a[0])) return false;
  size_t i = 1;
  while (i < a.size() && (isAlpha(a[i]) || (a[i] >= '0' && a[i] <= '9'))) ++i;
  return i < a.size() && a[i] == '=';
}

Str ombrixInterpretEscapes(std::string_view s) {
  Str out;
  out.reserve(s.size());
  const size_t n = s.size();
  size_t run = 0, i = 0;
  while (i < n) {
    if (s[i] != '\\' || i + 1 >= n) {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    char c = s[i + 1];
    size_t next = i + 2;
    char byte;
    switch (c) {
      case '"':
        byte = '"';
        break;
      case '/':
        byte = '/';
        break;
      case '\\':
        byte = '\\';
        break;
      case 'a':
        byte = 7;
        break;
      case 'b':
        byte = 8;
        break;
      case 'f':
        byte = 12;
        break;
      case 'n':
        byte = 10;
        break;
      case 'r':
        byte = 13;
        break;
      case 't':
        byte = 9;
        break;
      case 'v':
        byte = 11;
        break;
      default:
        if (c >= '0' && c <= '7') {
          unsigned v = unsigned(c - '0');
          while (next < n && next < i + 4 && s[next] >= '0' && s[next] <= '7')
            v = v * 8 + unsigned(s[next++] - '0');
          byte = char(v & 0xFF);
        } else {
          byte = c;  // the backslash is dropped
        }
    }
    out.push_back(byte);
    run = i = next;
  }
  out.append(s.data() + run, n - run);
  return out;
}

void fillSplitFields(AwkArray& arr, const std::string_view* pieces, int64_t n) {
  arr.fillSplitFields(pieces, n);
}

int64_t splitWsFast(std::string_view subject, AwkArray& arr) {
  arr.clear();
  PieceList pieces;
  splitBlanks(subject, pieces.v);
  return storePieces(arr, pieces.v);
}

int64_t splitCharFast(std::string_view subject, AwkArray& arr, char sep) {
  arr.clear();
  if (subject.empty()) return 0;
  PieceList pieces;
  splitOnByte(subject, sep, pieces.v);
  return storePieces(arr, pieces.v);
}

int64_t awkSplit(std::string_view subject, AwkArray& arr, std::string_view fs) {
  arr.clear();
  if (subject.empty()) return 0;
  PieceList pieces;
  if (fs.size() == 1) {
    if (fs[0] == ' ')
      splitBlanks(subject, pieces.v);
    else
      splitOnByte(subject, fs[0], pieces.v);
  } else if (fs.empty()) {
    splitBytes(subject, pieces.v);
  } else {
    Ref<Regex> re = compileAwkEre(fs);
    splitByRegexInto(subject, *re, pieces.v);
  }
  return storePieces(arr, pieces.v);
}

int64_t awkSplit(const Str& subject, AwkArray& arr, const Str& fs) {
  // Own references: clearing the array may free an element we were given.
  Str s = subject, f = fs;
  return awkSplit(s.view(), arr, f.view());
}

int64_t awkSplit(std::string_view subject, AwkArray& arr, const Regex& re) {
  if (re.emptyPattern) return awkSplit(subject, arr, std::string_view());
  arr.clear();
  if (subject.empty()) return 0;
  PieceList pieces;
  splitByRegexInto(subject, re, pieces.v);
  return storePieces(arr, pieces.v);
}

int64_t awkSplit(const Str& subject, AwkArray& arr, const Regex& re) {
  Str s = subject;
  return awkSplit(s.view(), arr, re);
}

int64_t ombrixSplitVal(const Str& subject, AwkArray& arr, const AwkValue& sep) {
  Str s = subject;
  AwkValue keep = sep;  // the separator may be an element of arr
  if (keep.extKind == vekRegex) {
    // A regex value's string is its pattern; the compile cache answers it.
    Ref<Regex> re = compileAwkEre(keep.strVal.view());
    return awkSplit(s.view(), arr, *re);
  }
  Str fs = ownedStrForm(keep);
  return awkSplit(s.view(), arr, fs.view());
}

void expandReplacementInto(std::string& out, std::string_view repl, std::string_view matched) {
  expandInto(out, repl, matched);
}

Str expandReplacement(std::string_view repl, std::string_view matched) {
  Str out;
  expandInto(out, repl, matched);
  return out;
}

namespace {

// The subject with its one match at [first, first + matchLen) replaced: sub's
// result.
Str replacedOnce(std::string_view sv, size_t first, size_t matchLen, std::string_view repl) {
  Str out;
  out.reserve(sv.size() - matchLen + repl.size());
  out.append(sv.data(), first);
  expandInto(out, repl, sv.substr(first, matchLen));
  out.append(sv.data() + first + matchLen, sv.size() - first - matchLen);
  return out;
}

}  // namespace

bool awkSub(const Regex& re, std::string_view repl, AwkValue& target) {
  // A view of the target is enough: it is overwritten only after its last use.
  StrForm s(target);
  std::string_view sv = s.view();
  size_t first, matchLen;
  if (re.isLiteral) {
    first = findBytes(sv, 0, re.literalBytes);
    if (first == std::string_view::npos) return false;
    matchLen = re.literalBytes.size();
  } else {
    MatchBounds m = findBounds(sv, re, 0);
    if (!m.found()) return false;
    first = size_t(m.first);
    matchLen = m.last < m.first ? 0 : size_t(m.length());
  }
  target = newAwkValue(replacedOnce(sv, first, matchLen, repl));
  return true;
}

namespace {

// gsub's result under construction: this thread's reused bytes, appended to
// inline (the pieces are short spans of the subject and the replacement,
// never the buffer itself); one Str is made from it at the end.
class GsubOut {
 public:
  GsubOut() : buf_(tBuf), data_(buf_.data()), cap_(buf_.size()) {}
  ~GsubOut() {
    if (buf_.size() > (size_t(1) << 24)) std::string().swap(buf_);
  }
  void reserve(size_t n) {
    if (n > cap_) grow(n);
  }
  [[gnu::always_inline]] void append(const char* p, size_t n) {
    if (n > cap_ - len_) [[unlikely]]
      grow(2 * (len_ + n));
    char* d = data_ + len_;
    copyBytesShort(d, p, n);
    len_ += n;
  }
  void push_back(char c) { append(&c, 1); }
  Str take() const { return Str(data_, len_); }

 private:
  [[gnu::noinline]] void grow(size_t n) {
    buf_.resize(n);
    data_ = buf_.data();
    cap_ = buf_.size();
  }

  static thread_local std::string tBuf;
  std::string& buf_;
  char* data_;
  size_t cap_;
  size_t len_ = 0;
};
thread_local std::string GsubOut::tBuf;

// A replacement text read once for every match of a gsub: the literal runs
// that expandReplacement writes, each but the last followed by the matched
// text. A text too long, or with too many `&`, is not planned.
class ReplPlan {
 public:
  explicit ReplPlan(std::string_view repl) noexcept {
    if (repl.empty()) return;
    if (repl.size() > sizeof bytes_) {
      ok_ = false;
      return;
    }
    expandInto(*this, repl, std::string_view(&kMatch, 0));
    ends_[runs_] = uint8_t(len_);
  }
  bool planned() const noexcept { return ok_; }
  [[gnu::always_inline]] void writeTo(GsubOut& out, std::string_view matched) const {
    size_t from = 0;
    for (int k = 0;; ++k) {
      out.append(bytes_ + from, ends_[k] - from);
      if (k == runs_) return;
      from = ends_[k];
      out.append(matched.data(), matched.size());
    }
  }

  // What expandInto writes while the plan is made: bytes, or the match.
  void append(const char* p, size_t n) noexcept {
    if (p == &kMatch) {
      if (runs_ + 1 >= kMaxRuns) ok_ = false;
      if (ok_) ends_[runs_++] = uint8_t(len_);
      return;
    }
    if (!ok_) return;
    std::memcpy(bytes_ + len_, p, n);
    len_ += n;
  }
  void push_back(char c) noexcept { append(&c, 1); }

 private:
  static constexpr int kMaxRuns = 8;
  static constexpr char kMatch = 0;
  char bytes_[64];
  uint8_t ends_[kMaxRuns] = {};  // where each run ends in bytes_
  size_t len_ = 0;
  int runs_ = 0;  // runs followed by the match
  bool ok_ = true;
};

// gsub's replacement, read once rather than at every match: one without &
// or backslash is copied as it stands, any other follows its plan (or is
// expanded at each match when it is too long to plan).
class GsubReplacement {
 public:
  explicit GsubReplacement(std::string_view repl) noexcept
      : repl_(repl),
        plain_(repl.find_first_of("&\\") == std::string_view::npos),
        plan_(plain_ ? std::string_view() : repl) {}
  [[gnu::always_inline]] void replaceOneMatch(GsubOut& out, std::string_view matched) const {
    if (plain_)
      out.append(repl_.data(), repl_.size());
    else if (plan_.planned())
      plan_.writeTo(out, matched);
    else
      expandInto(out, repl_, matched);
  }

 private:
  std::string_view repl_;
  bool plain_;
  ReplPlan plan_;
};

}  // namespace

int64_t awkGsub(const Regex& re, std::string_view repl, AwkValue& target) {
  // A view of the target is enough: it is overwritten only after its last use.
  StrForm s(target);
  std::string_view sv = s.view();
  const int64_t len = int64_t(sv.size());
  GsubOut out;
  int64_t count = 0;
  int64_t h = 0;
  const GsubReplacement replacement(repl);
  if (re.isLiteral) {
    std::string_view lit = re.literalBytes;
    for (size_t p; (p = findBytes(sv, size_t(h), lit)) != std::string_view::npos;) {
      if (count++ == 0) out.reserve(sv.size());
      out.append(sv.data() + h, p - size_t(h));
      replacement.replaceOneMatch(out, lit);
      h = int64_t(p + lit.size());
    }
  } else if (re.hasByteRun || !re.fixedAlts.empty()) {
    // Byte runs and fixed alternatives never match empty: no stepping over
    // empty matches, and no general search per match.
    for (;;) {
      size_t first, end;
      if (re.hasByteRun) {
        if (!findByteRun(sv, re, size_t(h), first, end)) break;
      } else {
        MatchBounds m = fixedFind(sv, re, h);
        if (!m.found()) break;
        first = size_t(m.first);
        end = size_t(m.last) + 1;
      }
      if (count++ == 0) out.reserve(sv.size());
      out.append(sv.data() + h, first - size_t(h));
      replacement.replaceOneMatch(out, sv.substr(first, end - first));
      h = int64_t(end);
    }
  } else {
    bool afterNonEmpty = false;
    while (h <= len) {
      MatchBounds m = findBounds(sv, re, h);
      if (!m.found()) break;
      if (count == 0) out.reserve(sv.size());
      out.append(sv.data() + h, size_t(m.first - h));
      const bool empty = m.last < m.first;
      if (empty && m.first == h && afterNonEmpty) {
        // The empty match right after a replaced non-empty one is no match.
        if (h < len) out.push_back(sv[size_t(h)]);
        ++h;
        afterNonEmpty = false;
        continue;
      }
      replacement.replaceOneMatch(
          out, empty ? std::string_view() : sv.substr(size_t(m.first), size_t(m.length())));
      ++count;
      if (empty) {
        if (m.first >= len) {
          h = len + 1;
          break;
        }
        out.push_back(sv[size_t(m.first)]);
        h = m.first + 1;
        afterNonEmpty = false;
      } else {
        h = m.last + 1;
        afterNonEmpty = true;
      }
    }
  }
  if (count == 0) return 0;
  if (h < len) out.append(sv.data() + h, size_t(len - h));
  target = newAwkValue(out.take());
  return count;
}

// sub/gsub with a pattern of one bracket expression, given as its 256-bit
// byte set (bit b of byte b/8): each match is one byte, never empty, so the
// search needs no regex engine.
namespace {

inline bool inByteSet(const uint8_t* set, bool negate, unsigned char c) noexcept {
  return (((set[c >> 3] >> (c & 7)) & 1) != 0) != negate;
}

}  // namespace

bool awkSubByteSet(const uint8_t* set, bool negate, std::string_view repl, AwkValue& target) {
  StrForm s(target);
  std::string_view sv = s.view();
  size_t first = 0;
  while (first < sv.size() && !inByteSet(set, negate, static_cast<unsigned char>(sv[first])))
    ++first;
  if (first == sv.size()) return false;
  target = newAwkValue(replacedOnce(sv, first, 1, repl));
  return true;
}

int64_t awkGsubByteSet(const uint8_t* set, bool negate, std::string_view repl, AwkValue& target) {
  StrForm s(target);
  std::string_view sv = s.view();
  GsubOut out;
  int64_t count = 0;
  const GsubReplacement replacement(repl);
  size_t h = 0;
  for (size_t i = 0; i < sv.size(); ++i) {
    if (!inByteSet(set, negate, static_cast<unsigned char>(sv[i]))) continue;
    if (count++ == 0) out.reserve(sv.size());
    out.append(sv.data() + h, i - h);
    replacement.replaceOneMatch(out, sv.substr(i, 1));
    h = i + 1;
  }
  if (count == 0) return 0;
  if (h < sv.size()) out.append(sv.data() + h, sv.size() - h);
  target = newAwkValue(out.take());
  return count;
}

}  // namespace ombrix
