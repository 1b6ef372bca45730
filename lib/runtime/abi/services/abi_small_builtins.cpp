// The small AWK built-ins of compiled code: rand, srand, system, close,
// fflush, the signal queries and length of a value. Each converts its C
// arguments, calls one runtime procedure and returns a number.
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_redirect.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/text/mathfuncs.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/mapped_file.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// A valid stored number is returned as it is; otherwise toNum runs on a temporary copy, so v
// itself is left as it was.
double numberOf(const AwkValue& v) {
  return (v.flags & flagNumValid) ? v.numVal : toNum(AwkValue(v));
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

double ombrix_bi_rand(void) {
  return abiGuard(0.0, [](AbiState&) { return numberOf(awkRand()); });
}

double ombrix_bi_srand_noarg(void) {
  return abiGuard(0.0, [](AbiState&) { return numberOf(awkSrand()); });
}

double ombrix_bi_srand(double seed) {
  return abiGuard(0.0, [&](AbiState&) {
    // The seed is wrapped by hand as a number: flagNumValid makes numVal the part to read, and no
    // text is built for it.
    AwkValue v;
    v.flags = flagNumValid | flagClassified;
    v.numVal = seed;
    return numberOf(awkSrand(v));
  });
}

// Going through abiSystem flushes the redirections first, so a command that reads a file the
// program has just written finds that text there.
double ombrix_bi_system(const char* cmd) {
  return abiGuard(0.0, [&](AbiState&) { return double(abiSystem(cText(cmd))); });
}

double ombrix_bi_close(const char* name) {
  return abiGuard(0.0, [&](AbiState& s) { return double(abiCloseByName(s, cText(name))); });
}

// A mapped file is closed through its value and is never turned into a name. Any other value is
// closed by its text, so the number 3 closes the stream named "3".
double ombrix_bi_close_vh(int h) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& v = abiValueAt(s, h);
    if (isMappedFile(v)) return double(mappedFileClose(v));
    // The Str must outlive the call, since name.view() points into it.
    Str name = toStr(v);
    return double(abiCloseByName(s, name.view()));
  });
}

// The result is 0 on success and on failure alike; only the pending failure tells them apart.
double ombrix_bi_fflush(const char* name) {
  return abiGuard(0.0, [&](AbiState&) {
    abiFflush(cText(name));
    return 0.0;
  });
}

double ombrix_bi_signal_force(const char* name) {
  return abiGuard(0.0, [&](AbiState&) { return signalForce(cText(name)) ? 1.0 : 0.0; });
}

double ombrix_bi_signal_ignored(const char* name) {
  return abiGuard(0.0, [&](AbiState&) { return signalIgnored(cText(name)) ? 1.0 : 0.0; });
}

double ombrix_bi_length_val(int h) {
  return abiGuard(0.0, [&](AbiState& s) { return double(awkLength(abiValueAt(s, h))); });
}

}  // extern "C"
