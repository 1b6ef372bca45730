// Typed bindings judged ahead of the run. A lossy literal is refused in fail
// mode whatever its width, as every other path of that mode refuses it.
#include "frontend/checks/strict_typing.hpp"

#include <cmath>
#include <cstdint>

#include "frontend/checks/exhaustive_check.hpp"
#include "frontend/checks/ns_visibility.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Strict mode lets such a call stand in for a typed value. The names need not match: any scalar
// type name passes, and a null node does not.
bool isStrictConverter(const Node* n) {
  return n && n->kind() == nkCall && (isScalarTypeName(n->callName()) || n->callName() == "bytes");
}

// Outside strict mode a call to one of these is left unwrapped by coerceToDeclaredType; a call to
// `str` or `bytes` is not in the list and still gets a coercion node.
bool isNumericConverter(const Node* n) {
  static constexpr std::string_view kNames[] = {"i8",   "i16", "i32", "i64",  "int",
                                                "u8",   "u16", "u32", "u64",  "uint",
                                                "byte", "f32", "f64", "float"};
  if (!n || n->kind() != nkCall) return false;
  for (std::string_view k : kNames)
    if (n->callName() == k) return true;
  return false;
}

// NaN counts as a loss even when both sides are NaN.
bool lossy(double x, double y) { return std::isnan(x) || std::isnan(y) || x != y; }

// Takes ready-made texts so that 64-bit integers can be reported digit for digit; the overload on
// doubles below would round them.
std::string lossText(const std::string& from, const std::string& type, const std::string& becomes,
                     const Node* at) {
  return "value " + from + " loses information coercing to " + type + " (becomes " + becomes + ")" +
         positionSuffix(at);
}

std::string lossText(double x, const std::string& type, double y, const Node* at) {
  return lossText(numberToText(x), type, numberToText(y), at);
}

std::string converterText(const std::string& t, const Node* at) {
  return "type error: strict mode requires an explicit converter (e.g. " + t +
         "(...)) to assign a dyn value to " + t + positionSuffix(at);
}

// An integer literal a 64-bit element holds as written: its digits, not
// the double they round to, are the value (2^53 + 1 stays odd, 2^63 - 1
// stays in range).
bool exactWideIntLiteral(const Node* n, const std::string& type) {
  if (type != "i64" && type != "int") return false;
  bool neg = false;
  // Signs may be stacked, so each minus flips the flag: two minuses leave the value positive.
  while (n && n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos)) {
    if (n->unOp() == uoNeg) neg = !neg;
    n = n->unOperand().get();
  }
  if (!n || n->kind() != nkNumber) return false;
  uint64_t mag = 0;
  bool digit = false;
  for (char c : n->numText()) {
    // A separator counts only after a digit. A dot, exponent or base prefix fails the next test
    // and sends the caller to the path through the double.
    if (c == '_' && digit) continue;
    if (c < '0' || c > '9') return false;
    const uint64_t d = uint64_t(c - '0');
    // Tested before multiplying, so mag * 10 + d cannot wrap and pass a huge literal off as a
    // small one.
    if (mag > (UINT64_MAX - d) / 10) return false;
    mag = mag * 10 + d;
    digit = true;
  }
  // The negative side reaches one further: 9223372036854775808 is refused bare but accepted with a
  // minus, as -2^63.
  return digit && mag <= uint64_t(INT64_MAX) + (neg ? 1 : 0);
}

// A u64 literal judged by its digits rather than by the double they round
// to (2^64 - 1 reads as 2^64): what it becomes, and the texts of a loss.
struct U64LiteralFit {
  bool lossless = true;
  uint64_t bits = 0;
  std::string from;
};

