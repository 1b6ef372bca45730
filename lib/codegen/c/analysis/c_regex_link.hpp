// Whether a unit takes the runtime's regex engine in: a program whose runs
// can never compile a pattern links without it (a smaller executable that
// maps less at start).
#pragma once

#include <string_view>

#include "codegen/c/cemit_ctx.hpp"

namespace ombrix {

// programPart is the unit's own code (after the declaration block).
bool unitNeedsRegexEngine(const CEmitCtx& ctx, std::string_view programPart);

// The statement main runs first when the unit needs the engine.
inline constexpr const char* kRegexEngineLinkCall = "  ombrix_regex_link_engine();\n";

}  // namespace ombrix
