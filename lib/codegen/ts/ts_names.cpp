// Identifiers, file hashes, the frames and scopes of the declarations and
// the variable walks over them.
#include "codegen/ts/ts_names.hpp"
#include "frontend/tree/ast_queries.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_sig.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// TypeScript's words and the host's and prelude's own names.
constexpr std::string_view kReservedIdents[] = {"break",       "case",
                                                "catch",       "class",
                                                "const",       "continue",
                                                "debugger",    "default",
                                                "delete",      "do",
                                                "else",        "enum",
                                                "export",      "extends",
                                                "false",       "finally",
                                                "for",         "function",
                                                "if",          "import",
                                                "in",          "instanceof",
                                                "new",         "null",
                                                "return",      "super",
                                                "switch",      "this",
                                                "throw",       "true",
                                                "try",         "typeof",
                                                "var",         "void",
                                                "while",       "with",
                                                "yield",       "let",
                                                "static",      "implements",
                                                "interface",   "package",
                                                "private",     "protected",
                                                "public",      "await",
                                                "async",       "of",
                                                "arguments",   "eval",
                                                "undefined",   "NaN",
                                                "Infinity",    "globalThis",
                                                "Math",        "Map",
                                                "Set",         "Array",
                                                "Object",      "String",
                                                "Number",      "Boolean",
                                                "Symbol",      "Promise",
                                                "Error",       "JSON",
                                                "BigInt",      "Date",
                                                "RegExp",      "console",
                                                "process",     "Bun",
                                                "Deno",        "RT",
                                                "RT_REC",      "AwkVal",
                                                "RtAwkArray",  "TsStruct",
                                                "TsFn",        "Uint8Array",
                                                "TextDecoder", "ReadableStream",
                                                "type",        "any",
                                                "number",      "string",
                                                "boolean",     "bigint",
                                                "never",       "unknown",
                                                "object",      "symbol",
                                                "as",          "is",
                                                "keyof",       "declare",
                                                "namespace",   "module",
                                                "require"};
// The size is pinned, so adding or dropping a word fails the build until this count is changed
// with it.
static_assert(std::size(kReservedIdents) == 99);

// Only the node kind and the name are compared, so a function reference of that name matches too;
// a null node does not.
bool isVarNamed(const Node* n, const std::string& name) {
  return n && n->kind() == nkVar && n->varName() == name;
}

}  // namespace

// 64-bit FNV-1a over the bytes, written as 16 lower-case hex digits. The result depends on the
// text alone, so tsFnName gives a function the same suffix in each run.
std::string nameHash(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ULL;
  // Read as unsigned: where char is signed, a byte above 127 would extend its sign into the upper
  // bits of h and change the hash.
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Filled from the last digit back, four bits at a time, so leading zeros stay and the width is
  // fixed.
  for (int i = 15; i >= 0; i--, h >>= 4) out[size_t(i)] = kHex[h & 15];
  return out;
}

// Bytes outside letters, digits, _ and $ become _x, two hex digits and _, so "a.b" gives
// "a_x2E_b". The work is per byte: a two-byte UTF-8 letter such as C3 A9 gives "_xC3__xA9_".
std::string tsIdentOf(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '$') {
      out += char(c);
    } else {
      out += "_x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += '_';
    }
  }
  // An identifier can be neither empty nor start with a digit: "9x" becomes "_9x".
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out = "_" + out;
  // Compared after the escaping, on the text that would be printed: "class" becomes "class_".
  for (std::string_view w : kReservedIdents)
    if (out == w) return out + "_";
  return out;
}

// Opens a frame together with its outermost scope. It is paired with popTsOwner, which hands the
// frame back and drops the scopes opened since.
void enterOwner(TsEmitter& st, bool isAsync, const std::string& what) {
  // The scope count is taken before the new scope is pushed, so scopeBase is the index of this
  // frame's outermost scope; resolveVar and popTsOwner both count on that.
  st.owners.push_back(TsOwner{{}, isAsync, what, st.scopes.size()});
  st.scopes.emplace_back();
}

