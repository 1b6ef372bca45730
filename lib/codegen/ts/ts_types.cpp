// The type model's tables and the type queries over the emitter's state;
// the queries read the state and never change it.
#include "codegen/ts/ts_types.hpp"

#include <cmath>
#include <iterator>
#include <string_view>

#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_sig.hpp"

namespace ombrix {

namespace {

// Works out what type a type name, variable, call or expression holds, and how that type is
// spelled and initialised in TypeScript. exprTy descends through an expression and hands variables
// to varTy and calls to callTy; these search the fixed tables here and the maps of the emitter,
// and end in tyVal or tyAny when nothing decides. noteKnownTag is the writer among them: it
// records which variable was last given a struct, and exprTy reads that record to type a field
// access. The type of a field therefore depends on which assignments were noted before the query.
constexpr TsSpecialVar tsSpecialVars[] = {
    {"ARGC", "RT.ARGC", tyNum},
    {"ARGV", "RT.ARGV", tyArr},
    {"CONVFMT", "RT.CONVFMT", tyStr},
    {"ENVIRON", "RT.ENVIRON", tyArr},
    {"FILENAME", "RT_REC.FILENAME", tyStr},
    {"FNR", "RT_REC.FNR", tyNum},
    {"FS", "RT.FS", tyStr},
    {"NF", "RT_REC.NF", tyNum},
    {"NR", "RT_REC.NR", tyNum},
    {"OFMT", "RT.OFMT", tyStr},
    {"OFS", "RT.OFS", tyStr},
    {"ORS", "RT.ORS", tyStr},
    {"RLENGTH", "RT.RLENGTH", tyNum},
    {"RS", "RT.RS", tyStr},
    {"RSTART", "RT.RSTART", tyNum},
    {"SUBSEP", "RT.SUBSEP", tyStr},
};
// Pins the row count, so a row added or dropped without changing this number fails to compile.
static_assert(std::size(tsSpecialVars) == 16);

struct TypeNameRow {
  std::string_view name;
  TsTy ty;
};
// Names as written in a type position. They differ from the built-ins of the same name below: the
// type `int` is a bigint, while a call of int() gives a number.
constexpr TypeNameRow kTypeNames[] = {
    {"number", tyVal}, {"dyn", tyVal},       {"float", tyNum},     {"f32", tyNum},
    {"f64", tyNum},    {"i8", tyNum},        {"i16", tyNum},       {"i32", tyNum},
    {"u8", tyNum},     {"u16", tyNum},       {"u32", tyNum},       {"byte", tyNum},
    {"str", tyStr},    {"string", tyStr},    {"bool", tyBool},     {"int", tyBig},
    {"i64", tyBig},    {"u64", tyBig},       {"int64", tyBig},     {"uint", tyBig},
    {"Dict", tyArr},   {"List", tyList},     {"Queue", tyList},    {"Deque", tyList},
    {"Set", tySet},    {"Option", tyStruct}, {"Result", tyStruct}, {"fn", tyFn},
    {"Fn", tyFn},      {"func", tyFn},       {"bytes", tyBytes},
};
static_assert(std::size(kTypeNames) == 31);

// Result types of the built-ins whose result has one.
constexpr TypeNameRow kBuiltinResults[] = {
    {"length", tyNum}, {"index", tyNum},    {"match", tyNum},      {"split", tyNum},
    {"sub", tyNum},    {"gsub", tyNum},     {"sqrt", tyNum},       {"exp", tyNum},
    {"log", tyNum},    {"sin", tyNum},      {"cos", tyNum},        {"atan2", tyNum},
    {"int", tyNum},    {"rand", tyNum},     {"srand", tyNum},      {"system", tyNum},
    {"close", tyNum},  {"fflush", tyNum},   {"float", tyNum},      {"byte", tyNum},
    {"f32", tyNum},    {"f64", tyNum},      {"i8", tyNum},         {"i16", tyNum},
    {"i32", tyNum},    {"u8", tyNum},       {"u16", tyNum},        {"u32", tyNum},
    {"substr", tyStr}, {"sprintf", tyStr},  {"tolower", tyStr},    {"toupper", tyStr},
    {"str", tyStr},    {"TypeName", tyStr}, {"StructType", tyStr}, {"bool", tyBool},
    {"i64", tyBig},    {"u64", tyBig},      {"int64", tyBig},      {"uint", tyBig},
};
static_assert(std::size(kBuiltinResults) == 40);

// The operators that can keep a bigint. exprTy takes division and power out before it asks, and
// reads every operator refused here as boolean, so a new arithmetic operator must be listed.
bool isArith(BinOp op) {
  return op == boAdd || op == boSub || op == boMul || op == boMod || op == boBitAnd ||
         op == boBitOr;
}

// A bigint operand stays one; any other operand gives a number, so minus applied to a string is
// tyNum.
TsTy bigOr(TsTy operand) { return operand == tyBig ? tyBig : tyNum; }

}  // namespace

// The result points into the static table, so it stays valid and is not to be freed; null means an
// ordinary name.
const TsSpecialVar* tsSpecialVar(const std::string& name) {
  for (const TsSpecialVar& v : tsSpecialVars)
    if (name == v.name) return &v;
  return nullptr;
}

bool isSpecialVar(const std::string& n) { return tsSpecialVar(n) != nullptr; }

const char* tsTyName(TsTy ty) {
  switch (ty) {
    case tyVal:
      return "AwkVal";
    case tyNum:
      return "number";
    case tyStr:
      return "string";
    case tyBool:
      return "boolean";
    case tyBig:
      return "bigint";
    case tyArr:
      return "RtAwkArray";
    case tyList:
      return "AwkVal[]";
    case tySet:
      return "Set<AwkVal>";
    case tyStruct:
      return "TsStruct";
    case tyFn:
      return "TsFn";
    case tyBytes:
      return "Uint8Array";
    case tyAny:
      break;
  }
  return "any";
}

// Two different types up to tyBool still fit a boxed value, so number and string give tyVal.
// Number and bigint give tyAny, because tyBig lies above that limit.
TsTy joinTy(TsTy a, TsTy b) {
  if (a == b) return a;
  if (a <= tyBool && b <= tyBool) return tyVal;
  return tyAny;
}

// The table is searched before the program's own types, so a struct that shares a name with a row
// gets the row's type.
TsTy tyOfTypeName(const TsEmitter& st, const std::string& name) {
  for (const TypeNameRow& r : kTypeNames)
    if (name == r.name) return r.ty;
  if (st.structs.count(name) || st.payloadEnums.count(name)) return tyStruct;
  return tyAny;
}

std::string tsTypeText(const TsEmitter& st, const TypeExpr* t) {
  if (!t) return "any";
  const auto& ps = t->params;
  switch (tyOfTypeName(st, t->name)) {
    case tyArr: {
      std::string value = ps.size() < 2 ? "AwkVal" : tsTypeText(st, ps[1].get());
      // The key type is not read, since keys are strings in either form. A Dict of str to f64
      // becomes Map<string, number>, while one whose value type is missing or boxed becomes
      // RtAwkArray.
      return value == "AwkVal" ? "RtAwkArray" : "Map<string, " + value + ">";
    }
    case tyList: {
      std::string elem = ps.empty() ? "AwkVal" : tsTypeText(st, ps[0].get());
      if (elem.empty()) return "[]";
      // The brackets bind tighter than a union bar, so composite text is wrapped first: a List of
      // Dict of str to f64 gives (Map<string, number>)[].
      if (elem.find_first_of(" |") != std::string::npos) return "(" + elem + ")[]";
      return elem + "[]";
    }
    case tySet:
      return "Set<" + (ps.empty() ? std::string("AwkVal") : tsTypeText(st, ps[0].get())) + ">";
    case tyVal:
      return "AwkVal";
    default:
      // Type parameters are dropped here, so an Option of anything is spelled TsStruct.
      return tsTyName(tyOfTypeName(st, t->name));
  }
}

// tsType matters only for arrays and sets, where the constructor must match the declared type; an
// empty text picks the default class.
std::string tsZeroValue(TsTy ty, const std::string& tsType) {
  switch (ty) {
    case tyNum:
      return "0";
    case tyStr:
      return "\"\"";
    case tyBool:
      return "false";
    case tyBig:
      return "0n";
    case tyArr:
      // A variable typed RtAwkArray starts as one: a plain Map is no
      // RtAwkArray, and keeps neither its order nor its methods.
      return "new " + (tsType.empty() ? std::string("RtAwkArray") : tsType) + "()";
    case tyList:
      return "[]";
    case tySet:
      return "new " + (tsType.empty() ? std::string("Set<AwkVal>") : tsType) + "()";
    case tyStruct:
    case tyFn:
      // The cast lets the declaration keep its struct or function type although no value exists
      // yet.
      return "(undefined as any)";
    case tyBytes:
      return "new Uint8Array(0)";
    case tyVal:
    case tyAny:
      break;
  }
  return "undefined";
}

TsTy exprTyNum(const TsEmitter& st, const Node* e) {
  TsTy t = exprTy(st, e);
  return t == tyBool ? tyNum : t;
}

TsTy exprTy(const TsEmitter& st, const Node* e) {
  if (!e) return tyVal;
  switch (e->kind()) {
    case nkNumber:
    case nkGetline:
    case nkGetval:
      return tyNum;
    case nkString:
    case nkConcat:
      return tyStr;
    case nkRegex:
    case nkMatch:
    case nkIn:
      return tyBool;
    case nkVar:
      return e->varIsFuncRef() ? tyFn : varTy(st, e->varName());
    case nkField:
      return tyVal;
    case nkIndex: {
      TsTy a = varTy(st, e->idxArr());
      // The declared element type is not consulted: an element of a Dict of str to f64 is still
      // typed as boxed.
      return a == tyArr || a == tyList ? tyVal : tyAny;
    }
    case nkBinary: {
      BinOp op = e->binOp();
      // These two give a number even when both operands are bigints, so they must be decided
      // before the bigint rule below.
      if (op == boDiv || op == boPow) return tyNum;
      if (!isArith(op)) return tyBool;
      TsTy l = exprTy(st, e->binL().get()), r = exprTy(st, e->binR().get());
      // A bigint survives only beside another bigint or a non-negative whole literal. With x a
      // bigint, x + 1 is tyBig, but x + 1.5 and x + y with y a number are tyNum.
      if ((l == tyBig && r == tyBig) || (l == tyBig && isNonNegIntLit(e->binR().get())) ||
          (r == tyBig && isNonNegIntLit(e->binL().get())))
        return tyBig;
      return tyNum;
    }
    case nkUnary:
      if (e->unOp() == uoNot) return tyBool;
      return bigOr(exprTy(st, e->unOperand().get()));
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return bigOr(exprTy(st, e->incrTarget().get()));
    case nkAssign: {
      if (e->asgnOp() != aoAssign) return tyNum;
      const Node* t = e->asgnTarget().get();
      // The type is that of the variable, not of the value: with s a string variable, `s = 1` is
      // tyStr.
      if (t && t->kind() == nkVar) return varTy(st, t->varName());
      return exprTyNum(st, e->asgnValue().get());
    }
    case nkTernary:
      // Both arms are read as stored values. A comparison in one arm and 3 in the other join to
      // tyNum; with exprTy they would be tyBool and tyNum and join to tyVal.
      return joinTy(exprTyNum(st, e->ternThen().get()), exprTyNum(st, e->ternElse().get()));
    case nkCall:
      return callTy(st, e);
    case nkLambda:
      return tyFn;
    case nkCollectionLit:
      return e->collKind() == ckDict ? tyArr : e->collKind() == ckSet ? tySet : tyList;
    case nkCoerce:
      return tyOfTypeName(st, e->coerceTargetType());
    case nkFieldAccess: {
      const Node* x = e->faTarget().get();
      if (x && x->kind() == nkVar) {
        // Only a plain variable with a recorded struct gives a typed field; any other target
        // leaves the field tyAny.
        auto tag = st.knownTags.find(x->varName());
        if (tag != st.knownTags.end()) return structFieldTy(st, tag->second, e->faField());
      }
      return tyAny;
    }
    default:
      // Ranges, invokes and every other kind.
      return tyAny;
  }
}

TsTy callTy(const TsEmitter& st, const Node* call) {
  const std::string& name = call->callName();
  if (!call->callIsBuiltin()) {
    // A struct construction looks like a call, so it is tested before the signatures. A function
    // without a result gives tyVal, as does a known function that has no signature entry; an
    // unknown name gives tyAny.
    if (st.buildsStruct(call)) return tyStruct;
    auto sig = st.infos.find(fnKeyOf(name, call->srcFile, st.privSrcs));
    if (sig != st.infos.end()) return sig->second.retVoid ? tyVal : sig->second.retTy;
    return st.fnNames.count(name) ? tyVal : tyAny;
  }
  for (const TypeNameRow& r : kBuiltinResults)
    if (name == r.name) return r.ty;
  return tyAny;
}

// Answers tyAny when the struct or field is unknown or the field has no declared type, so callers
// need no check of their own.
TsTy structFieldTy(const TsEmitter& st, const std::string& structName,
                   const std::string& fieldName) {
  auto s = st.structs.find(structName);
  if (s == st.structs.end()) return tyAny;
  const StrList& fields = s->second->structFields();
  const TypeList& types = s->second->structFieldTypes();
  // A bool field holds the value stored, not its truth.
  for (size_t i = 0; i < fields.size(); i++)
    if (fields[i] == fieldName)
      return i < types.size() && types[i] && types[i]->name != "bool"
                 ? tyOfTypeName(st, types[i]->name)
                 : tyAny;
  return tyAny;
}

std::optional<TsVarDecl> lookupVar(const TsEmitter& st, const std::string& name) {
  const TsLocal* l = st.scoped(name);
  if (!l) return std::nullopt;
  TsVarDecl d;
  d.tsName = l->id;
  // The array flag outranks the declared type name, and that name outranks the inferred type.
  d.ty = l->array ? tyArr : l->type.empty() ? l->ty : tyOfTypeName(st, l->type);
  d.pt = l->pt;
  d.tsType = l->tsType;
  return d;
}

bool isArrayGlobal(const TsEmitter& st, const std::string& name) {
  // A global's key has nothing before the tab, the form varKeyOf builds for names that are not
  // local.
  return st.arrays.count("\t" + name) != 0;
}

TsTy varTy(const TsEmitter& st, const std::string& name) {
  // The order of these tests is the shadowing rule: a local hides a special variable or global of
  // the same name, and the recorded pre-types outrank functions, structs and arrays.
  if (auto d = lookupVar(st, name)) return d->ty;
  if (const TsSpecialVar* v = tsSpecialVar(name)) return st.heldTexts.count(name) ? tyVal : v->ty;
  if (auto p = st.preTys.find(name); p != st.preTys.end()) return p->second;
  if (st.fnNames.count(name)) return tyFn;
  // A struct without fields can stand as a value by its bare name; one with fields falls through
  // to the later tests.
  if (auto s = st.structs.find(name); s != st.structs.end() && s->second->structFields().empty())
    return tyStruct;
  if (isArrayGlobal(st, name)) return tyArr;
  auto g = st.globalTys.find(name);
  return g == st.globalTys.end() ? tyVal : g->second;
}

void TsEmitter::noteKnownTag(const Node* assign) {
  const Node* t = assign->asgnTarget().get();
  // A compound assignment or a target that is not a variable leaves the record as it was.
  if (assign->asgnOp() != aoAssign || !t || t->kind() != nkVar) return;
  const Node* v = assign->asgnValue().get();
  if (v && v->kind() == nkCall && buildsStruct(v))
    knownTags[t->varName()] = v->callName();
  else
    knownTags.erase(t->varName());
}

bool isNonNegIntLit(const Node* e) {
  if (!e || e->kind() != nkNumber) return false;
  double v = e->numVal();
  // Infinity equals its own truncation, so it needs the isfinite test; NaN already fails v >= 0. A
  // literal 3.0 passes and 2.5 does not.
  return v >= 0 && std::isfinite(v) && std::trunc(v) == v;
}

}  // namespace ombrix
