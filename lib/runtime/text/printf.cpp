// The printf engine. Formats are walked in place (no piece list) for sprintf
// and printf; CONVFMT/OFMT texts are parsed once per change into a small
// per-thread cache. Output is appended straight into the caller's buffer.
#include "runtime/text/printf.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runtime/text/hexfmt.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// One piece seen through views into the format text (or into a FormatPart).
struct PartView {
  FormatPartKind kind = fpLiteral;
  std::string_view text;  // the literal, or the flags of a spec
  bool widthIsStar = false;
  int64_t width = kNoWidth;
  bool hasPrec = false;
  bool precIsStar = false;
  int64_t prec = 0;
  char conv = 0;
};

constexpr bool isFlagByte(char c) noexcept {
  return c == ' ' || c == '#' || c == '+' || c == '-' || c == '0';
}

// The 15 conversions, as a table indexed by byte.
constexpr auto kConvTable = [] {
  struct T {
    bool on[256] = {};
  } t;
  for (char c : std::string_view("%EFGXcdefgiosux")) t.on[static_cast<unsigned char>(c)] = true;
  return t;
}();
constexpr bool isConvByte(char c) noexcept { return kConvTable.on[static_cast<unsigned char>(c)]; }

int64_t readDecimal(std::string_view fmt, size_t& i) {
  int64_t v = 0;
  for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i) {
    int d = fmt[i] - '0';
    if (v > (INT64_MAX - d) / 10) throw ValueError("Parsed integer outside of valid range");
    v = v * 10 + d;
  }
  return v;
}

// Reads the piece starting at i into p and returns the index after it.
size_t nextPart(std::string_view fmt, size_t i, PartView& p) {
  const size_t n = fmt.size();
  p = PartView{};
  if (fmt[i] != '%') {
    const void* hit = std::memchr(fmt.data() + i, '%', n - i);
    size_t j = hit ? size_t(static_cast<const char*>(hit) - fmt.data()) : n;
    p.text = fmt.substr(i, j - i);
    return j;
  }
  const size_t start = i++;
  if (i < n && fmt[i] == '%') {
    p.text = fmt.substr(i, 1);
    return i + 1;
  }
  size_t f = i;
  while (i < n && isFlagByte(fmt[i])) ++i;
  std::string_view flags = fmt.substr(f, i - f);
  if (i < n && fmt[i] == '*') {
    p.widthIsStar = true;
    ++i;
  } else if (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
    p.width = readDecimal(fmt, i);
  }
  if (i < n && fmt[i] == '.') {
    p.hasPrec = true;
    ++i;
    if (i < n && fmt[i] == '*') {
      p.precIsStar = true;
      ++i;
    } else {
      p.prec = readDecimal(fmt, i);
    }
  }
  if (i >= n) {  // the format ends inside the specification
    p = PartView{};
    p.text = fmt.substr(start);
    return n;
  }
  char c = fmt[i];
  if (c == '$') throw AwkFormatError("'$' not permitted in awk formats");
  if (!isConvByte(c)) {  // length modifiers and unknown letters stay as text
    p = PartView{};
    p.text = fmt.substr(start, i + 1 - start);
    return i + 1;
  }
  p.kind = fpSpec;
  p.text = flags;
  p.conv = c;
  return i + 1;
}

PartView viewOf(const FormatPart& fp) noexcept {
  PartView p;
  p.kind = fp.kind;
  p.text = fp.kind == fpLiteral ? std::string_view(fp.literal) : std::string_view(fp.flags);
  p.widthIsStar = fp.widthIsStar;
  p.width = fp.width;
  p.hasPrec = fp.hasPrec;
  p.precIsStar = fp.precIsStar;
  p.prec = fp.prec;
  p.conv = fp.conv;
  return p;
}

// The flags of a spec reduced to a set (order fixed, repeats dropped):
// the C library gives repeats no meaning, and the C format fits a small
// fixed buffer however many flags were written.
struct FlagSet {
  bool space = false, hash = false, plus = false, minus = false, zero = false;
  explicit FlagSet(std::string_view f) noexcept {
    for (char c : f) {
      if (c == ' ')
        space = true;
      else if (c == '#')
        hash = true;
      else if (c == '+')
        plus = true;
      else if (c == '-')
        minus = true;
      else if (c == '0')
        zero = true;
    }
  }
  bool none() const noexcept { return !(space || hash || plus || minus || zero); }
  bool onlyZero() const noexcept { return zero && !(space || hash || plus || minus); }
};

