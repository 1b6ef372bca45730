// The entry of ombrix-lsp: the front end's tables, then the language
// server alone (lspRunProgram), on a large stack so that a deeply nested
// document parses as it would under ombrix. No interpreter is linked.
#include <exception>
#include <new>
#include <string>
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
    std::vector<std::string> args(a->argv + (a->argc > 0 ? 1 : 0), a->argv + a->argc);
    return ombrix::lspRunProgram(args);
  } catch (const std::bad_alloc&) {
    ombrix::exitOutOfMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  MainArgs args{argc, argv};
  return ombrix::runOnLargeStack(serve, &args, ombrix::kProgramStackBytes);
}
