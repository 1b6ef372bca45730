// The module: prelude, user functions, the main driver with its record
// loop, and the host's epilogue.
#include "codegen/ts/generate_ts.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

#include "codegen/common/held_texts.hpp"
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "codegen/ts/ts_walk.hpp"
#include "frontend/analysis/length_order.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/lambda_callers.hpp"

namespace ombrix {

namespace {

bool isParam(const Node* fn, const std::string& name) {
  if (!fn) return false;
  for (const std::string& p : fn->fnParams())
    if (p == name) return true;
  return false;
}

// Whether parameter i repeats the name of an earlier one: a name given twice
// binds the first argument, as in the interpreter, and the later slot is
// unnamed.
bool repeatsEarlierParam(const StrList& ps, size_t i) {
  return std::find(ps.begin(), ps.begin() + long(i), ps[i]) != ps.begin() + long(i);
}

std::string dottedPath(const StrList& path) {
  std::string s;
  for (const std::string& p : path) s += (s.empty() ? "" : ".") + p;
  return s;
}

// The support definitions the emitted statements call.
constexpr const char* kDriverSupport = R"TS(class __AwkExit {
  code: number | undefined;
  constructor(code: number | undefined) {
    this.code = code === undefined ? undefined : __awk_exit_bits(code);
  }
}
// The status's low eight bits of the number saturated into int64, as the
// interpreter takes them: 1e30 gives 255, NaN 0 (a bit operation would
// wrap the number modulo 2^32 first).
function __awk_exit_bits(x: number): number {
  if (x !== x || x <= -9223372036854775808) return 0;
  if (x >= 9223372036854775808) return 255;
  const b = Math.trunc(x) % 256;
  return b < 0 ? b + 256 : b;
}
class __AwkNext {}
class __AwkNextFile {}
function __awk_aset(a: RtAwkArray, k: string, v: AwkVal): AwkVal { a.set(k, v); return v; }
function __awk_setfield(i: number, v: AwkVal): AwkVal { RT_REC.setField(i, v); return v; }
function __awk_setnf(v: number): number { RT_REC.setNF(v); return v; }
function __awk_set0(s: string, bumpNR: boolean): number {
  RT_REC.setRecord(s);
  if (bumpNR) RT_REC.NR++;
  return 1;
}
rt_set_exit_test((e: unknown) => e instanceof __AwkExit);
rt_set_next_test((e: unknown) => e instanceof __AwkNext || e instanceof __AwkNextFile);
let __awk_in: AsyncIterator<string> | null = null;
async function __awk_getline_main(): Promise<[number, string]> {
  if (__awk_in === null) return [0, ""];
  let r = await __awk_in.next();
  if (r.done) {
    const more = rt_main_resumed();
    if (more === null) return [0, ""];
    __awk_in = more;
    r = await more.next();
    if (r.done) return [0, ""];
  }
  RT_REC.NR++;
  RT_REC.FNR++;
  return [1, r.value];
}
async function __awk_getline_record(): Promise<number> {
  const r = await __awk_getline_main();
  if (r[0] > 0) RT_REC.setRecord(r[1]);
  return r[0];
}
)TS";

// A failure's text goes out after what the program printed, or, for the
// errors the interpreter's run reports where it stops, before it.
constexpr const char* kNodeEpilogue = R"TS(ombrix_main(rt_host_stdin()).then(
  (status: number) => rt_exit(status & 255),
  (e: unknown) => {
    rt_report_failure(e);
    rt_exit(2);
  },
);
)TS";

// On the web a failure's text goes to the error output too, in the same
// place among the output, and the run still rejects with it. An exit the
// runtime asked for (rt_exit, which cannot end a page) is the status.
constexpr const char* kWebEpilogue =
    R"TS(/** Web entry point: run the program over a ReadableStream of stdin bytes. */
export function ombrix_run(stdin: ReadableStream<Uint8Array>): Promise<number> {
  rt_set_input(stdin);
  return ombrix_main(rt_host_stdin()).then(
    (status: number) => {
      rt_flush();
      return status & 255;
    },
    (e: unknown) => {
      if (e instanceof RtExit) {
        rt_flush();
        return e.code & 255;
      }
      rt_report_failure(e);
      rt_flush();
      throw e;
    },
  );
}
)TS";

// Whether the BEGIN actions store the declared global before any
// statement that could read it: one naming it, or calling code that might.
bool storedBeforeRead(const Node* program, const std::string& g) {
  auto touches = [&](const Node* s) {
    bool found = false;
    walkPreOrder(s, [&](const Node* n) {
      if ((n->kind() == nkVar && n->varName() == g) ||
          (n->kind() == nkCall && !n->callIsBuiltin()) || n->kind() == nkInvoke ||
          n->kind() == nkHatch)
        found = true;
      return !found;
    });
    return found;
  };
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkRule || !item->rulePattern() ||
        item->rulePattern()->kind() != nkPatBegin || !item->ruleAction())
      continue;
    const Node* act = item->ruleAction().get();
    if (act->kind() != nkBlock) return false;
    for (const NodeRef& st : act->blkStmts()) {
      const Node* e = st->kind() == nkExprStmt ? st->esExpr().get() : nullptr;
      if (e && e->kind() == nkAssign && e->asgnOp() == aoAssign && e->asgnDeclType() &&
          e->asgnTarget()->kind() == nkVar && e->asgnTarget()->varName() == g)
        return !touches(e->asgnValue().get());
      if (touches(st.get())) return false;
    }
  }
  return false;
}

// Whether a function's body may reach a variable that is not its own: it
// names a global or calls a function or a value.
bool seesOuterNames(const TsEmitter& em, const Node* fn) {
  const StrList& ps = fn->fnParams();
  bool found = false;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkInvoke || (n->kind() == nkCall && em.fnNames.count(n->callName())))
      found = true;
    if (n->kind() == nkVar && !n->varIsFuncRef() &&
        std::find(ps.begin(), ps.end(), n->varName()) == ps.end())
      found = true;
    return !found;
  });
  return found;
}

// What the type queries read besides the tables above: the enums whose
// values carry a struct, the variable keys of the arrays, and the globals
// that hold non-scalars.
void noteTypeFacts(TsEmitter& em) {
  for (const NodeRef& item : em.program->items())
    if (item->kind() == nkEnumDef && !item->enumMembers().empty() &&
        em.structs.count(item->enumMembers().front()))
      em.payloadEnums.insert(item->enumName());
  em.arrays = computeArrays(em);
  em.globalTys = computeAnyGlobals(em);
}

// recv, recv_timeout and Select wait for a channel or a task, await for
// what it is given.
bool isWaitingBuiltin(const Node* n) {
  return n->callIsBuiltin() && (n->callName() == "recv" || n->callName() == "recv_timeout" ||
                                n->callName() == "Select" || n->callName() == "await");
}

// The keys of the functions written async: those that may wait, and every
// function that calls one. Once a function value may wait (a lambda that
// waits, or a waiting function taken as a value), every call of a function
// value may, and the functions that make one join them.
void analyseYielders(TsEmitter& em) {
  std::vector<const Node*> fns, lambdas, refs;
  for (const NodeRef& item : em.program->items()) {
    if (item->kind() == nkFunctionDef) fns.push_back(item.get());
    walkPreOrder(item.get(), [&](const Node* x) {
      if (x->kind() == nkLambda) lambdas.push_back(x);
      if (x->kind() == nkVar && x->varIsFuncRef()) refs.push_back(x);
      return true;
    });
  }
  std::set<std::string>& yielders = em.yielders;
  // The coroutine analysis' verdicts seed the walk: a function it finds
  // may yield is written async whatever this emitter's own waits say.
  for (const Node* fn : fns)
    if (const bool* may = em.analysis.yieldInfo.fnMayYield.find(fn->fnName()); may && *may)
      yielders.insert(em.fnKey(fn));
  for (;;) {
    bool changed = false;
    for (const Node* fn : fns)
      if (!yielders.count(em.fnKey(fn)) &&
          (em.hasWaitPoint(fn) || em.callsYielder(fn, em.invokeYields))) {
        yielders.insert(em.fnKey(fn));
        changed = true;
      }
    if (!em.invokeYields) {
      for (const Node* r : refs) {
        // A function value is the last function of its name.
        const Node* def = em.calleeDef(r->varName(), nullptr);
        if (def && yielders.count(em.fnKey(def))) em.invokeYields = true;
      }
      for (const Node* l : lambdas)
        if (!em.invokeYields) em.invokeYields = em.lambdaMayYield(l);
      if (em.invokeYields) continue;
    }
    if (!changed) break;
  }
}

}  // namespace