// Signs are peeled first, then plain digits are summed exactly. Any other spelling, such as one
// with a dot or a separator, is judged by `value`, the double the caller already read.
U64LiteralFit fitU64Literal(const Node* n, double value) {
  bool neg = false;
  while (n && n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos)) {
    if (n->unOp() == uoNeg) neg = !neg;
    n = n->unOperand().get();
  }
  U64LiteralFit f;
  const std::string* digits = n && n->kind() == nkNumber ? &n->numText() : nullptr;
  bool allDigits = digits && !digits->empty();
  for (size_t i = 0; allDigits && i < digits->size(); ++i)
    allDigits = (*digits)[i] >= '0' && (*digits)[i] <= '9';
  if (!allDigits) {
    U64Fit u = fitU64Num(value);
    f.lossless = u.lossless;
    f.bits = u.bits;
    f.from = numberToText(value);
    return f;
  }
  uint64_t mag = 0;
  bool over = false;
  for (char c : *digits) {
    const uint64_t d = uint64_t(c - '0');
    // Once set, `over` stays set and mag stops growing; the branches below then pick a limit
    // instead of reading mag.
    if (mag > (UINT64_MAX - d) / 10) over = true;
    if (!over) mag = mag * 10 + d;
  }
  f.from = (neg ? "-" : "") + *digits;
  // A positive literal saturates: 18446744073709551616 is a loss that becomes
  // 18446744073709551615.
  if (!neg) {
    f.lossless = !over;
    f.bits = over ? UINT64_MAX : mag;
  } else {
    // Of the negatives only -0 is lossless. Others take their two's-complement bits, so -1 becomes
    // 18446744073709551615, and a magnitude above 2^63 stops at the bits of -2^63.
    f.lossless = mag == 0 && !over;
    f.bits = over || mag > uint64_t(1) << 63 ? uint64_t(1) << 63 : 0 - mag;
  }
  return f;
}

// An i64 or int literal judged as the run binds it: plain digits by
// themselves, out of range a loss whose value is their two's-complement
// wrap, and a number past the range a loss to -2^63 (what warn and coerce
// mode store). Not found for a literal in range that is not plain digits.
struct I64LiteralFit {
  bool found = false;
  bool lossless = true;
  bool digits = false;
  int64_t value = 0;
  std::string from;
};

// Tries the exact digits first and uses the double `x` only when they do not fit 64 bits or are
// not plain. A literal such as 1.5 matches neither branch and comes back not found, which leaves
// it to the caller's general numeric check.
I64LiteralFit fitI64Literal(const Node* n, double x) {
  bool neg = false;
  while (n && n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos)) {
    if (n->unOp() == uoNeg) neg = !neg;
    n = n->unOperand().get();
  }
  I64LiteralFit f;
  uint64_t mag = 0;
  bool digits = n && n->kind() == nkNumber && !n->numText().empty();
  for (size_t i = 0; digits && i < n->numText().size(); ++i) {
    const char c = n->numText()[i];
    const uint64_t d = uint64_t(c - '0');
    // The loop ends at the first bad character or overflow. The mag computed on that last turn is
    // meaningless, but it is read only while `digits` holds.
    digits = c >= '0' && c <= '9' && mag <= (UINT64_MAX - d) / 10;
    mag = mag * 10 + d;
  }
  if (digits) {
    f.found = true;
    f.digits = true;
    f.lossless = mag <= uint64_t(INT64_MAX) + (neg ? 1 : 0);
    // Negating while unsigned avoids signed overflow, and the cast then wraps: 9223372036854775808
    // gives -2^63, and 18446744073709551615 gives -1.
    f.value = int64_t(neg ? 0 - mag : mag);
    f.from = (neg ? "-" : "") + n->numText();
  } else if (x >= 9223372036854775808.0 || x < -9223372036854775808.0) {
    // The bounds are uneven because 2^63 does not fit an int64 while -2^63 does. NaN fails both
    // comparisons and stays not found.
    f.found = true;
    f.lossless = false;
    f.value = INT64_MIN;
    f.from = numberToText(x);
  }
  return f;
}

std::string u64LossText(const U64LiteralFit& f, const std::string& type, const Node* at) {
  return lossText(f.from, type, std::string(uint64ToStr(f.bits).view()), at);
}

}  // namespace

