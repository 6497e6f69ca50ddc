// Message resources for real instruments and for the simulated one, opened
// from an address. A session is a COM object answering MessageResource (the
// interface the formatted I/O object calls) and SessionControl (below), so it
// can be attached to the component's IO property as it is.
//
// Addresses:
//   tcp://HOST[:PORT]      a raw socket (port 5025 when none is given); HOST is
//                          a name, an IPv4 address or an IPv6 address in [ ].
//   serial:DEVICE[?baud=9600&bits=8&parity=none&stop=1&flow=none]
//                          a serial line; parity none|odd|even, stop 1|2,
//                          flow none|rtscts|xonxoff; omitted settings take
//                          the values shown.
//   sim:                   the simulated instrument, in this process.
//   vxi11://HOST[/DEVICE]  a VXI-11 instrument (device inst0 when none is
//                          given), found through HOST's portmapper.
//
// Options: NULL or text of KEY=VALUE pairs joined by '&', for example
// "timeout=500&termchar=13":
//   timeout           I/O time limit in milliseconds, 0 to 2147483647 (2000)
//   termchar          termination character, 0 to 255, decimal or 0xHH (10)
//   termchar-enabled  reads end on the termination character: 1|0|yes|no|true|false
//                     (1; 0 for vxi11://, whose END ends every response)
//   send-end          writes end with END: same values (1)
//
// On the byte-stream sessions (tcp, serial, sim) reads end on the termination
// character (status QF_STATUS_TERMINATION_CHAR) or at the count asked
// (QF_STATUS_MAX_COUNT_READ); they have no END indication of their own. A
// write with END on ends with the termination character: it is appended
// unless the bytes already end with it. Over VXI-11 a read that hands out the
// last byte of the instrument's response reports QF_STATUS_END (also when
// that byte is the termination character), one that ends on the termination
// character inside it QF_STATUS_TERMINATION_CHAR, any other
// QF_STATUS_MAX_COUNT_READ; a write with END on sets the protocol's END flag
// on its last piece and appends nothing.
//
// Failures return one of the HRESULTs below and leave an error object for the
// calling thread whose description names the address and the cause.
#pragma once

#include <string>

#include "quillform/comdef.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"

#if defined(QF_BUILDING_SESSIONS)
#define QF_SESSIONS_API extern "C" __attribute__((visibility("default")))
#define QF_SESSIONS_CLASS __attribute__((visibility("default")))
#else
#define QF_SESSIONS_API extern "C"
#define QF_SESSIONS_CLASS
#endif

// The failures of a session, as instrument resources number them.
#define QF_E_SESSION_TIMEOUT _HRESULT_TYPEDEF_(0xBFFF0015)  // no reply in time
#define QF_E_SESSION_NOT_FOUND \
    _HRESULT_TYPEDEF_(0xBFFF0011)  // unknown host, no such device, refused
#define QF_E_SESSION_BAD_ADDRESS \
    _HRESULT_TYPEDEF_(0xBFFF0012)                      // the address or options cannot be parsed
#define QF_E_SESSION_IO _HRESULT_TYPEDEF_(0xBFFF003E)  // an I/O or protocol failure
#define QF_E_SESSION_NOT_SUPPORTED _HRESULT_TYPEDEF_(0xBFFF0067)  // returned by no session now
#define QF_E_SESSION_CLOSED _HRESULT_TYPEDEF_(0xBFFF00A6)         // the peer closed the connection

// What a session offers beyond the six operations the component calls.
struct SessionControl : IUnknown {
    // The address the session was opened with, in its canonical form.
    virtual HRESULT STDMETHODCALLTYPE get_Address(BSTR* pAddress) = 0;               // 3
    virtual HRESULT STDMETHODCALLTYPE get_Timeout(LONG* pMilliseconds) = 0;          // 4
    virtual HRESULT STDMETHODCALLTYPE put_Timeout(LONG milliseconds) = 0;            // 5
    virtual HRESULT STDMETHODCALLTYPE get_TermChar(BYTE* pChar) = 0;                 // 6
    virtual HRESULT STDMETHODCALLTYPE put_TermChar(BYTE value) = 0;                  // 7
    virtual HRESULT STDMETHODCALLTYPE get_TermCharEnabled(VARIANT_BOOL* pVal) = 0;   // 8
    virtual HRESULT STDMETHODCALLTYPE put_TermCharEnabled(VARIANT_BOOL newVal) = 0;  // 9
    // Drops unread input, buffered or waiting on the line, and clears the
    // device where the kind of session can (the simulated instrument; over
    // VXI-11, device_clear).
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;  // 10
    // The status byte: asked with *STB? on byte-stream sessions, device_readstb over VXI-11.
    virtual HRESULT STDMETHODCALLTYPE ReadStatusByte(SHORT* pStatus) = 0;  // 11
    // A device trigger: *TRG on byte-stream sessions, device_trigger over VXI-11.
    virtual HRESULT STDMETHODCALLTYPE Trigger() = 0;  // 12
};

// {E240E69C-E7DF-4FB3-96CF-02C66E2D784D}
inline constexpr IID IID_SessionControl = {
    0xE240E69C, 0xE7DF, 0x4FB3, {0x96, 0xCF, 0x02, 0xC6, 0x6E, 0x2D, 0x78, 0x4D}};

// Opens a session on `address` (UTF-8) with `options` (NULL for the defaults).
// On success *resource holds the caller's reference; on failure it is null,
// the HRESULT says why and the thread's error object tells it in words.
QF_SESSIONS_API HRESULT QfOpenSession(const char* address, const char* options,
                                      MessageResource** resource);

namespace qf {

// QfOpenSession for C++: the session, or a _com_error carrying the error object.
inline com_ptr<MessageResource> openSession(const std::string& address,
                                            const std::string& options = {}) {
    com_ptr<MessageResource> session;
    const HRESULT hr = QfOpenSession(address.c_str(), options.c_str(), session.put());
    if (FAILED(hr)) {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
        throw _com_error(hr, info);
    }
    return session;
}

// The SessionControl interface of a session, or null.
inline com_ptr<SessionControl> controlOf(const com_ptr<MessageResource>& session) {
    com_ptr<SessionControl> control;
    session.query(IID_SessionControl, control);
    return control;
}

}  // namespace qf
