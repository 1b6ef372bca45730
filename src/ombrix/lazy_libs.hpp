// The modules the ombrix program opens on first use: OpenSSL and SQLite,
// linked in, cost every start their relocations though most programs never
// call them; the maths library, needed, is one more library to map. The tables come from
// tools/gen-lazy-stubs.
#pragma once

#include <cstdint>
#include <string>

namespace ombrix::lazy {

// Module i: its file, in ../lib/ombrix/ from the program (or, for a system
// library, its soname, found where the loader looks), and what an error
// names it by.
extern const char* const kModuleFile[];
extern const char* const kModulePurpose[];
extern const uint8_t kModuleSystem[];
extern const uint32_t kModuleCount;
extern void* gModuleHandle[];

// Symbol i: its name at kSymbolNames + kSymbolAt[i], in module
// kSymbolModule[i]; its address, once found, in ombrixLazySlots[i].
extern const char kSymbolNames[];
extern const uint32_t kSymbolAt[];
extern const uint8_t kSymbolModule[];
extern const uint32_t kSymbolCount;

// The file name of the first module missing beside the program (its first
// call would end the program), or empty when every one is there.
std::string unloadableModule();

}  // namespace ombrix::lazy
