// String appends of the Nim back end: pieces without effects are added to
// the variable's or element's text where it lies; an append with a piece
// that has effects is a plain store, which reads the target first.
#include "codegen/nim/nim_append.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

void push(Lines& out, size_t level, const std::string& text) {
  out.push_back(indentStr(level) + text);
}

bool isAppendAssign(const Node* e) {
  return e && e->kind() == nkAssign && e->asgnOp() == aoAssign && !e->asgnDeclType() &&
         e->asgnTarget() && isSelfConcat(e->asgnTarget().get(), e->asgnValue().get());
}

// The variables whose stores carry more than a plain store: the records'
// counters and separators, NF and the arrays of the command line.
bool isSpecialVarName(const std::string& name) { return isNimSpecialVar(name); }

bool isIdentifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// The Nim variable of a scalar held boxed whose store is a plain one (no
// number or bool type, frozen flag, integer or JIT form): an append may
// change it in place. "" for any other target.
std::string plainBoxedIdent(CodegenCtx& ctx, const Node* t) {
  if (!t || t->kind() != nkVar || t->varIsBuiltinScalar() || t->varIsFuncRef()) return "";
  const std::string& name = t->varName();
  if (isSpecialVarName(name) || isArrayName(ctx, name) || ctx.u64Lets.contains(name)) return "";
  if (ctx.fieldJit.jitFloatSlot.contains(name) || !intLetType(ctx, name).empty() ||
      isIntGlobalHere(ctx, name) || ctx.analysis.nativeIntGlobals.contains(name) ||
      ctx.analysis.nativeIntLets.contains(name))
    return "";
  GenResult r = genExpr(ctx, t);
  if (r.isFloat || r.isStr || r.isInt || r.isBool || !isIdentifier(r.code)) return "";
  // A let typed str stores the text of what it is given, and a binding
  // shares only a collection: a concatenation's text is stored as it is, so
  // either takes an append as a plain variable does.
  const std::string store = storeText(ctx, t, "\x01");
  if (store != r.code + " = \x01" && store != r.code + " = cowShareValue(\x01)" &&
      store != r.code + " = newAwkValue(ombrixConv(\x01, awkCONVFMT))")
    return "";
  return r.code;
}

// A global or function variable held boxed (a let is not one).
bool isPlainBoxedVar(CodegenCtx& ctx, const Node* t) {
  if (!t || t->kind() != nkVar) return false;
  if (!ctx.analysis.lexicalLets.empty() && ctx.analysis.lexicalLets.contains(t->varName()))
    return false;
  return !plainBoxedIdent(ctx, t).empty();
}

// A variable held as a native Nim string.
bool isStrLet(CodegenCtx& ctx, const Node* t) {
  return t && t->kind() == nkVar && !isSpecialVarName(t->varName()) && genExpr(ctx, t).isStr;
}

std::string joinedPieces(CodegenCtx& ctx, const NodeList& pieces) {
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text += " & ";
    text += genStrExpr(ctx, pieces[i].get(), "awkCONVFMT");
  }
  return text;
}

// Arithmetic may reach a user's operator implementation when the program
// dispatches operators to traits.
bool arithIsPure(const CodegenCtx& ctx) {
  for (const auto& [name, info] : ctx.analysis.functions)
    if (std::string_view(name).starts_with("__trait_dispatch_")) return false;
  return true;
}

// Whether expr reads the array a: an element of it, or the array whole.
bool mentionsArray(const Node* expr, const std::string& a) {
  if (!expr) return false;
  if (expr->kind() == nkIndex && expr->idxArr() == a) return true;
  if (expr->kind() == nkVar) return expr->varName() == a;
  bool found = false;
  forEachChild(expr, [&](const Node* c) {
    if (!found && mentionsArray(c, a)) found = true;
  });
  return found;
}

// x = x p1 p2 ...: each piece bound in order, then added to x.
void genInPlaceAppend(CodegenCtx& ctx, const std::string& v, const NodeList& pieces, Lines& out,
                      size_t level) {
  if (pieces.size() == 1) {
    push(out, level,
         "ombrixAppendInPlace(" + v + ", " + genStrExpr(ctx, pieces[0].get(), "awkCONVFMT") + ")");
    return;
  }
  push(out, level, "block:");
  std::vector<std::string> temps;
  for (const NodeRef& p : pieces) {
    std::string t = freshTemp(ctx, "apnd");
    push(out, level + 1, "let " + t + " = " + genStrExpr(ctx, p.get(), "awkCONVFMT"));
    temps.push_back(t);
  }
  for (const std::string& t : temps)
    push(out, level + 1, "ombrixAppendInPlace(" + v + ", " + t + ")");
}

}  // namespace

NodeList selfAppendPieces(const Node* target, const Node* value) {
  if (!isSelfConcat(target, value)) return {};
  NodeList pieces;
  for (const Node* n = value; n && n->kind() == nkConcat; n = n->catL().get())
    pieces.push_back(n->catR());
  std::reverse(pieces.begin(), pieces.end());
  return pieces;
}

bool mentionsVarName(const Node* expr, const std::string& name) {
  if (!expr) return false;
  if (expr->kind() == nkVar) return expr->varName() == name;
  bool found = false;
  forEachChild(expr, [&](const Node* c) {
    if (!found && mentionsVarName(c, name)) found = true;
  });
  return found;
}

