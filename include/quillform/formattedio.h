// The formatted I/O interface of the class FmtdIOCls and the message resource
// interface that the component talks to. Slot order is the contract.
#pragma once

#include "quillform/oaidl.h"

// Type of a typed read or write: automation VARTYPE codes.
enum NumberType : INT {
    NumberType_I2 = 2,
    NumberType_I4 = 3,
    NumberType_R4 = 4,
    NumberType_R8 = 5,
    NumberType_BSTR = 8,
    NumberType_Any = 12,
    NumberType_UI1 = 17,
};
static_assert(sizeof(NumberType) == 4);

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

// The formatted I/O interface: 19 members after IUnknown's three.
struct FormattedIO : IUnknown {
    // See docs/io.md.
    virtual HRESULT STDMETHODCALLTYPE get_IO(MessageResource** ppIO) = 0;  // 3
    // See docs/io.md.
    virtual HRESULT STDMETHODCALLTYPE putref_IO(MessageResource* pIO) = 0;  // 4
    // See docs/big_endian.md.
    virtual HRESULT STDMETHODCALLTYPE get_BigEndian(VARIANT_BOOL* pVal) = 0;  // 5
    // See docs/big_endian.md.
    virtual HRESULT STDMETHODCALLTYPE put_BigEndian(VARIANT_BOOL newVal) = 0;  // 6
    // See docs/write_string.md.
    virtual HRESULT STDMETHODCALLTYPE WriteString(BSTR data,
                                                  VARIANT_BOOL flushAndEnd) = 0;  // 7
    // See docs/write_number.md.
    virtual HRESULT STDMETHODCALLTYPE WriteNumber(VARIANT data, NumberType type,
                                                  VARIANT_BOOL flushAndEnd) = 0;  // 8
    // See docs/write_list.md.
    virtual HRESULT STDMETHODCALLTYPE WriteList(VARIANT* data, NumberType type, BSTR listSeparator,
                                                VARIANT_BOOL flushAndEnd) = 0;  // 9
    // See docs/write_ieee_block.md.
    virtual HRESULT STDMETHODCALLTYPE WriteIEEEBlock(BSTR command, VARIANT data,
                                                     VARIANT_BOOL flushAndEnd) = 0;  // 10
    // See docs/read_string.md.
    virtual HRESULT STDMETHODCALLTYPE ReadString(BSTR* pbstrResult) = 0;  // 11
    // See docs/read_number.md.
    virtual HRESULT STDMETHODCALLTYPE ReadNumber(NumberType type, VARIANT_BOOL flushToEnd,
                                                 VARIANT* pvResult) = 0;  // 12
    // See docs/read_list.md.
    virtual HRESULT STDMETHODCALLTYPE ReadList(NumberType type, BSTR listSeparator,
                                               VARIANT* pvResult) = 0;  // 13
    // See docs/read_ieee_block.md.
    virtual HRESULT STDMETHODCALLTYPE ReadIEEEBlock(NumberType type, VARIANT_BOOL seekToBlock,
                                                    VARIANT_BOOL flushToEnd,
                                                    VARIANT* pvResult) = 0;  // 14
    // See docs/flush_write.md.
    virtual HRESULT STDMETHODCALLTYPE FlushWrite(VARIANT_BOOL sendEnd) = 0;  // 15
    // See docs/flush_read.md.
    virtual HRESULT STDMETHODCALLTYPE FlushRead() = 0;  // 16
    // See docs/set_buffer_size.md.
    virtual HRESULT STDMETHODCALLTYPE SetBufferSize(LONG mask, LONG size) = 0;  // 17
    // See docs/reserved.md.
    virtual HRESULT STDMETHODCALLTYPE Reserved1(LONG* reserved) = 0;  // 18
    // See docs/reserved.md.
    virtual HRESULT STDMETHODCALLTYPE Reserved2(LONG reserved) = 0;  // 19
    // See docs/reserved.md.
    virtual HRESULT STDMETHODCALLTYPE Reserved3(LONG* reserved) = 0;  // 20
    // See docs/reserved.md.
    virtual HRESULT STDMETHODCALLTYPE Reserved4(LONG reserved) = 0;  // 21
};

// SetBufferSize masks.
#define QF_BUFFER_READ 0x10
#define QF_BUFFER_WRITE 0x20

// {DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}
inline constexpr CLSID CLSID_FmtdIOCls = {
    0xDB8CBF1D, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
// {DB8CBF1A-D6D3-11D4-AA51-00A024EE30BD}
inline constexpr IID IID_FormattedIO = {
    0xDB8CBF1A, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
// {DB8CBF05-D6D3-11D4-AA51-00A024EE30BD}
inline constexpr IID IID_MessageResource = {
    0xDB8CBF05, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
// {DB8CBF00-D6D3-11D4-AA51-00A024EE30BD}, version 3.0
inline constexpr GUID LIBID_InstrumentCom = {
    0xDB8CBF00, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};

// The module's exports.
extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
extern "C" HRESULT DllCanUnloadNow();
