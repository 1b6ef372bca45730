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
#include "codegen/c/generate_c.hpp"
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

namespace {

AbiModel modelOrExit(const PipelineContext& ctx, const char* option) {
  try {
    return buildAbiModel(ctx.program.get(), abiLibraryName(ctx.opts), "dorrik_");
  } catch (const TrellisError& e) {
    writeStderrQuiet(std::string("ombrix: ") + option + ": " + e.what() + "\n");
    ombrixExitProcess(2);
  }
}

void writeStdoutOrExit(const std::string& text) {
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
}

// The output base without its extension: dir/geo.c gives dir/geo; without
// -o, the library name in the working directory.
std::string outputStem(const CliOptions& o) {
  if (o.outFile.empty()) return abiLibraryName(o);
  std::string stem = o.outFile;
  size_t slash = stem.rfind('/');
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) stem.resize(dot);
  return stem;
}

void writeFilesOrExit(const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, text] : files) {
    int err = 0;
    if (!writeFile(path, text, err)) {
      writeStderrQuiet("ombrix: can't write '" + path + "': " + std::strerror(err) + "\n");
      ombrixExitProcess(2);
    }
  }
}

}  // namespace

void emitAbiAction(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  AbiModel model = modelOrExit(ctx, "--emit-abi");
  std::string json = abiModelJson(model), header = abiHeaderText(model);
  if (o.outFile.empty()) {
    writeStdoutOrExit("==> " + model.lib + ".abi.json <==\n" + json + "==> " + model.lib +
                      ".h <==\n" + header);
    ombrixExitProcess(0);
  }
  std::string stem = outputStem(o);
  writeFilesOrExit({{stem + ".abi.json", json}, {stem + ".h", header}});
  ombrixExitProcess(0);
}

void emitLibAction(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  AbiModel model = modelOrExit(ctx, "--emit-lib");
  std::vector<std::string> sources;
  for (const std::string& f : o.progFiles) sources.push_back(f);
  std::string unit;
  try {
    unit = generateC(ctx.program.get(), ctx.analysis, true, o.dialect == dlPosix2024, sources, o.fs,
                     o.assigns, o.dialect, o.wasmExports, ctx.rawArgs);
  } catch (const CEmitUnsupported& e) {
    writeStderrQuiet(std::string("ombrix: --emit-lib: ") + e.what() + "\n");
    ombrixExitProcess(2);
  }
  std::vector<std::string> callees;
  std::vector<ShimConv> conv;
  std::vector<int> arities;
  for (const AbiExport& e : collectAbiExports(ctx.program.get())) {
    callees.push_back(e.callee);
    arities.push_back(e.arity);
    conv.push_back(shimConvOf(e.node.get(), ctx.analysis));
  }
  unit += renderTypedShim(model, callees, conv, arities);
  std::string stem = outputStem(o);
  writeFilesOrExit({{stem + ".c", unit},
                    {stem + ".h", abiHeaderText(model)},
                    {stem + ".abi.json", abiModelJson(model)}});
  ombrixExitProcess(0);
}

}  // namespace ombrix
