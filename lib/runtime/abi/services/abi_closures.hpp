// Function values of compiled programs: an emitted C function paired with
// the values it captured and its parameter names, and the calls of one from
// emitted C (by handle) and from runtime procedures (by value).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/collections/coll_hof.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

// The code of a function value: argument handles and their count, capture
// handles (null when none) and their count; answers the result's handle.
using CabiClosureFn = int (*)(int*, int, int*, int);

struct CabiClosure : RtObject {
  CabiClosureFn cfn = nullptr;
  std::vector<AwkValue> caps;  // copies taken when the closure was made
  std::vector<std::string> paramNames;

  CabiClosure() : RtObject(RtTag::rtCallable, &destroyBox) {}
  // The interpreter's closures share the callable tag: the destroy routine
  // tells the two apart.
  static bool holds(const RtObject* o) noexcept {
    return o && o->tag == RtTag::rtCallable && o->destroy == &destroyBox;
  }

 private:
  static void destroyBox(RtObject* o) { delete static_cast<CabiClosure*>(o); }
};

// The closure a value holds, or null.
inline CabiClosure* asCabiClosure(const AwkValue& v) noexcept {
  return v.extKind == vekCallable && CabiClosure::holds(v.extRef)
             ? static_cast<CabiClosure*>(v.extRef)
             : nullptr;
}

// Calls the function value with copies of the arguments pushed as handles;
// the result is a copy of the value its handle names. A value that is not a
// function ends the process (status 2); a failure left pending by the call
// stops the caller's walk.
AwkValue invokeCabiClosureVal(const AwkValue& fn, const AwkValue* args, size_t n);

// The adapter runtime procedures call back through; `fn` must outlive it.
inline CollCallback cabiCallback(const AwkValue& fn) noexcept {
  return CollCallback{[](void* env, const AwkValue* args, size_t n) {
                        return invokeCabiClosureVal(*static_cast<const AwkValue*>(env), args, n);
                      },
                      const_cast<AwkValue*>(&fn)};
}

}  // namespace ombrix
