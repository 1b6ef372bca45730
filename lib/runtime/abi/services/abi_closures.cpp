// Closures of compiled programs: making a function value from an emitted
// function and its captures, and calling it with positional or named
// arguments. Every call pushes fresh copies of the captures as handles, so
// an assignment to a captured scalar lasts for that call only.
#include "runtime/abi/services/abi_closures.hpp"

#include <iterator>
#include <stdexcept>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

[[noreturn]] void endNonCallable() noexcept {
  abiExit(2, "ombrix: runtime error: call of a non-callable value");
}

// The closure behind a handle; anything else ends the run. It is held for
// the call by a handle of its own, not by a C++ reference: an exit, next or
// nextfile in the body leaves by a long jump, which runs no destructor, and
// the handles are released where that jump lands.
CabiClosure* callableAt(AbiState& s, int h) {
  if (h < 0 || size_t(h) >= s.ombrixVals.size()) endNonCallable();
  CabiClosure* c = asCabiClosure(s.ombrixVals[size_t(h)]);
  if (!c) endNonCallable();
  abiPushValue(s, s.ombrixVals[size_t(h)]);
  return c;
}

// Raised when the emitted function left a failure pending: it is already
// recorded, so the walk that called it stops and its entry returns zero.
struct PendingInCall {};

// Pushes the captures and runs the code; the handle it answered.
int callWithCaptures(AbiState& s, const CabiClosure& c, int* args, int nargs) {
  size_t n = c.caps.size();
  int small[8];
  std::vector<int> many;
  int* caps = nullptr;
  if (n > 0) {
    if (n > std::size(small)) many.resize(n);
    caps = n > std::size(small) ? many.data() : small;
    for (size_t i = 0; i < n; ++i) caps[i] = abiPushValue(s, c.caps[i]);
  }
  return c.cfn(args, nargs, caps, int(n));
}

}  // namespace

AwkValue invokeCabiClosureVal(const AwkValue& fn, const AwkValue* args, size_t n) {
  AbiState& s = abi();
  CabiClosure* raw = asCabiClosure(fn);
  if (!raw) endNonCallable();
  Ref<CabiClosure> c(raw);
  int small[4];
  std::vector<int> many;
  int* hs = small;
  if (n > std::size(small)) {
    many.resize(n);
    hs = many.data();
  }
  for (size_t i = 0; i < n; ++i) hs[i] = abiPushValue(s, args[i]);
  int r = callWithCaptures(s, *c, n ? hs : nullptr, int(n));
  if (s.failed) throw PendingInCall{};
  return abiValueAt(s, r);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_make_closure(void* fn, int* caps, int ncaps, const char** names, int nnames) {
  return abiGuard(0, [&](AbiState& s) {
    auto c = makeRef<CabiClosure>();
    c->cfn = reinterpret_cast<CabiClosureFn>(fn);
    std::vector<AwkValue> copies = abiValuesOf(s, caps, ncaps);
    c->caps = std::move(copies);
    if (nnames < 0) throw std::out_of_range("negative parameter count");
    c->paramNames.reserve(size_t(nnames));
    for (int i = 0; i < nnames; ++i) c->paramNames.emplace_back(cText(names ? names[i] : nullptr));
    return abiPushValue(s, newAwkValueCallable(c.get()));
  });
}

// The callee of f.(args) or of a call by a variable's name, checked before
// the arguments run: any value but a function ends the run with the message
// given, after the output so far, as the interpreter reports it.
int ombrix_check_callable(int fn, const char* msg) {
  AbiState& s = abi();
  if (fn >= 0 && size_t(fn) < s.ombrixVals.size() && asCabiClosure(s.ombrixVals[size_t(fn)]))
    return fn;
  abiExitOutputFirst(2, msg ? msg : "ombrix: runtime error: call of a non-callable value");
}

int ombrix_invoke(int fn, int* args, int nargs) {
  return abiGuard(0, [&](AbiState& s) {
    CabiClosure* c = callableAt(s, fn);
    return callWithCaptures(s, *c, args, nargs);
  });
}

int ombrix_invoke_named(int fn, int* args, int nargs, const char** names, int nnames) {
  return abiGuardEnding(0, [&](AbiState& s) {
    CabiClosure* c = callableAt(s, fn);
    if (nargs > 0 && !args) abiRangeFailure("argument array of count", nargs);
    std::vector<std::string> argNames;
    if (nnames > 0 && names) {
      argNames.reserve(size_t(nnames));
      for (int i = 0; i < nnames; ++i) argNames.emplace_back(cText(names[i]));
    }
    int64_t params = int64_t(c->paramNames.size());
    std::vector<int64_t> bound = ombrixMapNamedArgs(argNames, nargs, params, c->paramNames);
    std::vector<int> a(bound.size(), OMBRIX_ARG_ABSENT);
    for (size_t j = 0; j < bound.size(); ++j)
      if (bound[j] >= 0) a[j] = args[bound[j]];
    return callWithCaptures(s, *c, a.empty() ? nullptr : a.data(), int(a.size()));
  });
}

}  // extern "C"
