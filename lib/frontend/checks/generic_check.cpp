// The last walk of the trait pass. The mode decides per finding whether it
// is ignored, a warning or an error; calls without arguments or type
// arguments are not looked at.
#include "frontend/checks/generic_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "frontend/analysis/joined_lines.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Walks the tree with a table of known variable types and tests calls against explicit type
// arguments, parameter traits and generic bounds, then hands them to resolveMethodCall.
// genericCallsInOwn handles calls, scopes and assignments, and genericCallsIn passes through the
// other nodes. A block works on a copy of the table, which typesOfBlock updates after each
// statement, so later statements see the new types. The first non-empty error text ends the walk,
// while warnings let it go on. The walk also edits the tree, since checkExplicitTypeArgs wraps
// arguments in conversions.
constexpr std::string_view kNumericList[] = {"i8",  "i16", "i32",  "i64",  "int", "u8",  "u16",
                                             "u32", "u64", "uint", "byte", "f32", "f64", "float"};

// Packed (one text, offsets): constant data with no pointers to relocate.
constexpr auto kNumeric = packNames<kNumericList>();

// The list has no bool, so code that treats bool like a number has to test for it separately.
bool isNumericName(std::string_view t) {
  return std::find(kNumeric.begin(), kNumeric.end(), t) != kNumeric.end();
}

bool failing(const TraitCtx& ctx) {
  return ctx.mode == TypeMode::fail || ctx.mode == TypeMode::strict;
}

bool isCallOf(const Node* e, std::string_view name) {
  return e && e->kind() == nkCall && e->callName() == name;
}

// The range of an integer type; false for the float types.
bool integerRange(std::string_view t, double& lo, double& hi) {
  struct R {
    char n[5];  // inline: constant data with no pointers to relocate
    double lo, hi;
  };
  static constexpr R kRanges[] = {{"i8", -128.0, 127.0},
                                  {"i16", -32768.0, 32767.0},
                                  {"i32", -2147483648.0, 2147483647.0},
                                  {"i64", -9223372036854775808.0, 9223372036854775807.0},
                                  {"int", -9223372036854775808.0, 9223372036854775807.0},
                                  {"u8", 0, 255.0},
                                  {"byte", 0, 255.0},
                                  {"u16", 0, 65535.0},
                                  {"u32", 0, 4294967295.0},
                                  {"u64", 0, 18446744073709551615.0},
                                  {"uint", 0, 18446744073709551615.0}};
  // For a name outside the table lo and hi stay unset, so they may be read only after a true
  // result.
  for (const R& r : kRanges)
    if (t == r.n) return lo = r.lo, hi = r.hi, true;
  return false;
}

// Records in vt what one finished statement tells about a variable; the returned string is always
// empty. An assignment whose value has no known type erases the entry, because the old type no
// longer describes the variable. For a declaration the written type wins over the initializer's.
std::string typesOfBlock(TraitCtx& ctx, Node* s, VarTypeTable& vt) {
  if (s && s->kind() == nkExprStmt) s = s->esExpr().get();
  if (!s) return {};
  if (s->kind() == nkAssign) {
    Node* t = s->asgnTarget().get();
    if (t && t->kind() == nkVar && s->asgnValue()) {
      std::string ty = staticTypeOf(s->asgnValue().get(), ctx.structDefs, vt);
      if (ty.empty()) ty = inferExprType(ctx, s->asgnValue().get(), vt);
      if (!ty.empty())
        vt[t->varName()] = ty;
      else
        vt.erase(t->varName());
    }
  } else if (s->kind() == nkLet || s->kind() == nkLocal || s->kind() == nkStatic) {
    std::string ty;
    if (s->declType() && !s->declType()->name.empty())
      ty = s->declType()->name;
    else if (s->declInit())
      ty = inferExprType(ctx, s->declInit().get(), vt);
    if (!ty.empty()) {
      vt[s->declName()] = ty;
      // The node can carry two names for one variable; storing both lets a lookup by either
      // succeed.
      if (!s->declOriginalName().empty()) vt[s->declOriginalName()] = ty;
    }
  }
  return {};
}

}  // namespace

