// The command line of a compiled program: the raw operands, ARGC and ARGV
// built from them, ENVIRON, the global-name table through which operands
// and command-line assignments reach variables, and the exit status that
// main-input failures ask for.
#include <climits>
#include <cmath>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/environ_array.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

AwkArray& ombrixEnsureArgv(AbiState& s) {
  if (!s.gOmbrixARGV) {
    Ref<AwkArray> a = newAwkArray();
    a->set(std::string_view("0"), newAwkValueFromField(std::string_view("ombrix")));
    if (s.gOmbrixArgvRaw)
      for (int i = 1; i < s.gOmbrixArgvRawCount; i++)
        a->set(double(i), newAwkValueFromField(cText(s.gOmbrixArgvRaw[i])));
    s.gOmbrixARGV = std::move(a);
  }
  return *s.gOmbrixARGV;
}

void (*abiVarAssignHook)(const char*, long, const char*, long) = nullptr;

void ombrixAssignVarValueRaw(AbiState& s, std::string_view name, std::string_view value) {
  // As the interpreter says for -v and name=value operands naming an array.
  if (name == "ENVIRON" || name == "ARGV")
    throw ValueError("can't assign to " + std::string(name) + "; it's an array");
  int special = -1;
  if (name == "FS")
    special = 0;
  else if (name == "OFS")
    special = 1;
  else if (name == "ORS")
    special = 2;
  else if (name == "RS")
    special = 3;
  else if (name == "SUBSEP")
    special = 4;
  else if (name == "FILENAME")
    special = 7;
  if (abiVarAssignHook)
    abiVarAssignHook(name.data(), long(name.size()), value.data(), long(value.size()));
  // The record counters live in the state, not in a slot: the next record
  // counts on from the number given.
  if (name == "NR" || name == "FNR") {
    if (name == "NR")
      abiSetCounterText(s.gOmbrixNR, s.gOmbrixNRValue, value);
    else
      abiSetCounterText(s.gOmbrixFNR, s.gOmbrixFNRValue, value);
    return;
  }
  // The value is an input text: a number-like one compares as a number.
  if (special >= 0) {
    abiStoreTextSpecial(s, special, newAwkValueFromField(value));
    return;
  }
  // The formats are specials too: an operand CONVFMT=%.2f changes how
  // numbers convert, whether or not the program also keeps it in a slot.
  if (name == "CONVFMT")
    abiStoreTextSpecial(s, 6, newAwkValueFromField(value));
  else if (name == "OFMT")
    abiStoreTextSpecial(s, 5, newAwkValueFromField(value));
  auto it = s.gOmbrixGlobalNames.find(std::string(name));
  if (it == s.gOmbrixGlobalNames.end()) return;
  // Arrays are registered with a negative slot (-1 - array handle): an
  // array the program has not used yet becomes a scalar, as the
  // interpreter's variable does, and its first use as an array fails where
  // it runs.
  if (it->second < 0) {
    const int h = -1 - it->second;
    // One a -v or an earlier operand made a scalar stays one.
    if (AwkValue* held = abiScalarArrayValue(s, h)) {
      *held = newAwkValueFromField(value);
      return;
    }
    const bool made = size_t(h) >= s.ombrixArrayMade.size() || s.ombrixArrayMade[size_t(h)];
    if (!made && ombrix_bi_length_arr(h) == 0) {
      abiArrayMakeScalar(s, h, newAwkValueFromField(value));
      return;
    }
    throw ValueError("can't assign to " + std::string(name) + "; it's an array");
  }
  abiGlobal(s, it->second) = newAwkValueFromField(value);
}

void ombrixAssignVarValue(AbiState& s, std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return;
  Str value = ombrixInterpretEscapes(text.substr(eq + 1));
  std::string_view name = text.substr(0, eq);
  ombrixAssignVarValueRaw(s, name, value.view());
  // A declared integer global the program holds in a C variable takes the
  // text there too, as the interpreter's integer variable takes it: int64
  // its digits, else its number saturated; a narrower width checked at
  // once. No node makes the store: a trap names "source" and line 0.
  if (s.gOmbrixIntCells.empty()) return;
  auto it = s.gOmbrixGlobalNames.find(std::string(name));
  if (it == s.gOmbrixGlobalNames.end() || it->second < 0 ||
      size_t(it->second) >= s.gOmbrixIntCells.size())
    return;
  const AbiState::IntCell& c = s.gOmbrixIntCells[size_t(it->second)];
  if (!c.cell) return;
  AwkValue& held = abiGlobal(s, it->second);
  if (c.type == 0) {
    *c.cell = abiSettleInt(held);
    return;
  }
  int64_t r = abiNarrowIntOfText(held, c.type, "source", 0);
  held = newAwkValueNum(double(r));
  *c.cell = r;
}

