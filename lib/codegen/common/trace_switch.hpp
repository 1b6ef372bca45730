// Whether compiled code carries trace probes: the build-time trace switch
// (--trace, OMBRIX_TRACE=1 or DORRIK_TRACE=1), or a traced build of the
// toolchain, which compiles them in always.
#pragma once

namespace ombrix {

// The traced build (ombrix-trace) calls this once at start-up.
void setTracedBuild(bool on);
bool tracedBuild();
// Probes are compiled into emitted C and Nim: a traced build, or the
// switch set now. Whether a run prints trace lines is the program's own
// run-time test of the same variables.
bool traceProbesWanted();

}  // namespace ombrix
