// map, filter, reduce and find over Lists, and the Option/Result built-ins.
// The program's function comes in as a plain function pointer with its
// environment, so the walk pays no std::function on every element.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// A program function: args holds one value (two for reduce: the accumulator,
// then the element). Exceptions it raises travel out of the operation.
struct CollCallback {
  AwkValue (*fn)(void* env, const AwkValue* args, size_t n) = nullptr;
  void* env = nullptr;

  AwkValue operator()(const AwkValue& x) const { return fn(env, &x, 1); }
  AwkValue operator()(const AwkValue& acc, const AwkValue& x) const {
    AwkValue args[2] = {acc, x};
    return fn(env, args, 2);
  }
};

AwkValue awkMap(const AwkValue& v, CollCallback fn);
AwkValue awkFilter(const AwkValue& list, CollCallback fn);
AwkValue awkReduce(const AwkValue& list, const AwkValue& init, CollCallback fn);
AwkValue awkFind(const AwkValue& list, CollCallback fn);

// "Some", "None", "Ok" or "Err" for those struct values; "" otherwise.
Str optResTag(const AwkValue& v);
// The tag, or ValueError "ombrix: <op> expects an Option (Some/None) or
// Result (Ok/Err) value".
Str optResRequire(const AwkValue& v, std::string_view op);

AwkValue awkOptResIsSome(const AwkValue& v);
AwkValue awkOptResIsNone(const AwkValue& v);
AwkValue awkOptResIsOk(const AwkValue& v);
AwkValue awkOptResIsErr(const AwkValue& v);
AwkValue awkOptResUnwrap(const AwkValue& v);
AwkValue awkOptResUnwrapOr(const AwkValue& v, const AwkValue& dflt);
AwkValue awkOptResOkOr(const AwkValue& v, const AwkValue& err);
AwkValue awkOptResAndThen(const AwkValue& v, CollCallback fn);
AwkValue awkOptResMapErr(const AwkValue& v, CollCallback fn);

}  // namespace ombrix
