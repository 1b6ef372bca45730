// The special variables FS, OFS, ORS, RS, SUBSEP, CONVFMT, OFMT and
// FILENAME's reads, their get and set entries, the values stored into them, the three input
// switches, and what follows them: the comparison format follows CONVFMT, and a worker thread takes
// over the main thread's choice of the strict single-character RS.
#include <atomic>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The main thread's strict-RS choice; the io module keeps it per thread.
std::atomic<bool> gAbiStrictSingleCharRs{false};

// The text specials in the held values' order.
enum TextSpecial { tsFS, tsOFS, tsORS, tsRS, tsSUBSEP, tsOFMT, tsCONVFMT, tsFILENAME, tsCount };
constexpr Str AbiState::*kTextVars[tsCount] = {
    &AbiState::gOmbrixFS,      &AbiState::gOmbrixOFS,     &AbiState::gOmbrixORS,
    &AbiState::gOmbrixRS,      &AbiState::gOmbrixSUBSEP,  &AbiState::gOmbrixOFMT,
    &AbiState::gOmbrixCONVFMT, &AbiState::gOmbrixFILENAME};

void checkTextSpecial(int k) {
  if (k < 0 || k >= tsCount) abiRangeFailure("special variable", k);
}

void setSpecialText(AbiState& s, int k, std::string_view text) {
  s.*kTextVars[k] = Str(text);
  abiDropTextHeld(s, k);
  if (k == tsCONVFMT) abiSpecialsChanged(s);
}

// Whether text special k holds a value of its own: it then reads as that
// value's text through the CONVFMT in force now, as any variable's does.
bool specialHeld(const AbiState& s, int k) { return s.gOmbrixTextHeldMask & (1u << k); }
Str heldText(const AbiState& s, int k) {
  return ombrixConv(s.gOmbrixTextHeld[k], s.gOmbrixCONVFMT.view());
}

void setSpecialC(int k, const char* text) {
  abiGuardVoid([&](AbiState& s) { setSpecialText(s, k, cText(text)); });
}
// The _n forms take the text with its length: a NUL byte in it is kept.
void setSpecialN(int k, ombrix_nstr_t text) {
  abiGuardVoid([&](AbiState& s) { setSpecialText(s, k, nstrView(text)); });
}
const char* getSpecialC(int k) {
  return abiGuard<const char*>(nullptr, [k](AbiState& s) {
    if (__builtin_expect(specialHeld(s, k), 0)) return rootPush(s, heldText(s, k));
    return rootPush(s, s.*kTextVars[k]);
  });
}
ombrix_nstr_t getSpecialN(int k) {
  return abiGuard(kNoString, [k](AbiState& s) {
    if (__builtin_expect(specialHeld(s, k), 0)) return nstrRoot(s, heldText(s, k).view());
    return nstrRoot(s, (s.*kTextVars[k]).view());
  });
}

}  // namespace

void abiSpecialsChanged(AbiState& s) {
  // Numbers compared as strings convert through CONVFMT.
  cmpNumFormatter = &formatOneNumber;
  setCmpConvfmt(s.gOmbrixCONVFMT);
}

void abiStoreTextSpecial(AbiState& s, int k, const AwkValue& v) {
  // The text is made through the CONVFMT in force before the store (for
  // CONVFMT too).
  Str text = ombrixConv(v, s.gOmbrixCONVFMT.view());
  setSpecialText(s, k, text.view());
  if (v.extKind == vekScalar && (v.flags & (flagNumValid | flagFromFieldSrc))) {
    s.gOmbrixTextHeld[k] = v;
    s.gOmbrixTextHeldMask |= uint8_t(1u << k);
  } else if (s.gOmbrixTextHeld[k].flags) {
    s.gOmbrixTextHeld[k] = AwkValue();
  }
}

