// generateNim: the context, the pre-passes, then each section writer in the
// module's fixed order; lambda procedures are placed last at their marks.
#include "codegen/nim/nim_gen.hpp"
#include "codegen/common/store_scan.hpp"

#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "codegen/common/trace_switch.hpp"
#include "codegen/nim/codegen_stackless.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_jit_unit.hpp"
#include "codegen/nim/nim_loops.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_specials_order.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/analysis/length_order.hpp"
#include "frontend/analysis/special_array_params.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/arrays/bounds_walk.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/system/platform.hpp"

#ifndef OMBRIX_NIM_RUNTIME_DIR
#define OMBRIX_NIM_RUNTIME_DIR "lib/runtime"
#endif

namespace ombrix {

const std::string& nimRuntimeDir() {
  static const std::string dir = [] {
    std::string self = executablePath();
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
      std::string cand = self.substr(0, slash) + "/../lib/runtime";
      char buf[PATH_MAX];
      if (::access((cand + "/value.nim").c_str(), R_OK) == 0 && ::realpath(cand.c_str(), buf))
        return std::string(buf);
    }
    return std::string(OMBRIX_NIM_RUNTIME_DIR);
  }();
  return dir;
}

namespace {

// What one `nim c` is given at most: past these its time and memory grow
// far faster than the text (a 100,000-term expression took it past 12 GB),
// so a larger program runs interpreted. The limits are those of a generous
// hand-written module: 512 KiB for one procedure, 4 MiB for the whole.
constexpr size_t kMaxProcBytes = size_t(512) << 10;
constexpr size_t kMaxUnitBytes = size_t(4) << 20;

// `nim c` needs time and memory quadratic in an expression's nesting (a
// chain of 2,000 concatenations takes it 600 MB, 5,000 over 3 GB): deeper
// trees run interpreted. Chains the lowering writes flat (arithmetic and
// concatenation nesting to the left) add no depth of their own.
void checkNestingDepth(const Node* program) {
  std::vector<std::pair<const Node*, size_t>> todo{{program, 1}};
  while (!todo.empty()) {
    // Copied apart: clang 14 captures no structured binding.
    const Node* n = todo.back().first;
    size_t depth = todo.back().second;
    todo.pop_back();
    if (depth > kNimMaxNestingDepth) throw CodegenError(nestingRefusal(n));
    const Node* flat = nullptr;
    if (n->kind() == nkConcat && n->catL() && n->catL()->kind() == nkConcat)
      flat = n->catL().get();
    else if (n->kind() == nkBinary && isNimArithOp(n->binOp()) && n->binL() &&
             n->binL()->kind() == nkBinary && isNimArithOp(n->binL()->binOp()))
      flat = n->binL().get();
    forEachChild(n, [&](const Node* c) {
      if (c) todo.emplace_back(c, c == flat ? depth : depth + 1);
    });
  }
}

std::string kibText(size_t bytes) { return std::to_string((bytes + 1023) >> 10) + " KiB"; }

// A procedure runs from its `proc` line to the next line at column 0.
void checkUnitSize(const Lines& out) {
  size_t total = 0, procBytes = 0;
  std::string procName;
  auto closeProc = [&] {
    if (!procName.empty() && procBytes > kMaxProcBytes)
      throw CodegenError("the Nim text of " + procName + " is " + kibText(procBytes) +
                         ", past the 512 KiB one procedure may have; run with --interp");
  };
  for (const std::string& l : out) {
    total += l.size() + 1;
    if (!l.empty() && l[0] != ' ') {
      closeProc();
      procBytes = 0;
      procName.clear();
      if (l.rfind("proc ", 0) == 0) procName = l.substr(5, l.find_first_of("*(:= [", 5) - 5);
    }
    procBytes += l.size() + 1;
  }
  closeProc();
  if (total > kMaxUnitBytes)
    throw CodegenError("the program's Nim module is " + kibText(total) +
                       ", past the 4 MiB one build may have; run with --interp");
}

}  // namespace

std::string nestingRefusal(const Node* n) {
  return "an expression or statement nested more than " + std::to_string(kNimMaxNestingDepth) +
         " levels deep (line " + std::to_string(n->line) + "); run with --interp";
}

