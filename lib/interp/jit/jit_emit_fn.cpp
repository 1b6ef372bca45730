// Function units: `ombrixJitFn` over a numeric user function. Parameters
// are C locals, globals go through pointers, array parameters through the
// caller's tables with the touch protocol (elements created on demand up
// to the capacity), and a self call is a C call sharing every table. The
// status word unwinds every level at once: room needed, a bad index, the
// depth budget spent, a signal pending, a store an integer array cannot
// hold.
#include <cmath>

#include "codegen/c/c_names.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "interp/jit/jit_emit.hpp"

namespace ombrix {

namespace {

// Holds the lookup lists for lowering one function. emitJitFunctionExtC fills it once, then stmt
// and expr walk the tree with it and return C text, which is assembled only after the whole body
// has been lowered. A construct with no C form here throws CEmitJitUnsupported on the way, so no
// partial unit comes out.
struct JitFnEnv {
  // An array's position here is its row in darrays, iarrays, kinds, lens and the other tables, so
  // the order must match the one the caller built the tables in.
  std::vector<std::string> arrayNames;
  // Parameters in declaration order: entry i is read from args[i] into the local named v plus i.
  std::vector<std::string> names;
  std::vector<std::string> globalNames;
  // Its name is what call compares against to recognise a self call.
  const Node* fn = nullptr;
  bool pollSignals = false;
};

std::string expr(const Node* n, JitFnEnv& env);
std::string stmt(const Node* n, JitFnEnv& env);

// Parameters are searched first, so they shadow globals. With parameters n, m and globals m,
// total, the name m gives v1 and total gives (*globals[1]). Both forms are assignable in C, which
// incr and assign rely on.
std::string scalar(const Node* v, const JitFnEnv& env) {
  long i = jitIndexOf(env.names, v->varName());
  if (i >= 0) return "v" + std::to_string(i);
  long b = jitIndexOf(env.globalNames, v->varName());
  if (b >= 0) return "(*globals[" + std::to_string(b) + "])";
  throw CEmitJitUnsupported("unknown function variable: " + v->varName());
}

// Opens a statement expression and leaves it open: the caller must append the result and the
// closing "; })". It leaves the checked index in _ji, which arrayRead and storeElem use by name. A
// return inside it leaves ombrixJitFn itself; an index of 2.5 truncates to 2, differs, and returns
// with status 2.
std::string guard(const std::string& index, size_t a) {
  std::string A = std::to_string(a);
  // The tests must come before the cast, because converting a NaN or an out-of-range double to
  // long long is undefined in C.
  return "({ double _jk = " + index +
         "; if (!ombrix_jit_finite(_jk) || _jk < 0.0 || _jk > 2000000000.0 || _jk != "
         "ombrix_jit_trunc(_jk)) { *status "
         "= 2; return 0.0; } long long _ji = (long long)_jk; if (ombrix_jit_touch(" +
         A +
         ", _ji, iarrays, kinds, lens, caps, needs, grows, presence)) { *status = 1; return 0.0; "
         "} ";
}

// Valid only after the text from guard, which declares _ji and has already touched the element.
// Both arms give a double, so callers need not know which table holds the array.
std::string arrayRead(size_t a) {
  std::string A = std::to_string(a);
  return "(kinds[" + A + "] ? (double)iarrays[" + A + "][_ji] : darrays[" + A + "][_ji])";
}

// An integer array takes only integral values within ±2^53; anything else
// gives the call up instead of a truncating (or undefined) conversion.
std::string storeElem(size_t a, const char* value) {
  std::string A = std::to_string(a), V = value;
  // The value text is pasted several times, so callers pass the name of a local and not an
  // expression. A NaN fails the equality and so takes the status 5 exit. Presence is kept for the
  // double arrays only: 2 marks a stored element, where the touch helper leaves 1 for one that was
  // merely reached.
  return "if (kinds[" + A + "]) { if (!(" + V + " == ombrix_jit_trunc(" + V + ") && " + V +
         " < 9007199254740992.0 && " + V +
         " > -9007199254740992.0)) { *status = 5; return 0.0; } iarrays[" + A +
         "][_ji] = " + "(ombrix_int64_t)" + V + "; } else darrays[" + A + "][_ji] = " + V +
         "; if (!kinds[" + A + "]) presence[" + A + "][_ji] = 2; ";
}

// Checks shared by element reads and writes, returning the array's row in the tables. Only
// arrayNames is searched, so an array outside that list is refused even if its name is a known
// global.
size_t elemSlot(const Node* t, const JitFnEnv& env, const char* notParam) {
  if (t->idxIndices().size() != 1) throw CEmitJitUnsupported("multi-dimensional JIT array");
  long a = jitIndexOf(env.arrayNames, t->idxArr());
  if (a < 0) throw CEmitJitUnsupported(std::string(notParam) + t->idxArr());
  if (jitHasEffect(t->idxIndices()[0].get()))
    throw CEmitJitUnsupported("side effect in an array subscript");
  return size_t(a);
}

std::string indexExpr(const Node* n, JitFnEnv& env) {
  size_t a = elemSlot(n, env, "array is not a function parameter: ");
  return guard(expr(n->idxIndices()[0].get(), env), a) + arrayRead(a) + "; })";
}

std::string binary(const Node* n, JitFnEnv& env) {
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  std::string L = expr(l, env), R = expr(r, env);
  // C does not fix the order in which the operands of an operator such as + are evaluated, so the
  // last argument reports whether either side has an effect.
  return jitBinaryText(n->binOp(), L, R, jitHasEffect(l) || jitHasEffect(r));
}

std::string incr(const Node* n, JitFnEnv& env) {
  const Node* t = n->incrTarget().get();
  if (!t) throw CEmitJitUnsupported("nil increment target");
  const bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
  const bool pre = n->kind() == nkPreIncr || n->kind() == nkPreDecr;
  if (t->kind() == nkVar) {
    std::string S = scalar(t, env);
    switch (n->kind()) {
      case nkPreIncr:
        return "(++" + S + ")";
      case nkPreDecr:
        return "(--" + S + ")";
      case nkPostIncr:
        return "(" + S + "++)";
      default:
        return "(" + S + "--)";
    }
  }
  if (t->kind() != nkIndex) throw CEmitJitUnsupported("unsupported increment target");
  size_t a = elemSlot(t, env, "array target is not a parameter");
  std::string I = expr(t->idxIndices()[0].get(), env);
  // The old value is read before the store and both are kept, so one text serves all four forms.
  // If the element holds 4, a post-increment stores 5 and yields 4, while a pre-increment stores 5
  // and yields 5.
  return guard(I, a) + "double _jold = " + arrayRead(a) + "; double _jnew = _jold + " +
         (up ? "1.0" : "-1.0") + "; " + storeElem(a, "_jnew") + (pre ? "_jnew" : "_jold") + "; })";
}

const char* compoundSym(AssignOp op) {
  switch (op) {
    case aoAdd:
      return " + ";
    case aoSub:
      return " - ";
    case aoMul:
      return " * ";
    default:
      return " / ";
  }
}

std::string assign(const Node* n, JitFnEnv& env) {
  const AssignOp op = n->asgnOp();
  const Node* v = n->asgnValue().get();
  if (n->asgnDeclType()) throw CEmitJitUnsupported("typed assignment");
  // The compound text names the target and the value in one C expression, where C would not say
  // whether the target is read before or after an effect in the value.
  if (op != aoAssign && jitHasEffect(v))
    throw CEmitJitUnsupported("side effect in a compound assignment's value");
  std::string Q = expr(v, env);
  const Node* t = n->asgnTarget().get();
  if (!t) throw CEmitJitUnsupported("nil assignment target");
  if (t->kind() == nkVar) {
    std::string S = scalar(t, env);
    switch (op) {
      case aoAssign:
        // Without the temporary, a value such as v0++ assigned to v0 would change v0 twice in one
        // unsequenced expression, which is undefined in C.
        if (jitHasEffect(v)) return "({ double _jq = " + Q + "; " + S + " = _jq; })";
        return "(" + S + " = " + Q + ")";
      case aoAdd:
        return "(" + S + " += " + Q + ")";
      case aoSub:
        return "(" + S + " -= " + Q + ")";
      case aoMul:
        return "(" + S + " *= " + Q + ")";
      case aoDiv:
        return "(" + S + " /= " + Q + ")";
      case aoMod:
        return "(" + S + " = ombrix_jit_mod(" + S + ", " + Q + "))";
      default:
        return "(" + S + " = pow(" + S + ", " + Q + "))";
    }
  }
  if (t->kind() != nkIndex) throw CEmitJitUnsupported("unsupported assignment target");
  size_t a = elemSlot(t, env, "array target is not a parameter");
  // The guard text comes first, so an effect in the value, a self call included, would run after
  // the subscript was taken and the element touched.
  if (jitHasEffect(v)) throw CEmitJitUnsupported("side effect in an element's assigned value");
  std::string I = expr(t->idxIndices()[0].get(), env);
  std::string V;
  // The compound forms read the element through _ji, so V makes sense only behind the guard text
  // added below.
  if (op == aoAssign)
    V = Q;
  else if (op == aoMod)
    V = "ombrix_jit_mod(" + arrayRead(a) + ", " + Q + ")";
  else if (op == aoPow)
    V = "pow(" + arrayRead(a) + ", " + Q + ")";
  else
    V = "(" + arrayRead(a) + compoundSym(op) + Q + ")";
  return guard(I, a) + "double _jv = " + V + "; " + storeElem(a, "_jv") + "_jv; })";
}

bool isAllowedBuiltin(const std::string& n) {
  return n == "sin" || n == "cos" || n == "atan2" || n == "exp" || n == "log" || n == "sqrt" ||
         n == "int";
}

std::string call(const Node* n, JitFnEnv& env) {
  if (!n->callArgNames().empty()) throw CEmitJitUnsupported("named function-JIT call");
  const NodeList& args = n->callArgs();
  const bool self = !n->callIsBuiltin() && n->callName() == env.fn->fnName();
  std::vector<std::string> texts;
  for (const NodeRef& a : args) {
    // The callee reaches arrays through the shared tables, so the 0.0 only holds the argument's
    // place and keeps later scalars aligned: f(a, n) passes {0.0, n}, and n still arrives as v1.
    if (self && a && a->kind() == nkVar && jitIndexOf(env.arrayNames, a->varName()) >= 0)
      texts.push_back("0.0");
    else
      texts.push_back(expr(a.get(), env));
  }
  if (self) {
    // Arguments are taken in order into the literal's elements, which C
    // initialises in order only when they have no effects; bind them first.
    std::string pre, list;
    for (size_t i = 0; i < texts.size(); ++i) {
      std::string t = "_ja" + std::to_string(i);
      pre += "double " + t + " = " + texts[i] + "; ";
      list += (i ? ", " : "") + t;
    }
    // An empty initialiser list is not portable C. The count passed is still 0, so the callee does
    // not read this element.
    if (texts.empty()) list = "0.0";
    // Polling at the call lets a recursion that contains no loop notice a pending signal.
    std::string poll =
        env.pollSignals ? "if (ombrix_sig_has_pending()) { *status = 4; return 0.0; } " : "";
    // status[1] is the current depth and status[2] the limit: with a limit of 2 and a depth
    // starting at 0, the third nested call takes status 3. After the call *status is tested before
    // _jr is used, because a callee that gave up returns a 0.0 that is no result; repeating this
    // at each level is what unwinds the recursion.
    return "({ " + pre + poll +
           "if (++status[1] > status[2]) { *status = 3; return 0.0; } double _jr = "
           "ombrixJitFn((double[]){" +
           list + "}, " + std::to_string(texts.size()) +
           ", darrays, iarrays, presence, kinds, lens, caps, needs, grows, globals, nglobals, "
           "status); --status[1]; if (*status) return 0.0; _jr; })";
  }
  if (!n->callIsBuiltin() || !isAllowedBuiltin(n->callName()))
    throw CEmitJitUnsupported("non-self user call: " + n->callName());
  const std::string& name = n->callName();
  if (name == "atan2") {
    if (texts.size() != 2) throw CEmitJitUnsupported("bad builtin arity");
    // C may evaluate function arguments in either order, so locals fix them left to right once one
    // has an effect.
    if (jitHasEffect(args[0].get()) || jitHasEffect(args[1].get()))
      return "({ double _jl = " + texts[0] + "; double _jq = " + texts[1] + "; atan2(_jl, _jq); })";
    return "atan2(" + texts[0] + ", " + texts[1] + ")";
  }
  if (texts.size() != 1) throw CEmitJitUnsupported("bad builtin arity");
  if (name == "int") return "ombrix_jit_int(" + texts[0] + ")";
  return name + "(" + texts[0] + ")";
}

std::string expr(const Node* n, JitFnEnv& env) {
  if (!n) throw CEmitJitUnsupported("nil function expression");
  switch (n->kind()) {
    case nkNumber:
      return cDoubleLit(n->numVal());
    case nkVar:
      // This test must come before scalar: names holds all the parameters, so an array parameter
      // would otherwise resolve to its placeholder local.
      if (jitIndexOf(env.arrayNames, n->varName()) >= 0)
        throw CEmitJitUnsupported("array used as scalar");
      return scalar(n, env);
    case nkIndex:
      return indexExpr(n, env);
    case nkBinary:
      return binary(n, env);
    case nkUnary:
      return jitUnaryText(n->unOp(), expr(n->unOperand().get(), env));
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return incr(n, env);
    case nkAssign:
      return assign(n, env);
    case nkTernary: {
      std::string C = expr(n->ternCond().get(), env);
      std::string T = expr(n->ternThen().get(), env);
      return jitTernaryText(C, T, expr(n->ternElse().get(), env));
    }
    case nkCall:
      return call(n, env);
    default:
      throw CEmitJitUnsupported("non-numeric function expression: " + jitKindName(n));
  }
}

std::string forClause(const Node* n, JitFnEnv& env) {
  if (!n) return "";
  if (n->kind() == nkBlock) {
    const NodeList& s = n->blkStmts();
    if (s.empty()) return "";
    if (s.size() == 1 && s[0] && s[0]->kind() == nkExprStmt) return expr(s[0]->esExpr().get(), env);
    // A block of several statements has no expression form, so expr reaches its default case and
    // throws.
    return expr(n, env);
  }
  if (n->kind() == nkExprStmt) return expr(n->esExpr().get(), env);
  return expr(n, env);
}

// Callers put this at the head of a loop body, where a continue statement cannot skip it.
std::string pollText(const JitFnEnv& env) {
  return env.pollSignals ? "{ if (ombrix_sig_has_pending()) { *status = 4; return 0.0; } }\n" : "";
}

std::string stmt(const Node* n, JitFnEnv& env) {
  if (!n) return "";
  switch (n->kind()) {
    case nkBlock: {
      if (n->blkArena()) throw CEmitJitUnsupported("unsupported function statement: arena block");
      std::string s = "{\n";
      for (const NodeRef& st : n->blkStmts()) s += stmt(st.get(), env);
      return s + "}\n";
    }
    case nkExprStmt:
      return expr(n->esExpr().get(), env) + ";\n";
    case nkIf: {
      std::string s =
          "if (" + expr(n->ifCond().get(), env) + " != 0.0) " + stmt(n->ifThen().get(), env);
      if (n->ifElse()) s += " else " + stmt(n->ifElse().get(), env);
      return s;
    }
    case nkWhile: {
      std::string c = expr(n->whCond().get(), env);
      return "while (" + c + " != 0.0) {\n" + pollText(env) + stmt(n->whBody().get(), env) + "}\n";
    }
    case nkDoWhile: {
      std::string b = stmt(n->dwBody().get(), env);
      return "do {\n" + pollText(env) + b + "} while (" + expr(n->dwCond().get(), env) +
             " != 0.0);\n";
    }
    case nkForC: {
      if (n->fcHasLet()) throw CEmitJitUnsupported("unsupported function statement: let for-loop");
      std::string init = forClause(n->fcInit().get(), env);
      // A missing condition stays empty, which C takes as true. A present one is compared with
      // 0.0, so a NaN counts as true as well.
      std::string cond = n->fcCond() ? expr(n->fcCond().get(), env) + " != 0.0" : "";
      std::string post = forClause(n->fcPost().get(), env);
      return "for (" + init + "; " + cond + "; " + post + ") {\n" + pollText(env) +
             stmt(n->fcBody().get(), env) + "}\n";
    }
    case nkBreak:
      return "break;\n";
    case nkContinue:
      return "continue;\n";
    case nkReturn:
      // A bare return gives the uninitialised value, which no double is.
      if (!n->retVal()) throw CEmitJitUnsupported("return without a value");
      return "return " + expr(n->retVal().get(), env) + ";\n";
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
      return expr(n, env) + ";\n";
    default:
      throw CEmitJitUnsupported("unsupported function statement: " + jitKindName(n));
  }
}

// Whether every path through the statement ends in a return with a value:
// a function that can run off its end returns the uninitialised value.
bool alwaysReturns(const Node* n) {
  if (!n) return false;
  switch (n->kind()) {
    case nkReturn:
      return true;
    case nkBlock:
      // Only the last statement counts, so the answer errs towards false: a block holding a return
      // followed by an assignment is refused although it does return.
      return !n->blkStmts().empty() && alwaysReturns(n->blkStmts().back().get());
    case nkIf:
      return n->ifElse() && alwaysReturns(n->ifThen().get()) && alwaysReturns(n->ifElse().get());
    // Loops land here too, even one that could only be left by a return.
    default:
      return false;
  }
}

}  // namespace

// Checks the function's shape, lowers the body, then joins prelude, helpers, prototype and
// definition in that order. The lowering may throw at any depth, and the caller then gets no text
// at all.
std::string emitJitFunctionExtC(const Node* fn, const AnalysisResult&,
                                const std::vector<std::string>& arrayNames,
                                const std::vector<std::string>& globalNames,
                                const std::string& prelude, bool pollSignals) {
  if (!fn || fn->kind() != nkFunctionDef) throw CEmitJitUnsupported("expected function definition");
  JitFnEnv env;
  env.arrayNames = arrayNames;
  env.globalNames = globalNames;
  env.names.assign(fn->fnParams().begin(), fn->fnParams().end());
  env.fn = fn;
  env.pollSignals = pollSignals;
  if (!alwaysReturns(fn->fnBody().get()))
    throw CEmitJitUnsupported("function may end without a return");
  // Lowered before anything is assembled, because jitModHelperFor is given the finished body text.
  std::string body = stmt(fn->fnBody().get(), env);
  std::string s = prelude;
  s += jitModHelperFor(body);
  s += "typedef long long ombrix_int64_t;\n";
  // The touch helper returns 1 when the index is past the capacity, keeping the largest demand:
  // capacity 10 and index 14 leave needs at 15. Within capacity it lengthens the array: length 5
  // and index 7 clear slots 5 to 7 (the value for integer arrays, the presence mark for double
  // ones), set the length to 8 and add one to grows.
  s += "static int ombrix_jit_touch(int a,long long i,ombrix_int64_t** iarrays,int* kinds,int* "
       "lens,int* caps,int* needs,int* grows,unsigned char** presence){\n"
       "if(i<0||i>2000000000LL)return 2; if(i>=caps[a]){if(i+1>needs[a])needs[a]=(int)(i+1);return "
       "1;} if(i>=lens[a]){int "
       "j;for(j=lens[a];j<=i;++j){if(kinds[a])iarrays[a][j]=0;else "
       "presence[a][j]=0;}lens[a]=(int)(i+1);++grows[a];} "
       "if(!kinds[a]&&presence[a][i]==0)presence[a][i]=1;return 0;}\n";
  s += "double "
       "ombrixJitFn(double*,int,double**,ombrix_int64_t**,unsigned "
       "char**,int*,int*,int*,int*,int*,double**,int,int*);\n";
  s += "double ombrixJitFn(double* args,int nargs,double** darrays,ombrix_int64_t** "
       "iarrays,unsigned char** presence,int* kinds,int* lens,int* caps,int* needs,int* "
       "grows,double** globals,int nglobals,int* status){(void)nglobals;\n";
  // Parameters the call left out start at 0.0: with two parameters and nargs 1, v1 is 0.0. The
  // loop also declares a local for each array parameter, which keeps numbering equal to position.
  for (size_t i = 0; i < env.names.size(); ++i) {
    std::string I = std::to_string(i);
    s += "double v" + I + "=(" + I + "<nargs)?args[" + I + "]:0.0;\n";
  }
  s += body;
  // Not reached, since alwaysReturns has accepted the body; it gives the C function a plain end.
  s += "return 0.0;\n}\n";
  return s;
}

}  // namespace ombrix
