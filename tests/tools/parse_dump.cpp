// parse-dump: parses a program with parseSource and prints the one-line tree
// dump, so end-to-end cases can pin the parser's output.
// usage: parse-dump [--dialect NAME] (-e 'source' | file)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"

namespace {

using namespace ombrix;

// Turns the command line into a dialect, a source text and a base directory, passes them to
// parseSource and prints the dumped tree. The source comes from -e or from one file, never both.
// Messages go to stderr, leaving stdout to the dump; the exit code is 1 for a parse error and 2
// for bad arguments or an unreadable file.
constexpr const char* kUsage =
    "usage: parse-dump [--dialect posix|kelso|dorrik|<internal names>] (-e 'source' | file)\n";

struct DialectWord {
  std::string_view word;
  Dialect dialect;
};

// Command-line words first, then the internal names.
constexpr DialectWord kDialects[] = {
    {"posix", dlPosix2024},         {"kelso", dlCommon2024},      {"dorrik", dlDorrik},
    {"dorrikin", dlDorrikin},       {"posix2018", dlPosix2018},   {"posix2024", dlPosix2024},
    {"common2024", dlCommon2024},   {"dlPosix2018", dlPosix2018}, {"dlPosix2024", dlPosix2024},
    {"dlCommon2024", dlCommon2024}, {"dlDorrik", dlDorrik},       {"dlDorrikin", dlDorrikin},
};

// Matches the whole word with case; out stays untouched when nothing matches.
bool dialectFromWord(std::string_view word, Dialect& out) {
  for (const DialectWord& d : kDialects) {
    if (d.word == word) {
      out = d.dialect;
      return true;
    }
  }
  return false;
}

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Dialect dialect = dlCommon2024;
  std::string source;
  std::string fileName;
  std::string baseDir = ".";  // inclusions resolve against the program's directory
  // A separate flag is needed because -e '' is a valid, empty program.
  bool haveSource = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--dialect") {
      if (i + 1 >= argc) return usage();
      // ++i steps over the operand, so the loop does not take it for an option or a file.
      if (!dialectFromWord(argv[++i], dialect)) {
        std::fprintf(stderr, "parse-dump: unknown dialect '%s'\n", argv[i]);
        return 2;
      }
    } else if (arg == "-e") {
      if (i + 1 >= argc || haveSource) return usage();
      source = argv[++i];
      haveSource = true;
    } else if (!arg.empty() && arg[0] == '-') {
      // A lone "-" lands here too, so it does not mean standard input.
      return usage();
    } else {
      if (haveSource) return usage();
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "parse-dump: cannot read '%s': %s\n", argv[i], std::strerror(errno));
        return 2;
      }
      std::ostringstream text;
      text << in.rdbuf();
      source = text.str();
      fileName = argv[i];
      // "dir/a.txt" gives "dir", while a bare "a.txt" has an empty parent and keeps ".".
      const std::string dir = std::filesystem::path(fileName).parent_path().string();
      if (!dir.empty()) baseDir = dir;
      haveSource = true;
    }
  }
  if (!haveSource) return usage();

  ParseResult r = parseSource(source, dialect, baseDir, false, fileName, false);
  if (!r.ok) {
    std::cerr << r.message << '\n';
    return 1;
  }
  std::cout << dumpAst(r.program) << '\n';
  return 0;
}
