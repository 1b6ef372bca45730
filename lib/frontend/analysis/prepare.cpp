// The front-end check driver: the fixed order of the checks that stand
// between parsing and analysis, the pragma table they fill and the module
// state that directive expansion and the warning printer read. Checks of
// subsystems still to come stand in the order as named steps that pass.
#include "frontend/analysis/prepare.hpp"

#include <utility>
#include <vector>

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

// Namespace visibility and exports come later.
std::string checkNamespaceVisibility(Node*) { return {}; }
// Declarations of the built-in traits that impls implement come later.
void injectBuiltinTraits(Node*) {}
// The early impl check comes later.
CheckOutcome checkImpls(Node*, bool) { return {}; }
// Pattern registration and containment purity come later.
bool checkRegisterPatterns(Node*, Dialect, std::string_view, std::string_view, PragmaTable&,
                           std::string&) {
  return true;
}
// The static Vec type check and its lowering come later.
CheckOutcome checkVecTypes(Node*) { return {}; }
// The trait pass (traits, impls, generics, `?` propagation) comes later.
CheckOutcome checkTraits(Node*, bool, TypeMode) { return {}; }

// ---- Pragma statements ----------------------------------------------------

// Drops the pragma and comment directives of one statement list; a pragma's
// setting goes to `table` at program level. Inside blocks a pragma changes
// only a scoped copy, which ends with the block.
void takePragmaStatements(NodeList& stmts, PragmaTable* table) {
  bool found = false;
  for (const NodeRef& s : stmts)
    found = found || (s && (s->kind() == nkMacroPragma || s->kind() == nkMacroDnl));
  if (!found) return;
  NodeList kept;
  kept.reserve(stmts.size());
  for (NodeRef& s : stmts) {
    if (s && s->kind() == nkMacroPragma) {
      if (table) {
        (*table)[s->pragmaName()] = s->pragmaValue();
        if (s->pragmaName() == "types") (*table)["__types_explicit"] = "1";
      }
      continue;
    }
    if (s && s->kind() == nkMacroDnl) continue;
    kept.push_back(std::move(s));
  }
  stmts = std::move(kept);
}

// The part of directive expansion the driver needs until the whole pass
// lands: program-level pragma statements fill the table, and pragma and
// comment statements leave the tree. Other directives are left in place.
bool applyPragmaStatements(Node* program, PragmaTable& pragmas) {
  if (!program || program->kind() != nkProgram) return true;
  takePragmaStatements(program->items(), &pragmas);
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkNamespaceActor)
      takePragmaStatements(item->nsActorItems(), &pragmas);
  std::vector<Node*> stack{program};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == nkBlock) takePragmaStatements(n->blkStmts(), nullptr);
    forEachChild(n, [&stack](Node* c) {
      if (c) stack.push_back(c);
    });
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
  CheckOutcome impls = checkImpls(program, false);
  if (!impls.ok) return fail(std::move(impls.error));
  StructTypes structTypes;
  collectStructTypes(program, structTypes);
  if (!applyPragmaStatements(program, pragmas)) return fail("directive expansion failed");
  flattenNamespaceNames(program, pragmaOr(pragmas, "mangle_compat", "hash"));
  std::string err;
  if (!checkRegisterPatterns(program, dialect, fileName, baseDir, pragmas, err))
    return fail(std::move(err));
  const TraitCheckMode traitMode = traitCheckModeOf(pragmas);
  CheckOutcome vec = checkVecTypes(program);
  if (!vec.ok) return fail(std::move(vec.error));
  CheckOutcome traits = checkTraits(program, traitMode.strict, traitMode.mode);
  if (!traits.ok) return fail(std::move(traits.error));
  succeed();
}

}  // namespace ombrix
