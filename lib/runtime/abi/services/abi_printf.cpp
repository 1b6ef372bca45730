// printf and sprintf from compiled code: argument lists on a per-thread
// stack, the literal-format fast path with its process-wide cache of parsed
// formats, the %c writers and raw text. All output takes the runtime's one writer (a
// worker's lines go to its parent), so it keeps program order with print.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/litfmt.hpp"
#include "runtime/text/printf.hpp"

namespace ombrix {

namespace {

// The formatted text, reused by each call on this thread.
thread_local std::string tPfText;

std::vector<AwkValue>& topList(AbiState& s) {
  if (s.ombrixPfStack.depth == 0) abiRangeFailure("printf argument list", -1);
  return s.ombrixPfStack.lists[s.ombrixPfStack.depth - 1];
}

void popList(AbiState& s) {
  AbiPfStack& st = s.ombrixPfStack;
  st.lists[--st.depth].clear();
}

bool onWorker() noexcept { return threadCurrentSlot() >= 0; }

// A malformed format ends the run as the interpreter does: its message,
// status 2. Output written before stays written. On a worker the failure
// is its carrier's to report, as the worker's own.
void formatFailure(const AwkFormatError& e) {
  if (onWorker()) throw e;
  abiExit(2, std::string("ombrix: ") + e.what());
}

// fmt applied to the top list, into tPfText.
const std::string& formatTop(AbiState& s, std::string_view fmt) {
  std::vector<AwkValue>& args = topList(s);
  tPfText.clear();
  try {
    awkSprintfAppend(tPfText, fmt, args.data(), args.size());
  } catch (const AwkFormatError& e) {
    formatFailure(e);
  }
  return tPfText;
}

// A literal format parsed once. The text is kept: a JIT unit unloaded and
// another loaded may bring a different literal to the same address, so a
// hit counts only when the text matches.
struct LitPlan {
  std::string text;
  bool ok = false;  // false: the format does not parse; the general route says why
  std::vector<FormatPart> parts;
};

// Plans live as long as the process: a thread may still be writing with
// one when another literal comes to its address. Each address keeps every
// text seen there, so literals that take turns at one address are parsed
// once each and no plan is lost.
struct LitCache {
  std::mutex mu;
  std::unordered_map<const char*, std::vector<std::unique_ptr<const LitPlan>>> byAddr;
};

LitCache& litCache() {
  static LitCache* c = new LitCache;
  return *c;
}

bool sameText(const LitPlan* p, const char* fmt) noexcept {
  return std::strncmp(p->text.c_str(), fmt, p->text.size() + 1) == 0;
}

std::unique_ptr<const LitPlan> compilePlan(const char* fmt) {
  auto p = std::make_unique<LitPlan>(LitPlan{std::string(fmt), false, {}});
  try {
    p->parts = parseFormat(p->text);
    p->ok = true;
  } catch (...) {
    p->parts.clear();
  }
  return p;
}

// Each thread's own view of the cache, so a hit takes no lock.
thread_local std::unordered_map<const char*, const LitPlan*> tLitSeen;

const LitPlan& litPlanFor(const char* fmt) {
  auto it = tLitSeen.find(fmt);
  if (it != tLitSeen.end() && sameText(it->second, fmt)) return *it->second;
  LitCache& c = litCache();
  const LitPlan* p;
  {
    std::lock_guard<std::mutex> g(c.mu);
    auto& plans = c.byAddr[fmt];
    p = nullptr;
    for (const auto& q : plans)
      if (sameText(q.get(), fmt)) p = q.get();
    if (p == nullptr) p = plans.emplace_back(compilePlan(fmt)).get();
  }
  tLitSeen[fmt] = p;
  return *p;
}

// printf of args with a literal format (parsed once when it parses) through
// the output rule. A format error ends the run, except on a worker, whose
// failure is its carrier's to report.
void printfLiteral(AbiState& s, const char* fmt, const AwkValue* args, size_t n) {
  tPfText.clear();
  try {
    const LitPlan* plan = fmt ? &litPlanFor(fmt) : nullptr;
    if (plan && plan->ok)
      awkSprintfPartsAppend(tPfText, plan->parts, plan->text, args, n);
    else
      awkSprintfAppend(tPfText, cText(fmt), args, n);
  } catch (const AwkFormatError& e) {
    formatFailure(e);
  }
  ombrixEmitThreadOutput(s, tPfText, false);
}

void printChar(AbiState& s, const AwkValue& v) {
  if (onWorker()) {
    Str t = awkSprintf("%c", &v, 1);
    return ombrixEmitThreadOutput(s, t, false);
  }
  writeOneCharDirect(nullptr, v);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_pf_begin(void) {
  abiGuardVoid([](AbiState& s) {
    AbiPfStack& st = s.ombrixPfStack;
    if (st.depth == st.lists.size()) st.lists.emplace_back();
    ++st.depth;
  });
}

void ombrix_pf_push(int h) {
  abiGuardVoid([&](AbiState& s) {
    std::vector<AwkValue>& top = topList(s);
    top.push_back(abiValueAt(s, h));
  });
}

void ombrix_printf_do(const char* fmt) {
  abiGuardVoid([&](AbiState& s) {
    const std::string& t = formatTop(s, cText(fmt));
    ombrixEmitThreadOutput(s, t, false);
    popList(s);
  });
}

const char* ombrix_sprintf_do(const char* fmt) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    const std::string& t = formatTop(s, cText(fmt));
    const char* r = rootPush(s, t);
    popList(s);
    return r;
  });
}

