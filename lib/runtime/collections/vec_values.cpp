// The Vec box and its lane-level operations. Lane values wrap to the lane
// width; lanes read back as numbers that also carry their exact decimal text,
// so a u64 lane keeps its value where the float rounds it.
#include "runtime/collections/vec_values.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Builds, reads, updates and prints short vectors of integer lanes kept in one fixed-size box. The
// lane built-ins first turn their arguments into plain integers with intArg, laneIndex or
// laneBitsOf, then reach the bytes through getLaneBits and putLane. In between, a lane travels as
// a 64-bit pattern whatever its width. A shape must pass vecShapeError before a box is made,
// because neither the constructor nor the lane accessors check bounds.
void destroyDrVec(RtObject* o) { delete static_cast<DrVec*>(o); }

std::string_view elemName(int64_t elem) noexcept {
  return elem >= 0 && elem < 8 ? VecElemNames[size_t(elem)] : std::string_view("?");
}

std::string strOf(const AwkValue& v) {
  if (v.flags & flagStrValid) return std::string(v.strVal.view());
  return std::string(toStr(v).view());
}

// The number of a scalar argument: the cached number, else the AWK reading.
double numberOf(const AwkValue& v) {
  if (v.flags & flagNumValid) return v.numVal;
  return toNum(v);
}

