/*
 * Converts an index set between bitset and member list, rebuilding one from the other.
 */
#include "model/index_set.h"

#include <bit>

namespace Tavora {

void RebuildMembersFromBits(IndexSet& set) {
    set.members.clear();
    for (std::size_t w = 0; w < set.bits.size(); ++w) {
        // Each round clears the lowest set bit: 0b1010 in word 1 gives 33, then 35.
        for (std::uint32_t word = set.bits[w]; word != 0; word &= word - 1) {
            const auto bit = static_cast<std::uint32_t>(std::countr_zero(word));
            const auto member = static_cast<std::uint32_t>(32 * w) + bit;
            // Bits at or past bitCount are dropped.
            if (member < set.bitCount) set.members.push_back(member);
        }
    }
}

void BuildBitsFromMembers(IndexSet& set) {
    set.bits.assign(BitsetWords(set.bitCount), 0u);
    for (std::uint32_t member : set.members)
        if (member < set.bitCount) set.bits[member / 32] |= 1u << (member % 32);
}

}  // namespace Tavora
