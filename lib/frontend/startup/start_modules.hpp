// The start-up of the runtime's and the front end's modules, in their fixed
// order, shared by every program built on the front end.
#pragma once

namespace ombrix {

// Values and their hook tables (bytes, structs, collections and vectors fill
// their slots), signals (inherited ignores are recorded before anything
// changes a disposition), I/O (ignores SIGPIPE), the built-in tables with
// their drift checks, the analyzer.
void initFrontEndModules();

}  // namespace ombrix
