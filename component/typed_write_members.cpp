// The typed write members: WriteNumber, WriteList and WriteIEEEBlock. Each checks
// and converts its whole argument first, then formats into the output stream, then
// finishes the write (finishWrite).
#include "component/formatted_io_object.h"
#include "errors/pointer_checks.h"
#include "errors/text_conversions.h"
#include "errors/variant_ops.h"
#include "output/binary_block_writer.h"
#include "output/formatted_list_writer.h"
#include "output/number_type.h"
#include "output/number_writer.h"

namespace qf {

namespace {

// The length of a BSTR argument's text, which ends at its first NUL character; a
// null BSTR is empty.
std::size_t textLength(BSTR s) noexcept {
    std::size_t n = 0;
    if (s)
        while (s[n] != u'\0') ++n;
    return n;
}

}  // namespace

HRESULT FormattedIOObject::WriteNumber(VARIANT data, NumberType type, VARIANT_BOOL flushAndEnd) {
    return guarded(ladder::writeNumber, [&] {
        // The value is converted in place, and the caller's VARIANT is not ours
        // to change.
        unique_variant copy;
        variantCopyNew(&copy, &data);
        requireAttached();
        // The type given selects the text form, except for NumberType_Any, where
        // the value's own type (a by-reference one included) does.
        if (type != NumberType_Any) coerceVariant(&copy, &copy, static_cast<VARTYPE>(type));
        if (copy.vt & VT_ARRAY) raise(msg::notSingleNumber);
        INT selected = type == NumberType_Any ? INT{copy.vt} : INT{type};
        // Text is written as the number it denotes.
        if (selected == VT_BSTR) {
            coerceVariant(&copy, &copy, VT_R8);
            selected = VT_R8;
        }
        // Only the numeric NumberTypes have a number text form (a precision).
        const NumberTypeTraits* row = findNumberType(selected);
        if (!row || row->precision == 0) raise(msg::notNumeric);

        writeNumber(*outputStream_, copy, *row);
        finishWrite(flushAndEnd);
    });
}

HRESULT FormattedIOObject::WriteList(VARIANT* data, NumberType type, BSTR listSeparator,
                                     VARIANT_BOOL flushAndEnd) {
    return guarded(ladder::writeList, [&] {
        checkReadable(data, sizeof(VARIANT));
        requireAttached();
        if (!(data->vt & VT_ARRAY)) raise(msg::notAnArray);
        const NumberTypeTraits* row = findNumberType(type);
        if (!row) raise(msg::badNumberTypeWrite);
        if (textLength(listSeparator) != 1) raise(msg::badSeparator);
        BstrText separatorText(listSeparator);
        const std::string& separator = *separatorText.narrow();

        FormattedListWriter list(*row, separator.empty() ? '\0' : separator.front());
        list.fromArray(*data);
        list.writeTo(*outputStream_);
        finishWrite(flushAndEnd);
    });
}

HRESULT FormattedIOObject::WriteIEEEBlock(BSTR command, VARIANT data, VARIANT_BOOL flushAndEnd) {
    return guarded(ladder::writeIEEEBlock, [&] {
        requireAttached();
        const BinaryBlockWriter block(data, bigEndian_ != VARIANT_FALSE);
        if (command && SysStringLen(command) != 0) {
            BstrText text(command);
            const std::string& bytes = *text.narrow();
            outputStream_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            outputStream_->put(' ');
        }
        block.writeTo(*outputStream_);
        finishWrite(flushAndEnd);
    });
}

}  // namespace qf
