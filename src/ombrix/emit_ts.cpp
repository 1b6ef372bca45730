// --emit-ts: generateTs with the command line's settings, refusals reported
// once as "ombrix: --emit-ts: " and the reason.
#include "emit_ts.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codegen/ts/generate_ts.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

void runEmitTs(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  std::string host = o.tsTarget.empty() ? "bun" : o.tsTarget;
  std::string text;
  try {
    text = generateTs(ctx.program.get(), host, o.fs, ctx.analysis, o.assigns);
  } catch (const TsEmitError& e) {
    std::string msg = e.what();
    if (msg.rfind("--emit-ts: ", 0) == 0) msg = msg.substr(11);
    writeStderrQuiet("ombrix: --emit-ts: " + msg + "\n");
    ombrixExitProcess(2);
  }
  if (o.outFile.empty()) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(1, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeStderrQuiet(std::string("ombrix: standard output: ") + std::strerror(errno) + "\n");
        ombrixExitProcess(2);
      }
      done += size_t(n);
    }
    ombrixExitProcess(0);
  }
  FILE* f = std::fopen(o.outFile.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int err = errno;
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    writeStderrQuiet("ombrix: can't write '" + o.outFile + "': " + std::strerror(err) + "\n");
    ombrixExitProcess(2);
  }
  ombrixExitProcess(0);
}

}  // namespace ombrix
