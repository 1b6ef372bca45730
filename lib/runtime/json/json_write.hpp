// The general JSON writer: any value as compact JSON text, never failing.
// Its escaping, its number test, the shortest round-trip number layout and
// the learned output size are shared by the reader, the native printer and
// the channel codec.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct DorrikinCollection;
struct CollectionVal;

// Learned starting capacity of the next JSON output buffer (per thread;
// constant-initialised, so readers need no thread-local init call).
extern thread_local constinit int64_t jsonOutHint;
constexpr int64_t kJsonOutHintMax = 33554432;  // 32 MiB
// The hint after writing L bytes: L + L/8, at most 32 MiB.
void learnJsonOutHint(size_t len) noexcept;

AwkValue awkJsonStringify(const AwkValue& v);

void stringifyValueInto(std::string& out, const AwkValue& v);
void stringifyStructInto(std::string& out, const AwkValue& v);
void stringifyCollInto(std::string& out, DorrikinCollection* coll);
void stringifyValInto(std::string& out, const CollectionVal& cv);
void stringifyScalarInto(std::string& out, const AwkValue& v);
void jsonEscapeInto(std::string& out, std::string_view s);

// A collection as a JSON array (List, Set, Queue, Deque, in order) or object
// (Dict, in insertion order), each element written by `elem`: the general
// writer, the native printer and the channel codec differ only there.
using JsonElemWriter = void (*)(std::string& out, const CollectionVal& cv);
void writeCollectionJsonInto(std::string& out, DorrikinCollection* c, JsonElemWriter elem);

// The byte that one of the letter escapes \b \f \n \r \t stands for, -1 for
// any other letter: both readers decode these alike.
inline int jsonLetterEscape(char e) noexcept {
  switch (e) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return -1;
  }
}
bool isJsonNumber(std::string_view s) noexcept;

// A finite double with the shortest digits that read back to it, laid out
// as C's %g with the precision set to the digit count ("0.1", "1e+16",
// "1e-05", "0.30000000000000004"). Integral values up to 2^53 - 1 are plain
// integers, -0 included ("-0").
void appendShortestNum(std::string& out, double x);

}  // namespace ombrix
