// The typed write members: WriteNumber, WriteList and WriteIEEEBlock. Their
// formatting arrives with the number, list and block writers.
#include "component/formatted_io_object.h"

HRESULT FormattedIOObject::WriteNumber(VARIANT, NumberType, VARIANT_BOOL) {
    return Guarded(ladder::WriteNumber, [&]() -> HRESULT {
        RequireAttached();
        return E_NOTIMPL;
    });
}

HRESULT FormattedIOObject::WriteList(VARIANT*, NumberType, BSTR, VARIANT_BOOL) {
    return Guarded(ladder::WriteList, [&]() -> HRESULT {
        RequireAttached();
        return E_NOTIMPL;
    });
}

HRESULT FormattedIOObject::WriteIEEEBlock(BSTR, VARIANT, VARIANT_BOOL) {
    return Guarded(ladder::WriteIEEEBlock, [&]() -> HRESULT {
        RequireAttached();
        return E_NOTIMPL;
    });
}
