// Calls: the AWK built-ins through the runtime modules' procedures (the
// interpreter's own code behind the C ABI), user functions with their
// parameters by value or, for arrays, by reference, and getline. Each
// built-in evaluates its operands in the interpreter's order.
#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_scan.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

#include "codegen/common/int_call_fold.hpp"
#include "codegen/nim/nim_builtins_ext.hpp"
#include "codegen/nim/nim_call_args.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_extern.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

void expectArgs(const Node* call, size_t lo, size_t hi) {
  size_t n = call->callArgs().size();
  if (n >= lo && n <= hi) return;
  std::string want =
      lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
  throw CodegenError(call->callName() + "() expects " + want + " argument(s), got " +
                     std::to_string(n) + " at line " + std::to_string(call->line));
}

bool namesArray(CodegenCtx& ctx, const Node* n) {
  return n && n->kind() == nkVar && isArrayName(ctx, n->varName());
}

bool hasEffects(const Node* n) {
  if (!n) return false;
  switch (n->kind()) {
    case nkCall:
    case nkAssign:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkGetline:
    case nkInvoke:
      return true;
    default:
      break;
  }
  bool found = false;
  forEachChild(n, [&](const Node* c) { found = found || hasEffects(c); });
  return found;
}

namespace {

// The empty array a call hands an array parameter it leaves out (or cannot
// bind), of the parameter's representation.
std::string emptyArrayArg(const CodegenCtx& ctx, const std::string& fn, const std::string& p) {
  if (intArrayParamHeld(ctx, fn, p))
    return std::string("newAwkIntArray(") + (isU8ArrayParam(ctx, fn, p) ? "true" : "false") + ")";
  return numArrayParamHeld(ctx, fn, p) ? "newAwkNumArray()" : "newAwkArray()";
}

CallText num(std::string c) { return CallText{std::move(c), 'n'}; }
CallText str(std::string c) { return CallText{std::move(c), 's'}; }
CallText box(std::string c) { return CallText{std::move(c), 'v'}; }

const Node* arg(const Node* call, size_t i) { return call->callArgs()[i].get(); }

std::string mathCall(CodegenCtx& ctx, const Node* call, const char* proc) {
  expectArgs(call, 1, 1);
  return std::string(proc) + "(" + genFloatExpr(ctx, arg(call, 0)) + ")";
}

// sub and gsub: the regex, the replacement, then the target read, replaced
// in and stored back only when something was replaced.
CallText genSub(CodegenCtx& ctx, const Node* call, bool global) {
  expectArgs(call, 2, 3);
  // A pattern of one bracket expression is its byte set: no regex engine.
  std::string proc, reArgs;
  if (const Node* r = arg(call, 0); r && r->kind() == nkRegex)
    if (CharClass cc = parseCharClass(r->reText()); cc.ok) {
      proc = global ? "ombrixGsubCharClass(" : "ombrixSubCharClass(";
      reArgs = nimByteSetLiteral(cc.set) + (cc.negated ? ", true" : ", false");
    }
  std::string head = "(";
  if (proc.empty()) {
    std::string re = freshTemp(ctx, "re");
    head += "let " + re + " = " + genRegexOperand(ctx, arg(call, 0)) + "; ";
    proc = "awkSubValue(";
    reArgs = re;
  }
  std::string repl = freshTemp(ctx, "repl");
  std::string cnt = freshTemp(ctx, "cnt");
  head += "let " + repl + " = " + genBoxedExpr(ctx, arg(call, 1)) + "; ";
  const std::string g = proc == "awkSubValue(" ? (global ? ", true" : ", false") : "";
  auto subCall = [&](const std::string& tv) {
    return proc + reArgs + ", " + repl + ", " + tv + g + ")";
  };
  const Node* target = call->callArgs().size() > 2 ? arg(call, 2) : nullptr;
  // A frozen variable's store checks its flag, a declared integer or bool
  // let keeps an integer, and so does a reference parameter lent one: no
  // replacing in place.
  auto lent =
      target && target->kind() == nkVar ? ctx.fnLocals.find(target->varName()) : ctx.fnLocals.end();
  if (target && target->kind() == nkVar && !isArrayName(ctx, target->varName()) &&
      !ctx.frozenVars.contains(target->varName()) && !isBoolLetName(ctx, target->varName()) &&
      intLetType(ctx, target->varName()).empty() &&
      (lent == ctx.fnLocals.end() || lent->second.refWidth.empty())) {
    GenResult v = genExpr(ctx, target);
    // A special keeping text reads as a value made for the read.
    if (!v.isFloat && !v.isStr && !v.isBool && !ctx.heldTexts.contains(target->varName()))
      return num(head + subCall(v.code) + ")");
  }
  std::string t = freshTemp(ctx, "tgt");
  if (!target) {
    return num(head + "var " + t + " = ombrixGetField(0.0); let " + cnt + " = " + subCall(t) +
               "; (if " + cnt + " > 0.0: ombrixSetFieldValue(0.0, " + t + ")); " + cnt + ")");
  }
  if (target->kind() == nkField) {
    std::string i = freshTemp(ctx, "fld");
    return num(head + "let " + i + " = ombrixFieldPlace(" +
               genFloatExpr(ctx, target->fldExpr().get()) + "); var " + t + " = ombrixGetField(" +
               i + "); let " + cnt + " = " + subCall(t) + "; (if " + cnt +
               " > 0.0: ombrixSetFieldValue(" + i + ", " + t + ")); " + cnt + ")");
  }
  if ((target->kind() == nkIndex && holdsCollectionName(ctx, target->idxArr())) ||
      target->kind() == nkFieldAccess)
    return num(head + readReplaceStore(ctx, target, subCall("$")) + ")");
  if (target->kind() == nkIndex) {
    std::string a = arrayIdent(ctx, target, target->idxArr());
    std::string k = freshTemp(ctx, "key");
    return num(head + "let " + k + " = " + genSubscriptKey(ctx, target->idxIndices()) + "; var " +
               t + " = arrGet(" + a + ", " + k + "); let " + cnt + " = " + subCall(t) + "; (if " +
               cnt + " > 0.0: arrSet(" + a + ", " + k + ", " + t + ")); " + cnt + ")");
  }
  if (target->kind() == nkVar) {
    return num(head + "var " + t + " = " + genBoxedExpr(ctx, target) + "; let " + cnt + " = " +
               subCall(t) + "; (if " + cnt + " > 0.0: " + storeReadText(ctx, target, t) + "); " +
               cnt + ")");
  }
  // The checks take only assignable targets; anything else stops here.
  throw CodegenError("invalid sub()/gsub() target at line " + std::to_string(target->line));
}

CallText genSplit(CodegenCtx& ctx, const Node* call) {
  expectArgs(call, 2, 3);
  std::string subject = genBoxedExpr(ctx, arg(call, 0));
  const Node* target = arg(call, 1);
  if (!namesArray(ctx, target)) refuseNode(call, "split into a target that is no array");
  std::string a = arrayIdent(ctx, target, target->varName());
  if (call->callArgs().size() == 2) return num("awkSplitFs(" + subject + ", " + a + ", awkFS)");
  const Node* sep = arg(call, 2);
  if (sep->kind() == nkRegex)
    return num("awkSplitRe(" + subject + ", " + a + ", " + genRegexOperand(ctx, sep) + ")");
  return num("awkSplitSep(" + subject + ", " + a + ", " + genBoxedExpr(ctx, sep) + ")");
}

CallText genLength(CodegenCtx& ctx, const Node* call) {
  expectArgs(call, 0, 1);
  if (call->callArgs().empty()) return num("awkLength(ombrixGetField(0.0))");
  const Node* a = arg(call, 0);
  // A special's name measures the special, even where the name also holds
  // an array of its own.
  if (a && a->kind() == nkVar && isNimSpecialVar(a->varName()) && a->varName() != "ARGV" &&
      a->varName() != "ENVIRON" && !ctx.fnLocals.contains(a->varName()))
    return num("awkLength(" + genBoxedExpr(ctx, a) + ")");
  if (namesArray(ctx, a)) {
    // A -v assignment made the name a scalar: its text is measured.
    if (auto it = ctx.optionScalarText.find(a->varName());
        it != ctx.optionScalarText.end() && !ctx.fnLocals.contains(a->varName()))
      return num("awkLength(newAwkValueFromField(" + nimStrLit(it->second) + "))");
    return num("float64(len(" + arrayIdent(ctx, a, a->varName()) + "))");
  }
  return num("awkLength(" + genBoxedExpr(ctx, a) + ")");
}

CallText genSprintf(CodegenCtx& ctx, const Node* call) {
  const NodeList& args = call->callArgs();
  if (args.empty())
    throw CodegenError("sprintf() expects 1 or more argument(s), got 0 at line " +
                       std::to_string(call->line));
  // The format first, then the values, left to right.
  std::string fmt = genStrExpr(ctx, args[0].get(), "awkCONVFMT");
  std::string pre;
  bool effects = false;
  for (size_t i = 1; i < args.size(); ++i) effects = effects || hasEffects(args[i].get());
  if (effects) {
    std::string f = freshTemp(ctx, "fmt");
    pre = "let " + f + " = " + fmt + "; ";
    fmt = f;
  }
  std::string list;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string t = freshTemp(ctx, "arg");
    pre += "let " + t + " = " + genBoxedExpr(ctx, args[i].get()) + "; ";
    list += (i > 1 ? ", " : "") + t;
  }
  std::string vals = args.size() > 1 ? "[" + list + "]" : "newSeq[AwkValue]()";
  return str("(" + pre + "awkSprintf(" + fmt + ", " + vals + "))");
}

}  // namespace

