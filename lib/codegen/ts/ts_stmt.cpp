// Statements, one line per statement at the emitter's indentation.
#include <algorithm>

#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_names.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "frontend/checks/strict_typing.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

namespace {

// Calls f(i, c) for each byte of s outside its string literals, until f
// answers false; answers whether the walk reached the end.
template <class F>
bool eachOutsideStrings(const std::string& s, F f) {
  bool inStr = false;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (inStr) {
      if (c == '\\')
        i++;
      else if (c == '"')
        inStr = false;
    } else if (c == '"') {
      inStr = true;
    } else if (!f(i, c)) {
      return false;
    }
  }
  return true;
}

// Drops one pair of parentheses around a whole expression.
std::string stripOuterParens(const std::string& s) {
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return s;
  int depth = 0;
  bool whole = eachOutsideStrings(s, [&](size_t i, char c) {
    if (c == '(') depth++;
    return !(c == ')' && --depth == 0 && i + 1 < s.size());
  });
  return whole ? s.substr(1, s.size() - 2) : s;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Whether a block-scoped name may be its own TypeScript name: the front
// end's let names can, and a name that could meet one of the emitter's own
// (a parameter's l_, a function's f_, a temporary's __, the prelude's, a
// global's with its "_") cannot.
bool ownLocalName(const std::string& name) {
  const std::string plain = tsIdentOf(name);
  if (plain != name) return false;
  if (startsWith(plain, "__ombrix_")) return true;
  return !clashesWithPrelude(plain) && !startsWith(plain, "l_") && !startsWith(plain, "f_") &&
         !startsWith(plain, "v_") && !startsWith(plain, "RT") && plain.back() != '_';
}

// A declaration's value without the parentheses around the whole, unless
// it is a comma expression, which a declaration would split.
std::string declValueText(const std::string& v) {
  std::string s = stripOuterParens(v);
  if (s.size() == v.size()) return v;
  int depth = 0;
  bool noTopComma = eachOutsideStrings(s, [&](size_t, char c) {
    if (c == '(' || c == '[' || c == '{')
      depth++;
    else if (c == ')' || c == ']' || c == '}')
      depth--;
    return !(c == ',' && depth == 0);
  });
  return noTopComma ? s : v;
}

}  // namespace

void TsEmitter::emitTsBody(const Node* n, std::string& out, bool hoist) {
  // A declaration standing as the whole body outlives the statement, as
  // the interpreter keeps it: it becomes an assignment to a name declared
  // before the statement.
  NodeRef hoisted;
  if (hoist && n && (n->kind() == nkLet || n->kind() == nkLocal)) {
    hoisted = hoistDeclBody(n);
    n = hoisted.get();
  }
  indent++;
  scopes.emplace_back();
  if (n) {
    // A generated shape is recognised as one statement.
    const bool shape = n->kind() == nkBlock && startsDesugaredShape(n) &&
                       (switchBlock(n, out) || emitTsCollectionLoop(n, out));
    if (shape) {
      // Written whole.
    } else if (n->kind() == nkBlock || !hoist) {
      // A list of its own, and so is a lambda's body: what the statements'
      // bodies hoist stays inside it.
      const size_t savedScopes = listScopes;
      const int savedIndent = listIndent;
      std::string savedPre = std::move(pendingPre);
      pendingPre.clear();
      listScopes = scopes.size();
      listIndent = indent;
      if (n->kind() == nkBlock) {
        const NodeList& list = n->blkStmts();
        ListFactsScope facts{*this, list};
        for (size_t i = 0; i < list.size(); i++) emitTsListStmt(list, i, out);
        restStmts = nullptr;
      } else {
        const size_t start = out.size();
        emitTsStmt(n, out);
        out.insert(start, pendingPre);
      }
      listScopes = savedScopes;
      listIndent = savedIndent;
      pendingPre = std::move(savedPre);
    } else {
      emitTsStmt(n, out);
    }
  }
  scopes.pop_back();
  indent--;
  if (hoisted) bodyDeclStores.erase(hoisted.get());
}

// One statement of a list, with the declarations its bodies hoisted written
// in front of it.
void TsEmitter::emitTsListStmt(const NodeList& list, size_t i, std::string& out) {
  restStmts = &list;
  restFrom = i + 1;
  const size_t start = out.size();
  emitTsStmt(list[i].get(), out);
  if (!pendingPre.empty()) {
    out.insert(start, pendingPre);
    pendingPre.clear();
  }
}

// Declares a body's declaration in the enclosing list's scope (its text
// goes to pendingPre) and returns the body that stays: the assignment of
// its value, or nothing without one.
NodeRef TsEmitter::hoistDeclBody(const Node* decl) {
  // Such a name reads as unset until its body runs, and an unset value has
  // no place among the bigints that int and i64 names hold.
  const TypeExpr* type = decl->declType().get();
  if (type && type->params.empty() && (type->name == "int" || type->name == "i64"))
    tsErr("a declared " + type->name + " that is a whole body has no TypeScript lowering", decl);
  NodeRef bare =
      newDeclaration(decl->kind(), decl->declName(), nullptr, decl->line, decl->col,
                     decl->declType(), decl->declZeroDefaulted(), decl->declFrozen(), false);
  bare->declTypeMode() = decl->declTypeMode();
  bare->typeModeExplicit = decl->typeModeExplicit;
  // The scopes of the bodies in between are set aside while the name is
  // declared, so that it belongs to the list's own.
  // Outside any list (listScopes 0) the name stays in the innermost scope.
  const size_t keep = listScopes == 0 ? scopes.size() : std::min(listScopes, scopes.size());
  std::vector<std::map<std::string, TsLocal>> inner(std::make_move_iterator(scopes.begin() + keep),
                                                    std::make_move_iterator(scopes.end()));
  scopes.resize(keep);
  const int savedIndent = indent;
  indent = listIndent;
  hoistingDecl = true;
  pendingPre += emitTsDecl(bare.get());
  hoistingDecl = false;
  indent = savedIndent;
  for (auto& s : inner) scopes.push_back(std::move(s));
  if (!decl->declInit()) return nullptr;
  // The body stores the value as the declaration computes it (a typed one
  // converts it), and a frozen one freezes what it binds each time.
  NodeRef store =
      newDeclaration(decl->kind(), decl->declName(), decl->declInit(), decl->line, decl->col,
                     decl->declType(), decl->declZeroDefaulted(), decl->declFrozen(), false);
  store->declTypeMode() = decl->declTypeMode();
  store->typeModeExplicit = decl->typeModeExplicit;
  bodyDeclStores.insert(store.get());
  return store;
}

