// Signal rules: the runtime only records that a signal arrived, and the
// actions run at safe points inside awk_check_signals. main installs the
// handlers before BEGIN.
#include <set>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/system/signals.hpp"

namespace ombrix {

namespace {

// Turns the signal rules into C text in two halves that must agree. One half writes
// awk_check_signals, a loop that takes pending signals one by one, binds the signal's variables
// and runs the matching action; the other writes the install calls for the same names. Both read
// the program's items through the same pattern test and the same uncatchable test, so a dropped
// rule gets neither a branch nor a handler. A rule set the dispatcher cannot express is refused by
// throwing CEmitUnsupported while the text is built.
bool isIoName(std::string_view n) { return n == "SIGIO" || n == "SIGPOLL"; }

// A rule for a signal that cannot be caught is dropped, with the warning
// the interpreter gives; the catch-all name is always known.
bool uncatchable(const std::string& name) {
  if (name == "SIGNAL") return false;
  int32_t num = signalNumByName(name);
  // A number of zero or below counts as uncatchable too, without asking isCatchableSignal.
  return num <= 0 || !isCatchableSignal(num);
}

// Null means the item is not a signal rule, and callers skip it. The pointer is borrowed from the
// tree.
const Node* signalPattern(const NodeRef& it) {
  if (!it || it->kind() != nkRule || !it->rulePattern() || it->rulePattern()->kind() != nkPatSignal)
    return nullptr;
  return it->rulePattern().get();
}

// A next or nextfile in a function a signal rule calls, at any depth, would
// leave the signal check by a jump, as one in the rule itself would.
void refuseNextThroughCalls(const Node* action, const FuncDefMap& defs) {
  // A worklist replaces recursion: it starts with the rule's action and gains the body of each
  // user function a call names.
  std::vector<const Node*> work{action};
  std::set<std::string> seen;
  while (!work.empty()) {
    const Node* body = work.back();
    work.pop_back();
    walkPreOrder(body, [&](const Node* n) {
      // A next inside a lambda is not looked for, and neither are the calls made there.
      if (n->kind() == nkLambda) return false;
      if (body != action && (n->kind() == nkNext || n->kind() == nkNextfile))
        throw CEmitUnsupported(
            std::string(n->kind() == nkNext ? "'next'" : "'nextfile'") +
            " in a function a signal rule calls is interp-only for now (the native signal check "
            "cannot be left by a jump); run with --interp");
      // The name is marked before its definition is looked up, so each function is queued at most
      // once and mutual recursion ends: with f calling g and g calling f, f is not queued again.
      if (n->kind() == nkCall && !n->callIsBuiltin() && seen.insert(n->callName()).second)
        if (const NodeRef* def = defs.find(n->callName()); def && *def && (*def)->fnBody())
          work.push_back((*def)->fnBody().get());
      return true;
    });
  }
}

// Clears the flag on every way out, the refusals included.
struct DispatcherFlag {
  // The destructor writes false instead of the former value, so two of these must not overlap.
  DispatcherFlag() { cemitState().inSignalDispatcher = true; }
  ~DispatcherFlag() { cemitState().inSignalDispatcher = false; }
};

}  // namespace

std::string cemitSignalDispatcher(const Node* program, AnalysisResult& analysis,
                                  const SlotMap& varSlots, const SlotMap& arrSlots,
                                  const FuncDefMap& userFuncDefs) {
  // The last rule for a signal wins, in the place of the first; SIGIO and
  // SIGPOLL are one signal.
  std::vector<std::pair<std::string, const Node*>> handlers;
  const Node* catchAll = nullptr;
  // Kept beside the pointer because a catch-all rule may have a null action and still needs its
  // branch.
  bool haveCatchAll = false;
  for (const NodeRef& it : program->items()) {
    const Node* pat = signalPattern(it);
    if (!pat) continue;
    const std::string& name = pat->sigName();
    const Node* action = it->ruleAction().get();
    if (uncatchable(name)) continue;
    if (name == "SIGNAL") {
      catchAll = action;
      haveCatchAll = true;
      continue;
    }
    bool merged = false;
    for (auto& h : handlers)
      if (h.first == name || (isIoName(name) && isIoName(h.first))) {
        // Rules SIGINT a, SIGTERM b, SIGINT c leave SIGINT c, SIGTERM b. The name is replaced as
        // well, so SIGPOLL after SIGIO renames the entry.
        h = {name, action};
        merged = true;
        break;
      }
    if (!merged) handlers.emplace_back(name, action);
  }
  const int* sigSlotP = varSlots.find("SIGNAL");
  // Slot -1 marks a program without that variable; it is still passed to ombrix_sig_bind.
  int sigSlot = sigSlotP ? *sigSlotP : -1;
  if (sigSlot >= 0 && (analysis.nativeIntGlobals.contains("SIGNAL") ||
                       isNativeNumGlobal("SIGNAL", analysis, varSlots)))
    throw CEmitUnsupported(
        "SIGNAL is bound by signal delivery and cannot be a native numeric global");
  const int* infoSlotP = arrSlots.find("SIGINFO");
  int infoSlot = infoSlotP ? *infoSlotP : -1;

  DispatcherFlag flag;
  std::string bind = "ombrix_sig_bind(_awk_sig, " + std::to_string(sigSlot) + ", " +
                     std::to_string(infoSlot) + ");";
  CLines body;
  // Shared by all actions, so numbering runs on from one to the next and a single frame holds
  // every action's slots.
  int temps = 0, frameSlots = 0;
  auto emitAction = [&](const Node* action) {
    // A rule without an action still gets its branch, holding only the bind line.
    if (!action) return;
    refuseNextThroughCalls(action, userFuncDefs);
    LowerCtx cx;
    cx.lines = &body;
    cx.indent = "      ";
    cx.bodyCtx = bcBegin;
    cx.tempCounter = &temps;
    cx.varSlots = &varSlots;
    cx.arrSlots = &arrSlots;
    cx.nextLocalSlot = &frameSlots;
    cx.userFuncDefs = &userFuncDefs;
    cx.analysis = &analysis;
    emitActionStmts(action, cx);
  };
  for (size_t i = 0; i < handlers.size(); ++i) {
    // Each later branch opens by closing the one before, so one brace after the loop closes the
    // whole chain.
    body.push_back(std::string(i ? "    } else if" : "    if") + " (_awk_sig == ombrix_sig_num(" +
                   cStrLit(handlers[i].first) + ")) {");
    body.push_back("      " + bind);
    emitAction(handlers[i].second);
  }
  if (haveCatchAll) {
    // With no named handlers there is no if to attach to, and the catch-all becomes a plain block.
    body.push_back(handlers.empty() ? "    {" : "    } else {");
    body.push_back("      " + bind);
    emitAction(catchAll);
  }
  if (!handlers.empty() || haveCatchAll) body.push_back("    }");

  // The wrapper is written after the actions are lowered, since only then is frameSlots final. The
  // frame is pushed once around the loop, after ombrix_sig_enter succeeds, and popped before
  // ombrix_sig_leave.
  std::string s = "static void awk_check_signals(void) {\n";
  s += "  if (!ombrix_sig_enter()) return;\n";
  if (frameSlots > 0) s += "  ombrix_call_push(" + std::to_string(frameSlots) + ");\n";
  s += "  for (;;) {\n";
  s += "    int _awk_sig = ombrix_sig_next();\n";
  s += "    if (_awk_sig < 0) break;\n";
  for (const std::string& l : body) s += l + "\n";
  s += "  }\n";
  if (frameSlots > 0) s += "  ombrix_call_pop();\n";
  s += "  ombrix_sig_leave();\n";
  s += "}\n\n";
  return s;
}

std::string cgenSignalInstall(const Node* program) {
  std::vector<std::string> names;
  // Held apart so that the warnings come before every install line. They are not merged: two rules
  // for one uncatchable name report twice.
  std::string reports;
  bool catchAll = false, haveIo = false;
  for (const NodeRef& it : program->items()) {
    const Node* pat = signalPattern(it);
    if (!pat) continue;
    const std::string& n = pat->sigName();
    if (n == "SIGNAL") {
      catchAll = true;
      continue;
    }
    if (uncatchable(n)) {
      reports += "  ombrix_sig_report_uncatchable(" + cStrLit(n) + ");\n";
      continue;
    }
    bool seen = false;
    for (const std::string& x : names) seen = seen || x == n;
    if (seen) continue;
    // The first spelling met is the one installed, while the dispatcher compares with the last;
    // both name one signal.
    if (isIoName(n)) {
      if (haveIo) continue;
      haveIo = true;
    }
    names.push_back(n);
  }
  std::string s = reports;
  for (const std::string& n : names) s += "  ombrix_sig_install(" + cStrLit(n) + ");\n";
  if (catchAll) s += "  ombrix_sig_install_catch_all();\n";
  return s;
}

}  // namespace ombrix
