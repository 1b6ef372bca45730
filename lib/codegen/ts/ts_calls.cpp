// Built-in and user-function calls.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

#include "codegen/common/int_call_fold.hpp"
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

std::string fnArgBuiltin(const Node* call) {
  if (call->kind() != nkCall || !call->callIsBuiltin()) return "";
  std::string canon = canonicalCollectionOp(call->callName(), dlDorrik);
  size_t want = canon == "reduce" ? 3 : 2;
  static const std::set<std::string> kCallers = {"map",  "filter",   "reduce",
                                                 "find", "and_then", "map_err"};
  return kCallers.count(canon) && call->callArgs().size() == want ? canon : "";
}

namespace {

bool isAssignable(const Node* n) {
  return n->kind() == nkVar || n->kind() == nkField || n->kind() == nkIndex;
}

// A literal: where it is evaluated does not matter.
bool isConstant(const Node* n) { return n->kind() == nkNumber || n->kind() == nkString; }

}  // namespace

TsExpr TsEmitter::call(const Node* n) {
  bool named = false;
  for (const std::string& a : n->callArgNames()) named = named || !a.empty();
  if (named && !fnNames.count(n->callName()) &&
      (n->callIsBuiltin() || structs.count(n->callName())))
    tsErr("named arguments of a built-in or a constructor have no TypeScript lowering", n);
  if (!n->nsPath().empty()) tsErr("namespaced calls have no TypeScript lowering", n);
  // A struct's name calls its constructor, even beside a function of that name.
  // Integer arithmetic handed to a built-in is computed in doubles, as the
  // interpreter computes it; a user function's arguments keep their types.
  // The front end has bound each call: builtins.NAME reaches the built-in
  // past a user function of its name.
  bool user = fnNames.count(n->callName()) && !n->callIsBuiltin();
  // These take their arguments as values, and those that want text take
  // the text of the exact integer: integer arithmetic there keeps the int64
  // and its overflow error.
  static const std::set<std::string> kValueArgs = {"int",     "i64",    "index",   "length",
                                                   "sprintf", "substr", "tolower", "toupper",
                                                   "sub",     "gsub",   "split",   "match"};
  DoubleCtxScope ctx(doubleCtx,
                     n->callIsBuiltin() && !user && !kValueArgs.count(n->callName()) ? 1 : 0);
  if (buildsStruct(n)) return emitStructCtor(n);
  if (externs.count(n->callName()))
    tsErr("extern function " + n->callName() + " has no TypeScript binding", n);
  // h.f(...) on a task handle calls the actor's exported f, which this
  // emitter does not carry: in a program with actors such a call is refused
  // rather than run as a call of a function or variable f.
  if (!n->callIsBuiltin() && n->callFromMethodSugar() && !actors.empty())
    tsErr("a call of " + n->callName() + " on a task handle has no TypeScript lowering", n);
  if (user) return emitUserCall(n);
  if (n->callIsBuiltin()) return emitBuiltinCall(n);
  // A name that is no function calls the function value it holds; an array
  // there is read as a value first, which fails before any argument runs.
  if (isArrayName(n->callName())) return {kTsArrayValueFailure, tyVal};
  return invoke(varRead(n->callName(), n), n->callArgs(), n->callArgNames(), n);
}

std::string structTypeIdent(const std::string& name) { return "__st_" + tsSafeIdent(name); }

// A constructor's arguments fill the fields in order, each converted to its
// declared type; fields without one start uninitialised.
TsExpr TsEmitter::emitStructCtor(const Node* n) {
  const Node* def = structs.at(n->callName());
  const StrList& fields = def->structFields();
  const TypeList& types = def->structFieldTypes();
  const NodeList& args = n->callArgs();
  if (args.size() > fields.size())
    tsErr("call to " + n->callName() + " passes more arguments than it declares", n);
  std::string s;
  for (size_t i = 0; i < fields.size(); i++) {
    std::string type = i < types.size() && types[i] ? types[i]->name : "";
    if (i < types.size() && types[i] && !types[i]->params.empty())
      tsErr("fields of type " + type + " have no TypeScript lowering", n);
    // The conversion the checks put around an int or i64 argument keeps a
    // wide integer text whole, as a store into the field does.
    const Node* a = i < args.size() ? args[i].get() : nullptr;
    const bool wide = a && a->kind() == nkCoerce && isIntFieldType(type) &&
                      (a->coerceTargetType() == "int" || a->coerceTargetType() == "i64");
    TsExpr v = wide ? TsExpr{emitLitPart(a), tyVal}
               : a  ? emitTsExpr(a)
                    : TsExpr{"undefined", tyVal};
    if (a && !wide && v.ty == tyVal) v.text = shared(a, v);
    s += (i ? ", " : "") + fieldValue(type, v, n);
  }
  return {"new RtStruct(" + structTypeIdent(n->callName()) + ", rt_vals(" + s + "))", tyVal};
}

// The declared type of a field name, the same in every struct that has
// it: a store through any struct value converts to it.
std::string TsEmitter::fieldType(const std::string& field, const Node* at) const {
  std::string found;
  bool seen = false;
  for (const auto& [name, def] : structs) {
    const StrList& fields = def->structFields();
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i] != field) continue;
      const TypeList& types = def->structFieldTypes();
      std::string t = i < types.size() && types[i] ? types[i]->name : "";
      if (i < types.size() && types[i] && !types[i]->params.empty())
        tsErr("fields of type " + t + " have no TypeScript lowering", at);
      if (seen && t != found)
        tsErr("the field " + field + " declared with two types has no TypeScript lowering", at);
      found = t;
      seen = true;
    }
  }
  return found;
}

// The store yields the value as it was given, as the interpreter's does,
// while a typed field keeps it converted (`p.n = 3.9` is 3.9, p.n then 3).
std::string TsEmitter::storeField(const std::string& obj, const std::string& field, const TsExpr& v,
                                  const Node* at, bool op) {
  std::string type = fieldType(field, at);
  std::string set = op ? "rt_fop(" : "rt_fset(";
  if (type.empty()) return set + obj + ", " + tsQuote(field) + ", " + tsToVal(v) + ")";
  std::string o = freshTsTemp();
  TsExpr given = v;
  given.text = freshTsTemp();
  return "(" + o + " = " + obj + ", " + given.text + " = " + v.text + ", " + set + o + ", " +
         tsQuote(field) + ", " + fieldValue(type, given, at) + "), " + tsToVal(given) + ")";
}

bool isIntFieldType(const std::string& type) {
  return type == "int" || type == "i64" || type == "u64" || type == "uint" || narrowRange(type);
}

// A value stored into a field of the declared type: an integer field of any
// width keeps 64 bits (a text's digits exactly, else the integer part,
// saturated), a u64 or uint one unsigned; an f32 field holds the number as a
// float field does (a constructor's argument was checked to fit).
std::string TsEmitter::fieldValue(const std::string& type, const TsExpr& v, const Node* at) const {
  // A bool field keeps the value stored, as an untyped one does.
  if (type.empty() || type == "bool") return tsToVal(v);
  if (isIntFieldType(type)) {
    bool unsignedField = type == "u64" || type == "uint";
    std::string conv = unsignedField ? "rt_fu64(" : "rt_fint(";
    if (!unsignedField && v.ty == tyBig) return v.text;
    if (!v.intText.empty() && !v.satInt) {
      std::string lit = bigintLiteral(v.intText);
      // Digits a signed 64-bit integer holds are the field's value as they are.
      long long x = 0;
      const char* b = v.intText.data();
      const char* e = b + v.intText.size();
      if (!unsignedField && std::from_chars(b, e, x).ptr == e) return lit;
      return conv + lit + ")";
    }
    return conv + tsToVal(v) + ")";
  }
  if (type == "f32") return tsToNum(v);
  return coerce(type, v, at);
}

bool TsEmitter::lendsAsGiven(const Node* a) const {
  if (a->kind() != nkVar) return false;
  const std::string& name = a->varName();
  static const std::set<std::string> kAsGiven = {"str", "float", "f64", "u64", "uint"};
  if (const TsLocal* l = scoped(name))
    return kAsGiven.count(l->type) || (l->type.empty() && l->pt && kAsGiven.count(l->pt->name));
  if (isLocal(name)) return false;
  auto g = globalTypes.find(name);
  return g != globalTypes.end() && kAsGiven.count(g->second);
}

// A float let, typed global or parameter keeps the text sub or gsub gives,
// getline or getval reads or a for-in loop walks, as the interpreter's
// float cell does, not that text's number rounded: a plain store converts.
bool TsEmitter::keepsGivenText(const Node* a) const {
  if (a->kind() != nkVar) return false;
  static const std::set<std::string> kFloats = {"float", "f64", "f32"};
  const std::string& name = a->varName();
  if (const TsLocal* l = scoped(name))
    return kFloats.count(l->type) || (l->type.empty() && l->pt && kFloats.count(l->pt->name));
  if (isLocal(name)) {
    const TypeExpr* pt = paramType(name);
    return pt && pt->params.empty() && kFloats.count(pt->name);
  }
  auto g = globalTypes.find(name);
  return g != globalTypes.end() && kFloats.count(g->second);
}

