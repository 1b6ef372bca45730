// The row shape shared by the table-driven native families (OS and time,
// file system and I/O, temporary files, decompression and the database): a
// name and one value operation whose arity says how many arguments are
// evaluated, left to right; arguments beyond them are never evaluated.
#pragma once

#include <cstdint>
#include <string_view>

#include "interp/builtins/builtin_dispatch.hpp"
#include "runtime/abi/services/service_rows.hpp"

namespace ombrix {

using ValueOp0 = AwkValue (*)();

// A row a family serves itself (special evaluation order or interpreter state)
// carries its own code instead of an operation.
struct NativeRow {
  NativeRow(std::string_view n, ValueOp0 f) : name(n), arity(0), f0(f) {}
  NativeRow(std::string_view n, ValueOp1 f) : name(n), arity(1), f1(f) {}
  NativeRow(std::string_view n, ValueOp2 f) : name(n), arity(2), f2(f) {}
  NativeRow(std::string_view n, ValueOp3 f) : name(n), arity(3), f3(f) {}
  NativeRow(std::string_view n, int32_t special) : name(n), arity(-1), code(special) {}

  std::string_view name;
  int8_t arity;
  int32_t code = 0;
  // The operation of the row's arity, the only one read: one slot, so the
  // row tables (relocated data, copied at every start) stay small.
  union {
    ValueOp0 f0 = nullptr;
    ValueOp1 f1;
    ValueOp2 f2;
    ValueOp3 f3;
  };
};

// The index of the row named `name`, or -1.
template <size_t N>
int32_t nativeRowIndex(const NativeRow (&rows)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (rows[i].name == name) return int32_t(i);
  return -1;
}

// A family's op: its own rows first, then the runtime's service rows of the
// family, numbered after them; -1 for a name that is neither.
template <size_t N>
int32_t familyRowIndex(const NativeRow (&own)[N], ServiceFamily family, std::string_view name) {
  int32_t i = nativeRowIndex(own, name);
  if (i >= 0) return i;
  i = serviceRowIndex(family, name);
  return i < 0 ? -1 : int32_t(N) + i;
}

// Runs a service row: its optional arguments settled first (evaluated, or
// given their defaults), then the required ones, each group left to right;
// arguments beyond the row's are never evaluated.
void runServiceRow(Interp& in, Node* call, const ServiceRow& r, AwkValue& result);

// Runs a row with an operation; false for a special row (the family runs it).
inline bool runNativeRow(Interp& in, Node* call, const NativeRow& r, AwkValue& result) {
  switch (r.arity) {
    case 0:
      result = r.f0();
      return true;
    case 1:
      result = applyToArgs(in, call, r.f1);
      return true;
    case 2:
      result = applyToArgs(in, call, r.f2);
      return true;
    case 3:
      result = applyToArgs(in, call, r.f3);
      return true;
    default:
      return false;
  }
}

}  // namespace ombrix
