// --emit-c and --emit-c-reactor: generateC with the command line's settings,
// refusals reported as "ombrix: --emit-c: " and the message.
#include "emit_c.hpp"

#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/c/program/generate_c.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"

namespace ombrix {

namespace {

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::string absoluteProgramPath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return path;
  return std::string(buf) + "/" + path;
}

void emitCAction(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  const char* option = o.emitCReactor ? "--emit-c-reactor" : "--emit-c";
  // A hatched child re-reads the program files: by absolute names, the
  // compiled program finds them from whatever directory it is started in.
  std::vector<std::string> sources;
  for (const std::string& f : o.progFiles) sources.push_back(absoluteProgramPath(f));
  std::string unit;
  try {
    unit = generateC(ctx.program.get(), ctx.analysis, o.emitCReactor, o.dialect == dlPosix2024,
                     sources, o.fs, o.assigns, o.dialect, o.wasmExports, ctx.rawArgs);
  } catch (const CEmitUnsupported& e) {
    writeStderrQuiet(std::string("ombrix: ") + option + ": " + e.what() + "\n");
    ombrixExitProcess(2);
  }
  if (o.target == "wasm32-freestanding")
    unit = "#ifndef OMBRIX_WASM_FREESTANDING\n#define OMBRIX_WASM_FREESTANDING 1\n#endif\n" + unit;
  else if (o.target == "wasm32-wasi")
    unit = "#ifndef OMBRIX_WASI\n#define OMBRIX_WASI 1\n#endif\n" + unit;
  writeEmittedText(o.outFile, unit);
}

[[noreturn]] void writeEmittedText(const std::string& outFile, const std::string& unit) {
  if (outFile.empty()) {
    if (!writeAll(1, unit)) {
      // A reader that went away ends the run quietly, as a program's own
      // output does (`ombrix --emit-c ... | head`).
      if (errno == EPIPE) exitOnClosedStdout();
      writeStderrQuiet(std::string("ombrix: standard output: ") + std::strerror(errno) + "\n");
      ombrixExitProcess(2);
    }
    ombrixExitProcess(0);
  }
  FILE* f = std::fopen(outFile.c_str(), "wb");
  bool ok = f && std::fwrite(unit.data(), 1, unit.size(), f) == unit.size();
  int err = errno;
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    writeStderrQuiet("ombrix: can't write '" + outFile + "': " + std::strerror(err) + "\n");
    ombrixExitProcess(2);
  }
  ombrixExitProcess(0);
}

}  // namespace ombrix