std::string boxedAppendTarget(CodegenCtx& ctx, const Node* e) {
  if (!e || e->kind() != nkAssign || e->asgnOp() != aoAssign || e->asgnDeclType()) return "";
  const Node* t = e->asgnTarget().get();
  if (!t || t->kind() != nkVar || t->varIsBuiltinScalar()) return "";
  if (isSpecialVarName(t->varName())) return "";
  if (!isSelfConcat(t, e->asgnValue().get())) return "";
  if (isArrayName(ctx, t->varName())) return "";
  return plainBoxedIdent(ctx, t);
}

void genBoxedAppendReown(CodegenCtx& ctx, const Node* e, Lines& out, size_t level) {
  std::string id = boxedAppendTarget(ctx, e);
  std::string text =
      joinedPieces(ctx, selfAppendPieces(e->asgnTarget().get(), e->asgnValue().get()));
  std::string tmp = freshTemp(ctx, "apsfx");
  push(out, level, "let " + tmp + " = " + text);
  push(out, level,
       "if appendNeedsReown(" + id + "): " + id + " = newAwkValue(ombrixConv(" + id +
           ", awkCONVFMT))");
  push(out, level, id + ".appendStr(" + tmp + ")");
}

bool genElemOrStrAppend(CodegenCtx& ctx, const Node* e, Lines& out, size_t level) {
  if (!isAppendAssign(e)) return false;
  const Node* t = e->asgnTarget().get();
  const bool allowArith = arithIsPure(ctx);
  NodeList pieces = concatTail(e->asgnValue().get());
  // An element's pieces are bound before its key is computed and its
  // address taken, as the interpreter runs the pieces before it finds the
  // element: a piece that calls a function (which may store into the
  // element) keeps that order here, where the plain store would read the
  // element first. A piece that reads the array stays a plain store.
  for (const NodeRef& p : pieces)
    if (t->kind() == nkIndex ? mentionsArray(p.get(), t->idxArr())
                             : !isPureExprWithout(p.get(), allowArith, ""))
      return false;
  if (t->kind() == nkVar) {
    const std::string& x = t->varName();
    if (t->varIsBuiltinScalar() || isSpecialVarName(x)) return false;
    if (isStrLet(ctx, t)) {
      for (const NodeRef& p : pieces)
        if (mentionsVarName(p.get(), x)) return false;
      push(out, level, genExpr(ctx, t).code + ".add(" + joinedPieces(ctx, pieces) + ")");
      return true;
    }
    std::string id = plainBoxedIdent(ctx, t);
    if (id.empty()) return false;
    push(out, level, "ombrixAppendStr(" + id + ", " + joinedPieces(ctx, pieces) + ")");
    return true;
  }
  if (t->kind() != nkIndex) return false;
  const std::string& a = t->idxArr();
  // Elements held unboxed (numbers, integers, bytes) or by a JIT unit, and
  // collections held in a scalar, keep their own stores.
  if (a == "ARGV" || a == "ENVIRON" || !isArrayName(ctx, a) || isNumElemArray(ctx, a) ||
      isIntArray(ctx, a) || isU8Array(ctx, a) || ctx.fieldJit.jitArrSlot.contains(a) ||
      holdsCollectionName(ctx, a) || t->idxIndices().empty())
    return false;
  std::string text = joinedPieces(ctx, pieces);
  std::string arr = arrayIdent(ctx, t, a);
  std::string sfx = freshTemp(ctx, "sfx");
  std::string key = freshTemp(ctx, "key");
  push(out, level, "block:");
  push(out, level + 1, "let " + sfx + " = " + text);
  if (t->idxIndices().size() == 1) {
    push(out, level + 1, "let " + key + " = " + genBoxedExpr(ctx, t->idxIndices()[0].get()));
    push(out, level + 1,
         "ombrixAppendStr(arrElemPtrKV(" + arr + ", " + key + ", ombrixConv(" + key +
             ", awkCONVFMT))[], " + sfx + ")");
  } else {
    push(out, level + 1, "let " + key + " = " + genSubscriptKey(ctx, t->idxIndices()));
    push(out, level + 1, "ombrixAppendStr(elemPtr(" + arr + ", " + key + ")[], " + sfx + ")");
  }
  return true;
}

bool genSelfAppendStmt(CodegenCtx& ctx, const Node* e, Lines& out, size_t level) {
  if (!e || e->kind() != nkAssign) return false;
  const Node* t = e->asgnTarget().get();
  if (e->asgnOp() == aoAssign && !e->asgnDeclType() && t && t->kind() == nkVar && e->asgnValue() &&
      e->asgnValue()->kind() == nkConcat && isPlainBoxedVar(ctx, t)) {
    NodeList pieces = selfAppendPieces(t, e->asgnValue().get());
    if (!pieces.empty()) {
      genInPlaceAppend(ctx, plainBoxedIdent(ctx, t), pieces, out, level);
      return true;
    }
  }
  if (!boxedAppendTarget(ctx, e).empty()) {
    genBoxedAppendReown(ctx, e, out, level);
    return true;
  }
  return genElemOrStrAppend(ctx, e, out, level);
}

}  // namespace ombrix
