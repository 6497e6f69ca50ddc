// BinaryBlockWriter: the data of an array in the chosen byte order, then the
// block with its definite-length header.
#include "output/binary_block_writer.h"

#include "errors/loc_com_error.h"
#include "errors/safearray_ops.h"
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
    // The copy stays inside the array: its elements have the size the type
    // says, and its data holds as many as the first dimension counts.
    const ArrayElementsAccess data(array, count, elementSize);
    bytes_.resize(size);
    copyBlockElements(bytes_.data(), data.get(), count, elementSize, bigEndian);
}

void BinaryBlockWriter::writeTo(MessageOutputStream& stream) const {
    const std::optional<BlockHeader> header =
        makeBlockHeader(refusedSize_ != 0 ? refusedSize_ : bytes_.size());
    if (!header) raise(msg::blockTooLarge);
    const std::string_view text = header->text();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.write(reinterpret_cast<const char*>(bytes_.data()),
                 static_cast<std::streamsize>(bytes_.size()));
}

}  // namespace qf
