// Element reads of a call's or parenthesised expression's result. They share
// the meaning of subscripts on a named value: bytes give one byte, collections
// and ranges the element at the key path, and a missing key the empty value.
#include "interp/eval/index_result.hpp"

#include <string_view>

#include "frontend/tree/node.hpp"
#include "interp/eval/stack_values.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/value/bytes.hpp"

namespace ombrix {

bool isSubscriptedResult(const Node* call) noexcept {
  return call->desugared && call->callIsBuiltin() && call->callName() == "get_path";
}

void evalSubscriptedResult(Interp& in, Node* call, AwkValue& out) {
  const NodeList& args = call->callArgs();
  AwkValue base;
  evalExpr(in, args[0].get(), base);
  const size_t n = args.size() - 1;
  // As with a named bytes value, further subscripts are ignored.
  if (base.extKind == vekBytes && base.extRef) {
    out = bytesGetIndex(base, n ? evalNum(in, args[1].get()) : 0.0);
    return;
  }
  if (n == 1) {
    AwkValue key;
    evalExpr(in, args[1].get(), key);
    out = awkGetPath1(base, key);
    return;
  }
  // Subscript lists are short: they stay on the stack.
  StackValues<4> keys(in, call, 1, args.size());
  out = awkGetPath(base, keys.data(), keys.size());
}

}  // namespace ombrix
