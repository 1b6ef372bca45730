// One table row per runtime GUI function: its argument kinds and its result
// kind; a call converts by the row and calls the C function once. The
// interpreter and compiled programs call through this one table.
#include "runtime/gui/gui_calls.hpp"

#include <cmath>

#include "runtime/gui/ombrix_dozov_rt.h"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// An argument that was not passed reads as 0, and so does NaN. Larger values are clamped before
// the cast, because converting a double outside the int range is undefined in C++. Fractions are
// cut toward zero: 3.9 gives 3, -3.9 gives -3, and 1e12 gives 2147483647.
int guiArgInt(const AwkValue* args, int64_t count, int i) {
  if (i >= count) return 0;
  const double x = toNum(args[i]);
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483648;
  return int(x);
}

// Returns an owned copy, so the text stays valid after the temporary from toStr is gone; a missing
// argument becomes an empty string.
std::string guiArgStr(const AwkValue* args, int64_t count, int i) {
  if (i >= count) return std::string();
  return std::string(toStr(args[i]).view());
}

AwkValue strValueOfC(const char* s) { return newAwkValue(s != nullptr ? s : ""); }
AwkValue numValueOfInt(int n) { return newAwkValueNum(double(n)); }

using Args = const AwkValue*;

// Lets addresses of different C signatures share one void* column. The caller has to cast back to
// the exact signature before calling.
template <class F>
void* fnAddress(F* f) {
  return reinterpret_cast<void*>(f);
}

struct GuiRow {
  std::string_view symbol;
  void* address;
  // The lambdas in the table capture nothing, so they convert to this plain function pointer.
  AwkValue (*call)(Args a, int64_t n);
};

#define S(i) guiArgStr(a, n, i).c_str()
#define I(i) guiArgInt(a, n, i)
// Name and address come from the same token, so they cannot drift apart. A comma in the lambda
// outside parentheses would be taken as a further macro argument.
#define ROW(sym, call) \
  { #sym, fnAddress(&sym), call }
const GuiRow kGuiRows[] = {
    ROW(ombrix_gui_platform, [](Args, int64_t) { return strValueOfC(ombrix_gui_platform()); }),
    ROW(ombrix_gui_error, [](Args, int64_t) { return strValueOfC(ombrix_gui_error()); }),
    ROW(ombrix_gui_use, [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_use(S(0))); }),
    ROW(ombrix_gui_backend, [](Args, int64_t) { return strValueOfC(ombrix_gui_backend()); }),
    ROW(ombrix_gui_capabilities,
        [](Args, int64_t) { return strValueOfC(ombrix_gui_capabilities()); }),
    ROW(ombrix_gui_open,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_open(S(0), I(1), I(2))); }),
    ROW(ombrix_gui_set_title,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_set_title(I(0), S(1))); }),
    ROW(ombrix_gui_draw,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_draw(I(0), S(1))); }),
    ROW(ombrix_gui_poll,
        [](Args a, int64_t n) { return strValueOfC(ombrix_gui_poll(I(0), I(1))); }),
    ROW(ombrix_gui_width, [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_width(I(0))); }),
    ROW(ombrix_gui_height,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_height(I(0))); }),
    ROW(ombrix_gui_close, [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_close(I(0))); }),
    ROW(ombrix_gui_message_box,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_message_box(S(0), S(1), I(2))); }),
    ROW(ombrix_gui_open_url,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_open_url(S(0))); }),
    ROW(ombrix_gui_mock_push,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_mock_push(I(0), S(1))); }),
    ROW(ombrix_gui_frame_hash,
        [](Args a, int64_t n) { return strValueOfC(ombrix_gui_frame_hash(I(0))); }),
    ROW(ombrix_gui_pixel,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_pixel(I(0), I(1), I(2))); }),
    ROW(ombrix_gui_save_ppm,
        [](Args a, int64_t n) { return numValueOfInt(ombrix_gui_save_ppm(I(0), S(1))); }),
    ROW(ombrix_rt_target, [](Args, int64_t) { return strValueOfC(ombrix_rt_target()); }),
    ROW(ombrix_rt_host_os, [](Args, int64_t) { return strValueOfC(ombrix_rt_host_os()); }),
    ROW(ombrix_rt_host_arch, [](Args, int64_t) { return strValueOfC(ombrix_rt_host_arch()); }),
};
#undef S
#undef I
#undef ROW

// The three public lookups below go through this scan, so they agree on which symbols exist.
const GuiRow* rowOf(std::string_view symbol) {
  for (const GuiRow& r : kGuiRows)
    if (r.symbol == symbol) return &r;
  return nullptr;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string builtinRuntimeHeader(std::string_view h) {
  while (!h.empty() && isBlank(h.front())) h.remove_prefix(1);
  while (!h.empty() && isBlank(h.back())) h.remove_suffix(1);
  // The size test keeps a lone quote from counting as both the opening and the closing one. Blanks
  // are trimmed before the quotes and not again after, so a name with blanks inside its quotes is
  // not recognised.
  if (h.size() > 1 && h.front() == '"' && h.back() == '"') h = h.substr(1, h.size() - 2);
  if (h == "ombrix_dozov_rt.h" || h == "ombrix_dozov_gui.h") return std::string(h);
  return std::string();
}

bool isBuiltinGuiSymbol(std::string_view symbol) { return rowOf(symbol) != nullptr; }

void* builtinGuiAddress(std::string_view symbol) {
  const GuiRow* r = rowOf(symbol);
  return r ? r->address : nullptr;
}

// When the symbol is unknown, out is left untouched. Too few arguments are filled in with 0 or an
// empty string by the converters, and extra ones are ignored.
bool callBuiltinGui(std::string_view symbol, const AwkValue* args, int64_t count, AwkValue& out) {
  const GuiRow* r = rowOf(symbol);
  if (!r) return false;
  out = r->call(args, count);
  return true;
}

}  // namespace ombrix