std::string TsEmitter::lentFit(const Node* a) const {
  const std::string& name = a->varName();
  if (isRefParam(name)) return "l_" + tsSafeIdent(name) + ".fit";
  std::string t;
  if (const TsLocal* l = scoped(name)) {
    t = l->type;
  } else if (isLocal(name)) {
    if (!intParamType(name).empty()) return "0";
    t = narrowParamType(name);
  } else if (auto g = globalTypes.find(name); g != globalTypes.end()) {
    t = g->second;
  }
  if (t == "int" || t == "i64") return "-1";
  if (t == "bool") return "7";
  static const std::map<std::string, int> kCodes = {{"i8", 1},  {"u8", 2},  {"byte", 2}, {"i16", 3},
                                                    {"u16", 4}, {"i32", 5}, {"u32", 6}};
  auto c = kCodes.find(t);
  return c == kCodes.end() ? "" : std::to_string(c->second);
}

// The arguments of a user-function call, lowered as written, each for the
// parameter it binds.
TsEmitter::BoundArgs TsEmitter::bindCallArgs(const Node* n, const Node* def) {
  const std::string& name = n->callName();
  const NodeList& args = n->callArgs();
  const StrList& params = def->fnParams();
  // An argument bound to no parameter (past the last one) is never
  // evaluated, as the interpreter binds a call.
  ArgBinding b = bindNamedArgs(n->callArgNames(), args.size(), params);
  if (!b.error.empty()) tsErr("call to " + name + ": " + b.error, n);
  std::vector<int64_t> paramOf(args.size(), -1);
  for (size_t i = 0; i < params.size(); i++)
    if (b.slots[i] >= 0) paramOf[size_t(b.slots[i])] = int64_t(i);
  const std::vector<size_t>& inout = inoutOf(fnKey(def));
  std::vector<std::string> text(args.size());
  for (size_t k = 0; k < args.size(); k++) {
    const Node* a = args[k].get();
    if (paramOf[k] < 0) continue;
    size_t i = size_t(paramOf[k]);
    const std::string& p = params[i];
    if (arrays.count(fnKey(def) + "\t" + p)) {
      // Anything but a variable fails where the call binds it, after the
      // arguments before it ran, as the interpreter's binding does.
      if (a->kind() != nkVar) {
        text[k] = "(() => { throw new RtValueError(" +
                  tsQuote("array parameters require an array variable argument") + "); })()";
        continue;
      }
      if (!isArrayName(a->varName()))
        tsErr("call to " + name + " passes a non-array for the array parameter " + p, n);
      text[k] = arrayRef(a->varName(), n);
      // A global that an assignment operand or -v made a scalar is refused
      // as the call binds.
      if (!isLocal(a->varName()) && !isSpecialVar(a->varName()))
        text[k] = "rt_array_arg(" + text[k] + ")";
      continue;
    }
    // A parameter bound to the caller's variable reads and writes it there.
    std::string maker = refMaker(fnKey(def), i);
    if (!maker.empty() && a->kind() == nkVar && !a->varIsFuncRef() && !isArrayName(a->varName())) {
      std::string get = tsToVal(emitTsExpr(a));
      std::string slot = slotOf(a->varName());
      std::string fit = lentFit(a);
      storeAsGiven = lendsAsGiven(a);
      std::string store = assignText(a, "__rv", tyVal, n).text;
      storeAsGiven = false;
      if (!fit.empty()) slot = (slot.empty() ? "undefined" : slot) + ", " + fit;
      text[k] = maker + "(() => " + get + ", (__rv: AwkVal) => { " + store + "; }" +
                (slot.empty() ? "" : ", " + slot) + ")";
      continue;
    }
    TsExpr e = emitTsExpr(a);
    const TypeList& types = def->fnParamTypes();
    if (!e.intText.empty() && i < types.size() && types[i] &&
        (types[i]->name == "int" || types[i]->name == "i64")) {
      // An integer literal, or literals folded, given to an int parameter
      // keep their digits.
      text[k] = bigintLiteral(e.intText);
    } else if (a->kind() == nkNumber && std::isfinite(a->numVal()) &&
               std::fabs(a->numVal()) < 9007199254740992.0) {
      // A literal argument reaches the callee as a double, as the
      // interpreter passes it; an integer from 2^53 up keeps its digits.
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", a->numVal());
      text[k] = buf[0] == '-' ? "(" + std::string(buf) + ")" : std::string(buf);
      text[k] = numParamArg(def, i, text[k], tyNum);
    } else if (a->kind() == nkVar && e.ty == tyVal && !isArrayName(a->varName()) &&
               std::find(inout.begin(), inout.end(), i) != inout.end()) {
      // An inout parameter stands for the caller's variable: it takes the
      // caller's own handle, so a value mutation on a collection nothing
      // else shares writes in place, as it would through the variable.
      text[k] = numParamArg(def, i, tsToVal(e), tyVal);
    } else if (e.ty == tyVal && !e.exact && i < def->fnParamModes().size() &&
               def->fnParamModes()[i] == pmCopy) {
      // A copy parameter's collection is its own even where a share would
      // be the caller's (pinned by an alias, or frozen).
      text[k] = numParamArg(def, i, "rt_copy_arg(" + e.text + ")", tyVal);
    } else if (i >= types.size() || !types[i]) {
      // An untyped parameter takes folded integer arithmetic whole, as a
      // store does.
      text[k] = shared(a, exactInt(a, e));
    } else if (e.ty == tyBig && !numParamType(def, i).empty()) {
      // A bigint keeps its digits past 2^53 for an int parameter.
      text[k] = numParamArg(def, i, e.text, tyBig);
    } else {
      text[k] = numParamArg(def, i, shared(a, e), e.ty == tyNum ? tyNum : tyVal);
    }
    if (!maker.empty()) text[k] = "rt_cell(" + text[k] + ")";
  }
  // Named arguments out of order are evaluated as written, into temporaries.
  BoundArgs out;
  bool inOrder = true;
  for (size_t k = 0, last = 0; k < args.size(); k++) {
    if (paramOf[k] < 0) continue;
    inOrder = inOrder && size_t(paramOf[k]) >= last;
    last = size_t(paramOf[k]) + 1;
  }
  if (!inOrder)
    for (size_t k = 0; k < args.size(); k++) {
      if (paramOf[k] < 0 || isConstant(args[k].get())) continue;
      std::string t = freshTsTemp();
      out.pre += t + " = " + text[k] + ", ";
      text[k] = t;
    }
  out.params.resize(params.size());
  for (size_t i = 0; i < params.size(); i++)
    if (b.slots[i] >= 0) out.params[i] = text[size_t(b.slots[i])];
  out.slots = std::move(b.slots);
  return out;
}

std::string TsEmitter::numParamType(const Node* def, size_t i) const {
  // The other dialects convert the argument alone: what the body stores
  // there afterwards is kept as it is.
  if (!def || dialect != dlDorrik) return "";
  const StrList& ps = def->fnParams();
  const TypeList& types = def->fnParamTypes();
  if (i >= ps.size() || i >= types.size() || !types[i]) return "";
  // A name given twice is its first parameter; the later one takes anything.
  if (std::find(ps.begin(), ps.begin() + long(i), ps[i]) != ps.begin() + long(i)) return "";
  const std::string key = fnKey(def);
  if (arrays.count(key + "\t" + ps[i]) || !refMaker(key, i).empty()) return "";
  std::string t = fnTypeName(def, types[i].get());
  if (!types[i]->params.empty()) return "";
  if (t == "int" || t == "i64") return "bigint";
  if (t == "float" || t == "f64" || t == "f32" || narrowRange(t)) return "number";
  return "";
}

std::string TsEmitter::numParamArg(const Node* def, size_t i, const std::string& text,
                                   TsTy ty) const {
  const std::string pt = numParamType(def, i);
  if (pt.empty()) return text;
  const std::string t = fnTypeName(def, def->fnParamTypes()[i].get());
  // An int parameter takes what the conversion instruction gives: a value
  // past the 64-bit range becomes the lowest integer.
  if (pt == "bigint") return ty == tyBig ? text : "rt_i64_param(" + text + ")";
  std::string num = ty == tyNum   ? text
                    : ty == tyBig ? "Number(" + text + ")"
                                  : "rt_num(" + text + ")";
  if (t == "f32") return "Math.fround(" + num + ")";
  // A narrow one wraps the argument's integer part around its range (an
  // int64's low bits, exact past 2^53).
  if (const NarrowRange* w = narrowRange(t))
    return ty == tyBig ? "rt_coerce_num_v(" + tsQuote(t) + ", " + text + ")"
                       : "rt_wrap_width(" + num + ", " + w->lo + ", " + w->hi + ")";
  return num;
}

// The call of a user function with its bound arguments, awaited when the
// callee is async (which only an async caller may call).
TsEmitter::UserCallParts TsEmitter::buildUserCallArgs(const Node* n, const Node* def) {
  const std::string& name = n->callName();
  const StrList& params = def->fnParams();
  BoundArgs bound = bindCallArgs(n, def);
  const std::vector<int64_t>& slots = bound.slots;
  // Parameters after the last one bound are left out; one between is unset.
  size_t last = 0;
  for (size_t i = 0; i < params.size(); i++)
    if (slots[i] >= 0) last = i + 1;
  std::string s;
  for (size_t i = 0; i < last; i++)
    s += (i ? ", " : "") + (slots[i] >= 0 ? bound.params[i] : std::string("undefined"));
  std::string c = tsFnName(def) + "(" + s + ")";
  if (yielders.count(fnKey(def))) {
    if (owners.empty() || !owners.back().isAsync) {
      if (lambdaDepth) tsErr("call to yielding function " + name + " from a lambda", n);
      if (curFn)
        tsErr("call to yielding function " + name + " from a function that is not async", n);
    }
    c = awaited(c);
  }
  return {std::move(bound.pre), std::move(c), std::move(bound.slots)};
}

