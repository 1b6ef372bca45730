// Child-process entry points: one hatched function, one hatched actor
// namespace reading its messages as input records, and the stdio actor.
#include "interp/tasks/hatch_entry.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/exec/run_program.hpp"
#include "interp/exec/signals_interp.hpp"
#include "interp/tasks/hatch.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/tasks/actor_stdio.hpp"
#include "runtime/tasks/channels.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"

namespace ombrix {

namespace {

std::string takeEnv(const char* name) {
  const char* v = std::getenv(name);
  // Absent, as at every ordinary start: nothing to remove (unsetenv would
  // still walk the whole environment).
  if (v == nullptr) return "";
  std::string out = v;
  ::unsetenv(name);
  return out;
}

void writeErr(const std::string& line) {
  flushStdout();
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// The hatch arguments from DK_HATCH_ARGC and DK_HATCH_ARG_i.
std::vector<std::string> hatchArgs() {
  std::string countText = takeEnv("DK_HATCH_ARGC");
  int64_t count = 0;
  bool digits =
      !countText.empty() && countText.find_first_not_of("0123456789") == std::string::npos;
  if (digits && countText.size() < 10) count = std::stoll(countText);
  std::vector<std::string> args;
  for (int64_t i = 1; i <= count; ++i)
    args.push_back(takeEnv(("DK_HATCH_ARG_" + std::to_string(i)).c_str()));
  return args;
}

int64_t runHatchChild(Interp& ip, const std::string& fnName, const std::vector<std::string>& args) {
  if (!ip.functions.contains(fnName)) {
    writeErr("ombrix: hatch: no function '" + fnName + "'");
    return 2;
  }
  NodeList argNodes = bindHatchArgs(ip, "_dk_hatch_arg_", args);
  installItems(ip, buildCallItems(ip.program.get(), fnName, argNodes, ""));
  return runWithCarriers(ip, runProgram);
}

int64_t runHatchEntry(Interp& ip, const std::string& name, const std::vector<std::string>& args) {
  std::optional<NodeList> items = buildActorItems(ip, name);
  if (!items) {
    if (ip.functions.contains(name)) return runHatchChild(ip, name, args);
    writeErr("ombrix: hatch: no actor namespace or function '" + name + "'");
    return 2;
  }
  bindHatchArgs(ip, "_dk_hatch_arg_", args);
  installItems(ip, std::move(*items));
  ip.flushPerRecord = true;
  return runWithCarriers(ip, runProgram);
}

void actorStderrSink(RtObject*, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int64_t runActorBody(Interp& ip) {
  runBeginAbsorbingExit(ip);
  runEndAbsorbingExit(ip);
  return ip.exitCode;
}

int64_t runActorMode(Interp& ip, std::string name, bool jsonMode) {
  if (name.empty()) {
    for (const NodeRef& it : ip.program->items()) {
      if (it->kind() != nkNamespaceActor || it->nsActorPath().empty()) continue;
      const StrList& path = it->nsActorPath();
      name = path[0];
      for (size_t i = 1; i < path.size(); ++i) name += "." + path[i];
      break;
    }
    if (name.empty()) {
      writeErr("ombrix: --actor requires a namespace containing HATCH");
      return 2;
    }
  }
  std::optional<NodeList> items = buildActorItems(ip, name);
  if (!items) {
    writeErr("ombrix: --actor: no actor namespace '" + name + "'");
    return 2;
  }
  dkActorEnable(jsonMode);
  installItems(ip, std::move(*items));
  ip.outputSink.fn = actorStderrSink;
  try {
    int64_t status = runWithCarriers(ip, runActorBody);
    std::fflush(stderr);
    return status;
  } catch (const InterpSignal& s) {
    // No record loop to end: a next or nextfile here is the actor's error.
    if (s.kind == skExit) return ip.exitCode;
    writeErr(std::string("ombrix: actor: ") + kLeftByNextText);
    return 2;
  } catch (const std::bad_alloc&) {
    exitOutOfMemory();
  } catch (const std::exception& e) {
    writeErr(std::string("ombrix: actor: ") + e.what());
    return 2;
  }
}

}  // namespace

HatchRole takeHatchRole() {
  HatchRole r;
  if (std::getenv("DK_HATCH_FN") || std::getenv("DK_HATCH_NAMESPACE")) markHatchling();
  r.fn = takeEnv("DK_HATCH_FN");
  r.ns = takeEnv("DK_HATCH_NAMESPACE");
  r.args = hatchArgs();
  const char* a = std::getenv("DK_ACTOR_NAMESPACE");
  r.actorNs = a ? a : "";
  return r;
}

std::optional<int64_t> runHatchedEntry(Interp& ip, const HatchRole& role, bool actor,
                                       bool actorJson) {
  if (actor) return runActorMode(ip, role.actorNs, actorJson);
  if (role.fn.empty() && role.ns.empty()) return std::nullopt;
  // The parent talks to us over our standard input and output, and may wait
  // for a line we printed (in HATCH, or before a getline) before it sends the
  // next message: what we printed goes out before we wait for one.
  setBeforeStdinWait(flushStdout);
  if (!role.fn.empty()) return runHatchChild(ip, role.fn, role.args);
  return runHatchEntry(ip, role.ns, role.args);
}

}  // namespace ombrix
