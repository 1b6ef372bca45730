// Unknown annotation names, once per position and annotation text. The walk
// keeps its own stack, so deep expression chains cost no native stack.
#include "frontend/checks/type_names.hpp"

#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

using ParamSet = std::shared_ptr<const std::set<std::string>>;

// The words printed in diagnostics; both POSIX editions share one word.
const char* dialectWord(Dialect d) {
  switch (d) {
    case dlPosix2018:
    case dlPosix2024:
      return "posix";
    case dlCommon2024:
      return "common";
    case dlDorrik:
      return "dorrik";
    default:
      return "dorrikin";
  }
}

// Holds what one run accumulates: the known names, the reports already made and the diagnostics.
// The registry is valid only once registryBuilt is set, which checkTypeExpr sees to.
struct TypeNameCheck {
  Dialect dialect;
  Node* program = nullptr;
  // The known names, gathered at the first annotation: most programs have
  // none and need not build it.
  std::unordered_set<std::string> registry;
  bool registryBuilt = false;
  std::unordered_set<std::string> seen;
  std::vector<Diagnostic> errors;

  void buildRegistry() {
    registryBuilt = true;
    // Inline texts: constant data with no pointers to relocate.
    static constexpr char kBase[][7] = {"i8",  "i16",   "i32",    "i64",  "int",  "u8",
                                        "u16", "u32",   "u64",    "uint", "byte", "f32",
                                        "f64", "float", "number", "str",  "bool"};
    static constexpr char kDorrik[][11] = {
        "dyn",   "any",   "bytes", "Option", "Result", "MappedFile", "List",  "Set",
        "Queue", "Deque", "Dict",  "Eq",     "Ord",    "Add",        "Sub",   "Mul",
        "Div",   "Mod",   "Neg",   "Not",    "BitAnd", "BitOr",      "Index", "Dynamic"};
    for (const char* n : kBase) registry.insert(n);
    if (dialect == dlDorrik)
      for (const char* n : kDorrik) registry.insert(n);
    // Trait declarations may already have been taken out of the tree, with their names kept on the
    // program; the walk below finds those still in place. Reading both makes the check work in
    // either state.
    if (program->kind() == nkProgram)
      for (const std::string& n : program->declaredTraitNames())
        if (!n.empty()) registry.insert(n);
    if (dialect == dlDorrik)
      walkPreOrder(program, [this](Node* n) {
        if (n->kind() == nkStructDef) registry.insert(n->structName());
        if (n->kind() == nkEnumDef) registry.insert(n->enumName());
        if (n->kind() == nkTraitDef) registry.insert(n->traitName());
        return true;
      });
  }

  // Checks a name and then its parameters recursively. `given` is empty for the outermost type;
  // inner types receive the outer annotation's text, so a bad Foo in List[Foo] is reported with
  // the whole annotation as well as its own name. A name passes if it is in the registry or is a
  // type parameter in scope.
  void checkTypeExpr(const TypeExpr* t, const std::string& given, const ParamSet& params) {
    if (!t) return;
    if (!registryBuilt) buildRegistry();
    const std::string text = given.empty() ? typeExprText(t) : given;
    if (!registry.count(t->name) && !params->count(t->name)) {
      std::string key =
          std::to_string(t->line) + ":" + std::to_string(t->col) + ":" + t->name + ":" + text;
      // The key joins position, name and full text, so a second visit to the same annotation adds
      // no second diagnostic.
      if (seen.insert(key).second) {
        std::string msg = "unknown type name '" + t->name + "' in annotation";
        // The full annotation is shown just when it says more than the bare name.
        if (text != t->name) msg += " '" + text + "'";
        msg += std::string(" (dialect ") + dialectWord(dialect) + ")";
        errors.push_back(Diagnostic{msg, t->line, t->col});
      }
    }
    for (const TypeExprRef& p : t->params) checkTypeExpr(p.get(), text, params);
  }
};

// Makes the scope for a generic function or struct. With no type parameters the outer set is
// shared; otherwise it is copied before names are added, because entries waiting on the stack may
// still hold the outer set. A nested function thus sees the parameters of those around it.
ParamSet extend(const ParamSet& base, const std::vector<TypeParam>& tps) {
  if (tps.empty()) return base;
  auto s = std::make_shared<std::set<std::string>>(*base);
  for (const TypeParam& tp : tps) s->insert(tp.name);
  return s;
}

}  // namespace

std::vector<Diagnostic> checkTypeAnnotations(Node* program, Dialect dialect) {
  if (!program || dialect == dlDorrikin) return {};
  TypeNameCheck c;
  c.dialect = dialect;
  c.program = program;
  const ParamSet none = std::make_shared<const std::set<std::string>>();
  // Each entry carries a node together with the type parameters visible there, so leaving a
  // generic function needs no undo step. The stack is last in, first out, so children are pushed
  // in reverse to be visited in source order.
  std::vector<std::pair<Node*, ParamSet>> stack;
  if (program->kind() == nkProgram) {
    const NodeList items = program->items();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (*it) stack.emplace_back(it->get(), none);
  } else {
    stack.emplace_back(program, none);
  }
  std::vector<Node*> kids;
  while (!stack.empty()) {
    auto [n, params] = std::move(stack.back());
    stack.pop_back();
    const std::string noText;
    auto push = [&stack](Node* child, const ParamSet& p) {
      if (child) stack.emplace_back(child, p);
    };
    // Cases that end in continue have dealt with their annotations and chosen which children to
    // visit; those that break fall through to the generic child walk below.
    switch (n->kind()) {
      case nkFunctionDef: {
        ParamSet inner = extend(params, n->typeParams);
        for (const TypeExprRef& t : n->fnParamTypes()) c.checkTypeExpr(t.get(), noText, inner);
        c.checkTypeExpr(n->fnRetType().get(), noText, inner);
        push(n->fnBody().get(), inner);
        continue;
      }
      case nkStructDef: {
        ParamSet inner = extend(params, n->typeParams);
        for (const TypeExprRef& t : n->structFieldTypes()) c.checkTypeExpr(t.get(), noText, inner);
        continue;
      }
      case nkEnumDef:
        continue;
      case nkLet:
      case nkLocal:
      case nkStatic:
        c.checkTypeExpr(n->declType().get(), noText, params);
        push(n->declInit().get(), params);
        continue;
      case nkAssign:
        c.checkTypeExpr(n->asgnDeclType().get(), noText, params);
        // Pushed before the target, so the target is popped and reported first.
        push(n->asgnValue().get(), params);
        push(n->asgnTarget().get(), params);
        continue;
      case nkCall:
        for (const TypeExprRef& t : n->callTypeArgs()) c.checkTypeExpr(t.get(), noText, params);
        for (auto it = n->callArgs().rbegin(); it != n->callArgs().rend(); ++it)
          push(it->get(), params);
        continue;
      case nkLambda:
        for (const TypeExprRef& t : n->lamParamTypes()) c.checkTypeExpr(t.get(), noText, params);
        c.checkTypeExpr(n->lamRetType().get(), noText, params);
        push(n->lamBody().get(), params);
        continue;
      default:
        break;
    }
    kids.clear();
    // forEachChild runs forward, so the children are collected before being pushed in reverse. The
    // vector is reused between rounds to save allocations.
    forEachChild(n, [&kids](Node* k) {
      if (k) kids.push_back(k);
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, params);
  }
  return c.errors;
}

}  // namespace ombrix
