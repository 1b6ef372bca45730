// The coprocess prelude: it parses in every dialect, it is added once, ahead
// of every item, when some file of the program names a support function,
// and only name tokens with one of its prefixes trigger it.
#include "frontend/modules/coprocess_prelude.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "unit/frontend/modules/module_test_util.hpp"

namespace ombrix {
namespace {

using modtest::parseMainFile;
using modtest::TempTree;

int preludeItems(const NodeRef& program) {
  int n = 0;
  for (const NodeRef& item : program->items())
    if (item->srcFile == kCoprocessPreludeFile) ++n;
  return n;
}

TEST(CoprocessPrelude, ParsesInEveryDialect) {
  for (Dialect d : {dlPosix2018, dlPosix2024, dlCommon2024, dlDorrik, dlDorrikin}) {
    NodeList items = parseCoprocessPrelude(d);
    ASSERT_FALSE(items.empty()) << dialectName(d);
    StrList names;
    for (const NodeRef& item : items)
      if (item->kind() == nkFunctionDef) names.push_back(item->fnName());
    for (const char* want :
         {"dk_pipe_safe_mktemp", "dk_pipe_safe_mktemp_file", "dk_pipe_safe_now",
          "dk_pipe_safe_getpid", "dk_pipe_safe_close", "dk_bound_shell_ensure_init",
          "dk_bound_shell_alloc_fd", "dk_bound_shell_free_fd", "dk_bound_shell_timed_read",
          "dk_coprocess_spawn", "dk_coprocess_write", "dk_coprocess_read",
          "dk_coprocess_read_stderr", "dk_coprocess_check_errors", "dk_coprocess_close",
          "dk_coprocess_kill"})
      EXPECT_NE(std::find(names.begin(), names.end(), want), names.end())
          << want << " in " << dialectName(d);
    // Every function and its bookkeeping share the prelude's prefixes.
    for (const std::string& name : names) EXPECT_TRUE(isCoprocessSupportName(name)) << name;
  }
}

// Every call in the prelude is one of its own functions or a built-in, in
// every dialect: the native helpers it stands on are dorrik built-ins.
TEST(CoprocessPrelude, CallsResolveInEveryDialect) {
  for (Dialect d : {dlPosix2018, dlPosix2024, dlCommon2024, dlDorrik, dlDorrikin}) {
    NodeList items = parseCoprocessPrelude(d);
    std::set<std::string> own;
    for (const NodeRef& item : items)
      if (item->kind() == nkFunctionDef) own.insert(item->fnName());
    std::set<std::string> natives;
    for (const NodeRef& item : items)
      walkPreOrder(static_cast<const Node*>(item.get()), [&](const Node* n) {
        if (n->kind() != nkCall) return true;
        EXPECT_EQ(n->srcFile, kCoprocessPreludeFile) << n->callName();
        if (n->callIsBuiltin()) {
          if (n->callName().rfind("dk_native_", 0) == 0 || n->callName()[0] == '_')
            natives.insert(n->callName());
        } else {
          EXPECT_TRUE(own.count(n->callName())) << n->callName() << " in " << dialectName(d);
        }
        return true;
      });
    const std::set<std::string> want = {"dk_native_fs_mkfifo",       "_tempfile_mkstemp",
                                        "dk_native_fs_chmod",        "dk_native_fs_remove_file",
                                        "dk_native_coproc_write",    "dk_native_coproc_read",
                                        "dk_native_coproc_read_err", "dk_native_coproc_close",
                                        "dk_native_coproc_kill",     "dk_native_os_kill"};
    EXPECT_EQ(natives, want) << dialectName(d);
  }
}

// Only the prelude's own tokens are marked: a user program outside dorrik
// that names a native helper calls an undefined function of its own.
TEST(CoprocessPrelude, UserCodeOutsideDorrikCannotNameTheNatives) {
  struct Row {
    Dialect dialect;
    bool builtin;
  };
  for (const Row& r : {Row{dlPosix2018, false}, Row{dlCommon2024, false}, Row{dlDorrik, true}}) {
    ParseResult res = parseSource("BEGIN { dk_native_fs_mkfifo(\"x\"); dk_pipe_safe_now() }",
                                  r.dialect, ".", false, "", false);
    ASSERT_TRUE(res.ok) << res.message;
    int seen = 0;
    walkPreOrder(static_cast<const Node*>(res.program.get()), [&](const Node* n) {
      if (n->kind() == nkCall && n->callName() == "dk_native_fs_mkfifo" &&
          n->srcFile != kCoprocessPreludeFile) {
        ++seen;
        EXPECT_EQ(n->callIsBuiltin(), r.builtin) << dialectName(r.dialect);
      }
      return true;
    });
    EXPECT_EQ(seen, 1) << dialectName(r.dialect);
  }
}

TEST(CoprocessPrelude, AddedFirstWhenANameNeedsIt) {
  struct Row {
    const char* src;
    bool wantPrelude;
  };
  const Row rows[] = {
      {"BEGIN { x = dk_coprocess_read(h) }", true},
      {"BEGIN { p = dk_pipe_safe_mktemp() }", true},
      {"BEGIN { dk_bound_shell_ensure_init() }", true},
      {"BEGIN { my_dk_coprocess_x = 1 }", false},
      {"BEGIN { print \"dk_coprocess_read\" }", false},
      {"BEGIN { print 1 }", false},
  };
  for (const Row& r : rows) {
    ParseResult res = parseSource(r.src, dlDorrik, ".", false, "main.drk", false);
    ASSERT_TRUE(res.ok) << r.src << ": " << res.message;
    EXPECT_EQ(preludeItems(res.program) > 0, r.wantPrelude) << r.src;
    if (r.wantPrelude) {
      EXPECT_EQ(res.program->items().front()->srcFile, kCoprocessPreludeFile);
    }
  }
}

TEST(CoprocessPrelude, AnIncludedFileTriggersItOnce) {
  TempTree t;
  t.write("chan.drk", "function chan() { return dk_pipe_safe_mktemp() }\n");
  t.write("other.drk", "function other() { return dk_coprocess_read(h) }\n");
  ParseResult r =
      parseMainFile(t, ":>inc \"chan.drk\"\n:>inc \"other.drk\"\nBEGIN { dk_coprocess_kill(h) }\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(preludeItems(r.program), static_cast<int>(parseCoprocessPrelude(dlDorrik).size()));
  EXPECT_EQ(modtest::countStructs(r.program, "Some"), 1);
  EXPECT_EQ(r.program->items().front()->srcFile, kCoprocessPreludeFile);
}

}  // namespace
}  // namespace ombrix