namespace {

// An element read without creating it; nil when absent.
AwkValue* findElement(AwkArray* a, std::string_view key) {
  if (!a || !a->contains(key)) return nullptr;
  return &(*a)[key];
}

const char* elementText(AbiState& s, AwkArray* a, const char* key) {
  AwkValue* v = findElement(a, cText(key));
  if (!v) return "";
  return rootPush(s, toStrConvfmt(*v, s.gOmbrixCONVFMT.view()));
}

double elementNum(AwkArray* a, const char* key) {
  AwkValue* v = findElement(a, cText(key));
  return v ? toNum(*v) : 0.0;
}

int elementHandle(AbiState& s, AwkArray* a, const char* key) {
  AwkValue* v = findElement(a, cText(key));
  return abiPushValue(s, v ? *v : abiEmptyValue());
}

// ENVIRON made on first use: the keyed entries below work before the
// program's own ombrix_environ_init too.
AwkArray& ensureEnviron(AbiState& s) {
  if (!s.gOmbrixENVIRON) s.gOmbrixENVIRON = newAwkArray();
  return *s.gOmbrixENVIRON;
}

// ARGV or ENVIRON, made when missing.
using SpecialArray = AwkArray& (*)(AbiState&);

// The element a read of a[key] gives the program: made, empty, when it is
// missing, as every array element read makes it.
const AwkValue& elementRead(AbiState& s, SpecialArray arr, ombrix_nstr_t key) {
  return arr(s)[nstrView(key)];
}

const char* keyedText(SpecialArray arr, ombrix_nstr_t key) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return rootPush(s, abiConvText(s, elementRead(s, arr, key))); });
}

double keyedNum(SpecialArray arr, ombrix_nstr_t key) {
  return abiGuard(0.0, [&](AbiState& s) { return toNum(elementRead(s, arr, key)); });
}

int keyedHandle(SpecialArray arr, ombrix_nstr_t key) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, elementRead(s, arr, key)); });
}

void keyedSet(SpecialArray arr, ombrix_nstr_t key, int h) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue v = abiValueAt(s, h);
    arr(s).set(nstrView(key), std::move(v));
  });
}

double keyedIncr(SpecialArray arr, ombrix_nstr_t key, double step) {
  return abiGuard(0.0, [&](AbiState& s) { return arr(s).incrBy(nstrView(key), step); });
}

int keyedIn(SpecialArray arr, ombrix_nstr_t key) {
  return abiGuard(0, [&](AbiState& s) { return arr(s).contains(nstrView(key)) ? 1 : 0; });
}

void keyedDel(SpecialArray arr, ombrix_nstr_t key) {
  abiGuardVoid([&](AbiState& s) { arr(s).del(nstrView(key)); });
}

