// The passes that prepare one C unit: the per-run reset of the emitter
// state, the refusal checks, the struct, type and function tables,
// variable discovery, slot assignment and the call-target helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codegen/c/cemit_ctx.hpp"

namespace ombrix {

// Fills the program-derived part of CEmitState and ctx.needsEnviron; refuses
// a `use contained` rule outside reactor mode.
void cgenResetState(CEmitCtx& ctx);
// userFuncDefs, funcDefOrder, the struct tables and structFinalLines.
void cgenRegisterStructFinals(CEmitCtx& ctx);
// varSlots, arrSlots (variable discovery) and the native-function sets.
void cgenAssignSlots(CEmitCtx& ctx);

// Some block of the tree is an arena block.
bool programUsesArenas(const Node* program);
// break / continue outside a loop; refuses with the keyword and the line.
void cemitCheckLoopControl(const Node* node, int loopDepth);
// A named function used as a value.
void cemitCheckFuncRefValues(const Node* program);

// Built-in variables compiled programs do not keep (RT, FPAT, SYMTAB,
// FIELDWIDTHS where the dialect has them), and those they keep read-only.
void checkNotUnsupportedBuiltin(std::string_view name);
void checkNotWriteBuiltin(std::string_view name);

// The names `let` declares under node, nested lambdas excluded.
std::vector<std::string> collectLetNames(const Node* node);

// The fourteen AWK scalars the runtime holds, and ARGV and ENVIRON.
bool isSpecialScalarName(std::string_view name);
bool isSpecialArrayName(std::string_view name);

// The file whose private function a call from srcFile names.
std::string privateFnSource(std::string_view name, std::string_view srcFile);
// The definition a call names: a function private to srcFile first, else
// the table's entry; nil when none.
const Node* resolveCallTarget(std::string_view name, std::string_view srcFile,
                              const FuncDefMap& userFuncDefs);
// fn has a parameter var of array (or conflicting) kind.
bool isArrayParam(std::string_view fn, std::string_view var, const AnalysisResult& analysis);

}  // namespace ombrix
