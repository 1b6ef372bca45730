// The CBOR codec: item construction, map puts and lookups, the canonical
// encoder and the strict decoder. Both directions keep their own stack of
// open arrays and maps, so a tree as deep as the syntax trees images hold
// (a 10^6-long concatenation) never recurses.
#include "tools/image/cbor.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "tools/image/image_error.hpp"

namespace ombrix {

// Throws a standard exception, not ImageCacheError, so code that catches only the latter does not
// see it.
void throwValueOutOfRange() { throw std::out_of_range("value out of range"); }

// Tests nothing itself, only reports: 300 against 0 and 255 reads "value out of range: 300 notin 0
// .. 255".
void throwNotIn(int64_t value, int64_t lo, int64_t hi) {
  throw std::out_of_range("value out of range: " + std::to_string(value) + " notin " +
                          std::to_string(lo) + " .. " + std::to_string(hi));
}

namespace {

// Releasing a value queues the values it held instead of releasing them
// from inside its destructor: a deep tree frees in a loop.
thread_local std::vector<CborValue*>* tPendingFrees = nullptr;

// The outermost call owns the queue. Deleting x releases its children, which re-enter here, find
// tPendingFrees set and only add themselves, so the call depth stays constant however deep the
// tree is.
void destroyCborValue(RtObject* o) {
  auto* v = static_cast<CborValue*>(o);
  if (tPendingFrees) {
    tPendingFrees->push_back(v);
    return;
  }
  std::vector<CborValue*> pending{v};
  tPendingFrees = &pending;
  while (!pending.empty()) {
    CborValue* x = pending.back();
    pending.pop_back();
    delete x;
  }
  // Must be reset before `pending` goes out of scope: the pointer refers to that local, and the
  // next release on this thread has to start a queue of its own.
  tPendingFrees = nullptr;
}

}  // namespace

// Hands destroyCborValue to the base as the destroy function, which is what routes releases
// through the queue above.
CborValue::CborValue(CborValueKind k) : RtObject(RtTag::rtOther, destroyCborValue), kind(k) {}

// The names are indexed by kind, so they must stay in enum order with cvkFloat last; a larger kind
// gives "cvkUnknown".
std::string_view cborKindName(CborValueKind kind) {
  static constexpr std::string_view kNames[] = {"cvkUint", "cvkNint",  "cvkBytes",
                                                "cvkText", "cvkArray", "cvkMap",
                                                "cvkBool", "cvkNull",  "cvkFloat"};
  return kind <= cvkFloat ? kNames[kind] : std::string_view("cvkUnknown");
}

CborRef cborUint(uint64_t u) {
  CborRef v = makeRef<CborValue>(cvkUint);
  v->uVal = u;
  return v;
}

CborRef cborInt(int64_t x) {
  if (x >= 0) return cborUint(uint64_t(x));
  CborRef v = makeRef<CborValue>(cvkNint);
  // CBOR stores a negative x as -1 - x, so -1 becomes 0 and -500 becomes 499. INT64_MIN becomes
  // 2^63 - 1, and the subtraction cannot overflow.
  v->uVal = uint64_t(-1 - x);
  return v;
}

CborRef cborBytes(std::string_view bytes) {
  CborRef v = makeRef<CborValue>(cvkBytes);
  v->sVal.assign(bytes);
  return v;
}

CborRef cborText(std::string_view s) {
  CborRef v = makeRef<CborValue>(cvkText);
  v->sVal.assign(s);
  return v;
}

CborRef cborBool(bool b) {
  CborRef v = makeRef<CborValue>(cvkBool);
  v->boolVal = b;
  return v;
}

CborRef cborNull() { return makeRef<CborValue>(cvkNull); }

CborRef cborFloat(double f) {
  CborRef v = makeRef<CborValue>(cvkFloat);
  v->fVal = f;
  return v;
}

CborRef cborArray(std::vector<CborRef> items) {
  CborRef v = makeRef<CborValue>(cvkArray);
  v->arrVal = std::move(items);
  return v;
}

// Pairs are kept in the order given, with no check for duplicates; sorting is left to the encoder.
CborRef cborMap(std::vector<CborPair> pairs) {
  CborRef v = makeRef<CborValue>(cvkMap);
  v->mapVal = std::move(pairs);
  return v;
}

namespace {

// Writers put the same few dozen keys into every node map: one shared text
// item per key spelling instead of one per put.
CborRef internedKey(std::string_view key) {
  // One table per thread, so no lock is needed. Each entry holds its item until the thread ends,
  // and the item sits in many maps at once, so a key taken from a map must not be modified.
  thread_local std::unordered_map<std::string, CborRef> keys;
  auto it = keys.find(std::string(key));
  if (it != keys.end()) return it->second;
  CborRef k = cborText(key);
  keys.emplace(std::string(key), k);
  return k;
}

}  // namespace

// Appends without looking for the key. After two puts of one key, cborGet finds the first and the
// encoder writes both.
void cborPut(const CborRef& map, std::string_view key, CborRef value) {
  assert(map && map->kind == cvkMap);
  map->mapVal.push_back(CborPair{internedKey(key), std::move(value)});
}

void cborPutInt(const CborRef& map, std::string_view key, int64_t x) {
  cborPut(map, key, cborInt(x));
}
void cborPutStr(const CborRef& map, std::string_view key, std::string_view s) {
  cborPut(map, key, cborText(s));
}
void cborPutBool(const CborRef& map, std::string_view key, bool b) {
  cborPut(map, key, cborBool(b));
}

// A linear search that returns a borrowed pointer, valid while the map keeps the pair. A null or
// non-map argument gives nullptr, so lookups can be chained through parts that may be absent.
const CborValue* cborGet(const CborValue* map, std::string_view key) {
  if (!map || map->kind != cvkMap) return nullptr;
  for (const CborPair& p : map->mapVal)
    if (p.key && p.key->kind == cvkText && p.key->sVal == key) return p.value.get();
  return nullptr;
}

// The caller must pass a cvkUint or cvkNint, since any other kind would be read as negative. Below
// 2^63 both forms fit: a cvkNint holding 2^63 - 1 gives exactly INT64_MIN.
int64_t cborIntValue(const CborValue* v) {
  if (v->uVal >= (uint64_t(1) << 63)) throwValueOutOfRange();
  return v->kind == cvkUint ? int64_t(v->uVal) : -1 - int64_t(v->uVal);
}

// An absent key or another kind gives the default, but an integer outside int64_t throws.
int64_t cborGetInt(const CborValue* map, std::string_view key, int64_t dflt) {
  const CborValue* v = cborGet(map, key);
  if (!v || (v->kind != cvkUint && v->kind != cvkNint)) return dflt;
  return cborIntValue(v);
}

std::string cborGetStr(const CborValue* map, std::string_view key, std::string_view dflt) {
  const CborValue* v = cborGet(map, key);
  return v && v->kind == cvkText ? v->sVal : std::string(dflt);
}

bool cborGetBool(const CborValue* map, std::string_view key, bool dflt) {
  const CborValue* v = cborGet(map, key);
  return v && v->kind == cvkBool ? v->boolVal : dflt;
}

// Integers are accepted too, so a stored 3 reads as 3.0. An unsigned value converts directly at
// any size; a negative one goes through int64_t and therefore needs the range check.
double cborGetFloat(const CborValue* map, std::string_view key, double dflt) {
  const CborValue* v = cborGet(map, key);
  if (!v) return dflt;
  switch (v->kind) {
    case cvkUint:
      return double(v->uVal);
    case cvkNint:
      if (v->uVal >= (uint64_t(1) << 63)) throwValueOutOfRange();
      return double(-1 - int64_t(v->uVal));
    case cvkFloat:
      return v->fVal;
    default:
      return dflt;
  }
}

// An element that is not text becomes an empty string instead of being dropped, so positions still
// match the stored array.
std::vector<std::string> cborGetStrSeq(const CborValue* map, std::string_view key) {
  std::vector<std::string> out;
  const CborValue* v = cborGet(map, key);
  if (!v || v->kind != cvkArray) return out;
  out.reserve(v->arrVal.size());
  for (const CborRef& e : v->arrVal)
    out.push_back(e && e->kind == cvkText ? e->sVal : std::string());
  return out;
}

// Keeps positions in the same way: an element that is not a bool counts as false.
std::vector<bool> cborGetBoolSeq(const CborValue* map, std::string_view key) {
  std::vector<bool> out;
  const CborValue* v = cborGet(map, key);
  if (!v || v->kind != cvkArray) return out;
  out.reserve(v->arrVal.size());
  for (const CborRef& e : v->arrVal) out.push_back(e && e->kind == cvkBool && e->boolVal);
  return out;
}

// ---- Encoding ---------------------------------------------------------------

void writeHead(std::string& out, unsigned major, uint64_t a) {
  // The major type fills the top three bits of the first byte, and the low five hold the argument
  // or the code for its width. An array of 3 starts with 0x83; the unsigned 500 is 0x19 0x01 0xF4.
  const char m = char(major << 5);
  auto be = [&out](uint64_t x, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(char((x >> (8 * i)) & 0xFF));
  };
  // The shortest form that fits is the one written, so a number has a single encoding: 23 sits in
  // the head byte, while 24 needs 0x18 0x18.
  if (a < 24) {
    out.push_back(char(m + char(a)));
  } else if (a <= 0xFF) {
    out.push_back(char(m + 24));
    be(a, 1);
  } else if (a <= 0xFFFF) {
    out.push_back(char(m + 25));
    be(a, 2);
  } else if (a <= 0xFFFFFFFFull) {
    out.push_back(char(m + 26));
    be(a, 4);
  } else {
    out.push_back(char(m + 27));
    be(a, 8);
  }
}

namespace {

// Doubles are written in full, 0xFB and eight big-endian bytes, even when a shorter form would be
// exact. Every NaN is folded to one bit pattern, so its sign and payload do not reach the output.
void writeFloat(std::string& out, double f) {
  uint64_t bits;
  if (std::isnan(f)) {
    bits = 0x7FF8000000000000ull;
  } else {
    std::memcpy(&bits, &f, sizeof bits);
  }
  out.push_back(char(0xFB));
  for (int i = 7; i >= 0; --i) out.push_back(char((bits >> (8 * i)) & 0xFF));
}

// Length first, then bytewise as unsigned bytes.
bool keyBefore(const std::string& a, const std::string& b) {
  // The keys compared are already encoded, head included: "b" (61 62) sorts before "aa" (62 61 61)
  // because it is shorter.
  if (a.size() != b.size()) return a.size() < b.size();
  return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// `v` and the values in `sorted` are borrowed, so the tree must stay alive and unchanged during
// encoding. `next` is the item to write next; `sorted` stays empty for arrays.
struct EncodeFrame {
  const CborValue* v;
  size_t next = 0;
  // Maps: each key encoded once, in output order, beside its value.
  std::vector<std::pair<std::string, const CborValue*>> sorted;
};

}  // namespace

void encodeValue(std::string& out, const CborValue* root) {
  std::vector<EncodeFrame> stack;
  // Writes a scalar at once; opens an array or map (head written, frame
  // pushed) whose items the loop below streams.
  auto start = [&](const CborValue* v) {
    // A null reference is written as CBOR null, so it comes back from the decoder as a cvkNull
    // item.
    if (!v) {
      out.push_back(char(0xF6));
      return;
    }
    switch (v->kind) {
      case cvkUint:
        writeHead(out, 0, v->uVal);
        return;
      case cvkNint:
        writeHead(out, 1, v->uVal);
        return;
      case cvkBytes:
        writeHead(out, 2, v->sVal.size());
        out += v->sVal;
        return;
      case cvkText:
        writeHead(out, 3, v->sVal.size());
        out += v->sVal;
        return;
      case cvkBool:
        out.push_back(char(v->boolVal ? 0xF5 : 0xF4));
        return;
      case cvkNull:
        out.push_back(char(0xF6));
        return;
      case cvkFloat:
        writeFloat(out, v->fVal);
        return;
      case cvkArray:
        writeHead(out, 4, v->arrVal.size());
        if (!v->arrVal.empty()) stack.push_back(EncodeFrame{v, 0, {}});
        return;
      case cvkMap: {
        writeHead(out, 5, v->mapVal.size());
        if (v->mapVal.empty()) return;
        EncodeFrame f{v, 0, {}};
        f.sorted.reserve(v->mapVal.size());
        // Each key is encoded by a separate nested call, so recursion grows only with containers
        // used as keys, not with the depth of the values.
        for (const CborPair& p : v->mapVal)
          f.sorted.emplace_back(encodeCbor(p.key.get()), p.value.get());
        // The stable sort leaves equal keys in the order they were put, which keeps the output the
        // same from run to run.
        std::stable_sort(f.sorted.begin(), f.sorted.end(),
                         [](const auto& a, const auto& b) { return keyBefore(a.first, b.first); });
        stack.push_back(std::move(f));
        return;
      }
    }
  };
  start(root);
  while (!stack.empty()) {
    EncodeFrame& f = stack.back();
    if (f.v->kind == cvkArray) {
      if (f.next == f.v->arrVal.size()) {
        stack.pop_back();
        continue;
      }
      // `next` is advanced before the call because start may push a frame and reallocate the
      // stack, which leaves `f` dangling. Nothing may use `f` after start returns; the map branch
      // below follows the same rule.
      start(f.v->arrVal[f.next++].get());
    } else {
      if (f.next == f.sorted.size()) {
        stack.pop_back();
        continue;
      }
      auto& [key, value] = f.sorted[f.next++];
      out += key;
      start(value);
    }
  }
}

std::string encodeCbor(const CborValue* value) {
  std::string out;
  encodeValue(out, value);
  return out;
}

// ---- Decoding ---------------------------------------------------------------

namespace {

// byte() and readBigEndian do no bounds check: callers must first compare left() with the number
// of bytes they take.
struct Reader {
  std::string_view in;
  size_t pos = 0;
  size_t left() const { return in.size() - pos; }
  uint8_t byte() { return uint8_t(in[pos++]); }
};

uint64_t readBigEndian(Reader& r, int bytes) {
  uint64_t x = 0;
  for (int i = 0; i < bytes; ++i) x = (x << 8) | r.byte();
  return x;
}

// Splits the head byte and reads its argument. For 19 01 F4 the major type is 0 and the low bits
// are 25, so two bytes follow and give 500. Codes 28 to 31 are refused, which includes the
// indefinite lengths.
std::pair<unsigned, uint64_t> readTypeVal(Reader& r) {
  if (r.left() == 0) throw ImageCacheError("Unexpected EOF in CBOR stream");
  const uint8_t b = r.byte();
  const unsigned major = b >> 5, ai = b & 0x1F;
  if (ai < 24) return {major, ai};
  if (ai <= 27) {
    static constexpr int kBytes[] = {1, 2, 4, 8};
    const int n = kBytes[ai - 24];
    if (r.left() < size_t(n))
      throw ImageCacheError("Truncated " + std::to_string(n) + "-byte integer");
    return {major, readBigEndian(r, n)};
  }
  throw ImageCacheError("Unsupported CBOR additional info: " + std::to_string(ai));
}

double halfToDouble(uint8_t h0, uint8_t h1) {
  // Five exponent bits and ten of mantissa. 0x3C00 has e = 15 and m = 0, so 1024 * 2^-10 = 1.0;
  // with e = 0 there is no implied leading bit, and 0x0001 is 2^-24.
  const int e = (h0 >> 2) & 0x1F;
  const int m = ((h0 & 0x03) << 8) | h1;
  double v;
  if (e == 31)
    v = m == 0 ? INFINITY : NAN;
  else if (e == 0)
    v = std::ldexp(double(m), -24);
  else
    v = std::ldexp(double(m + 1024), e - 25);
  // A NaN keeps only its sign, set directly in the bits; the payload is dropped.
  if (std::isnan(v)) {
    uint64_t bits = 0x7FF8000000000000ull | (h0 & 0x80 ? 0x8000000000000000ull : 0);
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  return (h0 & 0x80) ? -v : v;
}

// Items that recur by the thousand in an image (map keys, kinds, small
// counts, flags) are decoded once per image and shared: a decoded tree is
// only read, and sharing saves an allocation and a release per occurrence.
struct DecodeShare {
  // Slots for 0 to 23, filled on first use; an empty slot means that number has not come up yet.
  std::array<CborRef, 24> smallUints;
  CborRef yes, no, null;
  std::unordered_map<std::string_view, CborRef> shortTexts;
  static constexpr size_t kShortText = 24;

  CborRef uintOf(uint64_t n) {
    if (n >= smallUints.size()) return cborUint(n);
    CborRef& slot = smallUints[size_t(n)];
    if (!slot) slot = cborUint(n);
    return slot;
  }
  CborRef boolOf(bool b) {
    CborRef& slot = b ? yes : no;
    if (!slot) slot = cborBool(b);
    return slot;
  }
  CborRef nullItem() {
    if (!null) null = cborNull();
    return null;
  }
  // `s` views the input, which outlives the decode.
  CborRef textOf(std::string_view s) {
    // Only texts of up to 24 bytes are shared. The table is keyed by views into the input, so a
    // lookup copies nothing and the text is copied once, when its item is made.
    if (s.size() > kShortText) return cborText(s);
    auto [it, added] = shortTexts.try_emplace(s);
    if (added) it->second = cborText(s);
    return it->second;
  }
};

// One item's head and, for strings and scalars, its whole content; arrays
// and maps come back empty with their announced count.
CborRef decodeHead(Reader& r, uint64_t& count, DecodeShare& share) {
  count = 0;
  if (r.left() == 0) throw ImageCacheError("Unexpected EOF in CBOR stream");
  // Only peeks at the byte, because readTypeVal has to read it again. Flags, null and floats are
  // taken out first: readTypeVal would treat the bytes of a float as an integer argument.
  const uint8_t b = uint8_t(r.in[r.pos]);
  switch (b) {
    case 0xF4:
    case 0xF5:
      r.pos++;
      return share.boolOf(b == 0xF5);
    case 0xF6:
      r.pos++;
      return share.nullItem();
    case 0xF9: {
      // The minimum counts the head byte, which is not consumed yet: 1 + 2 here, 1 + 4 and 1 + 8
      // below.
      if (r.left() < 3) throw ImageCacheError("Truncated 16-bit float");
      r.pos++;
      uint8_t h0 = r.byte(), h1 = r.byte();
      return cborFloat(halfToDouble(h0, h1));
    }
    case 0xFA: {
      if (r.left() < 5) throw ImageCacheError("Truncated 32-bit float");
      r.pos++;
      uint32_t bits = uint32_t(readBigEndian(r, 4));
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return cborFloat(double(f));
    }
    case 0xFB: {
      if (r.left() < 9) throw ImageCacheError("Truncated 64-bit float");
      r.pos++;
      uint64_t bits = readBigEndian(r, 8);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return cborFloat(d);
    }
    default:
      break;
  }
  auto [major, n] = readTypeVal(r);
  switch (major) {
    case 0:
      return share.uintOf(n);
    case 1: {
      CborRef v = makeRef<CborValue>(cvkNint);
      // Holds the raw argument n, meaning -1 - n, so the full 64-bit range survives decoding;
      // cborIntValue throws later if the number does not fit.
      v->uVal = n;
      return v;
    }
    case 2:
    case 3: {
      // Both tests come before n is narrowed to size_t and used as a length, so the view stays
      // inside the input.
      if (n >= (uint64_t(1) << 63)) throwValueOutOfRange();
      if (n > r.left())
        throw ImageCacheError(major == 2 ? "Truncated byte string" : "Truncated text string");
      std::string_view s = r.in.substr(r.pos, size_t(n));
      r.pos += size_t(n);
      return major == 2 ? cborBytes(s) : share.textOf(s);
    }
    case 4:
    case 5: {
      if (n >= (uint64_t(1) << 63)) throwValueOutOfRange();
      // Each element takes at least one byte, so a count above the bytes left can never be met.
      // The test also bounds the reserve in decodeCanonical by the input size.
      if (n > r.left()) throw ImageCacheError("Unexpected EOF in CBOR stream");
      count = n;
      return major == 4 ? cborArray() : cborMap();
    }
    default:
      throw ImageCacheError("Unsupported CBOR major type: " + std::to_string(major));
  }
}

// `c` is borrowed from the parent, the root or a pending key that owns it, and stays valid when
// the stack reallocates because the item lives on the heap. `remaining` counts elements for an
// array and whole pairs for a map.
struct DecodeFrame {
  CborValue* c;
  uint64_t remaining;
  CborRef key;  // a map's key waiting for its value
  bool haveKey = false;
};

}  // namespace

CborRef decodeCanonical(std::string_view bytes) {
  Reader r{bytes};
  DecodeShare share;
  std::vector<DecodeFrame> stack;
  CborRef root;
  // Places a finished item or a container just opened. In a map, items alternate between key and
  // value, and only the value completes a pair and lowers `remaining`.
  auto attach = [&](CborRef item) {
    if (stack.empty()) {
      root = std::move(item);
      return;
    }
    DecodeFrame& f = stack.back();
    if (f.c->kind == cvkArray) {
      f.c->arrVal.push_back(std::move(item));
      f.remaining--;
    } else if (!f.haveKey) {
      f.key = std::move(item);
      f.haveKey = true;
    } else {
      f.c->mapVal.push_back(CborPair{std::move(f.key), std::move(item)});
      f.haveKey = false;
      f.remaining--;
    }
  };
  do {
    uint64_t count = 0;
    CborRef item = decodeHead(r, count, share);
    // Taken before `item` is moved away. An empty container needs no frame, since its head is the
    // whole item.
    CborValue* container = count > 0 ? item.get() : nullptr;
    if (container) {
      if (container->kind == cvkArray)
        container->arrVal.reserve(size_t(count));
      else
        container->mapVal.reserve(size_t(count));
    }
    // Attaching comes before the push, otherwise the container would be added to itself. The
    // parent may thus reach zero while its last child is still open; it stays on the stack below
    // that child, and the loop then pops both. For 82 01 02 the array becomes the root, takes 1
    // and 2, and its frame goes.
    attach(std::move(item));
    if (container) stack.push_back(DecodeFrame{container, count, CborRef(), false});
    while (!stack.empty() && stack.back().remaining == 0) stack.pop_back();
  } while (!stack.empty());
  // Exactly one item is allowed: F6 00 decodes a null and then fails with 1 byte remaining.
  if (r.pos != bytes.size())
    throw ImageCacheError("Extra bytes after CBOR payload: " +
                          std::to_string(bytes.size() - r.pos) + " bytes remaining");
  return root;
}

// ---- Text form ----------------------------------------------------------------

namespace {

void appendText(std::string& out, const CborValue* v, int depth) {
  if (!v) {
    out += "nil";
    return;
  }
  // Unlike the codec this recurses, so depth is capped: anything nested more than 64 levels down
  // prints as "...".
  if (depth > 64) {
    out += "...";
    return;
  }
  switch (v->kind) {
    case cvkUint:
      out += std::to_string(v->uVal);
      return;
    case cvkNint:
      out += "-";
      // The magnitude is uVal + 1, so a stored 4 prints as -5. For UINT64_MAX that sum would wrap
      // to 0, hence the literal for 2^64.
      if (v->uVal == UINT64_MAX)
        out += "18446744073709551616";
      else
        out += std::to_string(v->uVal + 1);
      return;
    case cvkBytes:
      out += "<bytes len=" + std::to_string(v->sVal.size()) + ">";
      return;
    case cvkText:
      out += '"';
      out += v->sVal;
      out += '"';
      return;
    case cvkArray:
      out += '[';
      for (size_t i = 0; i < v->arrVal.size(); ++i) {
        if (i) out += ", ";
        appendText(out, v->arrVal[i].get(), depth + 1);
      }
      out += ']';
      return;
    case cvkMap:
      out += '{';
      // Pairs appear in stored order, which can differ from the sorted order in the encoded bytes.
      for (size_t i = 0; i < v->mapVal.size(); ++i) {
        if (i) out += ", ";
        appendText(out, v->mapVal[i].key.get(), depth + 1);
        out += ": ";
        appendText(out, v->mapVal[i].value.get(), depth + 1);
      }
      out += '}';
      return;
    case cvkBool:
      out += v->boolVal ? "true" : "false";
      return;
    case cvkNull:
      out += "null";
      return;
    case cvkFloat: {
      char buf[64];
      // to_chars without a precision gives the shortest text that reads back as the same double,
      // so 0.1 prints as "0.1" and 1.0 as "1"; 64 bytes is ample for that.
      auto res = std::to_chars(buf, buf + sizeof buf, v->fVal);
      out.append(buf, res.ptr);
      return;
    }
  }
}

}  // namespace

std::string cborValueText(const CborValue* value) {
  std::string out;
  appendText(out, value, 0);
  return out;
}

}  // namespace ombrix