// Bounds are matched by exact name: i32 meets Ord, bool does not. Struct and enum names give
// false, which leaves the decision to the caller's implReg lookup.
bool builtinSatisfies(std::string_view type, std::string_view bound) {
  auto in = [bound](std::initializer_list<std::string_view> l) {
    return std::find(l.begin(), l.end(), bound) != l.end();
  };
  if (isNumericName(type))
    return in({"Show", "Hash", "Ord", "Add", "Sub", "Mul", "Div", "Mod", "Neg", "Eq"});
  if (type == "str" || type == "bytes" || type == "string")
    return in({"Eq", "Ord", "Add", "Show", "Hash"});
  if (type == "bool") return in({"Eq", "Not", "Show", "Hash"});
  return false;
}

// One input read anywhere makes the whole expression untyped. A field plus 2 would otherwise come
// out as f64, since one numeric operand is enough for typeOfStatic.
bool hasDynamicInput(const Node* n) {
  bool found = false;
  walkPreOrder(n, [&found](const Node* c) {
    if (c->kind() == nkField || c->kind() == nkGetline || c->kind() == nkGetval) found = true;
    return !found;
  });
  return found;
}

// Unlike emitWarning, this attaches the diagnostic to the program being checked, not to the latest
// prepared one.
void warnTypeError(TraitCtx& ctx, const std::string& message, int64_t line, int64_t col) {
  std::string text = diagnosticLine("warning", message, line);
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (ctx.program && ctx.program->kind() == nkProgram)
    ctx.program->diagnostics().push_back(ProgramDiagnostic{message, line, col, "warning"});
}

namespace {

// The typing itself, on a tree already known to read no input (so a long
// operator chain is scanned once, not once per level).
std::string typeOfStatic(const TraitCtx& ctx, const Node* e, const VarTypeTable& vt) {
  if (!e) return {};
  switch (e->kind()) {
    case nkNumber: {
      const std::string& t = e->numText();
      // The spelling decides: 3 is i64, while 3.0, 1e3 and a number without text are f64.
      return t.empty() || t.find_first_of(".eE") != std::string::npos ? "f64" : "i64";
    }
    case nkString:
    case nkRegex:
    case nkConcat:
      return "str";
    case nkVar: {
      auto it = vt.find(e->varName());
      return it == vt.end() ? std::string() : it->second;
    }
    case nkBinary: {
      switch (e->binOp()) {
        case boPow:
        case boDiv:
          return "f64";
        case boAdd:
        case boSub:
        case boMul:
        case boMod: {
          std::string l = typeOfStatic(ctx, e->binL().get(), vt);
          std::string r = typeOfStatic(ctx, e->binR().get(), vt);
          // Two i64 operands stay i64. One numeric operand is enough for f64, so 2 plus an untyped
          // variable is f64, and two strings give no type.
          if (l == "i64" && r == "i64") return "i64";
          if (isNumericName(l) || isNumericName(r)) return "f64";
          return {};
        }
        default:
          return "i64";
      }
    }
    case nkUnary:
      return e->unOp() == uoNot ? "i64" : typeOfStatic(ctx, e->unOperand().get(), vt);
    case nkCall: {
      const std::string& n = e->callName();
      if (ctx.structDefs.contains(n) || isScalarTypeName(n)) return n;
      if (n == "MakeEnum" && !e->callArgs().empty() && e->callArgs()[0] &&
          e->callArgs()[0]->kind() == nkString)
        return e->callArgs()[0]->strVal();
      if (n == "bytes") return "bytes";
      if (const NodeRef* f = ctx.funcDefs.find(n)) {
        const TypeExprRef& rt = (*f)->fnRetType();
        if (!rt) return {};
        if ((*f)->typeParams.empty()) return rt->name;
        // A generic function's result is known only from explicit type arguments in matching
        // number: a return type T called with i32 gives i32. Otherwise the type stays unknown.
        if ((*f)->typeParams.size() == e->callTypeArgs().size()) {
          TypeBindings b;
          for (size_t i = 0; i < e->callTypeArgs().size(); ++i)
            b[(*f)->typeParams[i].name] = e->callTypeArgs()[i];
          TypeExprRef s = substituteTypeParams(rt.get(), b);
          return s ? s->name : std::string();
        }
      }
      return {};
    }
    case nkCoerce:
      return !e->coerceTargetType().empty() ? e->coerceTargetType()
                                            : typeOfStatic(ctx, e->coerceExpr().get(), vt);
    default:
      return {};
  }
}

}  // namespace

