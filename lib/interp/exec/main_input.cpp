// Main input: the walk over ARGV (files, name=value assignments, skipped
// empty entries, unopenable files reported), standard input when no operand
// names a file, record installation with lazy field splitting, and getline.
// The main loop reads into one reused buffer: no allocation per record.
#include "interp/exec/main_input.hpp"

#include <cerrno>
#include <cmath>
#include <string>

#include "frontend/tree/node_ctors.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/eval/int_arr_cells.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/eval_ops.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/argv_walk.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

bool paragraphMode(const Interp& in) { return in.awkRS.empty(); }
bool strictFields(const Interp& in) { return in.dialect == dlPosix2024; }

AwkArray* argvArray(Interp& in) {
  Cell* c = in.argvCell.get();
  return c && c->kind == ckArray && c->arr ? c->arr.get() : nullptr;
}

void assignOperand(Interp& in, std::string_view text) {
  size_t eq = text.find('=');
  std::string_view name = text.substr(0, eq);
  Str value = ombrixInterpretEscapes(text.substr(eq + 1));
  setGlobalByName(in, name, value.view());
}

}  // namespace

void installRecord(Interp& in, const Str& text) {
  resetRecordState(in);
  splitRecord(in.rf, text, in.awkFS.view(), paragraphMode(in), strictFields(in));
}

bool openNextArgvInput(Interp& in) {
  if (in.mainSrc) {
    closeGetlineSource(in.mainSrc.get());
    in.mainSrc.reset();
  }
  // Only the elements present are visited, looked up afresh each time: ARGC
  // may be huge, and an operand may change ARGV and ARGC as it is read.
  int64_t i;
  while (AwkArray* argv = argvArray(in)) {
    if (!nextArgvIndex(*argv, in.fileIdx, in.awkARGC, i)) break;
    Str text = toStrConvfmt((*argv)[double(i)], in.awkCONVFMT.view());
    in.fileIdx = i + 1;
    if (text.empty()) continue;
    if (!in.rawArgs && ombrixIsVarValueOperand(text.view())) {
      assignOperand(in, text.view());
      continue;
    }
    in.hasFileOperand = true;
    in.awkFILENAME = text;
    in.textHeldMask &= uint8_t(~(1u << Interp::tsFILENAME));
    in.awkFNR = 0;
    Ref<GetlineSource> src = openGetlineFile(text.view());
    if (src) {
      in.mainSrc = std::move(src);
      return true;
    }
    reportUnopenedOperand(text.view(), errno);
    in.exitCode = 2;
  }
  // The walk has passed every index below ARGC, as an index-by-index walk
  // would have: an element added there later is not an operand.
  if (double(in.fileIdx) < std::trunc(in.awkARGC)) in.fileIdx = truncSatI64(in.awkARGC);
  if (in.hasFileOperand || in.anyStdinOpened) return false;
  in.anyStdinOpened = true;
  in.awkFILENAME = Str();
  in.textHeldMask &= uint8_t(~(1u << Interp::tsFILENAME));
  in.awkFNR = 0;
  in.mainSrc = wrapStdin();
  return true;
}

namespace {

// A record by readRecordInto, opening the next operand as sources end.
bool nextMainRecordSlow(Interp& in) {
  for (;;) {
    if (!in.mainSrc && !openNextArgvInput(in)) return false;
    if (readRecordInto(in.mainSrc.get(), in.awkRS.view(), in.recordSpare)) {
      in.awkNR += 1;
      in.awkFNR += 1;
      resetRecordState(in);
      splitRecordSwap(in.rf, in.recordSpare, in.awkFS, paragraphMode(in), strictFields(in));
      return true;
    }
    closeGetlineSource(in.mainSrc.get());
    in.mainSrc.reset();
  }
}

}  // namespace

bool nextMainRecord(Interp& in) { return nextBufferedLine(in) || nextMainRecordSlow(in); }

GetlineResult readMainRecordRaw(Interp& in) {
  GetlineResult r;
  for (;;) {
    if (!in.mainSrc && !openNextArgvInput(in)) {
      r.status = 0;
      return r;
    }
    if (readRecordInto(in.mainSrc.get(), in.awkRS.view(), r.record)) {
      r.status = 1;
      return r;
    }
    closeGetlineSource(in.mainSrc.get());
    in.mainSrc.reset();
  }
}

void getlineTargetAssign(Interp& in, Node* target, const Str& text) {
  if (!target) {
    installRecord(in, text);
    return;
  }
  switch (target->kind()) {
    case nkVar:
    case nkField:
    case nkIndex:
      assignLvalue(in, target, newAwkValueFromField(text));
      return;
    default:
      throw ValueError("invalid getline target at line " + std::to_string(target->line));
  }
}

