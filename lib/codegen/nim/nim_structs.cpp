// Scalar replacement of struct locals. A struct variable that a body only
// builds with its constructor and reads or writes field by field never needs
// the heap object: each field lives in a Nim variable typed by the field's
// declared type. The reads and stores keep what the struct module does:
// an int field takes an integer text whole (else the number, saturating), a
// float field holds the number, a str field the text under CONVFMT, any
// other field the value itself; a compound operator or a step computes in
// float64 and converts back, in integers on an int field while the operands
// are integers. A struct with a u64 field is not replaced.
//
// A variable qualifies only where that cannot show: it is local to the body,
// never used whole (printed, passed, compared, frozen, a method's receiver,
// a loop or getline variable), every struct store into it is a statement
// building the same struct from exactly its fields' values, no lambda or
// hatch names it, no final field of it is written, and every field use
// comes after a constructor store in the same or an enclosing block, so no
// read sees a field before the struct exists.
#include "codegen/nim/nim_structs.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "codegen/common/wide_literals.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool isIntFieldType(const std::string& t) {
  static const char* const kNames[] = {"i8",  "i16", "i32", "i64",  "u8",  "u16",
                                       "u32", "u64", "int", "uint", "byte"};
  return std::find(std::begin(kNames), std::end(kNames), t) != std::end(kNames);
}

bool isFloatFieldType(const std::string& t) { return t == "f32" || t == "f64" || t == "float"; }

// A u64 field reads unsigned in the struct module; a Nim int64 field would
// read signed, so such structs stay objects.
bool hasUnsignedIntField(const CodegenCtx& ctx, const std::string& s) {
  auto d = ctx.structDefs.find(s);
  if (d == ctx.structDefs.end()) return false;
  for (const std::string& f : d->second) {
    const std::string& t = structFieldKind(ctx, s, f).typeName;
    if (t == "u64" || t == "uint") return true;
  }
  return false;
}

void push(Lines& out, size_t level, const std::string& text) {
  out.push_back(indentStr(level) + text);
}

struct ScalarWalk {
  const CodegenCtx& ctx;
  std::set<std::string> allLocals;
  std::map<std::string, std::string> cands;
  std::set<std::string> escaping;
  // Variables a constructor store has set on every way to this point.
  std::set<std::string> defined;

  bool local(const std::string& v) const { return allLocals.contains(v); }

  // S(...) of a struct the program defines, with one positional value per
  // field: the struct's name, else empty.
  std::string ctorOf(const Node* n) const {
    if (!n || n->kind() != nkCall || !n->nsPath().empty() || n->callFromMethodSugar()) return "";
    auto it = ctx.structDefs.find(n->callName());
    if (it == ctx.structDefs.end() || n->callArgs().size() != it->second.size()) return "";
    for (const std::string& name : n->callArgNames())
      if (!name.empty()) return "";
    return n->callName();
  }

  void candidate(const std::string& v, const std::string& s) {
    auto [it, fresh] = cands.emplace(v, s);
    if (!fresh && it->second != s) escaping.insert(v);
  }

  bool declares(const std::string& v, const std::string& f) const {
    auto c = cands.find(v);
    if (c == cands.end()) return false;
    auto d = ctx.structDefs.find(c->second);
    return d != ctx.structDefs.end() &&
           std::find(d->second.begin(), d->second.end(), f) != d->second.end();
  }

  bool finalField(const std::string& v, const std::string& f) const {
    auto c = cands.find(v);
    if (c == cands.end()) return false;
    auto fin = ctx.structFinalFields.find(c->second);
    return fin != ctx.structFinalFields.end() && fin->second.contains(f);
  }

  // obj.f of a local variable: its name, else empty.
  static std::string localTarget(const Node* fa) {
    const Node* t = fa->faTarget().get();
    return t && t->kind() == nkVar ? t->varName() : "";
  }

  // A field use of a local: it must name a field of the struct, come after
  // its constructor, and, for a store, be no final field.
  void fieldUse(const Node* fa, bool store) {
    std::string v = localTarget(fa);
    if (v.empty() || !local(v)) return visitChildren(fa);
    if (!defined.contains(v) || !declares(v, fa->faField()) ||
        (store && finalField(v, fa->faField())))
      escaping.insert(v);
  }

