// Variable cells of the interpreter: the reference-counted `Cell` with its
// NaN-boxed scalar word, the `ScalarBox` that holds values the word cannot,
// the value operations on cells, and the lookups that find a variable's cell.
#pragma once

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

struct Interp;
struct Node;
struct TypeExpr;

enum CellKind : uint8_t {
  ckUnset = 0,
  ckScalar = 1,
  ckArray = 2,
  ckIntArray = 3,
  ckCollection = 4,
};

// One boxed scalar: the value a cell's word cannot hold unboxed.
struct ScalarBox {
  std::atomic<int64_t> refCount{0};
  AwkValue value;

  void retain() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

// The scalar word. Plain doubles are themselves; the quiet-NaN space with
// bits 51..62 set carries a tag in bit 63 and bits 48..50.
constexpr uint64_t kWordTopMask = 0xFFFF000000000000ull;
constexpr uint64_t kWordNaN = 0x7FF8000000000000ull;       // tag 0, bit 0 = sign
constexpr uint64_t kWordSmallInt = 0x7FF9000000000000ull;  // tag 1, 47-bit int
constexpr uint64_t kWordUninit = 0x7FFA000000000000ull;    // tag 2: uninitialised
constexpr uint64_t kWordBox = 0x7FFC000000000000ull;       // tag 4, box address
constexpr uint64_t kWordBool = 0x7FFE000000000000ull;      // tag 6, bit 0
constexpr int64_t kSmallIntMin = -(int64_t(1) << 46);
constexpr int64_t kSmallIntMax = (int64_t(1) << 46) - 1;

inline bool wordIsDouble(uint64_t w) noexcept { return (~w & 0x7FF8000000000000ull) != 0; }
inline unsigned wordTag(uint64_t w) noexcept {
  return unsigned((w >> 63) << 3) | unsigned((w >> 48) & 7);
}
// NaNs canonical, sign in bit 0.
inline uint64_t wordOfDouble(double x) noexcept {
  if (x != x) return kWordNaN | (std::signbit(x) ? 1u : 0u);
  return std::bit_cast<uint64_t>(x);
}
inline uint64_t wordOfSmallInt(int64_t n) noexcept {
  return kWordSmallInt | (uint64_t(n) & ((uint64_t(1) << 47) - 1));
}
int64_t smallIntOfWord(uint64_t w) noexcept;

// One variable slot, shared by whoever binds it (globals, let scopes, pool
// rows, by-reference parameters). Always heap-allocated: addresses are stable.
struct Cell {
  std::atomic<int64_t> refCount{0};
  bool frozen = false;
  CellKind kind = ckUnset;
  // ckScalar
  uint64_t word = 0;
  Ref<ScalarBox> scalarBox;
  int64_t nativeInt = 0;
  bool isNativeInt = false;
  double nativeFloat = 0;
  bool isNativeFloat = false;
  bool nativeFloatSet = false;
  bool isNativeStr = false;
  Str nativeStr;
  Str nativeType;  // "i64" for pool integers, else a declared type or empty
  // ckArray
  Ref<AwkArray> arr;
  // ckIntArray
  Ref<AwkIntArray> intArr;
  // ckCollection: a DorrikinCollection.
  Ref<RtObject> coll;

  void retain() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) destroyCellObject(this);
  }
  static void destroyCellObject(Cell* c) noexcept;
};

using CellRef = Ref<Cell>;

// Lifetime.
CellRef newUnsetCell();
CellRef newScalarCell(const AwkValue& v, bool frozen);
CellRef newIntArrayCell();
// Releases what the kind holds and leaves the cell unset (not frozen).
void destroyCell(Cell& c) noexcept;
// Stores an already counted reference into a slot, releasing the old one.
void sinkCellRef(CellRef& slot, Cell* cell) noexcept;
std::string_view cellKindName(uint8_t kind) noexcept;