bool isNimArithOp(BinOp op) {
  return op == boAdd || op == boSub || op == boMul || op == boDiv || op == boMod || op == boPow;
}

bool traceEnabled() { return traceProbesWanted(); }

namespace {
std::string generateOrdinary(const Node* program, const AnalysisResult& analysis,
                             const NimGenInputs& in, const std::set<std::string>& refused);
}  // namespace

namespace {

bool isF32Decl(const TypeExprRef& t) { return t && t->params.empty() && t->name == "f32"; }

// The first store into one of `names` in the tree, or null.
const Node* firstStoreInto(const Node* root, const std::set<std::string>& names) {
  return ombrix::firstStoreInto(root, [&names](const std::string& v) { return names.contains(v); });
}

// An f32 binding rounds every number stored into it. The stackless
// lowering rounds only where one is declared, so a coop program with an f32
// let or typed global, or a store into an f32 parameter, stays interpreted.
// A store through a reference parameter reaches its lender unrounded here:
// an f32 lent to one stays interpreted too.
void refuseStoredF32(const Node* program, const AnalysisResult& analysis, bool coop) {
  std::set<std::string> lets;
  const Node* store = nullptr;
  const Node* lent = nullptr;
  // The f32 variables a call's reference arguments name, `params` being
  // the f32 parameters of the function it stands in (null outside one).
  auto lentIn = [&](const Node* root, const std::set<std::string>* params,
                    const std::set<std::string>* fnParams) {
    walkPreOrder(root, [&](const Node* c) {
      if (lent) return false;
      if (c->kind() != nkCall) return true;
      const FuncInfo* callee = analysis.functions.find(c->callName());
      if (!callee) return true;
      const NodeList& args = c->callArgs();
      for (size_t i = 0; i < args.size() && i < callee->paramModes.size(); ++i) {
        const Node* a = args[i].get();
        if (!a || a->kind() != nkVar ||
            (callee->paramModes[i] != pmInout && callee->paramModes[i] != pmAlias))
          continue;
        const std::string& v = a->varName();
        const bool own = fnParams && fnParams->contains(v);
        if ((own && params->contains(v)) || (!own && lets.contains(v))) lent = c;
      }
      return !lent;
    });
  };
  walkPreOrder(program, [&](const Node* c) {
    if (c->kind() == nkLet && isF32Decl(c->declType())) {
      lets.insert(c->declName());
    } else if (c->kind() == nkAssign && isF32Decl(c->asgnDeclType())) {
      if (coop)
        throw CodegenError("the Nim back end cannot lower an f32 global in coop code yet (line " +
                           std::to_string(c->line) + "); run with --interp");
      if (c->asgnTarget() && c->asgnTarget()->kind() == nkVar)
        lets.insert(c->asgnTarget()->varName());
    }
    return true;
  });
  if (coop && !lets.empty())
    throw CodegenError(
        "the Nim back end cannot lower an f32 let in coop code yet; run with --interp");
  for (const NodeRef& it : program->items()) {
    if (!it) continue;
    if (it->kind() != nkFunctionDef) {
      lentIn(it.get(), nullptr, nullptr);
      continue;
    }
    // A parameter is stored to in its own function only.
    std::set<std::string> params, all(it->fnParams().begin(), it->fnParams().end());
    const TypeList& types = it->fnParamTypes();
    for (size_t i = 0; i < types.size() && i < it->fnParams().size(); ++i)
      if (isF32Decl(types[i])) params.insert(it->fnParams()[i]);
    if (coop && !params.empty() && !store) store = firstStoreInto(it->fnBody().get(), params);
    lentIn(it->fnBody().get(), &params, &all);
  }
  if (store)
    throw CodegenError(
        "the Nim back end cannot lower a store into an f32 parameter in coop code yet (line " +
        std::to_string(store->line) + "); run with --interp");
  if (lent)
    throw CodegenError(
        "the Nim back end cannot lower an f32 variable passed to a reference parameter yet "
        "(line " +
        std::to_string(lent->line) + "); run with --interp");
}

}  // namespace

