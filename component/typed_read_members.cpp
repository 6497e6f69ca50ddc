// The typed read members: ReadNumber, ReadList and ReadIEEEBlock. Each builds
// its result aside and hands it to the caller only once the stream has been
// checked, so that a failing call leaves the out VARIANT empty.
#include <optional>
#include <string>

#include "component/formatted_io_object.h"
#include "errors/pointer_checks.h"
#include "errors/text_conversions.h"
#include "parsing/binary_block_reader.h"
#include "parsing/formatted_list_reader.h"
#include "parsing/number_reader.h"

namespace {

// The separator characters of a ReadList: those of the argument, up to its
// first NUL, in the ANSI code page; "," and ";" when it has none.
std::string ListSeparators(BSTR listSeparator) {
    if (listSeparator && listSeparator[0] != 0) {
        std::optional<std::string> narrow = ToNarrow(listSeparator);
        if (narrow && !narrow->empty()) return *narrow;
    }
    return ",;";
}

}  // namespace

HRESULT FormattedIOObject::ReadNumber(NumberType, VARIANT_BOOL flushToEnd, VARIANT* pvResult) {
    return Guarded(ladder::ReadNumber, [&]() -> HRESULT {
        CheckOutVariant(pvResult);
        RequireAttached();
        const std::optional<double> number =
            qf::readNumber(*inputStream, flushToEnd != VARIANT_FALSE);
        if (inputStream->bad()) RaiseStoredError(*inputStream);
        inputStream->clear();
        // Nothing read: the stream was not good when the call began.
        if (!number) return E_UNEXPECTED;
        pvResult->vt = VT_R8;
        pvResult->dblVal = *number;
        return S_OK;
    });
}

HRESULT FormattedIOObject::ReadList(NumberType type, BSTR listSeparator, VARIANT* pvResult) {
    return Guarded(ladder::ReadList, [&] {
        CheckOutVariant(pvResult);
        RequireAttached();
        const qf::NumberTypeParse* row = qf::findNumberTypeParse(type);
        if (!row) Raise(msg::BadNumberTypeRead);
        qf::FormattedListReader list(ListSeparators(listSeparator), *row);
        list.parseList(*inputStream);
        if (inputStream->bad()) RaiseStoredError(*inputStream);
        qf::unique_variant array;
        list.toArray(array.get());
        inputStream->clear();
        *pvResult = array.release();
    });
}

HRESULT FormattedIOObject::ReadIEEEBlock(NumberType type, VARIANT_BOOL, VARIANT_BOOL flushToEnd,
                                         VARIANT* pvResult) {
    return Guarded(ladder::ReadIEEEBlock, [&] {
        CheckOutVariant(pvResult);
        RequireAttached();
        // The reader always goes to the first "#": seekToBlock changes nothing.
        qf::BinaryBlockReader block(qf::findNumberType(type));
        block.read(*inputStream, bigEndian != VARIANT_FALSE);
        qf::unique_variant array;
        block.toArray(array.get());
        if (flushToEnd && !inputStream->eof()) inputStream->Discard();
        if (inputStream->bad()) RaiseStoredError(*inputStream);
        inputStream->clear();
        *pvResult = array.release();
    });
}
