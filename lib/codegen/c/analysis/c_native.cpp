// The native-type queries of names: which locals, globals, parameters,
// functions and arrays live in C numbers or typed arrays. What a query cannot
// prove it answers with the general form (boxed values, general arrays),
// which compiles every program correctly.
#include "codegen/c/analysis/c_native.hpp"

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/common/digit_literals.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/checks/operator_methods.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// A declared integer let lives in a C long long (stmtLet declares it); a
// name a lambda captures stays in its slot.
bool isIntLet(std::string_view name, const AnalysisResult& analysis, const SlotMap& localSlots) {
  if (cemitState().forcedBoxed.contains(name)) return false;
  if (localSlots.contains(name) && analysis.nativeIntLets.contains(name)) return true;
  return isInferredIntLet(name, analysis, localSlots);
}
// A let the inference proves to hold only bounded integers: the interpreter
// keeps it as an int64 too, and computes expressions over it as numbers.
// An integer literal from 2^53 keeps its exact digits only boxed, there as
// here.
bool isInferredIntLet(std::string_view name, const AnalysisResult& analysis,
                      const SlotMap& localSlots) {
  if (!cemitIntInferOn()) return false;
  if (!localSlots.contains(name) || !analysis.lexicalLets.contains(name) ||
      analysis.nativeIntLets.contains(name))
    return false;
  std::string key = fnVarKey("", name);
  if (analysis.nativeFloatBindings.contains(key) || analysis.scalarUnsafeMagnitude.contains(key))
    return false;
  if (analysis.needsUninitSentinel.contains(name) || isSpecialScalarName(name) ||
      isSpecialArrayName(name))
    return false;
  if (scalarReprOf(analysis, VarRef{"", std::string(name)}) != rvInt64) return false;
  return isNumericGlobal(analysis, name);
}
// A let every store of which is a string: its stores go through the
// native string entries into its slot.
bool isNativeStrLet(std::string_view name, const AnalysisResult& analysis,
                    const SlotMap& localSlots) {
  return analysis.lexicalLets.contains(name) && !cemitState().forcedBoxed.contains(name) &&
         localSlots.contains(name) &&
         scalarReprOf(analysis, VarRef{"", std::string(name)}) == rvNativeStr;
}
// Declared only: an inferred integer types no expression (its arithmetic
// is AWK's, in doubles, as the interpreter computes it).
bool isDeclaredIntLet(std::string_view name, const AnalysisResult& analysis,
                      const SlotMap& localSlots) {
  return !cemitState().forcedBoxed.contains(name) && localSlots.contains(name) &&
         analysis.nativeIntLets.contains(name);
}

namespace {

bool isFloatBinding(std::string_view fn, std::string_view var, const AnalysisResult& analysis) {
  return analysis.nativeFloatBindings.contains(fnVarKey(fn, var)) &&
         scalarReprOf(analysis, VarRef{std::string(fn), std::string(var)}) == rvFloat64;
}

// A declared parameter type other than a number binds the argument as the
// interpreter converts it; such a parameter stays in its frame slot.
bool hasNonNumericParamType(std::string_view fn, size_t index, const AnalysisResult& analysis) {
  const FuncInfo* f = analysis.functions.find(fn);
  if (!f || index >= f->params.size() || index >= f->paramTypes.size()) return false;
  const TypeExpr* t = f->paramTypes[index].get();
  return t && !t->name.empty() && !isNumericType(t) && !isIntOrBoolType(t);
}

bool hasIntParamType(std::string_view fn, size_t index, const AnalysisResult& analysis) {
  const FuncInfo* f = analysis.functions.find(fn);
  if (!f || index >= f->params.size() || index >= f->paramTypes.size()) return false;
  return isIntOrBoolType(f->paramTypes[index].get());
}

}  // namespace

