// The typed read members: ReadNumber, ReadList and ReadIEEEBlock. Their
// parsing arrives with the response scanner and the list and block readers.
#include "component/formatted_io_object.h"
#include "errors/pointer_checks.h"

HRESULT FormattedIOObject::ReadNumber(NumberType, VARIANT_BOOL, VARIANT* pvResult) {
    return Guarded(ladder::ReadNumber, [&]() -> HRESULT {
        CheckOutVariant(pvResult);
        RequireAttached();
        return E_NOTIMPL;
    });
}

HRESULT FormattedIOObject::ReadList(NumberType, BSTR, VARIANT* pvResult) {
    return Guarded(ladder::ReadList, [&]() -> HRESULT {
        CheckOutVariant(pvResult);
        RequireAttached();
        return E_NOTIMPL;
    });
}

HRESULT FormattedIOObject::ReadIEEEBlock(NumberType, VARIANT_BOOL, VARIANT_BOOL,
                                         VARIANT* pvResult) {
    return Guarded(ladder::ReadIEEEBlock, [&]() -> HRESULT {
        CheckOutVariant(pvResult);
        RequireAttached();
        return E_NOTIMPL;
    });
}