struct CFormat {
  char buf[16];
  CFormat(const FlagSet& f, bool hasWidth, bool hasPrec, bool ll, char conv) noexcept {
    char* p = buf;
    *p++ = '%';
    if (f.space) *p++ = ' ';
    if (f.hash) *p++ = '#';
    if (f.plus) *p++ = '+';
    if (f.minus) *p++ = '-';
    if (f.zero) *p++ = '0';
    if (hasWidth) *p++ = '*';
    if (hasPrec) *p++ = '.', *p++ = '*';
    if (ll) *p++ = 'l', *p++ = 'l';
    *p++ = conv;
    *p = 0;
  }
};

// snprintf of one value appended to out: a 128-byte attempt first, a second
// pass at the exact size when the output is longer.
template <class T>
void cAppend(std::string& out, const char* cfmt, int64_t width, int64_t prec, T value) {
  const bool hw = width != kNoWidth, hp = prec != kNoWidth;
  const int w = int(width), pr = int(prec);
  auto call = [&](char* dst, size_t cap) {
    if (hw && hp) return std::snprintf(dst, cap, cfmt, w, pr, value);
    if (hw) return std::snprintf(dst, cap, cfmt, w, value);
    if (hp) return std::snprintf(dst, cap, cfmt, pr, value);
    return std::snprintf(dst, cap, cfmt, value);
  };
  const size_t old = out.size();
  out.resize(old + 128);
  int n = call(out.data() + old, 128);
  if (n < 0) {
    out.resize(old);
    return;
  }
  if (n >= 128) {
    out.resize(old + size_t(n) + 1);
    n = call(out.data() + old, size_t(n) + 1);
    if (n < 0) n = 0;
  }
  out.resize(old + size_t(n));
}

void appendPadded(std::string& out, std::string_view body, int64_t width, bool left) {
  size_t pad = 0;
  if (width != kNoWidth) {
    uint64_t w = width < 0 ? uint64_t(-width) : uint64_t(width);
    if (width < 0) left = true;
    if (w > body.size()) pad = size_t(w - body.size());
  }
  if (!left && pad) out.append(pad, ' ');
  out.append(body.data(), body.size());
  if (left && pad) out.append(pad, ' ');
}

int64_t starWidth(double x) noexcept {
  if (std::isnan(x) || x <= -2147483649.0 || x >= 2147483648.0) return 0;
  return clamp(int64_t(x));
}
int64_t starPrec(double x) noexcept {
  if (std::isnan(x) || x <= -2147483649.0 || x >= 2147483648.0) return -1;
  return clamp(int64_t(x));
}

int64_t signedOf(double x) noexcept {
  // NaN fails both tests.
  if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return int64_t(x);
  return INT64_MIN;
}
int64_t unsignedBitsOf(double x) noexcept {
  if (x >= 9223372036854775808.0 && x < 18446744073709551616.0)
    return int64_t(uint64_t(x));  // wraps to the same bit pattern
  return signedOf(x);
}

}  // namespace

bool printfWideUnsigned(const AwkValue& v, uint64_t& u) {
  constexpr uint8_t kMask = flagStrValid | flagNumValid | flagIsStr | flagFromFieldSrc;
  if (v.extKind != vekScalar || (v.flags & kMask) != (flagStrValid | flagNumValid) ||
      !(v.numVal >= 9223372036854775808.0 && v.numVal <= 18446744073709551616.0))
    return false;
  std::string_view t = v.strVal.view();
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), u);
  return ec == std::errc() && end == t.data() + t.size() && u > uint64_t(INT64_MAX);
}

