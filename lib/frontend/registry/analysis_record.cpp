// The operations of the analysis record (registration, variable facts,
// representation queries) and of the scope context that resolves names to
// variable references.
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/shown_names.hpp"

#include <cmath>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

// The switch has no default, so a value outside the enumerators leaves it and reaches the empty
// string at the end.
std::string_view reprKindName(ReprKind k) noexcept {
  switch (k) {
    case rvBoxed:
      return "rvBoxed";
    case rvInt64:
      return "rvInt64";
    case rvFloat64:
      return "rvFloat64";
    case rvNativeStr:
      return "rvNativeStr";
  }
  return "";
}

// The separator keeps pairs apart that would otherwise run together: ("f", "ab") and ("fa", "b")
// would both be "fab". A global has an empty fn, so its key still starts with the separator and
// cannot equal its bare name.
std::string fnVarKey(std::string_view fn, std::string_view name) {
  std::string key;
  key.reserve(fn.size() + 1 + name.size());
  key.append(fn);
  key.push_back(kVarKeySep);
  key.append(name);
  return key;
}

std::string fnVarKey(const VarRef& ref) { return fnVarKey(ref.fn, ref.name); }

// The fields swap roles here: fn holds the marker and name holds the function. varEntry does not
// know the marker and would look for a function called "$return", so code that may receive such a
// reference tests for it first, as disqualifyRef does.
VarRef returnVarRef(std::string_view fnName) { return VarRef{"$return", std::string(fnName)}; }

AnalysisResult::AnalysisResult(AnalysisResult&& o) noexcept
    : AnalysisFields(static_cast<AnalysisFields&&>(o)) {
  // Moving the members leaves plain flags such as yieldAnalyzed as they were in the source.
  // Assigning a fresh set of fields is what makes the source truly empty.
  static_cast<AnalysisFields&>(o) = AnalysisFields();
}

AnalysisResult& AnalysisResult::operator=(AnalysisResult&& o) noexcept {
  // Without this test a self-move would reach the reset of the source below and wipe the record.
  if (this != &o) {
    static_cast<AnalysisFields&>(*this) = static_cast<AnalysisFields&&>(o);
    static_cast<AnalysisFields&>(o) = AnalysisFields();
  }
  return *this;
}

void resetAnalysisResult(AnalysisResult& res) {
  static_cast<AnalysisFields&>(res) = AnalysisFields();
}

void registerFunction(AnalysisResult& res, std::string_view name,
                      const std::vector<std::string>& params, const TypeList& paramTypes,
                      const std::vector<ParamMode>& paramModes,
                      const std::map<std::string, ParamMode>& localIntents, bool exported,
                      int64_t line, int64_t col) {
  FuncInfo fi;
  fi.name = std::string(name);
  fi.params = params;
  fi.exported = exported;
  fi.paramTypes = paramTypes;
  fi.paramModes = paramModes;
  fi.localIntents = localIntents;
  fi.locals.reserve(params.size());
  // Indexing creates a vkUnknown entry per parameter, so parameters come first when the locals are
  // walked. A repeated parameter name shares one entry.
  for (const std::string& p : params) fi.locals[p];
  fi.returnPure = false;  // until the array value analysis judges it
  fi.line = line;
  fi.col = col;
  // Replacing an earlier declaration discards its locals and the verdicts gathered on it, but the
  // function keeps its first position in the table.
  res.functions.put(name, std::move(fi));
}

void registerExtern(AnalysisResult& res, std::string_view name,
                    const std::vector<ExternTypeSpec>& paramTypes, const ExternTypeSpec& retType,
                    ExternKind kind, std::string_view headerOrLib, std::string_view symbol,
                    int64_t line, int64_t col) {
  // params and paramModes stay empty for an extern, its types going to the extern fields instead,
  // so isByRefParam answers false for its arguments.
  FuncInfo fi;
  fi.name = std::string(name);
  fi.returnPure = false;
  fi.isExtern = true;
  fi.line = line;
  fi.col = col;
  fi.externParamTypes = paramTypes;
  fi.externRetType = retType;
  fi.externKind = kind;
  fi.externHeaderOrLib = std::string(headerOrLib);
  fi.externSymbol = std::string(symbol);
  res.functions.put(name, std::move(fi));
}