TsExpr TsEmitter::emitUserCall(const Node* n) {
  const std::string& name = n->callName();
  // An actor's code runs with globals of its own, which functions do not see.
  if (syncCode) tsErr("calls from an actor namespace have no TypeScript lowering", n);
  const Node* def = calleeDef(name, n);
  const std::string key = fnKey(def);
  const NodeList& args = n->callArgs();
  const StrList& params = def->fnParams();
  UserCallParts parts = buildUserCallArgs(n, def);
  const std::string& pre = parts.pre;
  const std::string& c = parts.call;
  const std::vector<int64_t>& slots = parts.slots;
  const std::vector<size_t>& inout = inoutOf(key);
  if (inout.empty()) return callResult(n, pre.empty() ? c : "(" + pre + c + ")");
  // The final values of the inout parameters go back to the places the
  // arguments name; other arguments keep theirs.
  std::string t = freshTsTemp();
  std::string pieces = pre + t + " = " + c;
  for (size_t k = 0; k < inout.size(); k++) {
    size_t pos = inout[k];
    if (pos >= params.size() || slots[pos] < 0) continue;
    const Node* a = args[size_t(slots[pos])].get();
    NodeKind ak = a->kind();
    if (ak != nkVar && ak != nkField && ak != nkIndex && ak != nkFieldAccess) continue;
    if (ak == nkVar && isArrayName(a->varName())) continue;
    // A variable bound by reference holds its value already.
    if (ak == nkVar && !refMaker(key, pos).empty()) continue;
    std::string slot = t + "[" + std::to_string(k + 1) + "]";
    storeAsGiven = lendsAsGiven(a);
    pieces += ", " + assignText(a, slot, tyVal, n).text;
    storeAsGiven = false;
  }
  return callResult(n, "(" + pieces + ", " + t + "[0])");
}

// A declared int or i64 result is a bigint, the operand of exact
// arithmetic; a bool one is 0 or 1, and takes part as an int.
TsExpr TsEmitter::callResult(const Node* call, const std::string& text) const {
  std::string t = callIntType(call);
  const Node* def = calleeDef(call->callName(), call);
  if (t != "int" && t != "i64") {
    if (def && inoutOf(fnKey(def)).empty() && returnsVoid(def))
      return {"(" + text + " as AwkVal)", tyVal};
    const std::string r = typedResult(def);
    if (r.empty() && def)
      if (auto i = inferredResults.find(fnKey(def)); i != inferredResults.end())
        return {text, i->second};
    return {text, r == "number" ? tyNum : tyVal};
  }
  if (fnTypeName(def, def->fnRetType().get()) == "bool") return {"rt_i64_sat(" + text + ")", tyBig};
  return {"(" + text + " as bigint)", tyBig};
}

std::string TsEmitter::callIntType(const Node* call) const {
  if (dialect != dlDorrik || call->callIsBuiltin() || !call->nsPath().empty() ||
      structs.count(call->callName()))
    return "";
  const Node* def = calleeDef(call->callName(), call);
  if (!def) return "";
  const TypeExpr* rt = def->fnRetType().get();
  if (!rt || !rt->params.empty()) return "";
  std::string t = fnTypeName(def, rt);
  if (t == "bool") return "int";
  return t == "int" || t == "i64" || narrowRange(t) ? t : "";
}

// A function with inout parameters returns its result and their values.
std::string TsEmitter::withInout(const std::string& result) const {
  std::string s = "rt_vals(" + result;
  for (size_t i : inoutOf(fnKey(curFn))) {
    const std::string& p = curFn->fnParams()[i];
    s += ", " + (isArrayName(p) ? std::string("undefined") : localIdent(p));
  }
  s += ")";
  return inoutTupleType.empty() ? s : "(" + s + " as " + inoutTupleType + ")";
}

std::string TsEmitter::typedResult(const Node* def) const {
  if (!def || !inoutOf(fnKey(def)).empty()) return "";
  const TypeExpr* rt = def->fnRetType().get();
  if (!rt || !rt->params.empty()) return "";
  const std::string t = fnTypeName(def, rt);
  if (t == "int" || t == "i64") return "bigint";
  if (narrowRange(t)) return "number";
  if (t != "float" && t != "f64" && t != "f32") return "";
  // A bare return, or falling off the end, gives the unset value.
  const Node* body = def->fnBody().get();
  if (!body || body->kind() != nkBlock || body->blkStmts().empty()) return "";
  const Node* last = body->blkStmts().back().get();
  if (!last || last->kind() != nkReturn) return "";
  bool bare = false;
  walkPreOrder(body, [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    bare = bare || (n->kind() == nkReturn && !n->retVal());
    return !bare;
  });
  return bare ? "" : "number";
}

bool TsEmitter::returnsVoid(const Node* def) const {
  if (!def || def->fnRetType()) return false;
  auto sig = infos.find(fnKey(def));
  return sig != infos.end() && sig->second.retVoid;
}

bool TsEmitter::deniedHere(uint32_t capability) const {
  if (curFn) return curFn->fnCapabilityScoped() && !(curFn->fnCapabilities() & capability);
  return curRule && curRule->ruleCapabilityScoped() && !(curRule->ruleCapabilities() & capability);
}

bool TsEmitter::narrowedHere() const {
  if (curFn) return curFn->fnCapabilityScoped() && curFn->fnCapabilities() >> capNarrowingShift;
  return curRule && curRule->ruleCapabilityScoped() &&
         curRule->ruleCapabilities() >> capNarrowingShift;
}

std::string TsEmitter::grantedPath(const std::string& path, const Node* at) {
  if (!narrowedHere()) return path;
  uint32_t id =
      (curFn ? curFn->fnCapabilities() : curRule->ruleCapabilities()) >> capNarrowingShift;
  CapabilityNarrowing n;
  if (!capabilityNarrowingWritten(id, n))
    tsErr("a grant narrowed again by its caller's has no TypeScript lowering", at);
  if (!n.dirsNarrowed) return path;
  std::string dirs = "__awk_grant" + std::to_string(id);
  if (grantDirs.insert(id).second) {
    std::string list;
    for (const std::string& d : n.dirs) list += (list.empty() ? "" : ", ") + tsQuote(d);
    // Resolved once, where the run starts, as the grant is.
    hoisted.push_back(std::string("\x01") + "const " + dirs + ": string[] = rt_grant_dirs([" +
                      list + "]);");
  }
  return "rt_grant_path(" + dirs + ", " + path + ")";
}

bool TsEmitter::threadWorkerMayWait() const {
  bool found = false;
  for (const NodeRef& item : program->items())
    walkPreOrder(item.get(), [&](const Node* x) {
      if (!found && x->kind() == nkHatch && x->hatchIsFn() && x->hatchCarrier() == "thread") {
        const Node* def = calleeDef(x->hatchNs(), nullptr);
        found = def && yielders.count(fnKey(def));
      }
      return !found;
    });
  return found;
}

void TsEmitter::requireAsync(const std::string& what, const Node* n) const {
  if (syncCode) tsErr(what + " in an actor namespace has no TypeScript lowering", n);
  // The innermost frame decides: a lambda may be async inside a function
  // that is not, and the other way round.
  if (!owners.empty() && owners.back().isAsync) return;
  tsErr(what + " suspends, but " +
            (owners.empty() ? std::string("this context") : owners.back().what) +
            " is lowered as a synchronous function (mayYield == false)",
        n);
}

// length: of the record, of an AWK array (its size), or of a value (a
// collection's size, else its text's length).
TsExpr TsEmitter::emitLengthCall(const Node* n) {
  const NodeList& a = n->callArgs();
  if (a.size() > 1)
    tsErr("length with " + std::to_string(a.size()) + " arguments has no TypeScript lowering", n);
  if (a.empty()) return {"rt_str(RT_REC.value0()).length", tyNum};
  if (a[0]->kind() == nkVar && isArrayName(a[0]->varName()))
    return {arrayRef(a[0]->varName(), n) + ".size", tyNum};
  TsExpr v = emitTsExpr(a[0].get());
  // A value may hold a collection, whose length is its size.
  if (v.ty == tyVal && a[0]->kind() != nkField) return {"rt_vlength(" + v.text + ")", tyNum};
  return {"(" + tsToStr(v) + ").length", tyNum};
}

// sub and gsub: the count of replacements; the target is written back only
// when something was replaced.
TsExpr TsEmitter::emitSubGsub(const Node* n) {
  const std::string& name = n->callName();
  const NodeList& a = n->callArgs();
  if (a.size() < 2 || a.size() > 3)
    tsErr(name + " with " + std::to_string(a.size()) + " arguments has no TypeScript lowering", n);
  const Node* target = a.size() == 3 ? a[2].get() : nullptr;
  if (target && !isAssignable(target)) {
    // A value that is no place: replaced in a copy, as the interpreter does.
    std::string re = regexOperand(a[0].get());
    std::string repl = tsToStr(emitTsExpr(a[1].get()));
    return {"rt_gsub(" + re + ", " + repl + ", " + tsToStr(emitTsExpr(a[2].get())) + ", " +
                (name == "gsub" ? "true" : "false") + ")[1]",
            tyNum};
  }
  SubCallParts p = subGsubParts(n);
  return {"(" + p.pre + p.tmp + " = " + p.call + ", " + p.tmp + "[1] > 0 ? " + p.store + " : 0, " +
              p.tmp + "[1])",
          tyNum};
}