int64_t printfIntArg(const AwkValue& v, bool isSigned) {
  if (uint64_t u; printfWideUnsigned(v, u)) return int64_t(u);
  // An integer value keeps its exact digits beside the rounded double (an
  // integer parameter, integer arithmetic, a huge integer literal): those
  // digits are the integer. A number's own text says no more than the
  // double, and a string or a field is read as its number, as AWK reads it.
  constexpr uint8_t kMask = flagStrValid | flagNumValid | flagIsStr | flagFromFieldSrc;
  if (v.extKind == vekScalar && (v.flags & kMask) == (flagStrValid | flagNumValid) &&
      std::fabs(v.numVal) >= 9007199254740992.0 && std::fabs(v.numVal) <= 9223372036854775808.0) {
    std::string_view t = v.strVal.view();
    int64_t n;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec == std::errc() && end == t.data() + t.size() && double(n) == v.numVal) return n;
  }
  const double x = toNum(v);
  return isSigned ? signedOf(x) : unsignedBitsOf(x);
}

namespace {

// The hex shapes that skip the C library: '%llx', '%*llx' and '%0*llx' with
// a width of at least 0, no precision.
bool appendHexFast(std::string& out, const FlagSet& f, int64_t width, int64_t prec, char conv,
                   uint64_t n) {
  if (prec != kNoWidth) return false;
  const bool hasWidth = width != kNoWidth;
  if (hasWidth && width < 0) return false;
  const bool zeroPad = f.onlyZero() && hasWidth;
  if (!f.none() && !zeroPad) return false;
  char buf[16];
  char* first = hexUIntDigits(n, conv == 'X', buf + 16);
  size_t digits = size_t(buf + 16 - first);
  if (hasWidth && uint64_t(width) > digits) out.append(size_t(width) - digits, zeroPad ? '0' : ' ');
  out.append(first, digits);
  return true;
}

// %g/%e/%f of a finite number without flags: to_chars gives the printf text
// directly (precision as printf reads it: absent or negative means 6).
bool plainFloatText(char conv, bool hasPrec, int64_t prec, double x, char* buf, size_t cap,
                    std::string_view& text) {
  if (!std::isfinite(x)) return false;
  std::chars_format cf;
  if (conv == 'g')
    cf = std::chars_format::general;
  else if (conv == 'e')
    cf = std::chars_format::scientific;
  else if (conv == 'f')
    cf = std::chars_format::fixed;
  else
    return false;
  int p = hasPrec && prec >= 0 ? int(prec) : 6;
  auto r = std::to_chars(buf, buf + cap, x, cf, p);
  if (r.ec != std::errc()) return false;  // long output: the C library
  text = std::string_view(buf, size_t(r.ptr - buf));
  return true;
}

bool appendPlainFloat(std::string& out, char conv, bool hasPrec, int64_t prec, double x) {
  char buf[128];
  std::string_view text;
  if (!plainFloatText(conv, hasPrec, prec, x, buf, sizeof buf, text)) return false;
  out.append(text.data(), text.size());
  return true;
}

// Flags the padding below reproduces: none, '-', '0', or both ('-' wins).
bool plainPadFlags(const FlagSet& f) noexcept { return !(f.space || f.hash || f.plus); }

// A number's unpadded text (a leading '-' at most) padded to the width as
// printf pads: '-' or a negative width to the left with spaces, '0' with
// zeros after the sign, otherwise spaces in front.
void appendPaddedNumber(std::string& out, std::string_view body, int64_t width, const FlagSet& f) {
  if (width == kNoWidth) {
    out.append(body.data(), body.size());
    return;
  }
  bool left = f.minus || width < 0;
  uint64_t w = width < 0 ? uint64_t(-width) : uint64_t(width);
  size_t pad = w > body.size() ? size_t(w - body.size()) : 0;
  if (pad == 0) {
    out.append(body.data(), body.size());
  } else if (left) {
    out.append(body.data(), body.size());
    out.append(pad, ' ');
  } else if (f.zero) {
    size_t sign = !body.empty() && body[0] == '-' ? 1 : 0;
    out.append(body.data(), sign);
    out.append(pad, '0');
    out.append(body.data() + sign, body.size() - sign);
  } else {
    out.append(pad, ' ');
    out.append(body.data(), body.size());
  }
}

void appendFloat(std::string& out, const FlagSet& f, int64_t width, bool hasPrec, int64_t prec,
                 char conv, double x) {
  if (width == kNoWidth && f.none() && appendPlainFloat(out, conv, hasPrec, prec, x)) return;
  if (width != kNoWidth && plainPadFlags(f) && std::isfinite(x)) {
    // Format unpadded aside, then pad: what the C library does for these.
    char buf[128];
    std::string_view body;
    if (plainFloatText(conv, hasPrec, prec, x, buf, sizeof buf, body)) {
      appendPaddedNumber(out, body, width, f);
      return;
    }
  }
  CFormat c(f, width != kNoWidth, hasPrec, false, conv);
  cAppend(out, c.buf, width, hasPrec ? prec : kNoWidth, x);
}

// %d of an unsigned integer past int64: its digits, with the sign flags,
// precision and padding a signed conversion gives a positive number.
void appendWideSigned(std::string& out, const FlagSet& f, int64_t width, int64_t prec, uint64_t u) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  std::string body;
  if (f.plus)
    body.push_back('+');
  else if (f.space)
    body.push_back(' ');
  const size_t digits = size_t(r.ptr - buf);
  if (prec != kNoWidth && prec > 0 && uint64_t(prec) > digits)
    body.append(size_t(prec) - digits, '0');
  body.append(buf, digits);
  const bool left = f.minus || (width != kNoWidth && width < 0);
  const uint64_t w = width == kNoWidth ? 0
                     : width < 0       ? uint64_t(0) - uint64_t(width)
                                       : uint64_t(width);
  if (w <= body.size()) {
    out += body;
  } else if (left) {
    out += body;
    out.append(size_t(w - body.size()), ' ');
  } else if (f.zero && (prec == kNoWidth || prec < 0)) {
    const size_t sign = body[0] == '+' || body[0] == ' ' ? 1 : 0;
    out.append(body, 0, sign);
    out.append(size_t(w - body.size()), '0');
    out.append(body, sign, std::string::npos);
  } else {
    out.append(size_t(w - body.size()), ' ');
    out += body;
  }
}