void addDiagnostic(AnalysisResult& res, std::string msg, int64_t line, int64_t col) {
  res.errors.push_back(Diagnostic{std::move(msg), line, col});
}

void stampDiagnosticFile(std::vector<Diagnostic>& list, size_t from, const std::string& file) {
  // A diagnostic that already has a file keeps it, so the first stamp wins: code that stamps an
  // inner file's messages before the outer file's range is stamped keeps both right.
  if (file.empty()) return;
  for (size_t i = from; i < list.size(); ++i)
    if (list[i].file.empty()) list[i].file = file;
}

static FuncInfo& funcOrThrow(AnalysisResult& res, std::string_view fnName) {
  FuncInfo* fi = res.functions.find(fnName);
  if (!fi) throw AnalysisKeyError("key not found: " + std::string(fnName));
  return *fi;
}

// Even a plain question such as varKindOf goes through here and may add an entry, which is why
// these functions take a mutable record. Only variables are created on demand; an unregistered
// function throws.
VarInfo& varEntry(AnalysisResult& res, const VarRef& ref) {
  if (ref.fn.empty()) return res.globals[ref.name];
  return funcOrThrow(res, ref.fn).locals[ref.name];
}

void recordVarUse(AnalysisResult& res, const VarRef& ref, bool isArray, int64_t line, int64_t col) {
  VarInfo& v = varEntry(res, ref);
  // The first use fixes the kind and reports nothing.
  if (v.kind == vkUnknown) {
    v.kind = isArray ? vkArray : vkScalar;
    return;
  }
  // Here the kind is scalar, array or conflict. A use that agrees changes nothing, and a conflict
  // is final, so a variable is reported once: scalar, array, array yields one diagnostic, at the
  // second use.
  if (v.kind == vkConflict || (v.kind == vkArray) == isArray) return;
  v.kind = vkConflict;
  std::string msg = "'" + shownName(ref.name) + "'";
  if (!ref.fn.empty()) msg += " (local to function '" + shownName(ref.fn) + "')";
  msg += " is used as both a scalar and an array";
  addDiagnostic(res, std::move(msg), line, col);
}

VarKind varKindOf(AnalysisResult& res, const VarRef& ref) { return varEntry(res, ref).kind; }

void disqualifyNumeric(AnalysisResult& res, const VarRef& ref, std::string_view reason) {
  VarInfo& v = varEntry(res, ref);
  // The flag only goes down here, while the reasons pile up in call order, repeats included.
  v.numericEligible = false;
  v.reasons.emplace_back(reason);
}

void disqualifyValueNumeric(AnalysisResult& res, const VarRef& ref, std::string_view reason) {
  VarInfo& v = varEntry(res, ref);
  v.valueNumericEligible = false;
  v.valueReasons.emplace_back(reason);
}

void disqualifyReturnPure(AnalysisResult& res, std::string_view fnName, std::string_view reason) {
  FuncInfo& fi = funcOrThrow(res, fnName);
  fi.returnPure = false;
  fi.returnReasons.emplace_back(reason);
}

// The flag withdrawn depends on the kind at the time of the call: an array loses the verdict on
// its elements, any other kind, vkUnknown included, the one on the variable itself.
// isNumericEligibleRef chooses the same way, so a withdrawal made before the kind became vkArray
// is not seen by it afterwards.
void disqualifyRef(AnalysisResult& res, const VarRef& ref, std::string_view reason) {
  if (ref.fn == "$return") {
    disqualifyReturnPure(res, ref.name, reason);
    return;
  }
  VarInfo& v = varEntry(res, ref);
  if (v.kind == vkArray) {
    v.valueNumericEligible = false;
    v.valueReasons.emplace_back(reason);
  } else {
    v.numericEligible = false;
    v.reasons.emplace_back(reason);
  }
}

