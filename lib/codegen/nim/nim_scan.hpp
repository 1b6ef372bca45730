// The pre-passes: program-wide facts gathered before any section is written
// (hatch carriers, field and signal use, JIT slots, structs, range flags,
// hoisted regular expressions) and the tree predicates the writers share.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// What a program with a select statement is told.
inline constexpr const char* kNimSelectRefusal =
    "select is interp-only for now (#64; nim-AOT has no embedded interpreter); run with --interp";

bool containsNodeKind(const Node* n, std::initializer_list<NodeKind> kinds);
bool usesArenaBlock(const Node* n);
bool callsVecBuiltin(const Node* n);
bool callsSignalControl(const Node* n);
bool programUsesFields(const Node* program);
bool programUsesNext(const Node* program);
bool hasMainRules(const Node* program);

// Array representation. The global arrays the interpreter holds as integer
// arrays (dorrik dialects, no thread hatch) are `AwkIntArray`s here too,
// but for those a user function takes whole; the rest stay `AwkArray`s.
// `isIntArray` adds the switch DORRIK_INT_INFER ("0" turns it off), read
// at each call. `isU8Array`: an integer array whose every element store
// the byte-array proof shows to be 0..255 keeps byte lanes.
void collectIntArrays(CodegenCtx& ctx, const Node* program);
// Integer arrays passed whole: a function's array parameter is an
// `AwkIntArray` where the facts give it int64 elements and every call
// passes an integer array (by position, from a plain call); an integer
// array passed anywhere else, or to a parameter that is no such one, is an
// AWK array. Run again once the -v scalars are known.
void settleIntArrayParams(CodegenCtx& ctx, const Node* program);
bool intArrayParamHeld(const CodegenCtx& ctx, const std::string& fn, const std::string& p);
bool isIntArrayParam(const CodegenCtx& ctx, const std::string& fn, const std::string& p);
bool isU8ArrayParam(const CodegenCtx& ctx, const std::string& fn, const std::string& p);
bool cgIntInferOn();
bool intArrayEligible(const CodegenCtx& ctx, const std::string& name);
bool isIntArray(const CodegenCtx& ctx, const std::string& name);
bool isU8Array(const CodegenCtx& ctx, const std::string& name);
// The array's elements may be held as unboxed numbers (the value analyses'
// verdict): the entry point of packed forms; the boxed path does not ask.
bool isNumElemArray(const CodegenCtx& ctx, const std::string& name);
// Number arrays: the arrays of numbers (by the value analyses, no thread
// hatch) that are no integer arrays are `AwkNumArray`s, float64 lanes
// until a store no lane keeps, then AWK elements, so every read gives what
// the interpreter's array gives. A function's array parameter is one where
// the facts say so (`isNumArrayParam`) and every call passes one: an AWK
// array would not fit it (no -v scalar, no argument bound by name or from
// a lambda). Run after collectIntArrays and collectOptionScalars.
void collectNumArrays(CodegenCtx& ctx, const Node* program);
bool isNumArrayParam(const CodegenCtx& ctx, const std::string& fn, const std::string& p);
// The parameter p of fn is held as an `AwkNumArray`.
bool numArrayParamHeld(const CodegenCtx& ctx, const std::string& fn, const std::string& p);
// The name is held as an `AwkNumArray` where the current function sees it.
bool isNumArray(const CodegenCtx& ctx, const std::string& name);
// The switch OMBRIX_PAIRSTORE_OFF (any non-empty value), read once.
bool nimPairStoreOff();
// An integer-array store's text taken apart: key temporary, key
// expression, array and value; false for any other text.
struct IntArrayStore {
  std::string keyTemp, keyExpr, array, value;
};
bool matchIntKeySetBlock(const std::string& text, IntArrayStore& out);
// The arrays only hatched actor namespaces name (an element, for-in, `in`
// or delete), unknown to the analysis: each once, in the order of first
// use. prepareContext enters them as global arrays.
std::vector<std::string> collectActorArrays(const CodegenCtx& ctx, const Node* program);
void prepareContext(CodegenCtx& ctx, const Node* program, const std::vector<int64_t>& jitFieldNums,
                    bool jitUsesNF, const std::vector<std::string>& jitArrNames);
// Every struct declared anywhere in the tree, nested ones too.
std::set<std::string> collectStructNames(const Node* program);
// Whether the program can look at a struct at run time (traits, impls, a
// field access, a freeze, a constructor or a reflection call): only then
// does the runtime need the struct registered.
bool usesStructsDynamically(const Node* program, const std::set<std::string>& names);
// Fills the struct tables; the lines register structs a program inspects.
void registerStructs(CodegenCtx& ctx, const Node* program, Lines& finalLines, Lines& fieldLines);
std::vector<std::string> rangeFlagNames(const Node* program);
std::vector<std::pair<std::string, int64_t>> collectHoistedRegexes(const Node* program);

}  // namespace ombrix
