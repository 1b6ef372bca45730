// The collection family: one table row per name (both spellings share an
// operation) with the argument count it reads and the collection routine that
// does the work. Arguments are evaluated left to right, once each; the
// higher-order names call the program's function through callClosure.
#include "interp/builtins/builtins_coll.hpp"

#include <stdexcept>
#include <string>

#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/builtins/builtins_bytes.hpp"
#include "interp/eval/closures.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/collections/coll_hof.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/structs.hpp"

namespace ombrix {

namespace {

using OpHof = AwkValue (*)(const AwkValue&, CollCallback);

enum CollShape : uint8_t { csUnary, csBinary, csTernary, csHof, csReduce, csFind, csTry };
enum EffectCheck : uint8_t { ecNone, ecPure, ecMutates };

// A row's shape follows from the kind of routine it is built with; the
// higher-order rows name their callable after the row.
struct CollRow {
  CollRow(std::string_view n, std::string_view a, ValueOp1 f, EffectCheck e = ecNone)
      : name(n), alias(a), shape(csUnary), op1(f), effect(e) {}
  CollRow(std::string_view n, std::string_view a, ValueOp2 f)
      : name(n), alias(a), shape(csBinary), op2(f) {}
  CollRow(std::string_view n, std::string_view a, ValueOp3 f)
      : name(n), alias(a), shape(csTernary), op3(f) {}
  CollRow(std::string_view n, OpHof f) : name(n), shape(csHof), hof(f) {}
  CollRow(std::string_view n, CollShape s) : name(n), shape(s) {}

