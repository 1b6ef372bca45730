// The task built-ins. The first argument is evaluated first and decides the
// route: a thread handle goes to the thread carrier, an inline handle is
// served here on the task's own interpreter, anything else goes to the
// runtime's task routing.
#include "interp/builtins/builtins_tasks.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/interp.hpp"
#include "interp/tasks/hatch.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/json/json_channel.hpp"
#include "runtime/tasks/actor_stdio.hpp"
#include "runtime/tasks/channels.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/tasks/hatch_spawn.hpp"
#include "runtime/tasks/task_route.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The values start at 0, which leaves -1 free for tasksBuiltinOp to report an unknown name. Each
// op is finished by one of the two switches in runTasksBuiltin, so a new enumerator needs a case
// there as well as a name row.
enum TasksOp : int32_t {
  toSend,
  toRecv,
  toRecvTimeout,
  toTrySend,
  toTryRecv,
  toIsAlive,
  toExitCode,
  toKill,
  toCancel,
  toAwait,
  toChannel,
  toCapacity,
  toCanSend,
  toCanRecv,
  toClose,
  toSelect,
  toCoSpawn,
  toCoSpawnArgv,
  toCoSpawnArgvOpts,
  toCoExecArgv,
  toCoExecArgvOpts,
  toCoWrite,
  toCoRead,
  toCoReadErr,
  toCoReadAll,
  toCoReadDeadline,
  toCoTimedOut,
  toCoWait,
  toCoKill,
  toCoClose,
  toActorSpawn,
  toActorStdio,
  toActorJson,
  toActorReceive,
  toActorReply,
  toPipeSafe,
};

struct TasksName {
  // The longest name, dk_native_coproc_spawn_argv_opts, has 32 characters, so with its terminating
  // NUL it fills the 33 bytes exactly. A longer name does not compile until this size grows.
  char name[33];  // inline: constant data with no pointers to relocate
  TasksOp op;
};

// Several names may share one op: dk_native_coproc_spawn, coproc_spawn and coproc_open all give
// toCoSpawn and so behave alike. Row order is independent of the enum order, since each row
// carries its own op.
constexpr TasksName kTasksNames[] = {
    {"send", toSend},
    {"recv", toRecv},
    {"recv_timeout", toRecvTimeout},
    {"try_send", toTrySend},
    {"try_recv", toTryRecv},
    {"is_alive", toIsAlive},
    {"exit_code", toExitCode},
    {"kill", toKill},
    {"cancel", toCancel},
    {"await", toAwait},
    {"Channel", toChannel},
    {"Capacity", toCapacity},
    {"CanSend", toCanSend},
    {"CanRecv", toCanRecv},
    {"Close", toClose},
    {"Select", toSelect},
    {"dk_native_coproc_spawn", toCoSpawn},
    {"coproc_spawn", toCoSpawn},
    {"coproc_open", toCoSpawn},
    {"dk_native_coproc_spawn_argv", toCoSpawnArgv},
    {"dk_native_coproc_spawn_argv_opts", toCoSpawnArgvOpts},
    {"dk_native_coproc_exec_argv", toCoExecArgv},
    {"dk_native_coproc_exec_argv_opts", toCoExecArgvOpts},
    {"dk_native_coproc_write", toCoWrite},
    {"coproc_write", toCoWrite},
    {"dk_native_coproc_read", toCoRead},
    {"coproc_read", toCoRead},
    {"dk_native_coproc_read_err", toCoReadErr},
    {"coproc_read_err", toCoReadErr},
    {"dk_native_coproc_read_all", toCoReadAll},
    {"coproc_read_all", toCoReadAll},
    {"dk_native_coproc_read_deadline", toCoReadDeadline},
    {"coproc_read_deadline", toCoReadDeadline},
    {"dk_native_coproc_timed_out", toCoTimedOut},
    {"coproc_timed_out", toCoTimedOut},
    {"dk_native_coproc_wait", toCoWait},
    {"dk_native_coproc_kill", toCoKill},
    {"coproc_kill", toCoKill},
    {"dk_native_coproc_close", toCoClose},
    {"coproc_close", toCoClose},
    {"dk_hatch_actor_spawn", toActorSpawn},
    {"dk_actor_stdio", toActorStdio},
    {"dk_actor_json", toActorJson},
    {"dk_actor_receive", toActorReceive},
    {"dk_actor_reply", toActorReply},
    {"pipe_safe", toPipeSafe},
};

AwkValue num(int64_t n) { return newAwkValue(n); }

// Gathers the handles for Select. A sole argument that is a collection is spread into its
// elements, so Select([a, b]) and Select(a, b) both give two handles. With two or more arguments a
// collection among them stays one entry, and no arguments give an empty list.
std::vector<AwkValue> handleList(Interp& in, Node* call) {
  std::vector<AwkValue> out;
  size_t argc = call->callArgs().size();
  if (argc == 1) {
    // Evaluated once and kept, because the value is needed both for the collection test and as the
    // fallback entry.
    AwkValue v = builtinArgValue(in, call, 0);
    ElementSeq seq = elementSequence(v);
    if (seq.collection()) {
      for (size_t i = 0; i < seq.size(); ++i) out.push_back(cvToAwk(seq[i]));
      return out;
    }
    out.push_back(v);
    return out;
  }
  for (size_t i = 0; i < argc; ++i) out.push_back(builtinArgValue(in, call, i));
  return out;
}

}  // namespace