void abiThreadInitHook(AbiState&) {
  setStrictSingleCharRs(gAbiStrictSingleCharRs.load(std::memory_order_relaxed));
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_set_fs(const char* t) { setSpecialC(tsFS, t); }
void ombrix_set_ofs(const char* t) { setSpecialC(tsOFS, t); }
void ombrix_set_ors(const char* t) { setSpecialC(tsORS, t); }
void ombrix_set_rs(const char* t) { setSpecialC(tsRS, t); }
void ombrix_set_subsep(const char* t) { setSpecialC(tsSUBSEP, t); }
void ombrix_set_convfmt(const char* t) { setSpecialC(tsCONVFMT, t); }
void ombrix_set_ofmt(const char* t) { setSpecialC(tsOFMT, t); }

void ombrix_set_fs_n(ombrix_nstr_t t) { setSpecialN(tsFS, t); }
void ombrix_set_ofs_n(ombrix_nstr_t t) { setSpecialN(tsOFS, t); }
void ombrix_set_ors_n(ombrix_nstr_t t) { setSpecialN(tsORS, t); }
void ombrix_set_rs_n(ombrix_nstr_t t) { setSpecialN(tsRS, t); }
void ombrix_set_subsep_n(ombrix_nstr_t t) { setSpecialN(tsSUBSEP, t); }
void ombrix_set_convfmt_n(ombrix_nstr_t t) { setSpecialN(tsCONVFMT, t); }
void ombrix_set_ofmt_n(ombrix_nstr_t t) { setSpecialN(tsOFMT, t); }

const char* ombrix_get_fs(void) { return getSpecialC(tsFS); }
const char* ombrix_get_ofs(void) { return getSpecialC(tsOFS); }
const char* ombrix_get_ors(void) { return getSpecialC(tsORS); }
const char* ombrix_get_rs(void) { return getSpecialC(tsRS); }
const char* ombrix_get_subsep(void) { return getSpecialC(tsSUBSEP); }
const char* ombrix_get_convfmt(void) { return getSpecialC(tsCONVFMT); }
const char* ombrix_get_ofmt(void) { return getSpecialC(tsOFMT); }
const char* ombrix_filename(void) { return getSpecialC(tsFILENAME); }

// With their length, as the texts may hold NUL bytes.
ombrix_nstr_t ombrix_get_fs_n(void) { return getSpecialN(tsFS); }
ombrix_nstr_t ombrix_get_ofs_n(void) { return getSpecialN(tsOFS); }
ombrix_nstr_t ombrix_get_ors_n(void) { return getSpecialN(tsORS); }
ombrix_nstr_t ombrix_get_rs_n(void) { return getSpecialN(tsRS); }
ombrix_nstr_t ombrix_get_subsep_n(void) { return getSpecialN(tsSUBSEP); }
ombrix_nstr_t ombrix_get_convfmt_n(void) { return getSpecialN(tsCONVFMT); }
ombrix_nstr_t ombrix_get_ofmt_n(void) { return getSpecialN(tsOFMT); }

// A text special k as a value: what was stored into it, where it holds a
// number or an input text, else its text.
int ombrix_v_special(int k) {
  return abiGuard(0, [k](AbiState& s) {
    checkTextSpecial(k);
    if (specialHeld(s, k)) return abiPushValue(s, s.gOmbrixTextHeld[k]);
    return abiPushValue(s, newAwkValue(s.*kTextVars[k]));
  });
}

double ombrix_special_num(int k) {
  return abiGuard(0.0, [k](AbiState& s) {
    checkTextSpecial(k);
    if (specialHeld(s, k)) return toNum(s.gOmbrixTextHeld[k]);
    return toNum(newAwkValue(s.*kTextVars[k]));
  });
}

void ombrix_special_set_v(int k, int h) {
  abiGuardVoid([&](AbiState& s) {
    checkTextSpecial(k);
    AwkValue v = abiValueAt(s, h);
    abiStoreTextSpecial(s, k, v);
  });
}

void ombrix_set_strict_paragraph_newline_split(int on) {
  abiGuardVoid([&](AbiState& s) { s.gOmbrixStrictParagraphNewlineSplit = on != 0; });
}

void ombrix_set_strict_single_char_rs(int on) {
  abiGuardVoid([&](AbiState&) {
    setStrictSingleCharRs(on != 0);
    if (threadCurrentSlot() < 0) gAbiStrictSingleCharRs.store(on != 0, std::memory_order_relaxed);
  });
}

void ombrix_set_raw_args(int on) {
  abiGuardVoid([&](AbiState& s) { s.gOmbrixRawArgs = on != 0; });
}

}  // extern "C"
