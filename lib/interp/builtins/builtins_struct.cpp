// The reflection built-ins of the interpreter: one table row per name with
// its arity and runtime operation; the arguments are evaluated left to
// right, once each, and the runtime's value errors end the call.
#include "interp/builtins/builtins_struct.hpp"

#include <cstdint>
#include <iterator>
#include <string_view>

#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/text/packed_names.hpp"
#include "runtime/value/enums_reflect.hpp"

namespace ombrix {

namespace {

// Each row's name inline and its arity; the call goes through a switch on the
// row. A table of views and function pointers was relocated data, written at
// every start.
struct StructBuiltinRow {
  InlineName<15> name;
  uint8_t arity;
};

constexpr StructBuiltinRow kStructRows[] = {
    {"TypeName", 1}, {"StructType", 1}, {"Fields", 1},     {"EnumInfo", 1}, {"CollectionInfo", 1},
    {"GetField", 2}, {"SetField", 3},   {"MakeStruct", 3}, {"MakeEnum", 3},
};

AwkValue callStructRow(size_t row, const AwkValue& a, const AwkValue& b, const AwkValue& c) {
  switch (row) {
    case 0:
      return awkTypeName(a);
    case 1:
      return awkStructType(a);
    case 2:
      return awkStructFields(a);
    case 3:
      return awkEnumInfo(a);
    case 4:
      return awkCollectionInfo(a);
    case 5:
      return awkStructGetField(a, b);
    case 6:
      return awkStructSetField(a, b, c);
    case 7:
      return awkMakeStruct(a, b, c);
    default:
      return awkMakeEnum(a, b, c);
  }
}

}  // namespace

bool callBuiltinStruct(Interp& in, Node* call, AwkValue& result) {
  const std::string& name = call->callName();
  for (size_t i = 0; i < std::size(kStructRows); ++i) {
    const StructBuiltinRow& row = kStructRows[i];
    if (name != row.name.view()) continue;
    AwkValue a, b, c;
    evalExpr(in, builtinArg(call, 0), a);
    if (row.arity >= 2) evalExpr(in, builtinArg(call, 1), b);
    if (row.arity >= 3) evalExpr(in, builtinArg(call, 2), c);
    result = callStructRow(i, a, b, c);
    return true;
  }
  return false;
}

}  // namespace ombrix
