// Loop lowering of the C emitter (while, do-while, C-style for, the hoisted
// pointer loops) and the hand-off to the stackless coroutine emitter.
#pragma once

#include <stdexcept>
#include <string>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// Each appends the whole loop, lowering the body through the statement
// dispatcher with a deeper indent and the same body context.
void stmtWhile(const Node* node, LowerCtx& cx);
void stmtDoWhile(const Node* node, LowerCtx& cx);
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
// false when the caller must emit the loop itself.
bool emitHoistedLoop(const Node* node, const Node* cond, const Node* body, bool flag,
                     const std::string& condText, const std::string& initText,
                     const std::string& updateText, bool allNative, LowerCtx& cx);
// The five lines that keep compilers from vectorising the next loop.
void emitNoVectorizePragmas(CLines& out, std::string_view indent);

}  // namespace ombrix