// Needs an open frame, since back() of an empty stack is undefined. The caller gets the frame by
// value because its collected declarations are printed after it is closed.
TsOwner popTsOwner(TsEmitter& st) {
  TsOwner owner = std::move(st.owners.back());
  st.owners.pop_back();
  // The minimum lets the resize only shrink: with scopeBase 2, five scopes become two, while a
  // stack already down to one stays at one instead of gaining an empty scope.
  st.scopes.resize(std::min(st.scopes.size(), owner.scopeBase));
  return owner;
}

// Call it once the body has been emitted, as emitTsLambda does: resolveVar adds to decls while the
// body is being written. An entry is the text between "let" and ";", such as "t: any = undefined".
std::string emitTsHoistedLets(const TsOwner& owner, const std::string& pad) {
  std::string s;
  for (const std::string& d : owner.decls) s += pad + "let " + d + ";\n";
  return s;
}

// With no scope open one is made, so a declaration outside any frame still has a place. The
// reference is good only while that scope stays on the stack.
TsScope& innermostScope(TsEmitter& st) {
  if (st.scopes.empty()) st.scopes.emplace_back();
  return st.scopes.back();
}

// Records the name in the innermost scope and returns the identifier to print. Only that scope is
// checked for a clash, so a name also declared further out keeps its plain identifier and shadows
// the outer one.
std::string declareVar(TsEmitter& st, const std::string& name, TsTy ty, const TypeExprRef& pt,
                       bool fresh, const std::string& tsType) {
  TsScope& scope = innermostScope(st);
  std::string id = tsIdentOf(name);
  // A second "x" in the same scope, with the counter at 7, becomes "x_8"; its record then replaces
  // the first, and later lookups find the new identifier.
  if (fresh || scope.count(name)) id += "_" + std::to_string(++st.counter);
  TsLocal l;
  l.id = id;
  l.ty = ty;
  l.pt = pt;
  l.tsType = tsType;
  scope[name] = std::move(l);
  return id;
}

// Unlike declareVar, the counter goes into the identifier whether or not the name clashes, so two
// locals of one name in different scopes never share an identifier. emitTsLambda relies on this
// when it declares parameters in passing scopes and joins them to the frame later.
std::string declareLocal(TsEmitter& st, const std::string& name, TsTy ty, const TypeExprRef& pt) {
  std::string id = "v_" + tsSafeIdent(name) + "_" + std::to_string(++st.counter);
  TsLocal l;
  l.id = id;
  l.ty = ty;
  l.pt = pt;
  innermostScope(st)[name] = std::move(l);
  return id;
}

// The order decides the meaning: a declared local first, so it can shadow a special variable, then
// the special variables, then the frame's own temporaries, and last a program global.
TsVarDecl resolveVar(TsEmitter& st, const std::string& name) {
  if (std::optional<TsVarDecl> d = lookupVar(st, name)) return *d;
  if (const TsSpecialVar* v = tsSpecialVar(name)) {
    // A special variable listed in heldTexts is read from its _HELD slot, as in RT.NR_HELD, and
    // typed as a general value instead of by its usual type.
    if (st.heldTexts.count(name)) return TsVarDecl{"RT." + name + "_HELD", tyVal, nullptr, ""};
    return TsVarDecl{v->expr, v->ty, nullptr, ""};
  }
  // With no frame open there is nowhere to hoist the declaration, so such a name falls through and
  // is treated as a global.
  if (name.rfind("__ombrix_", 0) == 0 && !st.owners.empty()) {
    // Recorded in the frame's outermost scope, so that every later
    // reference in the frame finds this one declaration.
    const TsOwner& owner = st.owners.back();
    std::string id = tsIdentOf(name);
    // Only the text is stored here; the declaration appears when the popped frame goes through
    // emitTsHoistedLets. It starts as undefined, and its type is any because no type is known at
    // the first reference.
    st.owners.back().decls.push_back(id + ": any = undefined");
    // If the frame's outermost scope has already been popped, the index below would run past the
    // end: with scopeBase 2 and two scopes left, the stack is grown to three.
    if (st.scopes.size() <= owner.scopeBase) st.scopes.resize(owner.scopeBase + 1);
    TsLocal l;
    l.id = id;
    l.ty = tyAny;
    st.scopes[owner.scopeBase][name] = std::move(l);
    return TsVarDecl{id, tyAny, nullptr, ""};
  }
  // A global is not recorded in a scope, so varTy is asked again at the next reference.
  return TsVarDecl{tsIdentOf(name), varTy(st, name), nullptr, ""};
}

