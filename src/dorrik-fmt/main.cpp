// The entry of dorrik-fmt: the lexer, the formatter engine and fmtMain,
// nothing of the interpreter. A failure that escapes is reported, status 2.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fmt_main.hpp"

int main(int argc, char** argv) {
  // A file-size limit must end a write with EFBIG, reported and cleaned up,
  // not kill the program with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return ombrix::fmtMain(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dorrik-fmt: %s\n", e.what());
    return 2;
  }
}
