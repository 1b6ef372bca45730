// The by-address entries the Nim runtime modules call: a Nim `AwkValue` is
// the C++ value's bytes, so its hooks copy, move and destroy it here; arrays,
// record fields and regexes are the runtime's objects behind one pointer; the
// start-up runs the program on a big stack and every end goes through the
// runtime's one exit.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_field_store.hpp"
#include "runtime/collections/operator_fallback.hpp"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/system/stack_limit.hpp"
#include "runtime/tasks/hatch_runner.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io_native.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/text/regex_engine.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_compare.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

namespace {

// The Nim side declares the value as this many 8-byte words.
static_assert(sizeof(AwkValue) == 40 && alignof(AwkValue) == 8);
static_assert(sizeof(RtObject*) == 8);

AwkValue& val(void* p) { return *static_cast<AwkValue*>(p); }
const AwkValue& val(const void* p) { return *static_cast<const AwkValue*>(p); }

// A text handed out stays valid until this thread's next such call; the
// caller copies it at once.
thread_local Str tLastText;

ombrix_nstr_t handOut(Str s) {
  tLastText = std::move(s);
  std::string_view v = tLastText.view();
  return ombrix_nstr_t{v.data(), long(v.size())};
}

std::string_view view(const char* p, long n) {
  return std::string_view(p ? p : "", n > 0 ? size_t(n) : 0);
}

std::string_view currentConvfmtOf(AbiState& s) { return s.gOmbrixCONVFMT.view(); }

// Runs f, turning a runtime failure into the pending one (reported at the
// next report point with the interpreter's text).
// The start-up's arguments: the wrapper's -v texts and the operands left.
std::vector<std::string> gVelkAssigns;
std::vector<char*> gShiftedArgv;

struct MainJob {
  void (*body)(void);
  int argc;
  char** argv;
  // Set by the module's own start-up, on the thread that calls main: the
  // body may run on a thread of its own, whose state starts afresh.
  bool rawArgs;
};

int runMainJob(void* arg) {
  // Recursion that runs off the big stack ends with the interpreter's message.
  installStackOverflowGuard();
  auto* job = static_cast<MainJob*>(arg);
  // The runtime's state belongs to the thread that runs the body (a thread
  // of its own where the big stack cannot be switched to), so it is set up
  // there.
  ombrix_rt_init();
  // Nim programs are not checked for patterns: they take the engine in.
  linkRegexEngine();
  if (job->rawArgs) ombrix_set_raw_args(1);
  ombrix_init_args(job->argc, job->argv);
  abiReportPending();
  job->body();
  return 0;
}

constexpr size_t kMainStackBytes = size_t(512) << 20;

}  // namespace