void appendInt(std::string& out, const FlagSet& f, int64_t width, bool hasPrec, int64_t prec,
               char conv, const AwkValue& v) {
  const bool isSigned = conv == 'd' || conv == 'i';
  const int64_t p = hasPrec ? prec : kNoWidth;
  if (uint64_t u; isSigned && printfWideUnsigned(v, u))
    return appendWideSigned(out, f, width, p, u);
  int64_t n = printfIntArg(v, isSigned);
  if ((conv == 'x' || conv == 'X') && appendHexFast(out, f, width, p, conv, uint64_t(n))) return;
  if ((isSigned || conv == 'u') && p == kNoWidth && plainPadFlags(f)) {
    char buf[24];
    auto r = isSigned ? std::to_chars(buf, buf + sizeof buf, n)
                      : std::to_chars(buf, buf + sizeof buf, uint64_t(n));
    appendPaddedNumber(out, std::string_view(buf, size_t(r.ptr - buf)), width, f);
    return;
  }
  CFormat c(f, width != kNoWidth, hasPrec, true, conv);
  if (isSigned)
    cAppend(out, c.buf, width, p, static_cast<long long>(n));
  else
    cAppend(out, c.buf, width, p, static_cast<unsigned long long>(n));
}

// %s by hand: the whole string, NUL bytes included; precision and width
// count bytes; the 0 flag pads with spaces as the C library does.
void appendString(std::string& out, const FlagSet& f, int64_t width, int64_t prec,
                  std::string_view s) {
  if (prec != kNoWidth && prec >= 0 && uint64_t(prec) < s.size()) s = s.substr(0, size_t(prec));
  appendPadded(out, s, width, f.minus);
}

void appendChar(std::string& out, const AwkValue& v, std::string_view flags, int64_t width);

