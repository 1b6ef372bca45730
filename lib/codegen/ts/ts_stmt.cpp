// Statements, one line per statement at the emitter's indentation.
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"

namespace ombrix {

namespace {

// Drops one pair of parentheses around a whole expression.
std::string stripParens(const std::string& s) {
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return s;
  int depth = 0;
  bool inStr = false;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (inStr) {
      if (c == '\\')
        i++;
      else if (c == '"')
        inStr = false;
      continue;
    }
    if (c == '"')
      inStr = true;
    else if (c == '(')
      depth++;
    else if (c == ')' && --depth == 0 && i + 1 < s.size())
      return s;
  }
  return s.substr(1, s.size() - 2);
}

}  // namespace

void TsEmitter::body(const Node* n, std::string& out) {
  indent++;
  if (n) {
    if (n->kind() == nkBlock) {
      if (n->blkHasLet()) fail("block-scoped declarations have no TypeScript lowering", n);
      for (const NodeRef& s : n->blkStmts()) stmt(s.get(), out);
    } else {
      stmt(n, out);
    }
  }
  indent--;
}

std::string TsEmitter::outputCall(const Node* target, RedirectKind rk, const Node* at) {
  if (rk == rkNone) return "rt_out";
  if (rk != rkPipe && target && target->kind() == nkString) {
    if (target->strVal() == "/dev/stdout" || target->strVal() == "-") return "rt_out";
    if (target->strVal() == "/dev/stderr") return "rt_err";
  }
  fail("output redirection has no TypeScript lowering", at);
}

void TsEmitter::print(const Node* n, std::string& out) {
  std::string text;
  if (n->kind() == nkPrint) {
    std::string call = outputCall(n->prTarget().get(), n->prRedirect(), n);
    const NodeList& args = n->prArgs();
    if (args.empty()) {
      text = "RT_REC.get0() + RT.ORS";
    } else {
      for (size_t i = 0; i < args.size(); i++) {
        if (i) text += " + RT.OFS + ";
        text += outText(expr(args[i].get()));
      }
      text += " + RT.ORS";
    }
    out += pad() + call + "(" + text + ");\n";
    return;
  }
  std::string call = outputCall(n->pfTarget().get(), n->pfRedirect(), n);
  const NodeList& args = n->pfArgs();
  if (args.empty()) fail("printf without a format", n);
  std::string f = str(expr(args[0].get()));
  std::string rest;
  for (size_t i = 1; i < args.size(); i++) rest += (i > 1 ? ", " : "") + val(expr(args[i].get()));
  out += pad() + call + "(rt_sprintf(" + f + ", [" + rest + "]));\n";
}

void TsEmitter::stmt(const Node* n, std::string& out) {
  if (!n) return;
  const std::string I = pad();
  switch (n->kind()) {
    case nkBlock:
      out += I + "{\n";
      body(n, out);
      out += I + "}\n";
      return;
    case nkExprStmt: {
      TsExpr e = expr(n->esExpr().get());
      out += I + stripParens(e.text) + ";\n";
      return;
    }
    case nkPrint:
    case nkPrintf:
      print(n, out);
      return;
    case nkIf: {
      out += I + "if (" + stripParens(cond(n->ifCond().get())) + ") {\n";
      body(n->ifThen().get(), out);
      const Node* e = n->ifElse().get();
      while (e && e->kind() == nkIf) {
        out += I + "} else if (" + stripParens(cond(e->ifCond().get())) + ") {\n";
        body(e->ifThen().get(), out);
        e = e->ifElse().get();
      }
      if (e) {
        out += I + "} else {\n";
        body(e, out);
      }
      out += I + "}\n";
      return;
    }
    case nkWhile:
      out += I + "while (" + stripParens(cond(n->whCond().get())) + ") {\n";
      body(n->whBody().get(), out);
      out += I + "}\n";
      return;
    case nkDoWhile: {
      out += I + "do {\n";
      body(n->dwBody().get(), out);
      out += I + "} while (" + stripParens(cond(n->dwCond().get())) + ");\n";
      return;
    }
    case nkForC: {
      if (n->fcHasLet()) fail("declarations in a for head have no TypeScript lowering", n);
      std::string init, c = "true", post;
      auto headExpr = [&](const Node* h) {
        if (h->kind() == nkExprStmt) h = h->esExpr().get();
        return stripParens(expr(h).text);
      };
      if (const Node* i = n->fcInit().get()) init = headExpr(i);
      if (const Node* k = n->fcCond().get()) c = stripParens(cond(k));
      if (const Node* p = n->fcPost().get()) post = headExpr(p);
      out += I + "for (" + init + "; " + c + "; " + post + ") {\n";
      body(n->fcBody().get(), out);
      out += I + "}\n";
      return;
    }
    case nkForIn: {
      std::string arr = arrayRef(n->fiArr(), n);
      std::string k = "__k" + std::to_string(++counter);
      out += I + "for (const " + k + " of " + arr + ".keys()) {\n";
      Node var(nkVar);
      var.varName() = n->fiVar();
      indent++;
      out += pad() + stripParens(assign(&var, "rt_strnum(" + k + ")", tyVal, n).text) + ";\n";
      indent--;
      body(n->fiBody().get(), out);
      out += I + "}\n";
      return;
    }
    case nkBreak:
      out += I + "break;\n";
      return;
    case nkContinue:
      out += I + "continue;\n";
      return;
    case nkNext:
      if (inMain)
        out += I + "continue __awk_rec;\n";
      else if (curFn)
        out += I + "throw new __AwkNext();\n";
      else
        fail("next outside the record loop", n);
      return;
    case nkNextfile:
      if (inMain)
        out += I + "break __awk_rec;\n";
      else if (curFn)
        out += I + "throw new __AwkNextFile();\n";
      else
        fail("nextfile outside the record loop", n);
      return;
    case nkExit: {
      std::string code = "undefined";
      if (const Node* c = n->exCode().get()) code = num(expr(c));
      out += I + "throw new __AwkExit(" + stripParens(code) + ");\n";
      return;
    }
    case nkReturn: {
      if (!curFn) fail("return outside a function", n);
      if (const Node* v = n->retVal().get())
        out += I + "return " + stripParens(val(expr(v))) + ";\n";
      else
        out += I + "return undefined;\n";
      return;
    }
    case nkDelete: {
      if (!n->delNsScope().empty()) fail("namespaced arrays have no TypeScript lowering", n);
      std::string arr = arrayRef(n->delArr(), n);
      if (n->delIndices().empty())
        out += I + arr + ".clear();\n";
      else
        out += I + arr + ".delete(" + key(n->delIndices()) + ");\n";
      return;
    }
    default:
      fail(std::string(nodeKindName(n->kind())) + " has no TypeScript lowering", n);
  }
}

}  // namespace ombrix
