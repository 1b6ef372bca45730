// Regular expressions of compiled programs by id (a pattern text compiled
// once per thread, a regex value's expression given one id), regex values,
// match with RSTART and RLENGTH, and split in its five forms.
#include "runtime/abi/services/abi_regex.hpp"

#include <climits>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_pool2d.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/literal_search.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/regex_value.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

int addRegex(AbiState& s, Ref<RtObject> re) {
  if (s.ombrixReList.size() >= size_t(INT_MAX)) abiRangeFailure("regex id", INT_MAX);
  s.ombrixReList.push_back(std::move(re));
  return int(s.ombrixReList.size() - 1);
}

int reGetStr(AbiState& s, std::string_view pattern) {
  auto it = s.ombrixReCache.find(pattern);
  if (it != s.ombrixReCache.end()) return it->second;
  Ref<Regex> re = compileAwkEre(pattern);
  int id = addRegex(s, Ref<RtObject>(re));
  s.ombrixReCache.emplace(std::string(pattern), id);
  return id;
}

// A regex value's expression gets one id however often it is used; the
// list's reference keeps the address from being reused by another one.
int reIdOfRegex(AbiState& s, Regex* re) {
  auto it = s.ombrixReIdOfRegex.find(re);
  if (it != s.ombrixReIdOfRegex.end()) return it->second;
  int id = addRegex(s, Ref<RtObject>(re));
  s.ombrixReIdOfRegex.emplace(re, id);
  return id;
}

double matchDone(AbiState& s, int64_t start, int64_t len) {
  s.gOmbrixRStart = double(start);
  s.gOmbrixRLength = double(len);
  return double(start);
}

double noMatch(AbiState& s) { return matchDone(s, 0, -1); }

double matchSlot(int id, AwkValue& (*slotOf)(AbiState&, int), int slot) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return noMatch(s);
    const AwkValue& v = slotOf(s, slot);
    int64_t rs = 0, rl = -1;
    awkMatchValue(v, *re, rs, rl);
    return matchDone(s, rs, rl);
  });
}

// The array a split fills: its pooled store goes first, since every
// element is replaced.
AwkArray& splitTarget(AbiState& s, int h) {
  resetPool2D(s, h);
  if (h < 0 || size_t(h) >= s.ombrixArrays.size() || !s.ombrixArrays[size_t(h)])
    abiArrayHandleFailure(h);
  abiNoteArrayUse(s, h);
  return *s.ombrixArrays[size_t(h)];
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_re_get(const char* pattern) {
  return abiGuardEnding(0, [&](AbiState& s) { return reGetStr(s, cText(pattern)); });
}

int ombrix_re_lit(const char* pattern) {
  return abiGuardEnding(0, [&](AbiState& s) {
    auto& slot = s.ombrixReLitCache[(reinterpret_cast<uintptr_t>(pattern) >> 3) & 63];
    if (slot.pattern == pattern && pattern) return slot.id;
    int id = reGetStr(s, cText(pattern));
    slot.pattern = pattern;
    slot.id = id;
    return id;
  });
}

int ombrix_re_matches_record(int id) {
  // The record's own bytes: no copy, and a NUL in it is matched as data.
  return abiGuard(0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    return re && regexTest(ombrixCurrentRecordText(s).view(), *re) ? 1 : 0;
  });
}

int ombrix_re_matches(int id, const char* text) {
  return abiGuard(0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    return re && regexTest(cText(text), *re) ? 1 : 0;
  });
}

int ombrix_re_matches_nstr(int id, ombrix_nstr_t text) {
  return abiGuard(0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    return re && regexTest(nstrView(text), *re) ? 1 : 0;
  });
}

int ombrix_make_regex(const char* pattern) {
  return abiGuardEnding(
      0, [&](AbiState& s) { return abiPushValue(s, ombrixMakeRegex(cText(pattern))); });
}

