// The emitter's own small type system: what a variable, parameter, result
// or expression holds, its TypeScript spelling and initial value, and the
// queries the pre-pass and the declarations ask of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

struct TsEmitter;

// In this order: the join and the "above tyBool" tests compare ordinals.
enum TsTy : uint8_t {
  tyVal,     // boxed value with the string/number duality
  tyNum,     // number
  tyStr,     // string
  tyBool,    // boolean
  tyBig,     // 64-bit integer (a bigint)
  tyArr,     // associative array or dictionary
  tyList,    // list, queue or deque
  tySet,     // set
  tyStruct,  // struct, Option, Result or payload enum value
  tyFn,      // function value
  tyBytes,   // byte string
  tyAny,     // anything
};

// A declared variable: its TypeScript name and type, the declared type
// expression (may be none) and the TypeScript type text ("": tsTyName(ty)).
struct TsVarDecl {
  std::string tsName;
  TsTy ty = tyVal;
  TypeExprRef pt;
  std::string tsType;
};

// One row of the special variables: name, TypeScript expression, type.
struct TsSpecialVar {
  const char* name;
  const char* expr;
  TsTy ty;
};
const TsSpecialVar* tsSpecialVar(const std::string& name);

const char* tsTyName(TsTy ty);
TsTy joinTy(TsTy a, TsTy b);
TsTy tyOfTypeName(const TsEmitter& st, const std::string& name);
std::string tsTypeText(const TsEmitter& st, const TypeExpr* t);
std::string tsZeroValue(TsTy ty, const std::string& tsType);

TsTy exprTy(const TsEmitter& st, const Node* e);
// The same with tyBool read as tyNum: the type a stored value has.
TsTy exprTyNum(const TsEmitter& st, const Node* e);
TsTy callTy(const TsEmitter& st, const Node* call);
TsTy structFieldTy(const TsEmitter& st, const std::string& structName,
                   const std::string& fieldName);
std::optional<TsVarDecl> lookupVar(const TsEmitter& st, const std::string& name);
bool isArrayGlobal(const TsEmitter& st, const std::string& name);
TsTy varTy(const TsEmitter& st, const std::string& name);
bool isNonNegIntLit(const Node* e);

}  // namespace ombrix
