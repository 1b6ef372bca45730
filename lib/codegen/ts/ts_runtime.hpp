// The TypeScript prelude every emitted module opens with, the host check,
// and the literal and identifier routines of the emitter.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// Exactly "bun", "node", "deno" and "web".
bool isTsTarget(std::string_view host);
// One piece of the prelude by file name (header, values, ...); empty when unknown.
std::string_view tsPreludePiece(std::string_view name);
// The host's I/O shim, "$TARGET" replaced by the host name.
std::string tsHostShim(std::string_view host);
// The whole prelude for a valid host, ending with a newline. withCrypto
// adds the cryptography piece (bun, node and deno), which only programs
// that call the "_crypto_" built-ins need and every other module would
// carry to the type check. withAsyncFns adds the piece for function values
// whose calls wait (async lambdas, and the built-ins that call them).
std::string emitTsRuntimePrelude(std::string_view host, bool withCrypto = false,
                                 bool withAsyncFns = false);
// A double-quoted literal of a byte string: bytes 0x80 and up as \xHH, so
// that each char of the literal is one byte.
std::string tsQuote(std::string_view bytes);
// A TypeScript identifier for a variable name.
std::string tsSafeIdent(std::string_view name);

}  // namespace ombrix