// The local is a C double (or a declared integer parameter, a C long long):
// a float let, or a local every assignment and every call keeps numeric.
bool isNativeNumLocal(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                      const SlotMap& localSlots) {
  const int* s = localSlots.find(var);
  if (!s || cemitState().forcedBoxed.contains(var)) return false;
  // A reference parameter reads and writes the caller's variable.
  if (const FuncInfo* fi = fn.empty() ? nullptr : analysis.functions.find(fn))
    if (size_t(*s) < fi->params.size() && fi->params[size_t(*s)] == var &&
        size_t(*s) < fi->paramModes.size() && bindsCallerVar(fi->paramModes[size_t(*s)]))
      return false;
  if (isFloatBinding("", var, analysis)) return true;
  if (fn.empty()) return false;
  if (isIntParam(fn, size_t(*s), analysis)) return true;
  if (isFloatBinding(fn, var, analysis)) return true;
  if (hasNonNumericParamType(fn, size_t(*s), analysis)) return false;
  // A declared integer parameter that is no C integer keeps its exact
  // value in its slot.
  if (hasIntParamType(fn, size_t(*s), analysis)) return false;
  std::string key = fnVarKey(fn, var);
  const CEmitState& st = cemitState();
  return isNumericLocal(analysis, fn, var) && !st.unsetShownLocals.contains(key) &&
         !st.counterTextLocals.contains(key) && !st.exactIntVars.contains(key);
}
// A global every store keeps numeric, never read before its first store
// where its text would show, and not one the runtime holds or binds. A
// thread's copy of a C global would start at zero where the interpreter
// copies the value, and a name=value operand or a -v assignment stores
// into the runtime's slot: such programs keep their globals boxed. A lambda
// reads the globals it names from their slots.
bool isNativeNumGlobal(std::string_view name, const AnalysisResult& analysis,
                       const SlotMap& varSlots) {
  if (!varSlots.contains(name)) return false;
  if (isSpecialScalarName(name) || isSpecialArrayName(name)) return false;
  const CEmitState& st = cemitState();
  if (st.borrowedNames.contains(name) && !isFloatBinding("", name, analysis)) return false;
  if (st.promotedGlobals.contains(name) || st.recordPromotedActive.contains(name)) return true;
  if (st.hasThreadHatch || st.nativeGlobalsOff || st.lambdaNames.contains(name)) return false;
  if (st.exactIntVars.contains(fnVarKey("", name)) || st.unsetShownGlobals.contains(name))
    return false;
  if (isNumericGlobal(analysis, name) && !analysis.needsUninitSentinel.contains(name) &&
      !analysis.overrideGuardEligible.contains(name))
    return true;
  return isFloatBinding("", name, analysis);
}
std::string intGlobalSync(std::string_view name, const SlotMap& varSlots) {
  const int* s = varSlots.find(name);
  const CEmitState& st = cemitState();
  if (!s || (!st.unsetIntGlobals.contains(name) && !st.refSlotIntGlobals.contains(name))) return "";
  // The variable itself: the store has just left the value there.
  return "ombrix_g_set_vh(" + std::to_string(*s) + ", ombrix_v_int(" +
         nativeGlobalVarName(name, varSlots) + "))";
}
std::string withIntGlobalSync(std::string_view name, const std::string& store,
                              const SlotMap& varSlots) {
  std::string sync = intGlobalSync(name, varSlots);
  if (sync.empty()) return store;
  return "(" + store + ", " + sync + ", " + nativeGlobalVarName(name, varSlots) + ")";
}
std::string withIntGlobalSyncDiscarded(std::string_view name, const std::string& store,
                                       const SlotMap& varSlots) {
  std::string sync = intGlobalSync(name, varSlots);
  if (sync.empty()) return store;
  return "(" + store + ", " + sync + ")";
}
// Declared integer and bool parameters passed by value, and the positions
// the inference proved to hold only integers (those have no declared type).
bool isIntParam(std::string_view fn, size_t index, const AnalysisResult& analysis) {
  if (fn.empty()) return false;
  const std::set<int64_t>* set = analysis.intParams.find(fn);
  const FuncInfo* f = analysis.functions.find(fn);
  if (!set || !set->count(int64_t(index)) || !f || f->isExtern) return false;
  if (index < f->paramModes.size() && f->paramModes[index] != pmDefault) return false;
  const TypeExpr* t = index < f->paramTypes.size() ? f->paramTypes[index].get() : nullptr;
  if (!t || t->name.empty())
    return index < f->params.size() && isInferredIntParam(fn, f->params[index], analysis);
  if (!isIntOrBoolType(t)) return false;
  return index >= f->params.size() ||
         !cemitState().awkIntParams.contains(fnVarKey(fn, f->params[index]));
}
// Declared only: an inferred integer parameter types no expression, its
// arithmetic is AWK's, in doubles, as the interpreter computes it.
bool isDeclaredIntParam(std::string_view fn, size_t index, const AnalysisResult& analysis) {
  const FuncInfo* f = fn.empty() ? nullptr : analysis.functions.find(fn);
  if (!f || index >= f->paramTypes.size()) return false;
  const TypeExpr* t = f->paramTypes[index].get();
  return t && !t->name.empty() && isIntParam(fn, index, analysis);
}
// A parameter with no declared type that the inference keeps an int64 in
// the interpreter too; a value that may outgrow 2^53 keeps its digits only
// boxed, and a parameter the body stores into stays an AWK variable. One
// that a call binds to some other value (a call's result, a remainder), or
// that the body copies into a variable, stays a C double: converting on
// every call costs more than the integer form saves (Ackermann's inner
// call, Euclid's remainder).
bool isInferredIntParam(std::string_view fn, std::string_view param,
                        const AnalysisResult& analysis) {
  if (!cemitIntInferOn() || fn.empty()) return false;
  const FuncInfo* f = analysis.functions.find(fn);
  if (!f) return false;
  bool found = false;
  for (const std::string& p : f->params)
    if (p == param) {
      found = true;
      break;
    }
  if (!found || (isSpecialScalarName(param) && param != "ARGV" && param != "ENVIRON")) return false;
  std::string key = fnVarKey(fn, param);
  if (analysis.scalarUnsafeMagnitude.contains(key) || cemitState().awkIntParams.contains(key) ||
      cemitState().convertedParams.contains(key) || cemitState().unsetPassedParams.contains(key))
    return false;
  if (scalarReprOf(analysis, VarRef{std::string(fn), std::string(param)}) != rvInt64) return false;
  return isNumericLocal(analysis, fn, param);
}

bool isAwkIntParam(std::string_view fn, const Node* def, size_t index) {
  const StrList& params = def->fnParams();
  const TypeList& types = def->fnParamTypes();
  if (index >= params.size() || index >= types.size() || !types[index]) return false;
  const TypeExpr* t = types[index].get();
  if (!t->params.empty() || !cemitState().awkIntParams.contains(fnVarKey(fn, params[index])))
    return false;
  // The widths the boxed prologue reads exactly, and bool, which it binds
  // to its argument's truth.
  for (const char* n : {"int", "i64", "i32", "i16", "i8", "u32", "u16", "u8", "byte", "bool"})
    if (t->name == n) return true;
  return false;
}