// substr's positions: integer arithmetic is the number of its exact int64
// (its overflow trapping), as the interpreter reads them; anything else
// (arithmetic over a choice too) is its number.
std::string substrPosText(CodegenCtx& ctx, const Node* e) {
  if (e && (e->kind() == nkBinary || e->kind() == nkUnary) && genIsIntExpr(ctx, e))
    return "float64(" + genIntExpr(ctx, e) + ")";
  if (std::string exact; !isChoiceIntArith(ctx, e) && literalIntArithText(ctx, e, exact))
    return "float64(" + exact + ")";
  return genFloatExpr(ctx, e);
}

namespace {

// AWK's string built-ins; `served` is false for any other name.
CallText genBuiltinCoreAwk(CodegenCtx& ctx, const Node* call, bool& served) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  served = true;
  if (name == "length") return genLength(ctx, call);
  if (name == "substr") {
    expectArgs(call, 2, 3);
    // Left to right, as other AWKs evaluate them: the text is taken before
    // a bound with an effect can change it.
    if (hasEffects(arg(call, 1)) || (args.size() == 3 && hasEffects(arg(call, 2)))) {
      std::string t = freshTemp(ctx, "text");
      std::string m = freshTemp(ctx, "from");
      std::string pre = "let " + t + " = " + genBoxedExpr(ctx, arg(call, 0)) + "; let " + m +
                        " = " + substrPosText(ctx, arg(call, 1)) + "; ";
      std::string n;
      if (args.size() == 3) {
        n = freshTemp(ctx, "len");
        pre += "let " + n + " = " + substrPosText(ctx, arg(call, 2)) + "; ";
      }
      return box("(" + pre + "awkSubstr(" + t + ", " + m + (n.empty() ? "" : ", " + n) + "))");
    }
    std::string s = genBoxedExpr(ctx, arg(call, 0));
    std::string m = substrPosText(ctx, arg(call, 1));
    if (args.size() == 2) return box("awkSubstr(" + s + ", " + m + ")");
    return box("awkSubstr(" + s + ", " + m + ", " + substrPosText(ctx, arg(call, 2)) + ")");
  }
  if (name == "index") {
    expectArgs(call, 2, 2);
    // A one-byte needle in a literal: no substring is built.
    if (arg(call, 0)->kind() == nkString)
      if (std::string b = genSubstrByteAt(ctx, arg(call, 1)); !b.empty())
        return num("float64(ombrixIndexByteInLit(" + nimStrLit(arg(call, 0)->strVal()) + ", " + b +
                   "))");
    // The text is taken before a needle with an effect can change it.
    if (hasEffects(arg(call, 1))) {
      std::string t = freshTemp(ctx, "hay");
      return num("(let " + t + " = " + genBoxedExpr(ctx, arg(call, 0)) + "; awkIndex(" + t + ", " +
                 genBoxedExpr(ctx, arg(call, 1)) + "))");
    }
    return num("awkIndex(" + genBoxedExpr(ctx, arg(call, 0)) + ", " +
               genBoxedExpr(ctx, arg(call, 1)) + ")");
  }
  if (name == "split") return genSplit(ctx, call);
  if (name == "sub" || name == "gsub") return genSub(ctx, call, name == "gsub");
  if (name == "match") {
    expectArgs(call, 2, 2);
    std::string s = freshTemp(ctx, "subj");
    return num("(let " + s + " = " + genBoxedExpr(ctx, arg(call, 0)) + "; awkMatch(" + s + ", " +
               genRegexOperand(ctx, arg(call, 1)) + ", awkRSTART, awkRLENGTH))");
  }
  if (name == "sprintf") return genSprintf(ctx, call);
  // The bit operations on the operands' 64-bit patterns, left to right.
  static const std::pair<std::string_view, const char*> kBitOps[] = {{"and", "ombrixBitAnd"},
                                                                     {"or", "ombrixBitOr"},
                                                                     {"xor", "ombrixBitXor"},
                                                                     {"lshift", "ombrixBitLShift"},
                                                                     {"rshift", "ombrixBitRShift"}};
  for (const auto& [op, fn] : kBitOps)
    if (name == op) {
      expectArgs(call, 2, 2);
      return num(std::string(fn) + "(" + genFloatExpr(ctx, arg(call, 0)) + ", " +
                 genFloatExpr(ctx, arg(call, 1)) + ")");
    }
  if (name == "compl") {
    expectArgs(call, 1, 1);
    int width = call->complWidth() > 0 ? call->complWidth() : 64;
    return num("ombrixBitCompl(" + genFloatExpr(ctx, arg(call, 0)) + ", " + std::to_string(width) +
               ")");
  }
  if (name == "regex") {
    expectArgs(call, 1, 1);
    return box("ombrixMakeRegex(" + genStrValue(ctx, arg(call, 0)) + ")");
  }
  served = false;
  return {};
}

CallText genBuiltinExtraAwk(CodegenCtx& ctx, const Node* call, const NodeList& args);

