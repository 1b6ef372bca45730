// The entry of ombrix-lsp: the front end's tables, then the language
// server alone (lspRunProgram), on a large stack so that a deeply nested
// document parses as it would under ombrix. No interpreter is linked.
#include <unistd.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/collections/vec_values.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/text/regex_engine.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "tools/lsp/lsp_server.hpp"

namespace {

// Answers a help request directly, or else sets up the front end's tables and hands the remaining
// arguments to the language server. main looks for help first, so that answer needs neither the
// large stack nor the tables. Otherwise it passes its arguments through a MainArgs to serve, which
// runs the set-up calls before lspRunProgram and returns the server's result as the exit status.
constexpr std::string_view kHelp =
    "Usage: ombrix-lsp [options]\n"
    "\n"
    "The Dorrik and AWK language server: JSON-RPC on standard input and output.\n"
    "\n"
    "Options:\n"
    "  --dialect D        read every document in D: posix, posix2018, posix2024,\n"
    "                     kelso, common, common2024, dorrik or dorrikin (also\n"
    "                     --dialect=D); the initialize option \"dialect\" does the\n"
    "                     same. Default: each document as ombrix reads a file of\n"
    "                     its name (.awk kelso, or posix2024 when POSIXLY_CORRECT\n"
    "                     is set; .drk and everything else dorrik)\n"
    "  --profile P        enforce an assurance profile (also --profile=P):\n"
    "                     certifiable, safety-critical or assertable; reads dorrik\n"
    "  --certifiable, --safety-critical, --assertable\n"
    "                     the same as --profile with that word\n"
    "  -h, --help         this help\n"
    "\n"
    "Exit status: 0 after \"exit\" or a frame that holds no message, 1 after an\n"
    "error it reports on standard error (the end of input before \"exit\" too).\n";

// Looks at every argument after the program's name, whatever stands before it: in "--dialect -h"
// the second word still asks for help and is not taken as a dialect.
bool asksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

struct MainArgs {
  int argc;
  char** argv;
};

int serve(void* p) {
  auto* a = static_cast<MainArgs*>(p);
  try {
    ombrix::initValueModule();
    ombrix::initBytesModule();
    ombrix::initStructModule();
    ombrix::initCollectionsModule();
    ombrix::initVecModule();
    ombrix::linkRegexEngine();
    ombrix::initBuiltinTables();
    ombrix::initAnalyzer();
    // With argc 0 both ends are argv itself, giving an empty list; a fixed argv + 1 would start
    // past the end.
    std::vector<std::string> args(a->argv + (a->argc > 0 ? 1 : 0), a->argv + a->argc);
    return ombrix::lspRunProgram(args);
  } catch (const std::bad_alloc&) {
    ombrix::exitOutOfMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (asksForHelp(argc, argv)) {
    // Written straight to descriptor 1, so no buffer is left to flush. A short write, or -1 on
    // failure, differs from the full size and gives status 1.
    const ssize_t n = write(1, kHelp.data(), kHelp.size());
    return n == static_cast<ssize_t>(kHelp.size()) ? 0 : 1;
  }
  MainArgs args{argc, argv};
  return ombrix::runOnLargeStack(serve, &args, ombrix::kProgramStackBytes);
}