// let, local and final: a TypeScript `let` of a fresh name, so that a
// declaration never takes a global's or an outer binding's name. The
// initialiser is written before the name enters the scope, so it sees the
// outer binding.
std::string TsEmitter::emitTsDecl(const Node* n) {
  const std::string& name = n->declName();
  // What the enclosing list tells: whether a later statement writes the
  // name, and whether an earlier one mentions it. Only the statement the
  // list is writing has one; a declaration nested in it (a lambda's) has none.
  bool restKnown = false, writtenLater = true, seen = false;
  bool laterKeepNum = false, laterKeepStr = false;
  if (n == forHeadDecl && forHeadRest) {
    restKnown = true;
    LaterStores later = laterStores(*forHeadRest, name);
    writtenLater = later.any;
    laterKeepNum = later.keepsNum;
    laterKeepStr = later.keepsStr;
  } else if (restStmts && restFrom >= 1 && restFrom <= restStmts->size() &&
             (*restStmts)[restFrom - 1].get() == n) {
    restKnown = true;
    const ListFacts& facts = factsOf(*restStmts);
    auto since = [&](const std::unordered_map<std::string, size_t>& last) {
      auto w = last.find(name);
      return w != last.end() && w->second >= restFrom;
    };
    writtenLater = since(facts.lastWrite);
    laterKeepNum = !since(facts.lastNotNum);
    laterKeepStr = !since(facts.lastNotStr);
    auto m = facts.firstMention.find(name);
    seen = m != facts.firstMention.end() && m->second + 1 < restFrom;
  }
  const bool forHead = n == forHeadDecl;
  forHeadDecl = nullptr;
  restStmts = nullptr;
  const TypeExpr* type = n->declType().get();
  std::string tyName = type && type->name != "any" && !isUncheckedType(type) ? type->name : "";
  // These start at their value's number, with no wrap or range; later
  // stores keep what they store (getline and a for-in key the text). A
  // byte is a u8.
  // A u64 holds the unsigned integer of its value, digits past a double's
  // kept, as a value.
  const bool startsAsNumber = tyName == "u64" || tyName == "uint";
  bool typedColl = type && isCollectionType(tyName) && !type->params.empty();
  if (type && !type->params.empty() && !isUncheckedType(type) && !typedColl)
    tsErr("declarations of type " + tyName + " have no TypeScript lowering", n);
  if (structs.count(tyName) && !n->declInit())
    tsErr("a struct declaration without a value has no TypeScript lowering", n);
  // A frozen bytes declaration freezes its value's storage.
  bool frozenBytes = n->declFrozen() && tyName == "bytes";
  const Node* init = n->declInit().get();
  // An untyped declaration without a value holds an array where the
  // program uses it as one (the pre-pass's facts).
  bool array = !init && tyName.empty() &&
               arrays.count((curFn ? fnKey(curFn) : std::string("@main")) + "\t" + name);
  // A let taken from a call that has inout parameters gets the call's
  // values by destructuring: the result into the let, the parameters'
  // final values into the variables the call named.
  if (n->kind() == nkLet && init && !type && !n->declFrozen() && !forHead && !hoistingDecl &&
      !bodyDeclStores.contains(n) && !seen && !mentionsVar(init, name) &&
      !innermostScope(*this).count(name) && ownLocalName(name) && !frozenGlobals.count(name) &&
      !(curFn && paramFrozen(fnKey(curFn), name))) {
    const std::string id = tsIdentOf(name);
    if (std::string s = inoutDeclInit(init, id, "AwkVal"); !s.empty()) {
      declareVar(*this, name, tyVal, nullptr, false, "");
      return tsIndent() + "let " + id + ": AwkVal;\n" + tsIndent() + s + "\n";
    }
  }
  std::string value;
  TsTy initTy = tyVal;
  if (array)
    value = "new RtAwkArray()";
  else if (init) {
    // Integer arithmetic given to a float is the double it computes, with
    // no overflow, as the interpreter computes it.
    const bool toFloat = tyName == "f64" || tyName == "f32" || tyName == "float";
    TsExpr e;
    if (toFloat) {
      DoubleCtxScope ctx(doubleCtx, 1);
      e = emitTsExpr(init);
    } else {
      e = exactInt(init, emitTsExpr(init));
    }
    if (std::string u = startsAsNumber ? u64LiteralText(init) : ""; !u.empty()) e = {u, tyVal};
    initTy = e.ty;
    if (e.ty == tyVal) e.text = shared(init, e);
    // A slice keeps its view of the bytes; anything else is a fresh copy.
    TypeMode mode = n->declTypeMode();
    // Under types=warn or coerce an int declaration wraps its own value
    // past the 64-bit range (warn reports it first); later stores trap.
    const bool wrapInt = mode == TypeMode::coerce || mode == TypeMode::warn;
    value =
        tyName == "bytes" && init->kind() == nkSlice ? tsToVal(e) : coerce(tyName, e, n, wrapInt);
    if (frozenBytes) value = "rt_bytes_frozen_value(" + value + ")";
    // A literal past int64 wraps under warn or coerce, as it is warned of.
    if ((tyName == "int" || tyName == "i64") &&
        (mode == TypeMode::coerce || mode == TypeMode::warn))
      if (std::optional<int64_t> w = wrappedI64Literal(init))
        value = bigintLiteral(std::to_string(*w));
    if (std::string checked = checkedNumber(n, e); !checked.empty())
      value = checked;
    else if (narrowRange(tyName) && (mode == TypeMode::coerce || mode == TypeMode::warn))
      // Under types=warn or coerce a narrow integer declaration wraps its
      // own value; later stores trap.
      value = e.ty == tyBig ? "rt_coerce_num_v(" + tsQuote(tyName) + ", " + e.text + ")"
                            : "rt_coerce_num(" + tsQuote(tyName) + ", " + tsToNum(e) + ")";
    if (typedColl) value = typedCollection(value, type, n->declTypeMode(), n);
  } else if (isCollectionType(tyName))
    value = "undefined";
  else
    value = tyName == "str" || tyName == "bytes" ? coerce(tyName, {"\"\"", tyStr}, n)
            : tyName.empty()                     ? "undefined"
                                                 : coerce(tyName, {"0", tyNum}, n);
  // A hoisted body declaration holds nothing until its body runs, as the
  // interpreter's unset name does.
  if (hoistingDecl) value = "undefined";
  // Its body binds the name declared before the statement afresh, past the
  // flag an earlier run set.
  if (bodyDeclStores.contains(n)) {
    const TsLocal* l = scoped(name);
    if (!l) tsErr("a whole-body declaration lost its name", n);
    std::string store = tsIndent() + l->id + " = " + value + ";\n";
    if (l->freezable)
      store += tsIndent() + l->id + "_frozen = " +
               (n->declFrozen() ? "rt_freeze(" + l->id + ")" : std::string("false")) + ";\n";
    return store;
  }
  const std::string declared = startsAsNumber ? "" : tyName;
  const bool freezable = (frozenGlobals.count(name) || n->declFrozen() ||
                          (curFn && paramFrozen(fnKey(curFn), name))) &&
                         !array;
  // An untyped declaration whose value is written as a number (a truth
  // value as its 1 or 0) or a string is one while every later store of its
  // list is sure to keep that kind. The others stay values: where a store
  // may hand over another kind (a reference or inout argument, getline, a
  // for-in key, a select's binding, a field's strnum, a 64-bit integer)
  // the conversion a typed name makes would change what it holds; so
  // would one used as an array, frozen, declared ahead of its body, or
  // reached without its list (nothing tells what stores follow).
  // Collections, structs, function values and bytes are values here
  // already (the runtime's boxes), so a type of their own would tell
  // nothing more.
  TsTy literalTy = tyVal;
  if (!type && init && restKnown && !hoistingDecl && !freezable && !startsAsNumber &&
      !arrays.count((curFn ? fnKey(curFn) : std::string("@main")) + "\t" + name) &&
      (((initTy == tyNum || initTy == tyBool) && laterKeepNum) ||
       (initTy == tyStr && laterKeepStr))) {
    // A truth value's text is its 1 or 0 already (tsToVal).
    literalTy = initTy == tyStr ? tyStr : tyNum;
  }
  const TsTy ty = array                ? tyArr
                  : literalTy != tyVal ? literalTy
                  : declared.empty()   ? tyVal
                                       : tyOfTypeName(*this, declared);
  // A declared integer is a bigint, a narrow width a number: each store
  // converts to it. A str or a float is a string or a number while nothing
  // stores into it again: an inout or reference argument keeps what the
  // callee gives it, and sub's text stays text in a float. A bool is the
  // integer of its truth but later stores keep the 64-bit integer, and a
  // u64 keeps what it is given, so those stay values; so does one declared
  // before its body runs, unset until then.
  std::string typeText = array ? "RtAwkArray" : "AwkVal";
  if (literalTy != tyVal) typeText = tsTyName(literalTy);
  if (!hoistingDecl && !typedColl) {
    const bool floating = declared == "f64" || declared == "float" || declared == "f32";
    if (declared == "int" || declared == "i64")
      typeText = "bigint";
    else if (narrowRange(declared) || (floating && !writtenLater))
      typeText = "number";
    else if (declared == "str" && !writtenLater)
      typeText = "string";
  }
  // The TypeScript name is the program's own unless the initialiser reads
  // the outer binding of that name, an earlier statement of the list named
  // it (which the declaration would hide there), or the scope has it
  // already. A name that might meet one of the emitter's own (a
  // parameter's l_, a function's f_, a temporary's __, the prelude's) and
  // one declared ahead of its body always take a numbered one of their own.
  const bool ownName = ownLocalName(name);
  std::string id;
  if (!ownName || hoistingDecl)
    id = declareLocal(*this, name, ty, n->declType());
  else
    id = declareVar(*this, name, ty, n->declType(), mentionsVar(init, name) || seen, "");
  // A frozen declaration freezes its value, or its slot when the value is
  // no collection or struct.
  TsLocal& local = innermostScope(*this)[name];
  local.type = declared;
  local.array = array;
  local.freezable = freezable;
  std::string flag;
  if (freezable)
    flag = tsIndent() + "let " + id + "_frozen: boolean = " +
           (n->declFrozen() && !hoistingDecl ? "rt_freeze(" + id + ")" : std::string("false")) +
           ";\n";
  // A let nothing later in its list writes again is a constant.
  const bool isConst =
      n->kind() == nkLet && restKnown && !writtenLater && !freezable && !hoistingDecl;
  return tsIndent() + (isConst ? "const " : "let ") + id + ": " + typeText + " = " +
         declValueText(value) + ";\n" + flag;
}