  std::string_view name;
  std::string_view alias;  // the PascalCase spelling, or empty
  CollShape shape;
  // The operation of the row's shape, the only one read.
  union {
    ValueOp1 op1 = nullptr;
    ValueOp2 op2;
    ValueOp3 op3;
    OpHof hof;
  };
  EffectCheck effect = ecNone;
};

// Built at the first look-up, not relocated and copied at every start:
// a program that calls none of these never builds them.
const auto& collRows() {
  static const CollRow rows[] = {
      {"keys", "Keys", awkKeys},
      {"values", "Values", awkValues},
      {"items", "Items", awkItems},
      {"sort", "Sort", awkSort},
      {"reverse", "Reverse", awkReverse},
      {"clone", "Clone", awkCloneCollection},
      {"is_empty", "IsEmpty", awkIsEmpty, ecPure},
      {"dequeue", "Dequeue", awkDequeue},
      {"pop_front", "PopFront", awkPopFront, ecMutates},
      {"pop_back", "PopBack", awkPopBack, ecMutates},
      {"peek_front", "PeekFront", awkPeekFront, ecPure},
      {"peek_back", "PeekBack", awkPeekBack, ecPure},
      {"enqueue", "Enqueue", awkEnqueue},
      {"push_front", "PushFront", awkPushFront},
      {"contains", "Contains", awkContains},
      {"index_of", "IndexOf", awkIndexOf},
      {"merge", "Merge", awkMerge},
      {"extend", "Extend", awkExtend},
      {"union", "Union", awkUnion},
      {"intersection", "Intersection", awkIntersection},
      {"difference", "Difference", awkDifference},
      {"is_subset", "IsSubset", awkIsSubset},
      {"slice", "Slice", awkSlice},
      {"is_some", {}, awkOptResIsSome},
      {"is_none", {}, awkOptResIsNone},
      {"is_ok", {}, awkOptResIsOk},
      {"is_err", {}, awkOptResIsErr},
      {"unwrap", {}, awkOptResUnwrap},
      {"unwrap_or", {}, awkOptResUnwrapOr},
      {"ok_or", {}, awkOptResOkOr},
      {"map", awkMap},
      {"filter", awkFilter},
      {"reduce", csReduce},
      {"find", csFind},
      {"and_then", awkOptResAndThen},
      {"map_err", awkOptResMapErr},
      {"dk_try", csTry},
  };
  return rows;
}

// The program's function behind a collection routine's callback; the
// interpreter is held for the whole call.
struct CollCallbackEnv {
  Interp* in;
  ClosureBox* fn;
};

AwkValue callBack(void* env, const AwkValue* args, size_t n) {
  auto* e = static_cast<CollCallbackEnv*>(env);
  AwkValue copies[2];
  for (size_t i = 0; i < n && i < 2; ++i) copies[i] = args[i];
  AwkValue out;
  static const StrList kNoNames;
  callClosure(*e->in, *e->fn, copies, n < 2 ? n : 2, kNoNames, out);
  return out;
}

// The function a value holds, or nil when it is not callable.
ClosureBox* callableOf(const AwkValue& f) {
  return isCallableValue(f.extRef, f.extKind) ? asClosure(f.extRef) : nullptr;
}

ClosureBox* requireCallable(const AwkValue& f, std::string_view label) {
  ClosureBox* box = callableOf(f);
  if (!box) throw ValueError("ombrix: " + std::string(label) + " expects a callable function");
  return box;
}

void runTry(Interp& in, Node* call, AwkValue& result) {
  AwkValue f = builtinArgValue(in, call, 0);  // holds the closure for the call
  ClosureBox* box = callableOf(f);
  if (!box) {
    result = makeResultStruct(in, "Err",
                              newAwkValue(std::string_view("dk_try: argument is not callable")));
    return;
  }
  static const StrList kNoNames;
  struct Contain {
    Interp& in;
    explicit Contain(Interp& i) : in(i) { in.containDepth++; }
    ~Contain() { in.containDepth--; }
  };
  try {
    Contain contain(in);
    AwkValue ignored;
    callClosure(in, *box, nullptr, 0, kNoNames, ignored);
  } catch (const InterpSignal&) {
    throw;
  } catch (const std::runtime_error& e) {
    // Every run-time error of the program (value, fatal, format and field
    // errors) becomes the Err; defects of the tables (logic errors) and the
    // control signals pass through.
    result = makeResultStruct(in, "Err", newAwkValue(std::string_view(e.what())));
    return;
  }
  result = makeResultStruct(in, "Ok", newAwkValue(std::string_view()));
}

}  // namespace

int32_t collBuiltinOp(std::string_view name) {
  for (size_t i = 0; i < std::size(collRows()); ++i) {
    const CollRow& r = collRows()[i];
    if (r.name != name && (r.alias.empty() || r.alias != name)) continue;
    if (r.effect == ecPure) enforceEffect(r.name, bePure);
    if (r.effect == ecMutates) enforceEffect(r.name, beMutatesArg0);
    return int32_t(i);
  }
  return -1;
}

void runCollBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const CollRow& r = collRows()[op];
  switch (r.shape) {
    case csUnary:
      result = applyToArgs(in, call, r.op1);
      return;
    case csBinary:
      result = applyToArgs(in, call, r.op2);
      return;
    case csTernary:
      result = applyToArgs(in, call, r.op3);
      return;
    case csHof: {
      AwkValue a = builtinArgValue(in, call, 0);
      AwkValue f = builtinArgValue(in, call, 1);
      CollCallbackEnv env{&in, requireCallable(f, r.name)};
      result = r.hof(a, CollCallback{callBack, &env});
      return;
    }
    case csReduce: {
      AwkValue a = builtinArgValue(in, call, 0);
      AwkValue init = builtinArgValue(in, call, 1);
      AwkValue f = builtinArgValue(in, call, 2);
      CollCallbackEnv env{&in, requireCallable(f, r.name)};
      result = awkReduce(a, init, CollCallback{callBack, &env});
      return;
    }
    case csFind: {
      AwkValue a = builtinArgValue(in, call, 0);
      if (callBytesFind(in, call, a, result)) return;
      AwkValue f = builtinArgValue(in, call, 1);
      CollCallbackEnv env{&in, requireCallable(f, r.name)};
      result = awkFind(a, CollCallback{callBack, &env});
      return;
    }
    case csTry:
      runTry(in, call, result);
      return;
  }
}

bool callBuiltinColl(Interp& in, Node* call, AwkValue& result) {
  int32_t op = collBuiltinOp(call->callName());
  if (op < 0) return false;
  runCollBuiltin(in, call, op, result);
  return true;
}

AwkValue makeResultStruct(Interp& in, std::string_view variant, const AwkValue& payload) {
  const StrList* declared = in.structDefs.find(variant);
  Str names[1];
  std::vector<Str> many;
  const Str* fieldNames = names;
  size_t count = 1;
  if (declared && !declared->empty()) {
    many.reserve(declared->size());
    for (const std::string& f : *declared) many.emplace_back(std::string_view(f));
    fieldNames = many.data();
    count = many.size();
  } else {
    names[0] = Str(variant == "Ok" ? std::string_view("value") : std::string_view("error"));
  }
  return newStructValue(variant, fieldNames, count, &payload, 1);
}

}  // namespace ombrix
