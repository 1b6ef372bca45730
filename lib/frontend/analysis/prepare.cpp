// The front-end check driver: the fixed order of the checks that stand
// between parsing and analysis, the pragma table they fill and the module
// state that directive expansion and the warning printer read.
#include "frontend/analysis/prepare.hpp"

#include <utility>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/program_shape.hpp"
#include "frontend/checks/directive_expand.hpp"
#include "frontend/checks/impl_check.hpp"
#include "frontend/checks/ns_collisions.hpp"
#include "frontend/checks/ns_visibility.hpp"
#include "frontend/checks/pattern_register.hpp"
#include "frontend/checks/trait_pass.hpp"
#include "frontend/checks/vec_check.hpp"
#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

Dialect gPreparedDialect = dlCommon2024;
NodeRef gPreparedProgram;  // released at process exit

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
  // A plain program (program_shape.hpp) has no namespace, directive,
  // pattern registration, vector or operator for the checks after the
  // built-in traits to find: they would leave it and the pragmas as they are.
  const bool plain = analysisShortcuts && isPlainProgram(program);
  // Visibility reads fnNsRename, which directive expansion empties.
  std::string visibility = plain ? std::string() : checkNamespaceVisibility(program);
  if (!visibility.empty()) return fail(std::move(visibility));
  injectBuiltinTraits(program);
  ImplCheckResult impls = checkImpls(program, false);
  if (!impls.ok) return fail(std::move(impls.error));
  if (plain) return succeed();
  StructTypes structTypes;
  collectStructTypes(program, structTypes);
  std::string directiveError;
  if (!expandDirectives(program, pragmas, structTypes, directiveError))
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
