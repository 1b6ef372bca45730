// What the loop shapes of the C emitter ask about a loop before choosing
// one: the loop-safe built-ins, the limb-array and guarded typed-array
// plans, the index sign fact, the arrays a body indexes or writes, and the
// safety tests that keep hoisted element pointers valid while a fast loop
// runs. Nothing here emits anything or changes emitter state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/c/lower_ctx.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// The 28 built-ins a fast loop body may call (none touches an array).
bool isLoopSafeBuiltin(std::string_view name);

struct LimbLoopPlan {
  bool ok = false;
  std::string iv;
  const Node* bound = nullptr;
  bool descending = false;
  std::vector<std::string> arrays;
};
struct TypedLoopPlan {
  bool ok = false;
  std::string iv;
  const Node* bound = nullptr;
  bool inclusive = false;
  std::vector<std::string> arrays;
};
// A counted loop from 0 or 1 up to a literal or a natively held number that
// stores elements of global arrays at its index: their storage can be set aside for the whole range
// before it runs.
struct FillRoomPlan {
  const Node* bound = nullptr;  // a number literal or a variable
  std::vector<std::string> arrays;
};
struct IndexSignFact {
  bool ok = false;
  std::string iv;
  int64_t fact = 0;  // 1: an integer >= 0; 2: an integer >= 1
};

LimbLoopPlan analyzeLimbArrayLoop(const Node* forNode, const LowerCtx& cx);
TypedLoopPlan analyzeTypedArrayLoop(const Node* forNode, const LowerCtx& cx);
// Usable only when nothing in the body can store into the index: no
// unsafe call, closure call, getline or delete.
IndexSignFact analyzeIndexSignFact(const Node* forNode, const LowerCtx& cx);
// Empty arrays when the loop is not of that form.
FillRoomPlan analyzeFillRoom(const Node* forNode, const LowerCtx& cx);
// Provably an integer of at least 1 (literals, sign facts, sums, products).
bool isPositiveIntExpr(const Node* e);
// e or a node below it is a field or NF.
bool mentionsFieldOrNF(const Node* e);

// Arrays indexed anywhere under node (subscripts inside subscripts too),
// and arrays whose elements are assigned or incremented, in first-seen
// order without duplicates.
void collectIndexedArrays(const Node* node, std::vector<std::string>& acc);
void collectWrittenArrays(const Node* node, std::vector<std::string>& acc);
// One of the raw arrays of the body being emitted is an array parameter of
// the current function.
bool rawArraysIncludeParam(const LowerCtx& cx);
// The body may change array storage behind hoisted pointers without a
// call: delete, for-in, getline or getval anywhere in it.
bool bodyMutatesArrays(const Node* body);
// Every element write of the array in the body keeps its native integer
// storage: plain stores of native integer values into 64-bit lanes only.
bool elementWritesKeepStorage(const Node* body, std::string_view arr, const LowerCtx& cx);
// An array a hoisted loop may address directly: native 64-bit integer
// storage (every dense slot is an element, so a read through the pointer
// is the element), raw in the body being emitted, and written only in
// ways that keep that storage.
bool isHoistableIntArray(std::string_view arr, const Node* body, const LowerCtx& cx);

// Every element node (nkIndex) of the array in the body passes the test, and
// the body indexes the array at least once.
bool allSubscriptsOf(const Node* body, std::string_view arr,
                     FunctionRef<bool(const Node* element)> test);
// The rule for hoisted arrays that include an array parameter (which may
// alias any array): not inside another hoisted loop, and every array the
// body writes by element is hoisted.
bool paramHoistAllowed(const std::vector<std::string>& hoist, const Node* body, const LowerCtx& cx);

}  // namespace ombrix
