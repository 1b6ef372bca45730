// The byte-string built-ins of the interpreter: `bytes`, `Bytes`, `to_str`,
// `mmap`, `bytes_parse_int` and `bytes_parse_dec1` as one dispatcher family,
// and the byte-search form of `find` for the family that owns `find`.
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// Claims the six byte-string names (true, result filled); declines any other.
bool callBuiltinBytes(Interp& in, Node* call, AwkValue& result);

// `find` whose first argument, already evaluated, is a bytes value: evaluates
// the needle and the optional start (third argument, else 0) and answers the
// offset or -1. False, evaluating nothing, when `first` is not a bytes value.
bool callBytesFind(Interp& in, Node* call, const AwkValue& first, AwkValue& result);

}  // namespace ombrix