std::string inferExprType(const TraitCtx& ctx, const Node* e, const VarTypeTable& vt) {
  if (!e || hasDynamicInput(e)) return {};
  return typeOfStatic(ctx, e, vt);
}

std::string checkExplicitTypeArgs(TraitCtx& ctx, Node* call, const VarTypeTable& vt) {
  const std::string n = call->callName();
  const TypeList& targs = call->callTypeArgs();
  const std::vector<TypeParam>* tps = nullptr;
  const StrList* params = nullptr;
  const TypeList* ptypes = nullptr;
  // A function is found before a struct of the same name. For a struct the fields act as the
  // parameters, so constructor calls go through the same checks.
  if (const NodeRef* f = ctx.funcDefs.find(n)) {
    tps = &(*f)->typeParams;
    params = &(*f)->fnParams();
    ptypes = &(*f)->fnParamTypes();
  } else if (const NodeRef* s = ctx.structDefNodes.find(n)) {
    tps = &(*s)->typeParams;
    params = &(*s)->structFields();
    ptypes = &(*s)->structFieldTypes();
  }
  // Outside fail and strict, this and the count mismatch below end the check silently, with no
  // argument wrapped. Past both tests, tps and targs can be indexed together.
  if (!tps || tps->empty())
    return failing(ctx) ? "type error: '" + n + "' is not generic (got " +
                              std::to_string(targs.size()) + " type argument(s))"
                        : std::string();
  if (tps->size() != targs.size())
    return failing(ctx) ? "type error: '" + n + "' expects " + std::to_string(tps->size()) +
                              " type argument(s), got " + std::to_string(targs.size())
                        : std::string();
  TypeBindings bindings;
  for (size_t i = 0; i < tps->size(); ++i) {
    const TypeParam& tp = (*tps)[i];
    const TypeExprRef& ta = targs[i];
    // Bound before the skip below, because the argument types are substituted in coerce mode too.
    bindings[tp.name] = ta;
    if (ctx.mode == TypeMode::coerce || !ta) continue;
    for (const std::string& b : tp.bounds) {
      // An impl or a built-in ability will do: i32 meets Ord through builtinSatisfies, a struct
      // Point needs an entry for Ord and Point in implReg.
      if (ctx.implReg.contains({b, ta->name}) || builtinSatisfies(ta->name, b)) continue;
      std::string msg = "type error: type '" + ta->name + "' does not satisfy bound '" + b +
                        "' of a generic parameter";
      if (ctx.mode == TypeMode::warn)
        warnTypeError(ctx, msg, ta->line, ta->col);
      else
        return msg;
    }
  }
  NodeList& args = call->callArgs();
  // Gives the parameter index for each argument, -1 for none. The binding's slots run the other
  // way, from parameter to argument, so they are inverted: for parameters a, b, c and arguments
  // named c, a, b the slots 1, 2, 0 become 2, 0, 1.
  std::vector<int64_t> paramOf(args.size(), -1);
  if (!call->callArgNames().empty()) {
    ArgBinding bind = bindNamedArgs(call->callArgNames(), args.size(), *params);
    if (bind.error.empty()) {
      for (size_t p = 0; p < bind.slots.size(); ++p)
        if (bind.slots[p] >= 0 && static_cast<size_t>(bind.slots[p]) < args.size())
          paramOf[bind.slots[p]] = static_cast<int64_t>(p);
    } else {
      // A failed binding is not reported here; the arguments are simply matched by position.
      for (size_t j = 0; j < args.size(); ++j) paramOf[j] = static_cast<int64_t>(j);
    }
  } else {
    for (size_t j = 0; j < args.size(); ++j) paramOf[j] = static_cast<int64_t>(j);
  }
  for (size_t j = 0; j < args.size(); ++j) {
    const int64_t p = paramOf[j];
    if (p < 0 || static_cast<size_t>(p) >= ptypes->size() || !(*ptypes)[p] || !args[j]) continue;
    TypeExprRef pt = substituteTypeParams((*ptypes)[p].get(), bindings);
    if (!pt) continue;
    NodeRef& arg = args[j];
    const std::string a = inferExprType(ctx, arg.get(), vt);
    const bool user = ctx.structDefs.contains(a) || ctx.enumDefs.contains(a);
    const std::string msg = "type error: explicit type argument '" + typeExprText(pt.get()) +
                            "' in call to '" + n + "' is incompatible with argument of type '" + a +
                            "'";
    auto builtinWrap = [&](std::string_view fn) {
      // arg refers to the slot in the call, so the assignment puts the wrapper into the tree with
      // the old argument inside it.
      arg = newCall(fn, NodeList{arg}, true, arg->line, arg->col, {}, 64, arg->srcFile);
    };
    auto coerceWrap = [&] {
      NodeRef c = newNode(nkCoerce);
      c->line = arg->line;
      c->col = arg->col;
      c->srcFile = arg->srcFile;
      c->coerceExpr() = arg;
      c->coerceTargetType() = pt->name;
      // The inserted node converts in coerce mode whatever mode this pass runs in.
      c->coerceMode() = TypeMode::coerce;
      arg = c;
    };
    // Returns true when the finding ends the walk.
    auto incompatible = [&](auto convert) -> bool {
      // For a str parameter given 5, fail and strict return the message, warn reports it and
      // rewrites the argument to str(5), and coerce rewrites it without a word. The warning comes
      // before the conversion, which replaces arg.
      if (failing(ctx)) return true;
      if (ctx.mode == TypeMode::warn) warnTypeError(ctx, msg, arg->line, arg->col);
      convert();
      return false;
    };
    const std::string& pn = pt->name;
    if (pn == "str") {
      if (isNumericName(a) || a == "bool" || a == "bytes" || user) {
        if (incompatible([&] { builtinWrap("str"); })) return msg;
      } else if (ctx.mode == TypeMode::coerce && a != "str" && !isCallOf(arg.get(), "str")) {
        builtinWrap("str");
      }
    } else if (isNumericType(pt.get())) {
      if (a == "str" || a == "bytes" || user) {
        if (incompatible(coerceWrap)) return msg;
      } else {
        // A literal that the type cannot hold is refused where the mode
        // refuses other incompatible arguments.
        double lo, hi;
        // For u8 the literal 300 is refused as above 255, and 2.5 is refused for any integer type
        // because truncation changes it. Float types have no range and skip the test, as do
        // arguments that are not a bare number.
        if (failing(ctx) && arg->kind() == nkNumber && integerRange(pn, lo, hi)) {
          const double v = arg->numVal();
          if (v < lo || v > hi || v != std::trunc(v))
            return "type error: value " + arg->numText() + " does not fit explicit type '" + pn +
                   "' in call to '" + n + "'";
        }
        // Arguments that fit, or whose type is unknown, are coerced in every mode, unless they
        // already are a coercion or a call of that type.
        if (arg->kind() != nkCoerce && !isCallOf(arg.get(), pn)) coerceWrap();
      }
    } else if (pn == "bool") {
      if (a == "str" || a == "bytes" || user) {
        if (incompatible([&] { builtinWrap("bool"); })) return msg;
      } else if (!isCallOf(arg.get(), "bool")) {
        builtinWrap("bool");
      }
    } else if ((ctx.structDefs.contains(pn) || ctx.enumDefs.contains(pn)) && !a.empty()) {
      bool ok = a == pn;
      // An enum parameter also accepts a value typed by one of its members, so Circle passes where
      // Shape is asked.
      if (const StrList* members = ctx.enumDefs.find(pn))
        ok = ok || std::find(members->begin(), members->end(), a) != members->end();
      // No conversion leads to a struct or enum, so outside fail and strict a mismatch leaves the
      // argument as it is.
      if (!ok && failing(ctx)) return msg;
    }
  }
  return {};
}