  // Every name below a lambda or hatch escapes: their code runs elsewhere.
  void escapeAllBelow(const Node* n) {
    walkPreOrder(const_cast<Node*>(n), [&](Node* m) {
      if (m->kind() == nkVar) escaping.insert(m->varName());
      if (m->kind() == nkLet) escaping.insert(m->declName());
      if (m->kind() == nkForIn) escaping.insert(m->fiVar());
      return true;
    });
  }

  void visitChildren(const Node* n) {
    forEachChild(n, [&](const Node* c) { visit(c); });
  }

  // A constructor store in statement position: let v = S(...) or v = S(...).
  // The arguments run before the struct exists.
  bool ctorStatement(const Node* s, std::string& v) {
    const Node* init = nullptr;
    if (s->kind() == nkLet) {
      v = s->declName();
      init = s->declInit().get();
      std::string st = ctorOf(init);
      if (!local(v) || st.empty() || s->declFrozen() ||
          (s->declType() && s->declType()->name != st))
        return false;
      for (const NodeRef& a : init->callArgs()) visit(a.get());
      candidate(v, st);
      return true;
    }
    if (s->kind() != nkExprStmt || !s->esExpr() || s->esExpr()->kind() != nkAssign) return false;
    const Node* a = s->esExpr().get();
    const Node* t = a->asgnTarget().get();
    if (!t || t->kind() != nkVar || a->asgnOp() != aoAssign || a->asgnDeclType()) return false;
    v = t->varName();
    std::string st = ctorOf(a->asgnValue().get());
    if (!local(v) || st.empty()) return false;
    for (const NodeRef& arg : a->asgnValue()->callArgs()) visit(arg.get());
    candidate(v, st);
    return true;
  }

  void block(const Node* b) {
    std::set<std::string> outer = defined;
    for (const NodeRef& s : b->blkStmts()) {
      std::string v;
      if (s && ctorStatement(s.get(), v))
        defined.insert(v);
      else
        visit(s.get());
    }
    defined = std::move(outer);
  }

  void visit(const Node* n) {
    if (!n) return;
    switch (n->kind()) {
      case nkBlock:
        return block(n);
      case nkLambda:
      case nkHatch:
        return escapeAllBelow(n);
      case nkLet: {
        // A let in statement position was tried as a constructor store.
        if (local(n->declName())) escaping.insert(n->declName());
        return visitChildren(n);
      }
      case nkExprStmt: {
        std::string v;
        if (ctorStatement(n, v)) return;
        return visitChildren(n);
      }
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        if (t && t->kind() == nkFieldAccess && !localTarget(t).empty() && local(localTarget(t))) {
          fieldUse(t, true);
          return visit(n->asgnValue().get());
        }
        if (t && t->kind() == nkVar && local(t->varName())) escaping.insert(t->varName());
        return visitChildren(n);
      }
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr: {
        const Node* t = n->incrTarget().get();
        if (t && t->kind() == nkFieldAccess) return fieldUse(t, true);
        return visitChildren(n);
      }
      case nkFieldAccess:
        return fieldUse(n, false);
      case nkVar:
        escaping.insert(n->varName());
        return;
      case nkForIn:
        escaping.insert(n->fiVar());
        return visitChildren(n);
      case nkGetline:
        if (const Node* t = n->glTarget().get(); t && t->kind() == nkVar)
          escaping.insert(t->varName());
        return visitChildren(n);
      default:
        return visitChildren(n);
    }
  }
};

char kindLetter(const std::string& kind) {
  return kind == "int" ? 'i' : kind == "float" ? 'f' : kind == "string" ? 's' : 'b';
}

}  // namespace

bool isSignedIntFieldType(const std::string& t) {
  return isIntFieldType(t) && t != "u64" && t != "uint";
}

StructFieldRepr structFieldKind(const CodegenCtx& ctx, const std::string& structName,
                                const std::string& field) {
  auto d = ctx.structDefs.find(structName);
  if (d == ctx.structDefs.end()) return {"boxed", ""};
  auto at = std::find(d->second.begin(), d->second.end(), field);
  if (at == d->second.end()) return {"boxed", ""};
  size_t i = size_t(at - d->second.begin());
  std::string t;
  if (auto ts = ctx.structFieldTypes.find(structName);
      ts != ctx.structFieldTypes.end() && i < ts->second.size())
    t = ts->second[i];
  if (isIntFieldType(t)) return {"int", t};
  if (isFloatFieldType(t)) return {"float", t};
  if (t == "str") return {"string", t};
  return {"boxed", t};
}

