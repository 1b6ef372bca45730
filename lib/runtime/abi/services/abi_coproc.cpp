// Coprocesses and FIFOs for compiled code: each entry hands its values to
// one procedure of the coprocess table, which owns the children, their
// tokens and the capability checks.
#include <cstdint>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/tasks/channels.hpp"
#include "runtime/tasks/coprocess.hpp"

namespace ombrix {

namespace {

double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

int64_t millisOf(const AwkValue& v) { return int64_t(numberOf(v)); }

// An optional argument: a negative handle is absent and takes the default.
AwkValue optionalValue(AbiState& s, int h, const char* dflt) {
  return h < 0 ? newAwkValue(dflt) : abiValueAt(s, h);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

double ombrix_coproc_spawn(int command) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue text = newAwkValue(toStr(abiValueAt(s, command)));
    return numberOf(dkNativeCoprocSpawn(text));
  });
}

double ombrix_coproc_spawn_argv(int argv) {
  return abiGuard(
      0.0, [&](AbiState& s) { return numberOf(dkNativeCoprocSpawnArgv(abiValueAt(s, argv))); });
}

double ombrix_coproc_spawn_argv_opts(int argv, int opts) {
  return abiGuard(0.0, [&](AbiState& s) {
    return numberOf(dkNativeCoprocSpawnArgvOpts(abiValueAt(s, argv), abiValueAt(s, opts)));
  });
}

double ombrix_coproc_wait(int token) {
  return abiGuard(0.0,
                  [&](AbiState& s) { return numberOf(dkNativeCoprocWait(abiValueAt(s, token))); });
}

double ombrix_coproc_exec_argv(int argv) {
  return abiGuard(
      0.0, [&](AbiState& s) { return numberOf(dkNativeCoprocExecArgv(abiValueAt(s, argv))); });
}

double ombrix_coproc_exec_argv_opts(int argv, int opts) {
  return abiGuard(0.0, [&](AbiState& s) {
    return numberOf(dkNativeCoprocExecArgvOpts(abiValueAt(s, argv), abiValueAt(s, opts)));
  });
}

double ombrix_coproc_write(int token, int text) {
  abiGuardVoid(
      [&](AbiState& s) { dkNativeCoprocWrite(abiValueAt(s, token), abiValueAt(s, text)); });
  return 0.0;
}

int ombrix_coproc_read(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiPushValue(s, dkNativeCoprocRead(abiValueAt(s, token))); });
}

int ombrix_coproc_read_all(int token, int timeout_ms) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& t = abiValueAt(s, token);
    int64_t ms = millisOf(abiValueAt(s, timeout_ms));
    return abiPushValue(s, dkNativeCoprocReadAll(t, ms));
  });
}

int ombrix_coproc_read_deadline(int token, int ms) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& t = abiValueAt(s, token);
    int64_t limit = millisOf(abiValueAt(s, ms));
    return abiPushValue(s, dkNativeCoprocReadDeadline(t, limit));
  });
}

double ombrix_coproc_timed_out(void) {
  return abiGuard(0.0, [](AbiState&) { return numberOf(dkNativeCoprocTimedOut()); });
}

int ombrix_coproc_read_err(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiPushValue(s, dkNativeCoprocReadErr(abiValueAt(s, token))); });
}

double ombrix_coproc_kill(int token) {
  abiGuardVoid([&](AbiState& s) { dkNativeCoprocKill(abiValueAt(s, token)); });
  return 0.0;
}

double ombrix_coproc_close(int token) {
  abiGuardVoid([&](AbiState& s) { dkNativeCoprocClose(abiValueAt(s, token)); });
  return 0.0;
}

// The three above answer 0.0 whatever happened; a program that uses their
// value gets the procedure's own result here, as the interpreter does (the
// empty string, or 0 for a token that names no child).
int ombrix_coproc_write_vh(int token, int text) {
  return abiGuard(0, [&](AbiState& s) {
    return abiPushValue(s, dkNativeCoprocWrite(abiValueAt(s, token), abiValueAt(s, text)));
  });
}

int ombrix_coproc_kill_vh(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiPushValue(s, dkNativeCoprocKill(abiValueAt(s, token))); });
}

int ombrix_coproc_close_vh(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiPushValue(s, dkNativeCoprocClose(abiValueAt(s, token))); });
}

int ombrix_pipe_safe(int dir, int mode) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue d = optionalValue(s, dir, "");
    AwkValue m = optionalValue(s, mode, "600");
    return abiPushValue(s, dkNativePipeSafe(d, m));
  });
}

}  // extern "C"