bool TsEmitter::hasWaitPoint(const Node* n) const {
  bool found = false;
  walkPreOrder(n, [&](const Node* x) {
    if (found || x->kind() == nkLambda) return false;
    NodeKind k = x->kind();
    found =
        k == nkGetline || k == nkGetval || k == nkSelect ||
        (k == nkCall && !fnNames.count(x->callName()) &&
         (isWaitingBuiltin(x) || (threadJoins && x->callIsBuiltin() && x->callName() == "Close")));
    return !found;
  });
  return found;
}

bool TsEmitter::callsYielder(const Node* n, bool invokeMode) const {
  bool found = false;
  walkPreOrder(n, [&](const Node* x) {
    if (found || x->kind() == nkLambda) return false;
    if (x->kind() == nkCall) {
      const std::string& name = x->callName();
      if (fnNames.count(name))
        found = yielders.count(calleeKey(name, x)) != 0;
      else if (invokeMode && !structs.count(name) && !externs.count(name))
        found = !x->callIsBuiltin() || !fnArgBuiltin(x).empty();
    } else if (x->kind() == nkInvoke) {
      found = invokeMode;
    }
    return !found;
  });
  return found;
}

// Program facts gathered before any text is written.
void tsPrepass(TsEmitter& em) {
  // Per function key, its inout parameters that hold their own value.
  std::map<std::string, std::set<size_t>> valueInout;
  // A private function (its name starts with "_") that two or more files
  // define is one function per file, as the front end binds their calls.
  std::map<std::string, std::vector<std::string>> privFiles;
  for (const NodeRef& item : em.program->items())
    if (item->kind() == nkFunctionDef && !item->fnName().empty() && item->fnName()[0] == '_' &&
        !item->srcFile.empty() && !item->exported())
      privFiles[item->fnName()].push_back(item->srcFile);
  for (auto& [name, files] : privFiles)
    if (files.size() >= 2) em.privSrcs[name] = std::move(files);
  em.lambdaCallerBound = lambdaCallerBoundNames(em.program);
  std::set<std::string> structNames;
  for (const NodeRef& item : em.program->items())
    if (item->kind() == nkStructDef) structNames.insert(item->structName());
  // Every function's key first: a body may call one defined later. Two
  // definitions under one key would be one module-level name.
  for (const NodeRef& item : em.program->items())
    if (item->kind() == nkFunctionDef) {
      std::string key = em.fnKey(item.get());
      if (!em.fns.emplace(key, item.get()).second)
        em.tsErr("functions named '" + shownName(item->fnName()) +
                     "' in two source files have no TypeScript lowering",
                 item.get());
      em.fnNames.insert(item->fnName());
      em.lastKeys[item->fnName()] = key;
    }
  for (const NodeRef& item : em.program->items()) {
    if (item->kind() == nkFunctionDef) {
      // Values are copied on change, so copy passes as the default does;
      // inout hands the final value back to the caller's place. Alias and
      // borrow are the caller's variable itself, and so is an inout one in
      // a function that may see that variable by another name.
      const FuncInfo* fi = em.analysis.functions.find(item->fnName());
      const std::string key = em.fnKey(item.get());
      const StrList& ps = item->fnParams();
      const TypeList& types = item->fnParamTypes();
      std::set<std::string>& frozen = em.frozenParams[key];
      walkPreOrder(item->fnBody().get(), [&](const Node* n) {
        if (n->kind() == nkFreeze && n->freezeTarget()->kind() == nkVar &&
            isParam(item.get(), n->freezeTarget()->varName()))
          frozen.insert(n->freezeTarget()->varName());
        return true;
      });
      std::vector<std::string> refs(ps.size());
      bool anyRef = false;
      for (size_t i = 0; i < item->fnParamModes().size() && i < ps.size(); i++) {
        ParamMode m = item->fnParamModes()[i];
        if (m != pmInout && m != pmAlias && m != pmBorrow) continue;
        const VarInfo* vi = fi ? fi->locals.find(ps[i]) : nullptr;
        bool array = vi && vi->kind == vkArray;
        bool dup = repeatsEarlierParam(ps, i);
        // A collection type converts nothing a parameter is given or
        // stores, whatever its element types: it binds as an untyped one.
        bool typed = i < types.size() && types[i] && !isCollectionType(types[i]->name) &&
                     !em.fnTypeName(item.get(), types[i].get()).empty();
        if (array || dup) continue;
        // A typed one converts its value on entry: inout and borrow then
        // take the value (the front end gives an alias a collection type).
        // One a freeze names freezes the caller's slot, so it is a reference.
        if (m == pmInout && !frozen.count(ps[i]) && (typed || !seesOuterNames(em, item.get()))) {
          // It becomes one when some call gives it a variable whose slot
          // may be frozen (below): the store then fails there, naming it.
          if (!typed) valueInout[key].insert(i);
          continue;
        }
        if (m == pmBorrow && typed) continue;
        refs[i] = m == pmAlias ? "rt_alias" : "rt_ref";
        anyRef = true;
      }
      if (anyRef) em.refParams[key] = std::move(refs);
      // Declared parameter and return types convert what they are given.
      // A parameter's collection type, element types and all, stores what
      // it is given as it is.
      // A struct's parameter or result holds the struct it is given.
      auto scalarType = [&](const TypeExprRef& t, const char* what, bool elements) {
        static const std::set<std::string> kScalar = {
            "str", "float", "f64", "f32", "int",  "i64", "i8",    "i16", "i32",
            "u8",  "byte",  "u16", "u32", "bool", "any", "bytes", "u64", "uint"};
        if (t && !em.fnTypeName(item.get(), t.get()).empty() &&
            (isCollectionType(t->name)
                 ? !t->params.empty() && !elements
                 : !t->params.empty() || (!kScalar.count(t->name) && !structNames.count(t->name))))
          em.tsErr(std::string(what) + " of type " + t->name + " have no TypeScript lowering",
                   item.get());
      };
      for (const TypeExprRef& t : item->fnParamTypes()) scalarType(t, "parameters", true);
      scalarType(item->fnRetType(), "return values", false);
      // An operator's dispatch function: a struct operand calls it.
      for (const char* op :
           {"add", "sub", "mul", "div", "mod", "eq", "cmp", "neg", "lnot", "band", "bor"})
        if (item->fnName() == std::string("__trait_dispatch_") + op) em.operatorImpls = true;
    } else if (item->kind() == nkRule) {
      NodeKind pk = item->rulePattern() ? item->rulePattern()->kind() : nkPatAlways;
      if (pk == nkPatSignal)
        em.tsErr("signal handler rules have no TypeScript lowering", item.get());
      if (pk == nkPatHatch) em.tsErr("hatch rules have no TypeScript lowering", item.get());
    } else if (item->kind() == nkStructDef) {
      em.structs[item->structName()] = item.get();
      em.makesStructs = em.makesStructs || anyNode(em.program, [](const Node* n) {
                          return n->kind() == nkCall && n->callName() == "MakeStruct";
                        });
      std::string fields, finals, kinds;
      bool typed = false;
      const TypeList& types = item->structFieldTypes();
      for (size_t i = 0; i < item->structFields().size(); i++) {
        fields += (i ? ", " : "") + tsQuote(item->structFields()[i]);
        bool final = i < item->structFieldFinal().size() && item->structFieldFinal()[i];
        finals += std::string(i ? ", " : "") + (final ? "true" : "false");
        // What a store by field name (MakeStruct) or an operator converts
        // to: every integer width holds 64 bits, u64 and uint unsigned.
        std::string t =
            i < types.size() && types[i] && types[i]->params.empty() ? types[i]->name : "";
        std::string kind = t == "u64" || t == "uint"    ? "u64"
                           : isIntFieldType(t)          ? "int"
                           : t == "float" || t == "f64" ? "float"
                           : t == "str"                 ? "str"
                                                        : "";
        typed = typed || !kind.empty();
        kinds += (i ? ", " : "") + tsQuote(kind);
      }
      em.hoisted.push_back(
          "\x01"
          "const " +
          structTypeIdent(item->structName()) + ": RtStructType = new RtStructType(" +
          tsQuote(item->structName()) + ", [" + fields + "], [" + finals + "]" +
          (typed ? ", [" + kinds + "]" : std::string()) + ");");
    } else if (item->kind() == nkNamespaceActor) {
      for (const NodeRef& it : item->nsActorItems())
        if (it->kind() != nkRule)
          em.tsErr(std::string(nodeKindName(it->kind())) +
                       " in an actor namespace has no TypeScript lowering",
                   it.get());
      // A hatch of a name takes the first namespace of that name.
      em.actors.emplace(dottedPath(item->nsActorPath()), item.get());
    } else if (item->kind() == nkExternDef) {
      // A declaration alone writes nothing; a call of it is refused.
      em.externs.insert(item->extAwkName());
    } else if (item->kind() == nkTraitDef) {
      em.traits.insert(item->traitName());
    } else if (item->kind() == nkEnumDef) {
      // Declarations alone write nothing; a use of one is refused where it stands.
    } else if (item->kind() == nkExport) {
      // The front end has checked every use from outside against it.
    } else {
      em.tsErr(
          std::string(nodeKindName(item->kind())) + " at the top level has no TypeScript lowering",
          item.get());
    }
  }
  // Globals in order of first use.
  std::vector<std::pair<const Node*, const Node*>> refCalls;
  std::set<std::string> frozenDecls;
  for (const NodeRef& item : em.program->items()) {
    const Node* fn = item->kind() == nkFunctionDef ? item.get() : nullptr;
    auto note = [&](const std::string& name, bool array) {
      if (name.empty() || isParam(fn, name) || isSpecialVar(name)) return;
      if (!em.globals.count(name)) {
        em.globals.insert(name);
        em.hoisted.push_back(name);
      }
      // A subscripted name the analysis calls a scalar holds a collection.
      const VarInfo* vi = em.analysis.globals.find(name);
      if (vi ? vi->kind == vkArray : array) em.arrayGlobals.insert(name);
    };
    auto noteFrozen = [&](const std::string& name) {
      if (em.frozenGlobals.insert(name).second)
        em.hoisted.push_back("\x01let " + em.frozenFlag(name) + ": boolean = false;");
    };
    auto counterTarget = [&](const Node* t) {
      if (t && t->kind() == nkVar && (t->varName() == "NR" || t->varName() == "FNR"))
        em.assignsCounters = true;
    };
    walkPreOrder(item.get(), [&](const Node* n) {
      switch (n->kind()) {
        case nkFreeze:
          em.anyFreeze = true;
          if (const Node* t = n->freezeTarget().get();
              t && t->kind() == nkVar && !isParam(fn, t->varName()) && !isSpecialVar(t->varName()))
            noteFrozen(t->varName());
          break;
        case nkLet:
        case nkLocal:
          if (n->declFrozen()) {
            em.anyFreeze = true;
            frozenDecls.insert(n->declName());
          }
          break;
        case nkAssign:
          counterTarget(n->asgnTarget().get());
          if (const TypeExpr* t = n->asgnDeclType().get()) {
            const Node* target = n->asgnTarget().get();
            if (target->kind() != nkVar || isParam(fn, target->varName()) ||
                (!t->params.empty() && !isUncheckedType(t) && !isCollectionType(t->name)))
              em.tsErr("typed declarations of this form have no TypeScript lowering", n);
            std::string tyName = isUncheckedType(t) ? "any" : t->name;
            auto [it, fresh] = em.globalTypes.emplace(target->varName(), tyName);
            if (!fresh && it->second != tyName)
              em.tsErr("a global declared with two types has no TypeScript lowering", n);
          }
          break;
        case nkPreIncr:
        case nkPreDecr:
        case nkPostIncr:
        case nkPostDecr:
          counterTarget(n->incrTarget().get());
          break;
        case nkVar:
          if (!n->varIsFuncRef()) note(n->varName(), false);
          break;
        case nkIndex:
          note(n->idxArr(), true);
          break;
        case nkIn:
          note(n->inArr(), true);
          break;
        case nkDelete:
          note(n->delArr(), true);
          break;
        case nkForIn:
          if (n->fiVar() == "NR" || n->fiVar() == "FNR") em.assignsCounters = true;
          note(n->fiArr(), true);
          note(n->fiVar(), false);
          break;
        case nkCall:
          if (em.fnNames.count(n->callName())) {
            if (!n->callIsBuiltin()) refCalls.push_back({fn, n});
          } else if (isWaitingBuiltin(n)) {
            // A wait point (analyseYielders).
          } else if ((n->callName() == "sub" || n->callName() == "gsub") &&
                     n->callArgs().size() == 3) {
            counterTarget(n->callArgs()[2].get());
          } else if (n->callName() == "split" && n->callArgs().size() >= 2 &&
                     n->callArgs()[1]->kind() == nkVar) {
            note(n->callArgs()[1]->varName(), true);
          } else if (!n->callIsBuiltin() && !em.structs.count(n->callName()) &&
                     !em.externs.count(n->callName())) {
            // A name that is no function calls the value it holds.
            note(n->callName(), false);
          }
          break;
        case nkSelect:
          for (const SelectGuard& g : n->selGuards())
            if (!g.sgBind.empty()) note(g.sgBind, false);
          break;
        case nkHatch:
          if (n->hatchCarrier() == "coop") em.coop = true;
          if (n->hatchIsFn()) em.taskGlobals = true;
          if (n->hatchIsFn() && n->hatchCarrier() == "thread") em.threadJoins = true;
          break;
        case nkGetline:
          em.anyGetline = true;
          counterTarget(n->glTarget().get());
          break;
        case nkGetval:
          counterTarget(n->gvTarget().get());
          break;
        default:
          break;
      }
      return true;
    });
  }
  // A variable given to a reference parameter that a freeze names may have
  // its slot frozen there: it has a flag (a parameter given on, one of its
  // caller's too). A variable whose slot may be frozen, given to an inout
  // parameter, makes that a reference, so that a store to it fails where
  // it stands.
  struct BoundCall {
    const Node* caller;
    const Node* call;
    const Node* def;
    std::vector<int64_t> slots;
  };
  std::vector<BoundCall> bound;
  for (const auto& [fn, call] : refCalls) {
    const Node* d = em.calleeDef(call->callName(), call);
    if (!d) continue;
    ArgBinding b = bindNamedArgs(call->callArgNames(), call->callArgs().size(), d->fnParams());
    if (b.error.empty()) bound.push_back({fn, call, d, std::move(b.slots)});
  }
  auto mayBeFrozen = [&](const Node* fn, const std::string& name) {
    if (!isParam(fn, name)) return em.frozenGlobals.count(name) || frozenDecls.count(name);
    if (em.paramFrozen(em.fnKey(fn), name)) return true;
    const StrList& ps = fn->fnParams();
    for (size_t i = 0; i < ps.size(); i++)
      if (ps[i] == name && !em.refMaker(em.fnKey(fn), i).empty()) return true;
    return false;
  };
  // A declared integer (or bool) given to an inout parameter makes that a
  // reference too: each store through it is fitted to the integer at once,
  // where it is made (and a parameter passing it on lends the same).
  std::map<std::string, std::set<std::string>> intDecls;
  static const std::set<std::string> kLentWidths = {"int", "i64", "i8",  "i16",  "i32",
                                                    "u8",  "u16", "u32", "byte", "bool"};
  for (const NodeRef& item : em.program->items()) {
    const Node* fn = item->kind() == nkFunctionDef ? item.get() : nullptr;
    std::set<std::string>& names = intDecls[fn ? em.fnKey(fn) : ""];
    if (fn)
      for (size_t i = 0; i < fn->fnParams().size() && i < fn->fnParamTypes().size(); i++)
        if (const TypeExpr* t = fn->fnParamTypes()[i].get(); t && kLentWidths.count(t->name))
          names.insert(fn->fnParams()[i]);
    walkPreOrder(item.get(), [&](const Node* n) {
      if ((n->kind() == nkLet || n->kind() == nkLocal) && n->declType() &&
          kLentWidths.count(n->declType()->name))
        names.insert(n->declName());
      return true;
    });
  }
  auto lendsWidth = [&](const Node* fn, const std::string& name) {
    auto d = intDecls.find(fn ? em.fnKey(fn) : "");
    if (d != intDecls.end() && d->second.count(name)) return true;
    if (isParam(fn, name)) return false;
    auto g = em.globalTypes.find(name);
    return g != em.globalTypes.end() && kLentWidths.count(g->second) > 0;
  };
  bool anyLent = !em.globalTypes.empty();
  for (const auto& [key, names] : intDecls) anyLent = anyLent || !names.empty();
  for (bool changed = em.anyFreeze || anyLent; changed;) {
    changed = false;
    for (const BoundCall& c : bound) {
      const std::string callee = em.fnKey(c.def);
      const StrList& ps = c.def->fnParams();
      for (size_t i = 0; i < c.slots.size() && i < ps.size(); i++) {
        if (c.slots[i] < 0) continue;
        const Node* a = c.call->callArgs()[size_t(c.slots[i])].get();
        if (a->kind() != nkVar || a->varIsFuncRef() || isSpecialVar(a->varName())) continue;
        if (em.refMaker(callee, i).empty()) {
          auto v = valueInout.find(callee);
          if (v == valueInout.end() || !v->second.count(i) ||
              !(mayBeFrozen(c.caller, a->varName()) || lendsWidth(c.caller, a->varName())))
            continue;
          std::vector<std::string>& refs = em.refParams[callee];
          refs.resize(ps.size());
          refs[i] = "rt_ref";
          changed = true;
        }
        if (!em.paramFrozen(callee, ps[i])) continue;
        if (isParam(c.caller, a->varName()))
          changed |= em.frozenParams[em.fnKey(c.caller)].insert(a->varName()).second;
        else if (em.frozenGlobals.insert(a->varName()).second)
          em.hoisted.push_back("\x01let " + em.frozenFlag(a->varName()) + ": boolean = false;");
      }
    }
  }
  // A hatched task reads its globals before any store.
  for (const auto& [name, type] : em.globalTypes)
    if ((type == "int" || type == "i64") && (em.taskGlobals || !storedBeforeRead(em.program, name)))
      em.unsetInts.insert(name);
  analyseYielders(em);
  noteTypeFacts(em);
  inferSignatures(em);
}

