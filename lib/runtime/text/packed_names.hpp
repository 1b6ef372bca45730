// A constant list of names packed at compile time into one text and an
// offset per name: the table holds no pointers, so it is plain read-only
// data that the loader neither relocates nor copies at start-up.
#pragma once

#include <array>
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