int64_t fieldOrdinal(const CodegenCtx& ctx, const std::string& field) {
  int64_t ord = -1;
  for (const auto& [name, fields] : ctx.structDefs) {
    auto at = std::find(fields.begin(), fields.end(), field);
    if (at == fields.end()) continue;
    int64_t i = int64_t(at - fields.begin());
    if (ord >= 0 && ord != i) return -1;
    ord = i;
  }
  return ord;
}

std::string uniformFieldType(const CodegenCtx& ctx, const std::string& field) {
  std::string type;
  for (const auto& [name, fields] : ctx.structDefs) {
    auto at = std::find(fields.begin(), fields.end(), field);
    if (at == fields.end()) continue;
    size_t i = size_t(at - fields.begin());
    std::string t;
    if (auto ts = ctx.structFieldTypes.find(name);
        ts != ctx.structFieldTypes.end() && i < ts->second.size())
      t = ts->second[i];
    if (t.empty() || (!type.empty() && t != type)) return "";
    type = t;
  }
  return type;
}

char typedFieldKind(const CodegenCtx& ctx, const std::string& field) {
  if (fieldOrdinal(ctx, field) < 0) return 0;
  std::string t = uniformFieldType(ctx, field);
  if (isIntFieldType(t) || isFloatFieldType(t)) return 'n';
  return t == "str" ? 's' : 0;
}

int fieldIntness(const CodegenCtx& ctx, const std::string& field) {
  return structFieldIntness(ctx.structDefs, field, [&](const std::string& s, size_t i) {
    auto ts = ctx.structFieldTypes.find(s);
    return ts != ctx.structFieldTypes.end() && i < ts->second.size() &&
           isIntFieldType(ts->second[i]);
  });
}

std::string wideInt64Text(const WideLiteral& w) {
  switch (w.kind) {
    case wlInt64Min:
      return "low(int64)";
    case wlInt64:
      return w.digits + "'i64";
    default:
      return "";
  }
}

std::string wideLiteralValue(const Node* n) {
  WideLiteral w = wideIntLiteral(n);
  if (w.kind == wlU64) return "newAwkValueU64(" + w.digits + "'u64)";
  std::string i = wideInt64Text(w);
  return i.empty() ? "" : "newAwkValue(" + i + ")";
}

std::string fieldStoreWideValue(const CodegenCtx& ctx, const Node* n, const std::string& field) {
  std::string w = wideLiteralValue(n);
  if (w.empty()) return "";
  switch (fieldIntness(ctx, field)) {
    case 1:
      return w;
    case 0:
      return "";
    default:
      refuseNode(n,
                 "a wide integer literal stored into a field that is an integer in one struct "
                 "and not in another");
  }
}

TypedFieldGet genTypedFieldGet(const CodegenCtx& ctx, const std::string& obj,
                               const std::string& field) {
  char kind = typedFieldKind(ctx, field);
  if (!kind) return {};
  std::string args =
      "(" + obj + ", " + nimStrLit(field) + ", " + std::to_string(fieldOrdinal(ctx, field)) + ")";
  return {(kind == 'n' ? "getStructFieldFloatV" : "getStructFieldStringV") + args, kind};
}