namespace {

// A typed global is unset until its declaration's store runs; a declared
// int stored before any read starts as the bigint zero its reads expect.
std::string globalZero(const TsEmitter& em, const std::string& name) {
  auto t = em.globalTypes.find(name);
  if (t != em.globalTypes.end() && (t->second == "int" || t->second == "i64") &&
      !em.unsetInts.count(name))
    return "0n";
  return "undefined";
}

std::string indentLines(const std::string& text, const std::string& by);

// The first self call statement in tail position outside a lambda.
const Node* selfCallStmtOf(const Node* fn) {
  const Node* found = nullptr;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    if (isSelfCallStmt(fn, n)) found = n;
    return !found;
  });
  return found;
}

// A self call statement loops where no return gives a value: its dropped
// result is then the one of falling off the end whatever the later turns do.
bool selfCallStmtLoops(const Node* fn) {
  if (!selfCallStmtOf(fn)) return false;
  bool valued = false;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    valued = valued || (n->kind() == nkReturn && n->retVal());
    return !valued;
  });
  return !valued;
}

// Whether the function's self tail calls can loop: it has one, outside a
// lambda, and no inout parameter or parameter named twice.
bool loopsSelfTailCalls(const TsEmitter& em, const Node* fn) {
  if (!em.inoutOf(em.fnKey(fn)).empty() || em.refParams.count(em.fnKey(fn)) ||
      em.structs.count(fn->fnName()))
    return false;
  const StrList& ps = fn->fnParams();
  for (size_t i = 0; i < ps.size(); i++)
    if (std::find(ps.begin() + long(i) + 1, ps.end(), ps[i]) != ps.end()) return false;
  bool found = false;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    if (n->kind() == nkReturn && isSelfCall(fn, n->retVal().get())) found = true;
    return !found;
  });
  return found || selfCallStmtLoops(fn);
}

