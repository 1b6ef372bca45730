// The parse entry points every caller uses besides parseSource (declared in
// parser.hpp with ParseResult): the raising variant, snippet blocks for
// generated code, and the process-wide default assurance profile.
#pragma once

#include <string_view>

#include "frontend/parse/parser.hpp"

namespace ombrix {

// As parseSource, but returns the nkProgram node and lets LexError and
// ParseError propagate with their bare messages.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);
// The same, the program's `when` items that declare structs or enums read
// as `whenChoices` says (nil: as parseSourceRaising).
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode,
                           WhenChoices* whenChoices);

// The tools that parse a program only to judge it (the language server, the
// linter) read its `when` items that declare structs or enums as a run
// does: a first parse, the conditions decided, a second parse reading only
// the branches taken. The decider is set by a program that links the
// interpreter (conditions run as compile-time code); without one, or when
// it fails, only conditions of literals (`!`, `&&`, `||` of them too) are
// decided and any other `when` has every branch read.
using WhenDecider = WhenChoices (*)(Node* program, Dialect dialect);
void setWhenDecider(WhenDecider decider);
// As parseSourceRaising, deciding those `when` items.
NodeRef parseDecidingWhens(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);
// As parseSource, deciding those `when` items.
ParseResult parseSourceDecidingWhens(std::string_view source, Dialect dialect,
                                     std::string_view baseDir, bool testMode,
                                     std::string_view fileName, bool toolMode);

// As parseSource for a text that stands alone: no base directory, no file
// name, and inclusions and `use` read no file.
ParseResult parseSourceWithoutFiles(std::string_view source, Dialect dialect);

// Parses statement text as one block ("{\n" text "\n}\n"): its first line is
// line 2. No program-level work runs. Raises LexError or ParseError.
NodeRef parseSnippetBlock(std::string_view text, Dialect dialect);

// The assurance setting every new top-level parse starts with; set it before
// the parses that should see it begin (it is not synchronised).
void setDefaultAssurance(AssuranceSetting setting);
AssuranceSetting defaultAssurance();

// Leaves the result not ok, without program or message.
void resetParseResult(ParseResult& result);

}  // namespace ombrix
