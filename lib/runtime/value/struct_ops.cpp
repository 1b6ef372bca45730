// Struct field operators: one table of operator texts, each with its
// arithmetic and whether the expression yields the old or the new value.
#include "runtime/value/struct_ops.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "runtime/text/packed_names.hpp"
#include "runtime/value/int_fit.hpp"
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

// The exact integer of an operand, when it has one an int slot can take.
bool exactIntOperand(const AwkValue& v, bool unsignedInt, int64_t& out) {
  if (v.extKind != vekScalar) return false;
  if ((v.flags & flagStrValid) && !v.strVal.empty() &&
      (parseSignedI64(v.strVal.view(), out) ||
       (unsignedInt && parseUnsignedAsI64(v.strVal.view(), out))))
    return true;
  double x = numberOf(v);
  if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0) || x != std::trunc(x))
    return false;
  out = int64_t(x);
  return true;
}

// An int slot's +, -, *, % and steps in integers, so that no sum past 2^53
// is rounded; false when an operand is no integer or the result leaves the
// slot's range, which then takes the float road (and saturates).
bool intFieldOp(FieldOpKind k, const StructField& slot, bool present, const AwkValue& rhs,
                int64_t& out) {
  int64_t r = 1;
  if (k == foDec) r = -1;
  if (k != foInc && k != foDec && !exactIntOperand(rhs, slot.isUnsignedInt(), r)) return false;
  int64_t c = present ? slot.intValue() : 0;
  if (!slot.isUnsignedInt()) {
    switch (k) {
      case foAdd:
      case foInc:
      case foDec:
        return !__builtin_add_overflow(c, r, &out);
      case foSub:
        return !__builtin_sub_overflow(c, r, &out);
      case foMul:
        return !__builtin_mul_overflow(c, r, &out);
      case foMod:
        if (r == 0) return false;
        out = r == -1 ? 0 : c % r;
        return true;
      default:
        return false;
    }
  }
  uint64_t u = uint64_t(c), res;
  bool neg = r < 0;
  uint64_t mag = neg ? uint64_t(0) - uint64_t(r) : uint64_t(r);
  switch (k) {
    case foAdd:
    case foInc:
    case foDec:
      if (neg ? __builtin_sub_overflow(u, mag, &res) : __builtin_add_overflow(u, mag, &res))
        return false;
      break;
    case foSub:
      if (neg ? __builtin_add_overflow(u, mag, &res) : __builtin_sub_overflow(u, mag, &res))
        return false;
      break;
    case foMul:
      if (neg && u != 0) return false;
      if (__builtin_mul_overflow(u, mag, &res)) return false;
      break;
    case foMod:
      if (r <= 0) return false;
      res = u % uint64_t(r);
      break;
    default:
      return false;
  }
  out = int64_t(res);
  return true;
}

// An int slot's value as an operator's result: a number while a double
// holds it whole, as the float road gives; past that the slot's exact text.
AwkValue intSlotResult(const StructField& slot) {
  constexpr int64_t kWhole = int64_t(1) << 53;
  const int64_t x = slot.intValue();
  if (slot.isUnsignedInt() ? uint64_t(x) <= uint64_t(kWhole) : x >= -kWhole && x <= kWhole)
    return newAwkValueNum(slot.isUnsignedInt() ? double(uint64_t(x)) : double(x));
  return slotToValue(slot);
}

// Steps from the checks on: slot p of s is the field.
AwkValue runFieldOp(DorrikinStruct& s, size_t p, std::string_view field, std::string_view op,
                    const AwkValue& rhs) {
  checkNotFrozenStruct(&s);
  checkNotFinalField(&s, field);
  if (p >= s.fields.size() || p >= s.fieldPresent.size())
    throw std::out_of_range("ombrix: index error: struct slot " + std::to_string(p) +
                            " is out of step with the field names");
  const FieldOpRow* row = findFieldOp(op);
  if (!row) return AwkValue();
  StructField& slot = s.fields[p];
  const bool present = s.fieldPresent[p] != 0;
  int64_t exact;
  // The integer road gives numbers, the slot's text only past 2^53: the old
  // value is not turned into text for it.
  if (slot.kind() == sfInt && row->kind != foAssign &&
      intFieldOp(row->kind, slot, present, rhs, exact)) {
    AwkValue result = row->yieldsOld && present ? intSlotResult(slot) : AwkValue();
    slot = StructField::ofInt(exact, slot.isUnsignedInt());
    s.fieldPresent[p] = 1;
    s.stringValid = false;
    return row->yieldsOld ? result : intSlotResult(slot);
  }
  AwkValue old = present ? slotToValue(slot) : AwkValue();
  AwkValue next = row->kind == foAssign
                      ? rhs
                      : newAwkValueNum(applyFieldOp(row->kind, numberOf(old), numberOf(rhs)));
  slot = valueToSlot(slot, next);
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

bool missingFieldStep(const AwkValue& target, std::string_view field, std::string_view op,
                      AwkValue& out) {
  if (op != "pre++" && op != "pre--") return false;
  const DorrikinStruct* st = structOfValue(target);
  if (!st || fieldOrdinal(st, field) >= 0) return false;
  out = newAwkValueNum(op == "pre++" ? 1.0 : -1.0);
  return true;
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
