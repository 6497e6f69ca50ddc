// The typed write members: WriteNumber, WriteList and WriteIEEEBlock. Each checks
// and converts its whole argument first, then formats into the output stream, then
// finishes the write (FinishWrite).
#include "component/formatted_io_object.h"
#include "errors/pointer_checks.h"
#include "errors/text_conversions.h"
#include "errors/variant_ops.h"
#include "output/binary_block_writer.h"
#include "output/formatted_list_writer.h"
#include "output/number_type.h"
#include "output/number_writer.h"

namespace {

// The length of a BSTR argument's text, which ends at its first NUL character; a
// null BSTR is empty.
std::size_t TextLength(BSTR s) noexcept {
    std::size_t n = 0;
    if (s)
        while (s[n] != u'\0') ++n;
    return n;
}

}  // namespace

HRESULT FormattedIOObject::WriteNumber(VARIANT data, NumberType type, VARIANT_BOOL flushAndEnd) {
    return Guarded(ladder::WriteNumber, [&] {
        // The value is converted in place, and the caller's VARIANT is not ours
        // to change.
        qf::unique_variant copy;
        VariantCopyNew(&copy, &data);
        RequireAttached();
        // The type given selects the text form, except for NumberType_Any, where
        // the value's own type (a by-reference one included) does.
        if (type != NumberType_Any) CoerceVariant(&copy, &copy, static_cast<VARTYPE>(type));
        if (copy.vt & VT_ARRAY) Raise(msg::NotSingleNumber);
        INT selected = type == NumberType_Any ? INT{copy.vt} : INT{type};
        // Text is written as the number it denotes.
        if (selected == VT_BSTR) {
            CoerceVariant(&copy, &copy, VT_R8);
            selected = VT_R8;
        }
        if (!qf::hasNumberText(selected)) Raise(msg::NotNumeric);

        qf::writeNumber(*outputStream, copy);
        FinishWrite(flushAndEnd);
    });
}

HRESULT FormattedIOObject::WriteList(VARIANT* data, NumberType type, BSTR listSeparator,
                                     VARIANT_BOOL flushAndEnd) {
    return Guarded(ladder::WriteList, [&] {
        CheckReadable(data, sizeof(VARIANT));
        RequireAttached();
        if (!(data->vt & VT_ARRAY)) Raise(msg::NotAnArray);
        const qf::NumberTypeTraits* row = qf::findNumberType(type);
        if (!row) Raise(msg::BadNumberTypeWrite);
        if (TextLength(listSeparator) != 1) Raise(msg::BadSeparator);
        BstrText separatorText(listSeparator);
        const std::string& separator = *separatorText.narrow();

        qf::FormattedListWriter list(*row, separator.empty() ? '\0' : separator.front());
        list.fromArray(*data);
        list.writeTo(*outputStream);
        FinishWrite(flushAndEnd);
    });
}

HRESULT FormattedIOObject::WriteIEEEBlock(BSTR command, VARIANT data, VARIANT_BOOL flushAndEnd) {
    return Guarded(ladder::WriteIEEEBlock, [&] {
        RequireAttached();
        const qf::BinaryBlockWriter block(data, bigEndian != VARIANT_FALSE);
        if (command && SysStringLen(command) != 0) {
            BstrText text(command);
            const std::string& bytes = *text.narrow();
            outputStream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            outputStream->put(' ');
        }
        block.writeTo(*outputStream);
        FinishWrite(flushAndEnd);
    });
}
