// The lenient JSON reader. Irregular text is absorbed into a value; the only
// errors are malformed Unicode escapes, raised as ValueError so that a bad
// document from a file or a peer is an error the program can catch, never
// the end of the process.
#include "runtime/json/json_read.hpp"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/text/bytescan.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/utf8text.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

struct JsonReader {
  std::string_view text;
  size_t pos = 0;
  int depth = 0;
  int maxDepth = kJsonMaxDepth;
  bool tooDeep = false;
  int64_t strayAt = -1;         // first byte where a container stopped early
  bool strict = false;          // bare words are malformed, not strings
  bool keepNumberText = false;  // numbers keep their text (as strnums)
  // Elements and members of the open containers, innermost on top, so each
  // container is built at its final size.
  std::vector<CollectionVal> items;
  std::vector<std::pair<Str, CollectionVal>> members;
};

bool isWs(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipWs(JsonReader& r) noexcept {
  while (r.pos < r.text.size() && isWs(r.text[r.pos])) ++r.pos;
}

// The element that stores v, taking its reference over.
CollectionVal elementOf(AwkValue&& v) {
  if (v.extKind == vekCollection && v.extRef) {
    auto* c = static_cast<DorrikinCollection*>(std::exchange(v.extRef, nullptr));
    v.extKind = vekScalar;
    return CollectionVal::ofCollection(Ref<DorrikinCollection>::adopt(c));
  }
  return CollectionVal::ofScalar(std::move(v));
}

int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four bytes as a number by the general hexadecimal reading: a prefix
// 0x, 0X or # skipped, underscores ignored, at least one digit, every byte
// used. -1 when they do not read so.
int32_t readHex4(std::string_view four) noexcept {
  size_t i = 0;
  if (four.size() >= 2 && four[0] == '0' && (four[1] == 'x' || four[1] == 'X'))
    i = 2;
  else if (!four.empty() && four[0] == '#')
    i = 1;
  int32_t v = 0;
  int digits = 0;
  for (; i < four.size(); ++i) {
    if (four[i] == '_') continue;
    int d = hexDigit(four[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
    ++digits;
  }
  return digits ? v : -1;
}

[[noreturn]] void malformed(const char* what) {
  throw ValueError(std::string("ombrix: malformed JSON: ") + what);
}

// pos is on the 'u'; leaves pos after the escape (and its partner).
void readUnicodeEscape(JsonReader& r, std::string& out) {
  std::string_view t = r.text;
  if (r.pos + 5 > t.size()) malformed("incomplete Unicode escape");
  int32_t hi = readHex4(t.substr(r.pos + 1, 4));
  if (hi < 0) malformed("invalid Unicode escape");
  r.pos += 5;
  if (hi >= 0xDC00 && hi <= 0xDFFF) malformed("unpaired Unicode surrogate");
  uint32_t cp = uint32_t(hi);
  if (hi >= 0xD800 && hi <= 0xDBFF) {
    if (r.pos + 6 > t.size() || t[r.pos] != '\\' || t[r.pos + 1] != 'u')
      malformed("unpaired Unicode surrogate");
    int32_t lo = readHex4(t.substr(r.pos + 2, 4));
    if (lo < 0) malformed("invalid Unicode escape");
    if (lo < 0xDC00 || lo > 0xDFFF) malformed("unpaired Unicode surrogate");
    r.pos += 6;
    cp = 0x10000 + uint32_t(hi - 0xD800) * 0x400 + uint32_t(lo - 0xDC00);
  }
  addUtf8(out, cp);
}

// pos on the opening quotation mark; leaves pos after the closing one.
Str parseString(JsonReader& r) {
  std::string_view t = r.text;
  size_t start = ++r.pos;
  size_t stop = size_t(scanByteClass(t, int64_t(start), bcJsonPlain));
  if (stop < t.size() && t[stop] == '"') {
    r.pos = stop + 1;
    return Str(t.substr(start, stop - start));
  }
  int64_t end = jsonStrRawEnd(t, start, true);
  thread_local std::string out;  // reused: no temporary allocation per string
  out.clear();
  out.reserve(end < 0 ? 16 : size_t(end) - start);
  size_t i = start;
  for (;;) {
    size_t j = size_t(scanByteClass(t, int64_t(i), bcJsonPlain));
    out.append(t.data() + i, j - i);
    i = j;
    if (i >= t.size()) break;  // unterminated: what was read so far
    char c = t[i];
    if (c == '"') {
      ++i;
      break;
    }
    if (c != '\\') {  // a raw control byte stays as it is
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) {
      i = t.size();
      break;
    }
    char e = t[i + 1];
    if (int b = jsonLetterEscape(e); b >= 0) {
      out.push_back(char(b));
      i += 2;
      continue;
    }
    switch (e) {
      case 'u':
        r.pos = i + 1;
        readUnicodeEscape(r, out);
        i = r.pos;
        continue;
      default:
        out.push_back(e);  // '"', '/', '\\' and any other byte stand for themselves
    }
    i += 2;
  }
  r.pos = i;
  return Str(out);
}

void parseValue(JsonReader& r, AwkValue& out);

void parseLiteralOrNumber(JsonReader& r, AwkValue& out) {
  std::string_view t = r.text;
  size_t start = r.pos;
  size_t i = start;
  while (i < t.size()) {
    char c = t[i];
    if (isWs(c) || c == ',' || c == ']' || c == '}') break;
    ++i;
  }
  r.pos = i;
  std::string_view tok = t.substr(start, i - start);
  if (tok == "true") {
    out = newAwkValueNum(1);
  } else if (tok == "false") {
    out = newAwkValueNum(0);
  } else if (tok == "null") {
    out = newAwkValue(Str());
  } else if (isJsonNumber(tok)) {
    double x = 0;
    auto res = std::from_chars(tok.data(), tok.data() + tok.size(), x);
    if (res.ec != std::errc()) x = std::strtod(std::string(tok).c_str(), nullptr);
    out = newAwkValueNum(x);
    // A short plain integer is the text its number is written as anyway.
    std::string_view digits = tok.substr(tok[0] == '-');
    bool plainInt = digits.size() <= 15 && tok != "-0" &&
                    digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (r.keepNumberText && !plainInt) {
      out.strVal = Str(tok);
      out.flags |= flagStrValid;
    }
  } else {
    if (r.strict && r.strayAt < 0) r.strayAt = int64_t(start);
    out = newAwkValue(Str(tok));
  }
}

void noteStray(JsonReader& r) noexcept {
  if (r.strayAt < 0) r.strayAt = int64_t(r.pos);
}

// True at the end of the text; a strict reader notes the unclosed container.
bool endsEarly(JsonReader& r) noexcept {
  if (r.pos < r.text.size()) return false;
  if (r.strict) noteStray(r);
  return true;
}

void parseArray(JsonReader& r, AwkValue& out) {
  std::string_view t = r.text;
  ++r.pos;
  skipWs(r);
  size_t base = r.items.size();
  if (r.pos < t.size() && t[r.pos] == ']') {
    ++r.pos;
  } else if (!endsEarly(r)) {
    for (;;) {
      AwkValue v;
      parseValue(r, v);
      r.items.push_back(elementOf(std::move(v)));
      skipWs(r);
      if (endsEarly(r)) break;
      char c = t[r.pos];
      if (c == ',') {
        ++r.pos;
        if (endsEarly(r)) break;
        continue;
      }
      if (c == ']') {
        ++r.pos;
        break;
      }
      noteStray(r);
      break;
    }
  }
  std::vector<CollectionVal> items;
  items.reserve(r.items.size() - base);
  for (size_t k = base; k < r.items.size(); ++k) items.push_back(std::move(r.items[k]));
  r.items.resize(base);
  out = listValueOf(std::move(items));
}

void parseObject(JsonReader& r, AwkValue& out) {
  std::string_view t = r.text;
  ++r.pos;
  skipWs(r);
  size_t base = r.members.size();
  if (r.pos < t.size() && t[r.pos] == '}') {
    ++r.pos;
  } else {
    for (;;) {
      skipWs(r);
      if (endsEarly(r)) break;
      if (t[r.pos] != '"') {
        noteStray(r);
        break;
      }
      Str key = parseString(r);
      skipWs(r);
      if (r.pos < t.size() && t[r.pos] == ':')
        ++r.pos;
      else if (r.strict)
        noteStray(r);
      skipWs(r);
      AwkValue v;
      parseValue(r, v);
      r.members.emplace_back(std::move(key), elementOf(std::move(v)));
      skipWs(r);
      if (endsEarly(r)) break;
      char ch = t[r.pos];
      if (ch == ',') {
        ++r.pos;
        continue;
      }
      if (ch == '}') {
        ++r.pos;
        break;
      }
      noteStray(r);
      break;
    }
  }
  Ref<DorrikinCollection> c = newCollection(ckDict);
  DictBoxedMap& m = c->dict().dictData;
  m.reserve(r.members.size() - base);
  // A repeated key keeps its first place and takes the last value.
  for (size_t k = base; k < r.members.size(); ++k)
    m.put(std::move(r.members[k].first), std::move(r.members[k].second));
  r.members.resize(base);
  cowInitializeCollection(c.get());
  out = newAwkValue(c.get());
}

void parseValue(JsonReader& r, AwkValue& out) {
  skipWs(r);
  std::string_view t = r.text;
  if (r.pos >= t.size()) {
    out = newAwkValue(Str());
    return;
  }
  char c = t[r.pos];
  if (c == '"') {
    out = newAwkValue(parseString(r));
  } else if (c == '{' || c == '[') {
    if (r.depth + 1 > r.maxDepth) {
      r.tooDeep = true;
      r.pos = t.size();
      out = newAwkValue(Str());
      return;
    }
    ++r.depth;
    if (c == '{')
      parseObject(r, out);
    else
      parseArray(r, out);
    --r.depth;
  } else {
    parseLiteralOrNumber(r, out);
  }
}

}  // namespace

int64_t jsonStrRawEnd(std::string_view text, size_t start, bool allowControl) noexcept {
  for (size_t i = start; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') return int64_t(i);
    if (c == '\\') {
      if (i + 1 >= text.size()) return -1;
      ++i;
    } else if (c < 0x20 && !allowControl) {
      return -1;
    }
  }
  return -1;
}

AwkValue awkJsonParseText(std::string_view text) {
  JsonReader r;
  r.text = text;
  AwkValue out;
  parseValue(r, out);
  // The reader keeps what it could read; what it had to leave is said.
  if (r.tooDeep)
    writeStderr(
        "ombrix: warning: JSON nested deeper than 512 levels: the rest of the text is "
        "ignored\n");
  else if (r.strayAt >= 0)
    writeStderr("ombrix: warning: malformed JSON at byte " + std::to_string(r.strayAt + 1) +
                ": the rest of the text is ignored\n");
  return out;
}

AwkValue awkJsonParseStrict(std::string_view text, bool keepNumberText) {
  JsonReader r;
  r.text = text;
  r.strict = true;
  r.keepNumberText = keepNumberText;
  AwkValue out;
  skipWs(r);
  if (r.pos >= text.size()) throw ValueError("malformed JSON: empty document");
  parseValue(r, out);
  if (r.tooDeep) throw ValueError("malformed JSON: nested deeper than 512 levels");
  if (r.strayAt < 0) {
    skipWs(r);
    if (r.pos < text.size()) r.strayAt = int64_t(r.pos);
  }
  if (r.strayAt >= 0) throw ValueError("malformed JSON at byte " + std::to_string(r.strayAt + 1));
  return out;
}

AwkValue awkJsonParse(const AwkValue& v) {
  Str text = toStr(v);
  return awkJsonParseText(text.view());
}

}  // namespace ombrix
