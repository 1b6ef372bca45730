// Running one outside command line through /bin/sh with its output
// captured, and quoting words for such command lines.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

struct ShellResult {
  std::string output;  // standard output and standard error, merged
  int status = 0;      // exit status; 128 + the signal for a killed child
};

// Runs "/bin/sh -c command" with standard input closed and standard error
// merged into the captured output, and waits for it. Raises OsError when the
// shell cannot be started.
ShellResult runShellCommand(const std::string& command);

// A word of letters, digits and %+-./_:=@ unchanged; "" as two quotes;
// anything else in single quotes.
std::string shellQuote(std::string_view word);

}  // namespace ombrix