// Applies one spec. `take` yields the next argument or raises.
template <class Take>
void emitSpec(std::string& out, const PartView& p, Take&& take) {
  int64_t width = kNoWidth, prec = kNoWidth;
  if (p.widthIsStar)
    width = starWidth(toNum(take()));
  else if (p.width != kNoWidth)
    width = clamp(p.width);
  if (p.hasPrec) prec = p.precIsStar ? starPrec(toNum(take())) : clamp(p.prec);
  FlagSet f(p.text);
  switch (p.conv) {
    case '%':
      out.push_back('%');
      return;
    case 'e':
    case 'f':
    case 'g':
    case 'E':
    case 'F':
    case 'G':
      appendFloat(out, f, width, p.hasPrec, prec, p.conv, toNum(take()));
      return;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      appendInt(out, f, width, p.hasPrec, prec, p.conv, take());
      return;
    case 'c':
      appendChar(out, take(), p.text, width);
      return;
    default: {  // 's'
      const AwkValue& a = take();
      if (a.flags & flagStrValid) {
        appendString(out, f, width, prec, a.strVal.view());
      } else {
        Str tmp = toStrCurrentConvfmt(a);
        appendString(out, f, width, prec, tmp.view());
      }
    }
  }
}

struct ArgCursor {
  std::string_view fmt;
  const AwkValue* args;
  size_t nargs;
  size_t next = 0;
  const AwkValue& operator()() {
    if (next >= nargs) throw AwkFormatError("not enough args in printf(" + std::string(fmt) + ")");
    return args[next++];
  }
};

void sprintfInto(std::string& out, std::string_view fmt, const AwkValue* args, size_t nargs) {
  ArgCursor cur{fmt, args, nargs};
  PartView p;
  for (size_t i = 0; i < fmt.size();) {
    i = nextPart(fmt, i, p);
    if (p.kind == fpLiteral)
      out.append(p.text.data(), p.text.size());
    else
      emitSpec(out, p, cur);
  }
}

// A per-thread scratch buffer, with a local fallback when a conversion hook
// re-enters the formatter while the scratch is in use.
struct Scratch {
  std::string buf;
  bool busy = false;
};
thread_local Scratch tScratch;

class ScratchLease {
 public:
  ScratchLease() {
    if (!tScratch.busy) {
      tScratch.busy = true;
      tScratch.buf.clear();
      s_ = &tScratch.buf;
      owned_ = true;
    } else {
      s_ = &local_;
    }
  }
  ~ScratchLease() {
    if (owned_) {
      if (tScratch.buf.capacity() > (1u << 20)) std::string().swap(tScratch.buf);
      tScratch.busy = false;
    }
  }
  std::string& str() noexcept { return *s_; }

 private:
  std::string local_;
  std::string* s_;
  bool owned_ = false;
};

// CONVFMT/OFMT: two entries, as programs alternate between the two texts.
struct NumFormat {
  std::string text;
  std::vector<FormatPart> parts;
  int single = -1;  // index of the only spec when it takes no star
  bool valid = false;
};
thread_local NumFormat tNumFormats[2];

const NumFormat& numFormatFor(std::string_view fmt) {
  NumFormat* c = tNumFormats;
  if (c[0].valid && c[0].text == fmt) return c[0];
  std::swap(c[0], c[1]);
  if (c[0].valid && c[0].text == fmt) return c[0];
  NumFormat fresh;
  fresh.parts = parseFormat(fmt);  // may raise: the cache keeps its entries
  fresh.text.assign(fmt.data(), fmt.size());
  int specs = 0;
  for (size_t k = 0; k < fresh.parts.size(); ++k)
    if (fresh.parts[k].kind == fpSpec) {
      ++specs;
      fresh.single = int(k);
    }
  if (specs != 1)
    fresh.single = -1;
  else if (const FormatPart& s = fresh.parts[size_t(fresh.single)];
           s.widthIsStar || s.precIsStar || s.conv == '%')
    fresh.single = -1;
  fresh.valid = true;
  c[0] = std::move(fresh);
  return c[0];
}

}  // namespace

const char* formatPartKindName(FormatPartKind k) noexcept {
  return k == fpSpec ? "fpSpec" : "fpLiteral";
}

int64_t clamp(int64_t n) noexcept {
  if (n < -999999) return -1000000;
  if (n > 999999) return 1000000;
  return n;
}

