// Built-in and call lowering of the C emitter: integer conversions and
// narrowing, checked coercions, numeric and string built-in calls, and the
// C names and source locations of user calls.
#pragma once

#include <string>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// long long text converting e to the integer type, trapping or wrapping.
std::string emitIntConversion(const Node* e, std::string_view typeName, OverflowMode mode,
                              LowerCtx& cx, const Node* reportNode, TypeMode typeMode,
                              const Node* checkedLet);
// long long text of an argument bound to an inferred integer parameter: the
// inference proved every such value a whole number below 2^53, which the
// inline truncation keeps exactly.
std::string emitInferredIntArg(const Node* e, LowerCtx& cx);
// The text unchanged for i64 and int, else narrowed with a trap or a wrap.
std::string emitIntNarrow(const std::string& text, std::string_view typeName, OverflowMode mode,
                          const Node* reportNode);
// The C variable holding v when v is a native integer (a let, parameter
// or global), else "".
std::string nativeIntVarCName(const std::string& v, LowerCtx& cx);
// The statement storing the ombrix_nstr_t text into v as the interpreter
// stores a text (a for-in key, a getline record, a sub result) into a
// declared integer, when v is held in a C integer; "" when it is not.
// Overflow errors name `at`.
std::string emitIntTextStore(const std::string& v, const std::string& text, const Node* at,
                             LowerCtx& cx);
// The double text of a checked let's initialiser: a value that may be a
// collection or a struct goes through ombrix_v_num_checked, which reports it.
std::string emitCheckedLetNumber(const Node* let, const Node* init, LowerCtx& cx);
// The ombrix_coerce_checked( call for the let's declared type.
std::string emitCheckedCoercion(const Node* let, const std::string& valueText);
// double text of a built-in call with a numeric result.
std::string emitBuiltinCallNum(const Node* call, LowerCtx& cx);
// int() of arg where the interpreter computes it in doubles (arithmetic over
// a choice or over a function result not held as an integer), as a C
// double; empty where int() of arg is no such form.
std::string choiceIntNum(const Node* arg, LowerCtx& cx);
// const char* text of a built-in call with a string result.
std::string emitBuiltinCallStr(const Node* call, LowerCtx& cx);
// toupper, tolower, substr and sprintf as a native string (NUL bytes kept);
// "" for any other call.
std::string emitBuiltinCallNStr(const Node* call, LowerCtx& cx);
// int value-handle text of any built-in call.
std::string vhBuiltinCallHandle(const Node* call, LowerCtx& cx);
// Refuses what compiled code cannot yet do as the interpreter does (see
// c_builtin_refusals.cpp).
void cemitCheckNativeBuiltins(const Node* program, const AnalysisResult& analysis);
// True when the node is an integer literal (or its negation) that cannot
// fit the type.
bool literalOutOfRange(const Node* e, std::string_view typeName);

// "awk_" + sanitized name; a file-private function gets the FNV-1a hash of
// its owning file: "awk_" + 16 hex digits + "_" + name.
std::string userFuncCName(std::string_view name, std::string_view srcFile, bool exported);
// The 16 lowercase hex digits of the 64-bit FNV-1a hash of a path.
std::string fnv1aHexOfPath(std::string_view path);
// Names of the generated trait and impl dispatchers, never file-private.
bool isDispatchHelperName(std::string_view name);
// The declared mode of parameter pos; pmDefault out of range.
ParamMode paramModeAt(const Node* fnDef, size_t pos);
// "1" i8, "2" u8, "3" i16, "4" u16, "5" i32, "6" u32, "0" otherwise.
std::string intNormalizeCode(std::string_view typeName);
// cStrLit(file) + ", " + line; the run's source name and 0 for none.
std::string cSrcLocArgs(const Node* node);
// The trapping macro or wrapping call of +, - or *.
std::string cemitNativeOpCode(BinOp op, const std::string& l, const std::string& r,
                              OverflowMode mode, const Node* node);
// The declared integer type of a native-integer variable ("i64" by default).
std::string nativeIntTypeOf(std::string_view name, std::string_view fn, LowerCtx& cx);
// A fresh temporary array of the representation the callee's array
// parameter takes, for a call that omits it.
std::string absentArrayArg(std::string_view fn, std::string_view param,
                           const AnalysisResult& analysis);

}  // namespace ombrix
