// The runner's record, array and output operations. They follow the tree
// walker's routines step for step (dense subscripts by number, others by
// their CONVFMT text; print through OFMT; keys snapshotted in the walk's
// order), so promotion never changes what a program prints.
#include "interp/vm/vm_records.hpp"

#include <string>

#include "frontend/registry/shown_names.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/int_arr_cells.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/print_output.hpp"
#include "interp/vm/vm_convert.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/dense_front.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The element a subscript value names, created when absent.
AwkValue& elemOf(Interp& in, AwkArray& a, const AwkValue& key) {
  uint32_t i;
  if (isPureNumber(key) && denseNumIndex(key.numVal, i)) return a[double(i)];
  if (key.flags & flagStrValid && key.extKind == vekScalar) return a[key.strVal];
  return a[toStrConvfmt(key, in.awkCONVFMT.view())];
}

// The dense index a subscript value names by its number, for an integer
// array: a pure number, integral and in the dense range.
inline bool intKeyIndex(const AwkValue& key, uint32_t& i) {
  return isPureNumber(key) && denseNumIndex(key.numVal, i);
}

// An integer array's element at a subscript value, read as the tree walker
// reads it (a dense index by number, else by the CONVFMT text).
[[gnu::noinline]] double intElemNum(Interp& in, AwkIntArray& a, const AwkValue& key) {
  uint32_t i;
  if (intKeyIndex(key, i)) return a.get(key.numVal);
  if (key.flags & flagStrValid && key.extKind == vekScalar) return a.get(key.strVal.view());
  return a.get(toStrConvfmt(key, in.awkCONVFMT.view()).view());
}

// Stores a number at an integer array's element; a number no lane holds
// makes the array an AWK one first.
[[gnu::noinline]] void intElemStore(Interp& in, Cell& c, const AwkValue& key, double x) {
  uint32_t i;
  if (intKeyIndex(key, i)) {
    intArrStoreNum(c, int64_t(i), {}, x);
    return;
  }
  Str k = toStrConvfmt(key, in.awkCONVFMT.view());
  intArrStoreNum(c, -1, k.view(), x);
}

// A slot cell's AWK array, or nil for any other kind (an integer array, an
// unset or a scalar cell, which slotArray promotes or refuses).
inline AwkArray* awkArrayOf(Cell& c) noexcept { return c.kind == ckArray ? c.arr.get() : nullptr; }

// The integer-array forms of the element operations below, out of line so
// that the AWK-array forms keep their frames.
// Keys other than dense indexes, and values no lane holds, take the tree
// walker's store.
[[gnu::noinline]] void intStoreElem(Interp& in, Cell& c, const AwkValue& key, const AwkValue& v) {
  writeArrayElem(in, c, key, v);
}

[[gnu::noinline]] void intCompoundElem(Interp& in, Cell& c, const AwkValue& key, AssignOp op,
                                       double r, AwkValue* out) {
  double nv = applyAssign(op, intElemNum(in, *c.intArr, key), r);
  intElemStore(in, c, key, nv);
  if (out) setNumValue(*out, nv);
}

[[gnu::noinline]] void intPostElem(Interp& in, Cell& c, const AwkValue& key, double step,
                                   AwkValue* out) {
  double o = intElemNum(in, *c.intArr, key);
  intElemStore(in, c, key, o + step);
  if (out) setNumValue(*out, o);
}

[[gnu::noinline]] bool intInElem(Interp& in, AwkIntArray& a, const AwkValue& key) {
  // Every dense slot is an element.
  uint32_t d;
  if (intKeyIndex(key, d)) return a.contains(double(d));
  Str k = valueToStrFmt(key, in.awkCONVFMT.view());
  return a.contains(k.view());
}