std::map<std::string, std::string> findScalarStructLocals(const CodegenCtx& ctx, const Node* body,
                                                          const StrList& params) {
  std::map<std::string, std::string> result;
  if (!body || ctx.structDefs.empty()) return result;
  ScalarWalk w{ctx, {}, {}, {}, {}};
  for (const std::string& p : params) w.allLocals.insert(p);
  if (!ctx.curFunc.empty())
    if (const FuncInfo* f = ctx.analysis.functions.find(ctx.curFunc))
      for (const auto& entry : f->locals) w.allLocals.insert(entry.first);
  // Declared names; a name declared twice may be two variables.
  std::map<std::string, int> lets;
  walkPreOrder(const_cast<Node*>(body), [&](Node* n) {
    if (n->kind() == nkLet) ++lets[n->declName()];
    return true;
  });
  for (const auto& [name, count] : lets) {
    if (count > 1 || w.allLocals.contains(name)) w.escaping.insert(name);
    w.allLocals.insert(name);
  }
  // Parameters that receive arguments hold the caller's values; those past
  // the largest argument count of any call are plain locals.
  if (!ctx.curFunc.empty()) {
    size_t n = params.size();
    if (auto it = ctx.fnCallMaxArgs.find(ctx.curFunc); it != ctx.fnCallMaxArgs.end())
      n = std::min(n, size_t(std::max<int64_t>(it->second, 0)));
    for (size_t i = 0; i < n; ++i) w.escaping.insert(params[i]);
  }
  w.visit(body);
  for (const auto& [v, s] : w.cands)
    if (!w.escaping.contains(v) && ctx.structDefs.contains(s) && !hasUnsignedIntField(ctx, s))
      result[v] = s;
  return result;
}

std::string scalarFieldIdent(CodegenCtx& ctx, const std::string& var, const std::string& field) {
  std::string key = "\x1esf" + var + '\x1f' + field;
  if (ctx.curFunc.empty()) return uniqueNimIdent(ctx, "g", key, "v_" + var + "_sf_" + field);
  return uniqueNimIdent(ctx, "f\x1f" + ctx.curFunc, key, "l_" + var + "_sf_" + field);
}

Lines scalarStructDecls(CodegenCtx& ctx, size_t level) {
  Lines out;
  for (const auto& [v, s] : ctx.nonEscapingStructs) {
    auto d = ctx.structDefs.find(s);
    if (d == ctx.structDefs.end()) continue;
    for (const std::string& f : d->second) {
      std::string kind = structFieldKind(ctx, s, f).kind;
      std::string init = kind == "string"  ? ": string = \"\""
                         : kind == "float" ? ": float64 = 0.0"
                         : kind == "int"   ? ": int64 = 0'i64"
                                           : ": AwkValue = ombrixUninit()";
      push(out, level, "var " + scalarFieldIdent(ctx, v, f) + " {.used.}" + init);
    }
  }
  return out;
}

ScalarStructScope::ScalarStructScope(CodegenCtx& ctx, std::map<std::string, std::string> structs)
    : ctx_(ctx), saved_(std::move(ctx.nonEscapingStructs)) {
  ctx_.nonEscapingStructs = std::move(structs);
}

ScalarStructScope::~ScalarStructScope() { ctx_.nonEscapingStructs = std::move(saved_); }

bool isScalarFieldAccess(const CodegenCtx& ctx, const Node* n) {
  if (!n || n->kind() != nkFieldAccess || ctx.nonEscapingStructs.empty()) return false;
  const Node* t = n->faTarget().get();
  return t && t->kind() == nkVar && ctx.nonEscapingStructs.contains(t->varName());
}

ScalarField scalarFieldOf(CodegenCtx& ctx, const Node* n) {
  const std::string& v = n->faTarget()->varName();
  ScalarField f;
  f.ident = scalarFieldIdent(ctx, v, n->faField());
  f.kind = kindLetter(structFieldKind(ctx, ctx.nonEscapingStructs.at(v), n->faField()).kind);
  return f;
}

GenResult genScalarFieldRead(CodegenCtx& ctx, const Node* n) {
  ScalarField f = scalarFieldOf(ctx, n);
  GenResult r;
  // Each read is a call, so it takes the field where the read stands even
  // when a later operand of the same expression stores into it. An int
  // field reads as the struct module's integer value: exact digits.
  switch (f.kind) {
    case 'i':
      r.code = "newAwkValue(" + f.ident + ")";
      break;
    case 'f':
      r.code = "ombrixSlotNum(" + f.ident + ")";
      r.isFloat = true;
      break;
    case 's':
      r.code = "ombrixFieldText(" + f.ident + ")";
      r.isStr = true;
      break;
    default:
      r.code = "awkOwn(" + f.ident + ")";
  }
  return r;
}

std::string scalarFieldStore(const ScalarField& f, const std::string& boxed) {
  switch (f.kind) {
    case 'i':
      return f.ident + " = ombrixSlotInt(" + boxed + ")";
    case 'f':
      return f.ident + " = toNum(" + boxed + ")";
    case 's':
      return f.ident + " = toStr(" + boxed + ")";
    default:
      return f.ident + " = cowShareValue(" + boxed + ")";
  }
}

