// The two-part subscript forms (_it, _ft, _ii, _ff) of the array operations:
// admitted accesses live in the handle's pooled store, one flat cell per
// (second byte, first index); every other access takes the subscript text on
// the array itself, after the store was flushed into it and switched off.
#include "runtime/abi/core/abi_pool2d.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <type_traits>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/printf.hpp"

namespace ombrix {

namespace {

constexpr unsigned char kSubsepByte = 0x1c;

// ---- ownership ----

// The handle table holds plain pointers; the stores live here and go when the
// thread ends, or when a sweep finds them no longer in the table (the tables
// were rebuilt). Sweeps run when the count doubles, so they cost O(1) each.
struct PoolOwner {
  std::vector<Pool2D*> all;
  size_t sweepAt = 16;
  ~PoolOwner() {
    for (Pool2D* p : all) delete p;
  }
  void sweep(const std::vector<Pool2D*>& table) {
    std::vector<Pool2D*> live;
    for (Pool2D* p : table)
      if (p) live.push_back(p);
    std::sort(live.begin(), live.end());
    size_t kept = 0;
    for (Pool2D* p : all) {
      if (std::binary_search(live.begin(), live.end(), p))
        all[kept++] = p;
      else
        delete p;
    }
    all.resize(kept);
    sweepAt = std::max<size_t>(16, 2 * kept);
  }
};
thread_local PoolOwner tPools;

Pool2D* poolAt(AbiState& s, int h) noexcept {
  return h >= 0 && size_t(h) < s.ombrixPool2D.size() ? s.ombrixPool2D[size_t(h)] : nullptr;
}

// ---- the handle's array ----

int64_t arrayLen(const AbiArr& a) noexcept {
  return a.ia ? a.ia->len() : a.na ? a.na->len() : a.ga->len();
}

// What an integer array's lane keeps of a number.
double laneOf(const AwkIntArray* ia, double x) noexcept {
  int64_t v = truncSatI64(x);
  return ia->narrowU8() ? double(narrowLaneOf(v)) : double(v);
}

// ---- texts ----

void appendInt(std::string& out, long long n) {
  char buf[24];
  out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
}

std::string keyIT(AbiState& s, long long i, int t) {
  std::string k;
  appendInt(k, i);
  k += s.gOmbrixSUBSEP.view();
  if (unsigned(t) <= 255) k += char(t);
  return k;
}
std::string keyFT(AbiState& s, double f, int t) {
  std::string k(abiNumText(s, f).view());
  k += s.gOmbrixSUBSEP.view();
  if (unsigned(t) <= 255) k += char(t);
  return k;
}
std::string keyII(AbiState& s, long long i, long long j) {
  std::string k;
  appendInt(k, i);
  k += s.gOmbrixSUBSEP.view();
  appendInt(k, j);
  return k;
}
std::string keyFF(AbiState& s, double a, double b) {
  std::string k(abiNumText(s, a).view());
  k += s.gOmbrixSUBSEP.view();
  k += abiNumText(s, b).view();
  return k;
}

// ---- the store ----

bool subsepPoolable(const AbiState& s) noexcept {
  return s.gOmbrixSUBSEP.size() == 1 && (unsigned char)s.gOmbrixSUBSEP[0] == kSubsepByte;
}

Pool2D* ensurePool2D(AbiState& s, int h) {
  if (Pool2D* p = poolAt(s, h)) return p;
  AbiArr a = abiArrayOf(s, h);
  if (s.ombrixPool2D.size() <= size_t(h)) s.ombrixPool2D.resize(size_t(h) + 1, nullptr);
  if (tPools.all.size() >= tPools.sweepAt) tPools.sweep(s.ombrixPool2D);
  tPools.all.reserve(tPools.all.size() + 1);
  Pool2D* p = new Pool2D();
  tPools.all.push_back(p);
  // Elements already in the array could share pooled subscripts.
  p->disabled = arrayLen(a) > 0;
  s.ombrixPool2D[size_t(h)] = p;
  return p;
}

// The row of byte t, given out on first use; -1 when t cannot be pooled or
// all rows are taken.
int rowFor(Pool2D& p, int t) noexcept {
  if (unsigned(t) >= 256 || t == kSubsepByte) return -1;
  int r = p.rowOfTag[t];
  if (r >= 0 || p.rowCount >= Pool2D::kRows) return r;
  r = int(p.rowCount++);
  p.rowOfTag[t] = int8_t(r);
  p.tagOfRow[r] = uint8_t(t);
  return r;
}

void pool2DGrow(Pool2D& p, int r, size_t i, bool needVals) {
  if (r < 0 || r >= Pool2D::kRows) abiRangeFailure("pooled row", r);
  size_t len = p.kinds[r].size();
  size_t n = len == 0 ? 64 : 2 * len;
  if (n <= i) n = i + 1;
  p.kinds[r].resize(n, pcAbsent);
  p.nums[r].resize(n, 0.0);
  if (needVals || !p.vals[r].empty()) p.vals[r].resize(n);
}

// A sparse first index would make a row huge for a few cells: rows stay
// within 16 columns per cell (and 4096 at least), else the subscript text.
bool columnFits(const Pool2D& p, int r, size_t i) noexcept {
  if (i < p.kinds[r].size()) return true;
  int64_t limit = std::max<int64_t>(4096, 16 * (p.cellCount + 1));
  return int64_t(i) + 1 <= limit;
}

// The common case, inline: a store that is on, a row for t, column i inside
// it. Byte 28 never gets a row, so rowOfTag answers -1 for it.
[[gnu::always_inline]] inline Pool2D* admitHit(AbiState& s, int h, long long i, int t, int& row) {
  Pool2D* p = poolAt(s, h);
  if (!p || p->disabled || (unsigned long long)i > (unsigned long long)Pool2D::kMaxColumn ||
      unsigned(t) >= 256)
    return nullptr;
  int r = p->rowOfTag[t];
  if (r < 0 || size_t(i) >= p->kinds[r].size() || !subsepPoolable(s)) return nullptr;
  row = r;
  return p;
}

// The admitted cell of an _it access that may create one: the store and the
// row, or null for the subscript text. Reads of an integer array create no
// cell, so they need no room (grow false).
[[gnu::noinline]] Pool2D* admit(AbiState& s, int h, long long i, int t, bool grow, int& row) {
  if (!subsepPoolable(s) || (unsigned long long)i > (unsigned long long)Pool2D::kMaxColumn)
    return nullptr;
  Pool2D* p = ensurePool2D(s, h);
  if (p->disabled) return nullptr;
  row = rowFor(*p, t);
  if (row < 0) return nullptr;
  if (grow && size_t(i) >= p->kinds[row].size()) {
    if (!columnFits(*p, row, size_t(i))) return nullptr;
    pool2DGrow(*p, row, size_t(i), false);
  }
  return p;
}

// ---- the operations ----
//
// Each operation is a struct: `cell` works on an admitted cell (column i
// inside the row unless `reads` and the array is an integer array), `text`
// on the array by the subscript text after the flush. Membership and delete
// (`probe`) never make a store or a row.

bool intArrayAt(AbiState& s, int h) noexcept { return s.ombrixIntArrays.at(h) != nullptr; }

[[gnu::always_inline]] inline double cellNum(const Pool2D& p, int r, size_t i) {
  switch (p.kinds[r][i]) {
    case pcNum:
      return p.nums[r][i];
    case pcValue:
      return toNum(p.vals[r][i]);
    default:
      return 0.0;
  }
}

// The cell's value as an element: the store's number lane conversion is done
// when stored, so a number cell is the number.
AwkValue cellValue(const Pool2D& p, int r, size_t i) {
  switch (p.kinds[r][i]) {
    case pcNum:
      return newAwkValueNum(p.nums[r][i]);
    case pcValue:
      return p.vals[r][i];
    default:
      return abiEmptyValue();
  }
}

// A reference makes the element, except in an integer array.
void touchCell(Pool2D& p, int r, size_t i) {
  if (p.kinds[r][i] == pcAbsent) {
    p.kinds[r][i] = pcUninit;
    ++p.cellCount;
  }
}

[[gnu::always_inline]] inline void storeNumCell(AbiState& s, int h, Pool2D& p, int r, size_t i,
                                                double x) {
  if (AwkIntArray* ia = s.ombrixIntArrays.at(h)) x = laneOf(ia, x);
  if (p.kinds[r][i] == pcAbsent) ++p.cellCount;
  p.kinds[r][i] = pcNum;
  p.nums[r][i] = x;
}

struct GetNum {
  using R = double;
  using A = int;
  static constexpr bool kReads = true;
  static double cell(AbiState& s, int h, Pool2D& p, int r, size_t i, A) {
    bool intArr = intArrayAt(s, h);
    if (i >= p.kinds[r].size()) return 0.0;  // integer array: nothing made
    double x = cellNum(p, r, i);
    if (!intArr) touchCell(p, r, i);
    return x;
  }
  static double text(AbiState&, const AbiArr& a, std::string_view key, A) {
    if (a.ia) return a.ia->get(key);
    if (a.na) return a.na->get(key);
    AwkValue& v = (*a.ga)[key];
    return (v.flags & flagNumValid) ? v.numVal : toNum(v);
  }
};

// The element as a value, made by a reference where the array makes one.
AwkValue cellElement(AbiState& s, int h, Pool2D& p, int r, size_t i) {
  if (i >= p.kinds[r].size() || (p.kinds[r][i] == pcAbsent && intArrayAt(s, h)))
    return newAwkValueNum(0);
  AwkValue v = cellValue(p, r, i);
  touchCell(p, r, i);
  return v;
}

AwkValue textElement(const AbiArr& a, std::string_view key) {
  if (a.ia) return newAwkValueNum(a.ia->get(key));
  if (a.na) return a.na->arrGetBoxedStr(key);
  return (*a.ga)[key];
}

struct GetStr {
  using R = const char*;
  using A = int;
  static constexpr bool kReads = true;
  static const char* hand(AbiState& s, const AwkValue& v) {
    return rootPush(s, toStrConvfmt(v, s.gOmbrixCONVFMT.view()));
  }
  static const char* cell(AbiState& s, int h, Pool2D& p, int r, size_t i, A) {
    return hand(s, cellElement(s, h, p, r, i));
  }
  static const char* text(AbiState& s, const AbiArr& a, std::string_view key, A) {
    return hand(s, textElement(a, key));
  }
};

struct VArr {
  using R = int;
  using A = int;
  static constexpr bool kReads = true;
  static int cell(AbiState& s, int h, Pool2D& p, int r, size_t i, A) {
    return abiPushValue(s, cellElement(s, h, p, r, i));
  }
  static int text(AbiState& s, const AbiArr& a, std::string_view key, A) {
    return abiPushValue(s, textElement(a, key));
  }
};

struct SetNum {
  using R = int;  // nothing; the C entries are void
  using A = double;
  static constexpr bool kReads = false;
  static int cell(AbiState& s, int h, Pool2D& p, int r, size_t i, double x) {
    storeNumCell(s, h, p, r, i, x);
    return 0;
  }
  static int text(AbiState&, const AbiArr& a, std::string_view key, double x) {
    if (a.ia)
      a.ia->set(key, x);
    else if (a.na)
      a.na->set(key, x);
    else
      a.ga->set(key, newAwkValueNum(x));
    return 0;
  }
};

inline bool plainNumber(const AwkValue& v) noexcept {
  return (v.flags & flagNumValid) && !(v.flags & flagStrValid) && v.extKind == vekScalar;
}

struct SetValue {
  using R = int;
  using A = int;  // a value handle
  static constexpr bool kReads = false;
  static int cell(AbiState& s, int h, Pool2D& p, int r, size_t i, int vh) {
    AwkValue v = abiValueAt(s, vh);
    if (plainNumber(v) || intArrayAt(s, h) ||
        (h >= 0 && size_t(h) < s.ombrixNumArrays.size() && s.ombrixNumArrays[size_t(h)])) {
      storeNumCell(s, h, p, r, i, toNum(v));
      return 0;
    }
    if (p.vals[r].size() < i + 1) p.vals[r].resize(p.kinds[r].size());
    if (p.kinds[r][i] == pcAbsent) ++p.cellCount;
    p.kinds[r][i] = pcValue;
    p.vals[r][i] = std::move(v);
    return 0;
  }
  static int text(AbiState& s, const AbiArr& a, std::string_view key, int vh) {
    const AwkValue& v = abiValueAt(s, vh);
    if (a.ia)
      a.ia->set(key, toNum(v));
    else if (a.na)
      a.na->set(key, toNum(v));
    else
      a.ga->set(key, AwkValue(v));
    return 0;
  }
};

struct Incr {
  using R = double;
  using A = double;
  static constexpr bool kReads = false;
  static double cell(AbiState& s, int h, Pool2D& p, int r, size_t i, double d) {
    double nv = cellNum(p, r, i) + d;
    storeNumCell(s, h, p, r, i, nv);
    return nv;
  }
  static double text(AbiState&, const AbiArr& a, std::string_view key, double d) {
    if (a.ia) return a.ia->incrBy(key, d);
    if (a.na) return a.na->incrBy(key, d);
    return a.ga->incrBy(key, d);
  }
};

struct In {
  using R = int;
  using A = int;
  static int probe(Pool2D& p, int r, size_t i) { return p.kinds[r][i] != pcAbsent ? 1 : 0; }
  static int text(AbiState&, const AbiArr& a, std::string_view key, A) {
    if (a.ia) return a.ia->contains(key) ? 1 : 0;
    if (a.na) return a.na->contains(key) ? 1 : 0;
    return a.ga->contains(key) ? 1 : 0;
  }
};

struct Del {
  using R = int;
  using A = int;
  static int probe(Pool2D& p, int r, size_t i) {
    if (p.kinds[r][i] != pcAbsent) {
      p.kinds[r][i] = pcAbsent;
      --p.cellCount;
    }
    return 0;
  }
  static int text(AbiState&, const AbiArr& a, std::string_view key, A) {
    if (a.ia)
      a.ia->del(key);
    else if (a.na)
      a.na->del(key);
    else
      a.ga->del(key);
    return 0;
  }
};

template <class Op>
inline constexpr bool kProbe = std::is_same_v<Op, In> || std::is_same_v<Op, Del>;

template <class Op>
typename Op::R onText(AbiState& s, int h, const std::string& key, typename Op::A arg) {
  flushPool2D(s, h);
  return Op::text(s, abiArrayOf(s, h), key, arg);
}

template <class Op>
typename Op::R runIT(AbiState& s, int h, long long i, int t, typename Op::A arg) {
  if constexpr (kProbe<Op>) {
    Pool2D* p = poolAt(s, h);
    if (p && !p->disabled && subsepPoolable(s) &&
        (unsigned long long)i <= (unsigned long long)Pool2D::kMaxColumn) {
      if (unsigned(t) >= 256 || t == kSubsepByte) return 0;
      int r = p->rowOfTag[t];
      if (r < 0 || size_t(i) >= p->kinds[r].size()) return 0;
      return Op::probe(*p, r, size_t(i));
    }
  } else {
    int r = -1;
    if (Pool2D* p = admitHit(s, h, i, t, r)) return Op::cell(s, h, *p, r, size_t(i), arg);
    bool grow = !(Op::kReads && intArrayAt(s, h));
    if (Pool2D* p = admit(s, h, i, t, grow, r)) return Op::cell(s, h, *p, r, size_t(i), arg);
  }
  return onText<Op>(s, h, keyIT(s, i, t), arg);
}

inline bool column24(double f) noexcept {
  return f >= 0 && f < double(Pool2D::kMaxColumn + 1) && double(int64_t(f)) == f;
}
inline bool digit(double b) noexcept { return b >= 0 && b <= 9 && double(int64_t(b)) == b; }

template <class Op>
typename Op::R runFT(AbiState& s, int h, double f, int t, typename Op::A arg) {
  if (column24(f)) return runIT<Op>(s, h, (long long)f, t, arg);
  return onText<Op>(s, h, keyFT(s, f, t), arg);
}

template <class Op>
typename Op::R runII(AbiState& s, int h, long long i, long long j, typename Op::A arg) {
  if ((unsigned long long)j <= 9) return runIT<Op>(s, h, i, int('0' + j), arg);
  return onText<Op>(s, h, keyII(s, i, j), arg);
}

template <class Op>
typename Op::R runFF(AbiState& s, int h, double a, double b, typename Op::A arg) {
  if (column24(a) && digit(b)) return runIT<Op>(s, h, (long long)a, int('0' + int(b)), arg);
  return onText<Op>(s, h, keyFF(s, a, b), arg);
}

}  // namespace

void flushPool2D(AbiState& s, int h) {
  Pool2D* p = poolAt(s, h);
  if (!p) return;
  p->disabled = true;
  if (p->cellCount == 0) return;
  if (p->rowCount > Pool2D::kRows) abiRangeFailure("pooled row", p->rowCount);
  AbiArr a = abiArrayOf(s, h);
  size_t columns = 0;
  for (int r = 0; r < p->rowCount; ++r) columns = std::max(columns, p->kinds[r].size());
  std::string key;
  for (size_t i = 0; i < columns; ++i) {
    for (int r = 0; r < p->rowCount; ++r) {
      if (i >= p->kinds[r].size() || p->kinds[r][i] == pcAbsent) continue;
      // Cells are pooled only under the default SUBSEP, so that byte joins.
      key.clear();
      appendInt(key, (long long)i);
      key += char(kSubsepByte);
      key += char(p->tagOfRow[r]);
      uint8_t kind = p->kinds[r][i];
      if (a.ga) {
        a.ga->set(key, kind == pcNum     ? newAwkValueNum(p->nums[r][i])
                       : kind == pcValue ? AwkValue(p->vals[r][i])
                                         : abiEmptyValue());
      } else if (kind == pcUninit) {
        if (a.ia)
          a.ia->set(key, 0.0);
        else
          a.na->get(key);  // present, not assigned
      } else {
        double x = kind == pcNum ? p->nums[r][i] : toNum(p->vals[r][i]);
        if (a.ia)
          a.ia->set(key, x);
        else
          a.na->set(key, x);
      }
      // Written: a failure further on leaves only the rest in the store.
      p->kinds[r][i] = pcAbsent;
      --p->cellCount;
    }
  }
  for (int r = 0; r < p->rowCount; ++r) {
    p->kinds[r].clear();
    p->nums[r].clear();
    p->vals[r].clear();
    p->rowOfTag[p->tagOfRow[r]] = -1;
  }
  p->rowCount = 0;
  p->cellCount = 0;
}

void resetPool2D(AbiState& s, int h) {
  Pool2D* p = poolAt(s, h);
  if (!p) return;
  for (int r = 0; r < p->rowCount && r < Pool2D::kRows; ++r) {
    p->kinds[r].clear();
    p->nums[r].clear();
    p->vals[r].clear();
    p->rowOfTag[p->tagOfRow[r]] = -1;
  }
  p->rowCount = 0;
  p->cellCount = 0;
  p->disabled = false;
}

void abiFlushPool2D(AbiState& s, int h) { flushPool2D(s, h); }
void abiResetPool2D(AbiState& s, int h) { resetPool2D(s, h); }
int64_t abiPool2DCellCount(AbiState& s, int h) {
  Pool2D* p = poolAt(s, h);
  return p && !p->disabled ? p->cellCount : 0;  // a switched-off store was written out
}

}  // namespace ombrix