void collectAwkIntParams(const FuncDefMap& userFuncDefs, NameSet& out) {
  out.clear();
  if (isDorrikFamily(cemitState().dialect)) return;
  for (const auto& [fnName, def] : userFuncDefs) {
    if (!def || !def->fnBody()) continue;
    // Named again: clang 14 captures no structured binding.
    const std::string& name = fnName;
    const StrList& params = def->fnParams();
    auto isParam = [&](std::string_view v) {
      for (const std::string& p : params)
        if (p == v) return true;
      return false;
    };
    auto mark = [&](const Node* t) {
      if (t && t->kind() == nkVar && isParam(t->varName()))
        out.insert(fnVarKey(name, t->varName()));
    };
    walkPreOrder(def->fnBody().get(), [&](const Node* n) {
      switch (n->kind()) {
        case nkAssign:
          mark(n->asgnTarget().get());
          break;
        case nkPreIncr:
        case nkPreDecr:
        case nkPostIncr:
        case nkPostDecr:
          mark(n->incrTarget().get());
          break;
        case nkGetline:
          mark(n->glTarget().get());
          break;
        case nkForIn:
          if (isParam(n->fiVar())) out.insert(fnVarKey(name, n->fiVar()));
          break;
        case nkCall: {
          const NodeList& args = n->callArgs();
          if (n->callIsBuiltin()) {
            if ((n->callName() == "sub" || n->callName() == "gsub") && args.size() > 2)
              mark(args[2].get());
            break;
          }
          // A callee binding by reference may store through the argument.
          const NodeRef* callee = userFuncDefs.find(n->callName());
          for (size_t i = 0; i < args.size(); ++i) {
            const std::vector<ParamMode>* modes =
                callee && *callee ? &(*callee)->fnParamModes() : nullptr;
            if (!modes || (i < modes->size() && (*modes)[i] != pmDefault)) mark(args[i].get());
          }
          break;
        }
        default:
          break;
      }
      return true;
    });
  }
}
namespace {

// Integer literals, variables and their sums and differences: what a C
// integer computes as the interpreter's doubles do, with no conversion
// while the variables are C integers. The variables go into `vars`.
bool isPlainIntArith(const Node* e, std::vector<std::string_view>& vars) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return !cIntLiteral(e).empty();
    case nkVar:
      vars.push_back(e->varName());
      return true;
    case nkUnary:
      return (e->unOp() == uoNeg || e->unOp() == uoPos) &&
             isPlainIntArith(e->unOperand().get(), vars);
    case nkBinary:
      return (e->binOp() == boAdd || e->binOp() == boSub) &&
             isPlainIntArith(e->binL().get(), vars) && isPlainIntArith(e->binR().get(), vars);
    default:
      return false;
  }
}

}  // namespace

void collectConvertedParams(const Node* program, const FuncDefMap& userFuncDefs, NameSet& out) {
  out.clear();
  // A parameter bound to the caller's own parameters follows them: the
  // caller's parameter key, then the bound one.
  std::vector<std::pair<std::string, std::string>> follows;
  auto scan = [&](const Node* root, const std::string& caller, const StrList* callerParams) {
    walkPreOrder(root, [&](const Node* n) {
      if (n != root && n->kind() == nkFunctionDef) return false;
      // Copied whole into a variable, it would be converted on every call.
      if (n->kind() == nkAssign && callerParams && n->asgnOp() == aoAssign) {
        const Node* v = n->asgnValue().get();
        if (v && v->kind() == nkVar &&
            std::find(callerParams->begin(), callerParams->end(), v->varName()) !=
                callerParams->end())
          out.insert(fnVarKey(caller, v->varName()));
      }
      if (n->kind() != nkCall || n->callIsBuiltin()) return true;
      const NodeRef* callee = userFuncDefs.find(n->callName());
      if (!callee || !*callee) return true;
      const StrList& params = (*callee)->fnParams();
      const NodeList& args = n->callArgs();
      ArgBinding b = bindNamedArgs(n->callArgNames(), args.size(), params);
      if (!b.error.empty()) return true;
      for (size_t i = 0; i < b.slots.size() && i < params.size(); ++i) {
        if (b.slots[i] < 0 || size_t(b.slots[i]) >= args.size()) continue;
        std::string key = fnVarKey(n->callName(), params[i]);
        std::vector<std::string_view> vars;
        if (!isPlainIntArith(args[size_t(b.slots[i])].get(), vars)) {
          out.insert(key);
          continue;
        }
        for (std::string_view v : vars)
          if (callerParams &&
              std::find(callerParams->begin(), callerParams->end(), v) != callerParams->end())
            follows.emplace_back(fnVarKey(caller, v), key);
      }
      return true;
    });
  };
  if (program) scan(program, std::string(), nullptr);
  for (const auto& [name, def] : userFuncDefs)
    if (def && def->fnBody()) scan(def->fnBody().get(), name, &def->fnParams());
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [from, to] : follows)
      if (out.contains(from) && !out.contains(to)) {
        out.insert(to);
        grew = true;
      }
  }
}
bool isIntParamVar(std::string_view fn, std::string_view var, const AnalysisResult& analysis,
                   const SlotMap& localSlots) {
  const int* s = localSlots.find(var);
  return s && isIntParam(fn, size_t(*s), analysis);
}
bool isInferredIntLocal(std::string_view, std::string_view, const AnalysisResult&) { return false; }

