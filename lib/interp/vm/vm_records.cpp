// The runner's record, array and output operations. They follow the tree
// walker's routines step for step (dense subscripts by number, others by
// their CONVFMT text; print through OFMT; keys snapshotted in the walk's
// order), so promotion never changes what a program prints.
#include "interp/vm/vm_records.hpp"

#include <string>

#include "frontend/registry/shown_names.hpp"
#include "interp/eval/eval_expr.hpp"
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
  AwkArray& a = slotArray(c);
  AwkValue v = elemOf(in, a, key);
  key = std::move(v);
}

void vmStoreElem(Interp& in, Cell& c, const AwkValue& key, const AwkValue& v) {
  AwkArray& a = slotArray(c);
  uint32_t i;
  if (isPureNumber(key) && denseNumIndex(key.numVal, i)) {
    a.set(key.numVal, v);
    return;
  }
  a.set(toStrConvfmt(key, in.awkCONVFMT.view()), v);
}

void vmCompoundElem(Interp& in, Cell& c, const AwkValue& key, AssignOp op, double r,
                    AwkValue* out) {
  AwkValue& e = elemOf(in, slotArray(c), key);
  double nv = applyAssign(op, toNum(e), r);
  e = newAwkValueNum(nv);
  if (out) setNumValue(*out, nv);
}

void vmPostElem(Interp& in, Cell& c, const AwkValue& key, double step, AwkValue* out) {
  AwkValue& e = elemOf(in, slotArray(c), key);
  double o = toNum(e);
  e = newAwkValueNum(o + step);
  if (out) setNumValue(*out, o);
}

void vmAppendElem(Interp& in, Cell& c, const AwkValue& key, const AwkValue& text, AwkValue* out) {
  AwkValue& e = elemOf(in, slotArray(c), key);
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
  const AwkArray& a = slotArray(c);
  uint32_t d;
  if (isPureNumber(key) && denseNumIndex(key.numVal, d)) return a.contains(double(d));
  Str k = valueToStrFmt(key, in.awkCONVFMT.view());
  return a.contains(k.view());
}

void vmDeleteElem(Interp& in, Cell& c, const AwkValue& key) {
  AwkArray& a = slotArray(c);
  uint32_t d;
  if (isPureNumber(key) && denseNumIndex(key.numVal, d)) {
    a.del(key.numVal);
    return;
  }
  Str k = toStrConvfmt(key, in.awkCONVFMT.view());
  a.del(k.view());
}

void vmDeleteAll(Cell& c) { slotArray(c).clear(); }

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
  AwkArray& a = slotArray(c);
  f.keys.clear();
  f.pos = 0;
  f.keys.reserve(size_t(a.len()));
  int64_t cursor = 0;
  Str k;
  while (a.nextKeyLive(cursor, k)) f.keys.push_back(k);
}

void vmForInStore(RunForInFrame& f, Cell& c, const std::string& name) {
  if (c.kind != ckScalar) promoteToScalar(c);
  if (c.frozen)
    throw ValueError("ombrix: cannot reassign frozen scalar '" + shownName(name) +
                     "' (slot is immutable)");
  cellSetValue(c, newAwkValueFromField(f.keys[f.pos++]));
}

}  // namespace ombrix
