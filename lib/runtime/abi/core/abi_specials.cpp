// The special variables FS, OFS, ORS, RS, SUBSEP, CONVFMT and OFMT, their
// get and set entries, the three input switches, and what follows them:
// the comparison format follows CONVFMT, and a worker thread takes over the
// main thread's choice of the strict single-character RS.
#include <atomic>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/printf.hpp"

namespace ombrix {

namespace {

// The main thread's strict-RS choice; the io module keeps it per thread.
std::atomic<bool> gAbiStrictSingleCharRs{false};

void setSpecial(Str& var, const char* text) { var = Str(cText(text)); }

// A text special set or read with its length; CONVFMT renews what follows it.
void setSpecialN(Str AbiState::*var, ombrix_nstr_t text) {
  abiGuardVoid([&](AbiState& s) {
    s.*var = Str(nstrView(text));
    if (var == &AbiState::gOmbrixCONVFMT) abiSpecialsChanged(s);
  });
}
ombrix_nstr_t getSpecialN(Str AbiState::*var) {
  return abiGuard(kNoString, [var](AbiState& s) { return nstrRoot(s, (s.*var).view()); });
}

}  // namespace

void abiSpecialsChanged(AbiState& s) {
  // Numbers compared as strings convert through CONVFMT.
  cmpNumFormatter = &formatOneNumber;
  setCmpConvfmt(s.gOmbrixCONVFMT);
}

void abiThreadInitHook(AbiState&) {
  setStrictSingleCharRs(gAbiStrictSingleCharRs.load(std::memory_order_relaxed));
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_set_fs(const char* t) {
  abiGuardVoid([&](AbiState& s) { setSpecial(s.gOmbrixFS, t); });
}
void ombrix_set_ofs(const char* t) {
  abiGuardVoid([&](AbiState& s) { setSpecial(s.gOmbrixOFS, t); });
}
void ombrix_set_ors(const char* t) {
  abiGuardVoid([&](AbiState& s) { setSpecial(s.gOmbrixORS, t); });
}
void ombrix_set_rs(const char* t) {
  abiGuardVoid([&](AbiState& s) { setSpecial(s.gOmbrixRS, t); });
}
void ombrix_set_subsep(const char* t) {
  abiGuardVoid([&](AbiState& s) { setSpecial(s.gOmbrixSUBSEP, t); });
}
void ombrix_set_convfmt(const char* t) {
  abiGuardVoid([&](AbiState& s) {
    setSpecial(s.gOmbrixCONVFMT, t);
    abiSpecialsChanged(s);
  });
}
void ombrix_set_ofmt(const char* t) {
  abiGuardVoid([&](AbiState& s) { setSpecial(s.gOmbrixOFMT, t); });
}

// The _n forms take the text with its length: a NUL byte in it is kept.
void ombrix_set_fs_n(ombrix_nstr_t t) { setSpecialN(&AbiState::gOmbrixFS, t); }
void ombrix_set_ofs_n(ombrix_nstr_t t) { setSpecialN(&AbiState::gOmbrixOFS, t); }
void ombrix_set_ors_n(ombrix_nstr_t t) { setSpecialN(&AbiState::gOmbrixORS, t); }
void ombrix_set_rs_n(ombrix_nstr_t t) { setSpecialN(&AbiState::gOmbrixRS, t); }
void ombrix_set_subsep_n(ombrix_nstr_t t) { setSpecialN(&AbiState::gOmbrixSUBSEP, t); }
void ombrix_set_convfmt_n(ombrix_nstr_t t) { setSpecialN(&AbiState::gOmbrixCONVFMT, t); }
void ombrix_set_ofmt_n(ombrix_nstr_t t) { setSpecialN(&AbiState::gOmbrixOFMT, t); }

const char* ombrix_get_fs(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixFS); });
}
const char* ombrix_get_ofs(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixOFS); });
}
const char* ombrix_get_ors(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixORS); });
}
const char* ombrix_get_rs(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixRS); });
}
const char* ombrix_get_subsep(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixSUBSEP); });
}
const char* ombrix_get_convfmt(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixCONVFMT); });
}
const char* ombrix_get_ofmt(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixOFMT); });
}

// With their length, as the texts may hold NUL bytes.
ombrix_nstr_t ombrix_get_fs_n(void) { return getSpecialN(&AbiState::gOmbrixFS); }
ombrix_nstr_t ombrix_get_ofs_n(void) { return getSpecialN(&AbiState::gOmbrixOFS); }
ombrix_nstr_t ombrix_get_ors_n(void) { return getSpecialN(&AbiState::gOmbrixORS); }
ombrix_nstr_t ombrix_get_rs_n(void) { return getSpecialN(&AbiState::gOmbrixRS); }
ombrix_nstr_t ombrix_get_subsep_n(void) { return getSpecialN(&AbiState::gOmbrixSUBSEP); }
ombrix_nstr_t ombrix_get_convfmt_n(void) { return getSpecialN(&AbiState::gOmbrixCONVFMT); }
ombrix_nstr_t ombrix_get_ofmt_n(void) { return getSpecialN(&AbiState::gOmbrixOFMT); }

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
