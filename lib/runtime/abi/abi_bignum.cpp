// The big-number entry of compiled programs that hands back a value: the
// decimal text of a big-number handle ("0" for one that is not live).
#include <memory>
#include <string_view>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/crypto/bignum.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"

using namespace ombrix;

extern "C" {

int ombrix_bn_to_str_vh(long long bn) {
  return abiGuard(0, [&](AbiState& s) {
    std::unique_ptr<char, void (*)(void*)> text(ombrix_bn_to_cstr_alloc(int64_t(bn)),
                                                ombrix_libressl_free);
    return abiPushValue(s, newAwkValue(text ? std::string_view(text.get()) : "0"));
  });
}

}  // extern "C"
