// The redirections of a compiled program (`>`, `>>`, `|`): one table of
// files and one of commands for the whole process, under one lock, so every
// thread writing to a name shares its one stream and `>` truncates once.
#pragma once

#include <string_view>

#include "runtime/abi/core/abi_state.hpp"

namespace ombrix {

// Writes text unchanged to the stream of target (kind 1 `>`, 2 `>>`, 3 `|`);
// other kinds write nothing; a tail (ORS) is written with the text as one
// record. A stream that cannot be opened raises the "can't redirect to" /
// "can't open pipe to" failure.
void abiRedirWrite(std::string_view target, int kind, std::string_view text,
                   std::string_view tail = {});
// close(name): this thread's input streams first, then the shared outputs.
int abiCloseByName(AbiState& s, std::string_view name);
// fflush and system with every redirection flushed first, whichever thread
// opened it.
void abiFflush(std::string_view name);
int abiSystem(std::string_view cmd);
// Closes every redirection and empties the tables, rethrowing the first
// failure; the quiet form is for the exit routine.
void abiCloseRedirections();
void abiCloseRedirectionsQuietly() noexcept;
// A fresh run: the tables emptied (their streams flushed and released).
void abiDropRedirections() noexcept;

}  // namespace ombrix
