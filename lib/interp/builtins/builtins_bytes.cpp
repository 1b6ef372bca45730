// The byte-string built-ins of the interpreter: each evaluates the arguments
// it reads, left to right and once, and hands them to the runtime's bytes and
// mapped-file modules, whose fatal errors end the call.
#include "interp/builtins/builtins_bytes.hpp"

#include <iterator>
#include <string_view>

#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/text/packed_names.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/bytes_search.hpp"
#include "runtime/value/mapped_file.hpp"

namespace ombrix {

namespace {

// The names inline and the operations behind a switch on the row: a table of
// views and function pointers was relocated data, written at every start.
constexpr InlineName<16> kUnaryNames[] = {"bytes", "Bytes", "to_str", "bytes_parse_int",
                                          "bytes_parse_dec1"};

AwkValue callUnaryRow(size_t row, const AwkValue& arg) {
  switch (row) {
    case 0:
      return bytesCtorValue(arg);
    case 1:
      return bytesViewValue(arg);
    case 2:
      return bytesToStrValue(arg);
    case 3:
      return bytesParseInt(arg);
    default:
      return bytesParseDec1(arg);
  }
}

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
  for (size_t i = 0; i < std::size(kUnaryNames); ++i) {
    if (name != kUnaryNames[i].view()) continue;
    AwkValue arg;
    evalExpr(in, builtinArg(call, 0), arg);
    result = callUnaryRow(i, arg);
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
