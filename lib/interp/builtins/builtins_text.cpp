// The text families: each row names the runtime routine that does the work
// and how many arguments it reads. Arguments are evaluated left to right,
// except that the `_str_*` scans read a plain-variable subject last and
// `_str_scan_class` reads its start and class before its subject.
#include "interp/builtins/builtins_text.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/json/json_native_parse.hpp"
#include "runtime/json/json_native_print.hpp"
#include "runtime/json/json_read.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/text/io_native.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/text/unicode_case.hpp"
#include "runtime/text/utf8text.hpp"

namespace ombrix {

namespace {

using ValueOp0 = AwkValue (*)();
using ValueOp5 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                              const AwkValue&);
using StrScan2 = double (*)(const AwkValue&, std::string_view);
using StrScan3 = double (*)(const AwkValue&, std::string_view, double);

enum TextShape : uint8_t { tsOp0, tsOp1, tsOp2, tsOp3, tsOp5, tsScan2, tsScan3, tsScanClass };

struct TextRow {
  constexpr TextRow(std::string_view n, ValueOp0 f) : name(n), shape(tsOp0), op0(f) {}
  constexpr TextRow(std::string_view n, ValueOp1 f) : name(n), shape(tsOp1), op1(f) {}
  constexpr TextRow(std::string_view n, ValueOp2 f) : name(n), shape(tsOp2), op2(f) {}
  constexpr TextRow(std::string_view n, ValueOp3 f) : name(n), shape(tsOp3), op3(f) {}
  constexpr TextRow(std::string_view n, ValueOp5 f) : name(n), shape(tsOp5), op5(f) {}
  constexpr TextRow(std::string_view n, StrScan2 f) : name(n), shape(tsScan2), scan2(f) {}
  constexpr TextRow(std::string_view n, StrScan3 f) : name(n), shape(tsScan3), scan3(f) {}
  constexpr TextRow(std::string_view n, TextShape s) : name(n), shape(s) {}

  std::string_view name;
  TextShape shape;
  ValueOp0 op0 = nullptr;
  ValueOp1 op1 = nullptr;
  ValueOp2 op2 = nullptr;
  ValueOp3 op3 = nullptr;
  ValueOp5 op5 = nullptr;
  StrScan2 scan2 = nullptr;
  StrScan3 scan3 = nullptr;
};

// Built at the first look-up, not by a constructor at every start: a
// program that calls none of these never builds them.
const auto& textRows() {
  static const TextRow rows[] = {
      {"JsonParse", awkJsonParse},
      {"JsonStringify", awkJsonStringify},
      {"_json_native_parse", awkJsonNativeParse},
      {"_json_native_stringify", awkJsonNativeStringify},
      {"_str_starts_with", awkStrStartsWithValue},
      {"_str_ends_with", awkStrEndsWithValue},
      {"_str_prefix_at", awkStrPrefixAtValue},
      {"_str_index_from", awkStrIndexFromValue},
      {"_str_scan_class", tsScanClass},
      {"_utf8_valid", rtUtf8Valid},
      {"_utf8_invalid_at", rtUtf8InvalidAt},
      {"_utf8_sanitize", rtUtf8Sanitize},
      {"_utf8_rune_len", rtUtf8RuneLen},
      {"_utf8_chr", rtUtf8Chr},
      {"_utf8_rune_index", rtUtf8RuneIndex},
      {"_utf8_rune_width", rtUtf8RuneWidth},
      {"_utf8_rune_code", rtUtf8RuneCode},
      {"_utf8_rune_substr", rtUtf8RuneSubstr},
      {"_utf8_case", rtUtf8Case},
      {"dk_native_io_write", dkNativeIoWrite},
      {"dk_native_io_write_stdout", dkNativeIoWriteStdout},
      {"dk_native_io_write_stderr", dkNativeIoWriteStderr},
      {"dk_native_io_seek", dkNativeIoSeek},
      {"dk_native_io_flush", dkNativeIoFlush},
      {"dk_native_io_open", dkNativeIoOpen},
      {"dk_native_io_close", dkNativeIoClose},
      {"dk_native_io_isatty", dkNativeIoIsatty},
      {"dk_native_io_last_error", dkNativeIoLastError},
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
  for (size_t i = 0; i < std::size(textRows()); ++i)
    if (textRows()[i].name == name) return int32_t(i);
  return -1;
}

void runTextBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const TextRow& r = textRows()[op];
  switch (r.shape) {
    case tsOp0:
      result = r.op0();
      return;
    case tsOp1:
      result = applyToArgs(in, call, r.op1);
      return;
    case tsOp2:
      result = applyToArgs(in, call, r.op2);
      return;
    case tsOp3:
      result = applyToArgs(in, call, r.op3);
      return;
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
