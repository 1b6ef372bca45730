// Loop units: the `ombrixJitEntry` contract (scalars in `vals`, arrays in
// `arr_ptrs`/`arr_lens`, `count` passes, 1 for a bail-out) and the lowering
// of statements and expressions into it. Every value is a double; absent
// elements (the hole marker), bad indices and native integers leaving
// ±2^53 bail out, and the caller runs the code on tier 1.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "codegen/c/c_names.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "interp/jit/jit_emit.hpp"

namespace ombrix {

// Truncation and the finiteness test are the unit's own: the process opens
// the maths library lazily and privately, so a unit links it only for the
// functions it really calls (sin, cos, atan2, exp, log, sqrt, fmod, pow).
// Those are declared here: <math.h> and what it includes are two thirds of
// what tcc reads and most of its time for a small unit.
const char* const kJitIncludePrelude =
    "double sin(double);\n"
    "double cos(double);\n"
    "double atan2(double, double);\n"
    "double exp(double);\n"
    "double log(double);\n"
    "double sqrt(double);\n"
    "double fmod(double, double);\n"
    "double pow(double, double);\n\n"
    "extern int ombrix_sig_has_pending(void);\n"
    "static double ombrix_jit_trunc(double x) {\n"
    "  if (!(x < 4503599627370496.0 && x > -4503599627370496.0)) return x;\n"
    "  double r = (double)(long long)x;\n"
    "  return (r == 0.0 && x < 0.0) ? -0.0 : r;\n"
    "}\n"
    "static int ombrix_jit_finite(double x) { return x - x == 0.0; }\n"
    "static double ombrix_jit_int(double x) { return x != x ? 0.0 : ombrix_jit_trunc(x); }\n\n";

// Decides from the finished text whether the unit needs the maths library at link time. The
// prelude is cut off first because its own declarations contain these names; text that does not
// begin with exactly that prelude is searched whole.
bool jitUnitCallsLibm(std::string_view text) {
  const std::string_view prelude = kJitIncludePrelude;
  if (text.starts_with(prelude)) text.remove_prefix(prelude.size());
  // A name that merely ends in one of these (a false match) keeps the
  // library in the link, which is harmless.
  for (const char* call : {"sin(", "cos(", "atan2(", "exp(", "log(", "sqrt(", "fmod(", "pow("})
    if (text.find(call) != std::string_view::npos) return true;
  return false;
}

namespace {

// Leaves the unit from any nesting, even from inside a statement expression. It skips the
// write-back at the end of ombrixJitEntry, so vals and the length words keep their entry values,
// but elements already stored through the array pointers stay stored. It needs the local named
// grew in scope.
constexpr const char* kBail = "{ grew = 1; return 1; }";
// Bounds are exclusive throughout: from 2^53 on, a double can no longer tell each integer from its
// neighbour, as 2^53 + 1 rounds to 2^53.
constexpr double kTwo53 = 9007199254740992.0;

// The result numbers the emitted locals as well: slot 1 is a1 with its size a1n.
size_t arrSlot(const JitEmitCtx& cx, const std::string& name) {
  long k = jitIndexOf(cx.arrayNames, name);
  if (k < 0) throw CEmitJitUnsupported("array is not marshaled: " + name);
  return size_t(k);
}

// Goes by the source text and not the value, so 10 is an integer literal while 10.0 and 1e1 are
// not, because parsing stops before the end. Although it answers a question, it can throw, and so
// can isJitIntExpr through it.
bool intLiteral(const Node* n) {
  if (!n || n->kind() != nkNumber || n->numText().empty()) return false;
  const std::string& t = n->numText();
  long long s;
  unsigned long long u;
  const char* end = t.data() + t.size();
  auto r = std::from_chars(t.data(), end, s);
  bool ok = r.ec == std::errc() && r.ptr == end;
  // The second parse accepts integers from 2^63 up to 2^64 - 1, so that they reach the range check
  // and throw. Digits too large for both types return false and count as an ordinary double.
  if (!ok) {
    auto r2 = std::from_chars(t.data(), end, u);
    ok = r2.ec == std::errc() && r2.ptr == end;
  }
  if (!ok) return false;
  if (!(std::fabs(n->numVal()) < kTwo53))
    throw CEmitJitUnsupported("integer literal beyond 2^53 in a native-int unit");
  return true;
}

// A list of kinds shorter than the list of arrays reads as jakAwk for the rest.
uint8_t arrKind(const JitEmitCtx& cx, size_t k) {
  return k < cx.arrayKinds.size() ? cx.arrayKinds[k] : uint8_t(jakAwk);
}

// An integer array's subscript as the dense index `_ji`: a key the
// interpreter would not look up by number (negative, fractional, past the
// dense limit) bails.
std::string intKeyGuard(const std::string& index) {
  // Declares _jk and _ji in the caller's open statement expression; intElemRead and intElemStore
  // then use _ji by name.
  return "double _jk = " + index + "; long long _ji; if (!ombrix_jit_ikey(_jk, &_ji)) " + kBail +
         " ";
}

// The element at `_ji`: past the length an integer array answers 0 and
// creates nothing.
std::string intElemRead(size_t k) {
  const std::string A = "a" + std::to_string(k);
  return "(_ji < " + A + "l ? " + A + "[_ji] : 0.0)";
}

// Stores `_jv` at `_ji`: a value no integer lane holds exactly (the
// interpreter would turn the array into an AWK one) bails; a slot past the
// length lengthens the array as the interpreter would, or asks for room.
std::string intElemStore(const JitEmitCtx& cx, size_t k) {
  // Expects _ji and _jv to be declared already and works in a fixed order: check the value, make
  // room, then write. A failed check therefore leaves both the element and the length alone.
  const std::string A = "a" + std::to_string(k);
  // arr_lens starts with one word per array, followed by a block of kJitIntArrWords words per
  // array. With three arrays, the block of array 1 begins at 3 + kJitIntArrWords.
  const std::string need =
      "arr_lens[" +
      std::to_string(cx.arrayNames.size() + size_t(kJitIntArrWords) * k + kJitIntArrNeeds) + "]";
  // A byte array keeps the low eight bits: 300 is stored as 44 and -1 as 255. _jv itself is
  // unchanged, so the assignment still yields 300.
  const std::string lane =
      arrKind(cx, k) == jakByte ? "(double)(unsigned char)(long long)_jv" : std::string("_jv");
  // Return code 2 asks for room for _ji + 1 elements and, like a bail-out, leaves before vals is
  // written back.
  return std::string("if (!ombrix_jit_ilane(_jv)) ") + kBail + " if (_ji >= " + A +
         "l) { int _jg = ombrix_jit_igrow(_ji, &" + A + "l, &" + A + "g, " + A +
         "n); if (_jg == 1) " + kBail + " if (_jg == 2) { " + need +
         " = (int)(_ji + 1); return 2; } } " + A + "[_ji] = " + lane + "; ";
}

std::string intSlot(const JitEmitCtx& cx, const Node* n) {
  // The name is looked up in intNames but numbered by names; emitJitEntryC has checked that the
  // first is contained in the second, so the number cannot be -1.
  if (n && n->kind() == nkVar && jitIndexOf(cx.intNames, n->varName()) >= 0)
    return "v" + std::to_string(jitIndexOf(cx.names, n->varName()));
  throw CEmitJitUnsupported("native-int store target is not a marshalled int slot");
}

// With stored flags: the slot of a plain variable (not a native integer).
long flaggedSlot(const JitEmitCtx& cx, const Node* n) {
  // -1 stands for "no guard needed" and covers constants, larger expressions and native integers,
  // which callers then emit as they are.
  if (!cx.storedFlags || !n || n->kind() != nkVar || jitIndexOf(cx.intNames, n->varName()) >= 0)
    return -1;
  return jitIndexOf(cx.names, n->varName());
}

// A variable read where its text would show (a subscript, a copy): the run
// gives up while it holds text.
std::string textFreeRead(const JitEmitCtx& cx, const Node* n, const std::string& text) {
  const long i = flaggedSlot(cx, n);
  if (i < 0) return text;
  // For slot 2 this tests p2, which starts from the caller's flag and is set to 1 by flagStore, so
  // a variable passes once the unit has assigned it a number.
  return "({ if (!p" + std::to_string(i) + ") " + kBail + " " + text + "; })";
}

// A store into a variable's slot: it now holds a number the unit stored.
std::string flagStore(const JitEmitCtx& cx, const Node* target, const std::string& text) {
  // Wraps the finished store. Native integer slots are flagged here as well, unlike in
  // flaggedSlot, so the caller learns of those stores too.
  if (!cx.storedFlags || !target || target->kind() != nkVar) return text;
  const long i = jitIndexOf(cx.names, target->varName());
  if (i < 0) return text;
  const std::string I = std::to_string(i);
  // The two flags differ in use: p permits later reads inside the unit, while s is what goes back
  // to the caller. The store's value passes through _js, so the text still works as an expression.
  return "({ double _js = " + text + "; p" + I + " = 1; s" + I + " = 1; _js; })";
}

// The value of a plain assignment: a variable or a choice of variables is
// copied as it stands.
std::string copyValue(const Node* v, JitEmitCtx& cx) {
  if (!cx.storedFlags || !v) return genExpr(v, cx);
  if (v->kind() == nkVar) return textFreeRead(cx, v, genExpr(v, cx));
  // The arms recurse so that each variable in them carries its own guard. The condition is only
  // tested as a number and goes through genExpr unguarded.
  if (v->kind() == nkTernary) {
    std::string C = genExpr(v->ternCond().get(), cx);
    std::string T = copyValue(v->ternThen().get(), cx);
    return jitTernaryText(C, T, copyValue(v->ternElse().get(), cx));
  }
  return genExpr(v, cx);
}

// A subscript as a number: a variable standing alone is looked up by its
// text when it has one.
std::string subscriptText(const Node* idx, JitEmitCtx& cx) {
  return textFreeRead(cx, idx, genExpr(idx, cx));
}

std::string pollText(const JitEmitCtx& cx) {
  return cx.pollSignals ? std::string("if (ombrix_sig_has_pending()) ") + kBail + "\n" : "";
}

// Gives a clause without a semicolon, since genStmt places it inside the for header. The last
// argument only names the clause in the error message.
std::string forClause(const Node* n, JitEmitCtx& cx, const char* what) {
  if (!n) return "";
  if (n->kind() == nkBlock) {
    const NodeList& s = n->blkStmts();
    if (s.empty()) return "";
    if (s.size() == 1 && s[0] && s[0]->kind() == nkExprStmt)
      return genExpr(s[0]->esExpr().get(), cx);
    throw CEmitJitUnsupported(std::string("complex for-") + what + " block");
  }
  if (n->kind() == nkExprStmt) return genExpr(n->esExpr().get(), cx);
  return genExpr(n, cx);
}

bool isExprKind(NodeKind k) {
  switch (k) {
    case nkNumber:
    case nkVar:
    case nkIndex:
    case nkBinary:
    case nkUnary:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkAssign:
    case nkTernary:
    case nkCall:
      return true;
    default:
      return false;
  }
}

// Finds the division inside int(a / b) and returns null for anything else. Division alone is not
// an integer expression, so isJitIntExpr and genIntExpr use this to treat the truncated quotient
// as one.
const Node* intDivOperand(const Node* n) {
  if (n && n->kind() == nkCall && n->callIsBuiltin() && n->callName() == "int" &&
      n->callArgs().size() == 1) {
    const Node* a = n->callArgs()[0].get();
    if (a && a->kind() == nkBinary && a->binOp() == boDiv) return a;
  }
  return nullptr;
}

std::string genIncr(const Node* n, JitEmitCtx& cx) {
  const Node* t = n->incrTarget().get();
  const bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
  const bool pre = n->kind() == nkPreIncr || n->kind() == nkPreDecr;
  if (t && t->kind() == nkIndex) {
    if (t->idxIndices().size() != 1)
      throw CEmitJitUnsupported("multi-dimensional increment target");
    size_t k = arrSlot(cx, t->idxArr());
    if (jitHasEffect(t->idxIndices()[0].get()))
      throw CEmitJitUnsupported("side effect in an array subscript");
    // Goes through subscriptText because a variable holding text must not be turned into a numeric
    // index.
    std::string I = subscriptText(t->idxIndices()[0].get(), cx);
    std::string A = "a" + std::to_string(k);
    if (arrKind(cx, k) != jakAwk)
      return "({ " + intKeyGuard(I) + "double _jold = " + intElemRead(k) +
             "; double _jv = _jold + " + (up ? "1.0" : "-1.0") + "; " + intElemStore(cx, k) +
             (pre ? "_jv" : "_jold") + "; })";
    // The hole test must come before the addition: arithmetic on the marker gives just another
    // NaN, which would then be stored as a number.
    return "({ " + jitIndexGuard(I, k) + "double _jold = " + A + "[_ji]; " + jitHoleGuard("_jold") +
           "double _jnew = _jold + " + (up ? "1.0" : "-1.0") + "; " + A + "[_ji] = _jnew; " +
           (pre ? "_jnew" : "_jold") + "; })";
  }
  if (!t || t->kind() != nkVar)
    throw CEmitJitUnsupported(
        "increment target must be a scalar variable or marshaled array element");
  if (n->incrIsIntTarget()) {
    std::string S = intSlot(cx, t);
    // The sum is checked before it is assigned: at 9007199254740991 an increment gives 2^53 and
    // bails out with the variable unchanged.
    std::string N = jitChecked53(std::string("(_jo") + (up ? " + 1.0" : " - 1.0") + ")");
    return flagStore(cx, t,
                     "({ double _jo = " + S + "; double _jt = " + N + "; " + S + " = _jt; " +
                         (pre ? "_jt" : "_jo") + "; })");
  }
  long i = jitIndexOf(cx.names, t->varName());
  if (i < 0) throw CEmitJitUnsupported("increment variable not in marshaled set: " + t->varName());
  std::string V = "v" + std::to_string(i);
  switch (n->kind()) {
    case nkPreIncr:
      return flagStore(cx, t, "(++" + V + ")");
    case nkPreDecr:
      return flagStore(cx, t, "(--" + V + ")");
    case nkPostIncr:
      return flagStore(cx, t, "(" + V + "++)");
    default:
      return flagStore(cx, t, "(" + V + "--)");
  }
}

const char* compoundOp(AssignOp op) {
  switch (op) {
    case aoAdd:
      return " += ";
    case aoSub:
      return " -= ";
    case aoMul:
      return " *= ";
    case aoDiv:
      return " /= ";
    default:
      return "";
  }
}

std::string genAssign(const Node* n, JitEmitCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* v = n->asgnValue().get();
  const AssignOp op = n->asgnOp();
  if (n->asgnDeclType()) throw CEmitJitUnsupported("typed assignment");
  // The interpreter reads a compound target after its value; C leaves it
  // open when the value changes the target.
  if (op != aoAssign && jitHasEffect(v))
    throw CEmitJitUnsupported("side effect in a compound assignment's value");
  if (t && t->kind() == nkIndex) {
    if (t->idxIndices().size() != 1)
      throw CEmitJitUnsupported("multi-dimensional assignment target");
    size_t k = arrSlot(cx, t->idxArr());
    if (jitHasEffect(t->idxIndices()[0].get()))
      throw CEmitJitUnsupported("side effect in an array subscript");
    // The subscript text is placed ahead of the value text, so an effect in an assigned value
    // cannot alter which element is written.
    std::string I = subscriptText(t->idxIndices()[0].get(), cx);
    std::string Q = op == aoAssign ? copyValue(v, cx) : genExpr(v, cx);
    std::string A = "a" + std::to_string(k);
    const bool ints = arrKind(cx, k) != jakAwk;
    if (op == aoAssign) {
      // The length is compared inside the store text, after the value has run, so growth of the
      // same array caused by the value is taken into account.
      if (ints)
        return "({ " + intKeyGuard(I) + "double _jv = " + Q + "; " + intElemStore(cx, k) +
               "_jv; })";
      return "({ " + jitIndexGuard(I, k) + "double _jv = " + Q + "; " + A + "[_ji] = _jv; _jv; })";
    }
    std::string F;
    switch (op) {
      case aoAdd:
        F = "(_jo + _jr)";
        break;
      case aoSub:
        F = "(_jo - _jr)";
        break;
      case aoMul:
        F = "(_jo * _jr)";
        break;
      case aoDiv:
        F = "(_jo / _jr)";
        break;
      case aoMod:
        F = "ombrix_jit_mod(_jo, _jr)";
        break;
      default:
        F = "pow(_jo, _jr)";
        break;
    }
    // The value _jr is computed before the element _jo is read. An element past the length reads
    // as 0, so adding 5 to it appends 5.
    if (ints)
      return "({ " + intKeyGuard(I) + "double _jr = " + Q + "; double _jo = " + intElemRead(k) +
             "; double _jv = " + F + "; " + intElemStore(cx, k) + "_jv; })";
    // A compound store needs the old value, so a hole bails out here, whereas the plain assignment
    // above may fill one.
    return "({ " + jitIndexGuard(I, k) + "double _jr = " + Q + "; double _jo = " + A + "[_ji]; " +
           jitHoleGuard("_jo") + "double _jv = " + F + "; " + A + "[_ji] = _jv; _jv; })";
  }
  if (!t || t->kind() != nkVar)
    throw CEmitJitUnsupported(
        "assignment target must be a scalar variable or marshaled array element");
  if (n->asgnIsIntTarget()) {
    std::string S = intSlot(cx, t);
    // The value is made an integer first, so an integer x of 10 multiplied by 1.5 becomes 10 * 1 =
    // 10 and not 15.
    std::string Q = genIntExpr(v, cx);
    std::string N;
    switch (op) {
      case aoAssign:
        // No further check: genIntExpr has already brought the value into range where that was
        // needed.
        N = "_jr";
        break;
      case aoAdd:
        N = jitChecked53("(" + S + " + _jr)");
        break;
      case aoSub:
        N = jitChecked53("(" + S + " - _jr)");
        break;
      case aoMul:
        N = jitChecked53("(" + S + " * _jr)");
        break;
      case aoDiv:
        // Truncates towards zero, so 7 divided by 2 stores 3 and -7 divided by 2 stores -3. A zero
        // divisor gives an infinity or a NaN, which fails the range check and bails out.
        N = jitTruncChecked53("(" + S + " / _jr)");
        break;
      case aoMod:
        // A zero divisor yields 0 without reaching ombrix_jit_mod.
        N = "((_jr == 0.0) ? 0.0 : ombrix_jit_mod(" + S + ", _jr))";
        break;
      default:
        N = jitTruncChecked53("pow(" + S + ", _jr)");
        break;
    }
    return flagStore(cx, t,
                     "({ double _jr = " + Q + "; double _jt = " + N + "; " + S + " = _jt; _jt; })");
  }
  long i = jitIndexOf(cx.names, t->varName());
  if (i < 0) throw CEmitJitUnsupported("assignment variable not in marshaled set: " + t->varName());
  std::string V = "v" + std::to_string(i);
  std::string Q = op == aoAssign ? copyValue(v, cx) : genExpr(v, cx);
  switch (op) {
    case aoAssign:
      // A value that changes the target itself is taken first.
      if (jitHasEffect(v))
        return flagStore(cx, t, "({ double _jq = " + Q + "; " + V + " = _jq; })");
      return flagStore(cx, t, "(" + V + " = " + Q + ")");
    case aoMod:
      return flagStore(cx, t, "(" + V + " = ombrix_jit_mod(" + V + ", " + Q + "))");
    case aoPow:
      return flagStore(cx, t, "(" + V + " = pow(" + V + ", " + Q + "))");
    default:
      return flagStore(cx, t, "(" + V + compoundOp(op) + Q + ")");
  }
}

bool isMath1(const std::string& name) {
  return name == "sin" || name == "cos" || name == "exp" || name == "log" || name == "sqrt";
}

std::string genCall(const Node* n, JitEmitCtx& cx) {
  const std::string& name = n->callName();
  const NodeList& args = n->callArgs();
  // User functions are refused here, the function's own name included.
  if (!n->callIsBuiltin() || (!isMath1(name) && name != "atan2" && name != "int"))
    throw CEmitJitUnsupported("unsupported call in JIT-C: " + name);
  if (isMath1(name)) {
    if (args.size() != 1) throw CEmitJitUnsupported(name + " expects 1 arg");
    return name + "(" + genExpr(args[0].get(), cx) + ")";
  }
  if (name == "atan2") {
    if (args.size() != 2) throw CEmitJitUnsupported("atan2 expects 2 args");
    std::string a = genExpr(args[0].get(), cx), b = genExpr(args[1].get(), cx);
    if (jitHasEffect(args[0].get()) || jitHasEffect(args[1].get()))
      return "({ double _jl = " + a + "; double _jq = " + b + "; atan2(_jl, _jq); })";
    return "atan2(" + a + ", " + b + ")";
  }
  if (args.size() != 1) throw CEmitJitUnsupported("int expects 1 arg");
  // An argument known to be an integer takes the checked path; otherwise ombrix_jit_int truncates
  // with no range check, giving -3 for -3.9 and 0 for a NaN.
  if (isJitIntExpr(n, cx)) return genIntExpr(n, cx);
  return "ombrix_jit_int(" + genExpr(args[0].get(), cx) + ")";
}

}  // namespace

// Tells whether evaluating the node may change something, which decides where temporaries are
// needed and what is refused. It errs towards true: a call to a user function and any kind not
// listed count as having an effect.
bool jitHasEffect(const Node* n) {
  if (!n) return false;
  switch (n->kind()) {
    case nkNumber:
    case nkVar:
      return false;
    case nkAssign:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return true;
    case nkIndex:
      for (const NodeRef& i : n->idxIndices())
        if (jitHasEffect(i.get())) return true;
      return false;
    case nkBinary:
      return jitHasEffect(n->binL().get()) || jitHasEffect(n->binR().get());
    case nkUnary:
      return jitHasEffect(n->unOperand().get());
    case nkTernary:
      return jitHasEffect(n->ternCond().get()) || jitHasEffect(n->ternThen().get()) ||
             jitHasEffect(n->ternElse().get());
    case nkCall:
      if (!n->callIsBuiltin()) return true;
      for (const NodeRef& a : n->callArgs())
        if (jitHasEffect(a.get())) return true;
      return false;
    default:
      return true;
  }
}

// Declares _jk and _ji for the text that follows, inside a statement expression the caller opens
// and closes. The finiteness test is needed because a NaN passes both range comparisons, and the
// cast comes only once the value is known to fit. With size 10, index 9 passes while 10, -1 and
// 2.5 bail out.
std::string jitIndexGuard(const std::string& index, size_t slot) {
  std::string k = std::to_string(slot);
  return "double _jk = " + index +
         "; if (!ombrix_jit_finite(_jk) || _jk < 0.0 || _jk > 2000000000.0 || _jk != "
         "ombrix_jit_trunc(_jk)) " +
         kBail + " long long _ji = (long long)_jk; if (_ji >= a" + k + "n) " + kBail + " ";
}

// The caller gives the name of a local that already holds the element, so the array is read only
// once.
std::string jitHoleGuard(const std::string& value) {
  return "if (ombrix_jit_hole(" + value + ")) " + kBail + " ";
}

// Range check for integer arithmetic. The condition is written negated so that a NaN, for which
// both comparisons are false, bails out too.
std::string jitChecked53(const std::string& e) {
  return "({ double _jx = " + e +
         "; if (!(_jx > -9007199254740992.0 && _jx < 9007199254740992.0)) " + kBail + " _jx; })";
}

// Truncates before checking, so -7.5 yields -7. Infinities and NaNs pass through ombrix_jit_trunc
// unchanged and are stopped by the range test.
std::string jitTruncChecked53(const std::string& e) {
  return "({ double _jx = ombrix_jit_trunc(" + e +
         "); if (!(_jx > -9007199254740992.0 && _jx < 9007199254740992.0)) " + kBail + " _jx; })";
}

// Answers whether the expression is an integer by its form alone, without emitting code.
// Remainders and int() count only when intInfer is set, so that field must be filled in before any
// lowering.
bool isJitIntExpr(const Node* n, const JitEmitCtx& cx) {
  if (!n) return false;
  switch (n->kind()) {
    case nkNumber:
      return intLiteral(n);
    case nkVar:
      return n->varIsIntParam();
    case nkBinary: {
      BinOp op = n->binOp();
      bool both = isJitIntExpr(n->binL().get(), cx) && isJitIntExpr(n->binR().get(), cx);
      if (op == boAdd || op == boSub || op == boMul) return both;
      if (op == boMod) return cx.intInfer && both;
      // Division is not an integer even with two integer operands, since 7 / 2 is 3.5.
      return false;
    }
    case nkUnary:
      return (n->unOp() == uoNeg || n->unOp() == uoPos) && isJitIntExpr(n->unOperand().get(), cx);
    case nkCall: {
      if (!cx.intInfer || !n->callIsBuiltin() || n->callName() != "int" ||
          n->callArgs().size() != 1)
        return false;
      if (const Node* d = intDivOperand(n))
        return isJitIntExpr(d->binL().get(), cx) && isJitIntExpr(d->binR().get(), cx);
      return isJitIntExpr(n->callArgs()[0].get(), cx);
    }
    default:
      return false;
  }
}

// Returns the C text for one statement and an empty string for a null one. Kinds without a case, a
// return among them, throw and so reject the whole body.
std::string genStmt(const Node* n, JitEmitCtx& cx) {
  if (!n) return "";
  switch (n->kind()) {
    case nkBlock: {
      if (n->blkArena()) throw CEmitJitUnsupported("unsupported statement kind: arena block");
      std::string s = "{\n";
      for (const NodeRef& st : n->blkStmts()) s += genStmt(st.get(), cx);
      return s + "}\n";
    }
    case nkExprStmt:
      return genExpr(n->esExpr().get(), cx) + ";\n";
    case nkIf: {
      std::string c = genExpr(n->ifCond().get(), cx);
      // The braces keep the text valid when a branch is null and tie an else to its own if.
      std::string s = "if (" + c + " != 0.0) {\n" + genStmt(n->ifThen().get(), cx) + "}\n";
      if (n->ifElse()) s += " else {\n" + genStmt(n->ifElse().get(), cx) + "}\n";
      return s + "\n";
    }
    case nkWhile: {
      std::string c = genExpr(n->whCond().get(), cx);
      // The poll opens the body, so a continue statement cannot jump over it.
      return "while (" + c + " != 0.0) {\n" + pollText(cx) + genStmt(n->whBody().get(), cx) + "}\n";
    }
    case nkDoWhile: {
      std::string b = genStmt(n->dwBody().get(), cx);
      std::string c = genExpr(n->dwCond().get(), cx);
      return "do {\n" + pollText(cx) + b + "} while (" + c + " != 0.0);\n";
    }
    case nkForC: {
      if (n->fcHasLet()) throw CEmitJitUnsupported("unsupported statement kind: let for-loop");
      std::string init = forClause(n->fcInit().get(), cx, "init");
      // A missing condition is left empty and loops until something else leaves it. Comparing with
      // 0.0 makes a NaN condition count as true.
      std::string cond = n->fcCond() ? genExpr(n->fcCond().get(), cx) + " != 0.0" : "";
      std::string post = forClause(n->fcPost().get(), cx, "post");
      return "for (" + init + "; " + cond + "; " + post + ") {\n" + pollText(cx) +
             genStmt(n->fcBody().get(), cx) + "}\n";
    }
    case nkBreak:
      return "break;\n";
    case nkContinue:
      return "continue;\n";
    case nkPrint:
    case nkPrintf:
      throw CEmitJitUnsupported("print/printf is not JIT-marshallable");
    default:
      if (isExprKind(n->kind())) return genExpr(n, cx) + ";\n";
      throw CEmitJitUnsupported("unsupported statement kind: " + jitKindName(n));
  }
}

// Lowers an expression to C text giving a double. Variables and arrays must appear in the
// context's lists, since their position there numbers the emitted locals; anything else throws.
std::string genExpr(const Node* n, JitEmitCtx& cx) {
  if (!n) throw CEmitJitUnsupported("nil expression node");
  switch (n->kind()) {
    case nkNumber:
      return cDoubleLit(n->numVal());
    case nkString:
      throw CEmitJitUnsupported(
          "string literal is not marshallable across the float64 JIT boundary");
    case nkVar: {
      long i = jitIndexOf(cx.names, n->varName());
      if (i < 0) throw CEmitJitUnsupported("variable not in marshaled set: " + n->varName());
      return "v" + std::to_string(i);
    }
    case nkIndex: {
      if (n->idxIndices().size() != 1) throw CEmitJitUnsupported("multi-dimensional array access");
      size_t k = arrSlot(cx, n->idxArr());
      if (jitHasEffect(n->idxIndices()[0].get()))
        throw CEmitJitUnsupported("side effect in an array subscript");
      std::string I = subscriptText(n->idxIndices()[0].get(), cx);
      if (arrKind(cx, k) != jakAwk) return "({ " + intKeyGuard(I) + intElemRead(k) + "; })";
      // A read past the size or of a hole leaves the unit at this point, because there is no
      // number to go on with.
      return "({ " + jitIndexGuard(I, k) + "double _jv = a" + std::to_string(k) + "[_ji]; " +
             jitHoleGuard("_jv") + "_jv; })";
    }
    case nkBinary: {
      const Node* l = n->binL().get();
      const Node* r = n->binR().get();
      std::string L = genExpr(l, cx), R = genExpr(r, cx);
      BinOp op = n->binOp();
      const bool ordered = jitHasEffect(l) || jitHasEffect(r);
      // Only operations on two integer expressions are checked: 9007199254740991 + 1 bails out,
      // while the same sum with the literal 1.0 is plain double arithmetic.
      if ((op == boAdd || op == boSub || op == boMul || op == boMod) && isJitIntExpr(n, cx))
        return jitChecked53(jitBinaryText(op, L, R, ordered));
      return jitBinaryText(op, L, R, ordered);
    }
    case nkUnary:
      return jitUnaryText(n->unOp(), genExpr(n->unOperand().get(), cx));
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return genIncr(n, cx);
    case nkAssign:
      return genAssign(n, cx);
    case nkTernary: {
      std::string C = genExpr(n->ternCond().get(), cx);
      std::string T = genExpr(n->ternThen().get(), cx);
      return jitTernaryText(C, T, genExpr(n->ternElse().get(), cx));
    }
    case nkCall:
      return genCall(n, cx);
    default:
      throw CEmitJitUnsupported("unsupported expression kind: " + jitKindName(n));
  }
}

// Lowers an expression for a place that needs an integer. Forms known to be integers are emitted
// directly and need no truncation; the others are truncated and range-checked, which is where the
// result may differ from genExpr.
std::string genIntExpr(const Node* n, JitEmitCtx& cx) {
  if (!n) throw CEmitJitUnsupported("nil int expression node");
  if (isJitIntExpr(n, cx)) {
    if (n->kind() == nkCall) {
      if (const Node* d = intDivOperand(n))
        return jitTruncChecked53("(" + genIntExpr(d->binL().get(), cx) + " / " +
                                 genIntExpr(d->binR().get(), cx) + ")");
      // int() of something already an integer changes nothing, so only the argument is emitted.
      return genIntExpr(n->callArgs()[0].get(), cx);
    }
    return genExpr(n, cx);
  }
  switch (n->kind()) {
    case nkNumber: {
      // The literal is truncated while the unit is generated: 2.9 becomes 2 and needs no test at
      // run time.
      double t = std::trunc(n->numVal());
      if (!std::isfinite(n->numVal()) || !(std::fabs(t) < kTwo53))
        throw CEmitJitUnsupported("int-context literal outside 2^53");
      return cDoubleLit(t);
    }
    case nkVar:
    case nkIndex:
      return jitTruncChecked53(genExpr(n, cx));
    case nkBinary: {
      BinOp op = n->binOp();
      const Node* l = n->binL().get();
      const Node* r = n->binR().get();
      // Refused because the texts below place both operands in a single C expression, whose
      // evaluation order C leaves open.
      if (jitHasEffect(l) || jitHasEffect(r))
        throw CEmitJitUnsupported("side effect in an integer operand");
      switch (op) {
        case boAdd:
        case boSub:
        case boMul:
          // Each operand becomes an integer before the operation: 1.5 + 1.5 is taken as 1 + 1 and
          // gives 2, not 3.
          return jitChecked53("(" + genIntExpr(l, cx) + jitBinSym(op) + genIntExpr(r, cx) + ")");
        case boDiv:
          // Operands stay real here and only the quotient is truncated, so 7.5 / 1.5 gives 5;
          // truncating them first would give 7.
          return jitTruncChecked53("(" + genExpr(l, cx) + " / " + genExpr(r, cx) + ")");
        case boMod:
          return jitChecked53("ombrix_jit_mod(" + genIntExpr(l, cx) + ", " + genIntExpr(r, cx) +
                              ")");
        case boPow:
          return jitTruncChecked53("pow(" + genExpr(l, cx) + ", " + genExpr(r, cx) + ")");
        case boBitAnd:
        case boBitOr:
          throw CEmitJitUnsupported("unsupported JIT bitop");
        default:
          return genExpr(n, cx);
      }
    }
    case nkUnary: {
      const Node* o = n->unOperand().get();
      if (n->unOp() == uoNot) return genExpr(n, cx);
      if (n->unOp() == uoPos)
        return isJitIntExpr(o, cx) ? genIntExpr(o, cx)
                                   : jitTruncChecked53("(+(" + genExpr(o, cx) + "))");
      // Negating a checked integer needs no new check, because the permitted range is symmetric.
      return isJitIntExpr(o, cx) ? "(-(" + genIntExpr(o, cx) + "))"
                                 : jitTruncChecked53("(-(" + genExpr(o, cx) + "))");
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      // An increment of an integer target has been checked by genIncr already; a second truncation
      // would do nothing.
      return n->incrIsIntTarget() ? genExpr(n, cx) : jitTruncChecked53(genExpr(n, cx));
    case nkAssign:
      return n->asgnIsIntTarget() ? genExpr(n, cx) : jitTruncChecked53(genExpr(n, cx));
    case nkTernary: {
      std::string C = genExpr(n->ternCond().get(), cx);
      std::string T = genIntExpr(n->ternThen().get(), cx);
      std::string E = genIntExpr(n->ternElse().get(), cx);
      // Each arm holds its own checks, and C evaluates only the chosen one, so a value out of
      // range in the other arm cannot cause a bail-out.
      return "((" + C + " != 0.0) ? (" + T + ") : (" + E + "))";
    }
    case nkCall:
      // Real results are cut down: sqrt(10) gives 3, and the NaN from log(-1) bails out.
      return jitTruncChecked53(genExpr(n, cx));
    default:
      throw CEmitJitUnsupported("unsupported int-context expression kind: " + jitKindName(n));
  }
}

// Validates the lists, lowers the body, then wraps it in a function that loads slots into locals,
// runs count passes and writes the locals back. With storedFlags the vals buffer must have room
// for twice the number of names.
std::string emitJitEntryC(const Node* body, const AnalysisResult&,
                          const std::vector<std::string>& names,
                          const std::vector<std::string>& arrayNames, const std::string& prelude,
                          const std::vector<std::string>& intNames, bool pollSignals,
                          const std::vector<uint8_t>& arrayKinds, bool storedFlags) {
  if (names.empty()) throw CEmitJitUnsupported("no marshaled variables");
  if (arrayNames.size() > 8) throw CEmitJitUnsupported("more than 8 marshaled arrays");
  for (const std::string& n : intNames)
    if (jitIndexOf(names, n) < 0)
      throw CEmitJitUnsupported("native-int name is not marshaled: " + n);
  JitEmitCtx cx;
  cx.names = names;
  cx.arrayNames = arrayNames;
  cx.intNames = intNames;
  cx.pollSignals = pollSignals;
  cx.arrayKinds = arrayKinds;
  cx.storedFlags = storedFlags;
  // Brings the kinds to one per array, so the loops below can index the list directly.
  cx.arrayKinds.resize(arrayNames.size(), jakAwk);
  bool intArrays = false;
  for (uint8_t k : cx.arrayKinds) intArrays = intArrays || k != jakAwk;
  // Must be set before genStmt, since isJitIntExpr consults it during lowering.
  cx.intInfer = !intInferOff();
  // Generated first, because jitModHelperFor takes the finished body text.
  std::string bodyText = genStmt(body, cx);
  const bool grew = !arrayNames.empty() || !intNames.empty() || pollSignals || storedFlags;
  std::string s = prelude;
  s += jitModHelperFor(bodyText);
  if (!arrayNames.empty())
    s += "/* An absent array element crosses as this signalling NaN, compared bit for bit:\n"
         "   reading one bails out so the interpreter creates the element. */\n"
         "#define OMBRIX_JIT_HOLE 0x7FF4DEADBEEF0001ULL\n"
         "static int ombrix_jit_hole(double d) {\n"
         "  union { double d; unsigned long long u; } x;\n"
         "  x.d = d;\n"
         "  return x.u == OMBRIX_JIT_HOLE;\n"
         "}\n\n";
  // In the growth helper an append at the length skips the density test. Further out, the limit is
  // 16 times one more than the larger of length and growths, and at least 4096: an empty array
  // refuses index 5000, while length 1000 allows indexes up to 16015 if the capacity does.
  if (intArrays)
    s += "/* Integer arrays: every slot below the length is an element, a read past\n"
         "   it answers 0 and creates nothing, a store past it appends or grows the\n"
         "   array within the interpreter's density limit (1: the key would go\n"
         "   outside the dense part; 2: the buffer needs more room). */\n"
         "static int ombrix_jit_ikey(double k, long long* i) {\n"
         "  if (!(k >= 0.0 && k < 200000000.0)) return 0;\n"
         "  long long j = (long long)k;\n"
         "  if ((double)j != k) return 0;\n"
         "  *i = j;\n"
         "  return 1;\n"
         "}\n"
         "static int ombrix_jit_ilane(double v) {\n"
         "  union { double d; unsigned long long u; } x;\n"
         "  x.d = v;\n"
         "  return v > -9007199254740992.0 && v < 9007199254740992.0 &&\n"
         "         v == ombrix_jit_trunc(v) && x.u != 0x8000000000000000ULL;\n"
         "}\n"
         "static int ombrix_jit_igrow(long long i, long long* len, long long* growths,\n"
         "                            long long cap) {\n"
         "  if (i > *len) {\n"
         "    long long m = *growths > *len ? *growths : *len;\n"
         "    long long lim = 16 * (m + 1);\n"
         "    if (lim < 4096) lim = 4096;\n"
         "    if (i + 1 > lim) return 1;\n"
         "  }\n"
         "  if (i >= cap) return 2;\n"
         "  *len = i + 1;\n"
         "  ++*growths;\n"
         "  return 0;\n"
         "}\n\n";
  s += "int ombrixJitEntry(double* vals, double* fields, double** arr_ptrs, int* arr_lens, long "
       "long "
       "count){\n";
  s += "  (void)fields;\n";
  if (grew) s += "  int grew = 0;\n";
  if (arrayNames.empty()) {
    s += "  (void)arr_ptrs;\n  (void)arr_lens;\n";
  } else {
    for (size_t k = 0; k < arrayNames.size(); ++k) {
      std::string K = std::to_string(k);
      s += "  double* a" + K + " = arr_ptrs[" + K + "];\n";
      // The n suffix is the size of the buffer. For integer arrays the l and g locals below add
      // the current length and the growth count, which the store text updates.
      s += "  long long a" + K + "n = (long long)arr_lens[" + K + "];\n";
      if (cx.arrayKinds[k] == jakAwk) continue;
      // The block is counted over all arrays, so a jakAwk array still takes up its block of words
      // although nothing reads it.
      const std::string M = std::to_string(arrayNames.size() + size_t(kJitIntArrWords) * k);
      s += "  long long a" + K + "l = (long long)arr_lens[" + M + " + " +
           std::to_string(kJitIntArrLen) + "];\n";
      s += "  long long a" + K + "g = (long long)arr_lens[" + M + " + " +
           std::to_string(kJitIntArrGrowths) + "];\n";
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    std::string I = std::to_string(i);
    s += "  double v" + I + " = vals[" + I + "];\n";
    // Flags lie behind the values: with three names, the flag for slot 1 is vals[4]. On entry it
    // says whether the slot may be read as a plain number.
    if (storedFlags)
      s += "  int p" + I + " = vals[" + std::to_string(names.size() + i) + "] != 0.0, s" + I +
           " = 0;\n";
  }
  s += "  for(long long _c=0; _c<count; _c++){\n";
  // The poll sits inside the pass loop, so a body without loops of its own can still be
  // interrupted between passes.
  s += pollText(cx);
  s += bodyText;
  s += "  }\n";
  // Reached only when all passes have finished, so the caller sees either the complete set of new
  // values or the old ones. The flag word now tells which slots the unit has stored to, replacing
  // its meaning on entry.
  for (size_t i = 0; i < names.size(); ++i) {
    std::string I = std::to_string(i);
    s += "  vals[" + I + "] = v" + I + ";\n";
    if (storedFlags)
      s += "  vals[" + std::to_string(names.size() + i) + "] = s" + I + " ? 1.0 : 0.0;\n";
  }
  for (size_t k = 0; k < arrayNames.size(); ++k) {
    // Only integer arrays can change length inside the unit, so only their words are written back.
    if (cx.arrayKinds[k] == jakAwk) continue;
    const std::string K = std::to_string(k);
    const std::string M = std::to_string(arrayNames.size() + size_t(kJitIntArrWords) * k);
    s += "  arr_lens[" + M + " + " + std::to_string(kJitIntArrLen) + "] = (int)a" + K + "l;\n";
    s += "  arr_lens[" + M + " + " + std::to_string(kJitIntArrGrowths) + "] = (int)a" + K + "g;\n";
  }
  // grew is still 0 at this point, because the text that sets it returns at once.
  s += grew ? "  return grew;\n" : "  return 0;\n";
  s += "}\n";
  return s;
}

}  // namespace ombrix
