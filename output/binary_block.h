// BinaryBlock: the data part of one IEEE 488.2 definite-length block, for one member
// call. WriteIEEEBlock fills it from an array and writes it with its header (defined
// in output/); ReadIEEEBlock reads it from a response and returns it as an array
// (defined in parsing/).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "quillform/wtypes.h"

class MessageInputStream;
class MessageOutputStream;

namespace qf {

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

}  // namespace qf

class BinaryBlock {
  public:
    // An empty block (the reading side fills it).
    BinaryBlock() = default;
    // The data of the numeric array that v holds (by value or by reference): its
    // elements in index order, each with its bytes reversed when bigEndian is true.
    // Every check of the array happens here.
    BinaryBlock(const VARIANT& v, bool bigEndian);
    BinaryBlock(const BinaryBlock&) = delete;
    BinaryBlock& operator=(const BinaryBlock&) = delete;
    virtual ~BinaryBlock() = default;

    // ---- Writing ------------------------------------------------------------
    // The header «#<digits><length>» and the data bytes, by unformatted writes.
    // Message 101, before anything is written, when the length has more than nine
    // digits.
    void writeTo(MessageOutputStream& stream) const;

    // ---- Reading ------------------------------------------------------------
    // Fills bytes with the data part of the next block in stream.
    void read(MessageInputStream& stream);
    // The result of a read: bytes as an array of type's elements.
    void toArray(VARIANT* result, bool bigEndian, INT type) const;

    // The block's data part.
    qf::BlockBytes bytes;

  private:
    // The data size of an array too large for the block format. Its bytes are not
    // copied: the block can only be refused.
    std::size_t refusedSize = 0;
};
