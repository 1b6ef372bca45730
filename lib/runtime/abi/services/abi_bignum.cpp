// The big-number entries of compiled programs beside the family itself: the
// decimal text of a handle ("0" for one that is not live), and the
// comparison that fails on a handle that is not live, as bn_cmp does.
#include <memory>
#include <string>
#include <string_view>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/crypto/bignum.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"
#include "runtime/value/runtime_error.hpp"

using namespace ombrix;

extern "C" {

int ombrix_bn_to_str_vh(long long bn) {
  return abiGuard(0, [&](AbiState& s) {
    std::unique_ptr<char, void (*)(void*)> text(ombrix_bn_to_cstr_alloc(int64_t(bn)),
                                                ombrix_libressl_free);
    return abiPushValue(s, newAwkValue(text ? std::string_view(text.get()) : "0"));
  });
}

long long ombrix_bn_cmp_checked(long long a, long long b) {
  return abiGuard(0LL, [&](AbiState&) -> long long {
    long long c = ombrix_bn_cmp(a, b);
    if (c == -2)
      throw ValueError("ombrix: bn_cmp: invalid big-number handle " +
                       std::to_string(ombrix_bn_cmp(a, a) == -2 ? a : b));
    return c;
  });
}

}  // extern "C"