namespace {

// An element target of an AWK array: its subscripts are evaluated once,
// before the read, as other AWKs do (`getline a[++n]` counts once at the
// end of input too, and `getline a[NR]` takes the NR it had before).
struct GetlineElemKey {
  bool taken = false;
  AwkValue sub;  // the one subscript
  Str key;       // several, joined with SUBSEP
};

void takeGetlineElemKey(Interp& in, Node* t, GetlineElemKey& k) {
  if (!t || t->kind() != nkIndex) return;
  Cell* c = resolveArrayCell(in, t);
  // A name already used as a plain scalar is no array, whether or not the
  // read then gives a record: refused before reading, as a store would be.
  if (c->kind == ckScalar && !(c->scalarBox && c->scalarBox->value.extKind != vekScalar))
    promoteToArray(*c);
  if (c->kind != ckUnset && c->kind != ckArray && c->kind != ckIntArray) return;
  const NodeList& idx = t->idxIndices();
  if (idx.size() == 1)
    evalExpr(in, idx[0].get(), k.sub);
  else
    k.key = subscriptKey(in, int64_t(idx.size()), idx.data());
  k.taken = true;
  // The target is referenced before the read, so the element exists even
  // when nothing is read (end of input, a file that cannot be opened).
  c = resolveArrayCell(in, t);
  promoteToArray(*c);
  if (c->kind == ckIntArray) demoteIntArray(*c);
  if (idx.size() == 1)
    (void)readArrayElem(in, *c, k.sub);
  else
    (void)readArrayElem(in, *c, AwkValue(), k.key);
}

void storeGetlineElem(Interp& in, Node* t, const GetlineElemKey& k, const Str& text) {
  Cell* c = resolveArrayCell(in, t);
  promoteToArray(*c);
  if (t->idxIndices().size() == 1)
    writeArrayElem(in, *c, k.sub, newAwkValueFromField(text));
  else
    writeArrayElemKey(in, *c, k.key, newAwkValueFromField(text));
}

}  // namespace

void evalGetline(Interp& in, Node* node, AwkValue& out) {
  GetlineResult r;
  GetlineElemKey elem;
  takeGetlineElemKey(in, node->glTarget().get(), elem);
  switch (node->glMode()) {
    case gmSimple:
      // Plain `getline` on a buffered line: installed as the record loop does.
      if (!node->glTarget() && nextBufferedLine(in)) {
        setNumValue(out, 1);
        return;
      }
      r = readMainRecordRaw(in);
      if (r.status == 1) {
        in.awkNR += 1;
        in.awkFNR += 1;
      }
      break;
    case gmFile: {
      Str name = evalStr(in, node->glSource().get());
      r = awkGetlineFile(in.openInFiles, name.view(), in.awkRS.view());
      break;
    }
    case gmCmd: {
      Str cmd = evalStr(in, node->glSource().get());
      r = awkGetlineCommand(in.openInCmds, cmd.view(), in.awkRS.view());
      break;
    }
  }
  if (r.status == 1) {
    if (elem.taken)
      storeGetlineElem(in, node->glTarget().get(), elem, r.record);
    else
      getlineTargetAssign(in, node->glTarget().get(), r.record);
  }
  setNumValue(out, double(r.status));
}

void evalGetval(Interp& in, Node* node, AwkValue& out) {
  double timeout = 0;
  int64_t n = 0;
  if (Node* t = node->gvTimeout().get()) {
    AwkValue v;
    evalExpr(in, t, v);
    timeout = forceNum(v);
  }
  if (Node* b = node->gvNbytes().get()) {
    AwkValue v;
    evalExpr(in, b, v);
    n = truncSatI64(forceNum(v));
  }
  GvResult r;
  switch (node->gvMode()) {
    case gmCmd:
      r = awkGetvalCommand(in.gvCmds, evalStr(in, node->gvSource().get()).view(), n,
                           in.awkRS.view(), timeout);
      break;
    case gmFile:
      r = awkGetvalFile(in.gvFiles, evalStr(in, node->gvSource().get()).view(), n, in.awkRS.view(),
                        timeout);
      break;
    case gmSimple:
      r = awkGetvalMain(in.gvMainSrc, n, in.awkRS.view(), timeout);
      break;
  }
  if (r.status == 1) assignLvalue(in, node->gvTarget().get(), newAwkValueFromField(r.text));
  setNumValue(out, double(r.status));
}

Str strSlice(std::string_view s, int64_t a, int64_t b) {
  if (a < 0) a = 0;
  if (b >= int64_t(s.size())) b = int64_t(s.size()) - 1;
  if (b < a) return Str();
  return Str(s.substr(size_t(a), size_t(b - a + 1)));
}

}  // namespace ombrix
