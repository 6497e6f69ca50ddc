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

namespace qf {

namespace {

// The separator characters of a ReadList: those of the argument, up to its
// first NUL, in the ANSI code page; "," and ";" when it has none.
std::string listSeparators(BSTR listSeparator) {
    if (listSeparator && listSeparator[0] != 0) {
        std::optional<std::string> narrow = toNarrow(listSeparator);
        if (narrow && !narrow->empty()) return *narrow;
    }
    return ",;";
}

}  // namespace

HRESULT FormattedIOObject::ReadNumber(NumberType, VARIANT_BOOL flushToEnd, VARIANT* pvResult) {
    return guarded(ladder::readNumber, [&]() -> HRESULT {
        checkOutVariant(pvResult);
        requireAttached();
        const std::optional<double> number = readNumber(*inputStream_, flushToEnd != VARIANT_FALSE);
        if (inputStream_->bad()) raiseStoredError(*inputStream_);
        inputStream_->clear();
        // Nothing read: the stream was not good when the call began.
        if (!number) return E_UNEXPECTED;
        pvResult->vt = VT_R8;
        pvResult->dblVal = *number;
        return S_OK;
    });
}

HRESULT FormattedIOObject::ReadList(NumberType type, BSTR listSeparator, VARIANT* pvResult) {
    return guarded(ladder::readList, [&] {
        checkOutVariant(pvResult);
        requireAttached();
        const NumberTypeParse* row = findNumberTypeParse(type);
        if (!row) raise(msg::badNumberTypeRead);
        FormattedListReader list(listSeparators(listSeparator), *row);
        list.parseList(*inputStream_);
        if (inputStream_->bad()) raiseStoredError(*inputStream_);
        unique_variant array;
        list.toArray(array.get());
        inputStream_->clear();
        *pvResult = array.release();
    });
}

HRESULT FormattedIOObject::ReadIEEEBlock(NumberType type, VARIANT_BOOL, VARIANT_BOOL flushToEnd,
                                         VARIANT* pvResult) {
    return guarded(ladder::readIEEEBlock, [&] {
        checkOutVariant(pvResult);
        requireAttached();
        // The reader always goes to the first "#": seekToBlock changes nothing.
        BinaryBlockReader block(findNumberType(type));
        block.read(*inputStream_, bigEndian_ != VARIANT_FALSE);
        unique_variant array;
        block.toArray(array.get());
        if (flushToEnd && !inputStream_->eof()) inputStream_->discard();
        if (inputStream_->bad()) raiseStoredError(*inputStream_);
        inputStream_->clear();
        *pvResult = array.release();
    });
}

}  // namespace qf