// The head of the built-in families: the conversions, then each family in
// turn, every one handing a name it does not know to the next.
CallText genBuiltin(CodegenCtx& ctx, const Node* call) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if (name == "int") {
    // int() of integer arithmetic takes its int64 value, overflow trap
    // included; of anything else, the number.
    expectArgs(call, 1, 1);
    const Node* a = arg(call, 0);
    if (genIsIntExpr(ctx, call)) return box("newAwkValue(" + genIntExpr(ctx, call) + ")");
    // Of integer literals alone the interpreter's int64, which past 2^53
    // keeps the digits a float64 would round: a value as the literal with
    // those digits is, or the overflow trap of the step that overflows.
    if (IntCallFold f; !intInferOff() && !ctx.hasOperatorImpls && foldIntOfLiterals(call, f)) {
      if (f.overflowAt)
        return box("newAwkValue(ombrixIntTrap(" + intSourceLoc(ctx, f.overflowAt) + "))");
      constexpr int64_t kExact = int64_t(1) << 53;
      if (f.value < kExact && f.value > -kExact) return num(nimFloatLiteral(double(f.value)));
      return box(
          "newAwkValue(" +
          (f.value == INT64_MIN ? std::string("low(int64)") : std::to_string(f.value) + "'i64") +
          ")");
    }
    if (const Node* d = runDivisorDiv(ctx, call)) {
      std::string l = genIntExpr(ctx, d->binL().get());
      return box("ombrixIQuotValue(" + l + ", " + genIntExpr(ctx, d->binR().get()) + ")");
    }
    // Of a choice, or arithmetic over one, the number: each arm its float64.
    if (isOverIntChoice(a)) return num(mathCall(ctx, call, "awkInt"));
    // Of x * -1, its int64: no negative zero.
    if (std::string steps = intOfSignedStepsText(ctx, a); !steps.empty())
      return box("newAwkValue(" + steps + ")");
    if (genIsIntExpr(ctx, a) && !intInferOff()) {
      // Its int64 itself: past 2^53 a float64 would lose the low digits.
      GenResult v = genExpr(ctx, a);
      if (v.isInt) return box("newAwkValue(" + v.code + ")");
      return num("awkInt(" + toFloatText(v) + ")");
    }
    // Of dorrik's literal arithmetic past 2^53: its exact int64 (of
    // arithmetic over a choice, the number).
    if (std::string exact; !isChoiceIntArith(ctx, a) && literalIntArithText(ctx, a, exact))
      return box("newAwkValue(" + exact + ")");
    return num(mathCall(ctx, call, "awkInt"));
  }
  // u64 keeps its digits past a double's (an integer text as it reads).
  if (name == "u64" || name == "uint") {
    expectArgs(call, 1, 1);
    return box("ombrixCoerceU64V(" + genBoxedExpr(ctx, arg(call, 0)) + ")");
  }
  // i64 of an integer text keeps its digits past 2^53, and of an integer
  // its int64; of a float64 at or past 2^63 it gives the largest int64,
  // which no float64 is, so a number converts as a value too.
  if (name == "i64") {
    expectArgs(call, 1, 1);
    GenResult v = genExpr(ctx, arg(call, 0));
    if (v.isInt) return box("newAwkValue(" + toIntText(v) + ")");
    if (v.isBool) return num("awkCoerce(\"i64\", " + toFloatText(v) + ")");
    return box("ombrixCoerceI64V(" + toBoxedText(v) + ")");
  }
  if (name == "str") {
    expectArgs(call, 1, 1);
    return box("newAwkValue(toStr(" + genBoxedExpr(ctx, arg(call, 0)) + "))");
  }
  if (name == "bool") {
    expectArgs(call, 1, 1);
    return num("(if toAwkBool(" + genBoxedExpr(ctx, arg(call, 0)) + "): 1.0 else: 0.0)");
  }
  static const char* const kTypedConversions[] = {"i8",  "i16",  "i32", "u8",  "u16",
                                                  "u32", "byte", "f32", "f64", "float"};
  for (const char* t : kTypedConversions)
    if (name == t) {
      expectArgs(call, 1, 1);
      return num("awkCoerce(" + nimStrLit(name) + ", " + genFloatExpr(ctx, arg(call, 0)) + ")");
    }
  bool served = false;
  if (CallText c = genBuiltinCoreAwk(ctx, call, served); served) return c;
  return genBuiltinExtraAwk(ctx, call, args);
}

// system, fflush, close, the random numbers, case and the maths.
CallText genBuiltinExtraAwk(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  const std::string& name = call->callName();
  if (name == "sin") return num(mathCall(ctx, call, "awkSin"));
  if (name == "cos") return num(mathCall(ctx, call, "awkCos"));
  if (name == "exp") return num(mathCall(ctx, call, "awkExp"));
  if (name == "log") return num(mathCall(ctx, call, "awkLog"));
  if (name == "sqrt") return num(mathCall(ctx, call, "awkSqrt"));
  if (name == "atan2") {
    expectArgs(call, 2, 2);
    return num("awkAtan2(" + genFloatExpr(ctx, arg(call, 0)) + ", " +
               genFloatExpr(ctx, arg(call, 1)) + ")");
  }
  if (name == "rand") {
    expectArgs(call, 0, 0);
    return num("awkRand()");
  }
  if (name == "srand") {
    expectArgs(call, 0, 1);
    if (args.empty()) return num("awkSrand()");
    return num("awkSrand(" + genFloatExpr(ctx, arg(call, 0)) + ")");
  }
  if (name == "tolower" || name == "toupper") {
    expectArgs(call, 1, 1);
    return box(std::string(name == "toupper" ? "awkToUpper(" : "awkToLower(") +
               genBoxedExpr(ctx, arg(call, 0)) + ")");
  }
  if (name == "system") {
    expectArgs(call, 1, 1);
    return num("(ombrixSyncSpecials(); awkSystem(" + genBoxedExpr(ctx, arg(call, 0)) + "))");
  }
  if (name == "close") {
    expectArgs(call, 1, 1);
    return num("(ombrixSyncSpecials(); awkCloseValue(" + genBoxedExpr(ctx, arg(call, 0)) + "))");
  }
  if (name == "fflush") {
    expectArgs(call, 0, 1);
    if (args.empty()) return num("awkFflush()");
    return num("awkFflush(" + genBoxedExpr(ctx, arg(call, 0)) + ")");
  }
  return genBuiltinMethods(ctx, call, args);
}

// The caller's variable an inout parameter binds: a plain boxed variable,
// passed as the Nim place itself. Any other argument (the interpreter
// reports one that is no variable) runs interpreted.
// Why a variable argument cannot be passed as the caller's boxed variable
// itself, or "" when it can. A declared str or float let or global (u64,
// uint and byte ones among them) takes what a store there gives as it is,
// as the interpreter's typed variable does through a reference; a bool one
// keeps the integer of it, which the parameter's width -1 gives
// (`boolLent`: the parameter takes one).
std::string inoutArgRefusal(CodegenCtx& ctx, const Node* a, bool boolLent = false) {
  if (!a || a->kind() != nkVar || a->varIsFuncRef())
    return "an inout argument that is no plain variable";
  const std::string& name = a->varName();
  auto local = ctx.fnLocals.find(name);
  const bool isLocal = local != ctx.fnLocals.end();
  if (!isLocal && isNimSpecialVar(name)) return "an inout argument that is a special variable";
  char typed = 0;
  if (auto t = ctx.typedScalars.find(name); !isLocal && t != ctx.typedScalars.end())
    typed = t->second;
  if (namesArray(ctx, a) || !intLetType(ctx, name).empty() || isIntGlobalHere(ctx, name) ||
      (ctx.frozenVars.contains(name) && !ctx.inoutFlags) ||
      (isLocal && !local->second.boundType.empty()) ||
      (typed && typed != 'f' && typed != 's' && !(typed == 'b' && boolLent)))
    return "an inout argument that is no plain variable";
  return "";
}

std::string inoutArgPlace(CodegenCtx& ctx, const Node* call, const Node* a, bool boolLent) {
  // The checks take only a variable here; anything else stops the build.
  if (a->kind() != nkVar || a->varIsFuncRef())
    throw CodegenError("inout/alias parameter requires a variable argument");
  if (std::string why = inoutArgRefusal(ctx, a, boolLent); !why.empty()) refuseNode(call, why);
  return boxedVarPlace(ctx, a, a->varName());
}

// A bool let or global (no parameter hides it).
bool isBoolVarArg(const CodegenCtx& ctx, const Node* a) {
  if (a->kind() != nkVar || ctx.fnLocals.contains(a->varName())) return false;
  auto t = ctx.typedScalars.find(a->varName());
  return t != ctx.typedScalars.end() && t->second == 'b';
}

// The width code a plain variable passes on: a reference parameter's own,
// else none.
std::string passedWidth(CodegenCtx& ctx, const Node* a) {
  auto it = ctx.fnLocals.find(a->varName());
  if (it == ctx.fnLocals.end() || it->second.refWidth.empty() ||
      boxedVarPlace(ctx, a, a->varName()) != it->second.ident)
    return "-2";
  return it->second.refWidth;
}

// The function may read or store the global while it runs (its body, or a
// function it calls, names it; it calls a value, which may), or end the
// program (END may read it).
bool mayReachGlobal(const CodegenCtx& ctx, const Node* fn, const std::string& name,
                    std::set<std::string>& seen) {
  if (!seen.insert(fn->fnName()).second) return false;
  const StrList& ps = fn->fnParams();
  bool hidden = std::find(ps.begin(), ps.end(), name) != ps.end();
  bool reached = false;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if ((!hidden && n->kind() == nkVar && n->varName() == name) || n->kind() == nkInvoke ||
        n->kind() == nkExit)
      reached = true;
    if (n->kind() == nkCall && !n->callIsBuiltin()) {
      auto f = ctx.fnDefs.find(n->callName());
      reached = reached || f == ctx.fnDefs.end() || mayReachGlobal(ctx, f->second, name, seen);
    }
    return !reached;
  });
  return reached;
}

// A declared integer lent to a reference parameter: a value of its own
// (`cell`) holds it while the call runs, filled after every argument (one
// may store into the integer), and the integer takes back what the callee
// left there, each store through the parameter having fitted it already.
struct IntCells {
  std::string decls, fill, back;
  std::set<std::string> lent;
};

bool isIntCellArg(const CodegenCtx& ctx, const Node* a) {
  return a && a->kind() == nkVar && !a->varIsFuncRef() && !intLetType(ctx, a->varName()).empty();
}

