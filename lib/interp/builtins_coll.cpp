// The collection family: one table row per name (both spellings share an
// operation) with the argument count it reads and the collection routine that
// does the work. Arguments are evaluated left to right, once each; the
// higher-order names call the program's function through callClosure.
#include "interp/builtins_coll.hpp"

#include <stdexcept>
#include <string>

#include "frontend/builtin_registry.hpp"
#include "frontend/node.hpp"
#include "interp/builtin_dispatch.hpp"
#include "interp/builtins_bytes.hpp"
#include "interp/closures.hpp"
#include "interp/interp.hpp"
#include "runtime/coll_hof.hpp"
#include "runtime/coll_inplace.hpp"
#include "runtime/collections.hpp"
#include "runtime/structs.hpp"

namespace ombrix {

namespace {

using Op1 = AwkValue (*)(const AwkValue&);
using Op2 = AwkValue (*)(const AwkValue&, const AwkValue&);
using Op3 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);
using OpHof = AwkValue (*)(const AwkValue&, CollCallback);

// The shape tells runCollBuiltin how many arguments to evaluate and which pointer of the row to
// call. csReduce, csFind and csTry rows carry no pointer, because the switch names their routines
// directly.
enum CollShape : uint8_t { csUnary, csBinary, csTernary, csHof, csReduce, csFind, csTry };
enum EffectCheck : uint8_t { ecNone, ecPure, ecMutates };

// One built-in. The pointer that matches the shape has to be set, since runCollBuiltin calls it
// without a null check; the others stay null.
struct CollRow {
  std::string_view name;
  std::string_view alias;  // the PascalCase spelling, or empty
  CollShape shape;
  Op1 op1 = nullptr;
  Op2 op2 = nullptr;
  Op3 op3 = nullptr;
  OpHof hof = nullptr;
  const char* hofName = nullptr;  // for the callable message
  // Checked by collBuiltinOp when the name is found, not when the built-in runs.
  EffectCheck effect = ecNone;
};

// These wrappers have exactly the OpHof signature, so their addresses fit the table whatever the
// declared signature of the runtime routine is.
AwkValue hofMap(const AwkValue& v, CollCallback f) { return awkMap(v, f); }
AwkValue hofFilter(const AwkValue& v, CollCallback f) { return awkFilter(v, f); }
AwkValue hofAndThen(const AwkValue& v, CollCallback f) { return awkOptResAndThen(v, f); }
AwkValue hofMapErr(const AwkValue& v, CollCallback f) { return awkOptResMapErr(v, f); }

// The braces fill the first three fields; the rest take their default initialisers, so a row
// starts with null pointers and no effect check.
CollRow unary(std::string_view n, std::string_view a, Op1 f, EffectCheck e = ecNone) {
  CollRow r{n, a, csUnary};
  r.op1 = f;
  r.effect = e;
  return r;
}
CollRow binary(std::string_view n, std::string_view a, Op2 f) {
  CollRow r{n, a, csBinary};
  r.op2 = f;
  return r;
}
CollRow hof(std::string_view n, OpHof f, const char* label) {
  CollRow r{n, {}, csHof};
  r.hof = f;
  r.hofName = label;
  return r;
}

// Built once, on the first call. A row's index is its operation number ("keys" is 0, "values" is
// 1), so inserting a row renumbers those after it, and a number means something only together with
// this table.
const CollRow* collRows(size_t& count) {
  static const CollRow rows[] = {
      unary("keys", "Keys", awkKeys),
      unary("values", "Values", awkValues),
      unary("items", "Items", awkItems),
      unary("sort", "Sort", awkSort),
      unary("reverse", "Reverse", awkReverse),
      unary("clone", "Clone", awkCloneCollection),
      unary("is_empty", "IsEmpty", awkIsEmpty, ecPure),
      unary("dequeue", "Dequeue", awkDequeue),
      unary("pop_front", "PopFront", awkPopFront, ecMutates),
      unary("pop_back", "PopBack", awkPopBack, ecMutates),
      unary("peek_front", "PeekFront", awkPeekFront, ecPure),
      unary("peek_back", "PeekBack", awkPeekBack, ecPure),
      binary("enqueue", "Enqueue", awkEnqueue),
      binary("push_front", "PushFront", awkPushFront),
      binary("contains", "Contains", awkContains),
      binary("index_of", "IndexOf", awkIndexOf),
      binary("merge", "Merge", awkMerge),
      binary("extend", "Extend", awkExtend),
      binary("union", "Union", awkUnion),
      binary("intersection", "Intersection", awkIntersection),
      binary("difference", "Difference", awkDifference),
      binary("is_subset", "IsSubset", awkIsSubset),
      [] {
        // The single three-argument row, built in place instead of through a helper.
        CollRow r{"slice", "Slice", csTernary};
        r.op3 = awkSlice;
        return r;
      }(),
      unary("is_some", {}, awkOptResIsSome),
      unary("is_none", {}, awkOptResIsNone),
      unary("is_ok", {}, awkOptResIsOk),
      unary("is_err", {}, awkOptResIsErr),
      unary("unwrap", {}, awkOptResUnwrap),
      binary("unwrap_or", {}, awkOptResUnwrapOr),
      binary("ok_or", {}, awkOptResOkOr),
      hof("map", hofMap, "map"),
      hof("filter", hofFilter, "filter"),
      CollRow{"reduce", {}, csReduce},
      CollRow{"find", {}, csFind},
      hof("and_then", hofAndThen, "and_then"),
      hof("map_err", hofMapErr, "map_err"),
      CollRow{"dk_try", {}, csTry},
  };
  count = sizeof(rows) / sizeof(rows[0]);
  return rows;
}

// The program's function behind a collection routine's callback; the
// interpreter is held for the whole call.
struct CollCallbackEnv {
  // Both pointers are borrowed. The box comes from the evaluated function argument, so that value
  // has to stay alive in the caller until the collection routine returns.
  Interp* in;
  ClosureBox* fn;
};

// Adapts the C-style callback to callClosure. The arguments arrive const, so they are copied into
// a local array that callClosure can take as its own. The array holds two values, and both the
// loop and the count passed on are capped to match.
AwkValue callBack(void* env, const AwkValue* args, size_t n) {
  auto* e = static_cast<CollCallbackEnv*>(env);
  AwkValue copies[2];
  for (size_t i = 0; i < n && i < 2; ++i) copies[i] = args[i];
  AwkValue out;
  static const StrList kNoNames;
  callClosure(*e->in, *e->fn, copies, n < 2 ? n : 2, kNoNames, out);
  return out;
}

// The label is the built-in's name for the message, as in "ombrix: map expects a callable
// function". The returned box is borrowed from f and must not outlive it.
ClosureBox* requireCallable(const AwkValue& f, const char* label) {
  ClosureBox* box = isCallableValue(f.extRef, f.extKind) ? asClosure(f.extRef) : nullptr;
  if (!box) throw ValueError(std::string("ombrix: ") + label + " expects a callable function");
  return box;
}

// Evaluates on every call, with the side effects of the expression, so callers ask for each index
// once and in the order the program should observe.
AwkValue arg(Interp& in, Node* call, size_t i) {
  AwkValue v;
  evalExpr(in, builtinArg(call, i), v);
  return v;
}

// Calls the function without arguments and turns the outcome into a struct. The function's own
// return value is dropped, so the Ok does not carry it.
void runTry(Interp& in, Node* call, AwkValue& result) {
  AwkValue f = arg(in, call, 0);
  ClosureBox* box = isCallableValue(f.extRef, f.extKind) ? asClosure(f.extRef) : nullptr;
  if (!box) {
    // Unlike requireCallable, a value that cannot be called gives an Err here instead of throwing.
    result = makeResultStruct(in, "Err", newAwkValue(std::string_view("dk_try: argument is not callable")));
    return;
  }
  static const StrList kNoNames;
  try {
    AwkValue ignored;
    callClosure(in, *box, nullptr, 0, kNoNames, ignored);
  } catch (const InterpSignal&) {
    // This handler has to stand before the next one: handlers are tried in order, so a control
    // signal leaves dk_try even if its type is also a std::runtime_error.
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

// Returns the row index. The effect check uses the row's main name, so "IsEmpty" is checked as
// "is_empty".
int32_t collBuiltinOp(std::string_view name) {
  size_t n;
  const CollRow* rows = collRows(n);
  for (size_t i = 0; i < n; ++i) {
    const CollRow& r = rows[i];
    // The empty test keeps a row without an alias from matching an empty name.
    if (r.name != name && (r.alias.empty() || r.alias != name)) continue;
    if (r.effect == ecPure) enforceEffect(r.name, bePure);
    if (r.effect == ecMutates) enforceEffect(r.name, beMutatesArg0);
    return int32_t(i);
  }
  return -1;
}

// op must be a non-negative result of collBuiltinOp; it indexes the table without a range check.
void runCollBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  size_t n;
  const CollRow& r = collRows(n)[op];
  switch (r.shape) {
    case csUnary:
      result = r.op1(arg(in, call, 0));
      return;
    case csBinary: {
      // Held in a local because C++ does not fix the order in which the arguments of one call are
      // evaluated; nesting both calls to arg could run the second expression first.
      AwkValue a = arg(in, call, 0);
      result = r.op2(a, arg(in, call, 1));
      return;
    }
    case csTernary: {
      AwkValue a = arg(in, call, 0);
      AwkValue b = arg(in, call, 1);
      result = r.op3(a, b, arg(in, call, 2));
      return;
    }
    case csHof: {
      AwkValue a = arg(in, call, 0);
      AwkValue f = arg(in, call, 1);
      // The callable check comes after both arguments are evaluated, so their side effects have
      // happened when it throws. The local f keeps the closure reachable while env points at it.
      CollCallbackEnv env{&in, requireCallable(f, r.hofName)};
      result = r.hof(a, CollCallback{callBack, &env});
      return;
    }
    case csReduce: {
      AwkValue a = arg(in, call, 0);
      AwkValue init = arg(in, call, 1);
      AwkValue f = arg(in, call, 2);
      CollCallbackEnv env{&in, requireCallable(f, "reduce")};
      result = awkReduce(a, init, CollCallback{callBack, &env});
      return;
    }
    case csFind: {
      AwkValue a = arg(in, call, 0);
      // Gets the first argument already evaluated, so it is not evaluated again. A true return
      // means the result is set and the callable path below is skipped.
      if (callBytesFind(in, call, a, result)) return;
      AwkValue f = arg(in, call, 1);
      CollCallbackEnv env{&in, requireCallable(f, "find")};
      result = awkFind(a, CollCallback{callBack, &env});
      return;
    }
    case csTry:
      runTry(in, call, result);
      return;
  }
}

// On false the result is untouched and no argument has been evaluated, so the caller can go on to
// another family.
bool callBuiltinColl(Interp& in, Node* call, AwkValue& result) {
  int32_t op = collBuiltinOp(call->callName());
  if (op < 0) return false;
  runCollBuiltin(in, call, op, result);
  return true;
}

// Field names come from the program's declaration of the variant if it has fields, otherwise
// "value" for Ok and "error" for any other variant. One payload is passed however many fields are
// declared: with three declared fields, three names go with a single value.
AwkValue makeResultStruct(Interp& in, std::string_view variant, const AwkValue& payload) {
  const StrList* declared = in.structDefs.find(variant);
  Str names[1];
  // Owns the declared names while fieldNames points into it, so it has to live until
  // newStructValue returns. The pointer is taken after the last insertion, when the storage no
  // longer moves.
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