std::string emitTsFunction(TsEmitter& em, const Node* fn) {
  em.curFn = fn;
  em.indent = 1;
  const bool isAsync = em.yielders.count(em.fnKey(fn)) != 0;
  enterOwner(em, isAsync, "function " + fn->fnName());
  std::string body;
  std::string params;
  std::string arrays;
  const auto& plist = fn->fnParams();
  const TypeList& types = fn->fnParamTypes();
  auto sig = em.infos.find(em.fnKey(fn));
  bool arrayParam = false;
  // The type of the value each parameter hands back when it is inout.
  std::vector<std::string> outTypes(plist.size(), "AwkVal");
  for (size_t k = 0; k < plist.size(); k++) {
    const std::string& p = plist[k];
    if (!params.empty()) params += ", ";
    // Every parameter has a default, so a call may leave any out.
    if (repeatsEarlierParam(plist, k)) {
      params += "__dup" + std::to_string(k) + ": any = undefined";
      continue;
    }
    std::string id = "l_" + tsSafeIdent(p);
    if (em.arrays.count(em.fnKey(fn) + "\t" + p)) {
      params += id + ": RtAwkArray = new RtAwkArray()";
      arrayParam = true;
      outTypes[k] = "undefined";
    } else if (!em.refMaker(em.fnKey(fn), k).empty()) {
      // A left-out one is a variable of its own.
      params += id + ": RtRef = rt_cell(undefined)";
    } else if (std::string nt = em.numParamType(fn, k); !nt.empty()) {
      // Its callers convert what they give; one left out is zero.
      const TsTy ty = nt == "bigint" ? tyBig : tyNum;
      params += id + ": " + nt + " = " + tsZeroValue(ty, nt);
      outTypes[k] = nt;
    } else if (k < types.size() && types[k]) {
      // A declared type is taken on entry below, from the value as given;
      // a Dict, List or Set left out that the body uses as a collection an
      // empty Dict.
      params += id + ": AwkVal = " +
                (em.leftOutColls.bindsEmptyDict(fn, k, em.analysis) ? "rt_dict([])" : "undefined");
    } else {
      std::string ts = "AwkVal";
      TsTy ty = tyVal;
      if (sig != em.infos.end() && k < sig->second.paramTs.size())
        ts = sig->second.paramTs[k], ty = sig->second.paramTys[k];
      if (ty != tyVal && ty != tyAny) ts = "AwkVal", ty = tyVal;
      params += id + ": " + ts + " = " + tsZeroValue(ty, ts);
      outTypes[k] = ts;
    }
  }
  for (size_t i = 0; i < types.size() && i < plist.size(); i++) {
    std::string t = em.fnTypeName(fn, types[i].get());
    // A str parameter holds its argument as given, and one left out is
    // unset: it equals both "" and 0.
    // One the body uses as an array is an array whatever its type says.
    if (t.empty() || t == "str" || repeatsEarlierParam(plist, i) ||
        !em.numParamType(fn, i).empty() || em.arrays.count(em.fnKey(fn) + "\t" + plist[i]))
      continue;
    std::string id = "l_" + tsSafeIdent(fn->fnParams()[i]);
    // An int parameter takes what the conversion instruction gives: a value
    // past the 64-bit range becomes the lowest integer.
    // A narrow one wraps the argument's integer part around its range.
    const NarrowRange* w = narrowRange(t);
    std::string c =
        t == "int" || t == "i64"                ? "rt_i64_param(" + id + ")"
        : t == "bool" && em.dialect == dlDorrik ? "(rt_bool(" + id + ") ? 1n : 0n)"
        : w ? std::string("rt_wrap_width(rt_num(") + id + "), " + w->lo + ", " + w->hi + ")"
            : em.coerce(t, {id, tyVal}, fn);
    arrays += "  " + id + " = " + c + ";\n";
  }
  // The result type: void when no return gives a value; with inout
  // parameters the tuple of the result and their final values.
  const std::vector<size_t>& inoutPs = em.inoutOf(em.fnKey(fn));
  const bool inout = !inoutPs.empty();
  const bool isVoid = em.returnsVoid(fn);
  std::string ret = "AwkVal";
  const std::string typedRet = em.typedResult(fn);
  if (isVoid)
    ret = inout ? "undefined" : "void";
  else if (!typedRet.empty())
    ret = typedRet;
  else if (sig != em.infos.end() && sig->second.retTs == "any" && !fn->fnRetType())
    ret = "any";
  em.inoutTupleType.clear();
  if (inout) {
    for (size_t i : inoutPs) ret += ", " + (i < outTypes.size() ? outTypes[i] : "AwkVal");
    ret = "[" + ret + "]";
    em.inoutTupleType = ret;
  }
  // An undeclared result the signature types as a number or a string is
  // typed so when every return gives one and the body ends in a return.
  em.inferredRet = tyVal;
  em.inferredRetMissed = false;
  if (ret == "AwkVal" && !inout && !fn->fnRetType() && sig != em.infos.end() &&
      (sig->second.retTy == tyNum || sig->second.retTy == tyStr)) {
    const Node* b = fn->fnBody().get();
    if (b && b->kind() == nkBlock && !b->blkStmts().empty() && b->blkStmts().back() &&
        b->blkStmts().back()->kind() == nkReturn)
      em.inferredRet = sig->second.retTy;
  }
  // A parameter a freeze names has its slot's flag, unset on every call.
  for (const std::string& p : plist)
    if (std::string f = em.frozenParamFlag(p); !f.empty())
      arrays += "  let " + f + ": boolean = false;\n";
  // Self tail calls rebind the parameters and go round again, so that a
  // deep one keeps one frame, as in the interpreter.
  em.tailLoop = !arrayParam && loopsSelfTailCalls(em, fn);
  em.stmtTailLoop = em.tailLoop && selfCallStmtLoops(fn);
  // Any other self call statement in tail position is a plain call: a deep
  // one takes a frame per call, as calls among several functions do.
  if (const Node* b = fn->fnBody().get()) {
    em.indent = em.tailLoop ? 1 : 0;
    em.emitTsBody(b, body);
  }
  const TypeExpr* rt = fn->fnRetType().get();
  std::string fallOff = em.bareResult(em.fnTypeName(fn, rt));
  if (inout) {
    // The tuple as a return statement writes it, without its parentheses.
    fallOff = em.withInout(fallOff);
    fallOff = fallOff.substr(1, fallOff.size() - 2);
  }
  // A float result typed a number ends in its return: the unset value of
  // falling off is never reached; so does an undeclared one typed so.
  bool fallsOff = typedRet != "number" || narrowRange(em.fnTypeName(fn, rt));
  if (em.inferredRet != tyVal && !em.inferredRetMissed) {
    ret = tsTyName(em.inferredRet);
    fallsOff = false;
    em.inferredResults[em.fnKey(fn)] = em.inferredRet;
  }
  em.inferredRet = tyVal;
  const TsOwner owner = popTsOwner(em);
  std::string head = std::string(isAsync ? "async " : "") + "function " + em.tsFnName(fn) + "(" +
                     params + "): " + (isAsync ? "Promise<" + ret + ">" : ret) + " {\n";
  std::string out;
  if (em.tailLoop)
    out = head + emitTsHoistedLets(owner, "  ") + "  __tail: for (;;) {\n" +
          indentLines(arrays, "  ") + body +
          (fallsOff ? "    return " + fallOff + ";\n" : std::string()) + "  }\n}\n";
  else
    out = head + arrays + emitTsHoistedLets(owner, "  ") + body +
          (fallsOff ? "  return " + fallOff + ";\n" : std::string()) + "}\n";
  em.curFn = nullptr;
  em.inoutTupleType.clear();
  em.tailLoop = false;
  em.stmtTailLoop = false;
  return out;
}

