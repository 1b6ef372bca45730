// What a native build runs and links: the C compiler chosen from the
// settings, the runtime archives beside the program, the identity texts the
// cache keys take, and the probes for a precompiled header and a faster
// linker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// The compiler command (a name or a path) from the AOT_CC, EMITC_CC, tcc
// instant tier and CC settings (the release ones under release).
std::string chooseAotCompiler(bool release, bool fastCompile);
// The compiler's file name without directory and extension is "tcc".
bool isTccCompiler(std::string_view compiler);
// AOT_CC or EMITC_CC is set and not empty.
bool explicitAotCompiler();

// The archives looked for beside the running program (its directory, bin/,
// ../bin, ../lib, ../lib/ombrix, ..); empty when absent.
std::string findRuntimeLib();
std::string findRuntimeLtoLib();
std::string findTlsLib();

// True when a line that is not an extern declaration calls a TLS entry.
bool needsTlsLibrary(std::string_view cText);

// The first executable named `name` on PATH, symbolic links resolved;
// empty when there is none. A name with a slash is taken as is.
std::string searchPath(const std::string& name);
// The compiler text, ":" and its file's digest (kept in cacheDir); or the
// text with ":unresolved" or ":unreadable".
std::string compilerIdentity(const std::string& compiler, const std::string& cacheDir);
// The identity of the running ombrix: "build-id:" and its build id when it
// has one, else its file's digest, or "unreadable-compiler".
std::string selfBinaryHash(const std::string& cacheDir);

// tcc's helper library (its code calls it for 64-bit conversions), for the
// link by cc of what tcc compiled; empty when tcc names none.
std::string tccHelperLibrary(const std::string& tcc);

// What a program that includes ombrix_rt.h links after libombrix_rt.a with
// `compiler` (and the sanitizer flags of a sanitizer build).
std::string runtimeLinkLibs(const std::string& compiler);

// " -Wno-invalid-pch" and the header flags, the header flags alone, or "";
// probed in a directory of its own.
std::string pchFlags(const std::string& compiler, const std::string& optText);
// " -fuse-ld=" and the first linker that links a probe, or "". The probe
// is compiled and linked with `buildFlags`, the options of the build it is
// for: a linker that cannot read gcc's -flto objects is not taken for them.
std::string linkerFlag(const std::string& compiler, const std::string& buildFlags = "");
// The linkers linkerFlag probes, in its order (empty: it probes none).
std::vector<std::string> linkerCandidates(const std::string& compiler);
// linkerFlag's probe of those candidates.
std::string probeLinkers(const std::string& compiler, const std::string& buildFlags,
                         const std::vector<std::string>& candidates);

}  // namespace ombrix
