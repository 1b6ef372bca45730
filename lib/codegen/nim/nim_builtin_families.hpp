// The built-in families past the network one, in the order the chain tries
// them. Each lowers the names it owns and hands any other call, unchanged,
// to the next; the last of them hands on to the big numbers, which end the
// chain.
#pragma once

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// Native OS (working directory, process id, environment, exit, kill, the
// library test `have`), TLS and UDP.
CallText genBuiltinOsTlsUdp(CodegenCtx& ctx, const Node* call, const NodeList& args);
// The file system, process identity, signals and alarms, time, and the
// descriptor writes and terminal test.
CallText genBuiltinFsOsTime(CodegenCtx& ctx, const Node* call, const NodeList& args);
// Native I/O, tasks and channels, coprocess status, the sandbox, and the
// built-ins only the interpreter runs.
CallText genBuiltinIoNative(CodegenCtx& ctx, const Node* call, const NodeList& args);
// Text scans, UTF-8, byte strings, JSON, struct inspection, channel capacity
// and select, and an actor spawned in a hatched child.
CallText genBuiltinStrJsonActor(CodegenCtx& ctx, const Node* call, const NodeList& args);
// Collections and structs: construction, inspection, paths read and written.
CallText genBuiltinCollStruct(CodegenCtx& ctx, const Node* call, const NodeList& args);
// The intent copies, the nested-path tests, deletes and stores, the value
// collections, and the hashes, MACs and signatures of the first crypto group.
CallText genBuiltinIntentOps(CodegenCtx& ctx, const Node* call, const NodeList& args);
// RSA, ECDSA checks, X25519, sealing and key derivation, database
// connections and statements, temporary files and the clock.
CallText genBuiltinCryptoTempfile(CodegenCtx& ctx, const Node* call, const NodeList& args);
// Database status, vectors, decompression and a failed check's report.
CallText genBuiltinDbVecCompress(CodegenCtx& ctx, const Node* call, const NodeList& args);

}  // namespace ombrix