// Shares fitI64Literal with checkStrictTyping, so a wrapped digit literal gets the same integer
// here as in that check's message.
std::optional<int64_t> wrappedI64Literal(const Node* init) {
  NumericLiteral lit = numericLiteralValue(init);
  if (!lit.found) return std::nullopt;
  I64LiteralFit f = fitI64Literal(init, lit.value);
  if (!f.found || f.lossless) return std::nullopt;
  return f.value;
}

// Literals are settled here, while other values are either accepted as they are, refused in strict
// mode or wrapped for conversion at run time. A missing target or empty slot is accepted
// untouched. `slot` is a reference into the tree, so assigning it replaces the element in place.
bool coerceToDeclaredType(NodeRef& slot, const TypeExpr* target, TypeMode mode, const Node* context,
                          std::string& error) {
  if (!target || !slot) return true;
  NumericLiteral lit = numericLiteralValue(slot.get());
  if (!isNumericType(target)) {
    // Runs before the mode is looked at, so a number literal becomes a string in every mode. Other
    // non-numeric targets leave the slot as it is.
    if (target->name == "str" && lit.found)
      slot = newString(numberToText(lit.value), slot->line, slot->col);
    return true;
  }
  const Node* at = slot->line > 0 ? slot.get() : context;
  const std::string& t = target->name;
  if (lit.found && isU64TypeName(t)) {
    U64LiteralFit f = fitU64Literal(slot.get(), lit.value);
    // Returning without a rewrite keeps the literal's own digits, which its double may not hold.
    if (f.lossless) return true;
    // Coerce mode converts silently, warn mode reports and converts, and the remaining modes
    // refuse.
    if (mode != TypeMode::coerce) {
      std::string finding = u64LossText(f, t, at);
      if (mode != TypeMode::warn) {
        error = "type error: " + finding;
        return false;
      }
      emitWarning(finding, at->line, at->col);
    }
    Str text = uint64ToStr(f.bits);
    // The text carries the exact integer; double(f.bits) may round once the value passes 2^53.
    slot = newNumber(double(f.bits), std::string(text.view()), slot->line, slot->col);
    return true;
  }
  if (lit.found) {
    // Must come before the coercion: 9007199254740993 reads as the double 9007199254740992, and
    // the rewrite below would store that even number.
    if (exactWideIntLiteral(slot.get(), t)) return true;
    const double y = coerceNumberToType(t, lit.value);
    if (lossy(lit.value, y) && mode != TypeMode::coerce) {
      // The double 2^63 the coercion gives back is stored as int64's
      // largest: the finding names that integer, as a variable's does.
      const bool top = (t == "i64" || t == "int") && y >= 9223372036854775808.0;
      std::string finding =
          lossText(numberToText(lit.value), t, top ? "9223372036854775807" : numberToText(y), at);
      if (mode == TypeMode::warn) {
        emitWarning(finding, at->line, at->col);
      } else {
        error = "type error: " + finding;
        return false;
      }
    }
    // Reached by lossless literals too, so from here on the slot holds the coerced number and its
    // text.
    slot = newNumber(y, numberToText(y), slot->line, slot->col);
    return true;
  }
  if (mode == TypeMode::strict) {
    if (isStrictConverter(slot.get())) return true;
    error = converterText(t, at);
    return false;
  }
  // An existing coercion or a numeric converter already yields a number, so a second wrapper is
  // not added.
  if (slot->kind() == nkCoerce || isNumericConverter(slot.get())) return true;
  NodeRef c = newNode(nkCoerce);
  // The old value has to be stored in the new node before `slot` is overwritten below, or it would
  // be dropped from the tree.
  c->coerceExpr() = slot;
  c->coerceTargetType() = t;
  c->coerceMode() = mode;
  c->line = slot->line > 0 ? slot->line : context->line;
  c->col = slot->col > 0 ? slot->col : at->col;
  c->srcFile = at->srcFile;
  slot = c;
  return true;
}

