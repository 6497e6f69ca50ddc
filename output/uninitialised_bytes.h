// Bytes that are about to be overwritten in full, so that making room for them
// does not clear them first.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qf {

// An allocator whose resize leaves new elements as they come.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using UninitialisedBytes = std::vector<std::byte, DefaultInitAllocator<std::byte>>;

}  // namespace qf