bool isNativeFunc(std::string_view name) {
  const CEmitState& st = cemitState();
  return st.nativePureFuncs.contains(name) || st.nativeOtherFuncs.contains(name);
}
// A native function pushes no frame, so a reset there would release the
// caller's values still in use around the call (the string of an earlier
// operand of a concatenation). Its body makes none of its own: only its
// returns keep a loop body from counting as native.
bool loopResetsValues(bool allNative, const LowerCtx& cx) {
  return !allNative && !isNativeFunc(cx.fnName);
}
// Only a declared integer or bool result is a C integer: an inferred one is
// an AWK number in the interpreter, a C double here.
bool isNativeIntFunc(std::string_view name, const AnalysisResult& analysis) {
  return isNativeFunc(name) && analysis.intFuncs.contains(name) &&
         !analysis.inferredIntFuncs.contains(name);
}
// Also a boxed function whose body may give no value (a bare return, the
// end of the body) or a value of another kind: its result is converted
// into the declared type all the same, as the interpreter types the call.
bool isDeclaredIntCall(std::string_view name, const AnalysisResult& analysis) {
  return (analysis.intFuncs.contains(name) && !analysis.inferredIntFuncs.contains(name)) ||
         cemitState().boxedIntResultFuncs.contains(name);
}
bool poolArraysOn() {
  const char* v = std::getenv("OMBRIX_POOLARR_OFF");
  return !(v && *v);
}

// The array's elements are numeric-eligible: an array parameter of fn with
// numeric elements, else a global array with numeric elements.
bool isNumArrayVar(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                   const SlotMap& localSlots) {
  if (var == "ENVIRON" || var == "ARGV") return false;
  if (cemitState().exactKeyArrays.contains(var)) return false;
  if (!fn.empty() && localSlots.contains(var) && isArrayParam(fn, var, analysis))
    return isNumericLocalArray(analysis, fn, var);
  return isNumericGlobalArray(analysis, var);
}
namespace {

// The array's (function, array) key: the parameter's when var is an array
// parameter of fn, else the global's.
std::string arrayPairKey(std::string_view var, std::string_view fn, bool param) {
  return fnArrKey(param ? fn : std::string_view(), var);
}

bool isParamArray(std::string_view var, std::string_view fn, const AnalysisResult& an) {
  return !fn.empty() && isArrayParam(fn, var, an);
}

}  // namespace

bool isRawReadIntArray(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                       const SlotMap& localSlots) {
  const CEmitState& st = cemitState();
  bool param = localSlots.contains(var) && isParamArray(var, fn, analysis);
  std::string key = arrayPairKey(var, fn, param);
  return st.rawReadArrays.contains(key) || st.uniformIntAliasArrays.contains(key);
}
bool isRawWriteIntArray(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                        const SlotMap& localSlots) {
  const CEmitState& st = cemitState();
  bool param = localSlots.contains(var) && isParamArray(var, fn, analysis);
  std::string key = arrayPairKey(var, fn, param);
  return st.rawWriteArrays.contains(key) || st.uniformIntAliasArrays.contains(key);
}
// Stored as native int64 (or byte) elements. A parameter's storage is its
// caller's, so only the globals the interpreter would make integer arrays
// count; a parameter reaches one through the typed entries, which serve
// every storage.
bool isIntArrayVar(std::string_view var, std::string_view fn, const AnalysisResult& analysis) {
  if (var == "ENVIRON" || var == "ARGV") return false;
  if (isParamArray(var, fn, analysis)) return false;
  return cemitState().intArrayGlobals.contains(var) && isNumericGlobalArray(analysis, var);
}
// Byte lanes keep only the low 8 bits of a value; the interpreter keeps
// every integer array wide, so compiled code does too.
bool isU8ArrayVar(std::string_view, std::string_view, const AnalysisResult&, const SlotMap&) {
  return false;
}
bool isNativeIntArray(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                      const SlotMap& localSlots) {
  if (!cemitIntInferOn()) return false;
  // A local scalar of the same name hides the global array.
  if (!fn.empty() && localSlots.contains(var) && !isArrayParam(fn, var, analysis)) return false;
  return isIntArrayVar(var, fn, analysis);
}
bool isNativeArrayRead(const Node* node, const LowerCtx& cx) {
  if (!node || node->kind() != nkIndex || node->idxIndices().size() != 1) return false;
  const std::string& a = node->idxArr();
  if (a == "ENVIRON" || a == "ARGV") return false;
  const AnalysisResult& an = *cx.analysis;
  bool known =
      cx.arrSlots->contains(a) || (cx.localSlots.contains(a) && isParamArray(a, cx.fnName, an));
  if (!known || !isNumArrayVar(a, cx.fnName, an, cx.localSlots)) return false;
  // Only an integer array reads every element as a number, in the
  // interpreter too: a general array's missing element reads as "".
  if (!isNativeIntArray(a, cx.fnName, an, cx.localSlots)) return false;
  return isNativeNumExpr(node->idxIndices()[0].get(), cx);
}

static bool isIntTypeName(std::string_view t) {
  static constexpr std::string_view kInts[] = {"i8",  "i16", "i32", "i64",  "u8",  "u16",
                                               "u32", "u64", "int", "uint", "byte"};
  for (std::string_view n : kInts)
    if (t == n) return true;
  return false;
}
bool isIntDictKeyType(std::string_view t) { return isIntTypeName(t); }
bool isIntDictValueType(std::string_view t) { return isIntTypeName(t); }

