// Call checks of the scope walk: built-in signatures and the built-ins that
// take an array by name, undefined functions, named arguments, function names
// passed as values, and the deferred kinds of bare-name arguments, carried
// between callers and callees to a fixpoint once the whole program is walked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/analysis/scope_check.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/builtin_sigs.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Built-ins with one argument given by bare name: that argument is not
// walked as a scalar use; split records it as an array. The name inline: a
// view is a relocated pointer, written at every start.
struct NameArgRule {
  InlineName<11> name;
  size_t minArgs;
  size_t maxArgs;
  size_t nameArg;
  bool recordsArray;
};

constexpr NameArgRule kNameArgRules[] = {
    {"split", 2, SIZE_MAX, 1, true},
    {"_vec_store", 3, 3, 0, false},
    {"_vec_load", 4, 4, 2, false},
    {"length", 1, 1, 0, false},
};

const NameArgRule* findNameArgRule(std::string_view name, const NodeList& args) {
  for (const NameArgRule& r : kNameArgRules) {
    if (r.name.view() != name) continue;
    if (args.size() < r.minArgs || args.size() > r.maxArgs) return nullptr;
    const Node* a = args[r.nameArg].get();
    return a && a->kind() == nkVar ? &r : nullptr;
  }
  return nullptr;
}

void walkArgs(ScopeChecker& b, const NodeList& args, const ScopeCtx& sc, size_t skip) {
  for (size_t i = 0; i < args.size(); ++i)
    if (i != skip) checkNode(b, args[i].get(), sc);
}

void checkBuiltinCall(ScopeChecker& b, Node* call, const ScopeCtx& sc) {
  const NodeList& args = call->callArgs();
  checkBuiltinCallArgs(call->callName(), args, call->line, call->col, b.res);
  const NameArgRule* rule = findNameArgRule(call->callName(), args);
  if (!rule) {
    walkArgs(b, args, sc, SIZE_MAX);
    return;
  }
  const Node* named = args[rule->nameArg].get();
  if (rule->recordsArray && !checkArrayName(b, sc, named->varName(), named->line, named->col))
    recordVarUse(b.res, resolveVarRef(sc, named->varName()), true, named->line, named->col);
  if (rule->name.view() == "length") return;  // the lone argument is the name
  walkArgs(b, args, sc, rule->nameArg);
}

bool isKnownKind(VarKind k) { return k == vkScalar || k == vkArray; }

// A collection or bytes value passed to a parameter the callee uses as an
// array, untyped: the conflict says that only a typed parameter reads it so.
void noteCollectionForArrayParam(ScopeChecker& b, const VarRef& arg, const VarRef& param,
                                 size_t before) {
  if (b.res.errors.size() == before || varKindOf(b.res, param) != vkArray) return;
  std::string_view type = indexedValueTypeOf(b, arg);
  if (type.empty()) return;
  b.res.errors.back().msg += "; it holds a " + std::string(type) + ", and function '" +
                             shownName(param.fn) + "' uses its parameter '" + param.name +
                             "' as an array: a parameter reads a collection so only when "
                             "declared with its type (`function " +
                             shownName(param.fn) + "(" + param.name + ": " + std::string(type) +
                             ")`)";
}

}  // namespace

