// The output side of print and printf: the text of a print line and its
// delivery to standard output, an output sink, a file or a command.
#pragma once

#include <string>
#include <string_view>

#include "interp/exec/interp.hpp"

namespace ombrix {

// Appends the complete text of one print statement (ORS included) to out.
void buildPrintLine(Interp& in, Node* print, std::string& out);
void execPrint(Interp& in, Node* print);
void execPrintf(Interp& in, Node* printf);
void writeOutput(Interp& in, RedirectKind redirect, Node* target, std::string_view text);
// Both raise AwkFatalError ("ombrix: can't redirect to ...") when the file or
// command cannot be opened: output is never dropped silently.
OutputHandle* getOutputFile(Interp& in, std::string_view name, bool append);
OutputHandle* getOutputPipe(Interp& in, std::string_view command);

}  // namespace ombrix