[[gnu::noinline]] void intDeleteElem(Interp& in, AwkIntArray& a, const AwkValue& key) {
  // A dense slot stays an element: deleting it resets its lane.
  uint32_t d;
  if (intKeyIndex(key, d) && int64_t(d) < a.denseLen()) {
    a.setIntKey(int64_t(d), 0);
    return;
  }
  Str k = toStrConvfmt(key, in.awkCONVFMT.view());
  a.del(k.view());
}

// The slot's array as an AWK array: an integer array whose element text is
// about to be observed (an append) becomes one.
AwkArray& textArray(Cell& c) {
  demoteIntArray(c);
  return slotArray(c);
}

// A print that runs while another builds its line (a redirection target or
// a format that calls a printing function) takes its own buffer.
thread_local std::string tLine;
thread_local int tLineDepth = 0;

class LineBuffer {
 public:
  LineBuffer() : shared_(tLineDepth++ == 0) {
    if (shared_) tLine.clear();
  }
  ~LineBuffer() { --tLineDepth; }
  std::string& text() { return shared_ ? tLine : own_; }

 private:
  bool shared_;
  std::string own_;
};

void appendPrintText(Interp& in, const AwkValue& v, std::string& out) {
  if (v.extKind == vekScalar && (v.flags & flagStrValid)) {
    out.append(v.strVal.data(), v.strVal.size());
    return;
  }
  Str s = toStrConvfmt(v, in.awkOFMT.view());
  out.append(s.data(), s.size());
}

}  // namespace

void vmLoadFieldAt(Interp& in, int64_t n, AwkValue& out) {
  // A short field's text is copied straight from the record, without
  // filling the field cache: the value is the one a cached field would
  // give (input text, a strnum candidate).
  std::string_view text;
  if (n >= 1 && in.fieldOverride.empty() && fieldSpan(in.rf, n, text) && text.size() <= 15) {
    setFromFieldBytes(out, text.data(), int64_t(text.size()));
    return;
  }
  out = interpGetField(in, n);
}

void vmLoadField(Interp& in, double x, AwkValue& out) {
  // NaN and values outside int64 become the smallest int64: no such field,
  // as the tree walker's field read has it.
  constexpr double kTwo63 = 9223372036854775808.0;
  vmLoadFieldAt(in, (x > -kTwo63 && x < kTwo63) ? int64_t(x) : INT64_MIN, out);
}

void vmStoreField(Interp& in, const AwkValue& idx, const AwkValue& v) {
  assignField(in, truncSatI64(toNum(idx)), v);
}

void vmLoadNF(Interp& in, AwkValue& out) { setNumValue(out, double(readNF(in.rf))); }

void vmLoadElem(Interp& in, Cell& c, AwkValue& key) {
  AwkArray* a = awkArrayOf(c);
  if (!a) [[unlikely]] {
    if (c.kind == ckIntArray) {
      setNumValue(key, intElemNum(in, *c.intArr, key));
      return;
    }
    a = &slotArray(c);
  }
  AwkValue v = elemOf(in, *a, key);
  key = std::move(v);
}

void vmStoreElem(Interp& in, Cell& c, const AwkValue& key, const AwkValue& v) {
  AwkArray* a = awkArrayOf(c);
  if (!a) [[unlikely]] {
    if (c.kind == ckIntArray) {
      double x;
      uint32_t i;
      if (intLaneValue(v, x) && intKeyIndex(key, i)) {
        c.intArr->setIntKey(int64_t(i), x);
        return;
      }
      return intStoreElem(in, c, key, v);
    }
    a = &slotArray(c);
  }
  uint32_t i;
  if (isPureNumber(key) && denseNumIndex(key.numVal, i)) {
    a->set(key.numVal, v);
    return;
  }
  a->set(toStrConvfmt(key, in.awkCONVFMT.view()), v);
}