std::string emitTsPatternCond(TsEmitter& em, const Node* e) {
  if (e->kind() == nkNumber) return e->numVal() != 0 ? "true" : "false";
  if (e->kind() == nkString) return e->strVal().empty() ? "false" : "true";
  return em.cond(e);
}

std::string emitTsMainRule(TsEmitter& em, const Node* rule) {
  std::string I = em.tsIndent();
  std::string out;
  const Node* pat = rule->rulePattern().get();
  const Node* action = rule->ruleAction().get();
  std::string body;
  auto lowerBody = [&](int extra) {
    em.indent += extra;
    if (action) {
      em.emitTsBody(action, body);
    } else {
      body += em.tsIndent() + "  rt_out(RT_REC.get0() + RT.ORS);\n";
    }
    em.indent -= extra;
  };
  NodeKind pk = pat ? pat->kind() : nkPatAlways;
  if (pk == nkPatAlways) {
    lowerBody(0);
    return I + "{\n" + body + I + "}\n";
  }
  if (pk == nkPatExpr) {
    std::string c = emitTsPatternCond(em, pat->peExpr().get());
    lowerBody(0);
    return I + "if (" + c + ") {\n" + body + I + "}\n";
  }
  // A range: open from the first record matching FROM through the first
  // record matching TO, that one included.
  std::string flag = "__awk_range" + std::to_string(++em.counter);
  em.hoisted.push_back("\x01let " + flag + ": boolean = false;");
  std::string from = emitTsPatternCond(em, pat->prFrom().get());
  std::string to = emitTsPatternCond(em, pat->prTo().get());
  std::string in = "__inr" + std::to_string(++em.counter);
  std::string In = I + "  ";
  lowerBody(1);
  out += I + "{\n";
  out += In + "let " + in + ": boolean = false;\n";
  out += In + "if (!" + flag + " && " + from + ") " + flag + " = true;\n";
  out += In + "if (" + flag + ") {\n";
  out += In + "  " + in + " = true;\n";
  out += In + "  if (" + to + ") " + flag + " = false;\n";
  out += In + "}\n";
  out += In + "if (" + in + ") {\n" + body + In + "}\n";
  out += I + "}\n";
  return out;
}

// The actions of the BEGIN or END rules (kind), each a block, in program order.
std::string emitTsRulesOfKind(TsEmitter& em, NodeKind kind) {
  std::string text;
  for (const NodeRef& item : em.program->items()) {
    if (item->kind() != nkRule || !item->rulePattern() || item->rulePattern()->kind() != kind)
      continue;
    if (!item->ruleAction()) continue;
    text += em.tsIndent() + "{\n";
    em.curRule = item.get();
    em.emitTsBody(item->ruleAction().get(), text);
    em.curRule = nullptr;
    text += em.tsIndent() + "}\n";
  }
  return text;
}

