// The front-end check driver: the fixed order of the checks that stand
// between parsing and analysis, the pragma table they fill and the module
// state that directive expansion and the warning printer read. Checks of
// subsystems still to come stand in the order as named steps that pass.
#include "frontend/analysis/prepare.hpp"

#include <utility>
#include <vector>

#include "frontend/checks/call_rewrite.hpp"
#include "frontend/checks/exhaustive_check.hpp"
#include "frontend/checks/impl_check.hpp"
#include "frontend/checks/ns_collisions.hpp"
#include "frontend/checks/ns_visibility.hpp"
#include "frontend/checks/pattern_register.hpp"
#include "frontend/checks/strict_typing.hpp"
#include "frontend/checks/trait_pass.hpp"
#include "frontend/checks/vec_check.hpp"
#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

Dialect gPreparedDialect = dlCommon2024;
NodeRef gPreparedProgram;  // released at process exit

struct CheckOutcome {
  bool ok = true;
  std::string error;
};

// ---- Steps whose checks come later ----------------------------------------

// ---- Pragma statements ----------------------------------------------------

std::string pragmaOr(const PragmaTable& pragmas, std::string_view key, std::string_view dflt);

// One statement list under the "types" word in force: pragma and comment
// statements leave it (a pragma's setting reaches `table` at program level
// and the rest of this list's scope), non-exhaustive case facts become
// findings, and every other statement is queued with the word at its place.
struct ScopedNode {
  Node* node;
  std::string types;
  bool explicitTypes = false;  // the program set "types" itself
};

bool takePragmaStatements(NodeList& stmts, PragmaTable* table, std::string types,
                          bool explicitTypes, std::vector<ScopedNode>& queue, std::string& error) {
  NodeList kept;
  bool changed = false;
  for (NodeRef& s : stmts) {
    const bool drop = s && (s->kind() == nkMacroPragma || s->kind() == nkMacroDnl ||
                            s->kind() == nkTypeExhaustive);
    if (drop && !changed) {
      // From the first dropped statement on, the list is rebuilt.
      changed = true;
      kept.reserve(stmts.size());
      for (NodeRef& k : stmts) {
        if (&k == &s) break;
        kept.push_back(k);
      }
    }
    if (s && s->kind() == nkMacroPragma) {
      if (table) {
        (*table)[s->pragmaName()] = s->pragmaValue();
        if (s->pragmaName() == "types") (*table)["__types_explicit"] = "1";
      }
      if (s->pragmaName() == "types") {
        types = s->pragmaValue();
        explicitTypes = true;
      }
      continue;
    }
    if (s && s->kind() == nkMacroDnl) continue;
    if (s && s->kind() == nkTypeExhaustive) {
      if (!checkExhaustiveNode(s.get(), types, error)) return false;
      continue;
    }
    if (s) queue.push_back({s.get(), types, explicitTypes});
    if (changed) kept.push_back(s);
  }
  if (changed) stmts = std::move(kept);
  return true;
}

// The part of directive expansion the driver needs until the whole pass
// lands: pragma statements fill the table (program level) or a scoped copy,
// comment statements leave the tree, and non-exhaustive case facts give
// their findings. Other directives are left in place.
bool applyPragmaStatements(Node* program, PragmaTable& pragmas, const StructTypes& structTypes,
                           std::string& error) {
  if (!program || program->kind() != nkProgram) return true;
  std::vector<ScopedNode> top;
  if (!takePragmaStatements(program->items(), &pragmas, pragmaOr(pragmas, "types", "fail"), false,
                            top, error))
    return false;
  const std::string programTypes = pragmaOr(pragmas, "types", "fail");
  const bool programExplicit = pragmas.count("__types_explicit") != 0;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkNamespaceActor &&
        !takePragmaStatements(item->nsActorItems(), &pragmas, programTypes, programExplicit, top,
                              error))
      return false;
  std::vector<ScopedNode> stack(top.rbegin(), top.rend());
  std::vector<ScopedNode> queued;
  std::vector<Node*> kids;
  DeclaredTypes declared;
  while (!stack.empty()) {
    ScopedNode sn = std::move(stack.back());
    stack.pop_back();
    Node* n = sn.node;
    if (n->kind() == nkBlock) {
      queued.clear();
      if (!takePragmaStatements(n->blkStmts(), nullptr, sn.types, sn.explicitTypes, queued, error))
        return false;
      for (auto it = queued.rbegin(); it != queued.rend(); ++it) stack.push_back(std::move(*it));
      continue;
    }
    const TypeMode mode = typeModeFromWord(sn.types).value_or(TypeMode::coerce);
    if (n->kind() == nkLet || n->kind() == nkLocal || n->kind() == nkStatic) {
      if (n->declType()) declared[n->declName()] = n->declType()->name;
      if (!checkStrictTyping(n, mode, sn.explicitTypes, error)) return false;
    }
    if (n->kind() == nkCall) {
      if (!rewriteCallBefore(n, pragmas, declared)) continue;  // now a literal
      if (!coerceConstructorArgs(n, structTypes, mode, error)) return false;
    }
    kids.clear();
    forEachChild(n, [&kids](Node* c) {
      if (c) kids.push_back(c);
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      stack.push_back({*it, sn.types, sn.explicitTypes});
  }
  return true;
}

std::string pragmaOr(const PragmaTable& pragmas, std::string_view key, std::string_view dflt) {
  auto it = pragmas.find(key);
  return it == pragmas.end() ? std::string(dflt) : it->second;
}

}  // namespace