int ombrix_reid_of_value(int h) {
  return abiGuardEnding(0, [&](AbiState& s) {
    if (h < 0 || size_t(h) >= s.ombrixVals.size()) return -1;
    const AwkValue& v = s.ombrixVals[size_t(h)];
    if (v.extKind == vekRegex) {
      Regex* re = regexOfValue(v);
      if (!re) throw std::runtime_error("cannot convert the value to a regex");
      return reIdOfRegex(s, re);
    }
    if (v.flags & flagStrValid) return reGetStr(s, v.strVal.view());
    Str t = toStr(v);
    return reGetStr(s, t.view());
  });
}

double ombrix_bi_match(const char* text, int id) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return noMatch(s);
    int64_t rs = 0, rl = -1;
    awkMatch(cText(text), *re, rs, rl);
    return matchDone(s, rs, rl);
  });
}

// The subject's bytes whole: a NUL in it is matched as data.
double ombrix_bi_match_nstr(ombrix_nstr_t text, int id) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return noMatch(s);
    int64_t rs = 0, rl = -1;
    awkMatch(nstrView(text), *re, rs, rl);
    return matchDone(s, rs, rl);
  });
}

double ombrix_g_match(int slot, int id) { return matchSlot(id, &abiGlobal, slot); }

double ombrix_l_match(int slot, int id) { return matchSlot(id, &abiLocal, slot); }

double ombrix_rstart(void) {
  return abiGuard(0.0, [](AbiState& s) { return s.gOmbrixRStart; });
}

double ombrix_rlength(void) {
  return abiGuard(0.0, [](AbiState& s) { return s.gOmbrixRLength; });
}

void ombrix_set_rstart(double x) {
  abiGuardVoid([&](AbiState& s) { s.gOmbrixRStart = x; });
}

void ombrix_set_rlength(double x) {
  abiGuardVoid([&](AbiState& s) { s.gOmbrixRLength = x; });
}

// The subject is copied first: it may be the text of an element of the
// array being emptied.
double ombrix_bi_split(const char* text, int h, const char* sep) {
  return abiGuard(0.0, [&](AbiState& s) {
    Str subject(cText(text)), fs(cText(sep));
    return double(awkSplit(subject, splitTarget(s, h), fs));
  });
}

double ombrix_bi_split_nstr(ombrix_nstr_t text, int h, ombrix_nstr_t sep) {
  return abiGuard(0.0, [&](AbiState& s) {
    Str subject(nstrView(text)), fs(nstrView(sep));
    return double(awkSplit(subject, splitTarget(s, h), fs));
  });
}

double ombrix_bi_split_re(const char* text, int h, int id) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    Str subject(cText(text));
    return double(awkSplit(subject, splitTarget(s, h), *re));
  });
}

double ombrix_bi_split_re_nstr(ombrix_nstr_t text, int h, int id) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    Str subject(nstrView(text));
    return double(awkSplit(subject, splitTarget(s, h), *re));
  });
}

double ombrix_bi_split_vh(const char* text, int h, int vh) {
  return abiGuard(0.0, [&](AbiState& s) {
    if (vh < 0 || size_t(vh) >= s.ombrixVals.size()) return 0.0;
    // A copy: the separator may be an element of the array as well.
    AwkValue sep = s.ombrixVals[size_t(vh)];
    Str subject(cText(text));
    return double(ombrixSplitVal(subject, splitTarget(s, h), sep));
  });
}

// The subject's bytes whole; a regex value splits by its pattern, any
// other value by its text, as a string separator does.
double ombrix_bi_split_vh_nstr(ombrix_nstr_t text, int h, int vh) {
  return abiGuard(0.0, [&](AbiState& s) {
    if (vh < 0 || size_t(vh) >= s.ombrixVals.size()) return 0.0;
    // Copies: the subject or the separator may be an element of the array.
    AwkValue sep = s.ombrixVals[size_t(vh)];
    Str subject(nstrView(text));
    if (sep.extKind == vekRegex) {
      Regex* re = regexOfValue(sep);
      if (!re) throw std::runtime_error("cannot convert the value to a regex");
      return double(awkSplit(subject, splitTarget(s, h), *re));
    }
    Str fs = sep.flags & flagStrValid ? sep.strVal : abiConvText(s, sep);
    return double(awkSplit(subject, splitTarget(s, h), fs));
  });
}

const char* ombrix_default_fs(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixFS); });
}

}  // extern "C"