void TsEmitter::forEachStore(
    const Node* root,
    const std::function<void(const std::string&, std::optional<TsTy>)>& fn) const {
  if (!root) return;
  forEachVarWrite(*this, root, WriteTys::wtSure, fn);
  // A parameter bound to the caller's variable stores into it from the
  // callee, and a select's guard into the name it binds.
  walkPreOrder(root, [&](const Node* c) {
    if (c->kind() == nkSelect)
      for (const SelectGuard& g : c->selGuards()) fn(g.sgBind, std::nullopt);
    if (c->kind() != nkCall || c->callIsBuiltin()) return true;
    const Node* def = calleeDef(c->callName(), c);
    if (!def) return true;
    ArgBinding b = bindNamedArgs(c->callArgNames(), c->callArgs().size(), def->fnParams());
    if (!b.error.empty()) return true;
    for (size_t p = 0; p < b.slots.size(); p++)
      if (b.slots[p] >= 0 && !refMaker(fnKey(def), p).empty()) {
        const Node* a = c->callArgs()[size_t(b.slots[p])].get();
        if (a && a->kind() == nkVar) fn(a->varName(), std::nullopt);
      }
    return true;
  });
}

TsEmitter::LaterStores TsEmitter::laterStores(const NodeList& stmts,
                                              const std::string& name) const {
  LaterStores later;
  for (const NodeRef& s : stmts)
    forEachStore(s.get(), [&](const std::string& v, std::optional<TsTy> t) {
      if (v != name) return;
      later.any = true;
      later.keepsNum = later.keepsNum && t == tyNum;
      later.keepsStr = later.keepsStr && t == tyStr;
    });
  return later;
}

// One pass over the list: each statement's stores move the name's last
// write forward, its first mention stays where it was first seen.
const TsEmitter::ListFacts& TsEmitter::factsOf(const NodeList& list) {
  auto [at, added] = listFacts.try_emplace(&list);
  ListFacts& f = at->second;
  if (!added) return f;
  for (size_t i = 0; i < list.size(); i++) {
    const Node* s = list[i].get();
    if (!s) continue;
    forEachStore(s, [&](const std::string& v, std::optional<TsTy> t) {
      f.lastWrite[v] = i;
      if (t != tyNum) f.lastNotNum[v] = i;
      if (t != tyStr) f.lastNotStr[v] = i;
    });
    walkPreOrder(s, [&](const Node* c) {
      if (c->kind() == nkVar) f.firstMention.try_emplace(c->varName(), i);
      return true;
    });
  }
  return f;
}

