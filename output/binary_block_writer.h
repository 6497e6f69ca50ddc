// BinaryBlockWriter: the data part of one IEEE 488.2 definite-length block that
// WriteIEEEBlock writes, taken from an array and written with its header. It lives
// for one member call.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "quillform/wtypes.h"

namespace qf {

class MessageOutputStream;

// An allocator whose resize leaves new bytes as they come, so that a block about to
// be overwritten in full is not cleared first.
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

using BlockBytes = std::vector<std::byte, DefaultInitAllocator<std::byte>>;

class BinaryBlockWriter {
  public:
    // The data of the numeric array that v holds (by value or by reference): its
    // elements in index order, each with its bytes reversed when bigEndian is true.
    // Every check of the array happens here.
    BinaryBlockWriter(const VARIANT& v, bool bigEndian);
    BinaryBlockWriter(const BinaryBlockWriter&) = delete;
    BinaryBlockWriter& operator=(const BinaryBlockWriter&) = delete;

    // The header «#<digits><length>» and the data bytes, by unformatted writes.
    // Message 101, before anything is written, when the length has more than nine
    // digits.
    void writeTo(MessageOutputStream& stream) const;

  private:
    BlockBytes bytes_;
    // The data size of an array too large for the block format. Its bytes are not
    // copied: the block can only be refused.
    std::size_t refusedSize_ = 0;
};

}  // namespace qf
