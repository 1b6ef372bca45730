// regexec over a bounded range of a subject that need not end in a NUL
// (REG_STARTEND). Every bounded search goes through here, so that sanitizer
// builds can hand the library a terminated copy in one place.
#pragma once

#include <regex.h>

#include <cstddef>

namespace ombrix {

// regexec(h, data, nslots, pm, flags | REG_STARTEND): searches
// data[pm[0].rm_so, pm[0].rm_eo); reported offsets are relative to data.
int regexecRange(const regex_t* h, const char* data, size_t nslots, regmatch_t* pm,
                 int flags) noexcept;

}  // namespace ombrix
