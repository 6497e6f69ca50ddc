// BinaryBlockWriter: the data part of one IEEE 488.2 definite-length block that
// WriteIEEEBlock writes, taken from an array and written with its header. It lives
// for one member call.
#pragma once

#include <cstddef>
#include <optional>

#include "errors/safearray_ops.h"
#include "quillform/wtypes.h"
#include "transport/message_stream_buffer.h"

namespace qf {

class MessageOutputStream;

class BinaryBlockWriter final : private RunSource {
  public:
    // The data of the numeric array that v holds (by value or by reference): its
    // elements in index order, each with its bytes reversed when bigEndian is true.
    // Every check of the array happens here. The data is read in place, while
    // writeTo writes it, and the array stays locked until then; a block whose
    // bytes the machine would not give for a copy is refused (std::bad_alloc)
    // before anything is read.
    BinaryBlockWriter(const VARIANT& v, bool bigEndian);
    BinaryBlockWriter(const BinaryBlockWriter&) = delete;
    BinaryBlockWriter& operator=(const BinaryBlockWriter&) = delete;

    // The header «#<digits><length>» and the data bytes, by unformatted writes; the
    // data goes out in the pieces a write of its bytes makes, each filled in from
    // the array as it goes. Message 101, before anything is written, when the length
    // has more than nine digits.
    void writeTo(MessageOutputStream& stream) const;

  private:
    // The data bytes [offset, offset + count), in the block's byte order.
    void fill(char* to, std::size_t offset, std::size_t count) const override;

    std::optional<ArrayElementsAccess> access_;
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t elementSize_ = 0;
    bool reversed_ = false;
    // The data size of an array too large for the block format. Its bytes are not
    // read: the block can only be refused.
    std::size_t refusedSize_ = 0;
};

}  // namespace qf