std::string lendIntCell(CodegenCtx& ctx, const Node* call, const Node* callee, const Node* a,
                        IntCells& cells) {
  const std::string& v = a->varName();
  if (!cells.lent.insert(v).second)
    refuseNode(call, "a declared integer lent to two reference parameters of one call");
  if (isIntGlobalHere(ctx, v)) {
    std::set<std::string> seen;
    if (!callee || mayReachGlobal(ctx, callee, v, seen))
      refuseNode(call, "a declared integer global lent to a function that may reach it");
  }
  std::string cell = freshTemp(ctx, "icell");
  cells.decls += "var " + cell + ": AwkValue; ";
  cells.fill += cell + " = " + genBoxedExpr(ctx, a) + "; ";
  std::string slot = cell;
  if (ctx.inoutFlags) {
    // The integer's own flag: a freeze there freezes it here.
    std::string flag = intFrozenFlag(ctx, a, v);
    if (flag.empty()) {
      flag = frozenFlagOf(cell);
      cells.decls += "var " + flag + " = false; ";
    }
    slot += ", " + flag;
  }
  std::string code = std::to_string(intCellCode(ctx, v));
  slot += ", " + code;
  std::string back =
      "ombrixIntFromValue(" + cell + ", " + code + ", 0, " + intSourceLoc(ctx, call) + ")";
  if (isIntGlobalHere(ctx, v)) {
    // A global not yet stored stays unset where the callee stored nothing.
    std::string set = setFlagIdent(ctx, v);
    cells.back += set + " = " + set + " or not ombrixIsUninit(" + cell + "); ";
    back = "(if " + set + ": " + back + " else: " + intVarIdent(ctx, a, v) + ")";
  }
  cells.back += intVarIdent(ctx, a, v) + " = " + back + "; ";
  return slot;
}

// The boxed text of a plain scalar argument for parameter i of fi.
std::string convFor(CodegenCtx& ctx, const Node* call, const FuncInfo& fi, size_t i,
                    const Node* a) {
  // A number literal arrives as the float64 it denotes, except an integer
  // literal from 2^53 up, which keeps its digits, and at a parameter with
  // a declared type, which reads its digits.
  const bool typedParam = paramTypeDeclared(ctx, call->callName(), i);
  std::string lit = typedParam ? typedParamArgText(ctx, a) : "";
  std::string v = !lit.empty() ? lit
                  : a->kind() == nkNumber && !isHugeIntLiteral(a)
                      ? "newAwkValue(" + nimFloatLiteral(a->numVal()) + ")"
                      : "";
  // A minus beside operator implementations gives a number as a value; a
  // typed parameter takes the integer it negates.
  if (v.empty() && typedParam && ctx.hasOperatorImpls && a->kind() == nkUnary &&
      a->unOp() == uoNeg && genIsIntExpr(ctx, a))
    v = "newAwkValue(" + genIntExpr(ctx, a) + ")";
  if (v.empty() && readsIntLetOrGlobalArith(ctx, a)) {
    // Integer arithmetic of a declared let or global reaches a plain
    // parameter as its value, an integer exactly (and its overflow
    // error), as it reaches an integer parameter.
    const TypeExpr* t = i < fi.paramTypes.size() ? fi.paramTypes[i].get() : nullptr;
    if ((typedParam && !(t && isHeldIntTypeName(t->name))) ||
        (i < fi.paramModes.size() && fi.paramModes[i] != pmDefault))
      refuseNode(call, "integer arithmetic of a declared integer passed to a function");
    v = genBoxedExpr(ctx, a);
  }
  if (v.empty()) v = genBoxedExpr(ctx, a);
  return v;
}

CallText genUserCallDispatch(CodegenCtx& ctx, const Node* call, const FuncInfo& fi);

CallText genUserCall(CodegenCtx& ctx, const Node* call) {
  const std::string& name = call->callName();
  const FuncInfo* fi = ctx.analysis.functions.find(name);
  // A struct's name builds the struct, even where a function has the name
  // too, unless that function declares an integer result.
  if (ctx.structDefs.contains(name)) {
    auto def = ctx.fnDefs.find(name);
    const TypeExpr* rt = fi && def != ctx.fnDefs.end() ? def->second->fnRetType().get() : nullptr;
    if (!(rt && rt->params.empty() && (isHeldIntTypeName(rt->name) || rt->name == "bool")))
      return box(genStructCtor(ctx, call));
  }
  // A call through a variable that holds a function value.
  if (!fi && holdsCollectionName(ctx, name)) {
    NodeRef callee = varNodeAt(name, call->line);
    return box(genInvokeValue(ctx, callee.get(), call->callArgs(), call->callArgNames(), call));
  }
  // An array there is read as a value first, which fails before any
  // argument runs, as interpreted.
  if (!fi && isArrayName(ctx, name)) return box(arrayValueFailure());
  // A name no function and no variable has (the checks leave it to the
  // run where function values exist): the call fails there, before any of
  // its arguments runs, as the interpreter's does.
  if (!fi && !ctx.analysis.globals.find(name))
    return box("(awkCheckCallable(ombrixUninit(), " + nimStrLit(notCallableMessage(call)) +
               "); ombrixUninit())");
  if (!fi) refuseNode(call, "the call of " + name + "()");
  if (fi->isExtern) {
    GenResult r = genExternCall(ctx, call);
    return CallText{std::move(r.code), r.isFloat ? 'n' : 'v'};
  }
  // A function that only hands its parameter to the SHA-256 hex digest,
  // called with a concatenation: the parts go into the digest one by one.
  if (NodeList parts = sha256HexStreamParts(ctx, call); !parts.empty())
    return genSha256HexStream(ctx, parts);
  return genUserCallDispatch(ctx, call, *fi);
}

