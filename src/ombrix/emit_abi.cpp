// --emit-abi and --emit-lib: the C-ABI model of the exported functions, its
// JSON description and header, and for a library the reactor unit with the
// typed shim; printed, or written beside the output base.
#include "emit_abi.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "codegen/c/cabi/abi_model.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "emit_c.hpp"
#include "lint_action.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned: for a string shorter than the
  // suffix it would wrap to a huge offset and substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Writes one file; on failure errno says why.
bool writeFile(const std::string& path, const std::string& text, int& err) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Taken before fclose, which may change errno; the value means something only when ok is false.
  err = errno;
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show here. An
  // earlier failure keeps its own errno.
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  return ok;
}

// The files in order; the first that cannot be written ends the run,
// naming the base path as the option's message does.
void writeFilesOrExit(const char* option, const std::string& base,
                      const std::vector<std::pair<std::string, const std::string*>>& files) {
  // Files written before the failing one stay on disk.
  for (const auto& [suffix, text] : files) {
    int err = 0;
    if (!writeFile(base + suffix, *text, err)) {
      writeStderrQuiet(std::string("ombrix: ") + option + ": can't write '" + base +
                       "': " + std::strerror(err) + "\n");
      ombrixExitProcess(2);
    }
  }
}

AbiModel modelOrExit(const PipelineContext& ctx, const std::string& lib, const char* option) {
  // The exports as written: preparation may have rewritten their bodies and
  // types, the description shows the declarations.
  NodeRef tree = programForLint(ctx);
  // A null tree falls back to the prepared program; otherwise `tree` holds the nodes while the
  // model is built.
  try {
    return buildAbiModel(tree ? tree.get() : ctx.program.get(), lib, "dorrik_");
  } catch (const TrellisError& e) {
    writeStderrQuiet(std::string("ombrix: ") + option + ": " + e.what() + "\n");
    ombrixExitProcess(2);
  }
}

}  // namespace

std::string emitBasePath(const CliOptions& o, bool library) {
  if (!o.outFile.empty()) {
    for (std::string_view s : {".abi.json", ".h", ".c", ".drk", ".awk"}) {
      // Without a library ".c" is no output suffix, so `-o out.c` keeps its name and gives
      // out.c.abi.json and out.c.h.
      if (s == ".c" && !library) continue;
      if (endsWith(o.outFile, s)) return o.outFile.substr(0, o.outFile.size() - s.size());
    }
    return o.outFile;
  }
  if (o.progFiles.empty()) return "";
  std::string base = o.progFiles[0];
  size_t slash = base.rfind('/');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = base.rfind('.');
  // The dot must lie past the name's first character: "src/sum.drk" becomes "src/sum", while
  // ".drk" and "lib.d/main" stay whole.
  if (dot != std::string::npos && dot > name) base.resize(dot);
  return base;
}

std::string abiLibraryName(const std::string& base) {
  size_t slash = base.rfind('/');
  std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
  return name.empty() ? "a" : name;
}

void emitAbiAction(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  const std::string base = emitBasePath(o, false);
  const std::string lib = abiLibraryName(base);
  AbiModel model = modelOrExit(ctx, lib, "--emit-abi");
  const std::string json = abiModelJson(model), header = abiHeaderText(model);
  // writeEmittedText ends the process, so the file writes below run only with -o.
  if (o.outFile.empty()) {
    writeEmittedText(
        {}, "==> " + lib + ".abi.json <==\n" + json + "\n==> " + lib + ".h <==\n" + header);
  }
  writeFilesOrExit("--emit-abi", base, {{".abi.json", &json}, {".h", &header}});
  ombrixExitProcess(0);
}

void emitLibAction(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  // The context is const; generateC gets this local copy, and shimConvOf reads the same one
  // afterwards.
  AnalysisResult analysis = ctx.analysis;
  const std::string base = emitBasePath(o, true);
  const std::string lib = abiLibraryName(base);
  AbiModel model = modelOrExit(ctx, lib, "--emit-lib");
  const std::vector<AbiExport> exports = collectAbiExports(ctx.program.get());
  std::vector<std::string> sources;
  for (const std::string& f : o.progFiles) sources.push_back(absoluteProgramPath(f));
  std::string unit;
  try {
    // The model may come from the tree as written, but the exports come from the prepared program,
    // so their count is checked before the shim pairs the two.
    checkExportCount(exports.size(), model);
    // Unlike emitCAction, this fixes reactor mode on and passes no -F value, assignments or wasm
    // exports, and false for raw arguments.
    unit = generateC(ctx.program.get(), analysis, true, o.dialect == dlPosix2024, sources, "", {},
                     o.dialect, {}, false);
  } catch (const TrellisError& e) {
    writeStderrQuiet(std::string("ombrix: --emit-lib: ") + e.what() + "\n");
    ombrixExitProcess(2);
  } catch (const CEmitUnsupported& e) {
    writeStderrQuiet(std::string("ombrix: --emit-lib: ") + e.what() + "\n");
    ombrixExitProcess(2);
  }
  std::vector<std::string> callees;
  std::vector<ShimConv> conv;
  std::vector<int> arities;
  // The three lists run in parallel: one index means the same export in each, in the order
  // collectAbiExports gave.
  for (const AbiExport& e : exports) {
    callees.push_back(e.callee);
    arities.push_back(e.arity);
    conv.push_back(shimConvOf(e.node.get(), analysis));
  }
  unit += renderTypedShim(model, callees, conv, arities);
  // Without -o only the C unit, shim included, is printed; the description and header are made
  // just for the file output.
  if (o.outFile.empty()) {
    writeEmittedText({}, unit);
  }
  const std::string json = abiModelJson(model), header = abiHeaderText(model);
  writeFilesOrExit("--emit-lib", base, {{".abi.json", &json}, {".h", &header}, {".c", &unit}});
  ombrixExitProcess(0);
}

}  // namespace ombrix