using namespace ombrix;

// The 32 entries: eight operations in four subscript shapes.
extern "C" {

// Numeric read.
double ombrix_a_get_num_it(int h, long long i, int t) {
  return abiGuard(0.0, [&](AbiState& s) { return runIT<GetNum>(s, h, i, t, 0); });
}
double ombrix_a_get_num_ft(int h, double f, int t) {
  return abiGuard(0.0, [&](AbiState& s) { return runFT<GetNum>(s, h, f, t, 0); });
}
double ombrix_a_get_num_ii(int h, long long i, long long j) {
  return abiGuard(0.0, [&](AbiState& s) { return runII<GetNum>(s, h, i, j, 0); });
}
double ombrix_a_get_num_ff(int h, double a, double b) {
  return abiGuard(0.0, [&](AbiState& s) { return runFF<GetNum>(s, h, a, b, 0); });
}

// String read.
const char* ombrix_a_get_str_it(int h, long long i, int t) {
  return abiGuard((const char*)nullptr, [&](AbiState& s) { return runIT<GetStr>(s, h, i, t, 0); });
}
const char* ombrix_a_get_str_ft(int h, double f, int t) {
  return abiGuard((const char*)nullptr, [&](AbiState& s) { return runFT<GetStr>(s, h, f, t, 0); });
}
const char* ombrix_a_get_str_ii(int h, long long i, long long j) {
  return abiGuard((const char*)nullptr, [&](AbiState& s) { return runII<GetStr>(s, h, i, j, 0); });
}
const char* ombrix_a_get_str_ff(int h, double a, double b) {
  return abiGuard((const char*)nullptr, [&](AbiState& s) { return runFF<GetStr>(s, h, a, b, 0); });
}

// Value-handle read.
int ombrix_v_arr_it(int h, long long i, int t) {
  return abiGuard(0, [&](AbiState& s) { return runIT<VArr>(s, h, i, t, 0); });
}
int ombrix_v_arr_ft(int h, double f, int t) {
  return abiGuard(0, [&](AbiState& s) { return runFT<VArr>(s, h, f, t, 0); });
}
int ombrix_v_arr_ii(int h, long long i, long long j) {
  return abiGuard(0, [&](AbiState& s) { return runII<VArr>(s, h, i, j, 0); });
}
int ombrix_v_arr_ff(int h, double a, double b) {
  return abiGuard(0, [&](AbiState& s) { return runFF<VArr>(s, h, a, b, 0); });
}

// Numeric store.
void ombrix_a_set_num_it(int h, long long i, int t, double x) {
  abiGuardVoid([&](AbiState& s) { runIT<SetNum>(s, h, i, t, x); });
}
void ombrix_a_set_num_ft(int h, double f, int t, double x) {
  abiGuardVoid([&](AbiState& s) { runFT<SetNum>(s, h, f, t, x); });
}
void ombrix_a_set_num_ii(int h, long long i, long long j, double x) {
  abiGuardVoid([&](AbiState& s) { runII<SetNum>(s, h, i, j, x); });
}
void ombrix_a_set_num_ff(int h, double a, double b, double x) {
  abiGuardVoid([&](AbiState& s) { runFF<SetNum>(s, h, a, b, x); });
}

// Value store.
void ombrix_a_set_it(int h, long long i, int t, int vh) {
  abiGuardVoid([&](AbiState& s) { runIT<SetValue>(s, h, i, t, vh); });
}
void ombrix_a_set_ft(int h, double f, int t, int vh) {
  abiGuardVoid([&](AbiState& s) { runFT<SetValue>(s, h, f, t, vh); });
}
void ombrix_a_set_ii(int h, long long i, long long j, int vh) {
  abiGuardVoid([&](AbiState& s) { runII<SetValue>(s, h, i, j, vh); });
}
void ombrix_a_set_ff(int h, double a, double b, int vh) {
  abiGuardVoid([&](AbiState& s) { runFF<SetValue>(s, h, a, b, vh); });
}

// Increment.
double ombrix_a_incr_it(int h, long long i, int t, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return runIT<Incr>(s, h, i, t, d); });
}
double ombrix_a_incr_ft(int h, double f, int t, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return runFT<Incr>(s, h, f, t, d); });
}
double ombrix_a_incr_ii(int h, long long i, long long j, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return runII<Incr>(s, h, i, j, d); });
}
double ombrix_a_incr_ff(int h, double a, double b, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return runFF<Incr>(s, h, a, b, d); });
}

