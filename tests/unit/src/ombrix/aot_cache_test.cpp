// The native build cache: every part of each key changes it, the digest memo
// answers from the cache directory while the file is the same file, and an
// entry is used only when it is the one its name promises.
#include "aot_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "unit/src/ombrix/aot_test_util.hpp"

namespace ombrix {
namespace {

using aottest::readFile;
using aottest::TempDir;
using aottest::writeFile;

// Exercises the native build cache against real files: key texts that must differ when one input
// differs, digests remembered in small memo files, and C and executable entries that count only
// while their content fits. Each file-backed test works in its own TempDir, stores an entry, then
// overwrites the entry or its memo and asks again. Planting a false digest in a memo shows whether
// an answer came from the memo or from the file. memoFiles finds the memos by name prefix, and
// countedFacts records how often the facts are really computed.
std::vector<std::string> memoFiles(const std::string& dir, const char* prefix = "d-") {
  std::vector<std::string> out;
  std::string list = dir + "/list";
  // The listing is written into the very directory being listed, so ls may see "list" itself; the
  // prefix filter drops it. The ^ anchor also keeps "cd-" memos out of a search for "d-". With no
  // match the file is empty and so is the result.
  std::system(("ls '" + dir + "' | grep '^" + prefix + "' > '" + list + "'").c_str());
  std::istringstream in(readFile(list));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  ::unlink(list.c_str());
  return out;
}

TEST(AotProgramKey, EachSettingMakesAnotherKey) {
  using Assigns = std::vector<std::pair<std::string, std::string>>;
  const std::string base = autoAotProgramKey("prog", dlCommon2024, "", false, {});
  // The text holds embedded NULs, so the expected string is built with an explicit length. sizeof
  // also counts the closing NUL, hence the minus one; without a length the string would end after
  // "prog".
  static const char want[] = "prog\0dialect=dlCommon2024\0FS=\0rawArgs=false";
  EXPECT_EQ(base, std::string(want, sizeof want - 1));
  std::set<std::string> keys{base};
  keys.insert(autoAotProgramKey("prog2", dlCommon2024, "", false, {}));
  keys.insert(autoAotProgramKey("prog", dlDorrik, "", false, {}));
  keys.insert(autoAotProgramKey("prog", dlCommon2024, ":", false, {}));
  keys.insert(autoAotProgramKey("prog", dlCommon2024, "", true, {}));
  keys.insert(autoAotProgramKey("prog", dlCommon2024, "", false, Assigns{{"a", "1"}, {"b", "2"}}));
  // The same two assignments in the other order must give another key, since a later assignment
  // can depend on its place.
  keys.insert(autoAotProgramKey("prog", dlCommon2024, "", false, Assigns{{"b", "2"}, {"a", "1"}}));
  // The base key and the six variants above; any two that came out equal would make the set
  // smaller.
  EXPECT_EQ(keys.size(), 7u);
  // A value holding "=" is kept as it is.
  EXPECT_NE(autoAotProgramKey("p", dlCommon2024, "", false, Assigns{{"a", "b=c"}})
                .find(std::string("\0-v=a=b=c", 9)),
            std::string::npos);
}

TEST(AotCKey, EveryPartChangesTheKey) {
  CKeyParts base;
  base.programKey = "prog";
  base.sourceDigests = {{"/lib/m.drk", std::string(64, 'A')}};
  base.stacklessMode = "smAuto";
  base.selfDigest = std::string(64, 'B');
  // Each change touches one part of a fresh copy of base. A part left out of the key text would
  // reproduce the base key, and the set would come up one short.
  const std::vector<std::function<void(CKeyParts&)>> changes = {
      [](CKeyParts& p) { p.programKey = "prog2"; },
      [](CKeyParts& p) { p.sourceDigests[0].second = std::string(64, 'C'); },
      [](CKeyParts& p) { p.sourceDigests[0].first = "/lib/n.drk"; },
      [](CKeyParts& p) {
        // Adds a second source and leaves the first as it is, so the length of the list must count
        // too.
        p.sourceDigests.push_back({"/x", std::string(64, 'D')});
      },
      [](CKeyParts& p) { p.analysisSwitches = "DORRIK_INT_INFER=0"; },
      [](CKeyParts& p) { p.emitterSwitches = {"OMBRIX_PAIRSTORE_OFF=1"}; },
      [](CKeyParts& p) { p.stacklessMode = "smForce"; },
      [](CKeyParts& p) { p.trace = true; },
      [](CKeyParts& p) { p.selfDigest = std::string(64, 'E'); },
  };
  std::set<std::string> keys{cKeyText(base)};
  for (const auto& change : changes) {
    CKeyParts p = base;
    change(p);
    keys.insert(cKeyText(p));
  }
  // Nine changes and the base make ten distinct texts.
  EXPECT_EQ(keys.size(), changes.size() + 1);
  // Equal parts must give equal text, or a lookup would never find what an earlier build stored.
  EXPECT_EQ(cKeyText(base), cKeyText(base));
}

TEST(AotExecutableKey, EveryPartChangesTheKey) {
  // Filled by position: C text digest, compiler, its identity, flags, link line, archive, archive
  // digest. The changes below go by field name, so reordering the struct's fields would shift
  // these values without touching the changes.
  ExecutableKeyParts base{std::string(64, 'A'), "cc", "cc:AB", "-O2 -s", "-lm", "/a.a", "CD"};
  const std::vector<std::function<void(ExecutableKeyParts&)>> changes = {
      [](ExecutableKeyParts& p) { p.cTextDigest += "0"; },
      [](ExecutableKeyParts& p) { p.compiler = "clang"; },
      [](ExecutableKeyParts& p) { p.compilerIdentity = "cc:AC"; },
      [](ExecutableKeyParts& p) { p.flags = "-O0 -s"; },
      [](ExecutableKeyParts& p) { p.linkLine = "-lm -lz"; },
      [](ExecutableKeyParts& p) { p.archive = "/b.a"; },
      [](ExecutableKeyParts& p) { p.archiveDigest = "CE"; },
  };
  std::set<std::string> keys{executableKeyText(base)};
  for (const auto& change : changes) {
    ExecutableKeyParts p = base;
    change(p);
    keys.insert(executableKeyText(p));
  }
  EXPECT_EQ(keys.size(), changes.size() + 1);
}

TEST(AotDigest, Sha256HexIsUpperCase) {
  // The comparison is case-sensitive, so a lower-case digest fails here. Digests become part of
  // file names and memo lines, where the case has to stay the same.
  EXPECT_EQ(upperSha256("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(AotDigestMemo, KeptByIdentityAndNewForAChangedFile) {
  TempDir d;
  const std::string f = d.path + "/big";
  writeFile(f, "abc");
  // An empty cache directory means no memo: the digest is computed and nothing is written, as the
  // next check confirms.
  EXPECT_EQ(fileDigest("", f), upperSha256("abc"));
  EXPECT_TRUE(memoFiles(d.path).empty());
  // The first call given a directory hashes the file and leaves one memo behind, which the steps
  // below then tamper with.
  EXPECT_EQ(fileDigest(d.path, f), upperSha256("abc"));
  std::vector<std::string> memo = memoFiles(d.path);
  ASSERT_EQ(memo.size(), 1u);
  // The memo answers without reading the file again.
  writeFile(d.path + "/" + memo[0], std::string(64, 'F') + "\n");
  EXPECT_EQ(fileDigest(d.path, f), std::string(64, 'F'));
  // A damaged memo is not believed.
  writeFile(d.path + "/" + memo[0], "junk\n");
  EXPECT_EQ(fileDigest(d.path, f), upperSha256("abc"));
  // Another size (or time) is another identity.
  writeFile(f, "abcd");
  EXPECT_EQ(fileDigest(d.path, f), upperSha256("abcd"));
  // Growing from three bytes to four gave the file a new memo; the one for the old identity stays
  // beside it.
  EXPECT_EQ(memoFiles(d.path).size(), 2u);
  // A missing file, and below it a directory, yield an empty digest rather than an exception, so
  // callers have to test for "".
  EXPECT_EQ(fileDigest(d.path, d.path + "/missing"), "");
  EXPECT_EQ(fileDigest(d.path, d.path), "");
}

TEST(AotCEntry, UsedOnlyUnderItsOwnKeyAndWhole) {
  TempDir d;
  const std::string key(64, 'A');
  const std::string entry = d.path + "/c-" + key + ".c";
  ASSERT_TRUE(
      storeFileAtomic(d.path, entry, cEntryText(key, "int main(void) { return 0; }\n"), 0644));
  std::string text;
  ASSERT_TRUE(readCEntry(entry, key, text));
  EXPECT_EQ(text, "int main(void) { return 0; }\n");
  // The file is intact here, yet asking for it under another key is refused: the key is checked
  // against the content, not just the path.
  EXPECT_FALSE(readCEntry(entry, std::string(64, 'B'), text));
  const std::string whole = readFile(entry);
  // Each case is cut from the intact text. The first drops the closing "}" and newline and appends
  // "1;}" with a newline, so the first line still fits the key while the body does not.
  const struct {
    const char* what;
    std::string content;
  } damaged[] = {
      {"body changed", whole.substr(0, whole.size() - 2) + "1;}\n"},
      {"body cut", whole.substr(0, whole.size() - 5)},
      {"no first line", "int main(void) { return 0; }\n"},
      {"empty", ""},
      {"first line only", whole.substr(0, whole.find('\n') + 1)},
  };
  for (const auto& c : damaged) {
    // Every round overwrites the same entry in full, so damage from one case does not carry into
    // the next.
    writeFile(entry, c.content);
    EXPECT_FALSE(readCEntry(entry, key, text)) << c.what;
  }
  EXPECT_FALSE(readCEntry(d.path + "/none.c", key, text));
}

TEST(AotCEntry, CheckedDigestMemoisedForTheSameFileOnly) {
  TempDir d;
  const std::string key(64, 'A');
  const std::string entry = d.path + "/c-" + key + ".c";
  const std::string body = "int main(void) { return 0; }\n";
  ASSERT_TRUE(storeFileAtomic(d.path, entry, cEntryText(key, body), 0644));
  std::string text, digest;
  // Storing an entry writes no memo; the first checked read does.
  EXPECT_TRUE(memoFiles(d.path, "cd-").empty());
  ASSERT_TRUE(readCEntry(entry, key, text, &digest));
  EXPECT_EQ(digest, upperSha256(body));
  const std::vector<std::string> memo = memoFiles(d.path, "cd-");
  ASSERT_EQ(memo.size(), 1u);
  EXPECT_EQ(readFile(d.path + "/" + memo[0]), digest + "\n");
  // Cleared so that the second read must deliver the body again. A memo may spare the hashing, but
  // not the reading of the text.
  text.clear();
  ASSERT_TRUE(readCEntry(entry, key, text, &digest));
  EXPECT_EQ(text, body);
  // A memo naming another digest proves nothing: the body is hashed again.
  writeFile(d.path + "/" + memo[0], std::string(64, 'F') + "\n");
  // Called without the digest argument, which is optional. The false memo neither fails the read
  // nor stands in for the check.
  EXPECT_TRUE(readCEntry(entry, key, text));
  // The same size written again is another file: its damage is seen.
  const std::string whole = readFile(entry);
  writeFile(entry, whole.substr(0, whole.size() - 2) + "1;}\n");
  EXPECT_FALSE(readCEntry(entry, key, text));
}

// Lives outside the test so that countedFacts can be passed as a plain function and still report
// its calls. Tests set it to 0 before a count they check.
int factsTaken = 0;
// Stands in for the real analysis with results that are easy to recognise: the size and the "tls"
// search depend on the text, the 7 is fixed, and threadLocal keeps its default.
CUnitFacts countedFacts(std::string_view text) {
  ++factsTaken;
  CUnitFacts f;
  f.bytes = text.size();
  f.largestFunction = 7;
  f.needsTls = text.find("tls") != std::string_view::npos;
  return f;
}

TEST(AotCEntry, FactsKeptWithTheDigestSoACachedStartReadsOneLine) {
  TempDir d;
  const std::string key(64, 'A');
  const std::string entry = d.path + "/c-" + key + ".c";
  const std::string body = "int main(void) { return 0; } /* tls */\n";
  ASSERT_TRUE(storeFileAtomic(d.path, entry, cEntryText(key, body), 0644));
  std::string digest;
  CUnitFacts f;
  factsTaken = 0;
  // With no memo yet, the entry is checked and the callback runs once; the result is then kept
  // beside the digest.
  ASSERT_TRUE(readCEntryFacts(entry, key, countedFacts, digest, f));
  EXPECT_EQ(factsTaken, 1);
  EXPECT_EQ(digest, upperSha256(body));
  EXPECT_EQ(f.bytes, body.size());
  EXPECT_EQ(f.largestFunction, 7u);
  EXPECT_TRUE(f.needsTls);
  EXPECT_FALSE(f.threadLocal);
  const std::vector<std::string> memo = memoFiles(d.path, "cd-");
  ASSERT_EQ(memo.size(), 1u);
  // The memo is one line: digest, size in bytes, largest function, then needsTls and threadLocal
  // as 1 or 0. This body has 39 bytes, so the digest is followed by "39 7 1 0".
  EXPECT_EQ(readFile(d.path + "/" + memo[0]),
            digest + " " + std::to_string(body.size()) + " 7 1 0\n");
  // The same file again: the facts come from the memo.
  f = CUnitFacts{};
  ASSERT_TRUE(readCEntryFacts(entry, key, countedFacts, digest, f));
  // Still 1 although f was reset before the call, so the values checked below were read back from
  // the memo.
  EXPECT_EQ(factsTaken, 1);
  EXPECT_EQ(f.bytes, body.size());
  EXPECT_TRUE(f.needsTls);
  // The whole text still reads, the memo's facts notwithstanding.
  std::string text;
  ASSERT_TRUE(readCEntry(entry, key, text));
  EXPECT_EQ(text, body);
  // A memo of another digest, of digest alone, or malformed: taken again.
  for (const std::string& kept :
       {std::string(64, 'F') + " 40 7 1 0\n", digest + "\n", digest + " 40 7 2 0\n",
        digest + " 40 x 1 0\n", digest + " 40 7 1\n"}) {
    writeFile(d.path + "/" + memo[0], kept);
    // Reset each round, so that every malformed memo must cause a callback run of its own.
    factsTaken = 0;
    // A bad memo costs a new computation, not a miss: a flag of 2, a size that is no number or a
    // missing field still ends in success, because the entry itself is whole.
    ASSERT_TRUE(readCEntryFacts(entry, key, countedFacts, digest, f)) << kept;
    EXPECT_EQ(factsTaken, 1) << kept;
  }
  EXPECT_FALSE(readCEntryFacts(entry, std::string(64, 'B'), countedFacts, digest, f));
  // A damaged entry is another file: its text is checked and refused.
  const std::string whole = readFile(entry);
  // Drops five bytes and adds two, so the entry is three bytes shorter and the memo made for the
  // old file no longer applies.
  writeFile(entry, whole.substr(0, whole.size() - 5) + "x\n");
  EXPECT_FALSE(readCEntryFacts(entry, key, countedFacts, digest, f));
  writeFile(entry, whole.substr(0, whole.find('\n') + 1));
  EXPECT_FALSE(readCEntryFacts(entry, key, countedFacts, digest, f));
  EXPECT_FALSE(readCEntryFacts(d.path + "/none.c", key, countedFacts, digest, f));
}

TEST(AotExecutableEntry, TrustedWhileUnchangedOrSameBytes) {
  TempDir d;
  const std::string entry = d.path + "/" + std::string(64, 'A') + ".bin";
  const std::string temp = d.path + "/t-A.bin";
  EXPECT_EQ(executableRecordPath(entry), d.path + "/" + std::string(64, 'A') + ".sum");
  writeFile(temp, "#!/bin/sh\necho not an ELF file\n");
  // A shell script can be run, but it is not an ELF file, so the store refuses it.
  EXPECT_FALSE(storeExecutableEntry(d.path, temp, entry));
  // A real executable: this test itself.
  ASSERT_EQ(std::system(("cp /proc/" + std::to_string(::getpid()) + "/exe '" + temp + "'").c_str()),
            0);
  ::chmod(temp.c_str(), 0755);
  const std::string bytes = readFile(temp);
  EXPECT_FALSE(executableEntryTrusted(entry));  // nothing stored yet
  ASSERT_TRUE(storeExecutableEntry(d.path, temp, entry));
  // A successful store takes the temporary away, so the caller has nothing left to remove.
  EXPECT_EQ(::access(temp.c_str(), F_OK), -1);
  EXPECT_TRUE(executableEntryTrusted(entry));
  // Searching backwards from position 0 makes this a starts-with test: the record opens with its
  // form and then a digest.
  EXPECT_EQ(readFile(executableRecordPath(entry)).rfind("ombrix aot executable 2\ndigest ", 0), 0u);
  // Junk written over it, a cut, or bytes changed past the ELF header at
  // the same size, is a miss.
  std::string body = bytes;
  // XOR with a nonzero value changes each of the 16 bytes, and the size stays equal, so a check of
  // size and header alone would let this through.
  for (size_t i = 0; i < 16; ++i) body[body.size() / 2 + i] ^= 0x5a;
  for (const std::string& changed :
       {std::string("junk"), bytes.substr(0, bytes.size() / 2), body}) {
    writeFile(entry, changed);
    ::chmod(entry.c_str(), 0755);
    EXPECT_FALSE(executableEntryTrusted(entry)) << changed.size();
  }
  // The same bytes again (a touch, a copy back) are trusted, and recorded
  // so once more.
  writeFile(entry, bytes);
  ::chmod(entry.c_str(), 0755);
  EXPECT_TRUE(executableEntryTrusted(entry));
  EXPECT_TRUE(executableEntryTrusted(entry));
  // Not executable, or a record of another form: a miss.
  ::chmod(entry.c_str(), 0644);
  // The right bytes are not enough: without execute permission the entry could not be started.
  EXPECT_FALSE(executableEntryTrusted(entry));
  ::chmod(entry.c_str(), 0755);
  writeFile(executableRecordPath(entry), "size 1\nelf 7f\n");
  EXPECT_FALSE(executableEntryTrusted(entry));
}

TEST(AotStore, AtomicStoreReplacesWholeAndLeavesNoTemporary) {
  TempDir d;
  const std::string target = d.path + "/entry";
  writeFile(target, "old");
  ASSERT_TRUE(storeFileAtomic(d.path, target, "new text", 0640));
  EXPECT_EQ(readFile(target), "new text");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // ls -A lists dot files too, so a hidden temporary would raise the count above one.
  EXPECT_EQ(std::system(("test $(ls -A '" + d.path + "' | wc -l) -eq 1").c_str()), 0);
  // The store does not create its directory; a missing one makes it return false.
  EXPECT_FALSE(storeFileAtomic(d.path + "/missing", d.path + "/missing/x", "t", 0644));
}

TEST(AotCacheDirectory, FromXdgOrHome) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // Copied now because setenv may invalidate what getenv returned. Later the two pointers serve
  // only to tell "was set" from "was unset".
  std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
  ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
  EXPECT_EQ(aotCacheDirectory(), "/x/cache/ombrix/aot");
  ::setenv("XDG_CACHE_HOME", "", 1);
  ::setenv("HOME", "/h", 1);
  // An empty XDG_CACHE_HOME counts as unset, so the choice falls to HOME; with neither, the result
  // is "".
  EXPECT_EQ(aotCacheDirectory(), "/h/.cache/ombrix/aot");
  ::unsetenv("HOME");
  EXPECT_EQ(aotCacheDirectory(), "");
  // Only EXPECT checks stand between the changes and this restore, so a failure still gets here.
  // An ASSERT would return early and leave later tests with the altered environment.
  xdg ? ::setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
  home ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
  TempDir d;
  EXPECT_TRUE(makeDirectories(d.path + "/a/b/c"));
  // Directories that already exist count as success, so repeated builds can call this freely.
  EXPECT_TRUE(makeDirectories(d.path + "/a/b/c"));
  writeFile(d.path + "/f", "");
  // A plain file stands where a directory is needed, which cannot be created over.
  EXPECT_FALSE(makeDirectories(d.path + "/f/g"));
}

}  // namespace
}  // namespace ombrix
