// BinaryBlock: the data part of one IEEE 488.2 definite-length block, for one member
// call. WriteIEEEBlock fills it from an array and writes it with its header (defined
// in output/); ReadIEEEBlock reads it from a response and returns it as an array
// (defined in parsing/), reading its data straight into the result array.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "quillform/holders.h"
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
    // Reads the next block of stream, which then stands just behind its last data
    // byte. The data goes straight into elements, as type's elements in the byte
    // order that bigEndian gives, when type is a block type and the byte count a
    // multiple of its size; otherwise it is only consumed. Message 103 when the
    // response ends before a "#", 104 when it ends inside the length characters,
    // 105 for a header that announces no count or a read that fails inside the data;
    // a read that fails before the data passes on as the read's own failure.
    void read(MessageInputStream& stream, INT type, bool bigEndian);
    // The result of a read: elements, an array of the type's elements with lower
    // bound 0, handed over to result (which holds nothing before). Message 106:
    // E_INVALIDARG for a type that blocks do not hold, 0x80040041 for a byte count
    // that is not a multiple of the element size.
    void toArray(VARIANT* result);

    // The block's data part (writing).
    qf::BlockBytes bytes;
    // Reading: the NumberType asked for, the data part's byte count, and the
    // elements read (none when the type or the count allows no array).
    INT readType = 0;
    std::size_t readCount = 0;
    qf::unique_safearray elements;

  private:
    // The data size of an array too large for the block format. Its bytes are not
    // copied: the block can only be refused.
    std::size_t refusedSize = 0;
};
