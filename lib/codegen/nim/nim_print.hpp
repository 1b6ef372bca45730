// print and printf of the Nim back end: the destination a finished text goes
// to, the fast shapes of a plain print, and a printf whose literal format is
// parsed while the program is generated.
#pragma once

#include <string>

#include "codegen/nim/nim_ctx.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// A print statement: one or two lines.
void genPrintStmt(CodegenCtx& ctx, const Node* s, Lines& out, size_t level);
// The statement that writes payload (a Nim string) to the destination: the
// runtime's standard output, or the redirection's file or command.
std::string genPrintTarget(CodegenCtx& ctx, RedirectKind redirect, const Node* target,
                           const std::string& payload);
// print substr(s, m[, n]) alone as one call that writes the bytes and ORS;
// "" when the item is no such call.
std::string genPrintSubstrFast(CodegenCtx& ctx, const Node* item);
// A printf statement: one line.
void genPrintfStmt(CodegenCtx& ctx, const Node* s, Lines& out, size_t level);
// The formatted text of a literal format over the values, built from the
// runtime's single conversions; "" when the format is no literal, does not
// parse, wants more values than given or has a conversion without a form.
std::string genPrintfInline(CodegenCtx& ctx, const Node* format, const NodeList& values);
// printf "%c", v to standard output.
bool isPrintfPercentC(const Node* s);

}  // namespace ombrix
