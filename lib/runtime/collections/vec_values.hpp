// `Vec` values: the immutable `DrVec` box of up to 64 bytes of integer lanes,
// its eight element kinds, shape checks, the conversions between program
// values and lane bits, and the lane-level built-ins (splat, expect, with,
// lane, lanes) with the text form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

inline constexpr std::array<std::string_view, 8> VecElemNames = {"i8", "i16", "i32", "i64",
                                                                 "u8", "u16", "u32", "u64"};

// The elem of an element name (exact match), -1 for any other text.
int64_t findVecElem(std::string_view name) noexcept;

struct DrVec : RtObject {
  DrVec(int64_t e, int64_t n);
  int64_t elem;
  int64_t lanes;
  alignas(16) unsigned char data[64];

  int64_t laneWidth() const noexcept { return int64_t(1) << (elem & 3); }
};

// A zero-filled box of the shape; the caller guarantees it is valid.
Ref<DrVec> newDrVec(int64_t elem, int64_t lanes);
inline DrVec* asDrVec(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtVector ? static_cast<DrVec*>(o) : nullptr;
}
// The box of a Vec value, borrowed; nil for any other value.
inline DrVec* vecBoxOf(const AwkValue& v) noexcept {
  return v.extKind == vekVec ? asDrVec(v.extRef) : nullptr;
}

std::string vecShapeError(std::string_view name, int64_t lanes);
std::string vecTypeName(const DrVec* box);
Str formatVec(const DrVec* box);

// Shared routines of the Vec operations.
int64_t intArg(const AwkValue& v, std::string_view what);
uint64_t laneBitsOf(const AwkValue& x);
int64_t getLaneBits(const DrVec* box, int64_t i) noexcept;
void putLane(DrVec* box, int64_t i, uint64_t bits) noexcept;
Ref<DrVec> needVec(const AwkValue& v, std::string_view what);
int64_t laneIndex(const DrVec* box, const AwkValue& iv, std::string_view what);
AwkValue scalarOfBits(int64_t elem, int64_t bits);

AwkValue rtVecSplat(const AwkValue& elemName, const AwkValue& lanes, const AwkValue& x);
AwkValue rtVecExpect(const AwkValue& elemName, const AwkValue& lanes, const AwkValue& v);
AwkValue rtVecWith(const AwkValue& v, const AwkValue& i, const AwkValue& x);
AwkValue rtVecLane(const AwkValue& v, const AwkValue& i);
AwkValue rtVecLanes(const AwkValue& v);

// Fills the value hook table's Vec slot; idempotent.
void initVecModule() noexcept;

}  // namespace ombrix