std::string_view stripBlanks(std::string_view s) noexcept {
  while (!s.empty() && isBlankByte(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isBlankByte(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Succeeds only when the digits use up the whole text and fit T. "12" passes, while "12abc",
// "1e17" and an out-of-range number fail and leave laneBitsOf to try the float.
template <class T>
bool parseWhole(std::string_view s, T& out) noexcept {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

}  // namespace

DrVec::DrVec(int64_t e, int64_t n) : RtObject(RtTag::rtVector, destroyDrVec), elem(e), lanes(n) {
  std::memset(data, 0, sizeof data);
}

Ref<DrVec> newDrVec(int64_t elem, int64_t lanes) { return Ref<DrVec>(new DrVec(elem, lanes)); }

int64_t findVecElem(std::string_view name) noexcept {
  for (size_t i = 0; i < VecElemNames.size(); ++i)
    if (VecElemNames[i] == name) return int64_t(i);
  return -1;
}

std::string vecShapeError(std::string_view name, int64_t lanes) {
  int64_t elem = findVecElem(name);
  if (elem < 0) {
    std::string m = "Vec element type must be one of ";
    for (size_t i = 0; i < VecElemNames.size(); ++i) {
      if (i) m += ", ";
      m += VecElemNames[i];
    }
    return m + " (got '" + std::string(name) + "')";
  }
  // A power of two has a single bit set, so 8 & 7 is 0 and passes, while 12 & 11 is 8 and is
  // refused.
  if (lanes < 1 || (lanes & (lanes - 1)) != 0)
    return "Vec lane count must be a power of two (got " + std::to_string(lanes) + ")";
  // lanes is a power of two below 2^63 here; compare without overflowing.
  int64_t width = int64_t(1) << (elem & 3);
  // For u32, code 6, the width is 1 << (6 & 3) = 4 bytes, so at most 16 lanes fit.
  if (lanes > 64 / width)
    return "Vec[" + std::string(name) + ", " + std::to_string(lanes) + "] is " +
           std::to_string(lanes * width * 8) + " bits; the widest Vec is 512 bits";
  return "";
}

std::string vecTypeName(const DrVec* box) {
  return "Vec[" + std::string(elemName(box->elem)) + ", " + std::to_string(box->lanes) + "]";
}

Str formatVec(const DrVec* box) {
  std::string out = vecTypeName(box);
  out += '(';
  for (int64_t i = 0; i < box->lanes; ++i) {
    if (i) out += ", ";
    int64_t bits = getLaneBits(box, i);
    // Only a u64 lane can be negative here, since the narrower unsigned kinds come back
    // zero-extended; its top bit belongs to the value.
    if (box->elem >= 4 && bits < 0)
      out += std::to_string(uint64_t(bits));
    else
      out += std::to_string(bits);
  }
  out += ')';
  return Str(out);
}

int64_t intArg(const AwkValue& v, std::string_view what) {
  if (v.extKind != vekScalar) ombrixRaiseFatal(std::string(what) + " must be an integer");
  double n = numberOf(v);
  // The bound also stops infinities and keeps the cast below defined. A fraction is accepted: 2.9
  // gives 2 and -0.5 gives 0.
  if (std::isnan(n) || std::fabs(n) > 1e15)
    ombrixRaiseFatal(std::string(what) + " must be an integer");
  return int64_t(n);  // truncation toward zero, in range by the test above
}

uint64_t laneBitsOf(const AwkValue& x) {
  if (x.extKind == vekVec) ombrixRaiseFatal("Vec lane value must be a number, got a Vec");
  if (x.extKind != vekScalar)
    ombrixRaiseFatal("Vec lane value must be a number, got a non-scalar value");
  double n = numberOf(x);
  if (!std::isfinite(n)) ombrixRaiseFatal("Vec lane value is not finite");
  // Going through int64_t gives negatives their two's complement pattern, so -1 becomes all ones
  // and a u8 lane keeps 255. Casting a negative double straight to unsigned would be undefined.
  if (std::fabs(n) < 9007199254740992.0) return uint64_t(int64_t(n));
  // Beyond 2^53 the float may have rounded: the text holds the exact value.
  std::string text = strOf(x);
  std::string_view t = stripBlanks(text);
  // The sign picks the parse type. Text without a minus is read as unsigned, so
  // 18446744073709551615 is kept exactly although its float has rounded up to 2^64.
  if (!t.empty() && t.front() == '-') {
    int64_t s;
    if (parseWhole(t, s)) return uint64_t(s);
  } else {
    uint64_t u;
    if (parseWhole(t, u)) return u;
  }
  // Text such as 1e17 is not plain digits, so the float decides. The upper bounds are exclusive
  // because 2^63 and 2^64 are exact doubles that would overflow the casts.
  if (n >= -9223372036854775808.0 && n < 9223372036854775808.0) return uint64_t(int64_t(n));
  if (n >= 0 && n < 18446744073709551616.0) return uint64_t(n);
  ombrixRaiseFatal("Vec lane value " + std::string(t) + " is outside the 64-bit range");
}

// The type each case copies into decides the widening: signed kinds extend the sign, unsigned ones
// fill with zeros. i64 and u64 share the default case, so a u64 lane of 2^63 or more comes back
// negative and callers must consult elem.
int64_t getLaneBits(const DrVec* box, int64_t i) noexcept {
  const unsigned char* p = box->data + i * box->laneWidth();
  switch (box->elem) {
    case 0: {
      int8_t x;
      std::memcpy(&x, p, 1);
      return x;
    }
    case 1: {
      int16_t x;
      std::memcpy(&x, p, 2);
      return x;
    }
    case 2: {
      int32_t x;
      std::memcpy(&x, p, 4);
      return x;
    }
    case 4:
      return p[0];
    case 5: {
      uint16_t x;
      std::memcpy(&x, p, 2);
      return x;
    }
    case 6: {
      uint32_t x;
      std::memcpy(&x, p, 4);
      return x;
    }
    default: {
      int64_t x;
      std::memcpy(&x, p, 8);
      return x;
    }
  }
}

// Dropping the higher bytes is what wraps a value: 300 is 0x12C, so a u8 lane stores 0x2C, which
// is 44.
void putLane(DrVec* box, int64_t i, uint64_t bits) noexcept {
  // Little-endian: the low width bytes of the pattern are its first bytes.
  std::memcpy(box->data + i * box->laneWidth(), &bits, size_t(box->laneWidth()));
}

Ref<DrVec> needVec(const AwkValue& v, std::string_view what) {
  if (DrVec* box = vecBoxOf(v)) return Ref<DrVec>(box);
  ombrixRaiseFatal(std::string(what) + " expects a Vec, got the scalar " +
                   std::string(toStr(v).view()));
}

int64_t laneIndex(const DrVec* box, const AwkValue& iv, std::string_view what) {
  int64_t i = intArg(iv, std::string(what) + " lane index");
  if (i < 0 || i >= box->lanes)
    ombrixRaiseFatal(std::string(what) + ": lane index " + std::to_string(i) +
                     " out of range for " + vecTypeName(box) + " (0.." +
                     std::to_string(box->lanes - 1) + ")");
  return i;
}

// Text and number are both filled and flagged valid, so laneBitsOf can read the exact digits back
// when the float of a large u64 lane has rounded.
AwkValue scalarOfBits(int64_t elem, int64_t bits) {
  AwkValue v;
  if (elem >= 4 && bits < 0) {
    v.numVal = double(uint64_t(bits));
    v.strVal = Str(std::to_string(uint64_t(bits)));
  } else {
    v.numVal = double(bits);
    v.strVal = int64ToStr(bits);
  }
  v.flags = flagStrValid | flagNumValid | flagClassified;
  return v;
}

AwkValue rtVecSplat(const AwkValue& elemNameV, const AwkValue& lanesV, const AwkValue& x) {
  std::string name = strOf(elemNameV);
  int64_t lanes = intArg(lanesV, "Vec lane count");
  std::string err = vecShapeError(name, lanes);
  if (!err.empty()) ombrixRaiseFatal(err);
  Ref<DrVec> box = newDrVec(findVecElem(name), lanes);
  uint64_t bits = laneBitsOf(x);
  for (int64_t i = 0; i < lanes; ++i) putLane(box.get(), i, bits);
  return newAwkValueVec(box.get());
}

// Compares type names as text, so an unknown element name is not reported as such; it simply fails
// to match. On success the same value is passed through.
AwkValue rtVecExpect(const AwkValue& elemNameV, const AwkValue& lanesV, const AwkValue& v) {
  std::string expected =
      "Vec[" + strOf(elemNameV) + ", " + std::to_string(intArg(lanesV, "Vec lane count")) + "]";
  DrVec* box = vecBoxOf(v);
  if (!box)
    ombrixRaiseFatal("expected a " + expected + ", got the scalar " + std::string(toStr(v).view()));
  std::string actual = vecTypeName(box);
  if (actual != expected) ombrixRaiseFatal("expected a " + expected + ", got a " + actual);
  return v;
}

AwkValue rtVecWith(const AwkValue& v, const AwkValue& i, const AwkValue& x) {
  Ref<DrVec> box = needVec(v, "with_lane");
  int64_t index = laneIndex(box.get(), i, "with_lane");
  Ref<DrVec> copy = newDrVec(box->elem, box->lanes);
  // Other values may share the source box, so the new lane goes into a copy.
  std::memcpy(copy->data, box->data, sizeof copy->data);
  putLane(copy.get(), index, laneBitsOf(x));
  return newAwkValueVec(copy.get());
}

AwkValue rtVecLane(const AwkValue& v, const AwkValue& i) {
  Ref<DrVec> box = needVec(v, "lane");
  int64_t index = laneIndex(box.get(), i, "lane");
  return scalarOfBits(box->elem, getLaneBits(box.get(), index));
}

AwkValue rtVecLanes(const AwkValue& v) {
  Ref<DrVec> box = needVec(v, "lanes");
  return newAwkValue(box->lanes);
}

void initVecModule() noexcept {
  // The hook gets a bare RtObject, so asDrVec checks the tag before casting; null or another kind
  // of object prints as <vec>.
  valueHooks.formatVecHandler = [](RtObject* o) -> Str {
    DrVec* box = asDrVec(o);
    return box ? formatVec(box) : Str("<vec>");
  };
}

}  // namespace ombrix