std::vector<FormatPart> parseFormat(std::string_view fmt) {
  std::vector<FormatPart> parts;
  PartView p;
  for (size_t i = 0; i < fmt.size();) {
    i = nextPart(fmt, i, p);
    FormatPart fp;
    fp.kind = p.kind;
    if (p.kind == fpLiteral) {
      fp.literal.assign(p.text.data(), p.text.size());
    } else {
      fp.flags.assign(p.text.data(), p.text.size());
      fp.widthIsStar = p.widthIsStar;
      fp.width = p.width;
      fp.hasPrec = p.hasPrec;
      fp.precIsStar = p.precIsStar;
      fp.prec = p.prec;
      fp.conv = p.conv;
    }
    parts.push_back(std::move(fp));
  }
  return parts;
}

namespace {
// printf and sprintf formats: a program runs the same few texts on every
// record, so their parts are kept (four entries, replaced in turn) instead
// of being parsed again each time.
struct ParsedFormat {
  std::string text;
  std::vector<FormatPart> parts;
  bool valid = false;
};
struct FormatCache {
  ParsedFormat entries[4];
  unsigned nextVictim = 0;
  int users = 0;  // a conversion that formats again must not see an entry replaced
};
thread_local FormatCache tFormats;

// The cached parts of fmt, or nil when the cache is in use or fmt does not
// parse (the lazy formatter then reports its error in the usual order).
const std::vector<FormatPart>* cachedParts(std::string_view fmt) {
  FormatCache& c = tFormats;
  if (c.users > 0) return nullptr;
  for (ParsedFormat& e : c.entries)
    if (e.valid && e.text == fmt) return &e.parts;
  ParsedFormat& e = c.entries[c.nextVictim++ % 4];
  e.valid = false;
  try {
    e.parts = parseFormat(fmt);
  } catch (...) {
    return nullptr;
  }
  e.text.assign(fmt.data(), fmt.size());
  e.valid = true;
  return &e.parts;
}

void emitParts(std::string& out, const std::vector<FormatPart>& parts, std::string_view fmt,
               const AwkValue* args, size_t nargs) {
  struct Use {
    Use() { ++tFormats.users; }
    ~Use() { --tFormats.users; }
  } use;
  ArgCursor cur{fmt, args, nargs};
  for (const FormatPart& fp : parts) {
    if (fp.kind == fpLiteral)
      out.append(fp.literal);
    else
      emitSpec(out, viewOf(fp), cur);
  }
}

void formatInto(std::string& out, std::string_view fmt, const AwkValue* args, size_t nargs) {
  if (const std::vector<FormatPart>* parts = cachedParts(fmt))
    emitParts(out, *parts, fmt, args, nargs);
  else
    sprintfInto(out, fmt, args, nargs);
}
}  // namespace

void awkSprintfAppend(std::string& out, std::string_view fmt, const AwkValue* args, size_t nargs) {
  const size_t old = out.size();
  try {
    formatInto(out, fmt, args, nargs);
  } catch (...) {
    out.resize(old);
    throw;
  }
}

void awkSprintfPartsAppend(std::string& out, std::span<const FormatPart> parts,
                           std::string_view fmt, const AwkValue* args, size_t nargs) {
  const size_t old = out.size();
  ArgCursor cur{fmt, args, nargs};
  try {
    for (const FormatPart& fp : parts) {
      if (fp.kind == fpLiteral)
        out.append(fp.literal);
      else
        emitSpec(out, viewOf(fp), cur);
    }
  } catch (...) {
    out.resize(old);
    throw;
  }
}

Str awkSprintf(std::string_view fmt, const AwkValue* args, size_t nargs) {
  ScratchLease lease;
  std::string& out = lease.str();
  formatInto(out, fmt, args, nargs);
  return Str(out.data(), out.size());
}

Str formatOneNumber(std::string_view fmt, double x) {
  const NumFormat& nf = numFormatFor(fmt);
  AwkValue arg = newAwkValueNum(x);
  ScratchLease lease;
  std::string& out = lease.str();
  if (nf.single < 0) {
    awkSprintfPartsAppend(out, nf.parts, nf.text, &arg, 1);
    return Str(out.data(), out.size());
  }
  for (const FormatPart& fp : nf.parts) {
    if (fp.kind == fpLiteral)
      out.append(fp.literal);
    else
      emitSpec(out, viewOf(fp), [&]() -> const AwkValue& { return arg; });
  }
  return Str(out.data(), out.size());
}

