#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillmark {

// Overwrites memory with zeros in a way the compiler may not drop.
void wipeBytes(void* data, std::size_t size) noexcept;

// Zeroes every block before handing it back, so a buffer of secret bytes
// leaves no copy in freed memory, not even of the blocks it outgrew.
template <typename T, typename Upstream = std::allocator<T>> class WipingAllocator {
public:
    using value_type = T;

    template <typename U> struct rebind {
        using other = WipingAllocator<U, typename std::allocator_traits<Upstream>::template rebind_alloc<U>>;
    };

    WipingAllocator() = default;
    explicit WipingAllocator(const Upstream& upstream) : m_upstream(upstream) {}
    template <typename U, typename OtherUpstream>
    WipingAllocator(const WipingAllocator<U, OtherUpstream>& other) : m_upstream(other.upstream())
    {
    }

    T* allocate(std::size_t count) { return std::allocator_traits<Upstream>::allocate(m_upstream, count); }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        wipeBytes(pointer, count * sizeof(T));
        std::allocator_traits<Upstream>::deallocate(m_upstream, pointer, count);
    }

    const Upstream& upstream() const { return m_upstream; }

    friend bool operator==(const WipingAllocator& lhs, const WipingAllocator& rhs)
    {
        return lhs.m_upstream == rhs.m_upstream;
    }

private:
    Upstream m_upstream;
};

// Passphrase-derived keys and plaintext that must not outlive their use.
using WipingBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

} // namespace quillmark