// The labelled loop over the input records with every main rule inside:
// next continues it, nextfile goes on with the next file.
std::string emitTsRecordLoop(TsEmitter& em) {
  const std::string I = em.tsIndent();
  std::string loop;
  loop += I + "__awk_rec: while (true) {\n";
  loop += I + "  const __awk_r = " + em.awaited("__awk_src.next()", true) + ";\n";
  loop += I + "  if (__awk_r.done) break;\n";
  loop += I + "  rt_split_record(__awk_r.value);\n";
  loop += I + "  try {\n";
  em.indent += 2;
  em.inMain = true;
  for (const NodeRef& item : em.program->items()) {
    if (item->kind() != nkRule) continue;
    NodeKind pk = item->rulePattern() ? item->rulePattern()->kind() : nkPatAlways;
    if (pk == nkPatAlways || pk == nkPatExpr || pk == nkPatRange)
      loop += emitTsMainRule(em, item.get());
  }
  em.inMain = false;
  em.indent -= 2;
  loop += I + "  } catch (__e) {\n";
  loop += I + "    if (__e instanceof __AwkNextFile) {\n";
  loop += I + "      rt_next_file();\n";
  loop += I + "      continue;\n";
  loop += I + "    }\n";
  loop += I + "    if (!(__e instanceof __AwkNext)) throw __e;\n";
  loop += I + "  }\n";
  loop += I + "}\n";
  return loop;
}

std::string indentLines(const std::string& text, const std::string& by) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out += by;
    out.append(text, start, end - start);
    start = end;
  }
  return out;
}

// The catch after BEGIN with the record loop, and after END: exit sets the
// status. With leaves, a next or nextfile that escaped BEGIN or END ends
// the run there, with the status so far: END does not run after it.
std::string emitTsExitCatch(const std::string& I, bool leaves) {
  std::string out = I + "} catch (__e) {\n";
  std::string chain = I + "  ";
  if (leaves) {
    out += chain +
           "if (__e instanceof __AwkNext || __e instanceof __AwkNextFile) __awk_no_end = true;\n";
    chain += "else ";
  }
  out += chain + "if (!(__e instanceof __AwkExit)) throw __e;\n";
  out += chain + "if (__e.code !== undefined) __awk_status = __e.code;\n";
  return out + I + "}\n";
}

// Whether a next or nextfile may throw out of BEGIN or END: one written
// there, or in a function or lambda that they may call.
bool mayLeaveByNext(const Node* program) {
  bool found = false;
  for (const NodeRef& item : program->items()) {
    const Node* pat = item->kind() == nkRule ? item->rulePattern().get() : nullptr;
    if (item->kind() == nkRule && (!pat || pat->kind() == nkPatAlways || pat->kind() == nkPatExpr ||
                                   pat->kind() == nkPatRange)) {
      // A main rule's own next jumps; only a lambda in it may throw.
      walkPreOrder(item.get(), [&](const Node* n) {
        if (n->kind() == nkLambda)
          walkPreOrder(n, [&](const Node* x) {
            found = found || x->kind() == nkNext || x->kind() == nkNextfile;
            return !found;
          });
        return !found && n->kind() != nkLambda;
      });
      continue;
    }
    walkPreOrder(item.get(), [&](const Node* n) {
      found = found || n->kind() == nkNext || n->kind() == nkNextfile;
      return !found;
    });
    if (found) break;
  }
  return found;
}

// An actor namespace becomes a factory of its three parts, each a
// synchronous function: its HATCH and BEGIN code, one record (false once
// it ran exit), its END code. Its globals are the factory's locals, so each
// hatch of it starts from its own. (The namespace's BEGIN and END, which
// stand at the top level, run in the program too.)
std::string emitActor(TsEmitter& em, const std::string& path, const Node* actor) {
  std::vector<const Node*> begins, records, ends;
  // The namespace's own BEGIN or END rules, which stand at the top level.
  auto topLevel = [&](NodeKind pattern, std::vector<const Node*>& into) {
    for (const NodeRef& item : em.program->items())
      if (item->kind() == nkRule && item->rulePattern() && item->rulePattern()->kind() == pattern &&
          !item->ruleNsOrigin().empty() && dottedPath(item->ruleNsOrigin()) == path)
        into.push_back(item.get());
  };
  topLevel(nkPatBegin, begins);
  for (const NodeRef& it : actor->nsActorItems()) {
    NodeKind pk = it->rulePattern() ? it->rulePattern()->kind() : nkPatAlways;
    if (pk == nkPatHatch || pk == nkPatBegin)
      begins.push_back(it.get());
    else if (pk == nkPatEnd)
      ends.push_back(it.get());
    else if (pk == nkPatAlways || pk == nkPatExpr || pk == nkPatRange)
      records.push_back(it.get());
    else
      em.tsErr("this rule in an actor namespace has no TypeScript lowering", it.get());
  }
  topLevel(nkPatEnd, ends);
  // Its globals: every plain name its code uses.
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::vector<const Node*> all = begins;
  all.insert(all.end(), records.begin(), records.end());
  all.insert(all.end(), ends.begin(), ends.end());
  for (const Node* rule : all)
    walkPreOrder(rule, [&](const Node* n) {
      if (n->kind() == nkIndex || n->kind() == nkIn || n->kind() == nkDelete ||
          n->kind() == nkForIn)
        em.tsErr("arrays in an actor namespace have no TypeScript lowering", n);
      if (n->kind() == nkVar && !n->varIsFuncRef() && !isSpecialVar(n->varName()) &&
          seen.insert(n->varName()).second)
        names.push_back(n->varName());
      return true;
    });
  std::string id = std::to_string(++em.counter);
  std::string out = "function " + TsEmitter::actorFactory(path) + "(): RtActorParts {\n";
  enterOwner(em, false, "actor " + path);
  for (const std::string& name : names) {
    TsLocal l;
    l.id = "__a" + id + "_" + tsSafeIdent(name);
    innermostScope(em)[name] = l;
    out += "  let " + l.id + ": AwkVal = undefined;\n";
  }
  em.syncCode = true;
  size_t hoistedFrom = em.hoisted.size();
  std::string parts;
  auto bodies = [&](const std::vector<const Node*>& rules) {
    std::string text;
    em.indent = 3;
    for (const Node* r : rules) {
      if (!r->ruleAction()) continue;
      text += em.tsIndent() + "{\n";
      em.emitTsBody(r->ruleAction().get(), text);
      text += em.tsIndent() + "}\n";
    }
    return text;
  };
  std::string exitOnly =
      "    } catch (__e) {\n      if (!(__e instanceof __AwkExit)) throw __e;\n    }\n  };\n";
  parts += "  const __awk_begin = (): void => {\n    try {\n" + bodies(begins) + exitOnly;
  em.indent = 3;
  em.inMain = true;
  std::string rules;
  for (const Node* r : records) rules += emitTsMainRule(em, r);
  em.inMain = false;
  parts += "  const __awk_record = (): boolean => {\n    try {\n";
  parts += "      __awk_rec: for (let __once = 0; __once < 1; __once++) {\n" + rules + "      }\n";
  parts += "    } catch (__e) {\n      if (__e instanceof __AwkExit) return false;\n";
  parts += "      if (!(__e instanceof __AwkNext) && !(__e instanceof __AwkNextFile)) throw __e;\n";
  parts += "    }\n    return true;\n  };\n";
  parts += "  const __awk_end = (): void => {\n    try {\n" + bodies(ends) + exitOnly;
  em.syncCode = false;
  const TsOwner owner = popTsOwner(em);
  // Range flags and statics belong to each hatch of the actor as well.
  auto own =
      std::stable_partition(em.hoisted.begin() + ptrdiff_t(hoistedFrom), em.hoisted.end(),
                            [](const std::string& h) { return h.empty() || h[0] != '\x01'; });
  for (auto it = own; it != em.hoisted.end(); ++it) out += "  " + it->substr(1) + "\n";
  em.hoisted.erase(own, em.hoisted.end());
  out += emitTsHoistedLets(owner, "  ") + parts;
  out += "  return { begin: __awk_begin, record: __awk_record, end: __awk_end };\n}\n";
  return out;
}