// The pieces of a sub or gsub whose target is a place (or the record): the
// target's subscript or field number is evaluated once, before the call.
TsEmitter::SubCallParts TsEmitter::subGsubParts(const Node* n) {
  const std::string& name = n->callName();
  const NodeList& a = n->callArgs();
  const std::string re = regexOperand(a[0].get());
  const std::string repl = tsToStr(emitTsExpr(a[1].get()));
  const Node* target = a.size() == 3 ? a[2].get() : nullptr;
  SubCallParts p;
  p.tmp = freshTsTemp();
  auto call = [&](const std::string& cur) {
    return "rt_gsub(" + re + ", " + repl + ", " + cur + ", " + (name == "gsub" ? "true" : "false") +
           ")";
  };
  const std::string got = p.tmp + "[0]";
  if (!target) {
    p.call = call("rt_str(RT_REC.value0())");
    p.store = "__awk_setfield(0, " + got + ")";
  } else if (target->kind() == nkField) {
    std::string t = freshTsTemp();
    p.pre = t + " = " + tsToNum(emitTsExpr(target->fldExpr().get())) + ", ";
    p.call = call("rt_str(RT_REC.placeField(" + t + "))");
    p.store = "__awk_setfield(" + t + ", " + got + ")";
  } else if (target->kind() == nkIndex && holdsCollection(target->idxArr())) {
    // Checked once, before the subscripts.
    std::string c = varRead(target->idxArr(), n);
    std::string t = freshTsTemp();
    p.pre = collCheckFirst(target->idxArr(), n) + t + " = " + collKey(target->idxIndices()) + ", ";
    p.call = call("rt_str(rt_cget(" + c + ", " + t + "))");
    p.store = "rt_cset(" + c + ", " + t + ", " + got + ")";
  } else if (target->kind() == nkIndex) {
    std::string arr = arrayRef(target->idxArr(), n);
    std::string t = freshTsTemp();
    p.pre = t + " = " + emitTsSubscriptKey(target->idxIndices()) + ", ";
    p.call = call("rt_str(" + arr + ".ref(" + t + "))");
    p.store = arr + ".set(" + t + ", " + got + ")";
  } else {
    p.call = call(tsToStr(emitTsExpr(target)));
    storeAsGiven = keepsGivenText(target);
    p.store = assignText(target, got, tyStr, n).text;
    storeAsGiven = false;
  }
  return p;
}

