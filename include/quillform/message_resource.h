// The instrument message resource interface that the component talks to, and
// the read statuses it relies on. Slot order is the contract.
#pragma once

#include "quillform/oaidl.h"

// LastStatus values a reader relies on.
#define QF_STATUS_END 0x00000000               // the response ended with END
#define QF_STATUS_TERMINATION_CHAR 0x00040005  // the response ended on the termination character
#define QF_STATUS_MAX_COUNT_READ 0x00040006    // stopped at the requested count; more follows

// The instrument message resource as the component uses it. Only slots 17, 26,
// 27, 35, 36 and 37 are called; the others belong to the resource's own
// interface and stand here as placeholders so that the used slots keep their
// positions. A resource of our own answers every placeholder with E_NOTIMPL
// (qf::MessageResourceBase in quillform/message_resource_base.h does that).
struct MessageResource : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Placeholder3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder13() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder16() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* pStatus) = 0;  // slot 17
    virtual HRESULT STDMETHODCALLTYPE Placeholder18() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder19() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder20() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder21() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder22() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder23() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder24() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder25() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* pVal) = 0;   // slot 26
    virtual HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL newVal) = 0;  // slot 27
    virtual HRESULT STDMETHODCALLTYPE Placeholder28() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder29() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder30() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder31() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder32() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder33() = 0;
    virtual HRESULT STDMETHODCALLTYPE Placeholder34() = 0;
    // At most count bytes of the pending response; the caller destroys the array.
    virtual HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** pBuffer) = 0;  // slot 35
    // At most count characters; the caller frees the string.
    virtual HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* pBuffer) = 0;  // slot 36
    // Sends count bytes of a one-dimensional VT_UI1 array; the caller destroys it.
    virtual HRESULT STDMETHODCALLTYPE Write(SAFEARRAY** buffer, LONG count,
                                            LONG* pRetCount) = 0;  // slot 37
};

// {DB8CBF05-D6D3-11D4-AA51-00A024EE30BD}
inline constexpr IID IID_MessageResource = {
    0xDB8CBF05, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
