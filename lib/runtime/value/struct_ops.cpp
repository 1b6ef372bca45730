// Struct field operators: one table of operator texts, each with its
// arithmetic and whether the expression yields the old or the new value.
#include "runtime/value/struct_ops.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "runtime/text/packed_names.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

enum FieldOpKind : uint8_t { foAssign, foAdd, foSub, foMul, foDiv, foMod, foInc, foDec };

struct FieldOpRow {
  InlineName<6> text;  // inline: a view is relocated data, written at every start
  FieldOpKind kind;
  bool yieldsOld;
};

constexpr FieldOpRow kFieldOps[] = {
    {"=", foAssign, false},  {"+=", foAdd, false},    {"-=", foSub, false},
    {"*=", foMul, false},    {"/=", foDiv, false},    {"%=", foMod, false},
    {"pre++", foInc, false}, {"pre--", foDec, false}, {"post++", foInc, true},
    {"post--", foDec, true},
};

const FieldOpRow* findFieldOp(std::string_view op) noexcept {
  for (const FieldOpRow& r : kFieldOps)
    if (r.text.view() == op) return &r;
  return nullptr;
}

double numberOf(const AwkValue& v) {
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNum(v);
}

double applyFieldOp(FieldOpKind k, double cur, double rhs) noexcept {
  switch (k) {
    case foAdd:
      return cur + rhs;
    case foSub:
      return cur - rhs;
    case foMul:
      return cur * rhs;
    case foDiv:
      return cur / rhs;
    case foMod:
      return std::fmod(cur, rhs);
    case foInc:
      return cur + 1;
    case foDec:
      return cur - 1;
    case foAssign:
      break;
  }
  return rhs;
}

// Steps from the checks on: slot p of s is the field.
AwkValue runFieldOp(DorrikinStruct& s, size_t p, std::string_view field, std::string_view op,
                    const AwkValue& rhs) {
  checkNotFrozenStruct(&s);
  checkNotFinalField(&s, field);
  if (p >= s.fields.size() || p >= s.fieldPresent.size())
    throw std::out_of_range("ombrix: index error: struct slot " + std::to_string(p) +
                            " is out of step with the field names");
  AwkValue old = s.fieldPresent[p] ? slotToValue(s.fields[p]) : AwkValue();
  const FieldOpRow* row = findFieldOp(op);
  if (!row) return AwkValue();
  AwkValue next = row->kind == foAssign
                      ? rhs
                      : newAwkValueNum(applyFieldOp(row->kind, numberOf(old), numberOf(rhs)));
  s.fields[p] = valueToSlot(s.fields[p].kind(), next);
  s.fieldPresent[p] = 1;
  s.stringValid = false;
  return row->yieldsOld ? old : next;
}

}  // namespace

AwkValue structFieldOp(const AwkValue& target, std::string_view field, std::string_view op,
                       const AwkValue& rhs) {
  DorrikinStruct* s = structOfValue(target);
  if (!s) return AwkValue();
  int64_t p = fieldOrdinal(s, field);
  if (p < 0) return AwkValue();
  return runFieldOp(*s, size_t(p), field, op, rhs);
}

AwkValue structFieldOpOrdinal(const AwkValue& target, std::string_view field, int64_t hint,
                              std::string_view op, const AwkValue& rhs) {
  DorrikinStruct* s = structOfValue(target);
  if (!s) return AwkValue();
  if (hint >= 0 && size_t(hint) < s->fieldNames.size() &&
      s->fieldNames[size_t(hint)].view() == field)
    return runFieldOp(*s, size_t(hint), field, op, rhs);
  return structFieldOp(target, field, op, rhs);
}

}  // namespace ombrix
