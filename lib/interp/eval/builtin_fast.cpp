// Built-in fast paths: the cheapest built-ins answered straight from the
// interpreter's state before the dispatcher's long chain of families.
// Operands go to the cheapest evaluator; length, substr and index read
// boxed variables, fields and elements in place; split fills the target's
// cell directly; sub, gsub and match write their targets back in place.
#include "interp/eval/builtin_fast.hpp"
#include "frontend/tree/ast_queries.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/int_arr_cells.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/lvalue_ref.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/support/interp_procs.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/mathfuncs.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/enums_reflect.hpp"
#include "runtime/value/mapped_file.hpp"
#include "runtime/value/regex_value.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The compiled pattern of a regex argument: a literal's is borrowed from its
// node (no count to change on every call), any other is held here.
class ArgRegex {
 public:
  // re_ is set on both paths, so operator* can be used as soon as the object exists. A borrowed
  // pattern stays usable as long as the node keeps its compiled regex, so the tree must outlive
  // this object.
  ArgRegex(Interp& in, Node* arg) {
    if (arg && arg->kind() == nkRegex) {
      re_ = &literalRegex(arg);
    } else {
      // A pattern computed at run time may have no other holder, so owned_ keeps its count until
      // the built-in has finished matching.
      owned_ = regexOfNode(in, arg);
      re_ = owned_.get();
    }
  }
  const Regex& operator*() const noexcept { return *re_; }

 private:
  Ref<Regex> owned_;
  const Regex* re_ = nullptr;
};

// A missing argument raises the dispatcher's index error instead of reading
// past the list (programs that skipped the arity check).
inline Node* argAt(Node* call, size_t i) { return builtinArg(call, i); }

inline bool nameIs(const std::string& name, std::string_view want) noexcept {
  return name.size() == want.size() && name.compare(0, want.size(), want) == 0;
}

// A plain variable node, not a special variable or a function reference.
bool isPlainVar(const Node* n) {
  return n && n->kind() == nkVar && !n->varIsBuiltinScalar() && !n->varIsFuncRef();
}

bool isFieldOrElem(const Node* n) { return n && (n->kind() == nkField || n->kind() == nkIndex); }

// The value a scalar cell holds in its box, read in place; nil when the cell
// has a native part or keeps its value in the word.
const AwkValue* boxedValueOf(const Cell& c) {
  // Native parts take precedence over the box in cellGetValueInto, so a cell with any of them must
  // not be answered from scalarBox.
  if (c.kind != ckScalar || c.isNativeInt || c.isNativeFloat || c.isNativeStr || !c.scalarBox)
    return nullptr;
  // The pointer is borrowed from the box. A store can overwrite the value or drop the box, so
  // callers evaluate their other operands first and use the pointer at once.
  return &c.scalarBox->value;
}

// Turns a shift operand into a count from 0 to 63, since shifting a 64-bit integer by 64 or more
// is undefined in C++. The count is truncated first: 3.9 gives 3, and -0.5 becomes -0, which
// passes the range test and gives 0.
uint32_t shiftCount(double c, bool& zero) noexcept {
  zero = false;
  // NaN counts as a shift by 0 with zero left false, so the first operand comes through unshifted.
  if (std::isnan(c)) return 0;
  double t = std::trunc(c);
  if (t >= 0 && t <= 63) return uint32_t(t);
  // A count of 64 or more, or of -1 or less, sets the flag that makes the caller answer 0 without
  // shifting.
  zero = true;
  return 0;
}