AwkValue taskRecvValue(const AwkValue& h) {
  // hs has to outlive t, which is only a view into its text; taking the view from a temporary
  // would leave it dangling.
  Str hs = toStr(h);
  std::string_view t = hs.view();
  // Thread messages travel as encoded text, so this decode is the counterpart of the
  // awkChannelEncode in taskSendValue. The two must change together. The inline and runtime routes
  // hand values over without that step here.
  if (isThreadHandle(t)) return awkChannelDecode(newAwkValue(threadRecvText(h)));
  if (isInlineHandle(t)) return recvInline(t);
  return dkTaskRecv(h);
}

void taskSendValue(const AwkValue& h, const AwkValue& v) {
  Str hs = toStr(h);
  std::string_view t = hs.view();
  if (isThreadHandle(t))
    threadSendRouted(t, std::string(toStr(awkChannelEncode(v)).view()));
  else if (isInlineHandle(t))
    sendToInline(t, v);
  else
    dkTaskSend(h, v);
}

// Thread handles have no branch of their own here: they share dkTaskCanRecv with the runtime's
// handles. The thread test still comes first, so that a thread handle is never answered as an
// inline one.
bool taskRecvReady(const AwkValue& h) {
  Str hs = toStr(h);
  std::string_view t = hs.view();
  // An inline task runs at once on this thread: its receive never waits.
  if (!isThreadHandle(t) && isInlineHandle(t)) return true;
  return dkTaskCanRecv(h);
}

bool taskSendReady(const AwkValue& h) {
  Str hs = toStr(h);
  std::string_view t = hs.view();
  // Unlike receiving, sending to an inline task is ready only while the task is open.
  if (!isThreadHandle(t) && isInlineHandle(t)) return inlineIsOpen(t);
  return dkTaskCanSend(h);
}

// A linear scan for an exact, case-sensitive match: "Close" gives toClose, while "close" matches
// no row and gives -1.
int32_t tasksBuiltinOp(std::string_view name) {
  for (const TasksName& n : kTasksNames)
    if (name == n.name) return n.op;
  return -1;
}

