// The keyword index of a highlighter, made by the compiler: the keywords sorted by a key (a
// word's hash and length), with the first entry of every key, so that an identifier meets only
// the words of its own key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::editor {

// The entries of key k are Entries[First[k]] up to Entries[First[k + 1]], in table order.
template <typename Entry, int Keys, int Count>
struct TKeywordIndex {
  static_assert(Count < 256, "the index counts its entries in bytes");
  std::array<std::uint8_t, Keys + 1> First{};
  std::array<Entry, Count> Entries{};
};

// keyOf(i): the key of keyword i, below Keys; fill(entry, i): writes keyword i's entry.
template <typename Entry, int Keys, int Count, typename KeyOf, typename Fill>
constexpr TKeywordIndex<Entry, Keys, Count> MakeKeywordIndex(KeyOf keyOf, Fill fill) {
  TKeywordIndex<Entry, Keys, Count> x;
  std::array<int, Keys + 1> count{};
  for (int i = 0; i < Count; ++i) ++count[std::size_t(keyOf(i)) + 1];
  for (int k = 0; k < Keys; ++k) count[std::size_t(k) + 1] += count[std::size_t(k)];
  for (int k = 0; k <= Keys; ++k) x.First[std::size_t(k)] = std::uint8_t(count[std::size_t(k)]);
  for (int i = 0; i < Count; ++i) fill(x.Entries[std::size_t(count[std::size_t(keyOf(i))]++)], i);
  return x;
}

}  // namespace kv::editor
