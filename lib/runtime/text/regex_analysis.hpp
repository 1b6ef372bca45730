// What a pattern's text tells about its matches without running a matcher:
// plain literals, short lists of fixed-length alternatives, and the literal
// texts that every match must contain. These let the common cases skip
// regexec entirely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// A set of byte values, one bit each.
struct ByteSet {
  uint64_t bits[4] = {0, 0, 0, 0};

  bool has(unsigned char c) const noexcept { return (bits[c >> 6] >> (c & 63)) & 1; }
  void add(unsigned char c) noexcept { bits[c >> 6] |= uint64_t(1) << (c & 63); }
  void addAll(const ByteSet& o) noexcept {
    for (int k = 0; k < 4; ++k) bits[k] |= o.bits[k];
  }
  void complement() noexcept {
    for (uint64_t& w : bits) w = ~w;
  }
  int count() const noexcept;
};

// One fixed-length alternative: the set of bytes allowed at each position.
using FixedAlt = std::vector<ByteSet>;

inline constexpr size_t kMaxFixedAlts = 64;

bool isPureLiteralPattern(std::string_view pattern) noexcept;

// Empty when the pattern is not a list of 1 to 64 non-empty fixed-length
// alternatives made of plain bytes and simple bracket expressions.
std::vector<FixedAlt> computeFixedAlts(std::string_view pattern);

// Reads the bracket expression whose '[' is at pos; on success pos moves past
// its ']' and set holds its bytes (complemented when negated).
bool parseFixedBracket(std::string_view pattern, size_t& pos, ByteSet& set) noexcept;

// One atom of a simple alternative: a byte set and its quantifier.
enum SimpleQuant : uint8_t { sqOne, sqOptional, sqStar, sqPlus };
struct SimpleAtom {
  ByteSet set;
  SimpleQuant quant = sqOne;
};

// A top-level alternative built only of plain bytes and simple bracket
// expressions, each optionally followed by one of `?`, `*` or `+`, with `^`
// allowed only at its start and `$` only at its end.
// As an automaton, state j is "before atom j" and state atoms.size() the
// accepting one; the masks below are derived from the atoms.
struct SimpleAlt {
  std::vector<SimpleAtom> atoms;  // at most kMaxSimpleAtoms
  bool atStart = false;           // ^
  bool atEnd = false;             // $
  uint64_t skipMask = 0;          // atoms that may be left out (? and *)
  uint64_t loopMask = 0;          // atoms that may repeat (* and +)
  uint64_t startMask = 0;         // the states before any byte is read
  uint64_t acceptMask = 0;
  ByteSet first;       // the bytes a match can begin with
  int firstByte = -1;  // the one byte of first when it has one
};

inline constexpr size_t kMaxSimpleAtoms = 63;

// Empty when any alternative is not simple (or is empty).
std::vector<SimpleAlt> computeSimpleAlts(std::string_view pattern);
// The states m with every state reachable from them without reading a byte.
uint64_t closeSimpleStates(const SimpleAlt& a, uint64_t m) noexcept;

// Literals, one per top-level alternative, of which every match contains at
// least one; empty when any alternative lacks a literal of 3 or more bytes.
std::vector<std::string> computeRequiredLiterals(std::string_view pattern);
std::vector<std::string> splitTopLevelAlternatives(std::string_view pattern);
std::string extractAlternativeLiteral(std::string_view alternative);

}  // namespace ombrix
