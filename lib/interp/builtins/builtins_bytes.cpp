// The byte-string built-ins of the interpreter: each evaluates the arguments
// it reads, left to right and once, and hands them to the runtime's bytes and
// mapped-file modules, whose fatal errors end the call.
#include "interp/builtins/builtins_bytes.hpp"

#include <string_view>

#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/bytes_search.hpp"
#include "runtime/value/mapped_file.hpp"

namespace ombrix {

namespace {

using UnaryBytesOp = AwkValue (*)(const AwkValue&);

struct UnaryRow {
  std::string_view name;
  UnaryBytesOp op;
};

constexpr UnaryRow kUnaryRows[] = {
    {"bytes", &bytesCtorValue},
    {"Bytes", &bytesViewValue},
    {"to_str", &bytesToStrValue},
    {"bytes_parse_int", &bytesParseInt},
    {"bytes_parse_dec1", &bytesParseDec1},
};

}  // namespace

bool callBuiltinBytes(Interp& in, Node* call, AwkValue& result) {
  const std::string& name = call->callName();
  if (name == "mmap") {
    AwkValue path, cap;
    evalExpr(in, builtinArg(call, 0), path);
    evalExpr(in, builtinArg(call, 1), cap);
    result = mmapFile(path, cap);
    return true;
  }
  for (const UnaryRow& row : kUnaryRows) {
    if (name != row.name) continue;
    AwkValue arg;
    evalExpr(in, builtinArg(call, 0), arg);
    result = row.op(arg);
    return true;
  }
  return false;
}

bool callBytesFind(Interp& in, Node* call, const AwkValue& first, AwkValue& result) {
  if (first.extKind != vekBytes || !first.extRef) return false;
  AwkValue needle;
  evalExpr(in, builtinArg(call, 1), needle);
  double start = call->callArgs().size() >= 3 ? evalNum(in, builtinArg(call, 2)) : 0;
  result = bytesFind(first, needle, start);
  return true;
}

}  // namespace ombrix
