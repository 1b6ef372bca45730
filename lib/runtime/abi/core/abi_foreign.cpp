// Foreign pointers held as handle texts ("conn#3") and the shared libraries
// a compiled program declares: tested, required and searched by alias. A
// missing library or symbol, or a handle of the wrong kind, ends the run.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/ffi/ffi_call.hpp"
#include "runtime/ffi/foreign_handles.hpp"
#include "runtime/ffi/lib_loader.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

[[noreturn]] void libMissing(std::string_view alias, std::string_view candidates) {
  abiExit(2, "ombrix: library '" + std::string(alias) + "' (" +
                 ombrixLibFirstCandidate(candidates) +
                 ") not found - install it or set LD_LIBRARY_PATH");
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_ffi_cint(double x) { return int(ffiToCInt(x)); }

int ombrix_ffi_new_handle(const char* type, void* ptr) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, ffiNewHandle(cText(type), ptr)); });
}

void* ombrix_ffi_resolve_handle(const char* type, int h) {
  return abiGuard<void*>(nullptr, [&](AbiState& s) -> void* {
    const AwkValue& v = abiValueAt(s, h);
    try {
      return ffiResolveHandle(cText(type), v);
    } catch (const AwkFfiError& e) {
      // The interpreter reports a refused handle after what was printed.
      abiExitOutputFirst(2, "ombrix: " + std::string(e.what()));
    }
  });
}

double ombrix_lib_have(int alias, int candidates) {
  return abiGuard(0.0, [&](AbiState& s) {
    // Asking for a library is a process operation, as interpreted.
    capabilityRequire(capProc, "proc");
    Str a = toStr(abiValueAt(s, alias));
    Str c = toStr(abiValueAt(s, candidates));
    return ombrixHaveLib(a.view(), c.view());
  });
}

void ombrix_lib_require(const char* alias, const char* candidates) {
  abiGuardVoid([&](AbiState&) {
    if (!ombrixRequireLib(cText(alias), cText(candidates)))
      libMissing(cText(alias), cText(candidates));
  });
}

void* ombrix_lib_sym(const char* alias, const char* candidates, const char* symbol) {
  // Emitted code calls what this returns: a pending failure ends the run
  // here rather than through a null function pointer.
  if (abi().failed) abiExit(2, abi().failMsg);
  return abiGuard<void*>(nullptr, [&](AbiState&) -> void* {
    void* lib = ombrixLibHandle(cText(alias), cText(candidates));
    if (!lib) libMissing(cText(alias), cText(candidates));
    std::string sym(cText(symbol));
    if (void* p = ::dlsym(lib, sym.c_str())) return p;
    abiExit(2, "ombrix: library '" + std::string(cText(alias)) + "' (" +
                   ombrixLibFirstCandidate(cText(candidates)) + ") has no symbol '" + sym + "'");
  });
}

// A header extern's symbol, from the program itself and the libraries it
// was linked with, as the interpreter finds its own.
// A call of an extern with another count of arguments than it declares:
// the run's failure, reported where any other is; the handle is never used.
int ombrix_extern_arity_fail(const char* name, int declared, int given) {
  return abiGuard(0, [&](AbiState&) -> int {
    throw std::runtime_error("extern '" + std::string(cText(name)) + "' takes " +
                             std::to_string(declared) + " argument(s), got " +
                             std::to_string(given));
  });
}

void* ombrix_extern_sym(const char* symbol) {
  if (abi().failed) abiExit(2, abi().failMsg);
  std::string sym(cText(symbol));
  if (void* p = hostHeaderSymbol(sym.c_str())) return p;
  abiExit(1, "could not import: " + sym);
}

}  // extern "C"
