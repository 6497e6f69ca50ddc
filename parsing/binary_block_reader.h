// BinaryBlockReader: the data part of one IEEE 488.2 definite-length block that
// ReadIEEEBlock reads from a response, straight into the result array. It lives
// for one member call.
#pragma once

#include <cstddef>

#include "output/number_type.h"
#include "quillform/holders.h"

namespace qf {

class MessageInputStream;

class BinaryBlockReader {
  public:
    // A block of type's elements; type is null for a value that is not a
    // NumberType, which toArray refuses once the block has been consumed.
    explicit BinaryBlockReader(const NumberTypeTraits* type) noexcept : type_(type) {}
    BinaryBlockReader(const BinaryBlockReader&) = delete;
    BinaryBlockReader& operator=(const BinaryBlockReader&) = delete;

    // Reads the next block of stream, which then stands just behind its last data
    // byte. The data goes straight into the result array, as type's elements in the
    // byte order that bigEndian gives, when type is a block type and the byte count
    // a multiple of its size; otherwise it is only consumed. Message 103 when the
    // response ends before a "#", 104 when it ends inside the length characters,
    // 105 for a header that announces no count or a read that fails inside the
    // data; a read that fails before the data passes on as the read's own failure.
    void read(MessageInputStream& stream, bool bigEndian);
    // The result of a read: an array of the type's elements with lower bound 0,
    // handed over to result (which holds nothing before). Message 106:
    // E_INVALIDARG for a type that blocks do not hold, 0x80040041 for a byte count
    // that is not a multiple of the element size.
    void toArray(VARIANT* result);

  private:
    const NumberTypeTraits* type_;
    // The data part's byte count.
    std::size_t count_ = 0;
    // The elements read (none when the type or the count allows no array).
    unique_safearray elements_;
};

}  // namespace qf
