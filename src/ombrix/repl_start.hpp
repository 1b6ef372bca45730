// `--repl`: the settings file, the environment and the options resolved
// into the session's start settings, then the session.
#pragma once

#include "cli_options.hpp"

namespace ombrix {

[[noreturn]] void startRepl(const CliOptions& opts);

}  // namespace ombrix
