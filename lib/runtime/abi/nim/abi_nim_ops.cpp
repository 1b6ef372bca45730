// The by-address entries behind the statements and expressions of Nim
// programs: field reads and stores by a number's value, redirected output,
// printf's text, regexes from values, match, sub and gsub, split, the string
// and math built-ins, close, system, fflush, getline and the for-in key walk.
// Each calls the procedure the interpreter calls, so texts, numbers and
// errors are its own; a failure is reported before the entry returns.
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_field_store.hpp"
#include "runtime/abi/services/abi_redirect.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/getval.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/mapped_file.hpp"
#include "runtime/value/regex_value.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

using namespace ombrix;

namespace {

AwkValue& val(void* p) { return *static_cast<AwkValue*>(p); }
const AwkValue& val(const void* p) { return *static_cast<const AwkValue*>(p); }
AwkArray& arr(void* p) { return *static_cast<AwkArray*>(p); }

std::string_view view(const char* p, long n) {
  return std::string_view(p ? p : "", n > 0 ? size_t(n) : 0);
}

// Runs body on this thread's state; a failure, a bad format's too, is
// reported at once (on the main thread it ends the run with the
// interpreter's text; a worker's is its carrier's to report).
template <class R, class F>
R run(R zero, F&& body) noexcept {
  R r = abiGuard(zero, [&](AbiState& s) { return body(s); });
  abiReportPending();
  return r;
}

// A field number as an expression reads it: NaN and values outside int64
// name no field.
int64_t readIndex(double x) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(x > -kTwo63 && x < kTwo63)) return INT64_MIN;
  return int64_t(x);
}

Str textOf(const AwkValue& v) { return toStrConvfmt(v, abi().gOmbrixCONVFMT.view()); }

thread_local std::string tText;

ombrix_nstr_t handOut(std::string_view t) {
  tText.assign(t.data(), t.size());
  return ombrix_nstr_t{tText.data(), long(tText.size())};
}

// Dynamic regexes: the pattern texts a program matched against, compiled
// once per thread, as the interpreter's cache keeps them.
thread_local std::unordered_map<std::string, Ref<Regex>> tDynRegex;

Regex* regexOf(const AwkValue& v) {
  if (v.extKind == vekRegex) {
    if (Regex* re = regexOfValue(v)) return re;
    throw std::runtime_error("cannot convert the value to a regex");
  }
  Str t = textOf(v);
  std::string key(t.view());
  auto it = tDynRegex.find(key);
  if (it != tDynRegex.end()) return it->second.get();
  Ref<Regex> re = compileAwkEre(t.view());
  Regex* p = re.get();
  tDynRegex.emplace(std::move(key), std::move(re));
  return p;
}

}  // namespace