// Tries to measure the operand where it is stored and falls back to full evaluation at the end. It
// claims the call on each path that does not raise.
bool evalLength(Interp& in, Node* call, AwkValue& result) {
  const NodeList& args = call->callArgs();
  if (args.empty()) {
    // When $0 holds a number, its length is that of the number's text and not of the record text,
    // so a value is built from recordNum.
    if (in.recordType == rtNumber)
      setNumValue(result, double(awkLength(newAwkValueNum(in.recordNum))));
    else
      setNumValue(result, double(currentRecordText(in).size()));
    return true;
  }
  Node* a = args[0].get();
  if (isPlainVar(a)) {
    // The reference can be empty when a parameter's slot does not exist yet; the call then goes on
    // to the evaluation at the end.
    CellRef c = resolveVarCellRef(in, a);
    if (c) {
      switch (c->kind) {
        case ckScalar:
          if (const AwkValue* boxed = boxedValueOf(*c)) {
            setNumValue(result, double(awkLength(*boxed)));
          } else {
            setNumValue(result, double(awkLength(cellGetValue(*c))));
          }
          return true;
        // For an array the length is its element count. This has to be settled before evalExpr,
        // because reading an array cell as a scalar raises an error.
        case ckArray:
          setNumValue(result, double(c->arr->len()));
          return true;
        case ckIntArray:
          // This break leaves only the switch, so the argument is still evaluated in full below.
          if (!c->intArr) break;
          setNumValue(result, double(c->intArr->len()));
          return true;
        default:
          break;
      }
    }
  } else if (isFieldOrElem(a) && isPureExpr(a)) {
    // elementSlotRef evaluates the field number or subscripts, and a srNone answer means evalExpr
    // below evaluates them again. The purity test keeps that repeat harmless; with an effect in
    // the subscript it would happen twice.
    SlotRef s = elementSlotRef(in, a);
    if (s.kind == srValue) {
      setNumValue(result, double(awkLength(*s.value)));
      return true;
    }
    if (s.kind == srRecord) {
      setNumValue(result, double(currentRecordText(in).size()));
      return true;
    }
  }
  AwkValue v;
  evalExpr(in, a, v);
  setNumValue(result, double(awkLength(v)));
  return true;
}

// Has three routes: a scalar variable read from its cell, a field or element read from its slot,
// and an ordered evaluation for everything else. The first two avoid copying the whole string to
// take a part of it.
bool evalSubstr(Interp& in, Node* call, AwkValue& result) {
  const NodeList& args = call->callArgs();
  bool hasLen = args.size() >= 3;
  Node* s = argAt(call, 0);
  // The operands are evaluated left to right, as other AWKs do: s is read
  // in place after m and n only when they cannot change it.
  // Element reads on both sides create elements, so those run in order too.
  const bool boundsPure =
      isPureExpr(argAt(call, 1)) && (!hasLen || isPureExpr(args[2].get())) &&
      !(pureExprTouchesArrays(s) && (pureExprTouchesArrays(argAt(call, 1)) ||
                                     (hasLen && pureExprTouchesArrays(args[2].get()))));
  if (boundsPure && isPlainVar(s)) {
    CellRef c = lookupCell(in, s->varName());
    // Unset cells, arrays and collections skip this route and are left to evalStr at the end.
    if (c && c->kind == ckScalar) {
      double m = evalSubstrPos(in, argAt(call, 1));
      // The 0 is only a filler; hasLen travels with it, so substr(s, 2) is told apart from
      // substr(s, 2, 0).
      double n = hasLen ? evalSubstrPos(in, args[2].get()) : 0;
      // The kind is tested again because the bounds were evaluated since the first test. If the
      // cell is no longer scalar, the variable is evaluated afresh, but the bounds are not.
      if (c->kind == ckScalar) {
        if (const AwkValue* boxed = boxedValueOf(*c)) {
          result = newAwkValue(awkSubstrValue(*boxed, m, hasLen, n));
        } else {
          result = newAwkValue(awkSubstrValue(cellGetValue(*c), m, hasLen, n));
        }
        return true;
      }
      AwkValue v;
      evalExpr(in, s, v);
      result = newAwkValue(awkSubstrValue(v, m, hasLen, n));
      return true;
    }
  } else if (boundsPure && isFieldOrElem(s) && isPureExpr(s)) {
    double m = evalSubstrPos(in, argAt(call, 1));
    double n = hasLen ? evalSubstrPos(in, args[2].get()) : 0;
    // The slot is looked up after both bounds because its pointer holds only until the fields or
    // the array change, and evaluating a bound may itself read fields.
    SlotRef ref = elementSlotRef(in, s);
    if (ref.kind == srValue) {
      result = newAwkValue(awkSubstrValue(*ref.value, m, hasLen, n));
    } else if (ref.kind == srRecord) {
      result = newAwkValue(awkSubstr(currentRecordText(in).view(), m, hasLen, n));
    } else {
      // No slot could be lent, so the operand is evaluated a second time, which its purity allows;
      // m and n are reused.
      Str text = evalStr(in, s);
      result = newAwkValue(awkSubstr(text.view(), m, hasLen, n));
    }
    return true;
  }
  // The ordered route: the text is taken before the bounds run, so a bound that changes the
  // variable cannot alter the string being cut.
  Str text = evalStr(in, s);
  double m = evalSubstrPos(in, argAt(call, 1));
  double n = hasLen ? evalSubstrPos(in, args[2].get()) : 0;
  result = newAwkValue(awkSubstr(text.view(), m, hasLen, n));
  return true;
}

