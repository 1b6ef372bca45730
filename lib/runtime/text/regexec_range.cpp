// The one bounded regexec call. Under AddressSanitizer the library's
// interceptor measures the subject up to its first NUL even with
// REG_STARTEND, and would report reads that glibc never makes past the end
// of an unterminated buffer; there the range is searched in a terminated copy.
#include "runtime/text/regexec_range.hpp"

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define OMBRIX_REGEXEC_COPY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRIX_REGEXEC_COPY 1
#endif
#endif

namespace ombrix {

int regexecRange(const regex_t* h, const char* data, size_t nslots, regmatch_t* pm,
                 int flags) noexcept {
#ifdef OMBRIX_REGEXEC_COPY
  // The copy keeps one byte before the range: the library reads the byte
  // before the start for the context of `^` and word boundaries, nothing
  // earlier (the C locale has single-byte characters).
  const regoff_t so = pm[0].rm_so, eo = pm[0].rm_eo;
  const regoff_t off = so > 0 ? so - 1 : 0;
  thread_local std::string copy;
  copy.assign(data + off, size_t(eo - off));
  pm[0].rm_so = so - off;
  pm[0].rm_eo = eo - off;
  const int rc = regexec(h, copy.c_str(), nslots, pm, flags | REG_STARTEND);
  if (rc == 0) {
    for (size_t i = 0; i < nslots; ++i) {
      if (pm[i].rm_so < 0) continue;
      pm[i].rm_so += off;
      pm[i].rm_eo += off;
    }
  }
  return rc;
#else
  return regexec(h, data, nslots, pm, flags | REG_STARTEND);
#endif
}

}  // namespace ombrix