bool hasTraitDispatchOp(BinOp op, const AnalysisResult& analysis) {
  std::string_view word = operatorMethodName(op);
  return !word.empty() && analysis.functions.contains("__trait_dispatch_" + std::string(word));
}
static bool writesCInt(const Node* literal) { return !cIntLiteral(literal).empty(); }
bool dispatchesOperator(const Node* n, const AnalysisResult& analysis) {
  return hasTraitDispatchOp(n->binOp(), analysis) && !isDigitsLiteralArith(n, writesCInt);
}
bool hasOperatorImpls(const AnalysisResult& analysis) {
  static constexpr std::string_view kWords[] = {"add", "sub", "mul",  "div",  "mod", "eq",
                                                "cmp", "neg", "lnot", "band", "bor"};
  for (std::string_view w : kWords)
    if (analysis.functions.contains("__trait_dispatch_" + std::string(w))) return true;
  return false;
}
bool hasTraitDispatchUnary(UnOp op, const AnalysisResult& analysis) {
  if (op == uoPos) return false;
  return analysis.functions.contains(op == uoNeg ? "__trait_dispatch_neg"
                                                 : "__trait_dispatch_lnot");
}

void registerLetSlots(const Node* node, SlotMap& localSlots) {
  if (!node) return;
  auto add = [&](const Node* d) {
    if (!d) return;
    bool inserted;
    localSlots.findOrInsert(d->declName(), static_cast<int>(localSlots.size()), inserted);
  };
  walkPreOrder(node, [&](const Node* n) {
    if (n->kind() == nkLet) add(n);
    if (n->kind() == nkBlock)
      for (const NodeRef& d : n->blkLetDecls()) add(d.get());
    if (n->kind() == nkForC)
      for (const NodeRef& d : n->fcLetDecls()) add(d.get());
    return true;
  });
}

int64_t strSeqIndex(const std::vector<std::string>& seq, std::string_view s) {
  for (size_t i = 0; i < seq.size(); ++i)
    if (seq[i] == s) return static_cast<int64_t>(i);
  return -1;
}

FieldRepr structFieldRepr(std::string_view structName, std::string_view field) {
  const CEmitState& st = cemitState();
  const std::vector<std::string>* names = st.structFields.find(structName);
  const std::vector<std::string>* types = st.structFieldTypes.find(structName);
  if (!names || !types) return {};
  int64_t i = strSeqIndex(*names, field);
  if (i < 0 || static_cast<size_t>(i) >= types->size()) return {};
  const std::string& t = (*types)[i];
  FieldRepr r;
  r.typeName = t;
  if (t == "f32" || t == "f64" || t == "float")
    r.kind = frFloat;
  else if (isIntTypeName(t))
    r.kind = frInt;
  else if (t == "str")
    r.kind = frStr;
  return r;
}

// Only variables held in C long longs so far: integer arithmetic on
// literals stays double, where the interpreter grows past 2^63 instead of
// trapping.
bool isIntElementPathRead(const Node* e, std::string_view fn, const AnalysisResult& analysis) {
  if (!e || e->kind() != nkCall || !e->callIsBuiltin() || e->callArgs().size() != 2 ||
      (e->callName() != "get_path" && e->callName() != "GetPath"))
    return false;
  const Node* c = e->callArgs()[0].get();
  if (!c || c->kind() != nkVar) return false;
  if (isIntDictValueType(nativeListElemType(c->varName(), fn, analysis))) return true;
  auto [kt, vt] = nativeMapTypes(c->varName(), fn, analysis);
  return isIntDictValueType(vt) && (kt == "str" || isIntDictKeyType(kt));
}

namespace {

// An integer literal written in digits (the interpreter's integer rule).
bool isDigitsLiteral(const Node* e) {
  if (!e || e->kind() != nkNumber) return false;
  const std::string& t = e->numText();
  if (t.empty() || t.find_first_not_of("0123456789_") != std::string::npos || t[0] == '_')
    return false;
  // Digits past int64 make no integer operand: the interpreter computes
  // over them in doubles.
  long long v = 0;
  return t.find('_') != std::string::npos || cIntLiteralValue(e, v);
}

bool intTypedAt(const Node* e, std::string_view fn, const AnalysisResult& an,
                const SlotMap& localSlots, int depth);

bool countsAsInt(const Node* e, std::string_view fn, const AnalysisResult& an,
                 const SlotMap& localSlots, int depth) {
  return isDigitsLiteral(e) || intTypedAt(e, fn, an, localSlots, depth);
}

// A link of integer arithmetic by its own operator: + - * or a remainder,
// whatever implements the operator for structs. A remainder by zero is NaN in the
// interpreter, which no integer holds: only a divisor known to be non-zero
// keeps it an integer.
bool intLinkOperator(const Node* m) {
  BinOp op = m->binOp();
  if (op != boAdd && op != boSub && op != boMul && op != boMod) return false;
  const Node* r = m->binR().get();
  return op != boMod || (!cIntLiteral(r).empty() && !isZeroLiteral(r));
}

// Deeper operands than this are not looked at (a 20,000-term chain would
// make every level walk the rest): such an expression computes in doubles.
constexpr int kIntTypingDepth = 64;

// Both operands count as integers and one of them is typed (any two under
// dorrik, where literals are i64).
bool intOperandsTyped(const Node* l, const Node* r, std::string_view fn,
                      const AnalysisResult& analysis, const SlotMap& localSlots, int depth) {
  if (!countsAsInt(l, fn, analysis, localSlots, depth + 1) ||
      !countsAsInt(r, fn, analysis, localSlots, depth + 1))
    return false;
  const CEmitState& st = cemitState();
  return st.dialect == dlDorrik || intTypedAt(l, fn, analysis, localSlots, depth + 1) ||
         intTypedAt(r, fn, analysis, localSlots, depth + 1);
}

}  // namespace

