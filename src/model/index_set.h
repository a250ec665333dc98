// The two representations of an index set: a bitset over 0 .. bitCount - 1
// and a member list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model.h"

namespace Tavora {

inline std::size_t BitsetWords(std::uint32_t bitCount) { return (static_cast<std::size_t>(bitCount) + 31) / 32; }

// The list becomes the bitset's members in ascending order.
void RebuildMembersFromBits(IndexSet& set);

// The bitset is built from the list, which stays as it is (order and
// duplicates included). Members outside the universe are left out.
void BuildBitsFromMembers(IndexSet& set);

}  // namespace Tavora
