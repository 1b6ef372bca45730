// The trait pass driver: one context, the sub-passes in their fixed order,
// the first failure ends the run.
#include "frontend/checks/trait_pass.hpp"

#include <set>

#include "frontend/checks/dispatch_lower.hpp"
#include "frontend/checks/generic_check.hpp"
#include "frontend/checks/impl_check.hpp"
#include "frontend/checks/method_resolve.hpp"
#include "frontend/checks/try_lower.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// One row of the built-in table: a trait name and, for each of its methods, the parameter names
// including self. The rows become trait declarations in injectBuiltinTraits.
struct BuiltinTrait {
  const char* name;
  std::vector<std::pair<const char*, StrList>> methods;
};

// The table is a function-local static, so it is built on the first call and shared by later ones.
// A trait may list several methods: Index carries both index_get and index_set.
const std::vector<BuiltinTrait>& builtinTraits() {
  static const std::vector<BuiltinTrait> kTraits = {
      {"Eq", {{"eq", {"self", "other"}}}},
      {"Ord", {{"cmp", {"self", "other"}}}},
      {"Add", {{"add", {"self", "other"}}}},
      {"Sub", {{"sub", {"self", "other"}}}},
      {"Mul", {{"mul", {"self", "other"}}}},
      {"Div", {{"div", {"self", "other"}}}},
      {"Mod", {{"mod", {"self", "other"}}}},
      {"Neg", {{"neg", {"self"}}}},
      {"Not", {{"lnot", {"self"}}}},
      {"BitAnd", {{"band", {"self", "other"}}}},
      {"BitOr", {{"bor", {"self", "other"}}}},
      {"Index", {{"index_get", {"self", "key"}}, {"index_set", {"self", "key", "val"}}}},
      {"Dynamic", {{"get_attr", {"self", "name"}}, {"set_attr", {"self", "name", "val"}}}},
  };
  return kTraits;
}

// Fills both sets in one recursive walk. The bodies of a compile-time conditional are walked
// without choosing a branch, so a trait declared in one branch counts as declared for the whole
// program. Null items are skipped.
void collectTraitNames(const NodeList& items, std::set<std::string>& declared,
                       std::set<std::string>& implemented) {
  for (const NodeRef& n : items) {
    if (!n) continue;
    switch (n->kind()) {
      case nkTraitDef:
        declared.insert(n->traitName());
        break;
      case nkImplDef:
        implemented.insert(n->implTraitName());
        break;
      case nkCompileIf:
        for (const NodeList& body : n->compileBodies())
          collectTraitNames(body, declared, implemented);
        break;
      case nkNamespaceActor:
        collectTraitNames(n->nsActorItems(), declared, implemented);
        break;
      default:
        break;
    }
  }
}

// Takes trait and impl declarations out of a list (and out of `when`
// bodies and actor namespaces inside it), recording the declared traits.
void removeDecls(NodeList& items, Node* program) {
  NodeList kept;
  kept.reserve(items.size());
  for (NodeRef& n : items) {
    // The trait node is dropped from the list, so its name and methods are saved on the program
    // first; later passes can still read them there.
    if (n && n->kind() == nkTraitDef) {
      program->declaredTraitNames().push_back(n->traitName());
      for (const NodeRef& m : n->traitMethods()) program->traitMethodsForValidation().push_back(m);
      continue;
    }
    if (n && n->kind() == nkImplDef) continue;
    if (n && n->kind() == nkCompileIf)
      for (NodeList& body : n->compileBodies()) removeDecls(body, program);
    if (n && n->kind() == nkNamespaceActor) removeDecls(n->nsActorItems(), program);
    // Whatever is not a declaration keeps its relative order, null entries included.
    kept.push_back(std::move(n));
  }
  items = std::move(kept);
}

}  // namespace

void injectBuiltinTraits(Node* program) {
  if (!program || program->kind() != nkProgram) return;
  std::set<std::string> declared, implemented;
  collectTraitNames(program->items(), declared, implemented);
  if (implemented.empty()) return;  // most programs: the table is not even built
  NodeList added;
  for (const BuiltinTrait& t : builtinTraits()) {
    // Injection needs both conditions: an impl exists, and the program has no trait of that name.
    // A program with `impl Add` and its own `trait Add` keeps its own declaration.
    if (!implemented.count(t.name) || declared.count(t.name)) continue;
    NodeList methods;
    // The methods get a null body, so the injected trait states signatures and offers no default
    // implementation.
    for (const auto& [m, params] : t.methods)
      methods.push_back(newFunctionDef(m, params, nullptr, 0, 0));
    added.push_back(newTraitDef(t.name, std::move(methods), 0, 0));
  }
  if (added.empty()) return;
  NodeList& items = program->items();
  // The new traits go in front of the program's own items, whose order stays as it was.
  added.insert(added.end(), items.begin(), items.end());
  items = std::move(added);
}

// Runs the sub-passes in an order that matters. Built-in traits are injected before checkImpls so
// that an impl of an undeclared Eq has a trait to be checked against. The registries from that
// check then seed the context the later steps share, and the first error text ends the run.
TraitCheckResult checkTraits(Node* program, bool strict, TypeMode mode) {
  injectBuiltinTraits(program);
  ImplCheckResult impls = checkImpls(program, strict);
  if (!impls.ok) return {false, impls.error};
  if (!program || program->kind() != nkProgram) return {};
  TraitCtx ctx;
  ctx.program = NodeRef(program);
  ctx.mode = mode;
  ctx.traitReg = std::move(impls.traitReg);
  ctx.inherentReg = std::move(impls.inherentReg);
  ctx.implReg = impls.implReg;
  for (auto& [key, info] : ctx.implReg)
    if (key.first == "Dynamic") {
      ctx.hasDynamicImpls = true;
      break;
    }
  collectDecls(ctx, program);
  // Must come after collectDecls, which supplies structDefs, and before removeDecls: the lowering
  // finds impl methods and default bodies through the impl and trait items that removeDecls takes
  // out.
  std::string e = lowerTryPropagation(program, mode, ctx.structDefs);
  if (!e.empty()) return {false, e};
  // removeDecls appends to these two lists, so they are emptied first; otherwise entries from an
  // earlier run would remain beside the new ones.
  program->declaredTraitNames().clear();
  program->traitMethodsForValidation().clear();
  removeDecls(program->items(), program);
  e = lowerDynamicDispatch(ctx);
  if (!e.empty()) return {false, e};
  VarTypeTable opTypes;
  resolveOperators(ctx, program, opTypes);
  // resolveOperators reports through the context and not through a return value, so its error has
  // to be read here before going on.
  if (!ctx.opErr.empty()) return {false, ctx.opErr};
  VarTypeTable callTypes;
  e = checkGenericCalls(ctx, program, callTypes);
  if (!e.empty()) return {false, e};
  lowerBuiltinMethodFallbacks(ctx);
  return {};
}

}  // namespace ombrix