// The call of the user function fi names. Arguments past the parameters
// are not evaluated, as the interpreter binds a call.
CallText genUserCallDispatch(CodegenCtx& ctx, const Node* call, const FuncInfo& fi) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  const std::vector<int64_t> argOf = argBinding(call, fi.params);
  // Arguments run in the order written; named ones that bind out of that
  // order are bound to temporaries first.
  bool reordered = false;
  for (size_t i = 0; i < argOf.size(); ++i)
    reordered = reordered || (argOf[i] >= 0 && argOf[i] != int64_t(i));
  std::vector<std::string> slots(fi.params.size());
  std::string inoutPre;
  IntCells cells;
  std::vector<std::pair<int64_t, size_t>> evalOrder;
  auto defIt = ctx.fnDefs.find(name);
  const Node* callee = defIt == ctx.fnDefs.end() ? nullptr : defIt->second;
  for (size_t i = 0; i < fi.params.size(); ++i) {
    const VarInfo* local = fi.locals.find(fi.params[i]);
    bool wantArray = local && local->kind == vkArray;
    const ParamMode mode = i < fi.paramModes.size() ? fi.paramModes[i] : pmDefault;
    if (bindsCallerVar(mode) && !(mode == pmBorrow && wantArray)) {
      // Left out, it binds a variable of its own.
      const Node* a = argOf[i] >= 0 ? args[size_t(argOf[i])].get() : nullptr;
      const bool width = ctx.refWidthParams.contains({name, i});
      if (isIntCellArg(ctx, a)) {
        if (!width) refuseNode(call, inoutArgRefusal(ctx, a));
        slots[i] = lendIntCell(ctx, call, callee, a, cells);
        continue;
      }
      if (mode == pmBorrow && a && (a->kind() != nkVar || !inoutArgRefusal(ctx, a).empty())) {
        // A borrow of a value binds a variable holding it, made before the
        // other arguments run: only where that order shows nothing.
        bool effects = reordered || hasEffects(a);
        for (size_t j = 0; j < size_t(argOf[i]) && !effects; ++j)
          effects = hasEffects(args[j].get());
        if (a->kind() == nkVar) refuseNode(call, inoutArgRefusal(ctx, a));
        if (effects) refuseNode(call, "a borrowed value beside arguments with effects");
        slots[i] = freshTemp(ctx, "borrow");
        inoutPre += "var " + slots[i] + " = " + genBoxedExpr(ctx, a) + "; ";
        if (ctx.inoutFlags) {
          inoutPre += "var " + frozenFlagOf(slots[i]) + " = false; ";
          slots[i] += ", " + frozenFlagOf(slots[i]);
        }
        if (width) slots[i] += ", -2";
      } else if (a) {
        const bool boolLent = width && isBoolVarArg(ctx, a);
        slots[i] = inoutArgPlace(ctx, call, a, boolLent);
        if (ctx.inoutFlags) slots[i] += ", " + frozenFlagIdent(ctx, a, a->varName());
        if (width) slots[i] += ", " + (boolLent ? std::string("-1") : passedWidth(ctx, a));
      } else {
        slots[i] = freshTemp(ctx, "inout");
        inoutPre += "var " + slots[i] + " = ombrixUninit(); ";
        if (ctx.inoutFlags) {
          inoutPre += "var " + frozenFlagOf(slots[i]) + " = false; ";
          slots[i] += ", " + frozenFlagOf(slots[i]);
        }
        if (width) slots[i] += ", -2";
      }
      continue;
    }
    const std::string nativeInt = nativeArgType(ctx, name, i);
    const bool nativeFloat = isNativeFloatTypeName(nativeInt);
    if (argOf[i] < 0 && !nativeInt.empty()) {
      slots[i] = nativeFloat ? "0.0" : "0'i64";
      continue;
    }
    // A float signature's parameter left out: only ever used as a number,
    // its uninitialised value is 0.
    if (argOf[i] < 0 && ctx.floatSigFuncs.contains(name)) {
      slots[i] = "0.0";
      continue;
    }
    if (argOf[i] < 0) {
      slots[i] = !wantArray ? leftOutValue(ctx, name, i) : emptyArrayArg(ctx, name, fi.params[i]);
      continue;
    }
    const size_t ai = size_t(argOf[i]);
    const Node* a = args[ai].get();
    if (wantArray) {
      if (mode != pmDefault && (a->kind() != nkVar || a->varIsFuncRef()))
        throw CodegenError("intent-annotated array parameter requires an array variable argument");
      if (a->kind() != nkVar) {
        // No variable to bind: the call stops there, as the interpreter's
        // does, the arguments before it having run.
        slots[i] = "(ombrixFailAfterOutput(" +
                   nimStrLit("array parameters require an array variable argument") + "); " +
                   emptyArrayArg(ctx, name, fi.params[i]) + ")";
        evalOrder.emplace_back(int64_t(ai), i);
        continue;
      }
      if (!namesArray(ctx, a)) refuseNode(call, "an array argument that is no array name");
      // A -v assignment made the name a scalar: the call fails as it binds it.
      slots[i] = ctx.optionScalars.contains(a->varName()) && !ctx.fnLocals.contains(a->varName())
                     ? "ombrixScalarAsArrayArg()"
                     : arrayIdent(ctx, a, a->varName());
      continue;
    }
    if (namesArray(ctx, a)) refuseNode(call, "an array passed to a scalar parameter");
    bool laterEffects = false;
    for (size_t j = ai + 1; j < args.size(); ++j)
      laterEffects =
          laterEffects || (std::find(argOf.begin(), argOf.end(), int64_t(j)) != argOf.end() &&
                           hasEffects(args[j].get()));
    // A variable a later argument may change is passed as it is now (its
    // copy is that read's snapshot).
    bool owned = laterEffects && a->kind() == nkVar && ctx.readSnapshots.erase(a) > 0;
    if (ctx.floatSigFuncs.contains(name)) {
      // Its number, taken where the argument stands.
      if (owned) ctx.readSnapshots.insert(a);
      slots[i] = genFloatExpr(ctx, a);
      evalOrder.emplace_back(int64_t(ai), i);
      continue;
    }
    if (nativeFloat) {
      // The number the parameter takes: a literal's digits or an integer
      // value read as convFor gives them, any other argument's number.
      const bool asValue = !typedParamArgText(ctx, a).empty() || ctx.hasOperatorImpls ||
                           readsIntLetOrGlobalArith(ctx, a);
      slots[i] = asValue ? "toNum(" + convFor(ctx, call, fi, i, a) + ")" : genFloatExpr(ctx, a);
      if (owned) ctx.readSnapshots.insert(a);
      evalOrder.emplace_back(int64_t(ai), i);
      continue;
    }
    std::string v = convFor(ctx, call, fi, i, a);
    if (owned) ctx.readSnapshots.insert(a);
    if (!nativeInt.empty()) {
      // The conversion the parameter makes, here: it reads nothing else.
      NimLocal l;
      l.intType = nativeInt;
      slots[i] = paramBindText(l, v);
      evalOrder.emplace_back(int64_t(ai), i);
      continue;
    }
    slots[i] = laterEffects ? "awkOwn(" + v + ")" : v;
    evalOrder.emplace_back(int64_t(ai), i);
  }
  std::string pre = inoutPre + cells.decls;
  // A lent integer's value is taken after every argument has run.
  if (reordered || !cells.fill.empty()) {
    std::sort(evalOrder.begin(), evalOrder.end());
    for (const auto& [ai, i] : evalOrder) {
      std::string t = freshTemp(ctx, "arg");
      pre += "let " + t + " = " + slots[i] + "; ";
      slots[i] = t;
    }
  }
  pre += cells.fill;
  std::string code = functionIdent(ctx, name) + "(";
  for (size_t i = 0; i < slots.size(); ++i) code += (i > 0 ? ", " : "") + slots[i];
  code += ")";
  if (!cells.back.empty()) {
    if (ctx.voidFuncs.contains(name)) return box("(" + pre + code + "; " + cells.back + ")");
    std::string r = freshTemp(ctx, "ret");
    return box("(" + pre + "let " + r + " = " + code + "; " + cells.back + r + ")");
  }
  // A native signature's declared integer result is the int64 itself.
  if (ctx.nativeResultFuncs.contains(name))
    return CallText{pre.empty() ? code : "(" + pre + code + ")", 'i'};
  if (ctx.floatSigFuncs.contains(name))
    return CallText{pre.empty() ? code : "(" + pre + code + ")", 'n'};
  return box(pre.empty() ? code : "(" + pre + code + ")");
}

}  // namespace

std::string functionIdent(CodegenCtx& ctx, const std::string& name) {
  return uniqueNimIdent(ctx, "g",
                        "\x1e"
                        "fn" +
                            name,
                        "fn_" + name);
}

CallText genCall(CodegenCtx& ctx, const Node* call) {
  if (!call->nsPath().empty()) refuseNode(call, "a namespaced call");
  if (call->callIsBuiltin()) return genBuiltin(ctx, call);
  return genUserCall(ctx, call);
}

namespace {

// The store of the record getline read into its target.
std::string genGetlineTargetAssign(CodegenCtx& ctx, const Node* target, const std::string& value) {
  return storeReadText(ctx, target, value);
}

}  // namespace

std::string genGetline(CodegenCtx& ctx, const Node* n) {
  int mode = n->glMode() == gmSimple ? 0 : n->glMode() == gmFile ? 1 : 2;
  const Node* from = n->glSource().get();
  if (mode == 1 && from && from->kind() == nkString && from->strVal() == "/proc/self/maps")
    throw CodegenError(
        "a compiled program maps its libraries itself, not as the interpreter loads them: reading "
        "/proc/self/maps at line " +
        std::to_string(n->line) + "; run with --interp");
  std::string src = mode == 0 ? "ombrixUninit()" : genBoxedExpr(ctx, n->glSource().get());
  const Node* target = n->glTarget().get();
  if (!target) return "ombrixGetlineRecord(" + std::to_string(mode) + ", " + src + ")";
  std::string t = freshTemp(ctx, "line");
  // An array element's subscripts run once, before the read, as the
  // interpreter takes them (also when nothing is read).
  if (target->kind() == nkIndex && !holdsCollectionName(ctx, target->idxArr()))
    return readIntoPlace(ctx, target, t,
                         "ombrixGetlineVar(" + std::to_string(mode) + ", " + src + ", " + t + ")");
  std::string st = freshTemp(ctx, "st");
  return "(var " + t + ": AwkValue; let " + st + " = ombrixGetlineVar(" + std::to_string(mode) +
         ", " + src + ", " + t + "); (if " + st +
         " == 1.0: " + genGetlineTargetAssign(ctx, target, t) + "); " + st + ")";
}