extern "C" {

// A user function's entry: near the stack's end the run stops as the
// interpreter's does, with the buffered output written.
void ombrix_nb_stack_check(void) {
  if (stackNearEnd()) exitStackOverflow();
}

void ombrix_nv_set_int(void* dst, long long x) { val(dst) = newAwkValue(int64_t(x)); }

void ombrix_nb_field_get(double i, void* dst) {
  run(0, [&](AbiState& s) {
    val(dst) = ombrixFieldValue(s, readIndex(i));
    return 0;
  });
}

// $i as a number, without boxing the field: a split field's bytes are
// parsed in place.
double ombrix_nb_field_num(double i) {
  return run(0.0, [&](AbiState& s) {
    int64_t n = readIndex(i);
    std::string_view t;
    if (n > 0 && fieldSpan(s.gOmbrixRF, n, t))
      return awkParseFloatBytes(t.data(), int64_t(t.size()));
    return toNum(ombrixFieldValue(s, n));
  });
}

// $i's text as a subscript (under CONVFMT), valid until the next call on
// this thread.
ombrix_nstr_t ombrix_nb_field_key(double i) {
  return run(ombrix_nstr_t{nullptr, 0}, [&](AbiState& s) {
    int64_t n = readIndex(i);
    std::string_view t;
    if (n > 0 && fieldSpan(s.gOmbrixRF, n, t)) return handOut(t);
    Str key = toStrConvfmt(ombrixFieldValue(s, n), s.gOmbrixCONVFMT.view());
    return handOut(key.view());
  });
}

// $i = v: $0 is split anew, a field past NF raises NF; the number saturates.
void ombrix_nb_field_set(double i, const void* v) {
  run(0, [&](AbiState& s) {
    int64_t n = truncSatI64(i);
    if (n == 0)
      abiAssignRecord(s, toStrConvfmt(val(v), s.gOmbrixCONVFMT.view()), val(v));
    else
      abiStoreField(s, n, val(v));
    return 0;
  });
}

double ombrix_nb_nf(void) {
  return run(0.0, [](AbiState& s) { return double(getNF(s.gOmbrixRF)); });
}

void ombrix_nb_set_nf(double n) {
  run(0, [&](AbiState& s) {
    abiStoreNF(s, truncSatI64(n));
    return 0;
  });
}

// kind 1 ">", 2 ">>", 3 "|": the runtime's one table of open streams.
void ombrix_nb_redir_write(int kind, const char* t, long tn, const char* p, long n) {
  run(0, [&](AbiState&) {
    abiRedirWrite(view(t, tn), kind, view(p, n));
    return 0;
  });
}

// One conversion of printf with a literal format, built when the program
// was generated: the text the runtime's formatter gives for the value.
ombrix_nstr_t ombrix_nb_fmt_one(const char* cf, long cn, const void* v, long long width,
                                long long prec) {
  ombrix_nstr_t none{"", 0};
  AbiState& s = abi();
  if (s.failed) {
    abiReportPending();
    return none;
  }
  try {
    Str t = formatOneSpec(view(cf, cn), val(v), int64_t(width), int64_t(prec));
    return handOut(t.view());
  } catch (...) {
    abiRecordFailure(std::current_exception());
  }
  abiReportPending();
  return none;
}

// The same for a float conversion of a number and for %s of a text: no
// value is boxed for either.
ombrix_nstr_t ombrix_nb_fmt_num(const char* cf, long cn, double x, long long width,
                                long long prec) {
  return run(ombrix_nstr_t{"", 0}, [&](AbiState&) {
    return handOut(formatOneSpecNum(view(cf, cn), x, int64_t(width), int64_t(prec)).view());
  });
}

ombrix_nstr_t ombrix_nb_fmt_str(const char* cf, long cn, const char* p, long n, long long width,
                                long long prec) {
  return run(ombrix_nstr_t{"", 0}, [&](AbiState&) {
    return handOut(
        formatOneSpecStr(view(cf, cn), view(p, n), int64_t(width), int64_t(prec)).view());
  });
}

long long ombrix_nb_fmt_star(double x, int isPrec) { return printfStarArg(x, isPrec != 0); }

namespace {

// The formats printf and sprintf named, parsed once per thread; a program
// names few, so past the bound a format is parsed on each use instead.
struct ParsedFormat {
  std::string text;
  std::vector<FormatPart> parts;
};
thread_local std::vector<ParsedFormat> tFormats;
constexpr size_t kFormatCacheBound = 64;

const std::vector<FormatPart>* cachedFormat(std::string_view fmt) {
  for (const ParsedFormat& f : tFormats)
    if (f.text == fmt) return &f.parts;
  if (tFormats.size() >= kFormatCacheBound) return nullptr;
  std::vector<FormatPart> parts = parseFormat(fmt);
  tFormats.push_back(ParsedFormat{std::string(fmt), std::move(parts)});
  return &tFormats.back().parts;
}

// printf's text, made in one buffer the thread keeps for the next one.
thread_local std::string tPrintfText;

// The text of count values under the format, appended to out.
void formatValues(std::string& out, std::string_view fmt, const AwkValue* values, size_t count) {
  if (const std::vector<FormatPart>* parts = cachedFormat(fmt))
    awkSprintfPartsAppend(out, *parts, fmt, values, count);
  else
    awkSprintfAppend(out, fmt, values, count);
}

}  // namespace

// printf's text of n values at args under the format.
ombrix_nstr_t ombrix_nb_sprintf(const char* f, long fn, const void* args, long n) {
  return run(ombrix_nstr_t{"", 0}, [&](AbiState&) {
    tText.clear();
    formatValues(tText, view(f, fn), static_cast<const AwkValue*>(args), n > 0 ? size_t(n) : 0);
    return ombrix_nstr_t{tText.data(), long(tText.size())};
  });
}

// printf of n values at args under the format, written through the
// runtime's writer as the text sprintf gives.
void ombrix_nb_printf_write(const char* f, long fn, const void* args, long n) {
  run(0, [&](AbiState& s) {
    tPrintfText.clear();
    formatValues(tPrintfText, view(f, fn), static_cast<const AwkValue*>(args),
                 n > 0 ? size_t(n) : 0);
    ombrixEmitThreadOutput(s, tPrintfText, false);
    return 0;
  });
}

// The regex a value names (its text compiled, or a regex value's own);
// borrowed, valid while the thread runs.
// regex(text): the regex value of the text.
void ombrix_nb_make_regex(const char* p, long n, void* dst) {
  run(0, [&](AbiState&) {
    *static_cast<AwkValue*>(dst) = ombrixMakeRegex(std::string_view(p, size_t(n > 0 ? n : 0)));
    return 0;
  });
}

void* ombrix_nb_regex(const void* v) {
  return run<void*>(nullptr, [&](AbiState&) { return static_cast<void*>(regexOf(val(v))); });
}

int ombrix_nb_re_test(void* re, const void* v) {
  return run(0, [&](AbiState&) {
    const AwkValue& x = val(v);
    if (x.extKind == vekScalar && (x.flags & flagStrValid))
      return regexTest(x.strVal.view(), *static_cast<Regex*>(re)) ? 1 : 0;
    Str t = textOf(x);
    return regexTest(t.view(), *static_cast<Regex*>(re)) ? 1 : 0;
  });
}

double ombrix_nb_match(const void* v, void* re, double* rstart, double* rlength) {
  return run(0.0, [&](AbiState& s) {
    int64_t rs = 0, rl = -1;
    Str t = textOf(val(v));
    awkMatch(t.view(), *static_cast<Regex*>(re), rs, rl);
    rstart[0] = double(rs);
    rlength[0] = double(rl);
    s.gOmbrixRStart = double(rs);
    s.gOmbrixRLength = double(rl);
    return double(rs);
  });
}

// sub (global 0) or gsub on the value at target; the count.
double ombrix_nb_sub(void* re, const void* repl, void* target, int global) {
  return run(0.0, [&](AbiState&) {
    Str r = textOf(val(repl));
    const Regex& x = *static_cast<Regex*>(re);
    if (global) return double(awkGsub(x, r.view(), val(target)));
    return awkSub(x, r.view(), val(target)) ? 1.0 : 0.0;
  });
}

// sub or gsub with a pattern of one bracket expression: its 256-bit byte set.
double ombrix_nb_sub_class(const void* set, int negate, const void* repl, void* target,
                           int global) {
  return run(0.0, [&](AbiState&) {
    Str r = textOf(val(repl));
    const auto* bits = static_cast<const uint8_t*>(set);
    if (global) return double(awkGsubByteSet(bits, negate != 0, r.view(), val(target)));
    return awkSubByteSet(bits, negate != 0, r.view(), val(target)) ? 1.0 : 0.0;
  });
}

// split(subject, a [, sep]): re for a regex literal, else sep (a value), else fs.
double ombrix_nb_split(const void* subject, void* a, const void* sep, void* re, const char* fs,
                       long fsn) {
  return run(0.0, [&](AbiState&) {
    Str text = textOf(val(subject));
    if (re) return double(awkSplit(text, arr(a), *static_cast<Regex*>(re)));
    if (sep) {
      AwkValue copy = val(sep);
      return double(ombrixSplitVal(text, arr(a), copy));
    }
    Str f(view(fs, fsn));
    return double(awkSplit(text, arr(a), f));
  });
}

double ombrix_nb_length(const void* v) {
  return run(0.0, [&](AbiState&) { return double(awkLength(val(v))); });
}

void ombrix_nb_substr(void* dst, const void* v, double m, int hasLen, double n) {
  run(0, [&](AbiState&) {
    val(dst) = newAwkValue(awkSubstrValue(val(v), m, hasLen != 0, n));
    return 0;
  });
}

// The bytes substr(v, m[, n]) selects, as a view into v's own text: their
// count, *at the first. -1 when v holds no text (a number's would be made).
long ombrix_nb_substr_view(const void* v, double m, int hasLen, double n, const char** at) {
  return run(-1L, [&](AbiState&) -> long {
    const AwkValue& x = val(v);
    if (!(x.flags & flagStrValid)) return -1L;
    std::string_view piece = awkSubstrView(x.strVal.view(), m, hasLen != 0, n);
    *at = piece.data();
    return long(piece.size());
  });
}

// The byte substr(v, pos, 1) gives, or -1 where it gives the empty string.
long ombrix_nb_byte_at(const void* v, double pos) {
  return run(-1L, [&](AbiState&) -> long {
    const AwkValue& x = val(v);
    if (x.flags & flagStrValid) return long(byteAtOfValue(x, pos));
    Str piece = awkSubstrValue(x, pos, true, 1.0);
    return piece.empty() ? -1L : long(static_cast<unsigned char>(piece.view()[0]));
  });
}

double ombrix_nb_index(const void* v, const void* t) {
  return run(0.0, [&](AbiState&) {
    Str needle = textOf(val(t));
    return double(awkIndexValue(val(v), needle.view()));
  });
}

// The standard library's scans of a value's text: op 0 starts with, 1 ends
// with, 2 prefix at position a, 3 index from position a (of needle t), 4 the
// run of class b from position a.
double ombrix_nb_str_scan(int op, const void* v, const char* t, long tn, double a, double b) {
  return run(0.0, [&](AbiState&) {
    std::string_view needle(t, size_t(tn > 0 ? tn : 0));
    switch (op) {
      case 0:
        return awkStrStartsWithValue(val(v), needle);
      case 1:
        return awkStrEndsWithValue(val(v), needle);
      case 2:
        return awkStrPrefixAtValue(val(v), needle, a);
      case 3:
        return awkStrIndexFromValue(val(v), needle, a);
      default:
        return awkStrScanClassValue(val(v), a, b);
    }
  });
}

void ombrix_nb_case(void* dst, const void* v, int upper) {
  run(0, [&](AbiState&) {
    Str t = textOf(val(v));
    val(dst) = newAwkValue(upper ? awkToUpper(t.view()) : awkToLower(t.view()));
    return 0;
  });
}

// int, sin, cos, atan2, exp, log, sqrt (op 0 to 6), as the interpreter computes them.
double ombrix_nb_math(int op, double x, double y) {
  switch (op) {
    case 0:
      return std::isnan(x) ? 0.0 : std::trunc(x);
    case 1:
      return std::sin(x);
    case 2:
      return std::cos(x);
    case 3:
      return std::atan2(x, y);
    case 4:
      return std::exp(x);
    case 5:
      return std::log(x);
    default:
      return std::sqrt(x);
  }
}

double ombrix_nb_system(const void* cmd) {
  return run(0.0, [&](AbiState&) {
    Str c = textOf(val(cmd));
    return double(abiSystem(c.view()));
  });
}

double ombrix_nb_close(const void* name) {
  return run(0.0, [&](AbiState& s) {
    const AwkValue& v = val(name);
    if (isMappedFile(v)) return double(mappedFileClose(v));
    Str t = textOf(v);
    return double(abiCloseByName(s, t.view()));
  });
}

double ombrix_nb_fflush(const void* name) {
  return run(0.0, [&](AbiState&) {
    Str t = name ? textOf(val(name)) : Str();
    abiFflush(t.view());
    return 0.0;
  });
}

// getval: mode 0 the main input, 1 a file, 2 a command; what it read goes
// to dst as input text. NR, FNR and FILENAME stay as they are.
double ombrix_nb_getval(int mode, const void* src, double timeout, double count, void* dst) {
  return run(0.0, [&](AbiState& s) {
    int64_t n = truncSatI64(count);
    GvResult r;
    if (mode == 0) {
      r = awkGetvalMain(s.gOmbrixGvMainSrc, n, s.gOmbrixRS.view(), timeout);
    } else {
      Str name = textOf(val(src));
      r = mode == 1 ? awkGetvalFile(s.ombrixGvFiles, name.view(), n, s.gOmbrixRS.view(), timeout)
                    : awkGetvalCommand(s.ombrixGvCmds, name.view(), n, s.gOmbrixRS.view(), timeout);
    }
    if (r.status == 1) val(dst) = newAwkValueFromField(std::move(r.text));
    return double(r.status);
  });
}

// getline: mode 0 the main input (NR and FNR counted), 1 a file, 2 a
// command. The text goes to the record, or to dst as input text.
double ombrix_nb_getline(int mode, const void* src, void* dst) {
  return run(0.0, [&](AbiState& s) {
    GetlineResult r;
    if (mode == 0) {
      for (;;) {
        if (!s.gOmbrixCurSrc && !ombrixOpenNextInput(s)) return 0.0;
        if (readRecordInto(s.gOmbrixCurSrc.get(), s.gOmbrixRS.view(), r.record)) {
          r.status = 1;
          abiBumpCounter(s.gOmbrixNR, s.gOmbrixNRValue);
          abiBumpCounter(s.gOmbrixFNR, s.gOmbrixFNRValue);
          break;
        }
        abiCloseMainSource(s);
      }
    } else {
      Str name = textOf(val(src));
      r = mode == 1 ? awkGetlineFile(s.ombrixOpenInFiles, name.view(), s.gOmbrixRS.view())
                    : awkGetlineCommand(s.ombrixOpenInCmds, name.view(), s.gOmbrixRS.view());
      if (r.status != 1) return double(r.status);
    }
    if (dst)
      val(dst) = newAwkValueFromField(std::move(r.record));
    else
      abiInstallRecord(s, std::move(r.record));
    return 1.0;
  });
}

// A line on standard error (an assertion's report), as the interpreter writes it.
void ombrix_nb_stderr(const char* p, long n) {
  run(0, [&](AbiState&) {
    std::string line(view(p, n));
    line += '\n';
    writeStderr(line);
    return 0;
  });
}

void ombrix_nb_clear(void* a) {
  run(0, [&](AbiState&) {
    arr(a).clear();
    return 0;
  });
}

// A for-in walk: the keys the array holds now, in the interpreter's order.
void* ombrix_nb_keys_new(void* a, long* n) {
  return run<void*>(nullptr, [&](AbiState&) {
    auto* keys = new std::vector<Str>();
    keys->reserve(size_t(arr(a).len()));
    int64_t cursor = 0;
    Str key;
    while (arr(a).nextKeyLive(cursor, key)) keys->push_back(std::move(key));
    *n = long(keys->size());
    return static_cast<void*>(keys);
  });
}

// A key reaches the loop variable as a string, as the interpreter stores
// it: numeric keys compare and print as their text.
void ombrix_nb_keys_at(void* keys, long i, void* dst) {
  val(dst) = newAwkValue((*static_cast<std::vector<Str>*>(keys))[size_t(i)]);
}

void ombrix_nb_keys_free(void* keys) { delete static_cast<std::vector<Str>*>(keys); }

// A for-in walk in place, for a body that cannot change the array: the key
// after `cursor` into dst, 0 once the keys are done.
int ombrix_nb_keys_next(void* a, long* cursor, void* dst) {
  return run(0, [&](AbiState&) {
    int64_t c = *cursor;
    Str key;
    if (!arr(a).nextKeyLive(c, key)) return 0;
    *cursor = long(c);
    val(dst) = newAwkValue(std::move(key));
    return 1;
  });
}

}  // extern "C"
