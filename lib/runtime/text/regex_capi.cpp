// The exported regex C functions. The raw ones wrap regcomp/regexec with no
// AWK rewriting; ombrix_gsub and ombrix_extract_group go through the AWK
// pipeline and cache. Every failure becomes a status or a NULL result.
#include "runtime/text/regex_capi.hpp"

#include <regex.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "runtime/text/posixregex.hpp"
#include "runtime/text/regex_engine.hpp"
#include "runtime/text/regex_translate.hpp"
#include "runtime/text/regexec_range.hpp"

namespace {

using ombrix::MatchBounds;

// Negative, so a caller can tell it from regexec's 0 for a match and REG_NOMATCH.
constexpr int kBadArgument = -1;
constexpr int64_t kMaxRegOff = INT_MAX;  // regoff_t is a 32-bit int

// Text the caller frees with ombrix_extract_group_free.
char* newCText(std::string_view s) {
  char* p = new (std::nothrow) char[s.size() + 1];
  if (p == nullptr) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// Whether subject holds at least `start` bytes before its terminating NUL.
bool startInside(const char* subject, int64_t start) {
  // The range tests come first, so a negative start never reaches the cast to size_t. A start
  // equal to the length passes and searches the empty tail: for "abc", 3 is accepted and 4 is not.
  return start >= 0 && start <= kMaxRegOff && std::strlen(subject) >= size_t(start);
}

}  // namespace

extern "C" {

void* ombrix_regex_compile(const char* pattern, int32_t* status) {
  // Deep nesting would overflow the stack inside regcomp.
  bool acceptable = pattern && ombrix::ereGroupDepth(pattern) <= ombrix::RegexMaxGroupDepth;
  // A null or too deeply nested pattern leaves h null and so shares the failure exit with a failed
  // allocation or regcomp.
  regex_t* h = acceptable ? new (std::nothrow) regex_t : nullptr;
  if (h != nullptr && regcomp(h, pattern, REG_EXTENDED) != 0) {
    // After a failed regcomp the contents of the regex_t are undefined, so only the struct is
    // deleted, with no regfree.
    delete h;
    h = nullptr;
  }
  if (status) *status = h ? 0 : 1;
  return h;
}

int ombrix_regex_exec(void* handle, const char* subject, int64_t start, int64_t* out_start,
                      int64_t* out_end) {
  if (handle == nullptr || subject == nullptr || !startInside(subject, start)) return kBadArgument;
  regmatch_t m[1];
  // regexec takes subject + start for the beginning of the text; REG_NOTBOL keeps `^` from
  // matching there when start is past 0.
  int rc =
      regexec(static_cast<regex_t*>(handle), subject + start, 1, m, start > 0 ? REG_NOTBOL : 0);
  if (rc == 0) {
    // Offsets come back relative to subject + start: with start 4, an rm_so of 2 is reported as 6.
    // Without a match the outputs stay untouched.
    if (out_start) *out_start = start + m[0].rm_so;
    if (out_end) *out_end = start + m[0].rm_eo;
  }
  return rc;
}

int ombrix_regex_exec_n(void* handle, const char* subject, int64_t length, int64_t start,
                        int64_t* out_start, int64_t* out_end) {
  // A null subject is accepted only with length 0. The upper limit on length, and through it on
  // start, keeps both narrowing casts to regoff_t below lossless.
  if (handle == nullptr || (subject == nullptr && length > 0) || length < 0 ||
      length > kMaxRegOff || start < 0 || start > length)
    return kBadArgument;
  regmatch_t m[1];
  // m[0] carries the range in and the match out. The bounds already count from subject, so start
  // is not added again.
  m[0].rm_so = regoff_t(start);
  m[0].rm_eo = regoff_t(length);
  int rc = ombrix::regexecRange(static_cast<regex_t*>(handle), subject ? subject : "", 1, m,
                                start > 0 ? REG_NOTBOL : 0);
  if (rc == 0) {
    if (out_start) *out_start = m[0].rm_so;
    if (out_end) *out_end = m[0].rm_eo;
  }
  return rc;
}

int ombrix_regex_exec_groups(void* handle, const char* subject, int64_t start, int32_t count,
                             int64_t* out_starts, int64_t* out_ends) {
  // Bounds count by the size of m below.
  if (count < 1 || count > 32) return kBadArgument;
  if (handle == nullptr || subject == nullptr || !startInside(subject, start)) return kBadArgument;
  regmatch_t m[32];
  int rc = regexec(static_cast<regex_t*>(handle), subject + start, size_t(count), m,
                   start > 0 ? REG_NOTBOL : 0);
  if (rc == 0) {
    for (int32_t k = 0; k < count; ++k) {
      // An unused group has rm_so -1; adding start 5 would turn that into a plausible offset of 4.
      bool took = m[k].rm_so >= 0;
      if (out_starts) out_starts[k] = took ? start + m[k].rm_so : -1;
      if (out_ends) out_ends[k] = took ? start + m[k].rm_eo : -1;
    }
  }
  return rc;
}

void ombrix_regex_free(void* handle) { ombrix::freeRegexHandle(static_cast<regex_t*>(handle)); }

void ombrix_regex_rt_init(void) {
  try {
    // The call has an empty body; referring to it is what brings RE2 into a static link.
    ombrix::linkRegexEngine();
    ombrix::initRegexModule();
  } catch (...) {
    // Start-up of the cache only reserves memory; a failure here resurfaces
    // on first use.
  }
}

char* ombrix_gsub(const char* pattern, const char* replacement, const char* subject) {
  if (pattern == nullptr) return nullptr;
  try {
    ombrix::Ref<ombrix::Regex> re = ombrix::compileAwkEre(pattern);
    std::string out =
        ombrix::replaceAllLiteral(subject ? subject : "", *re, replacement ? replacement : "");
    // Copied with new[], so the same free function serves both AWK calls.
    return newCText(out);
  } catch (...) {
    return nullptr;
  }
}

char* ombrix_extract_group(const char* pattern, const char* subject, uint32_t group) {
  if (pattern == nullptr || subject == nullptr || group > 31) return nullptr;
  try {
    ombrix::Ref<ombrix::Regex> re = ombrix::compileAwkEre(pattern);
    std::string_view s(subject);
    MatchBounds g = ombrix::findGroupBounds(s, *re, int(group), 0);
    // NULL means no such match, while a group that matched zero bytes yields an empty string.
    if (!g.found()) return nullptr;
    return newCText(s.substr(size_t(g.first), size_t(g.length())));
  } catch (...) {
    return nullptr;
  }
}

void ombrix_extract_group_free(char* text) { delete[] text; }

}  // extern "C"
