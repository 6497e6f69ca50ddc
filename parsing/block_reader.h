// The reading side of an IEEE 488.2 definite-length block, for one
// ReadIEEEBlock call (output/block_bytes.h draws the format):
//
//   junk # 3 012 <12 data bytes> rest
//          | |   |
//          | |   count: leading blanks and a "+" allowed, what follows the
//          | |   digits ignored («012», « 12», «+12», «12a» all announce 12)
//          | number of length characters, "1" to "9"
//          the first "#" of the response
//
// The header is taken character by character straight from the stream's
// buffer; the data in runs of whatever the buffer holds, each run copied once,
// into the result array when the NumberType and the count allow one, else
// dropped. The declared count decides where the block ends: the end of a
// response (END, a termination character) inside the data ends nothing, the
// buffer reads on from the resource. Memory grows with the data received: the
// array is reserved for the declared count up front, and its pages are only
// committed as the data fills them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "errors/safearray_ops.h"
#include "output/number_type.h"
#include "quillform/holders.h"
#include "transport/message_streams.h"

namespace qf {

// The byte count that the length characters of a header announce, or nothing:
// no digits, or a minus sign (which would announce a huge count).
std::optional<std::uint32_t> blockLength(std::string_view text);

class BlockReader {
  public:
    // type: the NumberType of the elements (any value; it is refused only by
    // toArray); bigEndian: the block holds its elements most significant byte
    // first.
    BlockReader(INT type, bool bigEndian);
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Reads the next block of stream, which then stands just behind its last
    // data byte. Message 103 when the response ends before a "#", 104 when it
    // ends inside the length characters, 105 for a header that announces no
    // count or a read that fails inside the data; a read that fails before
    // the data passes on as the read's own failure.
    void read(MessageInputStream& stream);

    // The block as an array of the type's elements, lower bound 0, handed over
    // to result (which holds nothing before). Message 106: E_INVALIDARG for a
    // type that blocks do not hold, 0x80040041 for a byte count that is not a
    // multiple of the element size.
    void toArray(VARIANT* result);

  private:
    std::size_t readHeader(std::streambuf& in);
    void readData(std::streambuf& in, std::size_t count);

    const NumberTypeTraits* row_;
    std::size_t elementSize_;
    bool bigEndian_;
    std::size_t count_ = 0;
    unique_safearray array_;
    // The array's data while the block is read into it.
    std::optional<ArrayDataAccess> access_;
};

}  // namespace qf
