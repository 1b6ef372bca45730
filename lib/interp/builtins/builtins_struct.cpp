// The reflection built-ins of the interpreter: one table row per name with
// its arity and runtime operation; the arguments are evaluated left to
// right, once each, and the runtime's value errors end the call.
#include "interp/builtins/builtins_struct.hpp"

#include <string_view>

#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/value/enums_reflect.hpp"

namespace ombrix {

namespace {

using UnaryOp = AwkValue (*)(const AwkValue&);
using BinaryOp = AwkValue (*)(const AwkValue&, const AwkValue&);
using TernaryOp = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);

struct StructBuiltinRow {
  std::string_view name;
  UnaryOp unary;
  BinaryOp binary;
  TernaryOp ternary;
};

constexpr StructBuiltinRow kStructRows[] = {
    {"TypeName", &awkTypeName, nullptr, nullptr},
    {"StructType", &awkStructType, nullptr, nullptr},
    {"Fields", &awkStructFields, nullptr, nullptr},
    {"EnumInfo", &awkEnumInfo, nullptr, nullptr},
    {"CollectionInfo", &awkCollectionInfo, nullptr, nullptr},
    {"GetField", nullptr, &awkStructGetField, nullptr},
    {"SetField", nullptr, nullptr, &awkStructSetField},
    {"MakeStruct", nullptr, nullptr, &awkMakeStruct},
    {"MakeEnum", nullptr, nullptr, &awkMakeEnum},
};

}  // namespace

bool callBuiltinStruct(Interp& in, Node* call, AwkValue& result) {
  const std::string& name = call->callName();
  for (const StructBuiltinRow& row : kStructRows) {
    if (name != row.name) continue;
    AwkValue a, b, c;
    evalExpr(in, builtinArg(call, 0), a);
    if (row.unary) {
      result = row.unary(a);
      return true;
    }
    evalExpr(in, builtinArg(call, 1), b);
    if (row.binary) {
      result = row.binary(a, b);
      return true;
    }
    evalExpr(in, builtinArg(call, 2), c);
    result = row.ternary(a, b, c);
    return true;
  }
  return false;
}

}  // namespace ombrix