int iterStart(AbiState& s, AwkArray* a) {
  AbiIterSnapshot snap;
  snap.frameDepth = size_t(s.ombrixFrameDepth);
  if (a) {
    int64_t cursor = 0;
    Str key;
    while (a->nextKeyLive(cursor, key)) snap.keys.push_back(key);
  }
  if (snap.keys.size() > size_t(INT_MAX)) abiRangeFailure("key count", (long long)snap.keys.size());
  int n = int(snap.keys.size());
  s.ombrixIterBuf.push_back(std::move(snap));
  return n;
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_init_args(int argc, char** argv) {
  abiGuardVoid([&](AbiState& s) {
    if (argc < 0) argc = 0;
    s.gOmbrixARGV = nullptr;
    s.gOmbrixArgvRaw = argv;
    s.gOmbrixArgvRawCount = argv ? argc : 0;
    s.gOmbrixARGC = argc;
    s.gOmbrixENVIRON = nullptr;
    // FILENAME is left as the start of the run made it: a -v assignment,
    // made before this, may have given it a value.
    s.gOmbrixArgIdx = 1;
    s.gOmbrixCurSrc = nullptr;
    s.gOmbrixUsedStdin = false;
    s.gOmbrixAnyFileOpened = false;
    s.gOmbrixInputExitCode = 0;
  });
}

namespace {

void cliAssign(std::string_view n, std::string_view value) {
  abiGuardVoid([&](AbiState& s) {
    // Before BEGIN no array is made yet: the interpreter makes the name a
    // scalar, and each later use of it as an array fails where it runs.
    if (n != "ENVIRON" && n != "ARGV") {
      auto it = s.gOmbrixGlobalNames.find(std::string(n));
      if (it != s.gOmbrixGlobalNames.end() && it->second < 0) {
        abiArrayMakeScalar(s, -1 - it->second, newAwkValueFromField(value));
        return;
      }
    }
    ombrixAssignVarValueRaw(s, n, value);
  });
}

}  // namespace

void ombrix_cli_assign(const char* name, const char* value) {
  cliAssign(cText(name), cText(value));
}

// A value with an escaped NUL byte in it.
void ombrix_cli_assign_n(const char* name, ombrix_nstr_t value) {
  cliAssign(cText(name), nstrView(value));
}

void ombrix_g_reg_name(int slot, const char* name) {
  abiGuardVoid([&](AbiState& s) { s.gOmbrixGlobalNames[std::string(cText(name))] = slot; });
}

// The C variable that holds the declared integer global of a slot, and its
// width code: a name=value operand naming the global stores there.
void ombrix_g_reg_int(int slot, long long* cell, int type) {
  abiGuardVoid([&](AbiState& s) {
    if (slot < 0 || size_t(slot) >= s.ombrixGlobals.size()) abiRangeFailure("global slot", slot);
    if (type < 0 || type > 6) abiRangeFailure("integer width code", type);
    if (size_t(slot) >= s.gOmbrixIntCells.size()) s.gOmbrixIntCells.resize(size_t(slot) + 1);
    s.gOmbrixIntCells[size_t(slot)] = {cell, type};
  });
}

// Array handle h is ARGV (argv not 0) or ENVIRON itself, so that the array
// passed to a function parameter is the special one. Called after
// ombrix_init_args, before ombrix_environ_init fills ENVIRON.
void ombrix_a_bind_special(int h, int argv) {
  abiGuardVoid([&](AbiState& s) {
    if (h < 0 || size_t(h) >= s.ombrixArrays.size() || !s.ombrixArrays[size_t(h)])
      abiRangeFailure("array handle", h);
    if (argv) {
      ombrixEnsureArgv(s);
      s.ombrixArrays[size_t(h)] = s.gOmbrixARGV;
    } else {
      ensureEnviron(s);
      s.ombrixArrays[size_t(h)] = s.gOmbrixENVIRON;
    }
  });
}

// Whether a command-line operand has the form name=value for this name, as
// the interpreter reads the operands when it chooses how to hold globals:
// with raw arguments too, although such an operand then names a file.
int ombrix_operand_assigns(const char* name) {
  return abiGuard(0, [&](AbiState& s) {
    std::string_view n = cText(name);
    if (!s.gOmbrixArgvRaw) return 0;
    for (int i = 1; i < s.gOmbrixArgvRawCount; i++) {
      std::string_view a = cText(s.gOmbrixArgvRaw[i]);
      if (ombrixIsVarValueOperand(a) && a.size() > n.size() && a[n.size()] == '=' &&
          a.substr(0, n.size()) == n)
        return 1;
    }
    return 0;
  });
}

double ombrix_argc(void) {
  return abiGuard(0.0, [](AbiState& s) { return s.gOmbrixARGC; });
}

void ombrix_set_argc(double x) {
  abiGuardVoid([&](AbiState& s) { s.gOmbrixARGC = x; });
}

const char* ombrix_argv_get(const char* key) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return elementText(s, &ombrixEnsureArgv(s), key); });
}

double ombrix_argv_get_num(const char* key) {
  return abiGuard(0.0, [&](AbiState& s) { return elementNum(&ombrixEnsureArgv(s), key); });
}

int ombrix_v_argv(const char* key) {
  return abiGuard(0, [&](AbiState& s) { return elementHandle(s, &ombrixEnsureArgv(s), key); });
}

void ombrix_argv_set(const char* key, int h) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue v = abiValueAt(s, h);
    ombrixEnsureArgv(s).set(cText(key), std::move(v));
  });
}

void ombrix_argv_set_str(const char* key, const char* text) {
  abiGuardVoid(
      [&](AbiState& s) { ombrixEnsureArgv(s).set(cText(key), newAwkValueFromField(cText(text))); });
}

void ombrix_argv_set_num(const char* key, double x) {
  abiGuardVoid([&](AbiState& s) { ombrixEnsureArgv(s).set(cText(key), newAwkValueNum(x)); });
}

double ombrix_argv_incr(const char* key, double step) {
  return abiGuard(0.0, [&](AbiState& s) { return ombrixEnsureArgv(s).incrBy(cText(key), step); });
}

int ombrix_argv_in(const char* key) {
  return abiGuard(0, [&](AbiState& s) { return ombrixEnsureArgv(s).contains(cText(key)) ? 1 : 0; });
}