bool isNumericEligibleRef(AnalysisResult& res, const VarRef& ref) {
  if (ref.fn == "$return") return funcOrThrow(res, ref.name).returnPure;
  const VarInfo& v = varEntry(res, ref);
  return v.kind == vkArray ? v.valueNumericEligible : v.numericEligible;
}

ReprKind scalarReprOf(const AnalysisResult& res, const VarRef& ref) {
  // A variable without a published representation counts as boxed, so a missing entry never grants
  // native storage.
  const ReprKind* r = res.scalarRepr.find(fnVarKey(ref));
  return r ? *r : rvBoxed;
}

ReprKind arrayElemReprOf(const AnalysisResult& res, const VarRef& ref) {
  const ReprKind* r = res.arrayElemRepr.find(fnVarKey(ref));
  return r ? *r : rvBoxed;
}

namespace {

// The interpreter's gate from a published representation to a native
// binding (name=value operands aside: a compiled program takes none that
// assign its natives).
bool nativeScalarEligible(const AnalysisResult& res, std::string_view name) {
  const VarInfo* v = res.globals.find(name);
  if (!v || v->kind != vkScalar || !v->numericEligible || res.needsUninitSentinel.contains(name))
    return false;
  // The emptiness test comes first to spare building a key string when the table has no entries.
  return res.scalarUnsafeMagnitude.empty() ||
         !res.scalarUnsafeMagnitude.contains(fnVarKey("", name));
}

}  // namespace

bool frozenRefusedBeforeValue(const AnalysisResult& res, std::string_view fn, std::string_view name,
                              BindingPlace where) {
  // A local is judged by its function's key alone. The tests below use the key with an empty
  // function, shared by lets and globals.
  if (where == bpLocal) return res.nativeFloatBindings.contains(fnVarKey(fn, name));
  if (res.nativeFloatBindings.contains(fnVarKey("", name))) return true;
  const ReprKind r = scalarReprOf(res, VarRef{"", std::string(name)});
  if (where == bpLet)
    return res.nativeIntLets.contains(name) ||
           ((r == rvInt64 || r == rvFloat64) && res.lexicalLets.contains(name) &&
            nativeScalarEligible(res, name));
  if (res.nativeIntGlobals.contains(name)) return true;
  // An inferred native global counts only when it has no entry in nativeIntTypes and also passes
  // the eligibility gate; a representation alone is not enough.
  return (r == rvInt64 || r == rvFloat64) && !res.nativeIntTypes.contains(name) &&
         nativeScalarEligible(res, name);
}

bool isOverrideGuardEligible(const AnalysisResult& res, std::string_view name) {
  return res.overrideGuardEligible.contains(name);
}

bool isByRefParam(const AnalysisResult& res, std::string_view fnName, std::string_view paramName) {
  const FuncInfo* fi = res.functions.find(fnName);
  if (!fi) return false;
  for (size_t i = 0; i < fi->params.size(); ++i) {
    if (fi->params[i] != paramName) continue;
    // The modes may be fewer than the parameters; one without a mode is not by reference.
    if (i >= fi->paramModes.size()) return false;
    ParamMode m = fi->paramModes[i];
    return m == pmInout || m == pmAlias;
  }
  return false;
}

bool isHugeIntLiteral(const Node* node) {
  // Signs are peeled in a loop: "- - - 1e99" chains can be long.
  while (node && node->kind() == nkUnary && (node->unOp() == uoNeg || node->unOp() == uoPos))
    node = node->unOperand().get();
  if (!node || node->kind() != nkNumber) return false;
  const std::string& text = node->numText();
  if (text.empty() || text.find('.') != std::string::npos) return false;
  // In a hexadecimal literal "e" is a digit: 0x1E has no exponent, whereas 1E3 does and is
  // refused.
  bool hex = text.find_first_of("xX") != std::string::npos;
  bool exponent = text.find_first_of("eE") != std::string::npos;
  if (exponent && !hex) return false;
  // 2^53 itself counts. 9007199254740993 has no double of its own and rounds to 9007199254740992,
  // so a strict comparison would miss it.
  return std::fabs(node->numVal()) >= 9007199254740992.0;
}