bool isSignedIntFieldRead(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                          const SlotMap& localSlots) {
  if (!e || e->kind() != nkFieldAccess) return false;
  const Node* t = e->faTarget().get();
  if (!t || t->kind() != nkVar || t->varIsBuiltinScalar() || t->varIsFuncRef() ||
      t->varIsIntParam() || cemitState().structLocals.find(t->varName()) ||
      isHeldAsIntVar(t->varName(), fn, analysis, localSlots))
    return false;
  // Every struct declaring the field must store it as a signed integer: a
  // value of a struct lacking the field, or of no struct, reads 0 as the
  // interpreter's absent field does.
  const CEmitState& st = cemitState();
  bool seen = false;
  for (const auto& [name, fields] : st.structFields) {
    int64_t j = strSeqIndex(fields, e->faField());
    if (j < 0) continue;
    const std::vector<std::string>* types = st.structFieldTypes.find(name);
    if (!types || size_t(j) >= types->size()) return false;
    const std::string& ty = (*types)[size_t(j)];
    if (!isIntTypeName(ty) || ty == "u64" || ty == "uint") return false;
    seen = true;
  }
  return seen;
}

namespace {

bool intTypedAt(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                const SlotMap& localSlots, int depth) {
  if (!e || depth > kIntTypingDepth) return false;
  // The value of ++ or -- is the exact integer as a whole value; as an
  // operand it types nothing, the interpreter computing over it in doubles.
  if (depth == 0 && isNativeIntIncr(e, fn, analysis, localSlots)) return true;
  switch (e->kind()) {
    case nkVar: {
      const std::string& v = e->varName();
      // A declared integer global lives in its C variable, not in its slot;
      // an inferred one too, but as an operand it types nothing.
      if (!localSlots.contains(v))
        return analysis.nativeIntGlobals.contains(v) &&
               (depth == 0 || !cemitState().inferredIntGlobals.contains(v));
      // An inferred integer let is read from its C variable, but as an
      // operand it types nothing: the interpreter computes over it in
      // doubles.
      if (depth == 0 ? isIntLet(v, analysis, localSlots)
                     : isDeclaredIntLet(v, analysis, localSlots))
        return true;
      // The same holds for an inferred integer parameter, and outside
      // dorrik for a declared one: the interpreter holds no integer
      // parameters there.
      if (depth == 0) return isIntParamVar(fn, v, analysis, localSlots);
      const int* s = localSlots.find(v);
      return s && isDorrikFamily(cemitState().dialect) &&
             isDeclaredIntParam(fn, size_t(*s), analysis);
    }
    case nkBinary: {
      if (!hasDeclaredIntGlobals(analysis) && analysis.nativeIntLets.empty() &&
          cemitState().dialect != dlDorrik)
        return false;
      // Down the left spine without recursion and without counting depth:
      // a link whose left operand is a link is typed when that one is and
      // its right operand counts as an integer.
      const Node* m = e;
      for (;;) {
        if (!intLinkOperator(m)) return false;
        const Node* r = m->binR().get();
        const Node* l = m->binL().get();
        if (!l || l->kind() != nkBinary)
          return intOperandsTyped(l, r, fn, analysis, localSlots, depth);
        if (!countsAsInt(r, fn, analysis, localSlots, depth + 1)) return false;
        m = l;
      }
    }
    case nkUnary:
      // A sign over integer-literal arithmetic is an integer value in every
      // dialect; as an operand it types nothing.
      if (depth == 0 && isSignedLiteralIntArith(e)) return true;
      return e->unOp() != uoNot &&
             intTypedAt(e->unOperand().get(), fn, analysis, localSlots, depth + 1);
    case nkCall: {
      // A declared integer function's result types its arithmetic, as in
      // the interpreter; a native one returns it as a C integer.
      if (!e->callIsBuiltin()) return isDeclaredIntCall(e->callName(), analysis);
      // A get_path read of an integer-typed List or Dict is of its element
      // type (read alone a missing element is "": see isNativeIntExpr).
      if (isIntElementPathRead(e, fn, analysis)) return true;
      // int(a / b) of two integers is the interpreter's integer division
      // where b is a literal that keeps the quotient an integer.
      const Node* d = intCallOperand(e);
      if (!d || !cemitIntInferOn()) return false;
      // int() of integer arithmetic is that int64 itself: past 2^53 a
      // double would lose its low digits. Of ++ or -- the value, whole
      // only; of a choice, or arithmetic over one, the number, typed as
      // an integer all the same.
      if (depth == 0 && isNativeIntIncr(d, fn, analysis, localSlots)) return true;
      if (d->kind() != nkIndex && intTypedAt(d, fn, analysis, localSlots, depth + 1)) return true;
      if (d->kind() != nkBinary || d->binOp() != boDiv || !isExactIntDivisor(d->binR().get()))
        return false;
      // A negated literal divisor counts as an integer here, as the
      // interpreter's int() takes it (elsewhere a sign over a literal types
      // nothing: x * -3 computes in doubles).
      if (const Node* l = d->binL().get(); d->binR()->kind() == nkUnary)
        return countsAsInt(l, fn, analysis, localSlots, depth + 1) &&
               (cemitState().dialect == dlDorrik ||
                intTypedAt(l, fn, analysis, localSlots, depth + 1));
      return intOperandsTyped(d->binL().get(), d->binR().get(), fn, analysis, localSlots, depth);
    }
    case nkIndex: {
      // An operand read from a Dict of integers is that integer, as
      // interpreted: past 2^53 a double would lose its low digits. (Read
      // alone an absent key is the uninitialised value, not 0: see
      // isNativeIntExpr.)
      if (e->idxIndices().size() != 1) return false;
      auto [kt, vt] = nativeMapTypes(e->idxArr(), fn, analysis);
      return isIntDictValueType(vt) && (kt == "str" || isIntDictKeyType(kt));
    }
    case nkFieldAccess:
      return isSignedIntFieldRead(e, fn, analysis, localSlots);
    case nkTernary: {
      const Node* a = e->ternThen().get();
      const Node* b = e->ternElse().get();
      return countsAsInt(a, fn, analysis, localSlots, depth + 1) &&
             countsAsInt(b, fn, analysis, localSlots, depth + 1) &&
             (intTypedAt(a, fn, analysis, localSlots, depth + 1) ||
              intTypedAt(b, fn, analysis, localSlots, depth + 1));
    }
    default:
      return false;
  }
}

}  // namespace