void checkCall(ScopeChecker& b, Node* call, const ScopeCtx& sc) {
  if (call->callIsBuiltin()) {
    checkBuiltinCall(b, call, sc);
    return;
  }
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  const auto callee = b.funcParams.find(name);
  const bool known = callee != b.funcParams.end();
  // A namespace-qualified call has no plain name until its path is
  // flattened: it is not reported as undefined here.
  if (!b.hasLambda && !call->callFromMethodSugar() && !known && !name.empty() &&
      !b.structDefs.count(name))
    addDiagnostic(
        b.res,
        "calling undefined function '" + (call->nsFunc().empty() ? name : call->nsFunc()) + "'",
        call->line, call->col);
  // The parameter each argument lands in: a named argument binds by name,
  // so its kind joins that parameter's, not the one at its position.
  std::vector<int64_t> paramOfArg(args.size());
  for (size_t i = 0; i < args.size(); ++i) paramOfArg[i] = static_cast<int64_t>(i);
  if (known && !call->callArgNames().empty()) {
    ArgBinding binding = bindNamedArgs(call->callArgNames(), args.size(), callee->second);
    if (!binding.error.empty()) {
      addDiagnostic(b.res,
                    "call to '" + (call->nsFunc().empty() ? shownName(name) : call->nsFunc()) +
                        "': " + binding.error,
                    call->line, call->col);
    } else {
      for (int64_t& p : paramOfArg) p = INT64_MAX;
      for (size_t j = 0; j < binding.slots.size(); ++j)
        if (binding.slots[j] >= 0 && size_t(binding.slots[j]) < args.size())
          paramOfArg[size_t(binding.slots[j])] = static_cast<int64_t>(j);
    }
  }
  const FuncInfo* info = b.res.functions.find(name);
  if (info && info->isExtern) {
    walkArgs(b, args, sc, SIZE_MAX);
    return;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    Node* a = args[i].get();
    if (!a || a->kind() != nkVar) {
      checkNode(b, a, sc);
      continue;
    }
    const std::string& v = a->varName();
    if (b.funcParams.count(v) && !isParamOf(sc, v)) {
      if (b.dialect == dlDorrik)
        a->varIsFuncRef() = true;
      else
        addDiagnostic(b.res, "can't use function '" + shownName(v) + "' as argument", a->line,
                      a->col);
      continue;
    }
    // Scalar or array is decided by the callee's use of the parameter.
    b.pendingCalls.push_back(
        PendingCall{dupScopeCtx(sc), v, name, paramOfArg[i], a->line, a->col, b.file});
  }
}

void resolvePendingCalls(ScopeChecker& b) {
  if (b.pendingCalls.empty()) return;
  // The walk is over, so every scope is final: resolve each reference once.
  struct Link {
    VarRef arg;
    VarRef param;
    const PendingCall* pc;
  };
  std::vector<Link> links;
  links.reserve(b.pendingCalls.size());
  for (const PendingCall& pc : b.pendingCalls) {
    auto it = b.funcParams.find(pc.calleeName);
    // Extra arguments, externs and struct constructors get nothing.
    if (it == b.funcParams.end() || pc.paramIdx >= static_cast<int64_t>(it->second.size()))
      continue;
    links.push_back(Link{resolveVarRef(pc.callerScope, pc.argName),
                         VarRef{pc.calleeName, it->second[static_cast<size_t>(pc.paramIdx)]}, &pc});
  }
  // Each change makes an unknown kind known or a known one a conflict, and
  // a conflict travels no further, so the loop ends.
  bool changed = true;
  while (changed) {
    changed = false;
    for (const Link& l : links) {
      const VarKind o = varKindOf(b.res, l.arg);
      const VarKind t = varKindOf(b.res, l.param);
      const int64_t line = l.pc->line;
      const int64_t col = l.pc->col;
      const size_t before = b.res.errors.size();
      if (isKnownKind(o) && t == vkUnknown) {
        recordVarUse(b.res, l.param, o == vkArray, line, col);
        changed = true;
      } else if (o == vkUnknown && isKnownKind(t)) {
        recordVarUse(b.res, l.arg, t == vkArray, line, col);
        changed = true;
      } else if (isKnownKind(o) && isKnownKind(t) && o != t) {
        recordVarUse(b.res, l.arg, t == vkArray, line, col);
        noteCollectionForArrayParam(b, l.arg, l.param, before);
        recordVarUse(b.res, l.param, o == vkArray, line, col);
        changed = true;
      }
      stampDiagnosticFile(b.res.errors, before, l.pc->file);
    }
  }
}

}  // namespace ombrix