std::string genGetval(CodegenCtx& ctx, const Node* n) {
  const Node* target = n->gvTarget().get();
  if (!target) refuseNode(n, "getval into the record");
  int mode = n->gvMode() == gmSimple ? 0 : n->gvMode() == gmFile ? 1 : 2;
  // The time-out, then the byte count, then the source, as the interpreter reads them.
  std::string pre;
  std::string to = freshTemp(ctx, "gvto");
  std::string nb = freshTemp(ctx, "gvnb");
  std::string src = freshTemp(ctx, "gvsrc");
  pre += "let " + to + " = " +
         (n->gvTimeout() ? genFloatExpr(ctx, n->gvTimeout().get()) : std::string("0.0")) + "; ";
  pre += "let " + nb + " = " +
         (n->gvNbytes() ? genFloatExpr(ctx, n->gvNbytes().get()) : std::string("0.0")) + "; ";
  pre += "let " + src + " = " +
         (mode == 0 ? std::string("ombrixUninit()") : genBoxedExpr(ctx, n->gvSource().get())) +
         "; ";
  std::string t = freshTemp(ctx, "gv");
  std::string st = freshTemp(ctx, "gvst");
  // A variable keeps the text read, as getline's does (a float one too).
  std::string store =
      target->kind() == nkVar ? storeReadText(ctx, target, t) : storeText(ctx, target, t);
  return "(" + pre + "ombrixSyncInput(); var " + t + ": AwkValue; let " + st + " = awkGetvalInto(" +
         std::to_string(mode) + ", " + src + ", " + to + ", " + nb + ", " + t + "); (if " + st +
         " == 1.0: " + store + "); " + st + ")";
}