std::string checkGenericCall(TraitCtx& ctx, Node* call, const VarTypeTable& vt) {
  const std::string n = call->callName();
  if (!call->callTypeArgs().empty()) {
    std::string e = checkExplicitTypeArgs(ctx, call, vt);
    if (!e.empty()) return e;
  }
  const NodeList& args = call->callArgs();
  if (const auto* pts = ctx.fnParamTraits.find(n))
    for (const auto& [i, trait] : *pts) {
      if (static_cast<size_t>(i) >= args.size()) continue;
      std::string t = staticTypeOf(args[i].get(), ctx.structDefs, vt);
      // This error does not depend on the mode. It needs a known struct type; an argument of
      // unknown or other type passes.
      if (ctx.structDefs.contains(t) && !ctx.implReg.contains({trait, t}))
        return "type '" + t + "' does not implement trait '" + trait + "'";
    }
  if (ctx.mode != TypeMode::coerce)
    if (const auto* gbs = ctx.fnGenericBounds.find(n))
      for (const auto& [i, bounds] : *gbs) {
        if (static_cast<size_t>(i) >= args.size()) continue;
        std::string t = staticTypeOf(args[i].get(), ctx.structDefs, vt);
        // With no known type there is nothing to hold against the bounds.
        if (t.empty()) continue;
        for (const std::string& b : bounds) {
          if (ctx.implReg.contains({b, t}) || builtinSatisfies(t, b)) continue;
          std::string msg = "type error: type '" + t + "' does not satisfy bound '" + b +
                            "' of a generic parameter";
          if (ctx.mode == TypeMode::warn)
            warnTypeError(ctx, msg, 0, 0);
          else
            return msg;
        }
      }
  // Comes last, so it sees the arguments as checkExplicitTypeArgs has wrapped them.
  return resolveMethodCall(ctx, call, vt);
}