namespace {

// What integer-literal arithmetic may give: the bounds [lo, hi], whether a
// literal, a step or the result may reach 2^53 (huge), or that some operand
// is no integer literal at all (wild: the operators then compute in doubles).
struct LitRange {
  __int128 lo = 0;
  __int128 hi = 0;
  bool huge = false;
  bool wild = false;
};

constexpr __int128 kExactLimit = __int128(1) << 53;
// Bounds are clamped here so that products stay inside 128 bits.
constexpr __int128 kClamp = __int128(1) << 64;

__int128 clampBound(__int128 v) { return v > kClamp ? kClamp : v < -kClamp ? -kClamp : v; }

LitRange literalRange(const Node* n) {
  const std::string& t = n->numText();
  if (t.empty() || t.size() > 20) return {.wild = true};
  __int128 v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return {.wild = true};
    // At most 20 digits get here, so the value stays below 10^20 and fits easily in 128 bits.
    v = v * 10 + (c - '0');
  }
  v = clampBound(v);
  return {v, v, v >= kExactLimit, false};
}

LitRange combine(BinOp op, const LitRange& a, const LitRange& b) {
  // One wild operand makes the result wild and drops any huge mark, since the operation is then
  // done in doubles.
  if (a.wild || b.wild) return {.wild = true};
  LitRange r;
  switch (op) {
    case boAdd:
      r = {a.lo + b.lo, a.hi + b.hi};
      break;
    case boSub:
      // The smallest difference takes the largest subtrahend: [1, 2] - [5, 7] gives [-6, -3].
      r = {a.lo - b.hi, a.hi - b.lo};
      break;
    case boMul: {
      // With mixed signs any corner may be the extreme: [-2, 3] * [4, 5] has corners -8, -10, 12
      // and 15, hence [-10, 15].
      const __int128 c[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
      r = {c[0], c[0]};
      for (__int128 x : c) {
        r.lo = x < r.lo ? x : r.lo;
        r.hi = x > r.hi ? x : r.hi;
      }
      break;
    }
    default: {
      // A remainder is no larger than its dividend.
      const __int128 m = a.hi > -a.lo ? a.hi : -a.lo;
      // The divisor is not consulted. A dividend in [-7, 3] gives m = 7 and the range [-7, 7].
      r = {-m, m};
      break;
    }
  }
  r.lo = clampBound(r.lo);
  r.hi = clampBound(r.hi);
  // The mark is sticky: 9007199254740992 - 9007199254740992 has the range [0, 0] but stays huge,
  // because a step reached the limit.
  r.huge = a.huge || b.huge || r.hi >= kExactLimit || r.lo <= -kExactLimit;
  return r;
}

}  // namespace

// Each node leaves exactly one range on `ranges`, and an operator replaces those of its operands
// with its own. For 4503599627370496 * 2 neither literal is huge, but the product is 2^53, so the
// answer is true.
bool isHugeIntLiteralArith(const Node* node) {
  // Post-order walk with explicit stacks: chains and ?: nests may be long.
  struct Item {
    const Node* n;
    bool expanded;
  };
  std::vector<Item> work{{node, false}};
  std::vector<LitRange> ranges;
  while (!work.empty()) {
    const Item it = work.back();
    work.pop_back();
    const Node* n = it.n;
    // A missing operand ends the whole walk with false.
    if (!n) return false;
    const NodeKind k = n->kind();
    const bool sign = k == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos);
    const bool arith = k == nkBinary && (n->binOp() == boAdd || n->binOp() == boSub ||
                                         n->binOp() == boMul || n->binOp() == boMod);
    if (k == nkNumber) {
      ranges.push_back(literalRange(n));
    } else if (!sign && !arith && k != nkTernary) {
      ranges.push_back({.wild = true});
    } else if (!it.expanded) {
      // The node goes back beneath its operands, so it is met again, expanded, once their ranges
      // are ready.
      work.push_back({n, true});
      if (sign) {
        work.push_back({n->unOperand().get(), false});
      } else if (arith) {
        // The right operand is pushed first so that the left is evaluated first and its range lies
        // below. Subtraction and remainder depend on that order.
        work.push_back({n->binR().get(), false});
        work.push_back({n->binL().get(), false});
      } else {
        // Either branch may be the value; the condition is no operand.
        work.push_back({n->ternElse().get(), false});
        work.push_back({n->ternThen().get(), false});
      }
    } else if (sign) {
      LitRange& r = ranges.back();
      // Negation swaps the bounds: [2, 5] becomes [-5, -2]. A plus sign leaves the range alone.
      if (n->unOp() == uoNeg && !r.wild) r = {-r.hi, -r.lo, r.huge, false};
    } else {
      const LitRange b = ranges.back();
      ranges.pop_back();
      LitRange& a = ranges.back();
      if (arith) {
        a = combine(n->binOp(), a, b);
      } else {
        // Unlike in combine, the mark survives a wild partner, because the huge branch may be the
        // one chosen: c ? 9007199254740992 : x is huge.
        const bool huge = a.huge || b.huge;
        if (a.wild || b.wild)
          a = {.huge = huge, .wild = true};
        else
          a = {a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi, huge, false};
      }
    }
  }
  return !ranges.empty() && ranges.back().huge;
}

