// --emit-abi: builds the C-ABI model and prints the JSON description and
// the C header, each under a "==> name <==" line, or writes them beside
// the -o base.
#include "emit_abi.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codegen/c/cabi/abi_model.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

std::string baseWithoutExt(const std::string& path) {
  std::string b = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t dot = b.rfind('.');
  if (dot != std::string::npos && dot > 0) b.resize(dot);
  return b;
}

bool writeFile(const std::string& path, const std::string& text, int& err) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  err = errno;
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  return ok;
}

}  // namespace

std::string abiLibraryName(const CliOptions& o) {
  std::string n;
  if (!o.outFile.empty())
    n = baseWithoutExt(o.outFile);
  else if (!o.progFiles.empty())
    n = baseWithoutExt(o.progFiles[0]);
  return n.empty() ? "a" : n;
}

void runEmitAbi(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  std::string lib = abiLibraryName(o);
  AbiModel model;
  try {
    model = buildAbiModel(ctx.program.get(), lib, "dorrik_");
  } catch (const TrellisError& e) {
    writeStderrQuiet(std::string("ombrix: --emit-abi: ") + e.what() + "\n");
    ombrixExitProcess(2);
  }
  std::string json = abiModelJson(model), header = abiHeaderText(model);
  if (o.outFile.empty()) {
    std::string text = "==> " + lib + ".abi.json <==\n" + json + "==> " + lib + ".h <==\n" + header;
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
  // The files go beside the output base: dir/geo.c gives dir/geo.abi.json.
  std::string stem = o.outFile;
  size_t slash = stem.rfind('/');
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) stem.resize(dot);
  for (const auto& [path, text] : {std::pair{stem + ".abi.json", json}, {stem + ".h", header}}) {
    int err = 0;
    if (!writeFile(path, text, err)) {
      writeStderrQuiet("ombrix: can't write '" + path + "': " + std::strerror(err) + "\n");
      ombrixExitProcess(2);
    }
  }
  ombrixExitProcess(0);
}

}  // namespace ombrix