extern "C" {

long ombrix_nv_size(void) { return long(sizeof(AwkValue)); }
long ombrix_nv_align(void) { return long(alignof(AwkValue)); }

void ombrix_nv_destroy(void* v) {
  val(v).~AwkValue();
  std::memset(v, 0, sizeof(AwkValue));
}

void ombrix_nv_copy(void* dst, const void* src) {
  if (dst != src) val(dst) = val(src);
}

void ombrix_nv_move(void* dst, void* src) {
  if (dst == src) return;
  val(dst) = std::move(val(src));
  ombrix_nv_destroy(src);
}

void ombrix_nv_set_num(void* dst, double x) { val(dst) = newAwkValueNum(x); }

void ombrix_nv_set_str(void* dst, const char* p, long n) {
  abiGuardReported(0, [&] {
    val(dst) = newAwkValue(Str(view(p, n)));
    return 0;
  });
}

void ombrix_nv_set_field(void* dst, const char* p, long n) {
  abiGuardReported(0, [&] {
    val(dst) = newAwkValueFromField(Str(view(p, n)));
    return 0;
  });
}

void ombrix_nv_set_uninit(void* dst) { val(dst) = newAwkValueUninit(); }

// A lender that held no value keeps none when nothing was stored.
int ombrix_nv_is_uninit(const void* v) { return abiIsUninit(val(v)) ? 1 : 0; }

double ombrix_nv_num(const void* v) {
  return abiGuardReported(0.0, [&] { return toNum(val(v)); });
}

ombrix_nstr_t ombrix_nv_str(const void* v) {
  return abiGuardReported(ombrix_nstr_t{"", 0}, [&] {
    const AwkValue& x = val(v);
    if (x.extKind == vekScalar && (x.flags & flagStrValid)) {
      std::string_view s = x.strVal.view();
      return ombrix_nstr_t{s.data(), long(s.size())};
    }
    return handOut(ombrixConv(x, currentConvfmtOf(abi())));
  });
}

ombrix_nstr_t ombrix_nv_conv(const void* v, const char* fmt, long fmtLen) {
  return abiGuardReported(ombrix_nstr_t{"", 0},
                          [&] { return handOut(ombrixConv(val(v), view(fmt, fmtLen))); });
}

ombrix_nstr_t ombrix_nv_format_num(double x, const char* fmt, long fmtLen) {
  return abiGuardReported(ombrix_nstr_t{"", 0},
                          [&] { return handOut(formatNum(view(fmt, fmtLen), x)); });
}

int ombrix_nv_truth(const void* v) {
  return abiGuardReported(0, [&] { return toAwkBool(val(v)) ? 1 : 0; });
}

// op: 0 <, 1 <=, 2 >, 3 >=, 4 ==, 5 != (the interpreter's comparison: <=
// is not >, >= is not <, so a NaN operand makes both true).
int ombrix_nv_compare(const void* a, const void* b, int op) {
  return abiGuardReported(0, [&] {
    const AwkValue& x = val(a);
    const AwkValue& y = val(b);
    switch (op) {
      case 0:
        return awkLess(x, y) ? 1 : 0;
      case 1:
        return awkLess(y, x) ? 0 : 1;
      case 2:
        return awkLess(y, x) ? 1 : 0;
      case 3:
        return awkLess(x, y) ? 0 : 1;
      case 4:
        return interpEqualValues(x, y) ? 1 : 0;
      default:
        return interpEqualValues(x, y) ? 0 : 1;
    }
  });
}

// How a value meets a number in a comparison: 2 for a pure number (as a
// subscript, its number's key), 1 for one that still compares as a number
// (numeric text, the uninitialised value), 0 for text and boxes.
int ombrix_nv_num_class(const void* v) {
  const AwkValue& x = val(v);
  if (x.extKind != vekScalar) return 0;
  if (isPureNumber(x)) return 2;
  if (settledNumber(x)) return 1;
  if (isPlainStr(x)) return 0;
  AwkValue c = x;
  classifyForCompare(c);
  return (c.flags & flagNumValid) ? 1 : 0;
}

// A comparison no operator implementation took, in a program that has
// some (op as for ombrix_nv_compare).
int ombrix_nv_operator_truth(int op, const void* a, const void* b) {
  return abiGuardReported(0, [&] {
    return operatorFallbackTruth(OperatorCompare(op >= 0 && op <= 5 ? op : 5), val(a), val(b)) ? 1
                                                                                               : 0;
  });
}

void ombrix_nv_concat(void* dst, const void* a, const void* b) {
  abiGuardReported(0, [&] {
    std::string_view fmt = currentConvfmtOf(abi());
    Str l = ombrixConv(val(a), fmt);
    Str r = ombrixConv(val(b), fmt);
    std::string joined;
    joined.reserve(l.size() + r.size());
    joined.append(l.view()).append(r.view());
    val(dst) = newAwkValue(Str(joined));
    return 0;
  });
}

namespace {
// Only a plain string of its own takes bytes in place; anything else first
// becomes its CONVFMT text.
bool appendNeedsReown(const AwkValue& v) {
  return !(v.extKind == vekScalar && (v.flags & flagStrValid)) || fromFieldSrc(v);
}
}  // namespace

int ombrix_nv_append_needs_reown(const void* v) { return appendNeedsReown(val(v)) ? 1 : 0; }

void ombrix_nv_append(void* dst, const char* p, long n) {
  abiGuardReported(0, [&] {
    AwkValue& v = val(dst);
    if (appendNeedsReown(v)) v = newAwkValue(ombrixConv(v, currentConvfmtOf(abi())));
    appendStrBytes(v, p ? p : "", n > 0 ? n : 0);
    return 0;
  });
}

int ombrix_nv_kind(const void* v) { return val(v).extKind; }

void ombrix_nv_freeze(const void* v) {
  abiGuardReported(0, [&] {
    freezeValueDeep(val(v));
    return 0;
  });
}

void* ombrix_na_new(void) {
  return abiGuardReported<void*>(nullptr, [] {
    Ref<AwkArray> a = makeRef<AwkArray>();
    return static_cast<void*>(a.detach());
  });
}

void ombrix_na_retain(void* a) {
  if (a) static_cast<AwkArray*>(a)->retain();
}

void ombrix_na_release(void* a) {
  if (a) static_cast<AwkArray*>(a)->release();
}

void ombrix_na_get(void* a, const char* k, long n, void* out) {
  abiGuardReported(0, [&] {
    val(out) = (*static_cast<AwkArray*>(a))[view(k, n)];
    return 0;
  });
}

void ombrix_na_set(void* a, const char* k, long n, const void* v) {
  abiGuardReported(0, [&] {
    static_cast<AwkArray*>(a)->set(view(k, n), val(v));
    return 0;
  });
}

// The element for the key, made when missing: its address stays good until
// the array next changes.
void* ombrix_na_elem_ptr(void* a, const char* k, long n) {
  return abiGuardReported<void*>(
      nullptr, [&] { return static_cast<void*>(&(*static_cast<AwkArray*>(a))[view(k, n)]); });
}

int ombrix_na_in(void* a, const char* k, long n) {
  return abiGuardReported(0,
                          [&] { return static_cast<AwkArray*>(a)->contains(view(k, n)) ? 1 : 0; });
}

void ombrix_na_del(void* a, const char* k, long n) {
  abiGuardReported(0, [&] {
    static_cast<AwkArray*>(a)->del(view(k, n));
    return 0;
  });
}

double ombrix_na_incr(void* a, const char* k, long n, double delta) {
  return abiGuardReported(0.0,
                          [&] { return static_cast<AwkArray*>(a)->incrBy(view(k, n), delta); });
}

double ombrix_na_len(void* a) { return a ? double(static_cast<AwkArray*>(a)->len()) : 0.0; }

// The program's ARGV and ENVIRON: the runtime's own arrays, shared with the
// main-input walk (retained for the caller).
void* ombrix_na_argv(void) {
  return abiGuardReported<void*>(nullptr, [] {
    AwkArray& a = ombrixEnsureArgv(abi());
    a.retain();
    return static_cast<void*>(&a);
  });
}

void* ombrix_nrec_new(void) { return new (std::nothrow) RecordFields(); }

void ombrix_nrec_free(void* rf) { delete static_cast<RecordFields*>(rf); }

// The current record of the main input, as the record loop reads it.
void* ombrix_nrec_current(void) {
  return abiGuardReported<void*>(nullptr, [] { return static_cast<void*>(&abi().gOmbrixRF); });
}

void ombrix_nrec_split(void* rf, const char* p, long n, const char* fs, long fsLen, int para,
                       int strict) {
  abiGuardReported(0, [&] {
    splitRecord(*static_cast<RecordFields*>(rf), Str(view(p, n)), view(fs, fsLen), para != 0,
                strict != 0);
    return 0;
  });
}

long ombrix_nrec_nf(void* rf) {
  return abiGuardReported(0L, [&] { return long(getNF(*static_cast<RecordFields*>(rf))); });
}

void ombrix_nrec_field(void* rf, long i, void* out) {
  abiGuardReported(0, [&] {
    AwkValue* f = getField(*static_cast<RecordFields*>(rf), i);
    val(out) = f ? *f : newAwkValue(Str());
    return 0;
  });
}

ombrix_nstr_t ombrix_nrec_text(void* rf) {
  return abiGuardReported(ombrix_nstr_t{"", 0}, [&] {
    AbiState& s = abi();
    const Str& t = getRecordText(*static_cast<RecordFields*>(rf), s.gOmbrixOFS.view(),
                                 s.gOmbrixCONVFMT.view());
    return ombrix_nstr_t{t.view().data(), long(t.size())};
  });
}

int ombrix_nrec_span(void* rf, long i, ombrix_nstr_t* out) {
  return abiGuardReported(0, [&] {
    std::string_view sp;
    if (!fieldSpan(*static_cast<RecordFields*>(rf), i, sp)) return 0;
    *out = ombrix_nstr_t{sp.data(), long(sp.size())};
    return 1;
  });
}

void ombrix_nrec_set_nf(void* rf, long n) {
  abiGuardReported(0, [&] {
    setNF(*static_cast<RecordFields*>(rf), n < 0 ? 0 : n);
    return 0;
  });
}

// Stores into the main input's record, as the interpreter makes them: $0
// split anew (a record read, as a worker's is: text again), $i raising NF,
// NF changing the record; the field errors are the interpreter's.
void ombrix_nrec_store_record(const char* p, long n) {
  abiGuardVoid([&](AbiState& s) {
    abiInstallRecord(s, Str(view(p, n)));
    s.gOmbrixRecordDirty = false;
  });
  abiReportPending();
}

void ombrix_nrec_store_field(long i, const void* v) {
  abiGuardVoid([&](AbiState& s) { abiStoreField(s, i, val(v)); });
  abiReportPending();
}

void ombrix_nrec_store_nf(long n) {
  abiGuardVoid([&](AbiState& s) { abiStoreNF(s, n); });
  abiReportPending();
}

// $0 as it reads now (rebuilt after a store).
ombrix_nstr_t ombrix_nrec_current_text(void) {
  return abiGuardReported(ombrix_nstr_t{"", 0}, [] {
    const Str& t = ombrixCurrentRecordText(abi());
    return ombrix_nstr_t{t.view().data(), long(t.size())};
  });
}

// $i of the main input's record as an expression reads it.
void ombrix_nrec_current_field(long i, void* out) {
  abiGuardReported(0, [&] {
    val(out) = ombrixFieldValue(abi(), i);
    return 0;
  });
}

void ombrix_nrec_print_current(void) {
  abiGuardVoid([](AbiState& s) { ombrixEmitThreadOutput(s, ombrixCurrentRecordText(s), true); });
  abiReportPending();
}

// NR and FNR as the program set them (the record loop counts on from there).
void ombrix_nrec_set_counts(double nr, double fnr) {
  abiGuardVoid([&](AbiState& s) {
    abiSetCounterNum(s.gOmbrixNR, s.gOmbrixNRValue, nr);
    abiSetCounterNum(s.gOmbrixFNR, s.gOmbrixFNRValue, fnr);
  });
}

// A compiled regex, or null with the error's text in *err.
void* ombrix_nre_compile(const char* p, long n, ombrix_nstr_t* err) {
  try {
    Ref<Regex> re = compileAwkEre(view(p, n));
    return static_cast<void*>(re.detach());
  } catch (const std::exception& e) {
    *err = handOut(Str(std::string_view(e.what())));
    return nullptr;
  }
}

int ombrix_nre_match(void* re, const char* p, long n) {
  return abiGuardReported(0,
                          [&] { return regexTest(view(p, n), *static_cast<Regex*>(re)) ? 1 : 0; });
}

void ombrix_nre_release(void* re) {
  if (re) static_cast<Regex*>(re)->release();
}

void ombrix_nout_write(const char* p, long n) {
  abiGuardVoid([&](AbiState& s) { ombrixEmitThreadOutput(s, view(p, n), false); });
  abiReportPending();
}

// print substr(...) alone: the selected bytes, then the separator, written
// as they are, with no string built for the line.
void ombrix_nout_print_substr(const void* v, double m, int hasLen, double n, const char* sep,
                              long sepn) {
  abiGuardVoid([&](AbiState& s) {
    Str t = awkSubstrValue(val(v), m, hasLen != 0, n);
    ombrixEmitThreadOutput(s, t.view(), false);
    ombrixEmitThreadOutput(s, view(sep, sepn), false);
  });
  abiReportPending();
}

void ombrix_nout_flush(void) {
  abiGuardVoid([](AbiState&) { flushStdout(); });
  abiReportPending();
}

// Signals of a Nim program: the runtime's recording handler and pending set,
// by number; the program runs the actions at its safe points.
void ombrix_nsig_install(int num) {
  abiGuardVoid([&](AbiState&) { installSignal(num, false); });
}

int ombrix_nsig_catch_all_count(void) {
  return abiGuard(0, [](AbiState&) { return int(catchAllSignals().size()); });
}

int ombrix_nsig_catch_all_at(int i) {
  return abiGuard(-1, [&](AbiState&) {
    std::vector<int32_t> all = catchAllSignals();
    return i >= 0 && size_t(i) < all.size() ? int(all[size_t(i)]) : -1;
  });
}

int ombrix_nsig_pending(void) { return int(checkPendingSignal()); }

int ombrix_nsig_rules_here(void) { return signalRulesRunHere() ? 1 : 0; }

// The signal whose rule runs now, shared with the runtime's raise, which
// gives that signal its default action before raising it again.
int ombrix_nsig_active(void) { return int(gActiveSignal); }
void ombrix_nsig_set_active(int num) { gActiveSignal = num; }

ombrix_nstr_t ombrix_nsig_name(int num) {
  return abiGuardReported(ombrix_nstr_t{"", 0}, [&] { return handOut(Str(signalNameByNum(num))); });
}

// pid, uid, code and status of the signal's last delivery.
void ombrix_nsig_info(int num, double* out) {
  SigRecord r = getSiginfo(num);
  out[0] = double(r.pid);
  out[1] = double(r.uid);
  out[2] = double(r.code);
  out[3] = double(r.status);
}

// The error texts a signal action saves and puts back (0 I/O, 1 file system).
ombrix_nstr_t ombrix_nsig_error_text(int which) {
  return abiGuardReported(ombrix_nstr_t{"", 0}, [&] {
    return handOut(Str(which == 0 ? getIoLastErrorRaw() : getFsLastErrorRaw()));
  });
}

void ombrix_nsig_set_error_text(int which, const char* p, long n) {
  abiGuardReported(0, [&] {
    if (which == 0)
      setIoLastErrorRaw(view(p, n));
    else
      setFsLastErrorRaw(std::string(view(p, n)));
    return 0;
  });
}

// Operand and -v assignments reach a Nim program's variables through its
// own procedure: the runtime has no slots for them.
void ombrix_nthr_set_assign_hook(void (*hook)(const char*, long, const char*, long)) {
  abiVarAssignHook = hook;
}

// The program's start: the runtime and the command line set up, the body
// run on a big stack; the body ends the process through ombrix_nthr_exit.
void ombrix_nthr_main(int argc, char** argv, void (*body)(void)) {
  raiseStackLimit();
  hatchAdoptDriverRunner();
  // A wrapper passes its -v assignments as the first arguments and their
  // count in VELK_V_COUNT, which is removed once read so that a compiled
  // program this one starts does not drop its own first operands.
  int vCount = 0;
  if (const char* c = std::getenv("VELK_V_COUNT")) {
    char* end = nullptr;
    long n = std::strtol(c, &end, 10);
    if (end != c && *end == '\0' && n > 0) vCount = int(std::min<long>(n, argc > 0 ? argc - 1 : 0));
    ::unsetenv("VELK_V_COUNT");
  }
  for (int i = 1; i <= vCount; ++i) gVelkAssigns.emplace_back(argv[i]);
  if (vCount > 0) {
    gShiftedArgv.assign(argv, argv + argc);
    gShiftedArgv.erase(gShiftedArgv.begin() + 1, gShiftedArgv.begin() + 1 + vCount);
    gShiftedArgv.push_back(nullptr);
    argv = gShiftedArgv.data();
    argc -= vCount;
  }
  MainJob job{body, argc, argv, tAbiState != nullptr && tAbiState->gOmbrixRawArgs};
  runOnLargeStack(runMainJob, &job, kMainStackBytes);
  ombrix_nthr_exit(0);
}

// The wrapper's -v assignments, applied in command-line order.
void ombrix_nthr_apply_velk(void) {
  abiGuardVoid([](AbiState& s) {
    for (const std::string& a : gVelkAssigns)
      if (!s.gOmbrixRawArgs && ombrixIsVarValueOperand(a)) ombrixAssignVarValue(s, a);
  });
  abiReportPending();
}

// The one way out: a status from reading the input (a file that could not
// be opened) wins over 0, the streams are closed and pending failures
// reported, then the process ends with the low 8 bits of the status.
void ombrix_nthr_exit(int status) {
  abiReportPending();
  int input = ombrix_input_exit_code();
  if (status == 0 && input != 0) status = input;
  ombrix_rt_shutdown();
  ombrixExitProcess(status);
}

// A fatal run-time error: its text (once prefixed), status 2.
void ombrix_nthr_fatal(const char* p, long n) {
  std::string_view msg = view(p, n);
  std::string text =
      msg.substr(0, 7) == "ombrix:" ? std::string(msg) : "ombrix: " + std::string(msg);
  abiExit(2, text);
}

// A failure the interpreter reports after the output printed before it (a
// misused value, not a fatal error), status 2.
void ombrix_nthr_fail_after_output(const char* p, long n) {
  std::string_view msg = view(p, n);
  std::string text =
      msg.substr(0, 7) == "ombrix:" ? std::string(msg) : "ombrix: " + std::string(msg);
  abiExitOutputFirst(2, text);
}

}  // extern "C"
