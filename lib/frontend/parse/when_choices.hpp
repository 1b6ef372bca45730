// The branches a parse takes of the `when` items (and, in dorrikin, the
// `:>if` chains) whose branches declare what the parser registers for the
// whole program: structs, enums, overrides of built-ins. The parser fills
// its tables before any condition can be decided, so such a program is
// parsed twice: once to decide the conditions, then with the choices made.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct WhenChoices {
  // False for the first parse, whose tree only serves to decide the
  // conditions: the declarations of every branch fill the tables as they
  // come, so the checks that read them (a constructor's argument count, an
  // enum's members) are not made. True for the second: `taken` gives, by
  // the source file (as its nodes name it), line and column of the `when`
  // token, the branch that exists (-1: none); the others are skipped
  // unread. A `when` it does not name has every branch read.
  bool decided = false;
  std::map<std::tuple<std::string, std::int64_t, std::int64_t>, std::int64_t> taken;
  // Set by the first parse when it met such a `when`: the second is needed.
  bool needsSecondParse = false;
};

// A `when` a branch of which declares a struct, an enum or an override of
// a built-in, at any depth: one the second parse reads as `taken` says.
bool isTypeDeclaringWhen(const Node* n);

// Into `choices.taken`, the branch each such `when` under `items` takes, in
// function bodies and actions too, through the taken branches only, as
// `branchOf` gives it (-1: none; -2: undecided, left out of `taken`, every
// branch searched).
void chooseTypeDeclaringWhens(const NodeList& items, WhenChoices& choices,
                              FunctionRef<std::int64_t(const Node*)> branchOf);

}  // namespace ombrix
