// substr, index and one-byte reads on global and local slots and native
// strings, read where the text lives: a printed piece is written straight
// from its source, and a piece used as a subscript is counted without
// becoming a key string. One substring rule serves every form.
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

// The position rule of substr applied to one byte: a start below 1 reads the
// first byte, past the end (or in an empty text) -1.
int byteAt(std::string_view t, double pos) noexcept {
  int64_t p = awkPosInt(pos);
  if (p < 1) p = 1;
  if (p > int64_t(t.size())) return -1;
  return static_cast<unsigned char>(t[size_t(p - 1)]);
}

ombrix_nstr_t substrOfSlot(AbiState& s, const AwkValue& v, bool hasLen, double m, double n) {
  if (v.flags & flagStrValid) return nstrRoot(s, awkSubstrView(v.strVal.view(), m, hasLen, n));
  return nstrRoot(s, abiSubstrOfValue(s, v, hasLen, m, n).view());
}

// A piece and ORS as one line of output. A worker thread of the carrier
// hands its lines to its parent; everyone else writes standard output.
// The shared thread-output routine of the print entries replaces the
// worker branch once it lands (a hatched function's worker then writes
// standard output too).
void printPiece(AbiState& s, std::string_view piece) { ombrixEmitThreadOutput(s, piece, true); }

void printSubstrOfSlot(AbiState& s, const AwkValue& v, bool hasLen, double m, double n) {
  if (v.flags & flagStrValid) {
    printPiece(s, awkSubstrView(v.strVal.view(), m, hasLen, n));
    return;
  }
  Str piece = abiSubstrOfValue(s, v, hasLen, m, n);
  printPiece(s, piece.view());
}

// Adds d to the element subscripted by the bytes: through the byte-key
// table while it serves the array, through the short-key count map while
// it may take the key, else by the text. A canonical integer goes straight
// to the text path, which puts it in the dense part, so the piece 2024 and
// the subscript 2024 are one element (the count map takes no digits-only
// key at all). Works on any of the three storages.
template <class A>
double incrByView(A& arr, std::string_view key, double d) {
  if (arr.bk().active) return arr.incrBytes(key.data(), key.size(), byteKeyHash(key), d);
  KeyCountMap& km = arr.km();
  size_t len = key.size();
  uint32_t idx;
  if ((int64_t(len) == km.width ||
       (km.width == 0 && len >= 1 && len <= 8 && arr.hashCount() == 0)) &&
      !denseKeyIndex(key, idx)) {
    double out;
    if (kmIncr(km, key.data(), len, d, out)) return out;
  }
  if (km.active()) arr.kmFlush();
  if (arr.bk().active) arr.bkFlush();
  return arr.incrBy(key, d);
}

double incrOn(AbiArrayOf a, std::string_view key, double d) {
  if (a.ints) return incrByView(*a.ints, key, d);
  if (a.nums) return incrByView(*a.nums, key, d);
  return incrByView(*a.general, key, d);
}