void ombrix_argv_del(const char* key) {
  abiGuardVoid([&](AbiState& s) { ombrixEnsureArgv(s).del(cText(key)); });
}

void ombrix_argv_clear(void) {
  abiGuardVoid([](AbiState& s) { ombrixEnsureArgv(s).clear(); });
}

double ombrix_argv_length(void) {
  return abiGuard(0.0, [](AbiState& s) { return double(ombrixEnsureArgv(s).len()); });
}

int ombrix_argv_iter_start(void) {
  return abiGuard(0, [](AbiState& s) { return iterStart(s, &ombrixEnsureArgv(s)); });
}

void ombrix_environ_init(void) {
  abiGuardVoid([](AbiState& s) { populateEnviron(ensureEnviron(s)); });
}

const char* ombrix_environ_get(const char* key) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return elementText(s, s.gOmbrixENVIRON.get(), key); });
}

double ombrix_environ_get_num(const char* key) {
  return abiGuard(0.0, [&](AbiState& s) { return elementNum(s.gOmbrixENVIRON.get(), key); });
}

int ombrix_v_environ(const char* key) {
  return abiGuard(0, [&](AbiState& s) { return elementHandle(s, s.gOmbrixENVIRON.get(), key); });
}

void ombrix_environ_set(const char* key, int h) {
  abiGuardVoid([&](AbiState& s) {
    if (!s.gOmbrixENVIRON) return;
    AwkValue v = abiValueAt(s, h);
    s.gOmbrixENVIRON->set(cText(key), std::move(v));
  });
}

int ombrix_environ_in(const char* key) {
  return abiGuard(0, [&](AbiState& s) {
    return s.gOmbrixENVIRON && s.gOmbrixENVIRON->contains(cText(key)) ? 1 : 0;
  });
}

void ombrix_environ_del(const char* key) {
  abiGuardVoid([&](AbiState& s) {
    if (s.gOmbrixENVIRON) s.gOmbrixENVIRON->del(cText(key));
  });
}

void ombrix_environ_clear(void) {
  abiGuardVoid([](AbiState& s) {
    if (s.gOmbrixENVIRON) s.gOmbrixENVIRON->clear();
  });
}

double ombrix_environ_length(void) {
  return abiGuard(
      0.0, [](AbiState& s) { return s.gOmbrixENVIRON ? double(s.gOmbrixENVIRON->len()) : 0.0; });
}

int ombrix_environ_iter_start(void) {
  return abiGuard(0, [](AbiState& s) { return iterStart(s, s.gOmbrixENVIRON.get()); });
}

// ARGV and ENVIRON by a key that may hold a NUL byte.
const char* ombrix_argv_get_n(ombrix_nstr_t key) { return keyedText(ombrixEnsureArgv, key); }
double ombrix_argv_get_num_n(ombrix_nstr_t key) { return keyedNum(ombrixEnsureArgv, key); }
int ombrix_v_argv_n(ombrix_nstr_t key) { return keyedHandle(ombrixEnsureArgv, key); }
void ombrix_argv_set_n(ombrix_nstr_t key, int h) { keyedSet(ombrixEnsureArgv, key, h); }
double ombrix_argv_incr_n(ombrix_nstr_t key, double step) {
  return keyedIncr(ombrixEnsureArgv, key, step);
}
int ombrix_argv_in_n(ombrix_nstr_t key) { return keyedIn(ombrixEnsureArgv, key); }
void ombrix_argv_del_n(ombrix_nstr_t key) { keyedDel(ombrixEnsureArgv, key); }

const char* ombrix_environ_get_n(ombrix_nstr_t key) { return keyedText(ensureEnviron, key); }
double ombrix_environ_get_num_n(ombrix_nstr_t key) { return keyedNum(ensureEnviron, key); }
int ombrix_v_environ_n(ombrix_nstr_t key) { return keyedHandle(ensureEnviron, key); }
void ombrix_environ_set_n(ombrix_nstr_t key, int h) { keyedSet(ensureEnviron, key, h); }
double ombrix_environ_incr_n(ombrix_nstr_t key, double step) {
  return keyedIncr(ensureEnviron, key, step);
}
int ombrix_environ_in_n(ombrix_nstr_t key) { return keyedIn(ensureEnviron, key); }
void ombrix_environ_del_n(ombrix_nstr_t key) { keyedDel(ensureEnviron, key); }

int ombrix_input_exit_code(void) {
  return abiGuard(0, [](AbiState& s) { return s.gOmbrixInputExitCode; });
}

void ombrix_input_exit_clear(void) {
  abiGuardVoid([](AbiState& s) { s.gOmbrixInputExitCode = 0; });
}

}  // extern "C"
