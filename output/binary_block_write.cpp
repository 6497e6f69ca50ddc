// The writing side of BinaryBlock: the data of an array in the chosen byte order,
// then the block with its definite-length header.
#include "errors/loc_com_error.h"
#include "errors/safearray_ops.h"
#include "output/binary_block.h"
#include "output/block_bytes.h"
#include "output/number_type.h"
#include "transport/message_streams.h"

namespace {

// The array a VARIANT with VT_ARRAY holds, following VT_BYREF. A reference to no
// array pointer counts as no array, which the array calls then refuse.
SAFEARRAY* heldArray(const VARIANT& v) noexcept {
    if (!(v.vt & VT_BYREF)) return v.parray;
    return v.pparray ? *v.pparray : nullptr;
}

}  // namespace

BinaryBlock::BinaryBlock(const VARIANT& v, bool bigEndian) {
    if (!(v.vt & VT_ARRAY)) Raise(msg::BlockArrayType);
    const VARTYPE elementType = v.vt & ~(VT_ARRAY | VT_BYREF);
    SAFEARRAY* const array = heldArray(v);
    // Only the first dimension counts; that many elements are taken from the
    // start of the data, whatever the other dimensions are.
    const ULONG count = ArrayElementCount(array, 1);
    const std::size_t elementSize = qf::blockElementSize(elementType);
    if (elementSize == 0) Raise(msg::BlockArrayType);
    const std::size_t size = std::size_t{count} * elementSize;
    if (size > qf::maxBlockDataBytes) {
        refusedSize = size;
        return;
    }
    if (count == 0) return;
    // The copy stays inside the array: its elements have the size the type
    // says, and its data holds as many as the first dimension counts.
    const ArrayElementsAccess data(array, count, elementSize);
    bytes.resize(size);
    qf::copyBlockElements(bytes.data(), data.get(), count, elementSize, bigEndian);
}

void BinaryBlock::writeTo(MessageOutputStream& stream) const {
    const std::optional<qf::BlockHeader> header =
        qf::makeBlockHeader(refusedSize != 0 ? refusedSize : bytes.size());
    if (!header) Raise(msg::BlockTooLarge);
    const std::string_view text = header->text();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
}