// Values in and out of scalar cells.
void cellSetValue(Cell& c, const AwkValue& v);
void cellAssignValue(Cell& c, const AwkValue& v);
AwkValue cellGetValue(const Cell& c);
// Reads into an existing value (reusing its string storage).
void cellGetValueInto(const Cell& c, AwkValue& out);
double cellGetNumSlow(const Cell& c);
// A double word, the common case, is read inline: a plain number's, or a
// native float's (every store of a native float writes its word too).
inline double cellGetNum(const Cell& c) {
  if (!(c.isNativeInt || c.isNativeStr) && !c.scalarBox && wordIsDouble(c.word))
    return std::bit_cast<double>(c.word);
  return cellGetNumSlow(c);
}
// Whether a text holds exactly the two words of `w0`, `w1`: its inline
// form. The same text held on the heap answers false, which the shape
// tests below only take as "not this shape" (their callers then store the
// slow way, which leaves the inline form).
inline bool strWordsAre(const Str& s, uint64_t w0, uint64_t w1) noexcept {
  static_assert(sizeof(Str) == 2 * sizeof(uint64_t));
  uint64_t w[2];
  std::memcpy(w, &s, sizeof w);
  return w[0] == w0 && w[1] == w1;
}
// "i64" inline: its bytes in the first word, its length in the top byte of
// the second (as Str(std::string_view) builds it).
constexpr uint64_t kPoolIntTypeWord0 = uint64_t('i') | uint64_t('6') << 8 | uint64_t('4') << 16;
constexpr uint64_t kPoolIntTypeWord1 = uint64_t(3) << 56;
// A pool integer cell as poolSetInt leaves it ("i64", nothing else native):
// another store changes its number and word alone.
inline bool isPoolIntShape(const Cell& c) noexcept {
  return c.kind == ckScalar && c.isNativeInt && !c.isNativeFloat && !c.nativeFloatSet &&
         !c.isNativeStr && !c.scalarBox && strWordsAre(c.nativeStr, 0, 0) && c.nativeFloat == 0 &&
         strWordsAre(c.nativeType, kPoolIntTypeWord0, kPoolIntTypeWord1);
}
inline void storePoolInt(Cell& c, int64_t n) noexcept {
  c.nativeInt = n;
  c.word = (n >= kSmallIntMin && n <= kSmallIntMax) ? wordOfSmallInt(n)
                                                    : std::bit_cast<uint64_t>(double(n));
  c.frozen = false;
}
// A native float cell as the pool's float store leaves it: another store
// changes its number and word alone.
inline bool isPoolFloatShape(const Cell& c) noexcept {
  return c.kind == ckScalar && c.isNativeFloat && c.nativeFloatSet && !c.isNativeInt &&
         c.nativeInt == 0 && !c.isNativeStr && !c.scalarBox && strWordsAre(c.nativeStr, 0, 0) &&
         strWordsAre(c.nativeType, 0, 0);
}
inline void storePoolFloat(Cell& c, double x) noexcept {
  c.nativeFloat = x;
  c.word = wordOfDouble(x);
  c.frozen = false;
}
// A scalar cell with no box and no native part: its word alone is its
// value, so a number can be stored by writing the word.
inline bool isPlainScalarCell(const Cell& c) noexcept {
  return c.kind == ckScalar && !c.scalarBox && !c.isNativeInt && !c.isNativeFloat &&
         !c.isNativeStr && !c.nativeFloatSet && c.nativeType.empty();
}
// An f32 binding ("f32" inline in its type) holds single-precision numbers.
constexpr uint64_t kF32TypeWord0 = uint64_t('f') | uint64_t('3') << 8 | uint64_t('2') << 16;
inline bool isF32Cell(const Cell& c) noexcept {
  return strWordsAre(c.nativeType, kF32TypeWord0, kPoolIntTypeWord1);
}
// The number a native float cell keeps for x: rounded for an f32 binding.
inline double fitCellFloat(const Cell& c, double x) noexcept {
  return isF32Cell(c) ? toNearestFloat(x) : x;
}
// Inline: the native-float statements of the tree walker store here. The
// word always holds the number too (cellGetNum reads it).
inline void setCellNativeFloat(Cell& c, double x) {
  x = fitCellFloat(c, x);
  c.nativeFloat = x;
  c.isNativeFloat = true;
  c.nativeFloatSet = true;
  c.isNativeInt = false;
  c.isNativeStr = false;
  if (c.scalarBox) c.scalarBox.reset();
  c.word = wordOfDouble(x);
}
// The cell's word names its box again, after the box's value changed in place.
inline void syncBoxWord(Cell& c) noexcept {
  c.word = kWordBox |
           (uint64_t(reinterpret_cast<uintptr_t>(c.scalarBox.get())) & ((uint64_t(1) << 48) - 1));
}
// The cell's boxed scalar is its own (no native part, no other holder, not a
// field's text): its string may grow in place.
inline bool ownsScalarBox(const Cell& c) noexcept {
  return !c.isNativeInt && !c.isNativeFloat && !c.isNativeStr && c.scalarBox &&
         c.scalarBox->refCount.load(std::memory_order_relaxed) == 1 &&
         !(c.scalarBox->value.flags & flagFromFieldSrc) && c.scalarBox->value.extKind == vekScalar;
}
// cellSetValue(c, newAwkValueNum(x)) without building the value.
void cellSetNum(Cell& c, double x);
// Clears every native part (pool reuse).
void clearNativeParts(Cell& c) noexcept;

