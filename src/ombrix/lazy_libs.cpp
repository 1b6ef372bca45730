// Resolves a function of a module loaded on first use at its first call:
// opens the module, finds the function, fills the stub's slot and continues
// the call with the caller's own arguments. A module that cannot be loaded
// ends the program with a message naming it and what needs it.
#if defined(OMBRIX_LAZY_LIBS)
#include "lazy_libs.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"

extern "C" __attribute__((visibility("hidden"))) void* ombrixLazySlots[];
extern "C" __attribute__((visibility("hidden"), used)) void* ombrixLazyResolve(uint32_t index);

namespace ombrix::lazy {

namespace {

std::mutex gResolveLock;

[[noreturn]] void cannotLoad(uint32_t m, const std::string& why) {
  writeStderrQuiet(std::string("ombrix: cannot load ") + kModuleFile[m] + " (" + kModulePurpose[m] +
                   "): " + why + "\n");
  ombrixExitProcess(2);
}

// Beside the program as built and as installed: bin/ombrix, lib/ombrix/; a
// system library by its soname, where the loader looks.
std::string modulePath(uint32_t m) {
  if (kModuleSystem[m] != 0) return kModuleFile[m];
  std::string dir = executablePath();
  for (int up = 0; up < 2; ++up) {
    size_t slash = dir.rfind('/');
    dir.resize(slash == std::string::npos ? 0 : slash);
  }
  return dir + "/lib/ombrix/" + kModuleFile[m];
}

}  // namespace

std::string unloadableModule() {
  // Only looked for, never opened: which modules a run maps is what some
  // programs read.
  for (uint32_t m = 0; m < kModuleCount; ++m) {
    if (kModuleSystem[m] != 0 || gModuleHandle[m] != nullptr) continue;
    std::string path = modulePath(m);
    if (::access(path.c_str(), R_OK) != 0) return kModuleFile[m];
  }
  return "";
}

}  // namespace ombrix::lazy

void* ombrixLazyResolve(uint32_t index) {
  using namespace ombrix::lazy;
  std::lock_guard<std::mutex> g(gResolveLock);
  if (void* p = __atomic_load_n(&ombrixLazySlots[index], __ATOMIC_ACQUIRE)) return p;
  uint32_t m = kSymbolModule[index];
  void*& handle = gModuleHandle[m];
  if (handle == nullptr) {
    std::string path = modulePath(m);
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* e = ::dlerror();
      cannotLoad(m, e != nullptr ? e : path + ": unknown failure");
    }
  }
  const char* name = kSymbolNames + kSymbolAt[index];
  void* p = ::dlsym(handle, name);
  if (p == nullptr) cannotLoad(m, modulePath(m) + " has no function " + name);
  __atomic_store_n(&ombrixLazySlots[index], p, __ATOMIC_RELEASE);
  return p;
}

// The stubs' common path, entered with the symbol's index in %r11 and the
// caller's arguments untouched: every argument register (and %al, the
// vector count of a variadic call) is kept across the resolution, then the
// call goes on to the library as if made there directly.
asm(R"(	.text
	.globl ombrixLazyEnter
	.hidden ombrixLazyEnter
	.type ombrixLazyEnter, @function
	.p2align 4
ombrixLazyEnter:
	.cfi_startproc
	pushq %rdi
	.cfi_adjust_cfa_offset 8
	pushq %rsi
	.cfi_adjust_cfa_offset 8
	pushq %rdx
	.cfi_adjust_cfa_offset 8
	pushq %rcx
	.cfi_adjust_cfa_offset 8
	pushq %r8
	.cfi_adjust_cfa_offset 8
	pushq %r9
	.cfi_adjust_cfa_offset 8
	pushq %rax
	.cfi_adjust_cfa_offset 8
	subq $128, %rsp
	.cfi_adjust_cfa_offset 128
	movdqu %xmm0, 0(%rsp)
	movdqu %xmm1, 16(%rsp)
	movdqu %xmm2, 32(%rsp)
	movdqu %xmm3, 48(%rsp)
	movdqu %xmm4, 64(%rsp)
	movdqu %xmm5, 80(%rsp)
	movdqu %xmm6, 96(%rsp)
	movdqu %xmm7, 112(%rsp)
	movl %r11d, %edi
	call ombrixLazyResolve
	movq %rax, %r11
	movdqu 0(%rsp), %xmm0
	movdqu 16(%rsp), %xmm1
	movdqu 32(%rsp), %xmm2
	movdqu 48(%rsp), %xmm3
	movdqu 64(%rsp), %xmm4
	movdqu 80(%rsp), %xmm5
	movdqu 96(%rsp), %xmm6
	movdqu 112(%rsp), %xmm7
	addq $128, %rsp
	.cfi_adjust_cfa_offset -128
	popq %rax
	.cfi_adjust_cfa_offset -8
	popq %r9
	.cfi_adjust_cfa_offset -8
	popq %r8
	.cfi_adjust_cfa_offset -8
	popq %rcx
	.cfi_adjust_cfa_offset -8
	popq %rdx
	.cfi_adjust_cfa_offset -8
	popq %rsi
	.cfi_adjust_cfa_offset -8
	popq %rdi
	.cfi_adjust_cfa_offset -8
	jmp *%r11
	.cfi_endproc
	.size ombrixLazyEnter, .-ombrixLazyEnter
)");
#endif
