// The server's settings (command line and initialize options), its
// initialize result, formatting and the completion list per dialect and
// profile.
#include "tools/lsp/lsp_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/parse/assurance.hpp"
#include "tools/lsp/lsp_completion.hpp"
#include "tools/lsp/lsp_state.hpp"

namespace ombrix {
namespace {

// Calls the server's functions directly, without a client, and checks either the shared lspState()
// or the JSON they return. Command-line words go in through lspApplyArguments and client options
// through lspInitialize; both write to that one state, which the dialect lookup, formatting and
// completion then work from. It also holds the open documents and language ids, so it is reset
// before and after each test, and again inside a test between independent cases.
class LspServerTest : public ::testing::Test {
 protected:
  void SetUp() override { lspResetState(); }
  void TearDown() override { lspResetState(); }
  // Pastes the argument into the text before parsing, so it has to be a complete JSON value by
  // itself.
  static LspJson options(const char* json) {
    return LspJson::parse(std::string(R"({"initializationOptions":)") + json + "}");
  }
};

TEST_F(LspServerTest, DialectWords) {
  // Plain "posix" means the 2018 dialect; 2024 has to be asked for by name. Upper case is
  // accepted, and "awk" and an empty name give the same result.
  const std::pair<const char*, Dialect> cases[] = {
      {"posix", dlPosix2018},       {"POSIX", dlPosix2018},
      {"posix2024", dlPosix2024},   {"kelso", dlCommon2024},
      {"common2024", dlCommon2024}, {"dorrik", dlDorrik},
      {"awk", dlDorrikin},          {"", dlDorrikin},
  };
  for (const auto& [word, d] : cases) EXPECT_EQ(dialectFromName(word), d) << word;
}

TEST_F(LspServerTest, Settings) {
  lspApplyArguments({"--lsp", "--dialect=kelso"});
  // dialect is an optional, so comparing it with a value also fails when nothing was set.
  EXPECT_EQ(lspState().dialect, dlCommon2024);
  lspInitialize(options(R"({"certifiable":true})"));
  // The certifiable option replaces the dialect chosen on the command line, kelso, with dorrik.
  EXPECT_EQ(lspState().dialect, dlDorrik);
  EXPECT_EQ(lspState().assurance.profile, apCertifiable);

  lspResetState();
  lspApplyArguments({"--certifiable"});
  // A false in the options does not take back a profile given on the command line, and a dialect
  // named next to it is kept instead of being forced to dorrik.
  lspInitialize(options(R"({"certifiable":false,"dialect":"posix"})"));
  EXPECT_EQ(lspState().assurance.profile, apCertifiable);
  EXPECT_EQ(lspState().dialect, dlPosix2018);

  lspResetState();
  // With an unknown profile name, strict still leads to the certifiable profile.
  lspInitialize(options(R"({"profile":"nonsense","strict":true})"));
  EXPECT_EQ(lspState().assurance.profile, apCertifiable);
  EXPECT_TRUE(lspState().assurance.strict);
  EXPECT_EQ(lspState().dialect, dlDorrik);

  lspResetState();
  // A dialect of the wrong JSON type must not keep the other options from being read.
  lspInitialize(options(R"({"dialect":3,"safety_critical":true})"));
  EXPECT_EQ(lspState().assurance.profile, apSafetyCritical);
  lspResetState();
  lspApplyArguments({"--profile=assertable"});
  EXPECT_EQ(lspState().assurance.profile, apAssertable);
}

TEST_F(LspServerTest, DocumentDialectFollowsTheName) {
  // The variable may be set in the environment the tests run in and would change the result for
  // .awk names.
  unsetenv("POSIXLY_CORRECT");
  // The language id decides only when the name has no known extension: it makes untitled:awk-1
  // kelso, while b.drk stays dorrik in spite of its id.
  lspState().languageIds["untitled:awk-1"] = "awk";
  lspState().languageIds["file:///b.drk"] = "awk";
  // A query or fragment after the name is ignored, and the extension is case-sensitive: a.AWK
  // falls back to dorrik.
  const std::pair<const char*, Dialect> cases[] = {
      {"file:///a.awk", dlCommon2024},  {"file:///a.awk?x=1#top", dlCommon2024},
      {"file:///a.drk", dlDorrik},      {"file:///a.dorr", dlDorrik},
      {"file:///a.AWK", dlDorrik},      {"file:///notes", dlDorrik},
      {"untitled:awk-1", dlCommon2024}, {"file:///b.drk", dlDorrik},
  };
  for (const auto& [uri, d] : cases) EXPECT_EQ(lspDocumentDialect(uri), d) << uri;
  // Being set is enough; the value here is empty.
  setenv("POSIXLY_CORRECT", "", 1);
  EXPECT_EQ(lspDocumentDialect("file:///a.awk"), dlPosix2024);
  unsetenv("POSIXLY_CORRECT");
  // A setting wins over every name.
  lspApplyArguments({"--dialect", "posix"});
  EXPECT_EQ(lspDocumentDialect("file:///a.drk"), dlPosix2018);
  lspResetState();
  lspInitialize(options(R"({"dialect":"dorrik"})"));
  EXPECT_EQ(lspDocumentDialect("file:///a.awk"), dlDorrik);
  lspResetState();
  // A profile alone, without any dialect setting, also takes .awk documents to dorrik.
  lspApplyArguments({"--profile", "assertable"});
  EXPECT_EQ(lspState().assurance.profile, apAssertable);
  EXPECT_EQ(lspDocumentDialect("file:///a.awk"), dlDorrik);
  lspResetState();
  lspApplyArguments({"--dialect"});  // no value: nothing set
  EXPECT_FALSE(lspState().dialect.has_value());
}

TEST_F(LspServerTest, Formatting) {
  const std::string uri = "file:///f.drk";
  lspState().documents[uri] = "BEGIN { x=1 }\n";
  EXPECT_EQ(lspSerialize(lspFormatting(uri)),
            R"([{"range":{"start":{"line":0,"character":0},"end":{"line":1,"character":0}},)"
            R"("newText":"BEGIN { x = 1 }\n"}])");
  // The string is never closed, so the text can't be parsed; the answer is an empty edit list and
  // the document stays as it is.
  lspState().documents[uri] = "BEGIN { x = \"abc";
  EXPECT_EQ(lspSerialize(lspFormatting(uri)), "[]");
}

struct Counts {
  size_t total = 0, keywords = 0, functions = 0, modules = 0, traits = 0, types = 0;
  // Searches the list it is given and reads none of the counters, so it can be called on a Counts
  // made from an earlier list.
  bool has(const LspJson& list, const char* label) const {
    for (const LspJson& i : list)
      if (i["label"] == label) return true;
    return false;
  }
};

Counts countKinds(const LspJson& list) {
  Counts c;
  for (const LspJson& i : list) {
    c.total++;
    // The numbers are the completion item kinds of the Language Server Protocol, which differ from
    // its symbol kinds: a struct is 22 here but 23 as a symbol.
    const int k = i["kind"].get<int>();
    c.keywords += k == 14;
    c.functions += k == 3;
    c.modules += k == 9;
    c.traits += k == 11;
    c.types += k == 7;
  }
  return c;
}

TEST_F(LspServerTest, CompletionByDialectAndProfile) {
  lspState().dialect = dlPosix2018;
  Counts c = countKinds(lspCompletion("file:///none"));
  // No document is open under this name, so the list holds built-in entries only: 44 items, 19 of
  // them keywords.
  EXPECT_EQ(c.total, 19u + 25u);
  EXPECT_EQ(c.keywords, 19u);

  lspState().dialect = dlCommon2024;
  LspJson list = lspCompletion("file:///none");
  EXPECT_EQ(countKinds(list).functions, 25u + 11u);
  EXPECT_TRUE(c.has(list, "coproc_open"));
  lspState().assurance.profile = apCertifiable;
  list = lspCompletion("file:///none");
  // The profile removes 12 of the 36 functions counted above.
  EXPECT_EQ(countKinds(list).functions, 24u);
  EXPECT_FALSE(c.has(list, "system"));

  lspResetState();
  lspState().dialect = dlDorrik;
  c = countKinds(lspCompletion("file:///none"));
  EXPECT_EQ(c.keywords, 47u);
  EXPECT_EQ(c.functions, 25u + 11u + 298u);
  EXPECT_EQ(c.traits, 12u);
  EXPECT_EQ(c.types, 25u);
  EXPECT_EQ(c.modules, 0u);
  lspState().assurance.profile = apCertifiable;
  list = lspCompletion("file:///none");
  c = countKinds(list);
  // Modules are listed under this profile, while the same dialect without one offers none.
  EXPECT_EQ(c.modules, 14u);
  for (const char* hidden : {"coproc_open", "system", "pipe_safe", "dk_native_coproc_spawn"})
    EXPECT_FALSE(c.has(list, hidden)) << hidden;

  lspResetState();
  lspState().dialect = dlDorrik;
  const std::string uri = "file:///d.drk";
  lspState().documents[uri] =
      "enum Color { Red }\ntrait Shape { function area(s) }\nstruct Point { x: i64 }\n"
      "function area(r) { return r }\nimpl Shape for Point { function area(s) { return 1 } }\n";
  list = lspCompletion(uri);
  const size_t n = list.size();
  // Stops the test before n - 4, which is unsigned and would wrap around on a shorter list.
  ASSERT_GE(n, 4u);
  // The document's own names close the list in source order. The impl block is last in the text
  // but adds no entry after area.
  EXPECT_EQ(lspSerialize(list[n - 4]), R"({"label":"Color","kind":13})");
  EXPECT_EQ(lspSerialize(list[n - 3]), R"({"label":"Shape","kind":11})");
  EXPECT_EQ(lspSerialize(list[n - 2]), R"({"label":"Point","kind":22})");
  EXPECT_EQ(lspSerialize(list[n - 1]), R"({"label":"area","kind":3})");
}

}  // namespace
}  // namespace ombrix