std::string generateNim(const Node* program, const AnalysisResult& analysis,
                        const NimGenInputs& in) {
  checkNestingDepth(program);
  refuseStoredF32(program, analysis, usesCoop(program));
  // As the C back end: arrays exist from the start here.
  if (auto site = findLengthBeforeArrayUse(program, analysis))
    throw CodegenError(lengthBeforeUseMessage(*site));
  if (usesCoop(program)) {
    // The ordinary route has no coroutine carrier: a coop program the
    // stackless route declines never builds into one that runs differently.
    if (stacklessMode == smOff) {
      // select is a coroutine form too, but has a message of its own.
      if (containsNodeKind(program, {nkSelect})) throw CodegenError(kNimSelectRefusal);
      throw CodegenError("--no-stackless: coop code has no other Nim route; run with --interp");
    }
    YieldInfo facts = analysis.yieldAnalyzed ? analysis.yieldInfo : analyzeYields(program);
    std::string reason = externYieldReason(facts);
    // The stackless lowering writes every operator as it is.
    if (reason.empty() && implementsOperators(program))
      reason = "operators a struct implements are not lowered stacklessly";
    if (reason.empty() &&
        (!in.fs.empty() || !in.assigns.empty() || !in.jitVarNames.empty() || in.rawArgs))
      reason = "the stackless program has no -F/-v/raw-args/JIT entry";
    if (reason.empty()) {
      try {
        return nimsl::generateStackless(program, nimRuntimeDir(), facts);
      } catch (const nimsl::StacklessError& e) {
        reason = e.what();
      }
    }
    if (stacklessMode == smForce) throw CodegenError("--stackless: " + reason);
    if (!facts.externYielders.empty())
      throw CodegenError("coop code that " + reason +
                         " needs the stackful coroutine carrier, which exists only under --interp "
                         "(run it with --interp, or keep the extern calls out of the coroutines)");
    throw CodegenError("coop code outside the stackless subset (" + reason +
                       "); run with --interp");
  }
  // A global held as a float64 that some use only the boxed form serves
  // goes back to that form, and the module is written again.
  std::set<std::string> refused;
  for (;;) {
    try {
      return generateOrdinary(program, analysis, in, refused);
    } catch (const NativeFloatRetry& r) {
      if (!refused.insert(r.name).second)
        throw CodegenError("internal: the float64 global '" + r.name + "' was refused twice");
    }
  }
}

