// Expression lowering of the C emitter, one entry per C context the
// expression is wanted in (value handle, double, long long, C string, native
// string, condition), and the array and subscript helpers the statement
// routines share.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// A C `int` value handle of the expression's value.
std::string vHandle(const Node* e, LowerCtx& cx);
// A C `long long`; raises "nil expression node for emitIntCtx" for nil.
std::string emitIntCtx(const Node* e, LowerCtx& cx);
// A C `double`; raises "nil expression node" for nil.
std::string emitExpr(const Node* e, LowerCtx& cx);
// A C `ombrix_nstr_t`.
std::string nstrCtx(const Node* e, LowerCtx& cx);
// True when nstrCtx reads the expression as a field's text where it lies
// (ombrix_field_nstr of its number).
bool nstrReadsField(const Node* e, LowerCtx& cx);
// A string literal as a native string: its static bytes, with no runtime call
// and no copy (a C literal outlives every value reset).
std::string nstrLiteral(std::string_view text);
// A C `const char*`.
std::string strCtx(const Node* e, LowerCtx& cx);
// A C `int`, non-zero when the value is true; raises "nil condition node".
std::string cbool(const Node* e, LowerCtx& cx);

// True when the let's value must go through the run-time checked coercion.
bool needsCheckedCoercion(const Node* let, bool intOrBoolType);
// A typed collection built straight from a collection literal, or "".
std::string emitTypedCollectionLit(const Node* init, const TypeExpr* declType,
                                   std::string_view typeMode, LowerCtx& cx);
// True when the expression may carry a number.
bool mayBeNumeric(const Node* e, LowerCtx& cx);
// True when the expression reads an element of a registered global array or
// of an array parameter of the current function.
bool isArrayElemRead(const Node* e, LowerCtx& cx);
// Raises "builtin function not yet supported in --emit-c: " + name for
// built-ins the C back end does not lower.
void checkBuiltinSupported(std::string_view name);
// "_a" + position for an array parameter of the current function, else the
// global array slot; raises "unregistered array variable: " + name.
std::string arrSlotExpr(std::string_view arr, LowerCtx& cx);
// The string key of the subscripts (joined with SUBSEP).
std::string emitSubscriptKey(const NodeList& subs, LowerCtx& cx);
// ARGV and ENVIRON: the key of the subscripts as a native string, which
// keeps a NUL byte the key holds, and the runtime entry for op ("get",
// "get_num", "v", "set", "incr", "in", "del") that takes it.
std::string specialArrayKey(const NodeList& subs, LowerCtx& cx);
std::string specialArrayFn(std::string_view arr, std::string_view op);
// "num" for integer and float types, "str" for str, "" otherwise.
std::string typedElemFamily(std::string_view typeName);
// "__awk_nb_" / "__awk_nl_" + the sanitized array name.
std::string numBaseVar(std::string_view arr);
std::string numLenVar(std::string_view arr);
// Provably a non-negative integer.
bool isNonNegIntExpr(const Node* e);
// An nkIndex with one subscript that a hoisted pointer record covers: its
// element is read or written through the pointer without a range check.
bool isHoistedInBounds(const Node* access);
// "(" + long long text + ")" or "(long)(" + double text + ")".
std::string emitLongIndex(const Node* sub, LowerCtx& cx);

// How a subscript is passed: the entry suffix ("" when the string key must
// be used) and the C text of each key part.
struct KeyShape {
  std::string suffix;
  std::vector<std::string> parts;
};
KeyShape subscriptKeyShape(const NodeList& subs, LowerCtx& cx);
// The string key a call of this shape takes: "" when the shape carries the
// key parts, so that only keys the code uses are joined as C strings.
std::string shapeKeyText(const KeyShape& shape, const NodeList& subs, LowerCtx& cx);
// The shape with key parts moved to fresh temporaries where needed, and the
// declarations of those temporaries.
std::pair<KeyShape, std::string> hoistSubscriptKeys(const KeyShape& shape, bool valueImpure,
                                                    bool valueEffectFree);
bool isEffectFreeExpr(const Node* e, const AnalysisResult& analysis);
// prefix + suffix + "(" + slot + ", " + key parts + extra + ")".
std::string emitArrayKeyCall(std::string_view prefix, std::string_view slot, const KeyShape& shape,
                             std::string_view strKey, std::string_view extra);
// "__ombrix_kidx" + the next keyTempCounter.
std::string freshKeyTemp();
// A getline expression; sets getlineScratchSlot for an element or integer target.
std::string emitGetlineExpr(const Node* e, LowerCtx& cx);

}  // namespace ombrix
