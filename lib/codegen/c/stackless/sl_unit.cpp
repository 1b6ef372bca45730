// The entry of the stackless back end: the BEGIN code as the first
// coroutine, every function it hatches with `hatch coop` as another, each
// checked against the yield analysis and the lowering's rules, then one C
// unit: the runtime text, the frames, the step and spawn functions and a
// main that runs the ring scheduler.
#include <algorithm>

#include "codegen/c/c_names.hpp"
#include "codegen/c/stackless/sl_lower.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "runtime/tasks/recv_deadlock.hpp"

namespace ombrix {

std::pair<std::string, std::string> emitStacklessFunction(const Node* fn,
                                                          const OrderedTable<std::string>& types,
                                                          bool hatched) {
  std::vector<SlSlot> vars = frameVarsWithTypes(fn, "double", types);
  std::string decls = emitFrameTypedef(fn->fnName(), vars);
  StrList names;
  for (const SlSlot& v : vars) names.push_back(v.first);
  std::string code = emitStacklessStepFn(fn, names, hatched);
  code += emitStacklessSpawnFn(fn);
  return {decls, code};
}

std::string emitStacklessUnit(const std::vector<const Node*>& coroutines,
                              const OrderedTable<std::string>& types) {
  std::string unit(stacklessRuntimeText());
  std::string code;
  for (const Node* fn : coroutines) {
    // The first is BEGIN's, spawned with no arguments.
    auto [decls, text] = emitStacklessFunction(fn, types, fn != coroutines.front());
    unit += "\n" + decls;
    code += "\n" + text;
  }
  return unit + code;
}

namespace {

std::string cMain(const std::string& beginName, bool coop) {
  std::string c = cSafeName(beginName);
  std::string msg = cStrLit(recvDeadlockReportFor(coop));
  std::string out = "\n";
  out += "int main(void) {\n";
  out += "    ombrix_sched_t* s = ombrix_sched_new();\n";
  out += "    int deadlock;\n";
  out += "    int lost;\n";
  out += "    s->ring = 1;\n";
  out += "    s->mark_root = 1;\n";
  out += "    (void)fn_" + c + "_spawn(s, 0, NULL);\n";
  out += "    (void)ombrix_sched_run_ring(s);\n";
  out += "    deadlock = s->deadlock;\n";
  out += "    lost = ombrix_sl_finish_stdout();\n";
  out += "    ombrix_sched_destroy(s);\n";
  out += "    if (deadlock) {\n";
  out += "        fputs(" + msg + " \"\\n\", stderr);\n";
  out += "        return 2;\n";
  out += "    }\n";
  out += "    return lost ? 2 : 0;\n";
  out += "}\n";
  return out;
}

}  // namespace

std::string generateStacklessC(const Node* program, const YieldInfo& yieldInfo) {
  if (!program || program->kind() != nkProgram) slFail(program, "expected nkProgram");
  OrderedTable<const Node*> functions;
  functions.reserve(32);
  NodeList actions;
  for (const NodeRef& itemRef : program->items()) {
    const Node* it = itemRef.get();
    if (!it) continue;
    switch (it->kind()) {
      case nkFunctionDef:
        if (!it->fnIsMacro()) {
          bool inserted;
          functions.findOrInsert(it->fnName(), it, inserted) = it;
        }
        break;
      case nkExternDef:
      case nkStructDef:
      case nkEnumDef:
        break;
      case nkRule:
        if (!it->rulePattern() || it->rulePattern()->kind() != nkPatBegin)
          slFail(it, "only BEGIN rules are supported (the stackless program has no record loop)");
        if (it->ruleAction()) actions.push_back(it->ruleAction());
        break;
      default:
        slFail(it, std::string(nodeKindName(it->kind())) + " is not supported at top level");
    }
  }
  std::string beginName = "ombrix_main";
  while (functions.contains(beginName)) beginName += "_";
  NodeRef block = newBlock(std::move(actions), 0, 0);
  NameSet reads = collectVarNames(block.get());
  // A select's binding is a variable of BEGIN too, though no nkVar names it.
  slPreorder(block.get(), [&](const Node* n) {
    if (n->kind() == nkSelect)
      for (const SelectGuard& g : n->selGuards())
        if (g.sgKind == sgkRecv && !g.sgBind.empty()) reads.insert(g.sgBind);
  });
  NameSet decls = collectDeclNames(block.get());
  StrList params;
  for (const std::string& name : reads)
    if (!decls.contains(name) && !functions.contains(name)) params.push_back(name);
  std::sort(params.begin(), params.end());
  NodeRef beginFn = newFunctionDef(beginName, std::move(params), block, 0, 0);

  std::vector<const Node*> coroutines{beginFn.get()};
  NameSet visited;
  visited.insert(beginName);
  StrList pending = collectCoopHatches(block.get());
  while (!pending.empty()) {
    std::string name = pending.back();
    pending.pop_back();
    if (!visited.insert(name)) continue;
    const Node* const* fn = functions.find(name);
    if (!fn) slFailNoLine("hatch of unknown function " + name);
    coroutines.push_back(*fn);
    StrList more = collectCoopHatches((*fn)->fnBody().get());
    pending.insert(pending.end(), more.begin(), more.end());
  }
  OrderedTable<size_t> arity = minHatchArity(coroutines);

  for (const Node* fn : coroutines) {
    bool isBegin = fn == beginFn.get();
    const Node* body = fn->fnBody().get();
    if (!isBegin) {
      StrList hatched = collectCoopHatches(body);
      if (!hatched.empty())
        slFail(fn, fn->fnName() + " hatches " + hatched.front() +
                       ": the interpreter runs a hatch inside a hatchling differently, so only "
                       "the BEGIN code may spawn");
    }
    StrList frame = frameVarNames(fn);
    // The yield analysis counts only coop hatches as suspension points while
    // the lowering counts every hatch; a hatch it cannot lower would show up
    // as a disagreement of the counts instead of its own reason.
    checkHatchesLowerable(body);
    checkLayerA(isBegin ? "<main>" : fn->fnName(), fn, frame, yieldInfo);
    checkReceivedUses(body, receivedVarsOf(body));
    const size_t* n = arity.find(fn->fnName());
    checkUninitReads(fn, isBegin ? 0 : (n ? *n : 0));
  }
  OrderedTable<std::string> types;
  types.reserve(32);
  return emitStacklessUnit(coroutines, types) + cMain(beginName, hatchesCoop(program));
}

}  // namespace ombrix
