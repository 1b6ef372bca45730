// getline from a file or a command, the three getval forms, and the store
// of what they read into $0, a global or a local. Neither form touches NR
// or FNR; getval leaves FILENAME alone too.
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/getval.hpp"
#include "runtime/text/io.hpp"

namespace ombrix {

// Shared by the getline and getval forms here and by plain getline in the main input. Kind 0
// replaces the record and ignores slot; kind 1 stores in a global, and every other kind is taken
// as a local.
void setGetlineTarget(AbiState& s, int kind, int slot, Str text) {
  if (kind == 0) {
    abiInstallRecord(s, std::move(text));
    return;
  }
  AwkValue& dst = kind == 1 ? abiGlobal(s, slot) : abiLocal(s, slot);
  dst = newAwkValueFromField(std::move(text));
}

namespace {

double getlineResult(AbiState& s, GetlineResult r, int kind, int slot) {
  // Only status 1 carries a record. Any other status goes back as the result with the target
  // untouched, so a loop that ends on 0 still holds the last record it read.
  if (r.status != 1) return double(r.status);
  setGetlineTarget(s, kind, slot, std::move(r.record));
  return 1.0;
}

double getvalResult(AbiState& s, GvResult r, int kind, int slot) {
  if (r.status != 1) return double(r.status);
  setGetlineTarget(s, kind, slot, std::move(r.text));
  return 1.0;
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

double ombrix_getline_file(const char* name, int kind, int slot) {
  // The read finishes before the target is looked up, so a slot that fails there has already used
  // up a record. A failure yields 0.0, the same number as a status of 0.
  return abiGuard(0.0, [&](AbiState& s) {
    return getlineResult(s, awkGetlineFile(s.ombrixOpenInFiles, cText(name), s.gOmbrixRS.view()),
                         kind, slot);
  });
}

double ombrix_getline_cmd(const char* cmd, int kind, int slot) {
  return abiGuard(0.0, [&](AbiState& s) {
    return getlineResult(s, awkGetlineCommand(s.ombrixOpenInCmds, cText(cmd), s.gOmbrixRS.view()),
                         kind, slot);
  });
}

double ombrix_getval_main(int kind, int slot, double timeout, int count) {
  return abiGuard(0.0, [&](AbiState& s) {
    // This reads through a source of its own, not the gOmbrixCurSrc that the record loop uses.
    // Count comes before timeout in this call, the reverse of the entry's parameters; both are
    // numbers, so a swap would still compile.
    return getvalResult(s, awkGetvalMain(s.gOmbrixGvMainSrc, count, s.gOmbrixRS.view(), timeout),
                        kind, slot);
  });
}

double ombrix_getval_file(const char* name, int kind, int slot, double timeout, int count) {
  return abiGuard(0.0, [&](AbiState& s) {
    // Sources are kept in a table apart from the one getline uses for files.
    return getvalResult(
        s, awkGetvalFile(s.ombrixGvFiles, cText(name), count, s.gOmbrixRS.view(), timeout), kind,
        slot);
  });
}

double ombrix_getval_cmd(const char* cmd, int kind, int slot, double timeout, int count) {
  return abiGuard(0.0, [&](AbiState& s) {
    return getvalResult(
        s, awkGetvalCommand(s.ombrixGvCmds, cText(cmd), count, s.gOmbrixRS.view(), timeout), kind,
        slot);
  });
}

}  // extern "C"
