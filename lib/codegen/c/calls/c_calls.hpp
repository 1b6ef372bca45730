// Calls that are not built-ins: user functions (native and boxed), struct
// construction, calls through callable values, lambdas, externs and
// collection literals, with their arguments evaluated in the interpreter's
// order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/c/expr/c_expr_internal.hpp"

namespace ombrix {

// A built-in call as a value handle (the built-in lowering provides it).
std::string vhBuiltinCallHandle(const Node* call, LowerCtx& cx);

// The first lines of every emitted function: the interpreter's check for a
// stack near its end (WebAssembly builds have no guarded stack).
inline constexpr const char* kStackCheck =
    "#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)\n"
    "  ombrix_stack_check();\n"
    "#endif\n";

// Natively emitted functions push no frame: under WebAssembly they count
// their depth themselves, so that recursion too deep for the host's stacks
// ends with the interpreter's message rather than a trap.
inline constexpr const char* kWasmDepthEnter =
    "#if defined(OMBRIX_WASI) || defined(OMBRIX_WASM_FREESTANDING)\n"
    "  { extern void ombrix_wasm_depth_enter(void); ombrix_wasm_depth_enter(); }\n"
    "#endif\n";
inline constexpr const char* kWasmDepthLeave =
    "#if defined(OMBRIX_WASI) || defined(OMBRIX_WASM_FREESTANDING)\n"
    "  { extern void ombrix_wasm_depth_leave(void); ombrix_wasm_depth_leave(); }\n"
    "#endif\n";

// ---- Argument binding -------------------------------------------------

// The arguments of a user call bound to its target's parameters: per
// parameter the index of its argument, or -1. Raises "more arguments than
// parameters in call to f" and "named-argument binding error in call to f:
// ...".
struct CallBinding {
  const Node* fnDef = nullptr;
  std::vector<int64_t> slots;
};
CallBinding bindUserCall(const Node* call, const LowerCtx& cx);

// One argument text for one parameter: argIndex -1 for a placeholder that
// no argument gave (node nil).
struct BoundArg {
  std::string ctype;
  std::string text;
  const Node* node = nullptr;
  int64_t argIndex = -1;
};
// head + the per-parameter texts joined by ", " + tail. When the arguments
// must keep the interpreter's order (one may have effects and another is
// not a literal), each given argument is first bound to a temporary in call
// order, inside a statement expression.
// When the operands must keep the interpreter's order (one may have effects
// and another is not a literal), binds each non-literal one to a fresh
// temporary, in order, and returns the declarations; "" otherwise.
std::string bindInCallOrder(std::vector<COperand>& ops, LowerCtx& cx);
// value, or "({ " decls value "; })".
std::string withDecls(const std::string& decls, const std::string& value);
std::string orderedArgCall(std::string_view head, const std::vector<BoundArg>& perParam,
                           std::string_view tail, LowerCtx& cx);

// ---- User functions ---------------------------------------------------

std::string vhUserCallHandle(const Node* call, LowerCtx& cx);
// The value handles a boxed function's parameters take from a call, in
// parameter order (texts still to be evaluated in call order).
// A declared integer global bound by reference takes its C variable's value
// into its slot once every argument has run (`before`, comma-terminated
// expressions) and loads it back after the call (`after`, statements).
struct RefSync {
  std::string before, after;
};
// sync, when given, collects them; without it a call that needs them is
// refused.
std::vector<BoundArg> boxedUserCallArgs(const Node* call, const CallBinding& b, LowerCtx& cx,
                                        RefSync* sync = nullptr);
// The declared integer globals (refSlotIntGlobals) that some call binds to
// a reference parameter of a callee that may reach them by name, run a
// function value or, for inout and alias, exit.
NameSet collectRefSlotIntGlobals(const Node* program, const AnalysisResult& analysis,
                                 const FuncDefMap& userFuncDefs);

// ---- Structs and callable values --------------------------------------

std::string emitStructConstruct(const Node* call, LowerCtx& cx);
std::string vhCallableVarHandle(const Node* call, LowerCtx& cx);

// ---- Externs -----------------------------------------------------------

std::string emitExternCall(const Node* call, LowerCtx& cx);

// ---- Collection literals -------------------------------------------------

// "(int[]){" handles "}" or "(int*)0".
std::string handleArrayText(const std::vector<std::string>& handles);
// "(const char*[]){" literals "}" or "(const char**)0".
std::string nameArrayText(const std::vector<std::string>& names);

}  // namespace ombrix