// The mode is stamped on the declaration before any check can refuse it; an untyped declaration is
// left unstamped. Numeric types judge only the initialiser, while collection literals have each
// element passed to coerceToDeclaredType.
bool checkStrictTyping(Node* decl, TypeMode mode, bool explicitMode, std::string& error) {
  const TypeExpr* type = decl->declType().get();
  if (!type) return true;
  decl->declTypeMode() = mode;
  decl->typeModeExplicit = explicitMode;
  const std::string& name = decl->declName();
  if (mode == TypeMode::strict && decl->declZeroDefaulted()) {
    error = "type error: strict mode requires an explicit initializer for typed binding '" + name +
            "' (use before initialization)" + positionSuffix(decl);
    return false;
  }
  Node* init = decl->declInit().get();
  if (isNumericType(type)) {
    // Coerce mode has no finding to report for a numeric binding, so the initialiser stays as
    // written.
    if (mode == TypeMode::coerce) return true;
    NumericLiteral lit = numericLiteralValue(init);
    if (init && lit.found && isU64TypeName(type->name)) {
      U64LiteralFit f = fitU64Literal(init, lit.value);
      if (f.lossless) return true;
      std::string finding = u64LossText(f, type->name, decl);
      if (mode != TypeMode::warn) {
        error = "type error: " + finding;
        return false;
      }
      // Unlike a collection element, the initialiser is not rewritten after the warning.
      emitWarning(finding, decl->line, decl->col);
      return true;
    }
    if (init && lit.found && (type->name == "i64" || type->name == "int"))
      if (I64LiteralFit f = fitI64Literal(init, lit.value); f.found) {
        if (f.lossless) return true;
        // A number past the range that is no plain digits saturates, as a
        // variable holding it converts under the same check; the let then
        // starts at that integer in every tier.
        if (!f.digits && lit.value >= 9223372036854775808.0) {
          f.value = INT64_MAX;
          // 99999999999999999999 overflows the digit count and ends up here as
          // 9223372036854775807, whereas 9223372036854775808 still fits 64 bits and keeps its
          // wrapped value. This assignment may release the node `init` points to, so the code
          // after it must not read `init`.
          decl->declInit() =
              newNumber(double(INT64_MAX), "9223372036854775807", init->line, init->col);
        }
        std::string finding = lossText(f.from, type->name, std::to_string(f.value), decl);
        if (mode != TypeMode::warn) {
          error = "type error: " + finding;
          return false;
        }
        emitWarning(finding, decl->line, decl->col);
        return true;
      }
    // Takes the remaining literals, such as those for narrower types or a fraction bound to i64. A
    // literal never needs a converter, even in strict mode.
    if (init && lit.found) {
      const double y = coerceNumberToType(type->name, lit.value);
      if (lossy(lit.value, y)) {
        std::string finding = lossText(lit.value, type->name, y, decl);
        if (mode == TypeMode::warn) {
          emitWarning(finding, decl->line, decl->col);
        } else {
          error = "type error: " + finding;
          return false;
        }
      }
      return true;
    }
    // A try expression is exempt from the converter rule, as is a declaration with no initialiser.
    if (mode == TypeMode::strict && init && !isStrictConverter(init) && init->kind() != nkTry) {
      error = converterText(type->name, decl);
      return false;
    }
    return true;
  }
  if (isCollectionTypeExpr(type) && init && init->kind() == nkCollectionLit) {
    // A type written without parameters gives a null target, which coerceToDeclaredType accepts,
    // so those elements stay unchecked.
    const TypeExpr* first = type->params.empty() ? nullptr : type->params[0].get();
    if (type->name == "Dict") {
      const TypeExpr* value = type->params.size() > 1 ? type->params[1].get() : nullptr;
      // Iterating by reference lets the coercion replace entries in the literal itself. The first
      // refusal stops the walk, with earlier entries already rewritten.
      for (NodeRef& k : init->collKeys())
        if (!coerceToDeclaredType(k, first, mode, decl, error)) return false;
      for (NodeRef& v : init->collValues())
        if (!coerceToDeclaredType(v, value, mode, decl, error)) return false;
    } else {
      for (NodeRef& e : init->collElements())
        if (!coerceToDeclaredType(e, first, mode, decl, error)) return false;
    }
  }
  return true;
}

}  // namespace ombrix