namespace {

std::string generateOrdinary(const Node* program, const AnalysisResult& analysis,
                             const NimGenInputs& in, const std::set<std::string>& refused) {
  CodegenCtx ctx;
  ctx.nativeFloatRefused = refused;
  ctx.analysis = analysis;
  bindSpecialArrayParams(ctx.analysis, program);
  ctx.dialect = in.dialect;
  ctx.ffiMode = in.ffiMode;
  ctx.traceProbes = traceEnabled();
  prepareContext(ctx, program, in.jitFieldNums, in.jitUsesNF, in.jitArrNames);
  if (in.jitVarNames.empty() && in.jitFieldNums.empty() && !in.jitUsesNF)
    collectIntArrays(ctx, program);
  // The loops over integer arrays read the prover's certificates, and the
  // declarations its byte arrays.
  if (!ctx.intArrays.empty())
    ctx.arrayPerf.idxBounds = proveBounds(const_cast<Node*>(program), ctx.analysis, true);
  // A JIT unit may call only entries that need no run state.
  if (!in.jitVarNames.empty() || !in.jitFieldNums.empty() || in.jitUsesNF)
    checkJitUnitProgram(program, ctx);
  // Its scalars are float64 globals for the unit's run.
  for (size_t i = 0; i < in.jitVarNames.size(); ++i)
    ctx.fieldJit.jitFloatSlot.emplace(in.jitVarNames[i], int64_t(i));
  ctx.fieldJit.jitIntSlot.insert(in.jitIntNames.begin(), in.jitIntNames.end());
  if (!in.jitVarNames.empty())
    for (const Node* c : jitBareCopies(program)) {
      ctx.fieldJit.jitCopyReads.insert(c);
      if (c->kind() == nkVar) ctx.fieldJit.jitPureTracked.insert(c->varName());
    }
  collectTypedScalars(ctx, program);
  // A JIT unit's scalar is a float64 its stores leave unrounded.
  for (const std::string& v : in.jitVarNames)
    if (ctx.f32Scalars.contains(v))
      throw CodegenError("a JIT unit cannot hold the f32 variable '" + v + "' yet");
  collectNativeCollTypes(ctx, program);
  collectIntLets(ctx, program);
  if (in.jitVarNames.empty() && in.jitFieldNums.empty() && !in.jitUsesNF)
    collectFloatHeldGlobals(ctx, in.assigns);
  collectFrozenVars(ctx, program);
  collectInoutFlags(ctx, program);
  collectRefWidths(ctx, program);
  collectKeptCounters(ctx, program, in.assigns);
  collectHeldTexts(ctx, program);
  collectReadSnapshots(ctx, program);
  collectOptionScalars(ctx, program, in.assigns);
  if (!ctx.optionScalars.empty()) settleIntArrayParams(ctx, program);
  if (in.jitVarNames.empty() && in.jitFieldNums.empty() && !in.jitUsesNF)
    collectNativeFloatGlobals(ctx, program);
  if (in.jitVarNames.empty() && in.jitFieldNums.empty() && !in.jitUsesNF)
    collectNumArrays(ctx, program);
  collectArgAliasedArrays(ctx, program);
  // The loops over number arrays read them too.
  if (!ctx.arrayPerf.idxBounds && !ctx.numArrays.empty() && ctx.dialect == dlDorrik &&
      !ctx.hasThreadHatch)
    ctx.arrayPerf.idxBounds = proveBounds(const_cast<Node*>(program), ctx.analysis, false);
  noteOperatorImpls(ctx, program);
  Lines finalLines, fieldLines;
  registerStructs(ctx, program, finalLines, fieldLines);
  collectCallerBoundNames(ctx, program);
  std::vector<std::string> flags = rangeFlagNames(program);
  std::vector<std::pair<std::string, int64_t>> regexes = collectHoistedRegexes(program);
  // The hoisted names are taken before any global's, so a user global re0
  // cannot collide with them.
  for (size_t i = 0; i < regexes.size(); ++i) {
    std::string n = std::to_string(i);
    ctx.hoistedRegexes.emplace_back(regexes[i].first, uniqueNimIdent(ctx, "g",
                                                                     "\x1e"
                                                                     "regex" +
                                                                         n,
                                                                     "g_re" + n));
  }

  Lines out;
  emitHeader(ctx, program, out);
  emitSourceLines(ctx, in.programSource, out);
  emitSpecials(ctx, out);
  emitPrelude(ctx, in.dialect, flags, out);
  genGlobalsSection(ctx, program, in.rawArgs, out);
  genArgvPrelude(ctx, program, out);
  genRegexAndExternDecls(ctx, program, regexes, out);
  genForwardDecls(ctx, program, out);
  size_t posA = out.size();
  genFunctionDefs(ctx, program, out);
  genHatchWorkers(ctx, program, out);
  size_t posB = out.size();
  if (ctx.hasSignals) {
    genSignalSection(ctx, program, out);
    out.push_back("");
  }
  genRunPhases(ctx, program, in.assigns, flags, out);
  if (!in.jitVarNames.empty()) {
    out.push_back("");
    genJitEntry(ctx, in.jitVarNames, out);
  } else {
    genMain(ctx, program, hasMainRules(program), in.fs, in.progFiles, finalLines, fieldLines, out);
  }
  if (!ctx.extraDecls.empty()) {
    Lines decls = ctx.extraDecls;
    decls.push_back("");
    out.insert(out.begin() + long(posA), decls.begin(), decls.end());
    posB += decls.size();
  }
  if (!ctx.lambdaProcDefs.empty()) {
    Lines defs;
    for (const std::string& d : ctx.lambdaProcDefs) {
      defs.push_back(d);
      defs.push_back("");
    }
    out.insert(out.begin() + long(posB), defs.begin(), defs.end());
    Lines sigs = ctx.lambdaProcSigs;
    sigs.push_back("");
    out.insert(out.begin() + long(posA), sigs.begin(), sigs.end());
  }
  checkUnitSize(out);
  return joinLines(out);
}

}  // namespace

}  // namespace ombrix