bool evalIndexCall(Interp& in, Node* call, AwkValue& result) {
  Node* s = argAt(call, 0);
  Node* needle = argAt(call, 1);
  // The string is evaluated before the needle, as other AWKs do; it is read
  // in place after the needle only when neither has an effect (a getline or
  // call in the string may change what the needle reads, and element reads
  // in both create elements in their order).
  if (!isPureExpr(needle) || !isPureExpr(s) ||
      (pureExprTouchesArrays(s) && pureExprTouchesArrays(needle))) {
    Str text = evalStr(in, s);
    Str t = evalStr(in, needle);
    setNumValue(result, double(awkIndex(text.view(), t.view())));
    return true;
  }
  // With both operands pure the order cannot be seen, so the needle goes first. Nothing is then
  // evaluated between borrowing the string's storage and searching it.
  Str t = evalStr(in, needle);
  if (isPlainVar(s)) {
    CellRef c = lookupCell(in, s->varName());
    if (c) {
      const AwkValue* boxed = boxedValueOf(*c);
      // A byte value, or a cell with no box to borrow from, is searched through evalStr below.
      if (boxed && boxed->extKind != vekBytes) {
        setNumValue(result, double(awkIndexValue(*boxed, t.view())));
        return true;
      }
    }
  } else if (isFieldOrElem(s) && isPureExpr(s)) {
    SlotRef ref = elementSlotRef(in, s);
    if (ref.kind == srValue) {
      setNumValue(result, double(awkIndexValue(*ref.value, t.view())));
      return true;
    }
    if (ref.kind == srRecord) {
      setNumValue(result, double(awkIndex(currentRecordText(in).view(), t.view())));
      return true;
    }
  }
  // Reached when nothing could be borrowed. The string is pure here, so evaluating it after a
  // failed slot lookup repeats no effect.
  Str text = evalStr(in, s);
  setNumValue(result, double(awkIndex(text.view(), t.view())));
  return true;
}

bool evalSplit(Interp& in, Node* call, AwkValue& result) {
  const NodeList& args = call->callArgs();
  // The subject becomes text before the target is touched, since the split replaces the target's
  // contents and the subject may be one of its elements, as in split(a[1], a).
  Str subject = evalStr(in, argAt(call, 0));
  Node* target = argAt(call, 1);
  if (!target || target->kind() != nkVar)
    throw ValueError("split: the second argument must be a bare array name");
  CellRef c = resolveVarCellRef(in, target);
  // An empty reference means a parameter slot that was never made. lookupCell goes through
  // lookupParamCell, which puts an owned unset cell there, so the split fills the cell that later
  // reads of the parameter find.
  if (!c) c = lookupCell(in, target->varName());
  if (!c) throw ValueError("split: the target must be an AWK array");
  // An unset cell becomes an empty array here, and a scalar one raises an error.
  promoteToArrayUnchecked(*c);
  // split fills the target with strings: an integer array becomes an AWK one.
  demoteIntArray(*c);
  // Promotion leaves a collection cell as it is, so that kind is turned away here.
  if (c->kind != ckArray || !c->arr) throw ValueError("split: the target must be an AWK array");
  AwkArray& arr = *c->arr;
  int64_t n;
  if (args.size() >= 3) {
    Node* sep = args[2].get();
    if (sep && sep->kind() == nkRegex) {
      n = awkSplit(subject, arr, literalRegex(sep));
    } else {
      AwkValue fs;
      // The separator is passed on as a value and not as text, so its kind is still known when the
      // split method is chosen.
      evalExpr(in, sep, fs);
      n = ombrixSplitVal(subject, arr, fs);
    }
  } else {
    n = awkSplit(subject, arr, in.awkFS);
  }
  setNumValue(result, double(n));
  return true;
}

