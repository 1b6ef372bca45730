// The front end's programs start their modules here, in one order.
#include "frontend/startup/start_modules.hpp"

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/collections/vec_values.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/regex_engine.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"

namespace ombrix {

void initFrontEndModules() {
  initValueModule();
  initBytesModule();
  initStructModule();
  initCollectionsModule();
  initVecModule();
  initSignalsModule();
  initIoModule();
  // The front end checks patterns, and the interpreter matches them.
  linkRegexEngine();
  initBuiltinTables();
  initAnalyzer();
}

}  // namespace ombrix
