// The section writers of a generated Nim module, in module order: header,
// source lines and fatal procedure, specials, prelude, globals, ARGV, hoisted
// regexes, procedures, signals, run phases, and main or the JIT entry.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

void emitHeader(CodegenCtx& ctx, const Node* program, Lines& out);
void emitSourceLines(CodegenCtx& ctx, const std::string& source, Lines& out);
void emitSpecials(CodegenCtx& ctx, Lines& out);
void emitPrelude(CodegenCtx& ctx, Dialect dialect, const std::vector<std::string>& rangeFlags,
                 Lines& out);
std::string threadLocalRecordState(const std::string& text);
void genGlobalsSection(CodegenCtx& ctx, const Node* program, bool rawArgs, Lines& out);
void genArgvPrelude(CodegenCtx& ctx, const Node* program, Lines& out);
void genRegexAndExternDecls(CodegenCtx& ctx, const Node* program,
                            const std::vector<std::pair<std::string, int64_t>>& regexes,
                            Lines& out);
void genExternDecls(CodegenCtx& ctx, const Node* program, Lines& out);
void genForwardDecls(CodegenCtx& ctx, const Node* program, Lines& out);
void genFunctionDefs(CodegenCtx& ctx, const Node* program, Lines& out);
void genHatchWorkers(CodegenCtx& ctx, const Node* program, Lines& out);
void genSignalSection(CodegenCtx& ctx, const Node* program, Lines& out);
std::string signalExprText(const std::string& name);
void genRunPhases(CodegenCtx& ctx, const Node* program,
                  const std::vector<std::pair<std::string, std::string>>& assigns,
                  const std::vector<std::string>& rangeFlags, Lines& out);
Lines genRuleDispatch(CodegenCtx& ctx, const Node* program,
                      const std::vector<std::string>& rangeFlags, size_t level);
void genMain(CodegenCtx& ctx, const Node* program, bool hasRecordLoop, const std::string& fs,
             const std::vector<std::string>& progFiles, const Lines& finalLines,
             const Lines& fieldLines, Lines& out);
void genJitEntry(CodegenCtx& ctx, const std::vector<std::string>& varNames, Lines& out);

// The lowering of statements and conditions that this back end has so far;
// whatever it cannot lower raises CodegenError naming the construct.
void genStmt(CodegenCtx& ctx, const Node* stmt, Lines& out, size_t level, bool inTco);
Lines genStmtOrDiscard(CodegenCtx& ctx, const Node* stmt, size_t level, bool inTco);
std::string genMatchExpr(CodegenCtx& ctx, const Node* expr);

}  // namespace ombrix