CollectionLoopMatch matchCollectionLoop(const Node*) { return CollectionLoopMatch{}; }

// ---- Scope context -------------------------------------------------------

// Frees a scope and every ancestor that it held the last reference to, in a
// loop: a chain of thousands of nested scopes must not recurse.
static void destroyLexScope(RtObject* obj) {
  LexScope* s = static_cast<LexScope*>(obj);
  while (s) {
    // Detaching hands the parent's reference to this loop, so deleting s does not release the
    // parent recursively.
    LexScope* parent = s->parent.detach();
    delete s;
    s = nullptr;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference and
    // the parent goes next. Any other value means someone still holds it, and the loop ends.
    if (parent && parent->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) s = parent;
  }
}

LexScope::LexScope() : RtObject(RtTag::rtOther, destroyLexScope) {}

Ref<LexScope> newLexScope(int64_t id, Ref<LexScope> parent) {
  Ref<LexScope> s = makeRef<LexScope>();
  s->id = id;
  s->parent = std::move(parent);
  return s;
}

static void destroySharedNameSet(RtObject* obj) { delete static_cast<SharedNameSet*>(obj); }

SharedNameSet::SharedNameSet() : RtObject(RtTag::rtOther, destroySharedNameSet) {}

Ref<SharedNameSet> newSharedNameSet() { return makeRef<SharedNameSet>(); }

ScopeCtx initScopeCtx() { return ScopeCtx{}; }

// The copy has its own function name and parameter list. Giving it a new innermost scope leaves
// the original alone, but a binding added to a scope they share shows in both.
ScopeCtx dupScopeCtx(const ScopeCtx& ctx) { return ctx; }

std::string lookupLexicalName(const ScopeCtx& ctx, std::string_view name) {
  // The walk goes from the innermost scope outwards, so an inner binding shadows an outer one and
  // also a parameter of the same name.
  for (const LexScope* s = ctx.lexical.get(); s; s = s->parent.get()) {
    if (const std::string* hidden = s->bindings.find(name)) return *hidden;
  }
  return std::string(name);
}

VarRef resolveVarRef(const ScopeCtx& ctx, std::string_view name) {
  std::string bound = lookupLexicalName(ctx, name);
  // A changed name is the only sign of a lexical binding, so a hidden name must differ from its
  // source name. With `a` bound to a hidden name `h`, the result is {"", "h"} even inside a
  // function with a parameter `a`.
  if (bound != name) return VarRef{std::string(), std::move(bound)};
  if (!ctx.funcName.empty()) {
    // Only parameters give a reference into the function. In `f` with the parameter `a`, an
    // unbound `a` gives {"f", "a"}, while `b` falls through to the global {"", "b"}.
    for (const std::string& p : ctx.params)
      if (p == name) return VarRef{ctx.funcName, std::move(bound)};
  }
  return VarRef{std::string(), std::move(bound)};
}

}  // namespace ombrix