TsExpr TsEmitter::emitBuiltinCall(const Node* n) {
  const std::string& name = n->callName();
  const NodeList& a = n->callArgs();
  auto arg = [&](size_t i) { return emitTsExpr(a[i].get()); };
  // The arguments of a path call as values: the keys are evaluated first,
  // then the collection, then the value (when `withValue`), as the
  // interpreter does; `pre` binds the keys and the collection to temporaries
  // unless every key is a literal.
  auto pathArgs = [&](bool withValue, std::string& pre) {
    size_t keyEnd = withValue ? a.size() - 1 : a.size();
    bool literalKeys = true;
    for (size_t i = 1; i < keyEnd; i++)
      literalKeys = literalKeys && (a[i]->kind() == nkString || a[i]->kind() == nkNumber);
    std::vector<std::string> vals(a.size());
    if (literalKeys) {
      for (size_t i = 0; i < a.size(); i++) vals[i] = tsToVal(arg(i));
    } else {
      for (size_t i = 1; i < keyEnd; i++) {
        vals[i] = freshTsTemp();
        pre += vals[i] + " = " + tsToVal(arg(i)) + ", ";
      }
      vals[0] = freshTsTemp();
      pre += vals[0] + " = " + tsToVal(arg(0)) + ", ";
      for (size_t i = keyEnd; i < a.size(); i++) vals[i] = tsToVal(arg(i));
    }
    std::string list;
    for (size_t i = 0; i < vals.size(); i++) list += (i ? ", " : "") + vals[i];
    return list;
  };
  auto withPre = [](const std::string& pre, const std::string& call) {
    return pre.empty() ? call : "(" + pre + call + ")";
  };
  auto want = [&](size_t lo, size_t hi) {
    if (a.size() < lo || a.size() > hi)
      tsErr(name + " with " + std::to_string(a.size()) + " arguments has no TypeScript lowering",
            n);
  };
  // Channels and task handles.
  if (name == "recv" && a.size() == 1) {
    requireAsync("recv", n);
    return {awaited("rt_recv(" + tsToVal(arg(0)) + ")"), tyVal};
  }
  if (name == "recv_timeout" && a.size() == 2) {
    requireAsync("recv_timeout", n);
    std::string h = tsToVal(arg(0));
    return {awaited("rt_recv_timeout(" + h + ", " + tsToNum(arg(1)) + ")"), tyVal};
  }
  // await of a value that is no promise is the value itself. Other tasks
  // may run meanwhile, so the awaiting task's context is made current again.
  if (name == "await") {
    requireAsync("await()", n);
    if (a.empty()) return {awaited("undefined"), tyAny};
    TsExpr v = arg(0);
    bool plain = v.ty == tyVal || v.ty == tyNum || v.ty == tyStr || v.ty == tyAny;
    return {awaited(plain ? v.text : tsToVal(v)), tyAny};
  }
  if (name == "Select") {
    requireAsync("Select", n);
    std::string s;
    for (size_t i = 0; i < a.size(); i++) s += (i ? ", " : "") + tsToVal(arg(i));
    return {awaited("rt_select_ready(rt_select_handles([" + s + "]))"), tyNum};
  }
  if ((name == "send" || name == "try_send") && a.size() == 2) {
    std::string h = tsToVal(arg(0));
    TsExpr v = arg(1);
    if (name == "try_send") return {"rt_try_send(" + h + ", " + tsToVal(v) + ")", tyNum};
    return {"rt_send(" + h + ", " + tsToVal(v) + ")", tyVal};
  }
  if (name == "Channel" && a.size() <= 1) {
    channels = true;
    return {"rt_channel(" + (a.empty() ? std::string("\"\"") : tsToVal(arg(0))) + ")", tyVal};
  }
  // An actor's code runs synchronously: a Close there finds a worker it
  // joins ended only when the worker never waits.
  if (name == "Close" && a.size() == 1 && syncCode && threadWorkerMayWait())
    tsErr("Close in an actor namespace, where a thread worker may wait, has no TypeScript lowering",
          n);
  // Close joins a thread worker: where the frame may wait, until the
  // worker ends.
  if (name == "Close" && a.size() == 1 && !syncCode && !owners.empty() && owners.back().isAsync) {
    std::string h = freshTsTemp();
    return {"(rt_close_joins(" + h + " = " + tsToVal(arg(0)) + ") ? " +
                awaited("rt_task_join(" + h + ")") + " : rt_task_close(" + h + "))",
            tyVal};
  }
  // A handle built-in of one argument; a boolean one reads as 0 or 1.
  struct HandleOp {
    const char* fn;
    TsTy ty;
    bool boolean;
  };
  static const std::map<std::string, HandleOp> kHandleOps = {
      {"is_alive", {"rt_is_alive", tyNum, false}}, {"Close", {"rt_task_close", tyVal, false}},
      {"kill", {"rt_kill", tyVal, false}},         {"exit_code", {"rt_exit_code", tyNum, false}},
      {"Capacity", {"rt_capacity", tyNum, false}}, {"CanRecv", {"rt_can_recv", tyNum, true}},
      {"CanSend", {"rt_can_send", tyNum, true}}};
  if (auto op = kHandleOps.find(name); op != kHandleOps.end() && a.size() == 1) {
    // A coprocess token asks for the proc grant at run time; other handles do not.
    const bool procAsk = name == "is_alive" || name == "kill" || name == "exit_code";
    std::string call = std::string(op->second.fn) + "(" + tsToVal(arg(0)) +
                       (procAsk && deniedHere(capProc) ? ", true" : "") + ")";
    return {op->second.boolean ? "Number(" + call + ")" : call, op->second.ty};
  }
  if (name == "length") return emitLengthCall(n);
  if (name == "substr") {
    want(2, 3);
    std::string s = tsToStr(arg(0));
    std::string m = tsToNum(arg(1));
    std::string len = a.size() == 3 ? ", " + tsToNum(arg(2)) : "";
    // Call arguments run left to right, as other AWKs evaluate them.
    return {"rt_substr(" + s + ", " + m + len + ")", tyStr};
  }
  if (name == "index") {
    want(2, 2);
    std::string s = tsToStr(arg(0));
    std::string t = tsToStr(arg(1));
    return {"rt_index(" + s + ", " + t + ")", tyNum};
  }
  if (name == "toupper" || name == "tolower") {
    want(1, 1);
    return {"rt_" + name + "(" + tsToStr(arg(0)) + ")", tyStr};
  }
  if (name == "sprintf") {
    if (a.empty()) tsErr("sprintf without a format", n);
    return {sprintfCall(a), tyStr};
  }
  if (name == "regex") {
    want(1, 1);
    return {"rt_regex(" + tsToStr(arg(0)) + ")", tyVal};
  }
  if (name == "match") {
    want(2, 2);
    std::string s = tsToStr(arg(0));
    return {"rt_match(" + s + ", " + regexOperand(a[1].get()) + ")", tyNum};
  }
  if (name == "split") {
    want(2, 3);
    std::string s = tsToStr(arg(0));
    if (a[1]->kind() != nkVar) tsErr("split into something that is not an array", n);
    std::string arr = arrayRef(a[1]->varName(), n);
    if (a.size() == 2) return {"rt_split(" + s + ", " + arr + ")", tyNum};
    // A regex literal separates by its match, even when it is one character.
    if (a[2]->kind() == nkRegex)
      return {"rt_split(" + s + ", " + arr + ", " + regexOperand(a[2].get()) + ", true)", tyNum};
    // So does a regex value, which only a value may hold.
    TsExpr sep = arg(2);
    if (sep.ty == tyVal || sep.ty == tyAny)
      return {"rt_split_sep(" + s + ", " + arr + ", " + sep.text + ")", tyNum};
    return {"rt_split(" + s + ", " + arr + ", " + tsToStr(sep) + ")", tyNum};
  }
  if (name == "sub" || name == "gsub") return emitSubGsub(n);
  if (name == "int") {
    want(1, 1);
    // Without integer inference int() is the integer part of its operand's
    // double, integer arithmetic below it computed in doubles too (no
    // narrow type traps there), as the interpreter computes it.
    if (intInferOff()) {
      DoubleCtxScope dbl(doubleCtx, 2);
      return {"rt_int(" + tsToNum(emitTsExpr(a[0].get())) + ")", tyNum};
    }
    // Of integer literals alone the interpreter's int64, which past 2^53
    // keeps the digits a double would round: a value as the literal with
    // those digits is, or the overflow error of the step that traps.
    if (IntCallFold f; !operatorImpls && foldIntOfLiterals(n, f)) {
      if (f.overflowAt)
        return {"rt_i64_neg(-9223372036854775808n, " + tsQuote(whereOf(f.overflowAt)) + ")", tyBig};
      std::string digits = std::to_string(f.value);
      constexpr int64_t kExact = int64_t(1) << 53;
      if (f.value >= kExact || f.value <= -kExact)
        return {"rt_exact_int(" + tsQuote(digits) + ")", tyVal, digits};
      return {f.value < 0 ? "(" + digits + ")" : digits, tyNum, digits};
    }
    // int(a / b) of two integers is their integer quotient, exact past 2^53,
    // where the divisor keeps it an integer.
    const Node* d = a[0].get();
    auto big = [&](const Node* x) {
      TsExpr e = emitTsExpr(x);
      if (e.ty == tyBig) return e.text;
      if (!e.intText.empty()) return bigintLiteral(e.intText);
      return "BigInt(Math.trunc(" + tsToNum(e) + "))";
    };
    if (d->kind() == nkBinary && d->binOp() == boDiv && isExactIntDivisor(d->binR().get())) {
      const Node* l = d->binL().get();
      const Node* r = d->binR().get();
      auto lit = [](const Node* x) {
        return x->kind() == nkNumber && !x->numText().empty() &&
               x->numText().find_first_not_of("0123456789") == std::string::npos;
      };
      std::string lt = intTypeOf(l);
      std::string rt = intTypeOf(r);
      // A negated literal divisor counts as an integer here, as the
      // interpreter's int() takes it (isExactIntDivisor has checked it).
      bool negLit = r->kind() == nkUnary;
      if ((!lt.empty() || !rt.empty()) && (!lt.empty() || lit(l)) &&
          (!rt.empty() || lit(r) || negLit)) {
        std::string x = big(l);
        return {"rt_i64_quot(" + x + ", " + big(r) + ")", tyBig};
      }
    }
    // A divisor that is no literal is tested when it runs.
    if (d->kind() == nkBinary && d->binOp() == boDiv && !intInferOff() &&
        !isIntLiteralTree(d->binR().get()) && !intTypeOf(d->binL().get()).empty() &&
        !intTypeOf(d->binR().get()).empty()) {
      std::string x = big(d->binL().get());
      TsExpr q{"rt_i64_quot_val(" + x + ", " + big(d->binR().get()) + ")", tyVal};
      q.intQuot = true;
      return q;
    }
    if (dialect == dlDorrik) {
      // Over a choice or a result the analysis does not hold as an integer
      // function each operand is its number, the arithmetic in doubles;
      // else a declared integer stays the exact int64 it is.
      // An integer choice gives the int64 of that number.
      if (isOverIntChoice(d)) {
        std::string num;
        {
          DoubleCtxScope dbl(doubleCtx, 1);
          num = "rt_int(" + tsToNum(emitTsExpr(d)) + ")";
        }
        if (intTypeOf(d).empty()) return {num, tyNum};
        return {"rt_i64_sat(" + num + ")", tyBig};
      }
      // Of + - * over declared 64-bit integers and digit literals, a sign
      // over a literal among them (x * -1, which types nothing): the int64
      // the interpreter computes, so no negative zero.
      if (std::string steps; !intInferOff() && signedStepsText(d, steps)) return {steps, tyBig};
      // int() takes integer arithmetic holding a remainder as its int64
      // steps, in which a remainder by zero is 0 (as a value it is NaN).
      if (RemTreeFacts facts;
          !intInferOff() && !intTypeOf(d).empty() && remIntTree(d, facts, 0) && facts.remainder)
        return {remIntSteps(d), tyBig};
      TsExpr e = emitTsExpr(d);
      if (e.ty != tyBig) return {"rt_int(" + tsToNum(e) + ")", tyNum};
      // Whole, it is a number even where the operand is still unset.
      e.unset.clear();
      if (!isStepKind(d->kind())) return e;
      // Of ++ or -- the value is whole, but as an operand it is its double.
      TsExpr v{"Number(" + e.text + ")", tyNum};
      v.exact = true;
      v.bigText = e.text;
      return v;
    }
    return {"rt_int(" + tsToNum(arg(0)) + ")", tyNum};
  }
  // The narrow converters keep the low bits of the number's integer part,
  // saturated to 64 bits first (NaN 0).
  static const std::map<std::string, std::pair<int, bool>> kConverters = {
      {"i8", {8, true}},   {"u8", {8, false}},   {"i16", {16, true}}, {"u16", {16, false}},
      {"i32", {32, true}}, {"u32", {32, false}}, {"byte", {8, false}}};
  if (auto cv = kConverters.find(name); cv != kConverters.end()) {
    want(1, 1);
    return {"rt_conv_width(" + tsToNum(arg(0)) + ", " + std::to_string(cv->second.first) + ", " +
                (cv->second.second ? "true" : "false") + ")",
            tyNum};
  }
  // The other conversions give what the interpreter holds: i64 an int64
  // (a number within 2^53, else its digits), u64 its exact digits past
  // 2^53, bool the number 1 or 0, str the text concatenation would make.
  if (name == "i64") {
    // A text's whole integer keeps its digits, an int64 stays itself, and
    // a number at or past 2^63 gives the largest int64, which no double is.
    want(1, 1);
    return {"rt_coerce_i64(" + tsToVal(arg(0)) + ")", tyVal};
  }
  if (name == "f64" || name == "float" || name == "f32") {
    want(1, 1);
    std::string x = tsToNum(arg(0));
    if (name == "f32") return {"Math.fround(" + x + ")", tyNum};
    return {x, tyNum};
  }
  if (name == "u64" || name == "uint") {
    want(1, 1);
    return {"rt_coerce_u64(" + tsToVal(arg(0)) + ")", tyVal};
  }
  if (name == "bool") {
    want(1, 1);
    return {"(" + tsToBool(arg(0)) + " ? 1 : 0)", tyNum};
  }
  if (name == "str") {
    want(1, 1);
    return {tsToStr(arg(0)), tyStr};
  }
  if (name == "and" || name == "or" || name == "xor" || name == "lshift" || name == "rshift") {
    want(2, 2);
    return {"rt_" + name + "(" + tsToNum(arg(0)) + ", " + tsToNum(arg(1)) + ")", tyNum};
  }
  if (name == "compl") {
    want(1, 1);
    int64_t width = n->complWidth() > 0 ? n->complWidth() : 64;
    return {"rt_compl(" + tsToNum(arg(0)) + ", " + std::to_string(width) + ")", tyNum};
  }
  if (name == "sqrt" || name == "exp" || name == "sin" || name == "cos" || name == "log") {
    want(1, 1);
    // sqrt's NaN is the processor's own, a library function's is given it.
    if (name == "sqrt") return {"Math.sqrt(" + tsToNum(arg(0)) + ")", tyNum};
    return {"rt_math1(Math." + name + ", " + tsToNum(arg(0)) + ")", tyNum};
  }
  if (name == "atan2") {
    want(2, 2);
    std::string y = tsToNum(arg(0));
    return {"Math.atan2(" + y + ", " + tsToNum(arg(1)) + ")", tyNum};
  }
  if (name == "fflush") {
    want(0, 1);
    if (a.empty()) return {"(rt_flush_all(), 0)", tyNum};
    return {"rt_fflush(" + tsToStr(arg(0)) + ")", tyNum};
  }
  if (name == "close") {
    want(1, 1);
    // A value may hold a mapped file, which close unmaps.
    TsExpr v = arg(0);
    if (v.ty == tyVal) return {"rt_close_value(" + v.text + ")", tyNum};
    return {"rt_close(" + tsToStr(v) + ")", tyNum};
  }
  if (name == "system") {
    want(1, 1);
    if (host == "web") tsErr("system has no lowering on the web host", n);
    if (deniedHere(capProc))
      return {"rt_capability_denied(\"proc\", " + tsToStr(arg(0)) + ")", tyNum};
    return {"rt_system(" + tsToStr(arg(0)) + ")", tyNum};
  }
  if (name == "rand") {
    want(0, 0);
    return {"rt_rand()", tyNum};
  }
  if (name == "srand") {
    want(0, 1);
    return {"rt_srand(" + (a.empty() ? std::string() : tsToNum(arg(0))) + ")", tyNum};
  }
  if (name == "__intent_set_path") {
    if (a.size() < 3) tsErr(name + " with fewer than 3 arguments has no TypeScript lowering", n);
    std::string pre;
    std::string s = pathArgs(true, pre);
    return {withPre(pre, "rt_intent_set_path(" + s + ")"), tyVal};
  }
  if (name == "__intent_copy") {
    want(1, 1);
    return {"rt_copy_arg(" + tsToVal(arg(0)) + ")", tyVal};
  }
  if (name == "TypeName" || name == "StructType") {
    want(1, 1);
    return {std::string(name == "TypeName" ? "rt_type_name(" : "rt_struct_type(") +
                tsToVal(arg(0)) + ")",
            tyStr};
  }
  // Byte strings (the prelude's RtBytes) and mapped files.
  static const std::map<std::string, std::pair<const char*, TsTy>> kBytesOps = {
      {"bytes", {"rt_bytes", tyVal}},
      {"Bytes", {"rt_bytes_frozen", tyVal}},
      {"to_str", {"rt_to_str", tyStr}},
      {"bytes_parse_int", {"rt_bytes_parse_int", tyVal}},
      {"bytes_parse_dec1", {"rt_bytes_parse_dec1", tyVal}}};
  if (auto bo = kBytesOps.find(name); bo != kBytesOps.end()) {
    want(1, 1);
    return {std::string(bo->second.first) + "(" + tsToVal(arg(0)) + ")", bo->second.second};
  }
  if (name == "mmap") {
    want(2, 2);
    if (host == "web") tsErr("mmap has no lowering on the web host", n);
    std::string path = tsToVal(arg(0));
    std::string cap = tsToVal(arg(1));
    bool denied = deniedHere(capFs);
    // The capability word is checked before the path's grant.
    if (!denied && narrowedHere())
      return {"rt_mmap_checked(" + path + ", " + cap + ", (p: AwkVal): AwkVal => " +
                  grantedPath("p", n) + ")",
              tyVal};
    return {"rt_mmap(" + path + ", " + cap + ", " + (denied ? "true" : "false") + ")", tyVal};
  }
  // Coprocesses: children on FIFOs, read and written synchronously.
  struct CoprocOp {
    const char* fn;
    size_t lo, hi;
    TsTy ty;
  };
  static const std::map<std::string, CoprocOp> kCoprocOps = {
      {"dk_native_coproc_spawn", {"rt_coproc_spawn", 1, 1, tyNum}},
      {"coproc_spawn", {"rt_coproc_spawn", 1, 1, tyNum}},
      {"coproc_open", {"rt_coproc_spawn", 1, 1, tyNum}},
      {"dk_native_coproc_spawn_argv", {"rt_coproc_spawn_argv", 1, 1, tyNum}},
      {"dk_native_coproc_spawn_argv_opts", {"rt_coproc_spawn_argv_opts", 1, 2, tyNum}},
      {"dk_native_coproc_exec_argv", {"rt_coproc_exec_argv", 1, 1, tyNum}},
      {"dk_native_coproc_exec_argv_opts", {"rt_coproc_exec_argv_opts", 1, 2, tyNum}},
      {"dk_native_coproc_write", {"rt_coproc_write", 2, 2, tyVal}},
      {"coproc_write", {"rt_coproc_write", 2, 2, tyVal}},
      {"dk_native_coproc_read", {"rt_coproc_read", 1, 1, tyStr}},
      {"coproc_read", {"rt_coproc_read", 1, 1, tyStr}},
      {"dk_native_coproc_read_err", {"rt_coproc_read_err", 1, 1, tyStr}},
      {"coproc_read_err", {"rt_coproc_read_err", 1, 1, tyStr}},
      {"dk_native_coproc_read_all", {"rt_coproc_read_all", 1, 2, tyStr}},
      {"coproc_read_all", {"rt_coproc_read_all", 1, 2, tyStr}},
      {"dk_native_coproc_read_deadline", {"rt_coproc_read_deadline", 1, 2, tyStr}},
      {"coproc_read_deadline", {"rt_coproc_read_deadline", 1, 2, tyStr}},
      {"dk_native_coproc_timed_out", {"rt_coproc_timed_out_", 0, 0, tyNum}},
      {"coproc_timed_out", {"rt_coproc_timed_out_", 0, 0, tyNum}},
      {"dk_native_coproc_wait", {"rt_coproc_wait", 1, 1, tyNum}},
      {"dk_native_coproc_kill", {"rt_kill", 1, 1, tyVal}},
      {"coproc_kill", {"rt_kill", 1, 1, tyVal}},
      {"dk_native_coproc_close", {"rt_coproc_close", 1, 1, tyVal}},
      {"coproc_close", {"rt_coproc_close", 1, 1, tyVal}}};
  if (auto co = kCoprocOps.find(name); co != kCoprocOps.end()) {
    want(co->second.lo, co->second.hi);
    if (host == "web") tsErr("coprocesses have no lowering on the web host", n);
    std::string s;
    for (size_t i = 0; i < a.size(); i++) {
      TsExpr e = arg(i);
      // A time-out is a whole number of milliseconds.
      s += (i ? ", " : "") + (i == 1 && name.find("_read_") != std::string::npos
                                  ? "Math.trunc(" + tsToNum(e) + ")"
                                  : tsToVal(e));
    }
    std::string fn = co->second.fn;
    if (fn == "rt_coproc_read_all" && a.size() == 1) s += ", 5000";
    if (fn == "rt_coproc_read_deadline" && a.size() == 1) s += ", 0";
    if (fn == "rt_coproc_spawn_argv_opts" || fn == "rt_coproc_exec_argv_opts")
      if (a.size() == 1) s += ", rt_dict([])";
    // Every one but the time-out flag needs the proc grant.
    if (fn != "rt_coproc_timed_out_" && deniedHere(capProc))
      return {"rt_capability_denied(\"proc\", " + s + ")", co->second.ty};
    return {fn + "(" + s + ")", co->second.ty};
  }
  if (name == "dk_native_os_kill") {
    want(2, 2);
    if (host == "web") tsErr("dk_native_os_kill has no lowering on the web host", n);
    std::string pid = tsToVal(arg(0));
    std::string sig = tsToVal(arg(1));
    if (deniedHere(capProc))
      return {"rt_capability_denied(\"proc\", " + pid + ", " + sig + ")", tyNum};
    return {"rt_dk_native_os_kill(" + pid + ", " + sig + ")", tyNum};
  }
  if (name == "dk_native_os_raise") {
    want(1, 1);
    if (host == "web") tsErr("dk_native_os_raise has no lowering on the web host", n);
    std::string sig = tsToVal(arg(0));
    if (deniedHere(capProc)) return {"rt_capability_denied(\"proc\", " + sig + ")", tyNum};
    return {"rt_dk_native_os_kill((globalThis as any).process.pid, " + sig + ")", tyNum};
  }
  if (name == "dk_native_os_exit") {
    want(1, 1);
    return {"rt_os_exit(" + tsToNum(arg(0)) + ")", tyNum};
  }
  // Digests, random bytes, key agreement, AEAD, PBKDF2, signatures and RSA
  // keys, through the hosts' crypto module and the prelude.
  static const std::map<std::string, std::string> kDigests = {
      {"_crypto_sha256_hex", "\"sha256\""},
      {"_crypto_libressl_sha256_hex", "\"sha256\""},
      {"_crypto_sha256", "\"sha256\""},
      {"_crypto_sha512_hex", "\"sha512\""},
      {"_crypto_sha512", "\"sha512\""},
      {"_crypto_md5_hex", "\"md5\""},
      {"_crypto_md5", "\"md5\""}};
  static const std::map<std::string, std::pair<size_t, std::string>> kCryptoOps = {
      {"_crypto_hmac_sha256_hex", {2, "rt_crypto_hmac"}},
      {"_crypto_hmac_sha256", {2, "rt_crypto_hmac"}},
      {"_crypto_sha256_file", {1, "rt_crypto_sha256_file"}},
      {"_crypto_bytes_hex", {2, "rt_crypto_bytes_hex"}},
      {"_crypto_ct_equal", {2, "rt_crypto_ct_equal"}},
      {"_crypto_random_hex", {1, "rt_crypto_random_hex"}},
      {"_crypto_random_bytes", {1, "rt_crypto_random_bytes"}},
      {"_crypto_x25519", {2, "rt_crypto_x25519"}},
      {"_crypto_pbkdf2_hmac_sha256", {4, "rt_crypto_pbkdf2_hmac_sha256"}},
      {"_crypto_chacha20poly1305_seal", {4, "rt_crypto_chacha20poly1305_seal"}},
      {"_crypto_chacha20poly1305_open", {5, "rt_crypto_chacha20poly1305_open"}},
      {"_crypto_ed25519_keypair", {1, "rt_crypto_ed25519_keypair"}},
      {"_crypto_ed25519_sign", {2, "rt_crypto_ed25519_sign"}},
      {"_crypto_ed25519_verify", {3, "rt_crypto_ed25519_verify"}},
      {"_crypto_ecdsa_keypair", {2, "rt_crypto_ecdsa_keypair"}},
      {"_crypto_ecdsa_sign", {3, "rt_crypto_ecdsa_sign"}},
      {"_crypto_ecdsa_verify", {4, "rt_crypto_ecdsa_verify"}},
      {"_crypto_ecdsa_compress", {2, "rt_crypto_ecdsa_compress"}},
      {"_crypto_ecdsa_decompress", {2, "rt_crypto_ecdsa_decompress"}},
      {"_crypto_rsa_generate", {1, "rt_crypto_rsa_generate"}},
      {"_crypto_rsa_import_priv", {1, "rt_crypto_rsa_import_priv"}},
      {"_crypto_rsa_import_pub", {1, "rt_crypto_rsa_import_pub"}},
      {"_crypto_rsa_sign", {3, "rt_crypto_rsa_sign"}},
      {"_crypto_rsa_verify", {4, "rt_crypto_rsa_verify"}},
      {"_crypto_bcrypt_hash", {2, "rt_crypto_bcrypt_hash"}},
      {"_crypto_bcrypt_verify", {2, "rt_crypto_bcrypt_verify"}}};
  auto dg = kDigests.find(name);
  auto cr = kCryptoOps.find(name);
  if (dg != kDigests.end() || cr != kCryptoOps.end()) {
    want(dg != kDigests.end() ? 1 : cr->second.first, dg != kDigests.end() ? 1 : cr->second.first);
    if (host == "web") tsErr("the crypto built-ins have no lowering on the web host", n);
    std::string s;
    for (size_t i = 0; i < a.size(); i++) s += (i ? ", " : "") + tsToVal(arg(i));
    bool hex = name.size() > 4 && name.compare(name.size() - 4, 4, "_hex") == 0;
    if (dg != kDigests.end())
      return {"rt_crypto_digest(" + dg->second + ", " + s + ", " + (hex ? "true" : "false") + ")",
              tyVal};
    if (name == "_crypto_sha256_file") {
      if (deniedHere(capFs)) return {"rt_capability_denied(\"fs\", " + s + ")", tyStr};
      // An empty path asks for the capability alone.
      if (narrowedHere())
        return {"rt_crypto_sha256_file(rt_grant_nonempty(" + s + ", (p: AwkVal): AwkVal => " +
                    grantedPath("p", n) + "))",
                tyStr};
    }
    if (cr->second.second == "rt_crypto_hmac")
      return {"rt_crypto_hmac(" + s + ", " + (hex ? "true" : "false") + ")", tyVal};
    return {cr->second.second + "(" + s + ")", tyVal};
  }
  // find on a bytes value may start at an offset.
  if (canonicalCollectionOp(name, dlDorrik) == "find" && a.size() == 3) {
    std::string c = tsToVal(arg(0));
    std::string needle = tsToVal(arg(1));
    return {"rt_find(" + c + ", " + needle + ", " + tsToNum(arg(2)) + ")", tyVal};
  }
  // Collection operations, in either spelling; those that change their
  // collection are handed the variable's own handle.
  static const std::map<std::string, size_t> kCollOps = {
      {"keys", 1},         {"values", 1},     {"items", 1},       {"get_path", 0},
      {"is_empty", 1},     {"set_path", 0},   {"exists_path", 0}, {"delete_path", 0},
      {"clone", 1},        {"enqueue", 2},    {"push_front", 2},  {"dequeue", 1},
      {"pop_front", 1},    {"pop_back", 1},   {"peek_front", 1},  {"peek_back", 1},
      {"map", 2},          {"filter", 2},     {"reduce", 3},      {"find", 2},
      {"contains", 2},     {"index_of", 2},   {"sort", 1},        {"reverse", 1},
      {"merge", 2},        {"extend", 2},     {"slice", 3},       {"union", 2},
      {"intersection", 2}, {"difference", 2}, {"is_subset", 2},   {"is_some", 1},
      {"is_none", 1},      {"is_ok", 1},      {"is_err", 1},      {"unwrap", 1},
      {"unwrap_or", 2},    {"ok_or", 2},      {"and_then", 2},    {"map_err", 2}};
  std::string canon = canonicalCollectionOp(name, dlDorrik);
  auto op = kCollOps.find(canon);
  if (op != kCollOps.end()) {
    // 0: a collection and a key path (and, for set_path, the value).
    size_t least = canon == "set_path" ? 3 : 2;
    if (op->second == 0 ? a.size() < least : a.size() != op->second)
      tsErr(name + " with " + std::to_string(a.size()) + " arguments has no TypeScript lowering",
            n);
    std::string s, pre;
    if (op->second == 0)
      s = pathArgs(canon == "set_path", pre);
    else
      for (size_t i = 0; i < a.size(); i++) s += (i ? ", " : "") + tsToVal(arg(i));
    // The function given may wait: each of its calls is waited for.
    if (invokeYields && !fnArgBuiltin(n).empty()) {
      requireAsync(name, n);
      return {awaited("rt_" + canon + "_async(" + s + ")"), tyVal};
    }
    TsTy ty = canon == "is_empty" || canon == "exists_path" || canon == "contains" ||
                      canon == "index_of" || canon.rfind("is_", 0) == 0
                  ? tyNum
                  : tyVal;
    std::string call = withPre(pre, "rt_" + canon + "(" + s + ")");
    if (isIntPathRead(n)) return {"rt_i64_sat(" + call + ")", tyBig, "", call};
    return {call, ty};
  }
  // Built-ins over values alone, each the prelude function "rt_" + name of
  // its arguments as values, in order.
  struct ValueOp {
    size_t lo, hi;
    TsTy ty;
  };
  static const std::map<std::string, ValueOp> kValueOps = {
      {"JsonParse", {1, 1, tyVal}},          {"JsonStringify", {1, 1, tyStr}},
      {"_json_native_parse", {5, 5, tyVal}}, {"_json_native_stringify", {1, 1, tyVal}},
      {"ValueCOWReset", {0, 0, tyNum}},      {"ValueCOWCopies", {0, 0, tyNum}},
      {"ValuePush", {2, 2, tyVal}},          {"ValueSetPath", {3, 64, tyVal}},
      {"_utf8_valid", {1, 1, tyNum}},        {"_utf8_invalid_at", {1, 1, tyNum}},
      {"_utf8_sanitize", {1, 1, tyStr}},     {"_utf8_rune_len", {1, 1, tyNum}},
      {"_utf8_chr", {1, 1, tyStr}},          {"_utf8_rune_index", {2, 2, tyNum}},
      {"_utf8_rune_width", {2, 2, tyNum}},   {"_utf8_rune_code", {2, 2, tyNum}},
      {"_utf8_rune_substr", {3, 3, tyStr}},  {"_utf8_case", {3, 3, tyStr}},
      {"_vec_splat", {3, 3, tyVal}},         {"_vec_expect", {3, 3, tyVal}},
      {"_vec_with", {3, 3, tyVal}},          {"_vec_lane", {2, 2, tyVal}},
      {"_vec_lanes", {1, 1, tyNum}},         {"_vec_bin", {3, 3, tyVal}},
      {"_vec_cmp", {3, 3, tyVal}},           {"_vec_un", {2, 2, tyVal}},
      {"_vec_select", {3, 3, tyVal}},        {"_vec_reduce", {2, 2, tyVal}},
      {"_vec_load", {4, 4, tyVal}},          {"_vec_store", {3, 3, tyVal}}};
  // Protected evaluation belongs to the interpreter's test runner alone.
  if (name == "dk_try")
    tsErr("dk_try (Tally protected-eval) is interp-only; run tests with --test/--interp", n);
  if (auto vo = kValueOps.find(name); vo != kValueOps.end()) {
    want(vo->second.lo, vo->second.hi);
    if (name == "ValueSetPath") {
      std::string pre;
      std::string s = pathArgs(true, pre);
      return {withPre(pre, "rt_ValueSetPath(" + s + ")"), vo->second.ty};
    }
    // A Vec loads from and stores into an AWK array's own storage.
    size_t arrayAt = name == "_vec_load" ? 2 : name == "_vec_store" ? 0 : a.size();
    std::string s;
    for (size_t i = 0; i < a.size(); i++)
      s += (i ? ", " : "") + (i == arrayAt && a[i]->kind() == nkVar && isArrayName(a[i]->varName())
                                  ? arrayRef(a[i]->varName(), n)
                                  : tsToVal(arg(i)));
    return {"rt_" + name + "(" + s + ")", vo->second.ty};
  }
  // Big numbers: handles and words are numbers, the text a string, the
  // low word an exact integer.
  static const std::map<std::string, std::pair<size_t, size_t>> kBigNumOps = {
      {"bn_new", {0, 1}},      {"bn_from_str", {1, 1}}, {"bn_to_str", {1, 1}},
      {"bn_cmp", {2, 2}},      {"bn_free", {1, 1}},     {"bn_get_int64", {1, 1}},
      {"bn_set_int", {2, 2}},  {"bn_copy", {2, 2}},     {"bn_add_word", {2, 2}},
      {"bn_sub_word", {2, 2}}, {"bn_mul_word", {2, 2}}, {"bn_div_word", {2, 2}},
      {"bn_add", {3, 3}},      {"bn_sub", {3, 3}},      {"bn_mul", {3, 3}},
      {"bn_lshift", {3, 3}},   {"bn_exp_word", {3, 3}}, {"bn_div", {4, 4}}};
  if (auto bn = kBigNumOps.find(name); bn != kBigNumOps.end()) {
    want(bn->second.first, bn->second.second);
    std::string s;
    for (size_t i = 0; i < a.size(); i++)
      s += (i ? ", " : "") + (name == "bn_from_str" ? tsToStr(arg(i)) : tsToNum(arg(i)));
    TsTy ty = name == "bn_to_str" ? tyStr : name == "bn_get_int64" ? tyVal : tyNum;
    return {"rt_" + name + "(" + s + ")", ty};
  }
  // The reflection and value built-ins, over values; ValueDict refuses an
  // odd count before it evaluates anything.
  static const std::map<std::string, std::pair<size_t, size_t>> kDataOps = {
      {"MakeStruct", {3, 3}},     {"Fields", {1, 1}},     {"GetField", {2, 2}},
      {"SetField", {3, 3}},       {"ValueList", {0, 64}}, {"ValueDict", {0, 64}},
      {"CollectionInfo", {1, 1}}, {"MakeEnum", {3, 3}},   {"EnumInfo", {1, 1}},
      {"MakeCollection", {7, 7}}};
  if (auto d = kDataOps.find(name); d != kDataOps.end()) {
    want(d->second.first, d->second.second);
    if (name == "ValueDict" && a.size() % 2) return {"rt_value_dict_odd()", tyVal};
    std::string s;
    for (size_t i = 0; i < a.size(); i++) s += (i ? ", " : "") + tsToVal(arg(i));
    return {"rt_" + name + "(" + s + ")", tyVal};
  }
  // Raw descriptors: bun, node and deno; the io grant, and for open the
  // fs grant of its path.
  static const std::map<std::string, std::pair<size_t, TsTy>> kIoOps = {
      {"dk_native_io_last_error", {0, tyVal}},   {"dk_native_io_write", {2, tyNum}},
      {"dk_native_io_write_stdout", {1, tyNum}}, {"dk_native_io_write_stderr", {1, tyNum}},
      {"dk_native_io_read", {2, tyVal}},         {"dk_native_io_seek", {3, tyNum}},
      {"dk_native_io_flush", {1, tyNum}},        {"dk_native_io_open", {2, tyNum}},
      {"dk_native_io_close", {1, tyNum}},        {"dk_native_io_isatty", {1, tyNum}}};
  if (auto io = kIoOps.find(name); io != kIoOps.end()) {
    // read's size may be left out: 4096 bytes, as in the other tiers.
    size_t least = name == "dk_native_io_read" ? 1 : io->second.first;
    want(least, io->second.first);
    if (host == "web") tsErr("the descriptor built-ins have no lowering on the web host", n);
    std::string s;
    for (size_t i = 0; i < a.size(); i++) s += (i ? ", " : "") + tsToVal(arg(i));
    if (name == "dk_native_io_read" && a.size() == 1) s += ", 4096";
    if (name != "dk_native_io_last_error" && deniedHere(capIo))
      return {"rt_capability_denied(\"io\", " + s + ")", io->second.second};
    if (name == "dk_native_io_open" && narrowedHere())
      s += ", (p: AwkVal): AwkVal => " + grantedPath("p", n);
    return {"rt_" + name + "(" + s + ")", io->second.second};
  }
  // The file-system built-ins and temporary paths: bun, node and deno reach
  // the file system; the browser has none.
  static const std::map<std::string, std::pair<size_t, TsTy>> kFsOps = {
      {"dk_native_fs_last_error", {0, tyVal}},  {"dk_native_fs_exists", {1, tyNum}},
      {"dk_native_fs_is_dir", {1, tyNum}},      {"dk_native_fs_stat", {1, tyVal}},
      {"dk_native_fs_read_dir", {1, tyVal}},    {"dk_native_fs_file_size", {1, tyNum}},
      {"dk_native_fs_rename", {2, tyNum}},      {"dk_native_fs_copy_file", {2, tyNum}},
      {"dk_native_fs_chmod", {2, tyNum}},       {"dk_native_fs_readlink", {1, tyVal}},
      {"dk_native_fs_symlink", {2, tyNum}},     {"dk_native_fs_chown", {3, tyNum}},
      {"dk_native_fs_access", {2, tyNum}},      {"dk_native_fs_utime", {3, tyNum}},
      {"dk_native_fs_touch", {1, tyNum}},       {"dk_native_fs_umask", {1, tyNum}},
      {"dk_native_fs_mkfifo", {2, tyNum}},      {"dk_native_fs_flock", {2, tyNum}},
      {"dk_native_fs_remove_file", {1, tyNum}}, {"dk_native_fs_remove_dir", {2, tyNum}},
      {"dk_native_fs_mkdir_p", {1, tyNum}},     {"_tempfile_mkstemp", {1, tyNum}},
      {"_tempfile_mkdtemp", {1, tyNum}},        {"_tempfile_remove", {1, tyNum}},
      {"_tempfile_cleanup_all", {0, tyNum}}};
  // The registry and status queries of temporary paths ask for no grant.
  static const std::set<std::string> kTempQueries = {"_tempfile_get_mode", "_tempfile_exists",
                                                     "_tempfile_register", "_tempfile_unregister"};
  if (kTempQueries.count(name)) {
    want(1, 1);
    if (host == "web") tsErr("the file-system built-ins have no lowering on the web host", n);
    return {"rt_" + name + "(" + tsToVal(arg(0)) + ")", tyNum};
  }
  if (auto fs = kFsOps.find(name); fs != kFsOps.end()) {
    // remove_dir's second argument (recursive) may be left out.
    size_t least = name == "dk_native_fs_remove_dir" ? 1 : fs->second.first;
    want(least, fs->second.first);
    if (host == "web") tsErr("the file-system built-ins have no lowering on the web host", n);
    // A module's function runs with what its `use` granted; a grant
    // narrowed to directories holds for every path argument, in order.
    if (deniedHere(capFs)) return {"rt_capability_denied(\"fs\")", fs->second.second};
    size_t paths = name == "dk_native_fs_last_error" || name == "dk_native_fs_umask" ||
                           name == "dk_native_fs_flock" || name == "_tempfile_cleanup_all"
                       ? 0
                   : name == "dk_native_fs_rename" || name == "dk_native_fs_copy_file" ||
                           name == "dk_native_fs_symlink"
                       ? 2
                       : 1;
    std::string s;
    for (size_t i = 0; i < a.size(); i++)
      s += (i ? ", " : "") + (i < paths ? grantedPath(tsToVal(arg(i)), n) : tsToVal(arg(i)));
    return {"rt_" + name + "(" + s + ")", fs->second.second};
  }
  // The network built-ins block until a peer answers; the hosts offer no
  // blocking socket to build them on.
  for (const char* family :
       {"dk_native_net_", "dk_native_tls_", "dk_native_udp_", "dk_native_reactor_"})
    if (name.rfind(family, 0) == 0)
      tsErr("the network built-in " + name +
                " has no TypeScript lowering: the hosts have no blocking sockets",
            n);
  // The hosts set signal dispositions of their own before the program starts,
  // so what it inherited is no longer there to ask.
  if (name == "signal_force" || name == "signal_ignored")
    tsErr(
        "the built-in " + name +
            " has no TypeScript lowering: the hosts do not keep the inherited signal dispositions",
        n);
  tsErr("the built-in " + name + " has no TypeScript lowering", n);
}

