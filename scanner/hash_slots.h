#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kernwell {

// Positions of keys by the keys' hashes, for the walk's de-duplication, grouping and the breakdowns.
// Hand-written open addressing: a node-based map of 150,000 texts costs an allocation per key and a cache
// miss per node, on a thread that does this alone.
class HashSlots {
  public:
    // Room for this many positions without growing.
    void reserve(std::size_t positions) {
        std::size_t capacity = 16;
        while (capacity < positions * 2) capacity *= 2;
        if (capacity > slots_.size()) rehash(capacity);
    }

    // The position stored under a hash that `same` accepts, or the given position, stored now.
    template <typename Same>
    std::size_t find_or_add(std::uint64_t hash, std::size_t position, const Same& same) {
        if ((used_ + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(16, slots_.size() * 2));
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.position == 0) {
                slot = {hash, position + 1};
                ++used_;
                return position;
            }
            if (slot.hash == hash && same(slot.position - 1)) return slot.position - 1;
        }
    }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t position = 0;  // plus one; 0 marks a free slot
    };

    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        const std::size_t mask = capacity - 1;
        for (const Slot& slot : old) {
            if (slot.position == 0) continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].position != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace kernwell
