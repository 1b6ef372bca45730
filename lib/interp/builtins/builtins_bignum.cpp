// The big-number family. Each row names the C function and its integer
// arity; results are integers carrying their decimal text. `bn_cmp` of a
// handle that is not live is an error rather than "equal".
#include "interp/builtins/builtins_bignum.hpp"

#include <string>

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/eval_ops.hpp"
#include "runtime/crypto/bignum.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

using BnOp1 = long long (*)(long long);
using BnOp2 = long long (*)(long long, long long);
using BnOp3 = long long (*)(long long, long long, long long);
using BnOp4 = long long (*)(long long, long long, long long, long long);

// bsInts covers the rows that take and return plain integers; the other four shapes need argument
// or result handling of their own in runBigNumBuiltin.
enum BnShape : uint8_t { bsNew, bsFromStr, bsToStr, bsCmp, bsInts };

// The type of the second constructor argument picks the overload, so a row's arity follows from
// its function's signature and cannot disagree with it. A row built from a shape keeps arity 0 and
// a null f1, and has to be finished before the arity switch is reached.
struct BnRow {
  BnRow(std::string_view n, BnShape s) : name(n), shape(s) {}
  BnRow(std::string_view n, BnOp1 f) : name(n), arity(1), f1(f) {}
  BnRow(std::string_view n, BnOp2 f) : name(n), arity(2), f2(f) {}
  BnRow(std::string_view n, BnOp3 f) : name(n), arity(3), f3(f) {}
  BnRow(std::string_view n, BnOp4 f) : name(n), arity(4), f4(f) {}

  std::string_view name;
  BnShape shape = bsInts;
  uint8_t arity = 0;
  // The operation of the row's arity, the only one read.
  union {
    BnOp1 f1 = nullptr;
    BnOp2 f2;
    BnOp3 f3;
    BnOp4 f4;
  };
};

// Built at the first look-up, not relocated and copied at every start:
// a program that calls none of these never builds them.
const auto& bnRows() {
  static const BnRow rows[] = {
      {"bn_new", bsNew},
      {"bn_from_str", bsFromStr},
      {"bn_free", ombrix_bn_free},
      {"bn_set_int", ombrix_bn_set_int},
      {"bn_copy", ombrix_bn_copy},
      {"bn_add", ombrix_bn_add},
      {"bn_sub", ombrix_bn_sub},
      {"bn_mul", ombrix_bn_mul},
      {"bn_div", ombrix_bn_div},
      {"bn_add_word", ombrix_bn_add_word},
      {"bn_sub_word", ombrix_bn_sub_word},
      {"bn_mul_word", ombrix_bn_mul_word},
      {"bn_div_word", ombrix_bn_div_word},
      {"bn_lshift", ombrix_bn_lshift},
      {"bn_exp_word", ombrix_bn_exp_word},
      {"bn_cmp", bsCmp},
      {"bn_get_int64", ombrix_bn_get_int64},
      {"bn_to_str", bsToStr},
  };
  return rows;
}

// A missing argument raises builtinArg's index error here, before the C function is called.
int64_t intArg(Interp& in, Node* call, size_t i) {
  return truncSatI64(evalNum(in, builtinArg(call, i)));
}

}  // namespace

Str bigNumText(int64_t h) {
  char* text = ombrix_bn_to_cstr_alloc(h);
  if (!text) return Str("0");
  // The Str is built before the buffer is released, because the view points into that buffer.
  Str s{std::string_view(text)};
  ombrix_libressl_free(text);
  return s;
}

int32_t bigNumBuiltinOp(std::string_view name) {
  // The prefix test comes first, so other names neither search the table nor cause it to be built.
  if (name.substr(0, 3) != "bn_") return -1;
  for (size_t i = 0; i < std::size(bnRows()); ++i)
    if (bnRows()[i].name == name) return int32_t(i);
  return -1;
}

// The op must be a row index from bigNumBuiltinOp; -1 is not checked for here.
void runBigNumBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const BnRow& r = bnRows()[op];
  switch (r.shape) {
    case bsNew:
      setIntValue(result, ombrix_bn_new(call->callArgs().empty() ? 0 : intArg(in, call, 0)));
      return;
    case bsFromStr: {
      // The copy is taken while evalStr's temporary still exists, and c_str() adds the terminating
      // null a view does not promise.
      std::string text(evalStr(in, builtinArg(call, 0)).view());
      setIntValue(result, ombrix_bn_from_str(text.c_str()));
      return;
    }
    case bsToStr:
      result = newAwkValue(bigNumText(intArg(in, call, 0)));
      return;
    case bsCmp: {
      // Separate statements fix the order; as arguments of one call, C++ would leave it
      // unspecified.
      int64_t a = intArg(in, call, 0);
      int64_t b = intArg(in, call, 1);
      int64_t c = ombrix_bn_cmp(a, b);
      // Comparing a with itself tells which handle to report: if 5 is dead, cmp(5, 5) is -2 too
      // and 5 is named; if 5 is live, b is named. When both are dead, a is named.
      if (c == -2)
        throw ValueError("ombrix: bn_cmp: invalid big-number handle " +
                         std::to_string(ombrix_bn_cmp(a, a) == -2 ? a : b));
      setIntValue(result, c);
      return;
    }
    case bsInts:
      break;
  }
  // Four slots match the largest arity a BnRow constructor sets; a wider operation needs a larger
  // array and its own case below.
  int64_t a[4];
  for (size_t i = 0; i < r.arity; ++i) a[i] = intArg(in, call, i);
  int64_t v = 0;
  switch (r.arity) {
    case 1:
      v = r.f1(a[0]);
      break;
    case 2:
      v = r.f2(a[0], a[1]);
      break;
    case 3:
      v = r.f3(a[0], a[1], a[2]);
      break;
    // Only arity 4 is left, since integer rows come from the four function constructors.
    default:
      v = r.f4(a[0], a[1], a[2], a[3]);
      break;
  }
  setIntValue(result, v);
}

bool callBuiltinBigNum(Interp& in, Node* call, AwkValue& result) {
  int32_t op = bigNumBuiltinOp(call->callName());
  if (op < 0) return false;
  runBigNumBuiltin(in, call, op, result);
  return true;
}

}  // namespace ombrix