std::string scalarFieldStoreNum(const ScalarField& f, const std::string& num) {
  switch (f.kind) {
    case 'i':
      return f.ident + " = ombrixClampInt(" + num + ")";
    case 'f':
      return f.ident + " = " + num;
    case 's':
      return f.ident + " = toStr(newAwkValue(" + num + "))";
    default:
      return f.ident + " = newAwkValue(" + num + ")";
  }
}

namespace {

// Each argument into a temporary first, in order, then each field from its
// temporary: an argument may read the fields the store replaces.
void ctorStores(CodegenCtx& ctx, const std::string& var, const Node* call, Lines& out,
                size_t level) {
  const std::string& s = ctx.nonEscapingStructs.at(var);
  const std::vector<std::string>& fields = ctx.structDefs.at(s);
  std::vector<std::pair<ScalarField, std::string>> stores;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Node* arg = call->callArgs()[i].get();
    ScalarField f;
    f.ident = scalarFieldIdent(ctx, var, fields[i]);
    f.kind = kindLetter(structFieldKind(ctx, s, fields[i]).kind);
    std::string t = freshTemp(ctx, "sfv");
    if (f.kind == 'i' && wideLiteralValue(arg).empty() && isWideIntCoerce(arg)) {
      // The conversion the checks put around the argument keeps a wide
      // integer text whole, as a store into the field does.
      push(out, level, "let " + t + " = " + genLitPart(ctx, arg));
      stores.emplace_back(f, scalarFieldStore(f, t));
      continue;
    }
    GenResult r = genExpr(ctx, arg);
    if (std::string w = wideLiteralValue(arg); f.kind == 'i' && !w.empty()) {
      // Its digits, which the literal's double would round.
      push(out, level, "let " + t + " = " + w);
      stores.emplace_back(f, scalarFieldStore(f, t));
    } else if (f.kind == 'i' && !r.isFloat && !r.isBool && arg->kind() == nkCall &&
               arg->callIsBuiltin() && arg->callName() == "i64") {
      // i64() of an integer text or an int64: its digits, whole.
      push(out, level, "let " + t + " = " + toBoxedText(r));
      stores.emplace_back(f, scalarFieldStore(f, t));
    } else if (f.kind == 'f' || f.kind == 'i') {
      push(out, level, "let " + t + " = " + toFloatText(r));
      stores.emplace_back(f, scalarFieldStoreNum(f, t));
    } else if (f.kind == 's' && r.isStr) {
      push(out, level, "let " + t + " = " + r.code);
      stores.emplace_back(f, f.ident + " = " + t);
    } else {
      push(out, level, "let " + t + " = " + toBoxedText(r));
      stores.emplace_back(f, scalarFieldStore(f, t));
    }
  }
  for (const auto& st : stores) push(out, level, st.second);
}

}  // namespace

bool genScalarStructLet(CodegenCtx& ctx, const Node* let, Lines& out, size_t level) {
  auto it = ctx.nonEscapingStructs.find(let->declName());
  if (it == ctx.nonEscapingStructs.end()) return false;
  const Node* init = let->declInit().get();
  if (!init || init->kind() != nkCall || init->callName() != it->second)
    throw CodegenError("a scalar struct let without its constructor (line " +
                       std::to_string(let->line) + "); run with --interp");
  ctorStores(ctx, let->declName(), init, out, level);
  return true;
}

bool genScalarStructStore(CodegenCtx& ctx, const Node* e, Lines& out, size_t level) {
  if (!e || e->kind() != nkAssign || e->asgnOp() != aoAssign) return false;
  const Node* t = e->asgnTarget().get();
  if (!t || t->kind() != nkVar) return false;
  auto it = ctx.nonEscapingStructs.find(t->varName());
  if (it == ctx.nonEscapingStructs.end()) return false;
  const Node* v = e->asgnValue().get();
  if (!v || v->kind() != nkCall || v->callName() != it->second)
    throw CodegenError("a scalar struct store without its constructor (line " +
                       std::to_string(e->line) + "); run with --interp");
  ctorStores(ctx, t->varName(), v, out, level);
  return true;
}

}  // namespace ombrix