// Kind changes. promoteToScalar: an unset cell becomes the uninitialised
// scalar; arrays raise "can't read array value in scalar context".
void promoteToScalarSlow(Cell& c);
inline void promoteToScalar(Cell& c) {
  if (c.kind != ckScalar) promoteToScalarSlow(c);
}
// Element access on a cell: frozen-aware (element reads and writes).
void promoteToArray(Cell& c);
// The same without the frozen check (split targets, by-name promotion).
void promoteToArrayUnchecked(Cell& c);

// The interpreter's uninitialised scalar (empty string, number 0, flags 7).
AwkValue uninitScalarValue() noexcept;

// Native-binding tests.
bool isNativeIntLet(Interp& in, Node* var);
bool isNativeIntGlobal(Interp& in, std::string_view name);
// isNativeIntGlobal of the variable node, from the node's facts outside let
// scopes.
bool isNativeIntGlobalVar(Interp& in, Node* var);
bool isNativeFloatVar(Interp& in, Node* var);
// The binding facts of a variable node, valid only while no let scope is
// open and not in comptime mode (cached on the node, one set for top-level
// evaluation and one for evaluation inside the function the node sits in).
enum VarFact : uint8_t {
  vfKnown = 1,
  vfNativeFloat = 2,
  vfNativeIntGlobal = 4,
  // A built-in or special variable, a function reference or an integer
  // parameter: none of the plain-variable shortcuts apply.
  vfNotPlain = 8,
};
// Facts that rule out a plain boxed variable, the one its cell's box holds.
constexpr uint8_t kVfNotPlainBoxed = vfNotPlain | vfNativeIntGlobal | vfNativeFloat;
uint8_t varFactsOutsideLets(Interp& in, Node* var);
// The value of a variable that is none of the special kinds (integer or
// float binding, built-in, function reference), or of a native integer
// global within 2^53, read straight from its cell; false, with nothing read,
// for any other variable or inside a let scope.
bool readPlainVarOutsideLets(Interp& in, Node* var, AwkValue& out);
bool intInferEnabled();

// Lookups for reading (borrowed results stay owned by their table).
Cell* resolveVarCell(Interp& in, Node* var);
CellRef letCellOfVar(Interp& in, Node* var);
Cell* letCellOfVarBorrowed(Interp& in, Node* var);
Cell* globalOrLetCellOfVar(Interp& in, Node* var);
CellRef globalOrLetCellOfVarRef(Interp& in, Node* var);
Cell* globalOrLetCell(Interp& in, std::string_view name);
CellRef globalOrLetCellRef(Interp& in, std::string_view name);
// Parameter k (1-based) of the current call; an empty slot gets an owned
// unset cell. Only while a call is active.
Cell* lookupParamCell(Interp& in, int64_t k);
// The global of that name, created on demand (unset, or an int array for a
// name in nativeIntArrays).
Cell* globalCell(Interp& in, std::string_view name);
// The global (or ARGV/ENVIRON) cell named by a node, cached per node; only
// while no let scope is open.
Cell* cachedGlobalCell(Interp& in, Node* key, std::string_view name);

// Lookups for writing (counted results).
CellRef resolveVarCellRef(Interp& in, Node* var);  // nil for an empty slot
CellRef lookupCell(Interp& in, std::string_view name);
Cell* lookupCellBorrowed(Interp& in, std::string_view name);
CellRef promoteToArrayByName(Interp& in, std::string_view name);

// Parameter pool rows, one per call depth.
int64_t acquirePoolRow(Interp& in);
void releasePoolRow(Interp& in);
void sizePoolRow(Interp& in, int64_t row, int64_t n);
void reserveIntPoolRow(Interp& in, int64_t row, int64_t n);
void poolSetScalar(Interp& in, int64_t row, int64_t col, const AwkValue& v);
void poolSetInt(Interp& in, int64_t row, int64_t col, int64_t n);
// The slot as a native float (a plain number for every other read).
void poolSetFloat(Interp& in, int64_t row, int64_t col, double x);
// poolSetFloat for a parameter declared `type`: an f32 one keeps rounding
// its later stores.
// A typed assignment declaring an f32 global: the cell keeps rounding its
// later stores.
void markDeclaredF32(Cell& c, const Node* assign);
void poolSetTypedFloat(Interp& in, int64_t row, int64_t col, double x, const TypeExpr* type);
// poolSetScalar of a plain number, reusing an owned scalar cell in place.
void poolSetNum(Interp& in, int64_t row, int64_t col, double x);
void poolResetUnset(Interp& in, int64_t row, int64_t col);
void poolDisown(Interp& in, int64_t row, int64_t col);
void poolSetByValue(Interp& in, int64_t row, int64_t col, const AwkValue& v);
// Binds a cell owned elsewhere (by reference); the slot becomes unowned.
void poolBindShared(Interp& in, int64_t row, int64_t col, Cell* cell);

}  // namespace ombrix
