// BinaryBlockWriter: the data of an array in the chosen byte order, then the
// block with its definite-length header.
#include "output/binary_block_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "errors/loc_com_error.h"
#include "output/block_bytes.h"
#include "output/number_type.h"
#include "transport/message_streams.h"

namespace qf {

BinaryBlockWriter::BinaryBlockWriter(const VARIANT& v, bool bigEndian) {
    if (!(v.vt & VT_ARRAY)) raise(msg::blockArrayType);
    const VARTYPE elementType = v.vt & ~(VT_ARRAY | VT_BYREF);
    SAFEARRAY* const array = heldArray(v);
    // Only the first dimension counts; that many elements are taken from the
    // start of the data, whatever the other dimensions are.
    const ULONG count = arrayElementCount(array, 1);
    const std::size_t elementSize = blockElementSize(elementType);
    if (elementSize == 0) raise(msg::blockArrayType);
    const std::size_t size = std::size_t{count} * elementSize;
    if (size > maxBlockDataBytes) {
        refusedSize_ = size;
        return;
    }
    if (count == 0) return;
    // The reads stay inside the array: its elements have the size the type
    // says, and its data holds as many as the first dimension counts.
    access_.emplace(array, count, elementSize);
    // The data is no longer copied, but whether a copy of it could be had
    // still decides, before anything is read: a block that claims more bytes
    // than the machine will give (such as a descriptor that lies about its
    // data) is refused as it always was. Nothing is touched, so for a large
    // block this costs a mapping and its release.
    void* volatile copy = ::operator new(size);
    ::operator delete(copy);
    data_ = access_->get();
    size_ = size;
    elementSize_ = elementSize;
    reversed_ = bigEndian && elementSize > 1;
}

void BinaryBlockWriter::fill(char* to, std::size_t offset, std::size_t count) const {
    auto* out = reinterpret_cast<std::byte*>(to);
    if (!reversed_) {
        std::memcpy(out, data_ + offset, count);
        return;
    }
    // A piece may begin or end inside an element: that element is reversed
    // aside and its part copied.
    std::byte element[8];
    const std::size_t into = offset % elementSize_;
    if (into != 0) {
        copyBlockElements(element, data_ + offset - into, 1, elementSize_, true);
        const std::size_t k = std::min(elementSize_ - into, count);
        std::memcpy(out, element + into, k);
        out += k;
        offset += k;
        count -= k;
    }
    const std::size_t whole = count / elementSize_;
    copyBlockElements(out, data_ + offset, whole, elementSize_, true);
    out += whole * elementSize_;
    offset += whole * elementSize_;
    count -= whole * elementSize_;
    if (count != 0) {
        copyBlockElements(element, data_ + offset, 1, elementSize_, true);
        std::memcpy(out, element, count);
    }
}

void BinaryBlockWriter::writeTo(MessageOutputStream& stream) const {
    const std::optional<BlockHeader> header =
        makeBlockHeader(refusedSize_ != 0 ? refusedSize_ : size_);
    if (!header) raise(msg::blockTooLarge);
    const std::string_view text = header->text();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.writeRun(*this, static_cast<std::streamsize>(size_));
}

}  // namespace qf
