#include "workspace/wiping_allocator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace quillmark {
namespace {

// Hands out blocks of one arena and never reuses them, so the test can look
// at what a buffer left behind after giving its memory back.
struct ArenaState {
    std::array<std::uint8_t, 4096> memory{};
    std::size_t used = 0;
};

template <typename T> struct ArenaAllocator {
    using value_type = T;
    ArenaState* arena;

    explicit ArenaAllocator(ArenaState* state) : arena(state) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}
    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (arena->used + bytes > arena->memory.size()) {
            throw std::bad_alloc();
        }
        auto* block = reinterpret_cast<T*>(arena->memory.data() + arena->used);
        arena->used += bytes;
        return block;
    }
    void deallocate(T*, std::size_t) noexcept {}
    friend bool operator==(const ArenaAllocator& lhs, const ArenaAllocator& rhs) { return lhs.arena == rhs.arena; }
};

TEST(WipingAllocator, LeavesNoByteBehindAfterGrowingAndAfterDestruction)
{
    ArenaState arena;
    {
        using Allocator = WipingAllocator<std::uint8_t, ArenaAllocator<std::uint8_t>>;
        std::vector<std::uint8_t, Allocator> secret{Allocator(ArenaAllocator<std::uint8_t>(&arena))};
        for (int i = 0; i < 300; ++i) {
            secret.push_back(0xA5); // grows through several blocks
        }
        ASSERT_GT(arena.used, secret.capacity()); // it did outgrow blocks
        const auto* live = reinterpret_cast<const std::uint8_t*>(secret.data());
        const auto liveOffset = static_cast<std::size_t>(live - arena.memory.data());
        // Every outgrown block is already zero; only the live one holds bytes.
        EXPECT_TRUE(std::all_of(arena.memory.begin(), arena.memory.begin() + liveOffset,
                                [](std::uint8_t byte) { return byte == 0; }));
    }
    EXPECT_TRUE(std::all_of(arena.memory.begin(), arena.memory.end(), [](std::uint8_t byte) { return byte == 0; }));
}

} // namespace
} // namespace quillmark