std::string TsEmitter::inoutDeclInit(const Node* init, const std::string& id,
                                     const std::string& typeText) {
  if (init->kind() != nkCall || init->callIsBuiltin() || !fnNames.count(init->callName()) ||
      !init->nsPath().empty() || buildsStruct(init) || externs.count(init->callName()) ||
      syncCode || (init->callFromMethodSugar() && !actors.empty()))
    return "";
  const Node* def = calleeDef(init->callName(), init);
  if (!def) return "";
  const std::string key = fnKey(def);
  auto sig = infos.find(key);
  if (sig == infos.end() || sig->second.inout.empty() || inoutOf(key).empty()) return "";
  for (const std::string& a : init->callArgNames())
    if (!a.empty()) return "";
  // The result as the call hands it back: a converted one takes the
  // general form.
  if (!callIntType(init).empty()) return "";
  if (!id.empty() && (sig->second.retVoid ? "undefined" : sig->second.retTs) != typeText) return "";
  const NodeList& args = init->callArgs();
  const StrList& params = def->fnParams();
  std::string targets;
  for (size_t k = 0; k < sig->second.inout.size(); k++) {
    const size_t p = sig->second.inout[k];
    std::string target;
    if (p < args.size()) {
      const Node* a = args[p].get();
      if (a->kind() != nkVar || a->varIsFuncRef() || tsSpecialVar(a->varName()) ||
          isSpecialVar(a->varName()) || isArrayName(a->varName()) || p >= params.size() ||
          arrays.count(key + "\t" + params[p]) || !refMaker(key, p).empty())
        return "";
      // Only a plain store of the value: a declared type's conversion, a
      // freeze check or a reference takes the general form.
      std::string store = assignText(a, "__rv", tyVal, init).text;
      if (!startsWith(store, "(") || store.size() < 9 ||
          store.substr(store.size() - 8) != " = __rv)")
        return "";
      target = store.substr(1, store.size() - 9);
      if (target.find_first_not_of(
              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$.") !=
          std::string::npos)
        return "";
      if (p >= sig->second.paramTs.size() ||
          declTsType(resolveVar(*this, a->varName())) != sig->second.paramTs[p])
        return "";
    }
    targets += (k ? ", " : "") + target;
  }
  UserCallParts parts = buildUserCallArgs(init, def);
  if (!parts.pre.empty()) tsErr("an inout call's arguments were bound out of order", init);
  return "[" + id + ", " + targets + "] = " + parts.call + ";";
}

// A declared number under a type mode written in the source, warn or fail,
// checks the value it is given where it runs, as the interpreter does: the
// warning or the type error where the type changes it. A number literal was
// checked when the program was read; an integer type fits integer
// arithmetic as any store does. "" where no check applies.
std::string TsEmitter::checkedNumber(const Node* decl, const TsExpr& e) const {
  TypeMode mode = decl->declTypeMode();
  const TypeExpr* type = decl->declType().get();
  const Node* init = decl->declInit().get();
  if (!decl->typeModeExplicit || (mode != TypeMode::warn && mode != TypeMode::fail) || !type ||
      !type->params.empty() || !init || numericLiteralValue(init).found)
    return "";
  const std::string& t = type->name;
  const bool wide = t == "int" || t == "i64";
  const bool integer = wide || t == "u64" || t == "uint" || narrowRange(t);
  if (integer && !intTypeOf(init).empty()) return "";
  std::string where =
      " at line " + std::to_string(decl->line) + ", column " + std::to_string(decl->col);
  const std::string warn = mode == TypeMode::warn ? "true" : "false";
  // A value that may be a collection or a struct, which has no number, is
  // reported as a loss before its number is judged.
  std::string num = e.ty == tyVal ? "rt_num_checked(" + tsToVal(e) + ", " + tsQuote(t) + ", " +
                                        warn + ", " + tsQuote(where) + ")"
                                  : tsToNum(e);
  if (!integer && t != "f32") return e.ty == tyVal && isNumericType(type) ? num : "";
  if (t == "u64" || t == "uint")
    return "rt_coerce_u64_let_checked(" + tsQuote(t) + ", " + tsToVal(e) + ", " +
           (mode == TypeMode::warn ? "true" : "false") + ", " + tsQuote(where) + ")";
  // A value's integer text past 2^53 fits whole, as its digits.
  if (wide && e.ty == tyVal)
    return "rt_let_checked_i64(" + tsQuote(t) + ", " + tsToVal(e) + ", " + warn + ", " +
           tsQuote(where) + ")";
  return std::string(wide ? "rt_coerce_checked_i64(" : "rt_coerce_checked(") + tsQuote(t) + ", " +
         num + ", " + warn + ", " + tsQuote(where) + ")";
}

// A collection bound by a declaration with element (and key) types: the
// variable's own copy, tagged, whose stores convert to those types as the
// declaration's type mode says.
std::string TsEmitter::typedCollection(const std::string& value, const TypeExpr* type,
                                       TypeMode mode, const Node* at) const {
  const auto& ps = type->params;
  bool dict = type->name == "Dict";
  if (ps.size() != (dict ? 2u : 1u))
    tsErr("the type " + type->name + " with these parameters has no TypeScript lowering", at);
  // A parameter that has parameters of its own converts nothing.
  auto word = [](const TypeExprRef& t) { return t && t->params.empty() ? t->name : std::string(); };
  std::string elem = word(ps.back());
  std::string keyType = dict ? word(ps.front()) : "";
  static const char* const kModes[] = {"coerce", "warn", "fail", "strict"};
  return "rt_typed_coll(" + stripOuterParens(value) + ", " + tsQuote(elem) + ", " +
         tsQuote(keyType) + ", " + tsQuote(kModes[int(mode)]) + ")";
}

// The call that writes a print's text: "rt_out(" for standard output, else
// the redirect with its mode and target, each a prefix that takes the text
// and a closing parenthesis. The target is lowered before the text.
std::string TsEmitter::emitTsOutput(const Node* target, RedirectKind rk, const Node* at) {
  if (rk == rkNone) return "rt_out(";
  if (rk != rkPipe && target && target->kind() == nkString) {
    // "-" is an ordinary file name for output, as in the interpreter.
    if (target->strVal() == "/dev/stdout") return "rt_out(";
    if (target->strVal() == "/dev/stderr") return "rt_err(";
  }
  // The web host has no files and no commands: a target known here to name
  // one is refused, one computed at run time is written to where it names
  // standard output or error, and any other stops the run there.
  if (host == "web" && (rk == rkPipe || !target || target->kind() == nkString))
    tsErr("output redirection has no lowering on the web host", at);
  const char* mode = rk == rkPipe ? "\"|\"" : rk == rkAppend ? "\">>\"" : "\">\"";
  if (rk == rkPipe && deniedHere(capProc))
    return "rt_capability_denied(\"proc\", " + tsToStr(emitTsExpr(target)) + ", ";
  return std::string("rt_write_to(") + mode + ", " + tsToStr(emitTsExpr(target)) + ", ";
}

std::string TsEmitter::formatArg(const Node* a) {
  TsExpr e = emitTsExpr(a);
  if (e.exact && !e.bigText.empty()) return e.bigText;
  bool literal = a->kind() == nkNumber ||
                 (a->kind() == nkUnary && (a->unOp() == uoNeg || a->unOp() == uoPos) &&
                  a->unOperand()->kind() == nkNumber);
  // In dorrik integer literals combine exactly too.
  if (!e.intText.empty() && e.ty != tyBig &&
      ((literal && e.ty == tyVal) || ((dialect == dlDorrik || e.exact) && !literal)))
    return bigintLiteral(e.intText);
  return tsToVal(e);
}

void TsEmitter::emitTsPrint(const Node* n, std::string& out) {
  std::string text;
  std::string call = emitTsOutput(n->prTarget().get(), n->prRedirect(), n);
  const NodeList& args = n->prArgs();
  if (args.empty()) {
    text = "RT_REC.get0() + RT.ORS";
  } else if (args.size() == 1 && args[0]->kind() == nkField &&
             args[0]->fldExpr()->kind() == nkNumber && args[0]->fldExpr()->numVal() == 0) {
    // `print $0` alone writes the record as it stands, whatever type a store gave it.
    text = "RT_REC.get0() + RT.ORS";
  } else if (std::all_of(args.begin(), args.end(),
                         [](const NodeRef& a) { return isPureExprWithout(a.get(), true, ""); })) {
    for (size_t i = 0; i < args.size(); i++) {
      if (i) text += " + RT.OFS + ";
      text += tsOutStr(emitTsExpr(args[i].get()));
    }
    text += " + RT.ORS";
  } else {
    // An item may call code that sets OFS or OFMT: every item is evaluated
    // first, then joined and its numbers formatted under the values in force
    // after the last one, as awk does.
    std::string params, body, values;
    for (size_t i = 0; i < args.size(); i++) {
      TsExpr e = emitTsExpr(args[i].get());
      std::string p = "__p" + std::to_string(i);
      std::string ty = "string", value, shown = p;
      std::string shownNow = tsOutStr(e);
      if (shownNow.find("RT.OFMT") == std::string::npos &&
          shownNow.find("rt_ostr(") == std::string::npos) {
        value = shownNow;
      } else if (e.ty == tyNum) {
        ty = "number", value = e.text, shown = "rt_num_text(" + p + ", RT.OFMT)";
      } else {
        ty = "AwkVal", shown = "rt_ostr(" + p + ")";
        value = "rt_print_item(" + (e.ty == tyBig ? e.unset : e.text) + ")";
      }
      params += (i ? ", " : "") + p + ": " + ty;
      values += (i ? ", " : "") + value;
      body += (i ? " + RT.OFS + " : "") + shown;
    }
    text = "((" + params + "): string => " + body + " + RT.ORS)(" + values + ")";
  }
  emitTsWrite(n->prTarget().get(), call, text, out);
}

// The line is made before the target is evaluated, as the interpreter
// does: a target with an effect is written after the line is bound.
void TsEmitter::emitTsWrite(const Node* target, const std::string& call, const std::string& text,
                            std::string& out) {
  if (!target || isPureExprWithout(target, true, "")) {
    out += tsIndent() + call + text + ");\n";
    return;
  }
  std::string t = freshTsTemp();
  out += tsIndent() + "{ " + t + " = " + text + "; " + call + t + "); }\n";
}

void TsEmitter::emitTsPrintf(const Node* n, std::string& out) {
  std::string call = emitTsOutput(n->pfTarget().get(), n->pfRedirect(), n);
  const NodeList& args = n->pfArgs();
  if (args.empty()) tsErr("printf without a format", n);
  emitTsWrite(n->pfTarget().get(), call, sprintfCall(args), out);
}

std::string TsEmitter::sprintfCall(const NodeList& args) {
  std::string s = "rt_sprintf(" + tsToStr(emitTsExpr(args[0].get()));
  for (size_t i = 1; i < args.size(); i++) s += ", " + formatArg(args[i].get());
  return s + ")";
}

// static: a module-level variable that keeps its value across calls. Its
// initialiser runs once, when the declaration is first reached (not at
// module load, where what it reads may not exist yet).
std::string TsEmitter::emitTsStatic(const Node* n) {
  const std::string& name = n->declName();
  const TypeExpr* type = n->declType().get();
  std::string tyName = type && !isUncheckedType(type) ? type->name : "";
  if (type && !type->params.empty() && !isUncheckedType(type))
    tsErr("declarations of type " + tyName + " have no TypeScript lowering", n);
  std::string id =
      "__static_" + (curFn ? tsFnName(curFn) : std::string("main")) + "_" + tsSafeIdent(name);
  for (const std::string& h : hoisted)
    if (h.rfind("\x01let " + id + ":", 0) == 0) id += "_" + std::to_string(++counter);
  const Node* init = n->declInit().get();
  std::string value = init              ? coerce(tyName, emitTsExpr(init), n)
                      : tyName == "str" ? "\"\""
                      : tyName.empty()  ? "undefined"
                                        : coerce(tyName, {"0", tyNum}, n);
  hoisted.push_back("\x01let " + id + ": AwkVal = undefined;");
  hoisted.push_back("\x01let " + id + "_set: boolean = false;");
  innermostScope(*this)[name] = TsLocal{id, tyName, false};
  return tsIndent() + "if (!" + id + "_set) {\n" + tsIndent() + "  " + id + "_set = true;\n" +
         tsIndent() + "  " + id + " = " + stripOuterParens(value) + ";\n" + tsIndent() + "}\n";
}

// One line that stores text (of type ty) into the variable name.
std::string TsEmitter::emitTsAssignFrom(const std::string& name, const std::string& text, TsTy ty,
                                        const Node* at) {
  Node var(nkVar);
  var.varName() = name;
  var.line = at->line;
  return tsIndent() + stripOuterParens(assignText(&var, text, ty, at).text) + ";\n";
}

namespace {

// `name = value` as a statement: the name, else "".
std::string plainAssignTo(const Node* s) {
  if (!s || s->kind() != nkExprStmt || !s->esExpr()) return "";
  const Node* a = s->esExpr().get();
  if (a->kind() != nkAssign || a->asgnOp() != aoAssign || !a->asgnTarget() ||
      a->asgnTarget()->kind() != nkVar || a->asgnDeclType())
    return "";
  return a->asgnTarget()->varName();
}

}  // namespace

// The front end writes `for k, v in c` as a counting loop over c's length
// and keys; it becomes one for-of over the pairs the prelude computes the
// same way.
bool TsEmitter::emitTsCollectionLoop(const Node* n, std::string& out) {
  const NodeList& st = n->blkStmts();
  size_t i = 0;
  while (i < st.size() && st[i]->kind() == nkLocal && startsWith(st[i]->declName(), "__ombrix_"))
    i++;
  if (st.size() != i + 6) return false;
  static const char* kRoles[] = {"__ombrix_for_coll_", "__ombrix_for_len_", "__ombrix_for_keys_",
                                 "__ombrix_for_isdict_", "__ombrix_for_vals_"};
  for (size_t r = 0; r < 5; r++)
    if (!startsWith(plainAssignTo(st[i + r].get()), kRoles[r])) return false;
  const Node* loop = st[i + 5].get();
  if (loop->kind() != nkForC || !loop->desugared || !loop->fcBody() ||
      loop->fcBody()->kind() != nkBlock)
    return false;
  const NodeList& body = loop->fcBody()->blkStmts();
  if (body.size() < 2 || body[0]->kind() != nkIf || !body[0]->desugared) return false;
  std::string keyVar = plainAssignTo(body[0]->ifThen().get());
  std::string valueVar = plainAssignTo(body[1].get());
  if (keyVar.empty() || valueVar.empty()) return false;
  const Node* coll = st[i]->esExpr()->asgnValue().get();
  std::string c = stripOuterParens(tsToVal(emitTsExpr(coll)));
  const std::string I = tsIndent();
  std::string k = "__k" + std::to_string(++counter);
  std::string v = "__v" + std::to_string(++counter);
  out += I + "for (const [" + k + ", " + v + "] of rt_pairs(" + c + ")) {\n";
  indent++;
  scopes.emplace_back();
  if (!startsWith(keyVar, "__ombrix_for_elem_")) out += emitTsAssignFrom(keyVar, k, tyVal, loop);
  out += emitTsAssignFrom(valueVar, v, tyVal, loop);
  ListFactsScope facts{*this, body};
  for (size_t b = 2; b < body.size(); b++) {
    restStmts = &body;
    restFrom = b + 1;
    emitTsStmt(body[b].get(), out);
  }
  restStmts = nullptr;
  scopes.pop_back();
  indent--;
  out += I + "}\n";
  return true;
}

// select: the guards are polled in their order, each channel evaluated
// anew, and the first ready one runs (a send's value is evaluated only
// then); with none ready the default runs, else the statement waits for a
// turn and polls again. The guards' bodies stand after the polling loop, so
// a break or continue in them belongs to the enclosing loop.
void TsEmitter::emitTsSelect(const Node* n, std::string& out) {
  requireAsync("select", n);
  const std::string I = tsIndent();
  std::string id = std::to_string(++counter);
  std::string which = "__sel" + id, got = "__selv" + id, loop = "__selloop" + id;
  const std::vector<SelectGuard>& guards = n->selGuards();
  const SelectGuard* fallback = nullptr;
  for (const SelectGuard& g : guards)
    if (g.sgKind == sgkDefault) fallback = &g;
  out += I + "{\n";
  out += I + "  let " + which + ": number = -1;\n";
  out += I + "  let " + got + ": AwkVal = undefined;\n";
  out += I + "  " + loop + ": for (;;) {\n";
  std::string polled;
  indent += 2;
  for (size_t i = 0; i < guards.size(); i++) {
    const SelectGuard& g = guards[i];
    if (g.sgKind == sgkDefault) continue;
    std::string h = "__selh" + id + "_" + std::to_string(i);
    std::string chan = tsToVal(emitTsExpr(g.sgChan.get()));
    out += I + "    const " + h + ": AwkVal = " + stripOuterParens(chan) + ";\n";
    std::string pick = which + " = " + std::to_string(i) + "; break " + loop + ";";
    if (g.sgKind == sgkRecv) {
      polled += (polled.empty() ? "" : ", ") + h;
      out += I + "    if (rt_can_recv(" + h + ")) { " + got + " = " +
             awaited("rt_recv(" + h + ")", true) + "; " + pick + " }\n";
    } else {
      std::string v = tsToVal(emitTsExpr(g.sgValue.get()));
      out +=
          I + "    if (rt_can_send(" + h + ")) { rt_send(" + h + ", " + v + "); " + pick + " }\n";
    }
  }
  indent -= 2;
  if (fallback)
    out += I + "    " + which + " = -1;\n" + I + "    break " + loop + ";\n";
  else
    out += I + "    if (!" + awaited("rt_select_wait([" + polled + "])") + ") { " + which +
           " = -2; break " + loop + "; }\n";
  out += I + "  }\n";
  bool first = true;
  indent++;
  for (size_t i = 0; i < guards.size(); i++) {
    const SelectGuard& g = guards[i];
    if (g.sgKind == sgkDefault && &g != fallback) continue;
    std::string test = which + " === " + (g.sgKind == sgkDefault ? "-1" : std::to_string(i));
    out += I + (first ? "  if (" : "  } else if (") + test + ") {\n";
    first = false;
    if (g.sgKind == sgkRecv && !g.sgBind.empty()) {
      Node var(nkVar);
      var.varName() = g.sgBind;
      var.line = g.sgLine;
      out += I + "    " + stripOuterParens(assignText(&var, got, tyVal, n).text) + ";\n";
    }
    emitTsBody(g.sgBlock.get(), out);
  }
  indent--;
  if (!first) out += I + "  }\n";
  out += I + "}\n";
}

// return f(args) in f: the arguments are evaluated as a call evaluates
// them, then bound to the parameters (those left out unset), and the body
// starts again.
std::string TsEmitter::tailCall(const Node* call) {
  const std::string I = tsIndent();
  BoundArgs b = bindCallArgs(call, curFn);
  std::string out = I + "{\n";
  if (!b.pre.empty()) out += I + "  " + b.pre.substr(0, b.pre.size() - 2) + ";\n";
  std::string binds;
  const StrList& ps = curFn->fnParams();
  for (size_t i = 0; i < ps.size(); i++) {
    // One left out is unset, or zero when it is numeric; a Dict, List or
    // Set one as at the function's entry.
    std::string nt = numParamType(curFn, i);
    bool coll = nt.empty() && refMaker(fnKey(curFn), i).empty() &&
                !arrays.count(fnKey(curFn) + "\t" + ps[i]) &&
                leftOutColls.bindsEmptyDict(curFn, i, analysis);
    std::string v = b.slots[i] >= 0 ? b.params[i]
                    : coll          ? "rt_dict([])"
                    : nt.empty()    ? "undefined"
                                    : tsZeroValue(nt == "bigint" ? tyBig : tyNum, nt);
    bool literal = v == "undefined" || v == "0n" ||
                   v.find_first_not_of("0123456789.") == std::string::npos ||
                   (v.size() >= 2 && v.front() == '"' && v.find('"', 1) == v.size() - 1);
    if (!literal) {
      std::string t = freshTsTemp();
      out += I + "  " + t + " = " + stripOuterParens(v) + ";\n";
      v = t;
    }
    binds += I + "  l_" + tsSafeIdent(ps[i]) + " = " + v + ";\n";
  }
  return out + binds + I + "  continue __tail;\n" + I + "}\n";
}

void TsEmitter::emitTsStmt(const Node* n, std::string& out) {
  if (!n) return;
  const std::string I = tsIndent();
  switch (n->kind()) {
    case nkBlock:
      emitTsBlock(n, out);
      return;
    case nkExprStmt:
      if (n->esExpr() && n->esExpr()->kind() == nkStructDef) return;
      if (stmtTailLoop && !lambdaDepth && isSelfCallStmt(curFn, n)) {
        out += tailCall(n->esExpr().get());
        return;
      }
      emitTsExprStmt(n->esExpr().get(), out);
      return;
    case nkPrint:
      emitTsPrint(n, out);
      return;
    case nkPrintf:
      emitTsPrintf(n, out);
      return;
    case nkIf:
      emitTsIf(n, out);
      return;
    case nkWhile:
      out += I + "while (" + stripOuterParens(cond(n->whCond().get())) + ") {\n";
      emitTsBody(n->whBody().get(), out);
      out += I + "}\n";
      return;
    case nkDoWhile: {
      out += I + "do {\n";
      emitTsBody(n->dwBody().get(), out);
      out += I + "} while (" + stripOuterParens(cond(n->dwCond().get())) + ");\n";
      return;
    }
    case nkLet:
    case nkLocal:
      out += emitTsDecl(n);
      return;
    // export marks a name; a declaration it carries runs where it stands.
    case nkExport:
      if (n->exInit()) emitTsStmt(n->exInit().get(), out);
      return;
    case nkStatic:
      out += emitTsStatic(n);
      return;
    case nkForC:
      emitTsForC(n, out);
      return;
    case nkForIn:
      emitTsForIn(n, out);
      return;
    case nkSelect:
      emitTsSelect(n, out);
      return;
    case nkStructDef:
      // Declares only; the constructors of top-level structs are known.
      return;
    case nkAssert:
    case nkBreak:
    case nkContinue:
    case nkNext:
    case nkNextfile:
    case nkExit:
    case nkReturn:
    case nkFreeze:
      emitTsControlStmt(n, out);
      return;
    case nkDelete:
      emitTsDelete(n, out);
      return;
    default:
      tsErr(std::string(nodeKindName(n->kind())) + " has no TypeScript lowering", n);
  }
}

void TsEmitter::emitTsBlock(const Node* n, std::string& out) {
  if (switchBlock(n, out) || emitTsCollectionLoop(n, out)) return;
  const std::string I = tsIndent();
  out += I + "{\n";
  emitTsBody(n, out);
  out += I + "}\n";
}

void TsEmitter::emitTsExprStmt(const Node* e, std::string& out) {
  const std::string I = tsIndent();
  out += I + stripOuterParens(emitTsExpr(e).text) + ";\n";
}

void TsEmitter::emitTsIf(const Node* n, std::string& out) {
  const std::string I = tsIndent();
  out += I + "if (" + stripOuterParens(cond(n->ifCond().get())) + ") {\n";
  emitTsBody(n->ifThen().get(), out);
  const Node* e = n->ifElse().get();
  while (e && e->kind() == nkIf) {
    out += I + "} else if (" + stripOuterParens(cond(e->ifCond().get())) + ") {\n";
    emitTsBody(e->ifThen().get(), out);
    e = e->ifElse().get();
  }
  if (e) {
    out += I + "} else {\n";
    emitTsBody(e, out);
  }
  out += I + "}\n";
}

void TsEmitter::emitTsForC(const Node* n, std::string& out) {
  const std::string I = tsIndent();
  // A declaring head's names live in the loop alone.
  scopes.emplace_back();
  std::string init, c = "true", post;
  auto headExpr = [&](const Node* h) {
    if (h->kind() == nkExprStmt) h = h->esExpr().get();
    return stripOuterParens(emitTsExpr(h).text);
  };
  const Node* i = n->fcInit().get();
  if (i && (i->kind() == nkLet || i->kind() == nkLocal)) {
    restStmts = nullptr;
    NodeList rest;
    for (const NodeRef& part : {n->fcCond(), n->fcPost(), n->fcBody()})
      if (part) rest.push_back(part);
    forHeadDecl = i;
    forHeadRest = &rest;
    // A declaration may come as several `let` lines (a frozen one adds its
    // flag); the head takes them as one `let` with several declarators.
    std::string d = emitTsDecl(i);
    forHeadRest = nullptr;
    size_t at = 0;
    while (at < d.size()) {
      size_t end = d.find('\n', at);
      if (end == std::string::npos) end = d.size();
      std::string line = d.substr(at, end - at);
      at = end + 1;
      size_t b = line.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      line = line.substr(b);
      if (!line.empty() && line.back() == ';') line.pop_back();
      if (init.empty())
        init = line;
      else if (line.starts_with("let "))
        init += ", " + line.substr(4);
      else
        tsErr("a for header declaration takes no statement", i);
    }
  } else if (i) {
    init = headExpr(i);
  }
  if (const Node* k = n->fcCond().get()) c = stripOuterParens(cond(k));
  if (const Node* p = n->fcPost().get()) post = headExpr(p);
  out += I + "for (" + init + "; " + c + "; " + post + ") {\n";
  emitTsBody(n->fcBody().get(), out);
  out += I + "}\n";
  scopes.pop_back();
}

void TsEmitter::emitTsForIn(const Node* n, std::string& out) {
  const std::string I = tsIndent();
  bool coll = holdsCollection(n->fiArr());
  std::string arr = coll ? collRead(n->fiArr(), n) : arrayRef(n->fiArr(), n);
  std::string k = "__k" + std::to_string(++counter);
  out +=
      I + "for (const " + k + " of " + (coll ? "rt_ckeys(" + arr + ")" : arr + ".keys()") + ") {\n";
  indent++;
  // An int or i64 let or global takes the key as the interpreter reads
  // it (rt_i64_key); an integer parameter and a narrow let or global
  // read it exactly and fit it to their type, failing past its range.
  // An array's key is a string, as the interpreter stores it.
  std::string key = k;
  TsTy keyTy = coll ? tyVal : tyStr;
  const std::string& name = n->fiVar();
  const bool param = isLocal(name) && !scoped(name);
  const std::string narrow = narrowVarType(name);
  if (holdsInt64(name) && !param) {
    key = "rt_i64_key(" + key + ")";
    keyTy = tyBig;
  } else if (param && !intParamType(name).empty()) {
    key = intFit(key, paramTypeName(name), n);
    keyTy = tyBig;
  } else if (!narrow.empty()) {
    key = "Number(" + intFit(key, narrow, n) + ")";
    keyTy = tyNum;
  }
  Node var(nkVar);
  var.varName() = name;
  var.line = n->line;
  out += tsIndent() + stripOuterParens(assignReadText(&var, key, keyTy, n).text) + ";\n";
  indent--;
  emitTsBody(n->fiBody().get(), out);
  out += I + "}\n";
}

// The statements that end or leave what runs: break, continue, next,
// nextfile, exit, return, and assert and freeze.
void TsEmitter::emitTsControlStmt(const Node* n, std::string& out) {
  const std::string I = tsIndent();
  switch (n->kind()) {
    case nkAssert: {
      // A failed assertion says so on standard error and exits with 1.
      std::string c = stripOuterParens(cond(n->assertCond().get()));
      std::string text =
          n->assertMsg() ? "\"assertion failed: \" + " + tsToStr(emitTsExpr(n->assertMsg().get()))
                         : tsQuote("assertion failed at line " + std::to_string(n->line));
      out += I + "if (!(" + c + ")) {\n";
      out += I + "  rt_err(" + text + " + \"\\n\");\n";
      out += I + "  throw new __AwkExit(1);\n";
      out += I + "}\n";
      return;
    }
    case nkBreak:
      out += I + "break;\n";
      return;
    case nkContinue:
      out += I + "continue;\n";
      return;
    // Outside a main rule's own statements they throw: the record loop
    // catches them, and one that escapes BEGIN or END ends the run there.
    case nkNext:
      if (inMain && !lambdaDepth)
        out += I + "continue __awk_rec;\n";
      else
        out += I + "throw new __AwkNext();\n";
      return;
    case nkNextfile:
      if (inMain && !lambdaDepth)
        out += I + "rt_next_file();\n" + I + "continue __awk_rec;\n";
      else
        out += I + "throw new __AwkNextFile();\n";
      return;
    case nkExit: {
      std::string code = "undefined";
      if (const Node* c = n->exCode().get()) code = tsToNum(emitTsExpr(c));
      out += I + "throw new __AwkExit(" + stripOuterParens(code) + ");\n";
      return;
    }
    case nkReturn:
      emitTsReturn(n, out);
      return;
    case nkFreeze: {
      // A variable holding a scalar has its slot frozen; any other value is
      // frozen itself.
      const Node* t = n->freezeTarget().get();
      if (t->kind() == nkVar) {
        const std::string& name = t->varName();
        if (const TsLocal* l = scoped(name); l && l->freezable) {
          out += I + "if (rt_freeze(" + l->id + ")) " + l->id + "_frozen = true;\n";
          return;
        }
        if (std::string f = frozenParamFlag(name); !f.empty()) {
          out += I + "if (rt_freeze(" + localIdent(name) + ")) " + f + " = true;\n";
          return;
        }
        if (isRefParam(name)) {
          std::string r = "l_" + tsSafeIdent(name);
          out += I + "if (rt_freeze(" + r + ".v)) " + r + ".freezeSlot();\n";
          return;
        }
        // A special variable's value is no collection: its slot stays
        // open, as in the interpreter.
        if (isSpecialVar(name) && !isArrayName(name)) {
          out += I + "rt_freeze(" + varRead(name, n) + ");\n";
          return;
        }
        if (isLocal(name) || isArrayName(name) || !frozenGlobals.count(name))
          tsErr("freeze of a local, an array or a special variable has no TypeScript lowering", n);
        out += I + "if (rt_freeze(" + varRead(name, n) + ")) " + frozenFlag(name) + " = true;\n";
        return;
      }
      out += I + "rt_freeze(" + tsToVal(emitTsExpr(t)) + ");\n";
      return;
    }
    default:
      tsErr(std::string(nodeKindName(n->kind())) + " has no TypeScript lowering", n);
  }
}

void TsEmitter::emitTsReturn(const Node* n, std::string& out) {
  const std::string I = tsIndent();
  if (lambdaDepth) {
    TsExpr v = n->retVal() ? emitTsExpr(n->retVal().get()) : TsExpr{"undefined", tyVal};
    if (n->retVal()) v.text = shared(n->retVal().get(), v);
    out += I + "return " + stripOuterParens(tsToVal(v)) + ";\n";
    return;
  }
  if (!curFn) tsErr("return outside a function", n);
  if (tailLoop && isSelfCall(curFn, n->retVal().get())) {
    out += tailCall(n->retVal().get());
    return;
  }
  std::string type = fnTypeName(curFn, curFn->fnRetType().get());
  std::string r;
  if (n->retVal() && type.empty() && inferredRet != tyVal) {
    // As an undeclared result is handed back, its type noted.
    TsExpr e = exactInt(n->retVal().get(), emitTsExpr(n->retVal().get()));
    // The function's own variable hands its handle over as it is.
    if (e.ty == tyVal)
      e.text = returnsOwnLocal(n->retVal().get()) ? tsToVal(e) : shared(n->retVal().get(), e);
    TsTy got = e.ty == tyBool ? tyNum : e.ty;
    inferredRetMissed = inferredRetMissed || got != inferredRet;
    r = tsToVal(e);
  } else {
    r = !n->retVal() ? bareResult(type) : declaredResult(n, n->retVal().get(), type);
  }
  if (!inoutOf(fnKey(curFn)).empty()) r = withInout(r);
  out += I + "return " + stripOuterParens(r) + ";\n";
}

// What a function declared with result `type` hands back for v.
std::string TsEmitter::declaredResult(const Node* ret, const Node* v, const std::string& type) {
  const bool intType = type == "int" || type == "i64";
  // Digits past int64 in + - * %: the interpreter's integer return reads
  // them as their bit pattern, which only the chain text gives; alone, or
  // negated, they are that pattern too, in whichever arm of a choice.
  if ((dialect != dlDorrik || holdsWideIntLiteral(v)) && (intType || type == "bool") &&
      isIntReturnChain(v))
    return intReturnChainText(v);
  if (int64_t bits = 0; intType && wideIntLiteralBits(v, bits))
    return "(" + std::to_string(bits) + "n)";
  if (intType && v->kind() == nkTernary &&
      (holdsWideIntLiteral(v->ternThen().get()) || holdsWideIntLiteral(v->ternElse().get()))) {
    std::string c;
    {
      DoubleCtxScope ctx(doubleCtx, 0);
      c = cond(v->ternCond().get());
    }
    std::string a = declaredResult(ret, v->ternThen().get(), type);
    return "(" + c + " ? " + a + " : " + declaredResult(ret, v->ternElse().get(), type) + ")";
  }
  TsExpr e = exactInt(v, emitTsExpr(v));
  // Every result hands back a handle of its own, which the caller keeps: the
  // function's own variable's is its own already.
  if (e.ty == tyVal) e.text = returnsOwnLocal(v) ? tsToVal(e) : shared(v, e);
  // A str result hands back what is returned as it is, as a str parameter
  // holds its argument: a number stays a number.
  if (type == "str") return e.ty == tyBig ? e.text : tsToVal(e);
  // A bool result is the int64 of what is returned, saturated. An int
  // result reads a text's digits whole first (past int64: the unsigned bit
  // pattern), else saturates its number at the 64-bit range.
  if (type == "bool") return "rt_i64_sat(" + tsToVal(e) + ")";
  if (intType && e.ty != tyBig && e.intText.empty()) return "rt_i64_exact(" + tsToVal(e) + ")";
  return coerce(type, e, ret);
}

void TsEmitter::emitTsDelete(const Node* n, std::string& out) {
  const std::string I = tsIndent();
  if (!n->delNsScope().empty()) tsErr("namespaced arrays have no TypeScript lowering", n);
  const std::string& name = n->delArr();
  // A special variable is never an array: deleting it, or an element of
  // it, has nothing to remove.
  if (isSpecialVar(name) && name != "ENVIRON" && name != "ARGV" && !isLocal(name)) {
    out += I + "// delete " + name + ": nothing to remove\n";
    // The subscripts still run, for what they change.
    if (!n->delIndices().empty()) out += I + "void " + emitTsSubscriptKey(n->delIndices()) + ";\n";
    return;
  }
  if (holdsCollection(n->delArr())) {
    std::string c = collRead(n->delArr(), n);
    if (n->delIndices().empty()) {
      // A lambda's parameter holding a scalar stops as any array use of it.
      if (const TsLocal* l = scoped(n->delArr()); l && l->lambdaParam) out += I + c + ";\n";
      // A rejected value: reported after the output printed before it. The
      // unset value (a Dict parameter left out) has nothing to remove.
      out += I + "if (" + c + " instanceof RtColl) throw new RtValueError(" +
             tsQuote("delete: '" + shownName(n->delArr()) +
                     "' holds a collection; name the element to remove") +
             ");\n";
    } else {
      out += I + "rt_delete(" + c + ", " + collKey(n->delIndices()) + ");\n";
    }
    return;
  }
  std::string arr = arrayRef(n->delArr(), n);
  if (n->delIndices().empty())
    out += I + arr + ".clear();\n";
  else
    out += I + arr + ".delete(" + emitTsSubscriptKey(n->delIndices()) + ");\n";
}

}  // namespace ombrix
