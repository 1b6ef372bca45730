// The completion list, built in its fixed order from the word tables here,
// the lexer's built-in name sets and the document's symbols.
#include "tools/lsp/lsp_completion.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/assurance.hpp"
#include "tools/lsp/lsp_state.hpp"
#include "tools/lsp/lsp_symbols.hpp"

namespace ombrix {

namespace {

// Word tables and the function that joins them into one completion list. lspCompletion takes the
// profile from the server state and the dialect from the document, and these two decide which
// tables and built-in sets are added. The document's own symbols come last, with their kinds
// translated by completionKindOf. Entries are appended in a fixed order without a check for
// duplicates, so the order of the loops is the order the client receives.
constexpr std::string_view kBaseKeywords[] = {
    "BEGIN",  "END",   "function", "if",    "else",     "while", "for",
    "do",     "break", "continue", "next",  "nextfile", "exit",  "return",
    "delete", "in",    "getline",  "print", "printf",
};
// The count must be changed together with the table, so an entry lost or added by accident stops
// the build.
static_assert(std::size(kBaseKeywords) == 19);

constexpr std::string_view kExtendedKeywords[] = {
    "let",      "local",  "static", "case",  "default", "namespace", "true",
    "false",    "func",   "struct", "enum",  "trait",   "impl",      "lambda",
    "hatch",    "getval", "use",    "alias", "freeze",  "frozen",    "final",
    "comptime", "when",   "elif",   "quote", "macro",   "export",    "fallthrough",
};
static_assert(std::size(kExtendedKeywords) == 28);

// Names left out while a profile is active. They filter the POSIX and extended built-ins; the
// coprocess set needs no filter, as a profile drops it whole.
constexpr std::string_view kProfileHiddenNames[] = {
    "dk_native_coproc_exec_argv_opts",
    "coproc_open",
    "coproc_kill",
    "coproc_read_all",
    "dk_native_coproc_spawn_argv",
    "coproc_write",
    "dk_native_coproc_spawn",
    "coproc_read_deadline",
    "coproc_read",
    "system",
    "coproc_close",
    "dk_native_coproc_wait",
    "coproc_read_err",
    "dk_native_coproc_spawn_argv_opts",
    "coproc_spawn",
    "coproc_timed_out",
    "pipe_safe",
    "dk_native_coproc_exec_argv",
};
static_assert(std::size(kProfileHiddenNames) == 18);

constexpr std::string_view kProfileCompletions[] = {
    "std.cert",
    "std.encoding.json",
    "std.encoding.csv",
    "std.encoding.cbor",
    "std.encoding.xml",
    "std.collections.collections",
    "std.math.math",
    "std.math.decimal",
    "std.math.money",
    "std.text.strings",
    "std.text.strconv",
    "#{. pragma profile=certifiable .}",
    "#{. pragma profile=safety_critical .}",
    "#{. pragma certifiable=strict .}",
};
static_assert(std::size(kProfileCompletions) == 14);

constexpr std::string_view kCompletionTypeNames[] = {
    "i64",    "i32",    "i16",   "i8",   "u64", "u32",   "u16",   "u8",    "f64",
    "f32",    "str",    "bytes", "any",  "int", "uint",  "byte",  "float", "bool",
    "number", "string", "List",  "Dict", "Set", "Queue", "Deque",
};
static_assert(std::size(kCompletionTypeNames) == 25);

// Compares whole names, so hiding `coproc_read` does not hide `coproc_read_err`, which needs its
// own entry.
bool isHidden(std::string_view name) {
  return std::find(std::begin(kProfileHiddenNames), std::end(kProfileHiddenNames), name) !=
         std::end(kProfileHiddenNames);
}

void add(LspJson& list, std::string_view label, int kind) {
  LspJson item = LspJson::object();
  item["label"] = label;
  item["kind"] = kind;
  list.push_back(std::move(item));
}

// The protocol numbers symbol kinds and completion kinds differently: a function is 12 as a symbol
// and 3 as a completion, an enum 10 and 13, a struct 23 and 22. Kinds without a case are shown as
// variables, 6.
int completionKindOf(int symbolKind) {
  switch (symbolKind) {
    case 10:
      return 13;
    case 11:
      return 11;
    case 12:
      return 3;
    case 23:
      return 22;
    default:
      return 6;
  }
}

}  // namespace

LspJson lspCompletion(const std::string& uri) {
  const LspState& st = lspState();
  const bool profile = isProfileActive(st.assurance);
  const Dialect dialect = lspDocumentDialect(uri);
  const bool dorrik = isDorrikFamily(dialect);
  LspJson list = LspJson::array();
  for (std::string_view w : kBaseKeywords) add(list, w, 14);
  if (dorrik)
    for (std::string_view w : kExtendedKeywords) add(list, w, 14);
  for (std::string_view w : posixBuiltinNames())
    if (!(profile && isHidden(w))) add(list, w, 3);
  // This test is isExtendedDialect, not the Dorrik family test used for the other extras, so the
  // two conditions cannot be merged.
  if (isExtendedDialect(dialect) && !profile)
    for (std::string_view w : coprocBuiltinNames()) add(list, w, 3);
  if (dorrik) {
    for (std::string_view w : extendedBuiltinNames())
      if (!(profile && isHidden(w))) add(list, w, 3);
    if (profile)
      for (std::string_view w : kProfileCompletions) add(list, w, 9);
    for (const DocEntry& e : operatorTraitDocs()) add(list, e.key, 11);
    for (std::string_view w : kCompletionTypeNames) add(list, w, 7);
  }
  // Works on the text in the document store. The rfind call with position 0 is a prefix test:
  // symbols named `impl ...` stand for blocks, not for a name that can be typed in code.
  for (const LspSymbol& s : collectSymbols(lspDocumentText(uri), dialect))
    if (s.name.rfind("impl ", 0) != 0) add(list, s.name, completionKindOf(s.kind));
  return list;
}

}  // namespace ombrix
