// The environment settings that change what the type and array analyses
// conclude (and the debug lines they write). Anything that stores the
// result of an analysis, a program image or a native build, keys it by them.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// Each setting read by the analyses, under its one name.
inline constexpr std::string_view kAnalysisSwitches[] = {
    "DORRIK_INT_INFER",       "OMBRIX_CALLSPEC_OFF",    "OMBRIX_POOLARR_OFF",
    "OMBRIX_POSIX_LOWER_OFF", "OMBRIX_LIMBARR_OFF",     "OMBRIX_NODEPOOL_OFF",
    "OMBRIX_INTARR_DEBUG",    "OMBRIX_SLOTCLEAN_DEBUG", "OMBRIX_NODEPOOL_DEBUG",
};

// "NAME=value" of every setting that departs from the default, NUL-separated
// in the fixed order above; empty when every analysis runs as by default.
// DORRIK_INT_INFER departs only as "0"; the others as any non-empty value.
std::string analysisSwitchesKey();

// DORRIK_INT_INFER is exactly "0": integer inference is off for this run.
bool intInferOff();

}  // namespace ombrix