// An explicit TypeScript type takes precedence over the one named by the general kind.
std::string declTsType(const TsVarDecl& decl) {
  return decl.tsType.empty() ? tsTyName(decl.ty) : decl.tsType;
}

// Only the last statement is looked at, and an empty list does not end in a jump.
bool endsInJump(const NodeList& stmts) { return !stmts.empty() && isJumpStmt(stmts.back().get()); }

// Sees variable nodes only. Names that nodes hold as text, such as the array of an index or the
// variable of a for-in, are not found; a null node mentions nothing.
bool mentionsVar(const Node* node, const std::string& name) {
  bool found = false;
  if (node)
    walkPreOrder(node, [&](const Node* n) {
      if (isVarNamed(n, name)) found = true;
      return !found;
    });
  return found;
}

namespace {

// Numbers too small for any integer arithmetic over them to reach 2^53,
// where the exact integer arithmetic of literals would take over.
bool smallNumberLiteral(const Node* v) {
  // The bound is inclusive and holds for both signs: 2147483647 passes, 2147483648 does not, and
  // NaN fails because the comparison is false.
  return v->kind() == nkNumber && std::fabs(v->numVal()) <= 2147483647.0;
}

// Built-ins whose result is always a plain number or a plain string.
std::optional<TsTy> sureBuiltinKind(const Node* v) {
  // A built-in missing here counts as unsure, not as a general value, so add one only if its
  // result has this kind for all arguments.
  static const std::map<std::string, TsTy> kKinds = {
      {"length", tyNum},  {"index", tyNum},   {"match", tyNum},   {"substr", tyStr},
      {"sprintf", tyStr}, {"tolower", tyStr}, {"toupper", tyStr},
  };
  if (v->kind() != nkCall || !v->callIsBuiltin()) return std::nullopt;
  auto k = kKinds.find(v->callName());
  if (k == kKinds.end()) return std::nullopt;
  return k->second;
}

// Rests on the order of BinOp: the comparisons must stay one unbroken run from boLt to boNe.
bool isComparison(BinOp op) { return op >= boLt && op <= boNe; }
// Rests on the arithmetic operators coming first in BinOp, with boPow the last of them.
bool isArithmetic(BinOp op) { return op <= boPow; }

// An operand of arithmetic that cannot be a 64-bit integer, a struct or a
// collection, whatever the names in scope are: the stored name itself
// (what it holds is what is being judged), a small number literal, a
// built-in of a sure kind, a comparison, a match, a negation, or such
// arithmetic in turn, each operator with
// some operand that is no literal (literal arithmetic may fold to an exact
// integer).
bool plainArithOperand(const Node* v, const std::string& self) {
  if (!v) return false;
  switch (v->kind()) {
    case nkVar:
      // For a store into x, "x + 1" passes, while "y + 1" fails because y may hold a 64-bit
      // integer or a struct.
      return v->varName() == self && !v->varIsFuncRef();
    case nkNumber:
      return smallNumberLiteral(v);
    case nkCall:
      return sureBuiltinKind(v).has_value();
    case nkBinary: {
      // A comparison is its truth's 1 or 0.
      if (isComparison(v->binOp())) return true;
      if (!isArithmetic(v->binOp())) return false;
      const Node* l = v->binL().get();
      const Node* r = v->binR().get();
      // Both sides must pass and at least one must not be a literal: "x * 3" is accepted and "2 *
      // 3" is not, which also rules out "x + 2 * 3".
      return plainArithOperand(l, self) && plainArithOperand(r, self) &&
             !(l && l->kind() == nkNumber && r && r->kind() == nkNumber);
    }
    case nkUnary:
      if (v->unOp() == uoNot) return true;
      // The null check happens inside the first call, so the operand may be dereferenced after it.
      // A signed literal such as -5 is refused like other literal arithmetic.
      return plainArithOperand(v->unOperand().get(), self) && v->unOperand()->kind() != nkNumber;
    case nkMatch:
      return true;
    default:
      return false;
  }
}

}  // namespace