void vmCompoundElem(Interp& in, Cell& c, const AwkValue& key, AssignOp op, double r,
                    AwkValue* out) {
  AwkArray* a = awkArrayOf(c);
  if (!a) [[unlikely]] {
    if (c.kind == ckIntArray) return intCompoundElem(in, c, key, op, r, out);
    a = &slotArray(c);
  }
  AwkValue& e = elemOf(in, *a, key);
  double nv = applyAssign(op, toNum(e), r);
  e = newAwkValueNum(nv);
  if (out) setNumValue(*out, nv);
}

void vmPostElem(Interp& in, Cell& c, const AwkValue& key, double step, AwkValue* out) {
  AwkArray* a = awkArrayOf(c);
  if (!a) [[unlikely]] {
    if (c.kind == ckIntArray) return intPostElem(in, c, key, step, out);
    a = &slotArray(c);
  }
  AwkValue& e = elemOf(in, *a, key);
  double o = toNum(e);
  e = newAwkValueNum(o + step);
  if (out) setNumValue(*out, o);
}

void vmAppendElem(Interp& in, Cell& c, const AwkValue& key, const AwkValue& text, AwkValue* out) {
  AwkValue& e = elemOf(in, textArray(c), key);
  if (text.extKind == vekScalar && (text.flags & flagStrValid)) {
    appendStrToValue(e, text.strVal.view(), in.awkCONVFMT.view());
  } else {
    Str s = toStrConvfmt(text, in.awkCONVFMT.view());
    appendStrToValue(e, s.view(), in.awkCONVFMT.view());
  }
  if (out) *out = e;
}

void vmAppendVar(Interp& in, Cell& c, const std::string& name, const AwkValue& text,
                 AwkValue* out) {
  if (c.kind != ckScalar) promoteToScalar(c);
  if (c.frozen) raiseFrozenBinding(name);
  Str converted;
  std::string_view t;
  if (text.extKind == vekScalar && (text.flags & flagStrValid)) {
    t = text.strVal.view();
  } else {
    converted = toStrConvfmt(text, in.awkCONVFMT.view());
    t = converted.view();
  }
  std::string_view convfmt = in.awkCONVFMT.view();
  if (ownsScalarBox(c)) {
    // The cell's own string grows in place: s = s x stays linear.
    appendStrToValue(c.scalarBox->value, t, convfmt);
    syncBoxWord(c);
  } else {
    AwkValue v = cellGetValue(c);
    appendStrToValue(v, t, convfmt);
    c.isNativeInt = false;
    c.isNativeFloat = false;
    cellSetValue(c, v);
  }
  if (out) cellGetValueInto(c, *out);
}

bool vmPrependVar(Interp& in, Cell& c, std::string_view prefix, AwkValue* out) {
  if (c.frozen || c.kind != ckScalar || !ownsScalarBox(c)) return false;
  AwkValue& bv = c.scalarBox->value;
  if (!(bv.flags & flagStrValid)) bv = newAwkValue(toStrConvfmt(bv, in.awkCONVFMT.view()));
  bv.strVal.prepend(prefix.data(), prefix.size());
  if (bv.extRef) bv.dropBox();
  bv.flags = flagStrValid | flagIsStr | flagClassified;
  syncBoxWord(c);
  if (out) *out = bv;
  return true;
}

bool vmInElem(Interp& in, Cell& c, const AwkValue& key) {
  const AwkArray* a = awkArrayOf(c);
  if (!a) [[unlikely]] {
    if (c.kind == ckIntArray) return intInElem(in, *c.intArr, key);
    a = &slotArray(c);
  }
  uint32_t d;
  if (isPureNumber(key) && denseNumIndex(key.numVal, d)) return a->contains(double(d));
  Str k = valueToStrFmt(key, in.awkCONVFMT.view());
  return a->contains(k.view());
}

void vmDeleteElem(Interp& in, Cell& c, const AwkValue& key) {
  AwkArray* a = awkArrayOf(c);
  if (!a) [[unlikely]] {
    if (c.kind == ckIntArray) return intDeleteElem(in, *c.intArr, key);
    a = &slotArray(c);
  }
  uint32_t d;
  if (isPureNumber(key) && denseNumIndex(key.numVal, d)) {
    a->del(key.numVal);
    return;
  }
  Str k = toStrConvfmt(key, in.awkCONVFMT.view());
  a->del(k.view());
}