namespace {

// Entries that blocks inside an assignment dropped from the table the
// assignment lent them, so that the assignment can put them back.
using TypeUndo = std::vector<std::pair<std::string, std::string>>;

// Declared early because the walk and its helpers call each other. A null undo means that nobody
// needs the table's dropped entries back.
std::string genericCallsIn(TraitCtx& ctx, Node* n, VarTypeTable& vt, TypeUndo* undo);

// An assignment's target and value are checked with the variable's new type
// known, and what they do to the table ends with them. The entry is made in
// place and undone afterwards, instead of copying the table per assignment
// (which made a block of n typed assignments cost n^2).
std::string genericCallsInAssign(TraitCtx& ctx, Node* n, VarTypeTable& vt) {
  Node* t = n->asgnTarget().get();
  std::string key, ty;
  if (t && t->kind() == nkVar && n->asgnValue()) {
    ty = staticTypeOf(n->asgnValue().get(), ctx.structDefs, vt);
    if (!ty.empty()) key = t->varName();
  }
  std::optional<std::string> before;
  if (!key.empty()) {
    auto [it, fresh] = vt.try_emplace(key, ty);
    // If x was str and now gets an i64 value, before keeps str while the entry reads i64 for the
    // walks below. A name that was absent leaves before empty and is erased at the end.
    if (!fresh) before = std::exchange(it->second, ty);
  }
  TypeUndo undo;
  std::string e = genericCallsIn(ctx, n->asgnTarget().get(), vt, &undo);
  if (e.empty()) e = genericCallsIn(ctx, n->asgnValue().get(), vt, &undo);
  // Applied backwards, so that when a name was noted twice its earliest type is written last and
  // stays.
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) vt[it->first] = std::move(it->second);
  // Has to follow the undo loop, which may have written the temporary type back under key. The
  // lasting change is left to typesOfBlock, which the enclosing block calls after the statement.
  if (!key.empty()) {
    if (before)
      vt[key] = std::move(*before);
    else
      vt.erase(key);
  }
  return e;
}