bool TsEmitter::signedStepsText(const Node* d, std::string& out) {
  // A literal past int64 is a double to the interpreter, which then takes
  // the whole in doubles.
  auto lit = [](const Node* x) {
    int64_t v;
    return parseIntLiteral(x, v);
  };
  bool typed = false;
  std::function<bool(const Node*)> fits = [&](const Node* x) -> bool {
    if (!x) return false;
    switch (x->kind()) {
      case nkNumber:
        return lit(x);
      case nkVar: {
        std::string t = intTypeOf(x);
        if (t != "int" && t != "i64") return false;
        typed = true;
        return true;
      }
      case nkUnary: {
        const Node* o = x->unOperand().get();
        return (x->unOp() == uoNeg || x->unOp() == uoPos) && lit(o) &&
               !(x->unOp() == uoNeg && o->numVal() == 0);
      }
      case nkBinary: {
        BinOp op = x->binOp();
        return (op == boAdd || op == boSub || op == boMul) && fits(x->binL().get()) &&
               fits(x->binR().get());
      }
      default:
        return false;
    }
  };
  if (!d || d->kind() != nkBinary || !fits(d) || !typed) return false;
  std::function<std::string(const Node*)> text = [&](const Node* x) -> std::string {
    switch (x->kind()) {
      case nkNumber:
        return bigintLiteral(x->numText());
      case nkVar: {
        TsExpr e = emitTsExpr(x);
        return e.ty == tyBig ? e.text : "";
      }
      case nkUnary: {
        const std::string& t = x->unOperand()->numText();
        return bigintLiteral(x->unOp() == uoNeg ? "-" + t : t);
      }
      default: {
        std::string a = text(x->binL().get());
        std::string b = text(x->binR().get());
        if (a.empty() || b.empty()) return "";
        BinOp op = x->binOp();
        return i64Op(op == boAdd ? '+' : op == boSub ? '-' : '*', a, b, x);
      }
    }
  };
  out = text(d);
  return !out.empty();
}

}  // namespace ombrix
