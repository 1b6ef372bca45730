// Environment look-ups from a summary of the names present. A start asks for
// some forty switches (the DORRIK_/OMBRIX_ settings, the hatch roles) that
// are almost never set, and each getenv scanned the whole environment.
#pragma once

#include <cstddef>

namespace ombrix {

// What getenv(name) returns, the same pointer into the same entry. A name
// the summary does not hold is answered absent without a scan; any other is
// looked up in the environment itself. The summary is made at the first
// look-up and made again after the environment array changed (setenv,
// unsetenv, putenv or a new array), so every caller sees what getenv sees.
// The program links every getenv call of its own code to this one.
char* envGet(const char* name);

// The environment array went from `before` to `after` (the program's own
// export of its sources copies the entries and replaces or adds a few): a
// current summary of `before` is carried over with the keys of the entries
// that differ, instead of being made again from all of them at the next
// look-up. Call it after `environ` is `after`.
void envArrayReplaced(char** before, char** after);

// How many times the summary was made (for tests).
size_t envSummaryBuilds();

}  // namespace ombrix
