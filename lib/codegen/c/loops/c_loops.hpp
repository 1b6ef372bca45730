// Loop lowering of the C emitter (while, do-while, C-style for, the hoisted
// pointer loops, the limb-array, guarded typed and 4-lane vector shapes)
// and the hand-off to the stackless coroutine emitter.
#pragma once

#include <stdexcept>
#include <string>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// Each appends the whole loop, lowering the body through the statement
// dispatcher with a deeper indent and the same body context.
void emitWhileLoop(const Node* node, LowerCtx& cx);
void emitDoWhileLoop(const Node* node, LowerCtx& cx);
void stmtForC(const Node* node, LowerCtx& cx);

// What the stackless emitter cannot lower; generateC makes it a reason.
class StacklessError : public std::runtime_error {
 public:
  explicit StacklessError(const std::string& msg) : std::runtime_error(msg) {}
};
// The whole C unit of a coroutine program.
std::string generateStacklessC(const Node* program, const YieldInfo& yieldInfo);

// A for header's initialisation or update expression; "" for nil.
std::string emitForHeaderExpr(const Node* e, LowerCtx& cx);
bool hasUnsafeLoopCall(const Node* body, const AnalysisResult& analysis);
// The loop with hoisted typed-array pointers when there is a plan for it;
// false (nothing appended) when the caller must emit the loop itself.
bool emitCappedHoistedLoop(const Node* node, const Node* cond, const Node* body, bool isWhile,
                           const std::string& condText, const std::string& initText,
                           const std::string& updateText, bool allNative, LowerCtx& cx);
// The two-pointer form of a while loop; false (nothing appended) when the
// loop is not one.
bool emitTwoPointerLoop(const Node* node, const Node* cond, const Node* body,
                        const std::string& condText, bool allNative, LowerCtx& cx);
// The loop head, the per-iteration reset unless allNative, the body at the
// header's indent, and the closing brace.
void emitLoopText(const Node* body, bool isWhile, const std::string& condText,
                  const std::string& initText, const std::string& updateText, bool allNative,
                  LowerCtx& cx);
// The five lines that keep compilers from vectorising the next loop.
void emitNoVectorizePragmas(CLines& out, std::string_view indent);
// The 4-lane vector form of a C-style for loop; false (nothing appended)
// when the loop is not eligible.
bool emitAutovecFor(const Node* forNode, const std::string& initText, const std::string& condText,
                    const std::string& postText, bool whollyNative, LowerCtx& cx);
// Reloads the hoisted element pointer and length of each array, in order.
void emitHoistReloads(const std::vector<std::string>& arrays, LowerCtx& cx);
// The fixed helper text that the vector loops call, placed once per unit.
std::string cgenI64SafeHelpers();

}  // namespace ombrix
