// The value services of Nim programs by name: each is the runtime operation
// the interpreter runs for that built-in, so results and errors are its own.
#include "runtime/abi/nim/abi_nim_services.hpp"

#include <string>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/row_index.hpp"
#include "runtime/abi/services/service_rows.hpp"
#include "runtime/ffi/lib_loader.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/tasks/channels.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/tasks/hatch_spawn.hpp"
#include "runtime/tasks/task_route.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The task built-ins on a handle, routed by the runtime as the C tier's
// entries route them (a thread handle to the carrier, a channel or a child
// process to theirs).
AwkValue taskNum(int64_t n) { return newAwkValue(n); }
AwkValue taskEmpty() { return newAwkValue(""); }
AwkValue taskRecvTimeout(const AwkValue& h, const AwkValue& ms) {
  return dkTaskRecvTimeout(h, int64_t(toNum(ms)));
}
AwkValue taskIsAlive(const AwkValue& h) { return taskNum(dkTaskIsAlive(h) ? 1 : 0); }
AwkValue taskExitCode(const AwkValue& h) { return taskNum(dkTaskExitCode(h)); }
AwkValue taskKill(const AwkValue& h) {
  dkTaskKill(h, true);
  return taskEmpty();
}
AwkValue taskCancel(const AwkValue& h) {
  dkTaskKill(h, false);
  return taskEmpty();
}
// 1 for a thread handle, else the empty string, as the interpreter gives.
AwkValue taskClose(const AwkValue& h) {
  if (Str t = toStr(h); isThreadHandle(t.view())) {
    threadCloseChecked(t.view());
    return taskNum(1);
  }
  dkTaskClose(h);
  return taskEmpty();
}
AwkValue taskSend(const AwkValue& h, const AwkValue& v) {
  dkTaskSend(h, v);
  return taskEmpty();
}
AwkValue taskCapacity(const AwkValue& h) { return taskNum(dkChannelCapacity(h)); }
AwkValue taskCanSend(const AwkValue& h) { return taskNum(dkTaskCanSend(h) ? 1 : 0); }
AwkValue taskCanRecv(const AwkValue& h) { return taskNum(dkTaskCanRecv(h) ? 1 : 0); }

AwkValue actorSpawn(const AwkValue& ns, const AwkValue& name, const AwkValue& mailbox,
                    const AwkValue& registry) {
  auto text = [](const AwkValue& v) { return std::string(toStr(v).view()); };
  return dkHatchActorSpawn(text(ns), text(name), text(mailbox), text(registry));
}

// have(name, candidates): asking for a library is a process operation.
AwkValue libHave(const AwkValue& name, const AwkValue& candidates) {
  capabilityRequire(capProc, "proc");
  return newAwkValueNum(ombrixHaveLib(toStr(name).view(), toStr(candidates).view()));
}

// Beside the shared service rows, the coprocess rows whose every argument
// is required: the interpreter serves them with its task routing.
constexpr ServiceRow kNimRows[] = {
    {"dk_native_coproc_spawn", dkNativeCoprocSpawn},
    {"coproc_spawn", dkNativeCoprocSpawn},
    {"coproc_open", dkNativeCoprocSpawn},
    {"dk_native_coproc_spawn_argv", dkNativeCoprocSpawnArgv},
    {"dk_native_coproc_exec_argv", dkNativeCoprocExecArgv},
    {"dk_native_coproc_write", dkNativeCoprocWrite},
    {"coproc_write", dkNativeCoprocWrite},
    {"dk_native_coproc_read", dkNativeCoprocRead},
    {"coproc_read", dkNativeCoprocRead},
    {"dk_native_coproc_read_err", dkNativeCoprocReadErr},
    {"coproc_read_err", dkNativeCoprocReadErr},
    {"dk_native_coproc_timed_out", dkNativeCoprocTimedOut},
    {"coproc_timed_out", dkNativeCoprocTimedOut},
    {"dk_native_coproc_wait", dkNativeCoprocWait},
    {"dk_native_coproc_kill", dkNativeCoprocKill},
    {"coproc_kill", dkNativeCoprocKill},
    {"dk_native_coproc_close", dkNativeCoprocClose},
    {"coproc_close", dkNativeCoprocClose},
    {"pipe_safe", dkNativePipeSafe},
    {"send", taskSend},
    {"recv", dkTaskRecv},
    {"recv_timeout", taskRecvTimeout},
    {"try_send", dkTaskTrySend},
    {"try_recv", dkTaskTryRecv},
    {"is_alive", taskIsAlive},
    {"exit_code", taskExitCode},
    {"kill", taskKill},
    {"cancel", taskCancel},
    {"Channel", dkChannelNew},
    {"Capacity", taskCapacity},
    {"CanSend", taskCanSend},
    {"CanRecv", taskCanRecv},
    {"Close", taskClose},
    {"have", libHave},
    {"dk_hatch_actor_spawn", actorSpawn},
};

const ServiceRow* rowOf(std::string_view name) {
  if (const ServiceRow* s = findServiceRow(name)) return s;
  static const auto* index = new RowIndex<ServiceRow>(kNimRows);
  return index->find(name);
}

}  // namespace

int nimServiceArity(std::string_view name) {
  const ServiceRow* r = rowOf(name);
  return r ? r->arity : -1;
}

int nimServiceRequired(std::string_view name) {
  const ServiceRow* r = rowOf(name);
  return r ? r->nreq : -1;
}

double nimServiceDefault(std::string_view name, int i) {
  const ServiceRow* r = rowOf(name);
  return r && i >= r->nreq && i - r->nreq < 2 ? r->defs[i - r->nreq] : 0;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// The service named by its built-in's name on the row's number of values.
void ombrix_nb_service(const char* name, long nameLen, const void* args, void* dst) {
  abiGuardVoid([&](AbiState&) {
    std::string_view n(name, size_t(nameLen > 0 ? nameLen : 0));
    const ServiceRow* r = rowOf(n);
    if (!r) throw std::runtime_error("no such service: " + std::string(n));
    *static_cast<AwkValue*>(dst) = applyServiceRow(*r, static_cast<const AwkValue*>(args));
  });
  abiReportPending();
}

}  // extern "C"