bool evalSubGsub(Interp& in, Node* call, bool global, AwkValue& result) {
  const NodeList& args = call->callArgs();
  // The operands run in the order pattern, replacement, target, so effects in the first two are
  // already visible when the target is read.
  ArgRegex re(in, argAt(call, 0));
  Str repl = evalStr(in, argAt(call, 1));
  Node* target = args.size() >= 3 ? args[2].get() : nullptr;
  // Edits v in place and returns the number of replacements: any count for gsub, 0 or 1 for sub. v
  // is the caller's working value, so the target changes only through the store that follows.
  auto replace = [&](AwkValue& v) -> int64_t {
    return global ? awkGsub(*re, repl.view(), v) : (awkSub(*re, repl.view(), v) ? 1 : 0);
  };
  // Nothing replaced: the target, and $0 with its original spacing, stay.
  int64_t count;
  if (target && target->kind() != nkVar) {
    // A field number or subscripts run once, for the read and the store.
    LvalueRef ref = resolveLvalue(in, target);
    AwkValue v = readLvalueRef(in, ref);
    count = replace(v);
    if (count >= 1) assignLvalueRef(in, ref, v);
  } else {
    // A plain variable has no subscript that could run twice, so it is read and stored by node.
    // Without a third argument the target is $0.
    AwkValue v = target ? readLvalueVal(in, target) : interpGetField(in, 0);
    count = replace(v);
    if (count >= 1) {
      if (target)
        assignLvalue(in, target, v);
      else
        assignField(in, 0, v);
    }
  }
  setNumValue(result, double(count));
  return true;
}

bool evalMatch(Interp& in, Node* call, AwkValue& result) {
  Str s = evalStr(in, argAt(call, 0));
  ArgRegex re(in, argAt(call, 1));
  // These are AWK's answers for no match. For a match, such as /o+/ in "foobar", RSTART is 2 and
  // RLENGTH is 2.
  int64_t rstart = 0, rlength = -1;
  awkMatch(s.view(), *re, rstart, rlength);
  // Both variables are stored whether or not the pattern matched, so the results of an earlier
  // match do not linger.
  in.awkRSTART = double(rstart);
  in.awkRLENGTH = double(rlength);
  setNumValue(result, double(rstart));
  return true;
}

bool evalSprintf(Interp& in, Node* call, AwkValue& result) {
  const NodeList& args = call->callArgs();
  // Counts the values without the format: a call with ten arguments has n = 9 and takes the heap
  // list.
  size_t n = args.size() > 1 ? args.size() - 1 : 0;
  // Common argument counts need no heap list.
  AwkValue small[8];
  std::vector<AwkValue> many;
  AwkValue* vals = small;
  // The list gets its full size before its address is taken and does not grow afterwards, so vals
  // stays valid through the loop and the formatting.
  if (n > 8) {
    many.resize(n);
    vals = many.data();
  }
  // Left to right: the format first, then the values.
  Str fmt = evalStr(in, args.empty() ? nullptr : args[0].get());
  for (size_t i = 1; i < args.size(); ++i) evalExpr(in, args[i].get(), vals[i - 1]);
  result = newAwkValue(awkSprintf(fmt.view(), vals, n));
  return true;
}

using MathFn = AwkValue (*)(const AwkValue&);

// Reduces the argument to a number before calling fn, so the math functions see a numeric value
// whatever the operand's type was.
bool evalMath1(Interp& in, Node* call, MathFn fn, AwkValue& result) {
  AwkValue x = newAwkValueNum(evalNum(in, argAt(call, 0)));
  result = fn(x);
  return true;
}

}  // namespace

const Regex& literalRegex(Node* re) {
  // After the first call the node itself holds the pattern, so neither a compile nor a cache
  // lookup is needed.
  if (RtObject* o = re->reCompiled().get()) return *static_cast<Regex*>(o);
  Ref<Regex> r = compileAwkEre(re->reText());
  // The reference is taken from what install returns and not from r, whose own count is released
  // on return. If compiling raises, nothing is installed and the next call tries again.
  return *static_cast<Regex*>(re->reCompiled().install(r.get()));
}

Ref<Regex> regexOfNode(Interp& in, Node* arg) {
  // The cast only lets the new reference change the count; the pattern itself is not modified.
  if (arg && arg->kind() == nkRegex) return Ref<Regex>(const_cast<Regex*>(&literalRegex(arg)));
  AwkValue v;
  evalExpr(in, arg, v);
  if (Regex* own = regexOfValue(v)) return Ref<Regex>(own);
  // Text the value already carries is compiled as it stands. Only a value without text, such as a
  // computed number, goes through CONVFMT below.
  if (v.flags & flagStrValid) return compileAwkEre(v.strVal.view());
  Str s = toStrConvfmt(v, in.awkCONVFMT.view());
  return compileAwkEre(s.view());
}