ombrix_nstr_t ombrix_sprintf_do_nstr(const char* fmt) {
  return abiGuard(ombrix_nstr_t{nullptr, 0}, [&](AbiState& s) {
    const std::string& t = formatTop(s, cText(fmt));
    // Into the arena even inside a region: the pair is used at once.
    const char* p = t.empty() ? "" : s.ombrixArena.put(t.data(), t.size());
    ombrix_nstr_t r{p, long(t.size())};
    popList(s);
    return r;
  });
}

// The _n forms take the format with its length: a NUL byte in it is output.
void ombrix_printf_do_n(ombrix_nstr_t fmt) {
  abiGuardVoid([&](AbiState& s) {
    const std::string& t = formatTop(s, nstrView(fmt));
    ombrixEmitThreadOutput(s, t, false);
    popList(s);
  });
}

// A literal format whose conversions take exactly the pushed arguments:
// parsed once, not at every call.
void ombrix_printf_do_lit(const char* fmt) {
  abiGuardVoid([&](AbiState& s) {
    std::vector<AwkValue>& args = topList(s);
    printfLiteral(s, fmt, args.data(), args.size());
    popList(s);
  });
}

ombrix_nstr_t ombrix_sprintf_do_n(ombrix_nstr_t fmt) {
  return abiGuard(ombrix_nstr_t{nullptr, 0}, [&](AbiState& s) {
    const std::string& t = formatTop(s, nstrView(fmt));
    const char* p = t.empty() ? "" : s.ombrixArena.put(t.data(), t.size());
    ombrix_nstr_t r{p, long(t.size())};
    popList(s);
    return r;
  });
}

void ombrix_printf_lit(const char* fmt, int n, int h0, int h1) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue args[2];
    size_t nargs = n <= 0 ? 0 : n == 1 ? 1 : 2;
    if (nargs > 0) args[0] = abiValueAt(s, h0);
    if (nargs > 1) args[1] = abiValueAt(s, h1);
    printfLiteral(s, fmt, args, nargs);
  });
}

void ombrix_printf_raw(const char* text) {
  abiGuardVoid([&](AbiState& s) { ombrixEmitThreadOutput(s, cText(text), false); });
}

void ombrix_printf_char_direct(int h) {
  abiGuardVoid([&](AbiState& s) { printChar(s, abiValueAt(s, h)); });
}

void ombrix_printf_char_num(double x) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue v;
    v.flags = flagNumValid | flagClassified;
    v.numVal = x;
    printChar(s, v);
  });
}

void ombrix_printf_char_code(long long code) {
  abiGuardVoid([&](AbiState& s) {
    if (code < 0 || code > 1114111) return;
    Utf8Bytes b = utf8Bytes(code);
    char buf[4];
    for (int i = 0; i < b.count; ++i) buf[i] = char((b.bytes >> (8 * i)) & 0xFF);
    ombrixEmitThreadOutput(s, std::string_view(buf, size_t(b.count)), false);
  });
}

}  // extern "C"
