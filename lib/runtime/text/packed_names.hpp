// A constant list of names packed at compile time into one text and an
// offset per name: the table holds no pointers, so it is plain read-only
// data that the loader neither relocates nor copies at start-up.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ombrix {

template <std::size_t N, std::size_t Bytes>
struct PackedNames {
  std::array<char, Bytes> text{};
  std::array<std::uint16_t, N + 1> off{};

  static constexpr std::size_t size() { return N; }
  constexpr std::string_view operator[](std::size_t i) const {
    return std::string_view(text.data() + off[i], off[i + 1] - off[i]);
  }

  // The names in order, as string_views: range-for and the sorted-range
  // algorithms (binary_search, lower_bound) work as over the array of views.
  struct Iter {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    const PackedNames* names = nullptr;
    std::size_t at = 0;
    constexpr std::string_view operator*() const { return (*names)[at]; }
    constexpr std::string_view operator[](difference_type d) const { return (*names)[at + d]; }
    constexpr Iter& operator++() { return ++at, *this; }
    constexpr Iter operator++(int) { return Iter{names, at++}; }
    constexpr Iter& operator--() { return --at, *this; }
    constexpr Iter operator--(int) { return Iter{names, at--}; }
    constexpr Iter& operator+=(difference_type d) { return at += d, *this; }
    constexpr Iter& operator-=(difference_type d) { return at -= d, *this; }
    constexpr Iter operator+(difference_type d) const { return Iter{names, at + d}; }
    friend constexpr Iter operator+(difference_type d, Iter i) { return i + d; }
    constexpr Iter operator-(difference_type d) const { return Iter{names, at - d}; }
    constexpr difference_type operator-(Iter o) const { return difference_type(at - o.at); }
    constexpr bool operator==(const Iter& o) const { return at == o.at; }
    constexpr auto operator<=>(const Iter& o) const { return at <=> o.at; }
  };
  constexpr Iter begin() const { return Iter{this, 0}; }
  constexpr Iter end() const { return Iter{this, N}; }
  // The position of `name`, or size() when absent; the names sorted.
  constexpr std::size_t findSorted(std::string_view name) const {
    std::size_t lo = 0, hi = N;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if ((*this)[mid] < name)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < N && (*this)[lo] == name ? lo : N;
  }
  constexpr bool containsSorted(std::string_view name) const { return findSorted(name) != N; }
  // Any order: a look through every name.
  constexpr bool contains(std::string_view name) const {
    for (std::size_t i = 0; i < N; ++i)
      if ((*this)[i] == name) return true;
    return false;
  }
};

// A short name held in its table row with its length: no pointer for the
// loader to relocate, and compared as a view without a strlen.
template <std::size_t N>
struct InlineName {
  char text[N] = {};
  std::uint8_t len = 0;
  template <std::size_t M>
  constexpr InlineName(const char (&s)[M]) : len(static_cast<std::uint8_t>(M - 1)) {
    static_assert(M - 1 <= N && N < 256, "the name fits its row");
    for (std::size_t i = 0; i + 1 < M; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return std::string_view(text, len); }
};

// Names: a constant array of std::string_view (or C array) with static
// storage; it is read only while compiling, so it is not kept in the binary.
template <const auto& Names>
constexpr auto packNames() {
  constexpr std::size_t n = std::size(Names);
  constexpr std::size_t bytes = [] {
    std::size_t b = 0;
    for (std::string_view w : Names) b += w.size();
    return b;
  }();
  static_assert(bytes < 65536, "packed names are addressed by 16-bit offsets");
  PackedNames<n, (bytes == 0 ? 1 : bytes)> p{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    p.off[i] = static_cast<std::uint16_t>(at);
    for (char c : std::string_view(Names[i])) p.text[at++] = c;
  }
  p.off[n] = static_cast<std::uint16_t>(at);
  return p;
}

}  // namespace ombrix