// Finds where a field or element is stored so that callers can read it without a copy. srNone
// means the caller must evaluate the node itself. Subscripts may have been evaluated by then, so
// callers pass only nodes without effects.
SlotRef elementSlotRef(Interp& in, Node* n) {
  SlotRef none;
  if (n->kind() == nkField) {
    // The field number is truncated toward zero, so $2.9 is field 2.
    int64_t k = truncSatI64(evalNum(in, n->fldExpr().get()));
    // A number stored into $0 is not its text: its CONVFMT text is made anew.
    if (k == 0) return in.recordType == rtNumber ? none : SlotRef{srRecord, nullptr};
    // A negative number is left for ordinary evaluation to deal with, and a field with an entry in
    // fieldOverride is not read from the split record.
    if (k < 0 || in.fieldOverride.find(k)) return none;
    AwkValue* f = lazyFieldPtr(in.rf, k);
    if (!f || f->extKind == vekBytes) return none;
    return SlotRef{srValue, f};
  }
  if (n->kind() != nkIndex) return none;
  Cell* c = resolveArrayCell(in, n);
  // Only AWK arrays, or cells that can become one, have AwkValue slots to lend. Integer arrays,
  // collections and scalars are left to the caller.
  if (!c || (c->kind != ckUnset && c->kind != ckArray)) return none;
  // Referring to an element of an unset variable makes it an array, as in AWK; a frozen unset cell
  // raises an error instead.
  promoteToArray(*c);
  AwkArray& a = *c->arr;
  const NodeList& idx = n->idxIndices();
  AwkValue* slot;
  if (idx.size() == 1) {
    AwkValue sub;
    evalExpr(in, idx[0].get(), sub);
    uint32_t d;
    // Only a number without text may use the dense index. A value read from input as "01" carries
    // both, and its key must stay "01" and not land on element 1.
    if (sub.extKind == vekScalar && (sub.flags & (flagNumValid | flagStrValid)) == flagNumValid &&
        denseNumIndex(sub.numVal, d)) {
      slot = &denseElemSlot(a, d);
    } else {
      // All other single subscripts are keyed by text, with CONVFMT applied to numbers that have
      // none.
      Str key = valueToStrFmt(sub, in.awkCONVFMT.view());
      slot = &arrayElemSlot(a, key.view());
    }
  } else {
    std::vector<Node*> raw;
    raw.reserve(idx.size());
    for (const NodeRef& r : idx) raw.push_back(r.get());
    // Several subscripts are joined into one key, so a[i, j] is a single element and the order of
    // the nodes matters.
    Str key = subscriptKey(in, int64_t(raw.size()), raw.data());
    slot = &a[key];
  }
  if (slot->extKind == vekBytes) return none;
  return SlotRef{srValue, slot};
}