bool hasRawArgsPragma(const PragmaTable& pragmas) { return pragmaOr(pragmas, "args", "") == "raw"; }

void collectStructTypes(Node* node, StructTypes& structTypes) {
  if (!node) return;
  // Pre-order in source order, so that a later definition wins.
  std::vector<Node*> stack{node};
  std::vector<Node*> kids;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == nkStructDef) {
      structTypes[n->structName()] = n->structFieldTypes();
      continue;
    }
    kids.clear();
    forEachChild(n, [&kids](Node* c) {
      if (c) kids.push_back(c);
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

TraitCheckMode traitCheckModeOf(const PragmaTable& pragmas) {
  TraitCheckMode m;
  if (auto mode = typeModeFromWord(pragmaOr(pragmas, "types", "fail"))) m.mode = *mode;
  m.strict = m.mode == TypeMode::fail || m.mode == TypeMode::strict;
  return m;
}

Dialect preparedDialect() { return gPreparedDialect; }
Node* preparedProgram() { return gPreparedProgram.get(); }

void destroyPrepareResult(PrepareResult& result) {
  result.ok = false;
  result.program = nullptr;
  result.error.clear();
  result.pragmas.clear();
}

void prepareProgram(Node* program, Dialect dialect, std::string_view fileName,
                    std::string_view baseDir, PrepareResult& result) {
  destroyPrepareResult(result);
  gPreparedDialect = dialect;
  gPreparedProgram = NodeRef(program);
  PragmaTable pragmas;
  auto fail = [&](std::string message) {
    result.ok = false;
    result.program = nullptr;
    result.error = std::move(message);
    result.pragmas = std::move(pragmas);
  };
  auto succeed = [&] {
    result.ok = true;
    result.program = NodeRef(program);
    result.pragmas = std::move(pragmas);
  };
  // No front-end check applies to POSIX programs.
  if (isPosixDialect(dialect)) {
    succeed();
    return;
  }
  pragmas["types"] = dialect == dlCommon2024 ? "coerce" : "fail";
  // Visibility reads fnNsRename, which directive expansion empties.
  std::string visibility = checkNamespaceVisibility(program);
  if (!visibility.empty()) return fail(std::move(visibility));
  injectBuiltinTraits(program);
  ImplCheckResult impls = checkImpls(program, false);
  if (!impls.ok) return fail(std::move(impls.error));
  StructTypes structTypes;
  collectStructTypes(program, structTypes);
  std::string directiveError;
  if (!applyPragmaStatements(program, pragmas, structTypes, directiveError))
    return fail(std::move(directiveError));
  const std::string mangleMode = pragmaOr(pragmas, "mangle_compat", "hash");
  std::string collision = checkNsMangleCollisions(program, mangleMode);
  if (!collision.empty()) return fail(std::move(collision));
  flattenNamespaceNames(program, mangleMode);
  std::string err;
  if (!checkRegisterPatterns(program, dialect, fileName, baseDir, pragmas, err))
    return fail(std::move(err));
  const TraitCheckMode traitMode = traitCheckModeOf(pragmas);
  VecCheckResult vec = checkVecTypes(program);
  if (!vec.ok) return fail(std::move(vec.error));
  TraitCheckResult traits = checkTraits(program, traitMode.strict, traitMode.mode);
  if (!traits.ok) return fail(std::move(traits.error));
  succeed();
}

}  // namespace ombrix
