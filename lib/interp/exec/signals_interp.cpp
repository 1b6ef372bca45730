// Signal rules. The process's handler (the runtime's signals module) only
// records a signal; the program's signal actions run later on the
// interpreter's own thread, at the safe points of loops, blocks and the
// record loop, through deliverPendingSignals.
#include "interp/exec/signals_interp.hpp"

#include <csignal>
#include <string>

#include "frontend/tree/node_ctors.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/run_program.hpp"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/text/io_native.hpp"

namespace ombrix {

namespace {

void assignNamed(Interp& in, std::string_view name, const AwkValue& v) {
  NodeRef var = newVar(name, 0, 0);
  assignLvalue(in, var.get(), v);
}

}  // namespace

void installSignalHandlers(Interp& in) {
  in.signalHandlers.clear();
  in.catchAllHandler.reset();
  bool catchAll = false;
  for (const NodeRef& item : in.program->items()) {
    if (item->kind() != nkRule) continue;
    Node* pat = item->rulePattern().get();
    if (!pat || pat->kind() != nkPatSignal) continue;
    const std::string& name = pat->sigName();
    if (name == "SIGNAL") {
      in.catchAllHandler = item->ruleAction();
      catchAll = true;
      continue;
    }
    int32_t sig = signalNumByName(name);
    if (sig > 0 && isCatchableSignal(sig)) {
      in.signalHandlers[sig] = item->ruleAction();
      installSignal(sig, false);
    } else {
      writeStderr("ombrix: unknown or uncatchable signal '" + name + "'\n");
    }
  }
  if (catchAll) {
    for (int32_t sig : catchAllSignals())
      if (!in.signalHandlers.count(sig)) installSignal(sig, false);
  }
  in.hasSignalHandlers = !in.signalHandlers.empty() || catchAll;
}

void publishSignalInfo(Interp& in, int sig) {
  assignNamed(in, "SIGNAL", newAwkValueFromField(signalNameByNum(sig)));
  Cell* info = globalOrLetCell(in, "SIGINFO");
  promoteToArray(*info);
  SigRecord r = getSiginfo(sig);
  const std::pair<const char*, int64_t> fields[] = {
      {"pid", r.pid}, {"uid", r.uid}, {"code", r.code}, {"status", r.status}};
  for (const auto& [key, val] : fields) {
    AwkValue v;
    setIntValue(v, val);
    writeArrayElemKey(in, *info, Str(key), v);
  }
}

void deliverPendingSignals(Interp& in) {
  if (!in.hasSignalHandlers || in.inSignalHandler) return;
  // A rule's own file and descriptor operations must not change the last
  // errors the interrupted code is about to read.
  struct Restore {
    Interp& in;
    int32_t active;
    std::string ioError;
    std::string fsError;
    ~Restore() {
      gActiveSignal = active;
      setIoLastErrorRaw(std::move(ioError));
      setFsLastErrorRaw(std::move(fsError));
      in.inSignalHandler = false;
    }
  } restore{in, gActiveSignal, getIoLastErrorRaw(), getFsLastErrorRaw()};
  in.inSignalHandler = true;
  for (int32_t sig = checkPendingSignal(); sig > 0; sig = checkPendingSignal()) {
    if (sig == SIGINT && in.interruptible && !in.signalHandlers.count(sig) && !in.catchAllHandler)
      throw InterruptedRun();
    gActiveSignal = sig;
    publishSignalInfo(in, sig);
    auto it = in.signalHandlers.find(sig);
    Node* action = it != in.signalHandlers.end() ? it->second.get() : in.catchAllHandler.get();
    if (!action) continue;
    FlowKind k = runAction(in, action);
    if (k != ckNone) throwRecordStatus(k);
  }
}

}  // namespace ombrix
