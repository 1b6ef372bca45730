// The language server's loop: settings from the command line and from
// initialize, dispatch by method, the lifecycle methods and formatting.
// `ombrix --lsp` and `ombrix-lsp` both run it through lspRunProgram.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "tools/lsp/lsp_transport.hpp"

namespace ombrix {

// "posix" and "posix2018" dlPosix2018, "posix2024", "kelso", "common",
// "common2024" dlCommon2024, "dorrik"; any other word dlDorrikin.
Dialect dialectFromName(std::string_view word);
// Applies "--dialect" and "--profile" (with "=" or the next argument),
// "--certifiable", "--safety-critical" and "--assertable" among args, later
// ones winning; ignores the rest.
void lspApplyArguments(const std::vector<std::string>& args);
// The initialize result for these params (their options applied first).
LspJson lspInitialize(const LspJson& params);
// The formatting answer: one edit over the whole document, or none when the
// formatter refuses.
LspJson lspFormatting(const std::string& uri);
// Serves until "exit" or the end of input. A body that is not JSON, a
// message that is no object, an unknown request and a request with missing
// params are answered with the protocol's errors and the loop goes on; a bad
// Content-Length, a failed write or a handler's own error leaves it.
void lspServe(const std::vector<std::string>& args);
// lspServe with the program's top level: the exit status, 0 after a normal
// return, 1 after the unhandled-error report on standard error.
int lspRunProgram(const std::vector<std::string>& args);

}  // namespace ombrix
