// map, filter, reduce and find with a function value, and the Option and
// Result entries of compiled programs: the collection module's procedures,
// calling back into emitted code through the closure adapter. A refusal
// (ValueError, AwkFatalError) ends the run with its message, as the
// interpreter's run does.
#include <string>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_closures.hpp"
#include "runtime/collections/coll_hof.hpp"
#include "runtime/value/bytes_search.hpp"

using namespace ombrix;

namespace {

// The function argument of a higher-order built-in, checked before the
// walk as the interpreter checks it.
void requireFunction(const AwkValue& f, const char* op) {
  if (!asCabiClosure(f))
    throw ValueError(std::string("ombrix: ") + op + " expects a callable function");
}

// Operands are copies (boxes shared), since callbacks grow the value table
// under any reference into it.
template <AwkValue (*Op)(const AwkValue&, CollCallback)>
int withFunction(int v, int fn, const char* op) {
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue f = abiValueAt(s, fn);
    AwkValue x = abiValueAt(s, v);
    requireFunction(f, op);
    return abiPushValue(s, Op(x, cabiCallback(f)));
  });
}

template <AwkValue (*Op)(const AwkValue&)>
int optTest(int v) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, Op(abiValueAt(s, v))); });
}

}  // namespace

extern "C" {

int ombrix_coll_map(int coll, int fn) { return withFunction<awkMap>(coll, fn, "map"); }
int ombrix_coll_filter(int coll, int fn) { return withFunction<awkFilter>(coll, fn, "filter"); }

int ombrix_coll_reduce(int coll, int init, int fn) {
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue f = abiValueAt(s, fn);
    AwkValue c = abiValueAt(s, coll);
    AwkValue acc = abiValueAt(s, init);
    requireFunction(f, "reduce");
    return abiPushValue(s, awkReduce(c, acc, cabiCallback(f)));
  });
}

int ombrix_coll_find(int subject, int x) {
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue c = abiValueAt(s, subject);
    AwkValue f = abiValueAt(s, x);
    if (c.extKind == vekBytes && c.extRef) return abiPushValue(s, bytesFind(c, f, 0));
    requireFunction(f, "find");
    return abiPushValue(s, awkFind(c, cabiCallback(f)));
  });
}

int ombrix_opt_is_some(int v) { return optTest<awkOptResIsSome>(v); }
int ombrix_opt_is_none(int v) { return optTest<awkOptResIsNone>(v); }
int ombrix_res_is_ok(int v) { return optTest<awkOptResIsOk>(v); }
int ombrix_res_is_err(int v) { return optTest<awkOptResIsErr>(v); }

int ombrix_opt_unwrap(int v) {
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue r = awkOptResUnwrap(abiValueAt(s, v));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_opt_unwrap_or(int v, int dflt) {
  return abiGuardEnding(0, [&](AbiState& s) {
    const AwkValue& x = abiValueAt(s, v);
    AwkValue r = awkOptResUnwrapOr(x, abiValueAt(s, dflt));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_opt_ok_or(int v, int err) {
  return abiGuardEnding(0, [&](AbiState& s) {
    const AwkValue& x = abiValueAt(s, v);
    AwkValue r = awkOptResOkOr(x, abiValueAt(s, err));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_opt_and_then(int v, int fn) { return withFunction<awkOptResAndThen>(v, fn, "and_then"); }
int ombrix_res_map_err(int v, int fn) { return withFunction<awkOptResMapErr>(v, fn, "map_err"); }

}  // extern "C"