// The globals of a program that hatches: a context per task, the run's own
// first. A hatched call starts on fresh ones (__awk_fresh), and code that
// awaited makes its own current again (__awk_g_at): other tasks ran meanwhile.
// A context also says whether its task runs on a thread worker (an inline
// task runs where it was hatched: null).
// The special variables and the record live in RT and RT_REC, which every
// lowered expression reads directly: a switch of context keeps the outgoing
// task's copy in its context and loads the incoming one's, so a task sees
// only its own. A fresh task starts from the values a run starts with,
// before its options and operands.
std::string taskGlobalsDecl(const std::string& fields) {
  return "class __AwkGlobals {\n" + fields +
         "  __rt: typeof RT | null = null;\n"
         "  __rec: RtRecord | null = null;\n"
         "  __thread: boolean = false;\n"
         "}\n"
         "let __awk_g: __AwkGlobals = new __AwkGlobals();\n"
         "function __awk_use(g: __AwkGlobals): void {\n"
         "  if (g === __awk_g) return;\n"
         "  __awk_g.__rt = Object.assign({}, RT);\n"
         "  __awk_g.__rec = Object.assign(Object.create(RtRecord.prototype), RT_REC);\n"
         "  Object.assign(RT, g.__rt ?? rt_fresh_specials());\n"
         "  Object.assign(RT_REC, g.__rec ?? new RtRecord());\n"
         "  g.__rt = null;\n"
         "  g.__rec = null;\n"
         "  __awk_g = g;\n"
         "  rt_set_thread_ctx(g.__thread);\n"
         "}\n"
         "function __awk_g_at<T>(g: __AwkGlobals, v: T): T {\n"
         "  __awk_use(g);\n"
         "  return v;\n"
         "}\n"
         "function __awk_fresh<T>(f: () => T, thread: boolean | null): T {\n"
         "  const outer = __awk_g;\n"
         "  const g = new __AwkGlobals();\n"
         "  g.__thread = thread ?? outer.__thread;\n"
         "  __awk_use(g);\n"
         "  try {\n"
         "    return f();\n"
         "  } finally {\n"
         "    __awk_use(outer);\n"
         "  }\n"
         "}\n";
}

// A raw hoisted line that, with task globals, is a field of each task's
// context: a global's freeze flag (`let FLAG: boolean = false;`, its name
// written before or after the pre-pass met a hatch); else "".
std::string taskFieldOf(std::string_view line) {
  if (!line.starts_with("let ")) return "";
  line.remove_prefix(4);
  if (line.starts_with("__awk_g.")) line.remove_prefix(8);
  if (!line.starts_with("__frozen_")) return "";
  return std::string(line);
}

// The declared integer types narrower than 64 bits, whose globals an
// assignment operand fits to their range.
const std::set<std::string> kOperandNarrowTypes = {"i8", "u8", "byte", "i16", "u16", "i32", "u32"};

// What an assignment operand or -v stores into the scalar global name: a
// declared int takes the text's digits, else its number saturated; a
// narrower integer its number, the overflow error past its range; any other
// global the text as given.
std::string operandStore(const TsEmitter& em, const std::string& name, const std::string& text) {
  auto t = em.globalTypes.find(name);
  if (t == em.globalTypes.end()) return text;
  if (t->second == "int" || t->second == "i64") return "rt_i64_exact(" + text + ")";
  if (kOperandNarrowTypes.count(t->second)) return em.coerce(t->second, {text, tyVal}, nullptr);
  return text;
}

std::string emitTsMainDriver(TsEmitter& em, const std::string& fs,
                             const std::vector<std::pair<std::string, std::string>>& assigns) {
  std::string out = "// ---- ombrix --emit-ts main driver (target: " + em.host + ") ----\n";
  out += kDriverSupport;
  enterOwner(em, true, "the main driver");
  bool hasMain = false, hasEnd = false;
  for (const NodeRef& item : em.program->items()) {
    if (item->kind() != nkRule) continue;
    NodeKind pk = item->rulePattern() ? item->rulePattern()->kind() : nkPatAlways;
    if (pk == nkPatAlways || pk == nkPatExpr || pk == nkPatRange) hasMain = true;
    if (pk == nkPatEnd) hasEnd = true;
  }
  std::string settings;
  // The POSIX dialects refuse a multi-character RS at the first record read
  // under it, as the interpreter does.
  if (isPosixDialect(em.dialect)) settings += "  rt_set_strict_single_char_rs(true);\n";
  if (em.dialect == dlPosix2024) settings += "  rt_set_strict_paragraph_split(true);\n";
  if (!fs.empty())
    settings += em.heldTexts.count("FS") ? "  rt_hold(\"FS\", " + tsQuote(fs) + ");\n"
                                         : "  RT.FS = " + tsQuote(fs) + ";\n";
  for (const auto& [name, value] : assigns) {
    if (name == "FS" || name == "RS" || name == "OFS" || name == "ORS" || name == "OFMT" ||
        name == "SUBSEP" || name == "CONVFMT") {
      // Input text, which compares as a number where it looks like one.
      settings += em.heldTexts.count(name)
                      ? "  rt_hold(" + tsQuote(name) + ", rt_strnum(" + tsQuote(value) + "));\n"
                      : "  RT." + name + " = " + tsQuote(value) + ";\n";
    } else if (name == "FILENAME") {
      settings += em.heldTexts.count(name)
                      ? "  rt_hold(\"FILENAME\", rt_strnum(" + tsQuote(value) + "));\n"
                      : "  RT_REC.FILENAME = " + tsQuote(value) + ";\n";
    } else if (name == "NR" || name == "FNR") {
      settings += std::string("  RT_REC.setCounter(") + (name == "FNR" ? "true" : "false") +
                  ", rt_strnum(" + tsQuote(value) + "));\n";
    } else if (name == "ENVIRON" || name == "ARGV") {
      settings += "  rt_array_name_assign(" + tsQuote(name) + ");\n";
    } else if (isSpecialVar(name)) {
      em.tsErr("-v " + name + " has no TypeScript lowering", nullptr);
    } else if (isArrayGlobal(em, name)) {
      // The name is a scalar from now on: its array uses fail.
      settings += "  " + em.globalIdent(name) + " = rt_operand_array(" + em.globalIdent(name) +
                  ", " + tsQuote(name) + ", rt_strnum(" + tsQuote(value) + "));\n";
    } else if (em.fnNames.count(name)) {
      // The interpreter keeps the function and drops the value unsaid.
      continue;
    } else {
      if (!em.globals.count(name)) {
        em.globals.insert(name);
        em.hoisted.push_back(name);
      }
      settings += "  " + em.globalIdent(name) + " = " +
                  operandStore(em, name, "rt_strnum(" + tsQuote(value) + ")") + ";\n";
    }
  }
  em.indent = 2;
  std::string begin = emitTsRulesOfKind(em, nkPatBegin);
  std::string loop = hasMain || hasEnd ? emitTsRecordLoop(em) : std::string();
  em.inEnd = true;
  std::string end = emitTsRulesOfKind(em, nkPatEnd);
  em.inEnd = false;
  // Assignment operands (name=value among the files) store into the
  // program's scalar globals and the special variables it may set.
  std::string operandCases;
  for (const char* special : {"FS", "RS", "OFS", "ORS", "OFMT", "SUBSEP", "CONVFMT"})
    operandCases +=
        "      case \"" + std::string(special) + "\": " +
        (em.heldTexts.count(special) ? "rt_hold(\"" + std::string(special) + "\", rt_strnum(value))"
                                     : "RT." + std::string(special) + " = value") +
        "; break;\n";
  operandCases += em.heldTexts.count("FILENAME")
                      ? "      case \"FILENAME\": rt_hold(\"FILENAME\", rt_strnum(value)); break;\n"
                      : "      case \"FILENAME\": RT_REC.FILENAME = value; break;\n";
  operandCases += "      case \"ENVIRON\": case \"ARGV\": rt_array_name_assign(name); break;\n";
  // The record counters count on from the value given.
  operandCases +=
      "      case \"NR\": RT_REC.setCounter(false, rt_strnum(value)); break;\n"
      "      case \"FNR\": RT_REC.setCounter(true, rt_strnum(value)); break;\n";
  for (const std::string& h : em.hoisted) {
    // The front end's own loop and case temporaries are no program names.
    if (h.empty() || h[0] == '\x01' || h.starts_with("__ombrix_") || !em.globals.count(h) ||
        em.fnNames.count(h) || isSpecialVar(h))
      continue;
    const std::string g = em.globalIdent(h);
    const std::string store =
        isArrayGlobal(em, h) ? "rt_operand_array(" + g + ", " + tsQuote(h) + ", rt_strnum(value))"
                             : operandStore(em, h, "rt_strnum(value)");
    operandCases += "      case " + tsQuote(h) + ": " + g + " = " + store + "; break;\n";
  }
  settings +=
      "  rt_set_operand_assign((name: string, value: string): void => {\n    switch (name) {\n" +
      operandCases + "    }\n  });\n";
  const TsOwner owner = popTsOwner(em);
  std::string fields;
  for (const std::string& h : em.hoisted) {
    if (!h.empty() && h[0] == '\x01') {
      std::string field = em.taskGlobals ? taskFieldOf(std::string_view(h).substr(1)) : "";
      if (field.empty())
        out += h.substr(1) + "\n";
      else
        fields += "  " + field + "\n";
      continue;
    }
    std::string decl = isArrayGlobal(em, h) ? ": RtAwkArray = new RtAwkArray();\n"
                                            : ": AwkVal = " + globalZero(em, h) + ";\n";
    if (em.taskGlobals)
      fields += "  " + em.globalIdent(h).substr(std::string_view("__awk_g.").size()) + decl;
    else
      out += "let " + em.globalIdent(h) + decl;
  }
  if (em.taskGlobals) out += taskGlobalsDecl(fields);
  out +=
      "export async function ombrix_main(stdin: AsyncIterable<string | Uint8Array>): "
      "Promise<number> {\n";
  out += "  let __awk_status: number = 0;\n";
  out += settings;
  out += emitTsHoistedLets(owner, "  ");
  out +=
      "  const __awk_src: AsyncIterator<string> = "
      "rt_main_records(stdin)[Symbol.asyncIterator]();\n";
  out += "  __awk_in = __awk_src;\n";
  const bool leaves = mayLeaveByNext(em.program);
  if (leaves) out += "  let __awk_no_end: boolean = false;\n";
  std::string run = "  try {\n" + begin + loop + emitTsExitCatch("  ", leaves);
  if (!end.empty()) {
    std::string endTry = "  try {\n" + end + emitTsExitCatch("  ", leaves);
    run += leaves ? "  if (!__awk_no_end) {\n" + indentLines(endTry, "  ") + "  }\n" : endTry;
  }
  if (em.coop) {
    // The run's code is the first coroutine; the others run to their ends
    // after it, also when it failed, and only then does the failure go on.
    out += "  rt_coop_start();\n";
    out += "  let __awk_failure: unknown = undefined;\n";
    out += "  let __awk_failed: boolean = false;\n";
    out += "  try {\n";
    out += indentLines(run, "  ");
    out += "  } catch (__e) {\n";
    out += "    __awk_failed = true;\n";
    out += "    __awk_failure = __e;\n";
    out += "  }\n";
    out += "  __awk_status = " +
           em.awaited("rt_coop_finish(__awk_status, !__awk_failed, __awk_failure)", true) + ";\n";
    out += "  if (__awk_failed) throw __awk_failure;\n";
  } else {
    out += run;
  }
  if (em.channels) out += "  __awk_status = rt_recv_deadlock_end(__awk_status);\n";
  // The workers still waiting are joined; thread tasks whose results were
  // never taken end the run with the interpreter's deadlock report.
  if (em.hatches)
    out += "  __awk_status = " + em.awaited("rt_tasks_settled(__awk_status)", true) + ";\n";
  out += "  return __awk_status;\n}\n";
  if (em.host == "web")
    out += kWebEpilogue;
  else
    out += kNodeEpilogue;
  return out;
}