// The interpreter's integer typing of an expression: a declared integer
// variable, and +, -, * and % of two operands that count as integers (one of
// them typed, or any two under dorrik, where literals are i64), negation
// and the choice between two such operands.
bool isNativeIntExpr(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots) {
  // A declared integer global whose unset value could show is read whole
  // from its slot (its value as an operand is the C variable's).
  if (e && e->kind() == nkVar && !localSlots.contains(e->varName()) &&
      cemitState().unsetIntGlobals.contains(e->varName()))
    return false;
  // An element read alone keeps its own value (an absent key's is no 0).
  if (e && e->kind() == nkIndex) return false;
  // So does a struct field's (an absent field's is no 0).
  if (e && e->kind() == nkFieldAccess) return false;
  if (isIntElementPathRead(e, fn, analysis)) return false;
  return intTypedAt(e, fn, analysis, localSlots, 0);
}
std::vector<bool> intTypedLinks(const std::vector<const Node*>& links, std::string_view fn,
                                const AnalysisResult& analysis, const SlotMap& localSlots) {
  std::vector<bool> typed(links.size(), false);
  if (links.empty()) return typed;
  typed.back() = isNativeIntExpr(links.back(), fn, analysis, localSlots);
  for (size_t i = links.size() - 1; i-- > 0;) {
    const Node* m = links[i];
    typed[i] = typed[i + 1] && intLinkOperator(m) &&
               countsAsInt(m->binR().get(), fn, analysis, localSlots, 1);
  }
  return typed;
}
bool isIntTypedOperand(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                       const SlotMap& localSlots) {
  return intTypedAt(e, fn, analysis, localSlots, 0);
}
bool isIntOperandVar(const Node* v, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots) {
  return v && v->kind() == nkVar && intTypedAt(v, fn, analysis, localSlots, 1);
}
bool isIntValuedExpr(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots) {
  return countsAsInt(e, fn, analysis, localSlots, 0);
}
bool isSimpleOperand(const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
    case nkString:
    case nkRegex:
    case nkVar:
      return true;
    case nkUnary:
      return isSimpleOperand(e->unOperand().get());
    case nkBinary:
      return isSimpleOperand(e->binL().get()) && isSimpleOperand(e->binR().get());
    case nkFieldAccess:
      return isSimpleOperand(e->faTarget().get());
    default:
      return false;
  }
}

bool isPureArithExpr(const Node* e, bool withChoices) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
    case nkVar:
      return true;
    case nkUnary:
      return (e->unOp() == uoNeg || e->unOp() == uoPos) &&
             isPureArithExpr(e->unOperand().get(), withChoices);
    case nkBinary:
      return e->binOp() <= boPow && isPureArithExpr(e->binL().get(), withChoices) &&
             isPureArithExpr(e->binR().get(), withChoices);
    case nkTernary:
      return withChoices && isPureArithExpr(e->ternThen().get(), true) &&
             isPureArithExpr(e->ternElse().get(), true);
    default:
      return false;
  }
}

bool isNativeIntIncr(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots) {
  if (!e || !isDorrikFamily(cemitState().dialect)) return false;
  if (!isStepKind(e->kind())) return false;
  const Node* t = e->incrTarget().get();
  return t && t->kind() == nkVar && isHeldAsIntVar(t->varName(), fn, analysis, localSlots);
}

bool isHeldAsIntVar(const std::string& v, std::string_view fn, const AnalysisResult& analysis,
                    const SlotMap& localSlots) {
  const int* s = localSlots.find(v);
  if (!s) return analysis.nativeIntGlobals.contains(v);
  if (isDeclaredIntParam(fn, size_t(*s), analysis)) return true;
  return !cemitState().forcedBoxed.contains(v) &&
         (analysis.nativeIntLets.contains(v) || isInferredIntLet(v, analysis, localSlots));
}

namespace {

bool isIntLiteralText(const Node* e) {
  const std::string& t = e->numText();
  if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return t.size() < 19 || t <= "9223372036854775807";
}

bool intArithTree(const Node* e, std::string_view fn, const AnalysisResult& an,
                  const SlotMap& localSlots, bool& var) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return isIntLiteralText(e);
    case nkVar:
      var = true;
      // The interpreter computes over an inferred integer global in doubles.
      if (!localSlots.contains(e->varName()) &&
          cemitState().inferredIntGlobals.contains(e->varName()))
        return false;
      return isHeldAsIntVar(e->varName(), fn, an, localSlots);
    case nkUnary:
      return (e->unOp() == uoNeg || e->unOp() == uoPos) &&
             intArithTree(e->unOperand().get(), fn, an, localSlots, var);
    case nkBinary: {
      BinOp op = e->binOp();
      return (op == boAdd || op == boSub || op == boMul || op == boMod) &&
             intArithTree(e->binL().get(), fn, an, localSlots, var) &&
             intArithTree(e->binR().get(), fn, an, localSlots, var);
    }
    default:
      return false;
  }
}

}  // namespace