// Membership.
int ombrix_a_in_it(int h, long long i, int t) {
  return abiGuard(0, [&](AbiState& s) { return runIT<In>(s, h, i, t, 0); });
}
int ombrix_a_in_ft(int h, double f, int t) {
  return abiGuard(0, [&](AbiState& s) { return runFT<In>(s, h, f, t, 0); });
}
int ombrix_a_in_ii(int h, long long i, long long j) {
  return abiGuard(0, [&](AbiState& s) { return runII<In>(s, h, i, j, 0); });
}
int ombrix_a_in_ff(int h, double a, double b) {
  return abiGuard(0, [&](AbiState& s) { return runFF<In>(s, h, a, b, 0); });
}

// Delete.
void ombrix_a_del_it(int h, long long i, int t) {
  abiGuardVoid([&](AbiState& s) { runIT<Del>(s, h, i, t, 0); });
}
void ombrix_a_del_ft(int h, double f, int t) {
  abiGuardVoid([&](AbiState& s) { runFT<Del>(s, h, f, t, 0); });
}
void ombrix_a_del_ii(int h, long long i, long long j) {
  abiGuardVoid([&](AbiState& s) { runII<Del>(s, h, i, j, 0); });
}
void ombrix_a_del_ff(int h, double a, double b) {
  abiGuardVoid([&](AbiState& s) { runFF<Del>(s, h, a, b, 0); });
}

}  // extern "C"
