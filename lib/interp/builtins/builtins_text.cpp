// The text families: JSON, UTF-8 and descriptor I/O are the runtime's
// service rows; the rows here name the routines served with an order of
// their own. Arguments are evaluated left to right, except that the `_str_*`
// scans read a plain-variable subject last and `_str_scan_class` reads its
// start and class before its subject.
#include "interp/builtins/builtins_text.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_rows.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/json/json_native_parse.hpp"
#include "runtime/text/strfuncs.hpp"

namespace ombrix {

namespace {

using StrScan2 = double (*)(const AwkValue&, std::string_view);
using StrScan3 = double (*)(const AwkValue&, std::string_view, double);

enum TextShape : uint8_t { tsOp5, tsScan2, tsScan3, tsScanClass };

struct TextRow {
  constexpr TextRow(std::string_view n, ServiceOp5 f) : name(n), shape(tsOp5), op5(f) {}
  constexpr TextRow(std::string_view n, StrScan2 f) : name(n), shape(tsScan2), scan2(f) {}
  constexpr TextRow(std::string_view n, StrScan3 f) : name(n), shape(tsScan3), scan3(f) {}
  constexpr TextRow(std::string_view n, TextShape s) : name(n), shape(s) {}

  std::string_view name;
  TextShape shape;
  ServiceOp5 op5 = nullptr;
  StrScan2 scan2 = nullptr;
  StrScan3 scan3 = nullptr;
};

// Built at the first look-up, not by a constructor at every start: a
// program that calls none of these never builds them.
const auto& textRows() {
  static const TextRow rows[] = {
      {"_json_native_parse", awkJsonNativeParse}, {"_str_starts_with", awkStrStartsWithValue},
      {"_str_ends_with", awkStrEndsWithValue},    {"_str_prefix_at", awkStrPrefixAtValue},
      {"_str_index_from", awkStrIndexFromValue},  {"_str_scan_class", tsScanClass},
  };
  return rows;
}

AwkValue arg(Interp& in, Node* call, size_t i) { return builtinArgValue(in, call, i); }

// The subject of a scan: a plain variable is read after the other
// arguments, anything else first (`_str_scan_class` always last).
bool subjectLast(Node* call, TextShape shape) {
  if (shape == tsScanClass) return true;
  Node* a = builtinArg(call, 0);
  return a->kind() == nkVar;
}

}  // namespace

int32_t textBuiltinOp(std::string_view name) {
  const size_t own = std::size(textRows());
  for (size_t i = 0; i < own; ++i)
    if (textRows()[i].name == name) return int32_t(i);
  int32_t i = serviceRowIndex(sfText, name);
  return i < 0 ? -1 : int32_t(own) + i;
}

void runTextBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  if (size_t(op) >= std::size(textRows()))
    return runServiceRow(in, call, serviceRows(sfText)[op - std::size(textRows())], result);
  const TextRow& r = textRows()[op];
  switch (r.shape) {
    case tsOp5: {
      AwkValue a = arg(in, call, 0), b = arg(in, call, 1), c = arg(in, call, 2),
               d = arg(in, call, 3);
      result = r.op5(a, b, c, d, arg(in, call, 4));
      return;
    }
    case tsScan2:
    case tsScan3:
    case tsScanClass: {
      bool last = subjectLast(call, r.shape);
      AwkValue subject;
      if (!last) subject = arg(in, call, 0);
      double n = 0;
      Str needle;
      if (r.shape == tsScanClass) {
        double start = evalNum(in, builtinArg(call, 1));
        double cls = evalNum(in, builtinArg(call, 2));
        subject = arg(in, call, 0);
        result = newAwkValueNum(awkStrScanClassValue(subject, start, cls));
        return;
      }
      needle = evalStr(in, builtinArg(call, 1));
      if (r.shape == tsScan3) n = evalNum(in, builtinArg(call, 2));
      if (last) subject = arg(in, call, 0);
      result = newAwkValueNum(r.shape == tsScan2 ? r.scan2(subject, needle.view())
                                                 : r.scan3(subject, needle.view(), n));
      return;
    }
  }
}

}  // namespace ombrix