// Like the other three families, it returns false only before evaluating any argument. The
// dispatcher can therefore try the next family without an effect happening twice, and new cases
// must keep to that.
bool callBuiltinFastUnary(Interp& in, Node* call, AwkValue& result) {
  const NodeList& args = call->callArgs();
  if (args.size() != 1) return false;
  const std::string& name = call->callName();
  Node* a = args[0].get();
  switch (name.size()) {
    case 3:
      if (nameIs(name, "int")) {
        if (isIntExpr(in, call)) {
          int64_t q = evalInt(in, call);
          // An int64 has no negative zero, while -3 / 4 truncated as a double is -0. So a zero
          // result has its sign worked out from the node found here, and other results skip that
          // work.
          if (Node* d = q == 0 ? matchIntZeroSignSource(call) : nullptr)
            setNumValue(result, intZeroFromSource(in, call, d));
          else
            setIntValue(result, q);
          return true;
        }
        int64_t q = 0;
        double f = 0;
        // Exact means q is already the truncated result. Float means f still has to be truncated
        // by awkInt. None leaves the argument to ordinary evaluation.
        switch (intOfRunDivisor(in, call, q, f)) {
          case rdqExact:
            setIntValue(result, q);
            break;
          case rdqFloat:
            result = awkInt(newAwkValueNum(f));
            break;
          case rdqNone:
            result = awkInt(newAwkValueNum(evalNum(in, a)));
            break;
        }
        return true;
      }
      return false;
    case 4:
      if (nameIs(name, "sqrt")) {
        setNumValue(result, std::sqrt(evalNum(in, a)));
        return true;
      }
      return false;
    case 7:
      if (nameIs(name, "tolower") || nameIs(name, "toupper")) {
        // The third letter tells the two names apart: "toupper" has 'u' there and "tolower" has
        // 'l'.
        bool upper = name[2] == 'u';
        std::string_view text;
        // Declared outside the branches because text may be a view into it, and the view is used
        // after they end.
        Str s;
        if (a && a->kind() == nkField) {
          // A field's text is read from the record, not copied into a value.
          AwkValue v;
          if (!fieldTextDirect(in, a, text, v)) {
            s = toStrConvfmt(v, in.awkCONVFMT.view());
            text = s.view();
          }
        } else {
          s = evalStr(in, a);
          text = s.view();
        }
        result = newAwkValue(upper ? awkToUpper(text) : awkToLower(text));
        return true;
      }
      return false;
    case 8:
      if (nameIs(name, "TypeName")) {
        // The argument is evaluated as a full value, since reducing it to text or a number would
        // lose the type being asked about.
        AwkValue v;
        evalExpr(in, a, v);
        result = awkTypeName(v);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Picks the operation by name first and evaluates afterwards, so a name it does not know is
// declined with no operand touched.
bool callBuiltinFastNum(Interp& in, Node* call, AwkValue& result) {
  const std::string& name = call->callName();
  enum { opNone, opAnd, opOr, opXor, opLshift, opRshift, opCompl } op = opNone;
  switch (name.size()) {
    case 2:
      if (nameIs(name, "or")) op = opOr;
      break;
    case 3:
      if (nameIs(name, "and"))
        op = opAnd;
      else if (nameIs(name, "xor"))
        op = opXor;
      break;
    case 5:
      if (nameIs(name, "compl")) op = opCompl;
      break;
    case 6:
      if (nameIs(name, "lshift"))
        op = opLshift;
      else if (nameIs(name, "rshift"))
        op = opRshift;
      else if (nameIs(name, "length") || nameIs(name, "Length"))
        return evalLength(in, call, result);
      break;
    default:
      break;
  }
  if (op == opNone) return false;
  // Operands lose their fraction and are clamped to the int64 range, so and(6.9, 3) works on 6 and
  // 3 and gives 2.
  int64_t a = truncSatI64(evalNum(in, argAt(call, 0)));
  int64_t r = 0;
  if (op == opCompl) {
    // The complement is taken on all 64 bits and then cut to the call's width: compl(5) gives 250
    // at width 8, and -6 when no narrower width applies.
    uint64_t c = ~uint64_t(a);
    switch (call->complWidth()) {
      case 8:
        r = int64_t(c & 0xFFu);
        break;
      case 16:
        r = int64_t(c & 0xFFFFu);
        break;
      case 32:
        r = int64_t(c & 0xFFFFFFFFu);
        break;
      default:
        r = int64_t(c);
        break;
    }
    setNumValue(result, double(r));
    return true;
  }
  // The second operand stays a double for now, because shiftCount must see NaN and out-of-range
  // counts before they are turned into an integer.
  double second = evalNum(in, argAt(call, 1));
  switch (op) {
    case opAnd:
      r = a & truncSatI64(second);
      break;
    case opOr:
      r = a | truncSatI64(second);
      break;
    case opXor:
      r = a ^ truncSatI64(second);
      break;
    case opLshift:
    case opRshift: {
      bool zero;
      uint32_t s = shiftCount(second, zero);
      if (zero) {
        r = 0;
      } else {
        // Shifting as unsigned fills with zeros from the left, so rshift(-1, 60) is 15 and not -1.
        // A left shift into the top bit gives a negative result, as lshift(1, 63) does.
        uint64_t u = uint64_t(a);
        r = int64_t(op == opLshift ? u << s : u >> s);
      }
      break;
    }
    default:
      break;
  }
  // The result is stored as a double, so one beyond 2^53 in size may be rounded.
  setNumValue(result, double(r));
  return true;
}

bool callBuiltinStrFast(Interp& in, Node* call, AwkValue& result) {
  const std::string& name = call->callName();
  switch (name.size()) {
    case 5:
      if (nameIs(name, "index")) return evalIndexCall(in, call, result);
      if (nameIs(name, "regex")) {
        Str pattern = evalStr(in, argAt(call, 0));
        result = ombrixMakeRegex(pattern.view());
        return true;
      }
      if (nameIs(name, "split")) return evalSplit(in, call, result);
      return false;
    case 6:
      if (nameIs(name, "substr")) return evalSubstr(in, call, result);
      return false;
    default:
      return false;
  }
}

// Matches on the name's length and then its text, and evaluates arguments only once a name has
// matched. Calls to int, sqrt, tolower or toupper that callBuiltinFastUnary declined for their
// argument count can still be answered here.
bool callBuiltinClassic(Interp& in, Node* call, AwkValue& result) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  switch (name.size()) {
    case 3:
      if (nameIs(name, "sin")) return evalMath1(in, call, awkSin, result);
      if (nameIs(name, "cos")) return evalMath1(in, call, awkCos, result);
      if (nameIs(name, "exp")) return evalMath1(in, call, awkExp, result);
      if (nameIs(name, "log")) return evalMath1(in, call, awkLog, result);
      if (nameIs(name, "int")) return evalMath1(in, call, awkInt, result);
      if (nameIs(name, "sub")) return evalSubGsub(in, call, false, result);
      return false;
    case 4:
      if (nameIs(name, "sqrt")) return evalMath1(in, call, awkSqrt, result);
      if (nameIs(name, "rand")) {
        result = awkRand();
        return true;
      }
      if (nameIs(name, "gsub")) return evalSubGsub(in, call, true, result);
      return false;
    case 5:
      if (nameIs(name, "atan2")) {
        // y is evaluated before x in separate statements, because C++ leaves the order open for
        // arguments written in one call.
        AwkValue y = newAwkValueNum(evalNum(in, argAt(call, 0)));
        AwkValue x = newAwkValueNum(evalNum(in, argAt(call, 1)));
        result = awkAtan2(y, x);
        return true;
      }
      if (nameIs(name, "srand")) {
        if (args.empty()) {
          result = awkSrand();
        } else {
          result = awkSrandValue(newAwkValueNum(evalNum(in, args[0].get())));
        }
        return true;
      }
      if (nameIs(name, "close")) {
        AwkValue v;
        evalExpr(in, argAt(call, 0), v);
        // A mapped file is closed through its value, so this test must come before the argument is
        // reduced to text.
        if (v.extKind == vekMappedFile) {
          setNumValue(result, double(mappedFileClose(v)));
          return true;
        }
        Str s = toStrConvfmt(v, in.awkCONVFMT.view());
        // One name may belong to an input file, an input command, an output file or an output
        // pipe, so all four tables are handed over.
        int rc =
            awkClose(s.view(), in.openInFiles, in.openInCmds, in.openOutFiles, in.openOutPipes);
        setNumValue(result, double(rc));
        return true;
      }
      if (nameIs(name, "match")) return evalMatch(in, call, result);
      return false;
    case 6:
      if (nameIs(name, "system")) {
        // Output printed so far is still in this process's buffer. Without the flush it could
        // appear after the output of the command, which writes on its own.
        flushStdout();
        Str cmd = evalStr(in, argAt(call, 0));
        setNumValue(result, double(awkSystem(cmd.view())));
        return true;
      }
      if (nameIs(name, "fflush")) {
        // A call without arguments passes empty text as the target.
        Str target = args.empty() ? Str() : evalStr(in, args[0].get());
        awkFflush(target.view());
        setNumValue(result, 0);
        return true;
      }
      return false;
    case 7:
      if (nameIs(name, "toupper") || nameIs(name, "tolower")) {
        Str s = evalStr(in, argAt(call, 0));
        result = newAwkValue(name[2] == 'u' ? awkToUpper(s.view()) : awkToLower(s.view()));
        return true;
      }
      if (nameIs(name, "sprintf")) return evalSprintf(in, call, result);
      return false;
    case 12:
      if (nameIs(name, "signal_force")) {
        Str s = evalStr(in, argAt(call, 0));
        // The answer becomes AWK's 1 or 0, so a program can test it directly.
        setNumValue(result, signalForce(s.view()) ? 1 : 0);
        return true;
      }
      return false;
    case 14:
      if (nameIs(name, "signal_ignored")) {
        Str s = evalStr(in, argAt(call, 0));
        setNumValue(result, signalIgnored(s.view()) ? 1 : 0);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace ombrix