// An empty result means the kind is not certain. Literals, concatenations and built-ins are
// settled first, since operator implementations cannot change them; self is the name being stored
// into.
std::optional<TsTy> sureStoreKind(const TsEmitter& st, const Node* v, const std::string& self) {
  if (!v) return std::nullopt;
  switch (v->kind()) {
    case nkNumber:
      return tyNum;
    case nkString:
    case nkConcat:
      return tyStr;
    case nkCall:
      return sureBuiltinKind(v);
    default:
      break;
  }
  // A struct operand would call the program's operator implementation.
  if (st.operatorImpls) return std::nullopt;
  // A comparison, a match or a negation is its truth's 1 or 0.
  if ((v->kind() == nkBinary && isComparison(v->binOp())) || v->kind() == nkMatch ||
      (v->kind() == nkUnary && v->unOp() == uoNot))
    return tyNum;
  // Where v reads self, the answer holds only as long as the other stores into that name do not
  // put a different kind there, so judge it together with them.
  if ((v->kind() == nkBinary || v->kind() == nkUnary) && plainArithOperand(v, self)) return tyNum;
  return std::nullopt;
}

// Reports stores into plain variables under root, with the type that tys asks for. Stores into
// array elements are passed over, and a let is not reported, only later stores into its name.
void forEachVarWrite(const TsEmitter& st, const Node* root, WriteTys tys,
                     const std::function<void(const std::string&, std::optional<TsTy>)>& fn) {
  if (!root) return;
  auto var = [](const Node* n) { return n && n->kind() == nkVar ? &n->varName() : nullptr; };
  // The scoped type is asked only when wanted; the sure kind is given.
  auto ty = [&](auto&& scoped, std::optional<TsTy> sure) -> std::optional<TsTy> {
    // The scoped type may need exprTyNum over the current scopes, so it is computed in this mode
    // alone; the sure kind has already been worked out by the caller.
    if (tys == WriteTys::wtScoped) return scoped();
    return tys == WriteTys::wtSure ? sure : std::nullopt;
  };
  auto sureOf = [&](const Node* v, const std::string& self) { return sureStoreKind(st, v, self); };
  walkPreOrder(root, [&](const Node* n) {
    switch (n->kind()) {
      case nkForIn:
        fn(n->fiVar(), ty([] { return tyStr; }, std::nullopt));
        break;
      case nkFreeze:
        // A freeze is reported without a type: it touches the variable but says nothing about what
        // it holds.
        if (auto v = var(n->freezeTarget().get())) fn(*v, std::nullopt);
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (auto v = var(n->incrTarget().get())) fn(*v, ty([] { return tyNum; }, tyNum));
        break;
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        // For "x = v" the type is that of v; for "x += v" it is a number whatever v is.
        const bool plain = n->asgnOp() == aoAssign;
        // A compound store always leaves the number it computes.
        if (auto v = var(t))
          fn(*v, ty([&] { return plain ? exprTyNum(st, n->asgnValue().get()) : tyNum; },
                    plain ? sureOf(n->asgnValue().get(), *v) : std::optional<TsTy>(tyNum)));
        else if (t && t->kind() == nkSlice)
          if (auto w = var(t->sliceTarget().get())) fn(*w, std::nullopt);
        break;
      }
      case nkCall:
        if (n->callIsBuiltin()) {
          // With two arguments sub and gsub work on $0, so only a third one can name a variable
          // that they rewrite, and what they leave there is text.
          if ((n->callName() == "sub" || n->callName() == "gsub") && n->callArgs().size() >= 3)
            if (auto v = var(n->callArgs()[2].get())) fn(*v, ty([] { return tyStr; }, tyStr));
          break;
        }
        if (auto sig = st.infos.find(fnKeyOf(n->callName(), n->srcFile, st.privSrcs));
            sig != st.infos.end()) {
          auto def = st.fns.find(sig->first);
          if (def == st.fns.end()) break;
          // The slots map a parameter's index to the argument bound to it, negative where none was
          // given. For parameters a and b, a call naming b first and a second gives slots[1] = 0
          // and slots[0] = 1.
          ArgBinding b =
              bindNamedArgs(n->callArgNames(), n->callArgs().size(), def->second->fnParams());
          // A call whose arguments do not bind reports no writes.
          if (!b.error.empty()) break;
          // Only inout parameters write back to the caller, and only an argument that is a plain
          // variable is reported.
          for (size_t p : sig->second.inout)
            if (p < b.slots.size() && b.slots[p] >= 0)
              if (auto v = var(n->callArgs()[size_t(b.slots[p])].get()))
                fn(*v, ty(
                           [&] {
                             // A signature with no type for this parameter falls back to the
                             // general value.
                             return p < sig->second.paramTys.size() ? sig->second.paramTys[p]
                                                                    : tyVal;
                           },
                           std::nullopt));
        }
        break;
      case nkGetline:
        // A getline without a variable has a null target, which var turns into no report. Input
        // text may count as a number in AWK, hence the general value.
        if (auto v = var(n->glTarget().get())) fn(*v, ty([] { return tyVal; }, std::nullopt));
        break;
      case nkGetval:
        if (auto v = var(n->gvTarget().get())) fn(*v, ty([] { return tyVal; }, std::nullopt));
        break;
      default:
        break;
    }
    // The walk goes on into the stored value, so "x = y = 1" reports x and then y.
    return true;
  });
}