std::string rejoinPrintItems(std::string_view text,
                             const std::vector<std::pair<size_t, size_t>>& spans,
                             const std::vector<std::pair<size_t, double>>& nums,
                             std::string_view ofs, std::string_view ofmt) {
  std::string line;
  line.reserve(text.size() + spans.size() * ofs.size());
  size_t k = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i) line.append(ofs);
    if (k < nums.size() && nums[k].first == i) {
      AwkValue v;
      v.numVal = nums[k++].second;
      v.flags = flagNumValid;
      line.append(toStrConvfmtSlow(v, ofmt).view());
      continue;
    }
    line.append(text.substr(spans[i].first, spans[i].second - spans[i].first));
  }
  return line;
}

Str toStrConvfmtSlow(const AwkValue& v, std::string_view convfmt) {
  if (v.flags & flagStrValid) return v.strVal;
  // A box (bytes, a collection...) may cache a number but reads as its text.
  if ((v.flags & flagNumValid) && (v.extKind == vekScalar || v.extKind == vekEnum)) {
    if (std::optional<Str> s = formatSpecialOrIntegral(v.numVal)) return std::move(*s);
    // The default format is to_chars' general form: no format to walk.
    if (convfmt == "%.6g") return formatDefaultNum(v.numVal);
    return formatOneNumber(convfmt, v.numVal);
  }
  return toStr(v);
}

std::string buildCFormat(std::string_view flags, int64_t width, bool hasPrec, char conv) {
  std::string f = "%";
  f.append(flags.data(), flags.size());
  if (width != kNoWidth) f += '*';
  if (hasPrec) f += ".*";
  f += conv;
  return f;
}

namespace {
// The flags of a built C format: the bytes after '%' that are flag bytes.
std::string_view cfmtFlags(std::string_view cfmt) noexcept {
  size_t i = cfmt.empty() || cfmt[0] != '%' ? 0 : 1, j = i;
  while (j < cfmt.size() && isFlagByte(cfmt[j])) ++j;
  return cfmt.substr(i, j - i);
}
// A NUL-terminated copy for the C library.
template <class Fn>
Str withCString(std::string_view cfmt, Fn&& fn) {
  std::string c(cfmt);
  std::string out;
  fn(out, c.c_str());
  return Str(out.data(), out.size());
}
}  // namespace

Str formatOneString(std::string_view cfmt, std::string_view s, int64_t width, int64_t prec) {
  std::string out;
  appendString(out, FlagSet(cfmtFlags(cfmt)), width, prec, s);
  return Str(out.data(), out.size());
}

Str formatOneFloat(std::string_view cfmt, int64_t width, int64_t prec, double x) {
  return withCString(cfmt,
                     [&](std::string& out, const char* c) { cAppend(out, c, width, prec, x); });
}

Str formatOneInt(std::string_view cfmt, int64_t n, int64_t width, int64_t prec) {
  // The hex shapes native code emits most.
  if (prec == kNoWidth && cfmt.size() >= 4 && cfmt.substr(cfmt.size() - 3, 2) == "ll" &&
      (cfmt.back() == 'x' || cfmt.back() == 'X')) {
    std::string_view mid = cfmt.substr(1, cfmt.size() - 4);
    bool shapeOk = (mid.empty() && width == kNoWidth) ||
                   ((mid == "*" || mid == "0*") && width != kNoWidth && width >= 0);
    if (shapeOk) {
      std::string out;
      FlagSet f(mid == "0*" ? "0" : "");
      appendHexFast(out, f, width, prec, cfmt.back(), uint64_t(n));
      return Str(out.data(), out.size());
    }
  }
  return withCString(cfmt, [&](std::string& out, const char* c) {
    cAppend(out, c, width, prec, static_cast<long long>(n));
  });
}

bool classifiedIsString(const AwkValue& v) {
  if (v.flags & flagClassified) return (v.flags & flagIsStr) != 0;
  if (v.extKind == vekRegex) return true;
  if (v.flags & flagStrValid) return !isNumericString(v.strVal.view());
  Str tmp = toStr(v);
  return !isNumericString(tmp.view());
}

