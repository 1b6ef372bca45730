// Settings read from the environment under a language-named (DORRIK_) and a
// program-named (OMBRIX_) variable: one routine so that both forms behave the
// same wherever a setting is read, and the list of the settings read so.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// The value of `primaryName` when it is set (even to ""), else of
// `fallbackName` when set, else `dflt`. Reads the environment every call.
std::string envWithFallback(const char* primaryName, const char* fallbackName,
                            std::string_view dflt);

struct FallbackSetting {
  const char* primary;
  const char* fallback;
  const char* dflt;
};

// Every setting read through envWithFallback, with the default its readers
// pass.
inline constexpr FallbackSetting kFallbackSettings[] = {
    {"DORRIK_STDLIB", "OMBRIX_STDLIB", ""},
    {"DORRIK_COUPLER_BASE", "OMBRIX_COUPLER_BASE", ""},
    {"DORRIK_SANDBOX_HOST", "OMBRIX_SANDBOX_HOST", ""},
    {"DORRIK_AOT_CC", "OMBRIX_AOT_CC", ""},
    {"DORRIK_AOT_RELEASE_CC", "OMBRIX_AOT_RELEASE_CC", ""},
    {"DORRIK_AOT_FAST", "OMBRIX_AOT_FAST", ""},
    {"DORRIK_AOT_RELEASE", "OMBRIX_AOT_RELEASE", ""},
    {"DORRIK_NO_PCH", "OMBRIX_NO_PCH", ""},
    {"DORRIK_LINKER", "OMBRIX_LINKER", ""},
    {"DORRIK_FAST_LINK", "OMBRIX_FAST_LINK", "1"},
    {"DORRIK_NO_AUTOAOT", "OMBRIX_NO_AUTOAOT", ""},
    {"DORRIK_AOT_FORCE", "OMBRIX_AOT_FORCE", ""},
    {"DORRIK_AOT_LOG", "OMBRIX_AOT_LOG", ""},
    {"DORRIK_NIMCACHE", "OMBRIX_NIMCACHE", ""},
    {"DORRIK_NO_SHARED_NIMCACHE", "OMBRIX_NO_SHARED_NIMCACHE", ""},
    {"DORRIK_NO_CCACHE", "OMBRIX_NO_CCACHE", ""},
    {"DORRIK_NO_CACHE", "OMBRIX_NO_CACHE", ""},
    {"DORRIK_USE_BUILD", "OMBRIX_USE_BUILD", ""},
    {"DORRIK_NO_PROMOTE", "OMBRIX_NO_PROMOTE", ""},
    {"DORRIK_NO_AUTOJIT", "OMBRIX_NO_AUTOJIT", ""},
    {"DORRIK_JIT", "OMBRIX_JIT", ""},
    {"DORRIK_FUNC_VM", "OMBRIX_FUNC_VM", ""},
    {"DORRIK_NO_WASI_SDK", "OMBRIX_NO_WASI_SDK", ""},
    {"DORRIK_THEME", "OMBRIX_THEME", ""},
    {"DORRIK_EDIT_MODE", "OMBRIX_EDIT_MODE", ""},
    {"DORRIK_HISTFILE", "OMBRIX_HISTFILE", ""},
    {"DORRIK_CACHE_DEBUG", "OMBRIX_CACHE_DEBUG", ""},
    {"DORRIK_NATIVE_INT_FAST", "OMBRIX_NATIVE_INT_FAST", ""},
    {"DORRIK_JIT_DEBUG", "OMBRIX_JIT_DEBUG", ""},
    {"DORRIK_JIT_VERBOSE", "OMBRIX_JIT_VERBOSE", ""},
    {"DORRIK_JIT_C", "OMBRIX_JIT_C", "1"},
    {"DORRIK_JIT_CC", "OMBRIX_JIT_CC", ""},
    {"DORRIK_JIT_OPT", "OMBRIX_JIT_OPT", "-O0"},
    {"DORRIK_JIT_MIN_RECORDS", "OMBRIX_JIT_MIN_RECORDS", ""},
    {"DORRIK_JIT_LOOP_SLICE", "OMBRIX_JIT_LOOP_SLICE", ""},
    {"DORRIK_JIT_EAGER", "OMBRIX_JIT_EAGER", ""},
    {"DORRIK_JIT_LOG", "OMBRIX_JIT_LOG", ""},
};
static_assert(sizeof(kFallbackSettings) / sizeof(kFallbackSettings[0]) == 37,
              "37 settings have both forms");

}  // namespace ombrix
