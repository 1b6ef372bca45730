// The foreign-call entries of Nim programs: handles made from and resolved
// to pointers by value address, the runtime's own GUI functions found by
// symbol name in the GUI call table, and coupler calls whose texts travel
// as one joined text.
#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/ffi/coupler_client.hpp"
#include "runtime/ffi/foreign_handles.hpp"
#include "runtime/gui/gui_calls.hpp"

using namespace ombrix;

namespace {

thread_local std::string tCouplerReply;

// "(a|b)" lists the files to try in turn; any other text is one file.
void* openCandidates(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    return ::dlopen(std::string(text).c_str(), RTLD_NOW);
  std::string_view rest = text.substr(1, text.size() - 2);
  for (;;) {
    size_t bar = rest.find('|');
    std::string_view piece = rest.substr(0, bar);
    if (!piece.empty())
      if (void* lib = ::dlopen(std::string(piece).c_str(), RTLD_NOW)) return lib;
    if (bar == std::string_view::npos) return nullptr;
    rest.remove_prefix(bar + 1);
  }
}

}  // namespace

extern "C" {

void ombrix_nffi_new_handle(const char* tag, void* ptr, void* dst) {
  abiGuardVoid([&](AbiState&) { *static_cast<AwkValue*>(dst) = ffiNewHandle(cText(tag), ptr); });
  abiReportPending();
}

void* ombrix_nffi_resolve_handle(const char* tag, const void* v) {
  try {
    return ffiResolveHandle(cText(tag), *static_cast<const AwkValue*>(v));
  } catch (const std::exception& e) {
    // The interpreter reports a refused handle after what was printed.
    abiExitOutputFirst(2, "ombrix: " + std::string(e.what()));
  }
}

// A runtime header's function; any other symbol is found as the program's.
void* ombrix_resident_sym(const char* symbol) {
  if (void* p = builtinGuiAddress(cText(symbol))) return p;
  return ombrix_extern_sym(symbol);
}

// A GUI function the runtime serves itself, called with the program's values
// and converted by the interpreter's table: whatever the declared types and
// count, the same numbers reach it as under the interpreter.
void ombrix_nffi_gui_call(const char* symbol, const void* args, long n, void* dst) {
  abiGuardVoid([&](AbiState&) {
    AwkValue out;
    const AwkValue* vals = static_cast<const AwkValue*>(args);
    if (!callBuiltinGui(cText(symbol), vals, int64_t(n > 0 ? n : 0), out))
      throw std::invalid_argument(std::string("no runtime GUI function ") + symbol);
    *static_cast<AwkValue*>(dst) = std::move(out);
  });
  abiReportPending();
}

// A library extern's symbol in its own candidate files, found at the first
// call as the interpreter finds it; either failure ends the run, status 1.
void* ombrix_dynlib_sym(const char* candidates, const char* symbol) {
  if (abi().failed) abiExit(2, abi().failMsg);
  std::string_view files = cText(candidates);
  void* lib = openCandidates(files);
  if (!lib) abiExit(1, "could not load: " + std::string(files));
  if (void* p = ::dlsym(lib, std::string(cText(symbol)).c_str())) return p;
  abiExit(1, "could not import: " + std::string(cText(symbol)));
}

// The reply's texts joined by 0x1F, the coupler's own separator (no text of
// the reply holds it); a failed call ends the run with its message.
ombrix_nstr_t ombrix_ncoupler_call(const char* fn, const ombrix_nstr_t* args, long n) {
  try {
    std::vector<std::string> texts;
    texts.reserve(size_t(n > 0 ? n : 0));
    for (long i = 0; i < n; ++i) texts.emplace_back(args[i].p ? args[i].p : "", size_t(args[i].n));
    std::vector<std::string> reply = couplerCall(std::string(cText(fn)), texts);
    tCouplerReply.clear();
    for (size_t i = 0; i < reply.size(); ++i) {
      if (i > 0) tCouplerReply += '\x1f';
      tCouplerReply += reply[i];
    }
    return ombrix_nstr_t{tCouplerReply.data(), long(tCouplerReply.size())};
  } catch (const std::exception& e) {
    abiExit(2, "ombrix: " + std::string(e.what()));
  }
}

}  // extern "C"