double incrSubstrOfSlot(AbiState& s, int h, const AwkValue& v, double m, double n, int hasLen,
                        double d) {
  AbiArrayOf a = abiArrayFor(s, h);
  if (v.flags & flagStrValid)
    return incrOn(a, awkSubstrView(v.strVal.view(), m, hasLen != 0, n), d);
  Str piece = abiSubstrOfValue(s, v, hasLen != 0, m, n);
  return incrOn(a, piece.view(), d);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

double ombrix_bi_index_nstr(ombrix_nstr_t hay, ombrix_nstr_t needle) {
  return abiGuard(0.0,
                  [&](AbiState&) { return double(awkIndex(nstrView(hay), nstrView(needle))); });
}

double ombrix_g_index_nstr(int slot, ombrix_nstr_t needle) {
  return abiGuard(0.0, [&](AbiState& s) {
    std::string_view t = nstrView(needle);
    return double(awkIndexOfValueBytes(abiGlobal(s, slot), t.data(), int64_t(t.size())));
  });
}

double ombrix_l_index_nstr(int slot, ombrix_nstr_t needle) {
  return abiGuard(0.0, [&](AbiState& s) {
    std::string_view t = nstrView(needle);
    return double(awkIndexOfValueBytes(abiLocal(s, slot), t.data(), int64_t(t.size())));
  });
}

double ombrix_index_byte_in_lit(const char* p, long n, int byte) {
  return abiGuard(0.0, [&](AbiState&) {
    // A missing literal is the empty one.
    return double(ombrixIndexByteInLitBytes(p ? p : "", p ? n : 0, byte));
  });
}

ombrix_nstr_t ombrix_bi_substr_nstr2(ombrix_nstr_t x, double m) {
  return abiGuard(
      kNoString, [&](AbiState& s) { return nstrRoot(s, awkSubstrView(nstrView(x), m, false, 0)); });
}

ombrix_nstr_t ombrix_bi_substr_nstr3(ombrix_nstr_t x, double m, double n) {
  return abiGuard(kNoString,
                  [&](AbiState& s) { return nstrRoot(s, awkSubstrView(nstrView(x), m, true, n)); });
}

ombrix_nstr_t ombrix_g_substr_nstr2(int slot, double m) {
  return abiGuard(kNoString,
                  [&](AbiState& s) { return substrOfSlot(s, abiGlobal(s, slot), false, m, 0); });
}

ombrix_nstr_t ombrix_g_substr_nstr3(int slot, double m, double n) {
  return abiGuard(kNoString,
                  [&](AbiState& s) { return substrOfSlot(s, abiGlobal(s, slot), true, m, n); });
}

ombrix_nstr_t ombrix_l_substr_nstr2(int slot, double m) {
  return abiGuard(kNoString,
                  [&](AbiState& s) { return substrOfSlot(s, abiLocal(s, slot), false, m, 0); });
}

ombrix_nstr_t ombrix_l_substr_nstr3(int slot, double m, double n) {
  return abiGuard(kNoString,
                  [&](AbiState& s) { return substrOfSlot(s, abiLocal(s, slot), true, m, n); });
}

int ombrix_g_byte_at(int slot, double pos) {
  return abiGuard(0,
                  [&](AbiState& s) { return int(abiByteAtOfValue(s, abiGlobal(s, slot), pos)); });
}

int ombrix_l_byte_at(int slot, double pos) {
  return abiGuard(0, [&](AbiState& s) { return int(abiByteAtOfValue(s, abiLocal(s, slot), pos)); });
}

int ombrix_bi_byte_at(ombrix_nstr_t x, double pos) {
  return abiGuard(0, [&](AbiState&) { return byteAt(nstrView(x), pos); });
}

void ombrix_print_substr_g2(int slot, double m) {
  abiGuardVoid([&](AbiState& s) { printSubstrOfSlot(s, abiGlobal(s, slot), false, m, 0); });
}

void ombrix_print_substr_g3(int slot, double m, double n) {
  abiGuardVoid([&](AbiState& s) { printSubstrOfSlot(s, abiGlobal(s, slot), true, m, n); });
}

void ombrix_print_substr_l2(int slot, double m) {
  abiGuardVoid([&](AbiState& s) { printSubstrOfSlot(s, abiLocal(s, slot), false, m, 0); });
}

void ombrix_print_substr_l3(int slot, double m, double n) {
  abiGuardVoid([&](AbiState& s) { printSubstrOfSlot(s, abiLocal(s, slot), true, m, n); });
}

void ombrix_print_substr_ns2(ombrix_nstr_t x, double m) {
  abiGuardVoid([&](AbiState& s) { printPiece(s, awkSubstrView(nstrView(x), m, false, 0)); });
}

void ombrix_print_substr_ns3(ombrix_nstr_t x, double m, double n) {
  abiGuardVoid([&](AbiState& s) { printPiece(s, awkSubstrView(nstrView(x), m, true, n)); });
}

double ombrix_a_incr_substr_g(int h, int slot, double m, double n, int hasLen, double d) {
  return abiGuard(0.0, [&](AbiState& s) {
    return incrSubstrOfSlot(s, h, abiGlobal(s, slot), m, n, hasLen, d);
  });
}

double ombrix_a_incr_substr_l(int h, int slot, double m, double n, int hasLen, double d) {
  return abiGuard(
      0.0, [&](AbiState& s) { return incrSubstrOfSlot(s, h, abiLocal(s, slot), m, n, hasLen, d); });
}

double ombrix_a_incr_substr_bi(int h, ombrix_nstr_t x, double m, double n, int hasLen, double d) {
  return abiGuard(0.0, [&](AbiState& s) {
    std::string_view text = nstrView(x);
    AbiArrayOf a = abiArrayFor(s, h);
    return incrOn(a, awkSubstrView(text, m, hasLen != 0, n), d);
  });
}

}  // extern "C"
