// The formatted I/O interface of the class FmtdIOCls. Slot order is the
// contract. The message resource it talks to is declared in
// quillform/message_resource.h, which this header includes.
#pragma once

#include "quillform/message_resource.h"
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
// {DB8CBF00-D6D3-11D4-AA51-00A024EE30BD}, version 3.0
inline constexpr GUID LIBID_InstrumentCom = {
    0xDB8CBF00, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};

// The module's exports (on Windows the platform's headers declare them).
#if !defined(_WIN32)
extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
extern "C" HRESULT DllCanUnloadNow();
#endif