// The globals the interpreter holds as native doubles: those the value
// analyses publish as floats and judge eligible, while integer inference
// is on. Integer arithmetic stored into one is the double it computes.
void noteFloatGlobals(TsEmitter& em) {
  if (intInferOff()) return;
  static const std::set<std::string> kNeverNative = {
      "NR",  "FNR", "RSTART", "RLENGTH", "ARGC", "FS",       "OFS",
      "ORS", "RS",  "SUBSEP", "CONVFMT", "OFMT", "FILENAME", "NF"};
  const AnalysisResult& a = em.analysis;
  for (const auto& [name, info] : a.globals) {
    if (scalarReprOf(a, VarRef{"", name}) != rvFloat64 || a.nativeIntTypes.contains(name) ||
        a.nativeIntGlobals.contains(name) || info.kind != vkScalar || !info.numericEligible ||
        a.needsUninitSentinel.contains(name) || kNeverNative.count(name) ||
        a.scalarUnsafeMagnitude.contains(fnVarKey("", name)))
      continue;
    em.floatGlobals.insert(name);
  }
}

// Whether the program calls a cryptography built-in anywhere.
bool callsCrypto(const Node* program) {
  bool found = false;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkCall && n->callIsBuiltin() && n->callName().rfind("_crypto_", 0) == 0)
      found = true;
    return !found;
  });
  return found;
}

}  // namespace

namespace {

constexpr size_t kTsMaxNestingDepth = 1000;

bool tsArithClass(const Node* n, char& cls) {
  if (!n || n->kind() != nkBinary) return false;
  const BinOp op = n->binOp();
  if (op == boAdd || op == boSub)
    cls = '+';
  else if (op == boMul || op == boDiv)
    cls = '*';
  else
    return false;
  return true;
}

// The hosts' parsers and type checkers recurse over the nesting of the
// module's text and overflow their stacks a little past 1,000 levels, so a
// deeper tree runs interpreted. What is written flat (concatenation and
// + - or * / chains nesting to the left) adds no depth of its own; a sign,
// written `(-x)`, adds two.
void checkTsNestingDepth(const Node* program) {
  std::vector<std::pair<const Node*, size_t>> todo{{program, 1}};
  while (!todo.empty()) {
    const Node* n = todo.back().first;
    const size_t depth = todo.back().second;
    todo.pop_back();
    if (depth > kTsMaxNestingDepth)
      throw TsEmitError("--emit-ts: an expression or statement nested more than " +
                        std::to_string(kTsMaxNestingDepth) + " levels deep (line " +
                        std::to_string(n->line) + "); run with --interp");
    const Node* flat = nullptr;
    char cls = 0, leftCls = 0;
    if (n->kind() == nkConcat && n->catL() && n->catL()->kind() == nkConcat)
      flat = n->catL().get();
    else if (tsArithClass(n, cls) && tsArithClass(n->binL().get(), leftCls) && cls == leftCls)
      flat = n->binL().get();
    forEachChild(n, [&](const Node* c) {
      if (c) todo.emplace_back(c, c == flat ? depth : depth + (n->kind() == nkUnary ? 2 : 1));
    });
  }
}

}  // namespace

std::string generateTs(const Node* program, const std::string& host, const std::string& fs,
                       const AnalysisResult& analysis,
                       const std::vector<std::pair<std::string, std::string>>& assigns,
                       Dialect dialect) {
  if (!isTsTarget(host))
    throw TsEmitError("--emit-ts: unknown --ts-target '" + host +
                      "' (expected bun, node, deno or web)");
  checkTsNestingDepth(program);
  // The prelude's arrays exist from the start, as the C back end's do.
  if (auto site = findLengthBeforeArrayUse(program, analysis))
    throw TsEmitError("--emit-ts: " + lengthBeforeUseMessage(*site));
  TsEmitter em(analysis);
  em.heldTexts = heldTextSpecials(program);
  em.program = program;
  em.host = host;
  em.dialect = dialect;
  tsPrepass(em);
  noteFloatGlobals(em);
  std::string out = emitTsRuntimePrelude(host, callsCrypto(program), em.invokeYields) + "\n";
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef) out += emitTsFunction(em, item.get());
  for (const auto& [path, actor] : em.actors) out += emitActor(em, path, actor);
  out += emitTsMainDriver(em, fs, assigns);
  return out;
}

}  // namespace ombrix