// The kinds with a walk of their own: e takes its error, and the answer is
// true. All others just pass the walk on to their children.
bool genericCallsInOwn(TraitCtx& ctx, Node* n, VarTypeTable& vt, TypeUndo* undo, std::string& e) {
  // Tables of their own (a function's, a block's copy) owe nothing to undo.
  auto walk = [&](Node* c, VarTypeTable& t) {
    if (e.empty()) e = genericCallsIn(ctx, c, t, &t == &vt ? undo : nullptr);
  };
  switch (n->kind()) {
    case nkCall:
      if (!n->callArgs().empty() || !n->callTypeArgs().empty()) {
        e = checkGenericCall(ctx, n, vt);
        if (!e.empty()) return true;
      }
      // Read after the check, so wrappers it has just inserted are walked as well, and calls
      // nested inside them are reached.
      for (const NodeRef& a : n->callArgs()) walk(a.get(), vt);
      return true;
    case nkProgram:
      for (const NodeRef& item : n->items()) walk(item.get(), vt);
      return true;
    case nkFunctionDef: {
      // Answering true without a walk keeps the whole generated body out of the check.
      if (n->fnName().rfind("__trait_dispatch_", 0) == 0) return true;
      VarTypeTable inner = vt;
      // The type list may be shorter than the parameter list. A parameter without a type keeps
      // whatever entry the enclosing table had for its name.
      const size_t limit = std::min(n->fnParams().size(), n->fnParamTypes().size());
      for (size_t i = 0; i < limit; ++i)
        if (const TypeExprRef& t = n->fnParamTypes()[i]) inner[n->fnParams()[i]] = t->name;
      walk(n->fnBody().get(), inner);
      return true;
    }
    case nkBlock: {
      VarTypeTable inner = vt;
      for (const NodeRef& s : n->blkStmts()) {
        // Checked before typesOfBlock records its effect, so a statement is judged by the types
        // that held ahead of it.
        walk(s.get(), inner);
        if (!e.empty()) return true;
        typesOfBlock(ctx, s.get(), inner);
      }
      // Has to read vt before dropChangedTypes alters it. If x was i64 outside and the block made
      // it str, the pair x and i64 is noted for the assignment to restore.
      if (undo) {
        for (const auto& [name, type] : vt) {
          auto in = inner.find(name);
          if (in == inner.end() || in->second != type) undo->emplace_back(name, type);
        }
      }
      dropChangedTypes(vt, inner);
      return true;
    }
    case nkPrint:
      for (const NodeRef& a : n->prArgs()) walk(a.get(), vt);
      return true;
    case nkPrintf:
      for (const NodeRef& a : n->pfArgs()) walk(a.get(), vt);
      return true;
    case nkAssign:
      e = genericCallsInAssign(ctx, n, vt);
      return true;
    default:
      return false;
  }
}

std::string genericCallsIn(TraitCtx& ctx, Node* n, VarTypeTable& vt, TypeUndo* undo) {
  if (!n) return {};
  std::string e;
  if (genericCallsInOwn(ctx, n, vt, undo, e)) return e;
  // The rest share the table and owe their undo to it, so a run of them (a
  // chain of signs, a long concatenation) is walked without recursing on its
  // depth; only the kinds above take a walk of their own.
  walkPreOrder(n, [&](Node* c) {
    if (!e.empty()) return false;
    // n itself was declined above, so it is entered without asking again. A node that
    // genericCallsInOwn took has walked its own children, and false keeps them from being visited
    // twice.
    return c == n || !genericCallsInOwn(ctx, c, vt, undo, e);
  });
  return e;
}

}  // namespace

std::string checkGenericCalls(TraitCtx& ctx, Node* n, VarTypeTable& vt) {
  // No assignment encloses the starting node, so there is nothing to undo for.
  return genericCallsIn(ctx, n, vt, nullptr);
}

}  // namespace ombrix
