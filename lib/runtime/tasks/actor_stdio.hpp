// Actor messaging on standard input and output: JSON lines, or CBOR frames
// (a 4-byte big-endian length and the payload, handed to the program as
// lowercase hex text) on the raw descriptors 0 and 1.
#pragma once

#include <string>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

void dkActorEnable(bool jsonMode);
bool dkActorStdio() noexcept;
bool dkActorJson() noexcept;
AwkValue dkActorReceive();
AwkValue dkActorReply(const AwkValue& v);
std::string hexToBytes(std::string_view hex);

}  // namespace ombrix