const std::vector<NimRuntimeName>& runtimeNameTable() {
  // v: a value, a: an array, re: a regex, k: a key walk, n: a float64.
  static const std::vector<NimRuntimeName> kNames = {
      {"awkFieldAt", 1, "awkFieldAt(n)"},
      {"awkFieldStore", 2, "awkFieldStore(n, v)"},
      {"awkNF", 0, "awkNF()"},
      {"awkStoreNF", 1, "awkStoreNF(n)"},
      {"awkRedirWrite", 3, "awkRedirWrite(1, \"f\", \"t\")"},
      {"awkSprintf", 2, "awkSprintf(\"%d\", [v])"},
      {"awkRegexOf", 1, "awkRegexOf(v)"},
      {"awkReTest", 2, "awkReTest(re, v)"},
      {"awkMatch", 4, "awkMatch(v, re, n, n)"},
      {"awkSubValue", 4, "awkSubValue(re, v, v, true)"},
      {"ombrixSubCharClass", 4, "ombrixSubCharClass({'\\x30'}, false, v, v)"},
      {"ombrixGsubCharClass", 4, "ombrixGsubCharClass({}, true, v, v)"},
      {"ombrixMatchAnchoredCharClass", 4,
       "ombrixMatchAnchoredCharClass({'\\x00'}, true, true, \"t\")"},
      {"awkSplitFs", 3, "awkSplitFs(v, a, \" \")"},
      {"awkSplitSep", 3, "awkSplitSep(v, a, v)"},
      {"awkSplitRe", 3, "awkSplitRe(v, a, re)"},
      {"awkLength", 1, "awkLength(v)"},
      {"awkSubstr", 2, "awkSubstr(v, n)"},
      {"awkSubstr", 3, "awkSubstr(v, n, n)"},
      {"awkIndex", 2, "awkIndex(v, v)"},
      {"awkStrStartsWithValue", 2, "awkStrStartsWithValue(v, \"t\")"},
      {"awkStrEndsWithValue", 2, "awkStrEndsWithValue(v, \"t\")"},
      {"awkStrPrefixAtValue", 3, "awkStrPrefixAtValue(v, \"t\", n)"},
      {"awkStrIndexFromValue", 3, "awkStrIndexFromValue(v, \"t\", n)"},
      {"awkStrScanClassValue", 3, "awkStrScanClassValue(v, n, n)"},
      {"ombrixMakeRegex", 1, "ombrixMakeRegex(\"t\")"},
      {"ombrixBitAnd", 2, "ombrixBitAnd(n, n)"},
      {"ombrixBitOr", 2, "ombrixBitOr(n, n)"},
      {"ombrixBitXor", 2, "ombrixBitXor(n, n)"},
      {"ombrixBitLShift", 2, "ombrixBitLShift(n, n)"},
      {"ombrixBitRShift", 2, "ombrixBitRShift(n, n)"},
      {"ombrixBitCompl", 2, "ombrixBitCompl(n, 64)"},
      {"byteAtOfValue", 2, "byteAtOfValue(v, n)"},
      {"ombrixByteKey", 1, "ombrixByteKey(97)"},
      {"ombrixIndexByteInLit", 2, "ombrixIndexByteInLit(\"ab\", 97)"},
      {"awkFieldNumAt", 1, "awkFieldNumAt(n)"},
      {"awkFieldKeyAt", 1, "awkFieldKeyAt(n)"},
      {"awkToUpper", 1, "awkToUpper(v)"},
      {"awkToLower", 1, "awkToLower(v)"},
      {"awkInt", 1, "awkInt(n)"},
      {"awkSin", 1, "awkSin(n)"},
      {"awkCos", 1, "awkCos(n)"},
      {"awkAtan2", 2, "awkAtan2(n, n)"},
      {"awkExp", 1, "awkExp(n)"},
      {"awkLog", 1, "awkLog(n)"},
      {"awkSqrt", 1, "awkSqrt(n)"},
      {"awkRand", 0, "awkRand()"},
      {"awkSrand", 0, "awkSrand()"},
      {"awkSrand", 1, "awkSrand(n)"},
      {"awkSystem", 1, "awkSystem(v)"},
      {"awkCloseValue", 1, "awkCloseValue(v)"},
      {"awkFflush", 0, "awkFflush()"},
      {"awkFflush", 1, "awkFflush(v)"},
      {"awkService", 2, "awkService(\"_crypto_sha256_hex\", [v])"},
      {"awkNative", 2, "awkNative(\"bytes\", [v])"},
      {"isBytes", 1, "isBytes(v)"},
      {"awkVecLoadArray", 4, "awkVecLoadArray(v, v, a, v)"},
      {"awkVecStoreArray", 3, "awkVecStoreArray(a, v, v)"},
      {"awkStderrLine", 1, "awkStderrLine(\"t\")"},
      {"awkGetlineInto", 3, "awkGetlineInto(1, v, v)"},
      {"awkGetlineRecord", 2, "awkGetlineRecord(1, v)"},
      {"arrClear", 1, "arrClear(a)"},
      {"arrKeys", 1, "arrKeys(a)"},
      {"keyAt", 2, "keyAt(k, 0)"},
      {"arrGet", 2, "arrGet(a, \"k\")"},
      {"arrSet", 3, "arrSet(a, \"k\", v)"},
      {"arrSetKVIntI", 4, "arrSetKVIntI(a, 1, \"k\", 5'i64)"},
      {"arrSetKVIntIPair", 6, "arrSetKVIntIPair(a, a, 1, \"k\", 5'i64, 6'i64)"},
      {"intArrHoistBase", 1, "intArrHoistBase(ia)"},
      {"intArrPackedLen", 1, "intArrPackedLen(ia)"},
      {"intArrPackedReserve", 2, "intArrPackedReserve(ia, 4)"},
      {"ihGet", 4, "ihGet(ia, live, lanes, 0)"},
      {"ihSetI", 5, "ihSetI(ia, live, lanes, 0, 5'i64)"},
      {"ihSetF", 5, "ihSetF(ia, live, lanes, 0, n)"},
      {"ihSetV", 4, "ihSetV(ia, live, 0, v)"},
      {"arrGetKVIntF", 3, "arrGetKVIntF(ia, n, \"k\")"},
      {"arrSetKVIntF", 4, "arrSetKVIntF(ia, n, \"k\", 5'i64)"},
      {"numArrPackedView", 1, "numArrPackedView(na)"},
      {"numArrPackedReserve", 2, "numArrPackedReserve(na, n)"},
      {"numArrPackedSetBase", 1, "numArrPackedSetBase(na)"},
      {"numArrAssignedSetBase", 1, "numArrAssignedSetBase(na)"},
      {"numArrPackedLen", 1, "numArrPackedLen(na)"},
      {"numArrAllPresent", 2, "numArrAllPresent(numArrPackedView(na), 0)"},
      {"numArrSlot", 2, "numArrSlot(numArrPackedView(na), 0)"},
      {"ombrixComparesNum", 1, "ombrixComparesNum(v)"},
      {"ombrixIsPureNum", 1, "ombrixIsPureNum(v)"},
      {"contains", 2, "contains(a, \"k\")"},
      {"del", 2, "del(a, \"k\")"},
      {"rawRegex", 1, "rawRegex(g)"},
      {"ombrixClampInt", 1, "ombrixClampInt(n)"},
      {"int64ToStr", 1, "int64ToStr(5'i64)"},
      {"newAwkValue", 1, "newAwkValue(5'i64)"},
      {"ombrixWrite", 1, "ombrixWrite(\"t\")"},
      {"appendStr", 2, "appendStr(v, \"t\")"},
      {"appendNeedsReown", 1, "appendNeedsReown(v)"},
      {"elemPtr", 2, "elemPtr(a, \"k\")"},
      {"arrElemPtrKV", 3, "arrElemPtrKV(a, v, \"k\")"},
      {"ombrixPrintSubstrBoxed", 5, "ombrixPrintSubstrBoxed(v, n, n, true, \"t\")"},
      {"ombrixPrintSubstrPlain", 5, "ombrixPrintSubstrPlain(\"t\", n, n, false, \"t\")"},
      {"printf.formatOneFloat", 4, "printf.formatOneFloat(\"%*f\", n, 1, printf.NoArg)"},
      {"printf.formatOneInt", 4,
       "printf.formatOneInt(\"%lld\", printf.intConvArg(v, 'd'), printf.NoArg, printf.NoArg)"},
      {"printf.intConvArg", 2, "printf.intConvArg(v, 'x')"},
      {"printf.formatOneString", 4, "printf.formatOneString(\"%.*s\", \"t\", printf.NoArg, 2)"},
      {"printf.formatOneChar", 3, "printf.formatOneChar(v, \"-\", 3)"},
      {"printf.starWidth", 1, "printf.starWidth(n)"},
      {"printf.starPrec", 1, "printf.starPrec(n)"},
      {"printf.writeCharCode", 1, "printf.writeCharCode(n)"},
      {"printf.writeOneCharDirect", 1, "printf.writeOneCharDirect(v)"},
      {"ombrixStackCheck", 0, "ombrixStackCheck()"},
      {"capabilityPush", 1, "capabilityPush(5'u32)"},
      {"ombrixIAdd", 4, "ombrixIAdd(1'i64, 2'i64, \"f\", 1)"},
      {"ombrixISub", 4, "ombrixISub(1'i64, 2'i64, \"f\", 1)"},
      {"ombrixIMul", 4, "ombrixIMul(1'i64, 2'i64, \"f\", 1)"},
      {"ombrixIAddWrap", 2, "ombrixIAddWrap(1'i64, 2'i64)"},
      {"ombrixISubWrap", 2, "ombrixISubWrap(1'i64, 2'i64)"},
      {"ombrixIMulWrap", 2, "ombrixIMulWrap(1'i64, 2'i64)"},
      {"ombrixIMod", 2, "ombrixIMod(7'i64, 2'i64)"},
      {"ombrixIModNoting", 3, "ombrixIModNoting(7'i64, 0'i64, hit)"},
      {"ombrixIDiv", 2, "ombrixIDiv(7'i64, 2'i64)"},
      {"ombrixIntTrap", 2, "ombrixIntTrap(\"f\", 1)"},
      {"ombrixIChain", 7, "ombrixIChain(1'i64, [2'i64], [0'i32, 0], \"+*\", false, \"f\", 1)"},
      {"ombrixIntNormalize", 5, "ombrixIntNormalize(300'i64, 2, 1, \"f\", 1)"},
      {"ombrixIntFromDouble", 5, "ombrixIntFromDouble(n, 2, 1, \"f\", 1)"},
      {"ombrixIntFromValue", 5, "ombrixIntFromValue(v, 0, 0, \"f\", 1)"},
      {"ombrixIntSatFromValue", 1, "ombrixIntSatFromValue(v)"},
      {"ombrixRefFit", 5, "ombrixRefFit(v, 1, 0, \"f\", 1)"},
      {"ombrixIntOfText", 1, "ombrixIntOfText(v)"},
      {"ombrixIntOfOperand", 2, "ombrixIntOfOperand(v, 1)"},
      {"capabilityPop", 0, "capabilityPop()"},
      {"regionEnter", 0, "regionEnter()"},
      {"regionLeave", 1, "regionLeave(0)"},
      {"ombrixCoerceChecked", 4, "ombrixCoerceChecked(n, \"f64\", true, \" at line 1\")"},
      {"cowShareValue", 1, "cowShareValue(v)"},
      {"cowAliasValue", 1, "cowAliasValue(v)"},
      {"holdsBox", 1, "holdsBox(v)"},
      {"freezeValueDeep", 1, "freezeValueDeep(v)"},
      {"awkCoerce", 2, "awkCoerce(\"u8\", n)"},
      {"awkIntentCopy", 2, "awkIntentCopy(v, true)"},
      {"awkTagDeclared", 5, "awkTagDeclared(v, \"int\", \"str\", \"coerce\", true)"},
      {"awkGetvalInto", 5, "awkGetvalInto(1, v, n, n, v)"},
      {"awkInvoke", 2, "awkInvoke(v, [v])"},
      {"awkInvokeNamed", 3, "awkInvokeNamed(v, [v], \"a\")"},
      {"awkCheckCallable", 2, "awkCheckCallable(v, \"t\")"},
      {"ombrixRuntimeFatal", 1, "ombrixRuntimeFatal(\"t\")"},
      {"awkCollLit", 2, "awkCollLit(0, [v, v])"},
      {"awkDictLit", 2, "awkDictLit([v], [v])"},
      {"awkCollOp", 2, "awkCollOp(\"keys\", [v])"},
      {"awkElem", 2, "awkElem(v, [v])"},
      {"awkSetElem", 3, "awkSetElem(v, [v], v)"},
      {"awkHasElem", 2, "awkHasElem(v, [v])"},
      {"awkDelElem", 2, "awkDelElem(v, [v])"},
      {"awkLoopKeys", 1, "awkLoopKeys(v)"},
      {"awkMakeStruct", 2, "awkMakeStruct(\"P\", [v])"},
      {"awkField", 2, "awkField(v, \"x\")"},
      {"awkSetField", 3, "awkSetField(v, \"x\", v)"},
      {"awkFieldOrd", 3, "awkFieldOrd(v, \"x\", 0)"},
      {"awkSetFieldOrd", 4, "awkSetFieldOrd(v, \"x\", 0, v)"},
      {"getStructFieldFloatV", 3, "getStructFieldFloatV(v, \"x\", 0)"},
      {"getStructFieldStringV", 3, "getStructFieldStringV(v, \"x\", 0)"},
      {"setStructFieldFloatV", 4, "setStructFieldFloatV(v, \"x\", 0, n)"},
      {"setStructFieldStringV", 4, "setStructFieldStringV(v, \"x\", 0, \"t\")"},
      {"structFieldOpV", 5, "structFieldOpV(v, \"x\", 0, \"+=\", n)"},
      {"awkFieldOp", 4, "awkFieldOp(v, \"x\", \"+=\", v)"},
      {"ffiCInt", 1, "ffiCInt(n)"},
      {"ffiNewHandle", 2, "ffiNewHandle(\"h\", nil)"},
      {"ffiResolveHandle", 2, "ffiResolveHandle(\"h\", v)"},
      {"ombrixExternSym", 1, "ombrixExternSym(\"s\")"},
      {"ombrixResidentSym", 1, "ombrixResidentSym(\"s\")"},
      {"ombrixDynlibSym", 2, "ombrixDynlibSym(\"f\", \"s\")"},
      {"ombrixLibSym", 3, "ombrixLibSym(\"a\", \"f\", \"s\")"},
      {"couplerCall", 2, "couplerCall(\"f\", @[\"a\"])"},
      {"couplerFloat", 1, "couplerFloat(\"1\")"},
      {"threadWorkerEmit", 2, "threadWorkerEmit(0, \"t\")"},
      {"threadWorkerRecvInput", 1, "threadWorkerRecvInput(0)"},
      {"threadWorkerFlush", 0, "threadWorkerFlush()"},
      {"awkChannelEncode", 1, "awkChannelEncode(v)"},
      {"rtCryptoSha256Hex", 1, "rtCryptoSha256Hex(v)"},
      {"sha256Feed", 2, "sha256Feed(sh, \"t\")"},
      {"ombrixSha256FeedConv", 2, "ombrixSha256FeedConv(sh, v)"},
      {"sha256HexFinish", 1, "sha256HexFinish(sh)"},
      {"c_bn_new", 1, "c_bn_new(0)"},
      {"c_bn_from_str", 1, "c_bn_from_str(cstring(\"1\"))"},
      {"c_bn_free", 1, "c_bn_free(1)"},
      {"c_bn_get_int64", 1, "c_bn_get_int64(1)"},
      {"c_bn_copy", 2, "c_bn_copy(1, 2)"},
      {"c_bn_cmp", 2, "c_bn_cmp(1, 1)"},
      {"c_bn_set_int", 2, "c_bn_set_int(1, 2)"},
      {"c_bn_add_word", 2, "c_bn_add_word(1, 2)"},
      {"c_bn_sub_word", 2, "c_bn_sub_word(1, 2)"},
      {"c_bn_mul_word", 2, "c_bn_mul_word(1, 2)"},
      {"c_bn_div_word", 2, "c_bn_div_word(1, 2)"},
      {"c_bn_add", 3, "c_bn_add(1, 2, 3)"},
      {"c_bn_sub", 3, "c_bn_sub(1, 2, 3)"},
      {"c_bn_mul", 3, "c_bn_mul(1, 2, 3)"},
      {"c_bn_exp_word", 3, "c_bn_exp_word(1, 2, 3)"},
      {"c_bn_lshift", 3, "c_bn_lshift(1, 2, 3)"},
      {"c_bn_div", 4, "c_bn_div(1, 2, 3, 4)"},
      {"rtBnToStr", 1, "rtBnToStr(1)"},
      {"awkOptResUnwrap", 1, "awkOptResUnwrap(v)"},
      {"awkOptResUnwrapOr", 2, "awkOptResUnwrapOr(v, v)"},
      {"awkOptResIsSome", 1, "awkOptResIsSome(v)"},
      {"awkOptResIsNone", 1, "awkOptResIsNone(v)"},
      {"awkOptResIsOk", 1, "awkOptResIsOk(v)"},
      {"awkOptResIsErr", 1, "awkOptResIsErr(v)"},
      {"awkOptResOkOr", 2, "awkOptResOkOr(v, v)"},
      {"awkMapAot", 2, "awkMapAot(v, v)"},
      {"awkOptResMapErrAot", 2, "awkOptResMapErrAot(v, v)"},
      {"awkOptResAndThenAot", 2, "awkOptResAndThenAot(v, v)"},
      {"awkReverse", 1, "awkReverse(v)"},
      {"awkSort", 1, "awkSort(v)"},
      {"awkDequeue", 1, "awkDequeue(v)"},
      {"awkPeekFront", 1, "awkPeekFront(v)"},
      {"awkPeekBack", 1, "awkPeekBack(v)"},
      {"awkPopFront", 1, "awkPopFront(v)"},
      {"awkPopBack", 1, "awkPopBack(v)"},
      {"awkPushFront", 2, "awkPushFront(v, v)"},
      {"awkUnion", 2, "awkUnion(v, v)"},
      {"awkIntersection", 2, "awkIntersection(v, v)"},
      {"awkDifference", 2, "awkDifference(v, v)"},
      {"awkMerge", 2, "awkMerge(v, v)"},
      {"awkExtend", 2, "awkExtend(v, v)"},
      {"awkFilterAot", 2, "awkFilterAot(v, v)"},
      {"awkIsSubset", 2, "awkIsSubset(v, v)"},
      {"awkSlice", 3, "awkSlice(v, v, v)"},
      {"awkReduceAot", 3, "awkReduceAot(v, v, v)"},
      {"awkFindBytesAot", 2, "awkFindBytesAot(v, v)"},
      {"awkEnqueue", 2, "awkEnqueue(v, v)"},
      {"dkNativeCoprocRead", 1, "dkNativeCoprocRead(v)"},
      {"dkNativeCoprocWrite", 2, "dkNativeCoprocWrite(v, v)"},
      {"dkNativeCoprocReadErr", 1, "dkNativeCoprocReadErr(v)"},
      {"dkNativeCoprocWait", 1, "dkNativeCoprocWait(v)"},
      {"dkNativeCoprocSpawnArgv", 1, "dkNativeCoprocSpawnArgv(v)"},
      {"dkNativeCoprocExecArgv", 1, "dkNativeCoprocExecArgv(v)"},
      {"dkNativeCoprocSpawnArgvOpts", 2, "dkNativeCoprocSpawnArgvOpts(v, v)"},
      {"dkNativeCoprocExecArgvOpts", 2, "dkNativeCoprocExecArgvOpts(v, v)"},
      {"dkNativeCoprocClose", 1, "dkNativeCoprocClose(v)"},
      {"dkNativeCoprocKill", 1, "dkNativeCoprocKill(v)"},
      {"dkNativeCoprocReadDeadline", 2, "dkNativeCoprocReadDeadline(v, v)"},
      {"dkNativeCoprocReadAll", 2, "dkNativeCoprocReadAll(v, v)"},
      {"dkNativePipeSafe", 2, "dkNativePipeSafe(v, v)"},
      {"dkNativeNetHost", 1, "dkNativeNetHost(v)"},
      {"dkNativeNetPort", 1, "dkNativeNetPort(v)"},
      {"dkNativeNetFd", 1, "dkNativeNetFd(v)"},
      {"dkNativeNetDupFd", 1, "dkNativeNetDupFd(v)"},
      {"dkNativeNetIsOpen", 1, "dkNativeNetIsOpen(v)"},
      {"dkNativeNetPeerHost", 1, "dkNativeNetPeerHost(v)"},
      {"dkNativeNetReadStatus", 1, "dkNativeNetReadStatus(v)"},
      {"dkNativeNetResolve", 1, "dkNativeNetResolve(v)"},
      {"dkNativeNetClose", 1, "dkNativeNetClose(v)"},
      {"dkNativeNetListen", 2, "dkNativeNetListen(v, v)"},
      {"dkNativeNetUnixListen", 1, "dkNativeNetUnixListen(v)"},
      {"dkNativeNetUnixConnect", 1, "dkNativeNetUnixConnect(v)"},
      {"dkNativeNetUnixPath", 1, "dkNativeNetUnixPath(v)"},
      {"dkNativeNetUnixUnlink", 1, "dkNativeNetUnixUnlink(v)"},
      {"dkNativeNetRouteSet", 4, "dkNativeNetRouteSet(v, v, v, v)"},
      {"dkNativeUdpBind", 3, "dkNativeUdpBind(v, v, v)"},
      {"dkNativeReactorOpen", 1, "dkNativeReactorOpen(v)"},
      {"dkNativeReactorClose", 1, "dkNativeReactorClose(v)"},
      {"dkNativeReactorBackend", 1, "dkNativeReactorBackend(v)"},
      {"dkNativeReactorCtl", 4, "dkNativeReactorCtl(v, v, v, v)"},
      {"dkNativeReactorWait", 2, "dkNativeReactorWait(v, v)"},
      {"dkNativeNetRead", 3, "dkNativeNetRead(v, v, v)"},
      {"dkNativeNetWrite", 3, "dkNativeNetWrite(v, v, v)"},
      {"dkNativeNetConnect", 4, "dkNativeNetConnect(v, v, v, v)"},
      {"dkNativeNetAccept", 2, "dkNativeNetAccept(v, v)"},
      {"dkNativeNetPoll", 2, "dkNativeNetPoll(v, v)"},
      {"dkNativeNetHttpFast", 3, "dkNativeNetHttpFast(v, v, v)"},
      {"awkFindBytesAot", 3, "awkFindBytesAot(v, v, n)"},
      {"awkListPushNum", 2, "awkListPushNum(v, n)"},
      {"dkNativeCoprocSpawn", 1, "dkNativeCoprocSpawn(\"c\")"},
      {"sha256Begin", 0, "sha256Begin()"},
      {"dkNativeCoprocTimedOut", 0, "dkNativeCoprocTimedOut()"},
      {"dkNativeNetLastError", 0, "dkNativeNetLastError()"},
      {"dkNativeNetRouteClear", 0, "dkNativeNetRouteClear()"},
      {"dkNativeUdpOpen", 0, "dkNativeUdpOpen()"},
  };
  return kNames;
}

}  // namespace ombrix