Utf8Bytes utf8Bytes(int64_t cp) noexcept {
  if (cp < 0x80) return {uint32_t(cp), 1};
  if (cp < 0x800) return {uint32_t(0xC0 | (cp >> 6)) | (uint32_t(0x80 | (cp & 0x3F)) << 8), 2};
  if (cp < 0x10000)
    return {uint32_t(0xE0 | (cp >> 12)) | (uint32_t(0x80 | ((cp >> 6) & 0x3F)) << 8) |
                (uint32_t(0x80 | (cp & 0x3F)) << 16),
            3};
  if (cp <= 0x10FFFF)
    return {uint32_t(0xF0 | (cp >> 18)) | (uint32_t(0x80 | ((cp >> 12) & 0x3F)) << 8) |
                (uint32_t(0x80 | ((cp >> 6) & 0x3F)) << 16) | (uint32_t(0x80 | (cp & 0x3F)) << 24),
            4};
  return {0, 0};
}

namespace {

// The bytes %c makes of a value (at most 4), written to buf.
size_t charBytes(const AwkValue& v, char* buf) {
  if (classifiedIsString(v)) {
    if (v.flags & flagStrValid) {
      if (v.strVal.empty()) return 0;
      buf[0] = v.strVal[0];
      return 1;
    }
    Str tmp = toStr(v);
    if (tmp.empty()) return 0;
    buf[0] = tmp[0];
    return 1;
  }
  double x = toNum(v);
  if (std::isnan(x) || x >= 9223372036854775808.0 || x <= -9223372036854775808.0) return 0;
  int64_t n = int64_t(x);
  if (n < 0) return 0;
  Utf8Bytes u = utf8Bytes(n);
  for (int k = 0; k < u.count; ++k) buf[k] = char((u.bytes >> (8 * k)) & 0xFF);
  return size_t(u.count);
}

void appendChar(std::string& out, const AwkValue& v, std::string_view flags, int64_t width) {
  char buf[4];
  size_t n = charBytes(v, buf);
  appendPadded(out, std::string_view(buf, n), width, flags.find('-') != std::string_view::npos);
}

}  // namespace

Str formatCharWidth(std::string_view s, std::string_view flags, int64_t width) {
  std::string out;
  appendPadded(out, s, width, flags.find('-') != std::string_view::npos);
  return Str(out.data(), out.size());
}

Str formatOneChar(const AwkValue& v, std::string_view flags, int64_t width) {
  char buf[4];
  size_t n = charBytes(v, buf);
  return formatCharWidth(std::string_view(buf, n), flags, width);
}

Str formatOneSpecNum(std::string_view cfmt, double x, int64_t width, int64_t prec) {
  const bool hasPrec = cfmt.find(".*") != std::string_view::npos;
  std::string out;
  appendFloat(out, FlagSet(cfmtFlags(cfmt)), width, hasPrec, hasPrec ? prec : kNoWidth,
              cfmt.empty() ? 'g' : cfmt.back(), x);
  return Str(out.data(), out.size());
}

Str formatOneSpecStr(std::string_view cfmt, std::string_view s, int64_t width, int64_t prec) {
  const bool hasPrec = cfmt.find(".*") != std::string_view::npos;
  std::string out;
  appendString(out, FlagSet(cfmtFlags(cfmt)), width, hasPrec ? prec : kNoWidth, s);
  return Str(out.data(), out.size());
}

int64_t printfStarArg(double x, bool isPrec) noexcept {
  return isPrec ? starPrec(x) : starWidth(x);
}

Str formatOneSpec(std::string_view cfmt, const AwkValue& v, int64_t width, int64_t prec) {
  PartView p;
  p.kind = fpSpec;
  p.text = cfmtFlags(cfmt);
  p.width = width;
  p.hasPrec = cfmt.find(".*") != std::string_view::npos;
  p.prec = p.hasPrec ? prec : 0;
  p.conv = cfmt.empty() ? 's' : cfmt.back();
  std::string out;
  emitSpec(out, p, [&]() -> const AwkValue& { return v; });
  return Str(out.data(), out.size());
}

}  // namespace ombrix