// Works in two stages. The first switch finishes the ops that evaluate their arguments in their
// own way; the rest leave it through default, and only then is argument 0 evaluated as a task
// handle and classified. Evaluating the handle any earlier would run its side effects twice for
// the first group. op must be a non-negative result of tasksBuiltinOp.
void runTasksBuiltin(Interp& in, Node* call, int32_t op, AwkValue& out) {
  switch (TasksOp(op)) {
    case toChannel: {
      AwkValue kind = call->callArgs().empty() ? newAwkValue("") : builtinArgValue(in, call, 0);
      out = dkChannelNew(kind);
      return;
    }
    case toSelect:
      out = num(dkSelect(handleList(in, call)));
      return;
    case toActorSpawn: {
      std::string a[4];
      // Missing trailing arguments stay empty strings, and arguments past the fourth are not
      // evaluated.
      for (size_t i = 0; i < 4; ++i)
        if (i < call->callArgs().size())
          a[i] = std::string(toStr(builtinArgValue(in, call, i)).view());
      out = dkHatchActorSpawn(a[0], a[1], a[2], a[3]);
      return;
    }
    case toPipeSafe: {
      size_t argc = call->callArgs().size();
      AwkValue dir = argc > 0 ? builtinArgValue(in, call, 0) : newAwkValue("");
      AwkValue mode = argc > 1 ? builtinArgValue(in, call, 1) : newAwkValue("600");
      out = dkNativePipeSafe(dir, mode);
      return;
    }
    case toActorStdio:
      out = num(dkActorStdio() ? 1 : 0);
      return;
    case toActorJson:
      out = num(dkActorJson() ? 1 : 0);
      return;
    case toActorReceive:
      out = dkActorReceive();
      return;
    case toActorReply:
      out = dkActorReply(builtinArgValue(in, call, 0));
      return;
    case toCoTimedOut:
      out = dkNativeCoprocTimedOut();
      return;
    case toCoSpawnArgvOpts:
    case toCoExecArgvOpts: {
      AwkValue argv = builtinArgValue(in, call, 0);
      AwkValue opts = call->callArgs().size() > 1 ? builtinArgValue(in, call, 1)
                                                  : awkValueDict(nullptr, 0, nullptr, 0);
      out = op == toCoSpawnArgvOpts ? dkNativeCoprocSpawnArgvOpts(argv, opts)
                                    : dkNativeCoprocExecArgvOpts(argv, opts);
      return;
    }
    case toCoSpawn:
      out = dkNativeCoprocSpawn(builtinArgValue(in, call, 0));
      return;
    case toCoSpawnArgv:
      out = dkNativeCoprocSpawnArgv(builtinArgValue(in, call, 0));
      return;
    case toCoExecArgv:
      out = dkNativeCoprocExecArgv(builtinArgValue(in, call, 0));
      return;
    case toCoWrite: {
      // The handle gets its own statement because C++ does not fix the order in which call
      // arguments are evaluated; nesting both calls could evaluate the data before the handle.
      AwkValue t = builtinArgValue(in, call, 0);
      out = dkNativeCoprocWrite(t, builtinArgValue(in, call, 1));
      return;
    }
    case toCoRead:
      out = dkNativeCoprocRead(builtinArgValue(in, call, 0));
      return;
    case toCoReadErr:
      out = dkNativeCoprocReadErr(builtinArgValue(in, call, 0));
      return;
    case toCoReadAll:
    case toCoReadDeadline: {
      AwkValue t = builtinArgValue(in, call, 0);
      int64_t ms = 5000;
      // For read_all the limit is optional: coproc_read_all(h) passes 5000, and coproc_read_all(h,
      // 250.9) passes 250, as the cast drops the fraction. The deadline form evaluates argument 1
      // in every case, so the 5000 never reaches it.
      if (call->callArgs().size() > 1 || op == toCoReadDeadline) {
        AwkValue m = builtinArgValue(in, call, 1);
        ms = int64_t(forceNum(m));
      }
      out = op == toCoReadAll ? dkNativeCoprocReadAll(t, ms) : dkNativeCoprocReadDeadline(t, ms);
      return;
    }
    case toCoWait:
      out = dkNativeCoprocWait(builtinArgValue(in, call, 0));
      return;
    case toCoKill:
      out = dkNativeCoprocKill(builtinArgValue(in, call, 0));
      return;
    case toCoClose:
      out = dkNativeCoprocClose(builtinArgValue(in, call, 0));
      return;
    case toAwait: {
      // Futures come from method calls on coop handles; any other value
      // awaits to itself.
      out = awaitValue(builtinArgValue(in, call, 0));
      return;
    }
    default:
      break;
  }
  AwkValue h = builtinArgValue(in, call, 0);
  Str hs = toStr(h);
  std::string_view t = hs.view();
  bool thread = isThreadHandle(t);
  // At most one of thread and inl is true, and both false means the runtime's route. The cases
  // below rely on this when they test inl alone.
  bool inl = !thread && isInlineHandle(t);
  switch (TasksOp(op)) {
    case toSend: {
      AwkValue v = builtinArgValue(in, call, 1);
      taskSendValue(h, v);
      out = newAwkValue("");
      return;
    }
    case toRecv:
      out = taskRecvValue(h);
      return;
    case toRecvTimeout: {
      // An inline receive does not wait, so the timeout argument is not even evaluated on this
      // route and its side effects do not happen. Thread handles take the runtime call below.
      if (inl) {
        out = recvInline(t);
        return;
      }
      AwkValue ms = builtinArgValue(in, call, 1);
      out = dkTaskRecvTimeout(h, int64_t(forceNum(ms)));
      return;
    }
    case toTrySend: {
      AwkValue v = builtinArgValue(in, call, 1);
      if (inl) {
        // An inline task takes the message at once (or drops it when it is
        // closed or a function): the answer is always 1.
        sendToInline(t, v);
        out = num(1);
      } else {
        out = dkTaskTrySend(h, v);
      }
      return;
    }
    case toTryRecv:
      out = inl ? tryRecvInline(t) : dkTaskTryRecv(h);
      return;
    case toIsAlive:
      if (thread)
        out = num(threadIsAlive(t) ? 1 : 0);
      else if (inl)
        out = num(inlineIsAlive(t) ? 1 : 0);
      else
        out = num(dkTaskIsAlive(h) ? 1 : 0);
      return;
    case toExitCode:
      if (thread)
        out = num(threadExitCode(t));
      else if (inl)
        out = num(0);
      else
        out = num(dkTaskExitCode(h));
      return;
    case toKill:
    // Kill and cancel differ only on the runtime route, through the flag given to dkTaskKill. A
    // thread or inline handle is closed the same way by both.
    case toCancel:
      if (thread)
        threadCloseRouted(t);
      else if (inl)
        closeInline(t);
      else
        dkTaskKill(h, op == toKill);
      out = newAwkValue("");
      return;
    case toCapacity:
      // An inline task reports -1 in place of a channel capacity.
      out = num(inl ? -1 : double(dkChannelCapacity(h)));
      return;
    case toCanSend:
      out = num(taskSendReady(h) ? 1 : 0);
      return;
    case toCanRecv:
      out = num(taskRecvReady(h) ? 1 : 0);
      return;
    case toClose:
      // The result depends on the route: closing a thread handle yields 1, any other handle an
      // empty string. This also uses threadCloseChecked, where kill and cancel use
      // threadCloseRouted.
      if (thread) {
        threadCloseChecked(t);
        out = num(1);
        return;
      }
      if (inl)
        closeInline(t);
      else
        dkTaskClose(h);
      out = newAwkValue("");
      return;
    default:
      return;
  }
}

}  // namespace ombrix