void vmDeleteAll(Cell& c) {
  if (c.kind == ckIntArray) {
    c.intArr->clear();
    return;
  }
  slotArray(c).clear();
}

void vmJoinKey(Interp& in, AwkValue* first, int64_t n) {
  Str key = toStrConvfmt(first[0], in.awkCONVFMT.view());
  for (int64_t i = 1; i < n; ++i) {
    key.append(in.awkSUBSEP.view());
    key.append(toStrConvfmt(first[i], in.awkCONVFMT.view()).view());
  }
  first[0] = newAwkValue(std::move(key));
}

void vmConcat(Interp& in, AwkValue& a, const AwkValue& b) {
  // The left text is taken over, so a chain grows one buffer in place.
  Str acc = (a.flags & flagStrValid) && a.extKind == vekScalar
                ? std::move(a.strVal)
                : toStrConvfmt(a, in.awkCONVFMT.view());
  if (b.flags & flagStrValid) {
    acc.append(b.strVal.view());
  } else {
    Str s = toStrConvfmt(b, in.awkCONVFMT.view());
    acc.append(s.view());
  }
  a = newAwkValue(std::move(acc));
}

void vmPrint(Interp& in, const VmInstr& I, Node* target, AwkValue* args, int64_t n) {
  if (n == 0 && I.redirect == rkNone && !in.outputSink.fn) {
    writeStdout(currentRecordText(in).view(), in.awkORS.view());
    return;
  }
  LineBuffer buf;
  std::string& out = buf.text();
  if (n == 0) {
    const Str& rec = currentRecordText(in);
    out.append(rec.data(), rec.size());
  }
  for (int64_t i = 0; i < n; ++i) {
    if (i) out.append(in.awkOFS.data(), in.awkOFS.size());
    appendPrintText(in, args[i], out);
  }
  out.append(in.awkORS.data(), in.awkORS.size());
  writeOutput(in, I.redirect, target, out);
}

void vmPrintf(Interp& in, const VmInstr& I, Node* target, AwkValue* args, int64_t n) {
  Str fmt = toStrConvfmt(args[0], in.awkCONVFMT.view());
  LineBuffer buf;
  awkSprintfAppend(buf.text(), fmt.view(), args + 1, size_t(n - 1));
  writeOutput(in, I.redirect, target, buf.text());
}

void vmForInInit(Cell& c, RunForInFrame& f) {
  f.keys.clear();
  f.pos = 0;
  int64_t cursor = 0;
  Str k;
  if (c.kind == ckIntArray) {
    // Every dense index in ascending order, then the other keys.
    AwkIntArray& a = *c.intArr;
    f.keys.reserve(size_t(a.len()));
    while (a.nextKeyLive(cursor, k)) f.keys.push_back(k);
    return;
  }
  AwkArray& a = slotArray(c);
  f.keys.reserve(size_t(a.len()));
  while (a.nextKeyLive(cursor, k)) f.keys.push_back(k);
}

void vmForInStore(Interp& in, RunForInFrame& f, Cell& c, Node* keyVar) {
  if (c.kind != ckScalar) promoteToScalar(c);
  if (c.frozen)
    throw ValueError("ombrix: cannot reassign frozen scalar '" + shownName(keyVar->varName()) +
                     "' (slot is immutable)");
  // A declaration run before this key (in this run, maybe) made the cell
  // native: the key is fitted to its type, or raises, as the tree walker's
  // assignment does.
  if (c.isNativeInt || c.isNativeFloat) [[unlikely]] {
    assignLvalue(in, keyVar, newAwkValue(f.keys[f.pos++]));
    return;
  }
  cellSetValue(c, newAwkValue(f.keys[f.pos++]));
}

}  // namespace ombrix
