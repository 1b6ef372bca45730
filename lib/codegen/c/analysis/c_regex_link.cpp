// A unit may leave the regex engine out only when nothing it can do compiles
// a pattern: it calls runtime entries from a list known to match nothing
// (records, fields, print, globals, arrays by key), FS and RS hold one byte
// (a longer one is a pattern) and nothing can change them: the program never
// names FS, RS or ARGV, no -F, -v or operand assignment sets them. Any other
// entry, a new one included, takes the engine in.
#include "codegen/c/analysis/c_regex_link.hpp"

#include <algorithm>
#include <array>

#include "codegen/c/program/generate_c.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 63> kPatternFreeEntries = {
    "ombrix_a_incr_fk",
    "ombrix_a_incr_fk_fnum",
    "ombrix_a_init",
    "ombrix_a_live_next_nstr",
    "ombrix_bi_length_val",
    "ombrix_bi_substr_nstr2",
    "ombrix_call_depth",
    "ombrix_call_pop",
    "ombrix_call_push",
    "ombrix_call_unwind",
    "ombrix_cap_depth",
    "ombrix_cap_unwind",
    "ombrix_cli_assign",
    "ombrix_field_cmp_num",
    "ombrix_field_nstr",
    "ombrix_field_num",
    "ombrix_field_print_num",
    "ombrix_fields_hint",
    "ombrix_fields_num",
    "ombrix_g_init",
    "ombrix_g_num",
    "ombrix_g_print",
    "ombrix_g_reg_name",
    "ombrix_g_set_field",
    "ombrix_g_set_livekey",
    "ombrix_g_set_num",
    "ombrix_g_set_vh",
    "ombrix_getline_file",
    "ombrix_init_args",
    "ombrix_input_exit_code",
    "ombrix_int_registry",
    "ombrix_key",
    "ombrix_next_file",
    "ombrix_next_record",
    "ombrix_nf",
    "ombrix_nr",
    "ombrix_nstr_box",
    "ombrix_nstr_of_cstr",
    "ombrix_nstr_of_vh",
    "ombrix_nstr_t",
    "ombrix_print_arg",
    "ombrix_print_arg_field",
    "ombrix_print_begin",
    "ombrix_print_end",
    "ombrix_print_record",
    "ombrix_printf_lit",
    "ombrix_records_copy",
    "ombrix_records_skip",
    "ombrix_rt_init",
    "ombrix_rt_leave",
    "ombrix_rt_shutdown",
    "ombrix_run_on_large_stack",
    "ombrix_setfield_str",
    "ombrix_v_arr_k",
    "ombrix_v_cmp",
    "ombrix_v_counter",
    "ombrix_v_field",
    "ombrix_v_num",
    "ombrix_v_reset",
    "ombrix_v_slot",
    "ombrix_vh",
    "ombrix_vh_num",
    "ombrix_vh_str",
};

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every runtime name the code mentions is on the list.
bool callsPatternFreeEntriesOnly(std::string_view code) {
  constexpr std::string_view kPrefix = "ombrix_";
  for (size_t at = code.find(kPrefix); at != std::string_view::npos;
       at = code.find(kPrefix, at + 1)) {
    if (at > 0 && isNameByte(code[at - 1])) continue;
    size_t end = at + kPrefix.size();
    while (end < code.size() && isNameByte(code[end])) ++end;
    if (!std::binary_search(kPatternFreeEntries.begin(), kPatternFreeEntries.end(),
                            code.substr(at, end - at)))
      return false;
    at = end - 1;
  }
  return true;
}

// FS and RS are patterns when longer than one byte.
bool setsSeparatorPattern(const CEmitCtx& ctx) {
  if (ctx.fieldSep.size() > 1) return true;
  return std::any_of(ctx.cliAssigns.begin(), ctx.cliAssigns.end(), [](const auto& a) {
    return (a.first == "FS" || a.first == "RS") && a.second.size() > 1;
  });
}

// The program names FS or RS (and may store them), or ARGV (and may add an
// operand that assigns them).
bool namesSeparatorsOrArgv(const Node* program) {
  return mentionsName(program, [](std::string_view name) {
    return name == "FS" || name == "RS" || name == "ARGV";
  });
}

}  // namespace

bool unitNeedsRegexEngine(const CEmitCtx& ctx, std::string_view programPart) {
  if (ctx.reactor || !cemitOperandsAssignFree()) return true;
  if (setsSeparatorPattern(ctx) || namesSeparatorsOrArgv(ctx.program.get())) return true;
  return !callsPatternFreeEntriesOnly(programPart);
}

}  // namespace ombrix