bool isIntArithOverInts(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                        const SlotMap& localSlots) {
  bool var = false;
  return intArithTree(e, fn, analysis, localSlots, var) && var;
}

bool isSignedLiteralIntArith(const Node* e) {
  return e && e->kind() == nkUnary && e->unOperand() && e->unOperand()->kind() == nkBinary &&
         isLiteralIntArith(e);
}

bool isLiteralIntArith(const Node* e) {
  // Down a left spine without recursion.
  while (e && e->kind() == nkBinary &&
         (e->binOp() == boAdd || e->binOp() == boSub || e->binOp() == boMul) && e->binL() &&
         e->binL()->kind() == nkBinary) {
    if (!isLiteralIntArith(e->binR().get())) return false;
    e = e->binL().get();
  }
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return isDigitsLiteral(e) && !cIntLiteral(e).empty();
    case nkUnary:
      return (e->unOp() == uoNeg || e->unOp() == uoPos) && isLiteralIntArith(e->unOperand().get());
    case nkBinary: {
      BinOp op = e->binOp();
      if (op == boMod)
        return isLiteralIntArith(e->binL().get()) && !cIntLiteral(e->binR().get()).empty() &&
               !isZeroLiteral(e->binR().get());
      return (op == boAdd || op == boSub || op == boMul) && isLiteralIntArith(e->binL().get()) &&
             isLiteralIntArith(e->binR().get());
    }
    default:
      return false;
  }
}

bool cemitIntInferOn() { return !intInferOff(); }
// Globals the analysis already holds as 64-bit integers become native
// long long globals of type i64, unless something else keeps them boxed:
// an unset value that may show, an override guard, or a special variable.
void inferGlobalIntSlots(AnalysisResult& analysis) {
  NameSet& inferred = cemitState().inferredIntGlobals;
  inferred.clear();
  if (intInferOff()) return;
  for (const auto& [name, info] : analysis.globals) {
    if (info.kind != vkScalar || isBuiltinScalarName(name) || name == "ARGV" || name == "ENVIRON")
      continue;
    if (scalarReprOf(analysis, VarRef{"", name}) != rvInt64) continue;
    if (!isNumericGlobal(analysis, name)) continue;
    if (analysis.nativeIntTypes.contains(name)) continue;
    if (analysis.needsUninitSentinel.contains(name)) continue;
    if (analysis.overrideGuardEligible.contains(name)) continue;
    analysis.nativeIntGlobals.insert(name);
    analysis.nativeIntTypes.put(name, "i64");
    inferred.insert(name);
  }
}

void dropUnsafeInferredInts(const Node* program, AnalysisResult& analysis) {
  CEmitState& st = cemitState();
  if (st.inferredIntGlobals.empty()) return;
  NameSet passed;
  // Given to a call, copied whole into a variable (whose declared type
  // would check the interpreter's number, not an integer), or in a
  // subscript.
  auto note = [&](const Node* a) {
    if (a && a->kind() == nkVar) passed.insert(a->varName());
  };
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin())
      for (const NodeRef& a : n->callArgs()) note(a.get());
    if (n->kind() == nkLet) note(n->declInit().get());
    if (n->kind() == nkAssign) note(n->asgnValue().get());
    // A subscript keeps its double loop counter, which the loop forms that
    // read an array through a pointer take.
    // Every name below is noted here, so the walk need not enter it again.
    if (n->kind() == nkIndex) {
      for (const NodeRef& i : n->idxIndices())
        walkPreOrder(i.get(), [&](const Node* x) {
          note(x);
          return true;
        });
      return false;
    }
    return true;
  });
  std::vector<std::string> dropped;
  // Text from outside (-v, name=value operands) may reach the globals: the
  // interpreter holds none it may name as an integer.
  for (const std::string& name : st.inferredIntGlobals)
    if (st.nativeGlobalsOff || st.cliAssignNames.contains(name) || st.lambdaNames.contains(name) ||
        st.freezeNames.contains(name) || passed.contains(name))
      dropped.push_back(name);
  for (const std::string& name : dropped) {
    st.inferredIntGlobals.erase(name);
    analysis.nativeIntGlobals.erase(name);
    analysis.nativeIntTypes.erase(name);
  }
}

bool hasDeclaredIntGlobals(const AnalysisResult& analysis) {
  return analysis.nativeIntGlobals.size() > cemitState().inferredIntGlobals.size();
}

// A bool let starts at its value's truth and keeps the integer part of each
// later store (the interpreter's integer cell): it lives in a long long with
// no type entry, so stores convert as to i64.
void holdBoolLetsAsInts(const Node* program, AnalysisResult& analysis) {
  NameSet& lets = cemitState().boolLets;
  lets.clear();
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkLet) return true;
    const TypeExpr* t = n->declType().get();
    if (t && t->name == "bool" && t->params.empty() &&
        !analysis.nativeIntTypes.contains(n->declName())) {
      analysis.nativeIntLets.insert(n->declName());
      lets.insert(n->declName());
    }
    return true;
  });
}

}  // namespace ombrix