// Returns whether the name is written at all and appends the known types to tys without clearing
// it. A true result with nothing added means writes of unknown type, as from a freeze, so callers
// need both answers.
bool scanVarWrites(const TsEmitter& st, const NodeList& stmts, const std::string& name,
                   std::vector<TsTy>& tys) {
  bool any = false;
  for (const NodeRef& s : stmts)
    forEachVarWrite(st, s.get(), WriteTys::wtScoped,
                    [&](const std::string& v, std::optional<TsTy> t) {
                      // Matched by name alone: a store into a shadowing variable of the same name
                      // counts too.
                      if (v != name) return;
                      any = true;
                      if (t) tys.push_back(*t);
                    });
  return any;
}

}  // namespace ombrix

namespace ombrix {

std::string TsEmitter::fnKey(const Node* def) const {
  return fnKeyOf(def->fnName(), def->srcFile, privSrcs);
}

// Tries the key as seen from the calling file first; a null node stands for no file, which is how
// fnValue asks for the program-wide function.
std::string TsEmitter::calleeKey(const std::string& name, const Node* at) const {
  std::string key = fnKeyOf(name, at ? at->srcFile : std::string(), privSrcs);
  if (fns.count(key)) return key;
  // A file that defines none of the private functions of that name reaches
  // the program-wide one, the last defined.
  auto last = lastKeys.find(name);
  // For a name with no definition the file's own key is returned; it is not in fns, so calleeDef
  // answers null.
  return last == lastKeys.end() ? key : last->second;
}

const Node* TsEmitter::calleeDef(const std::string& name, const Node* at) const {
  auto f = fns.find(calleeKey(name, at));
  return f == fns.end() ? nullptr : f->second;
}

// A call of a struct's name builds the struct unless a function of that name declares an integer
// or bool result. A function with no declared result does not change that.
bool TsEmitter::buildsStruct(const Node* call) const {
  if (call->callIsBuiltin() || !structs.count(call->callName())) return false;
  const Node* def = calleeDef(call->callName(), call);
  return !(def && def->fnRetType() && isIntOrBoolType(def->fnRetType().get()));
}

std::string TsEmitter::tsFnName(const Node* def) const {
  std::string id = fnIdent(def->fnName());
  // Several files may each have a private function of this name, so the hash of the defining file
  // keeps their identifiers apart.
  if (privSrcs.count(def->fnName())) id += "_" + nameHash(def->srcFile);
  return id;
}

// The empty list is static so that the returned reference stays valid; an unknown key reads as a
// function without inout parameters.
const std::vector<size_t>& TsEmitter::inoutOf(const std::string& key) const {
  static const std::vector<size_t> kNone;
  auto s = infos.find(key);
  return s == infos.end() ? kNone : s->second.inout;
}

}  // namespace ombrix
