// Calls on a session as the component makes them, with their results kept
// for checking: one read with its status, one write, the thread's error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "quillform/sessions.h"
#include "tests/acceptance/client.h"

namespace qf::sessions_test {

using acceptance::TakeThreadError;

struct Opened {
    HRESULT hr = E_FAIL;
    com_ptr<MessageResource> session;
    std::string error;  // the description of the error object of a failure
};
inline Opened tryOpen(const std::string& address, const char* options = nullptr) {
    Opened o;
    TakeThreadError();
    o.hr = QfOpenSession(address.c_str(), options, o.session.put());
    if (FAILED(o.hr)) o.error = TakeThreadError().description;
    return o;
}

struct ReadResult {
    HRESULT hr = E_FAIL;
    std::string bytes;
    LONG status = -1;
    std::string error;
    bool operator==(const ReadResult&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ReadResult& r) {
    return os << "{hr " << std::hex << r.hr << std::dec << ", \"" << r.bytes << "\", status "
              << std::hex << r.status << std::dec << ", \"" << r.error << "\"}";
}
// One Read of count, then LastStatus, as the component's refill makes them.
inline ReadResult readOnce(MessageResource* session, LONG count) {
    ReadResult r;
    unique_safearray array;
    r.hr = session->Read(count, array.put());
    if (FAILED(r.hr)) {
        r.error = TakeThreadError().description;
        return r;
    }
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array.get(), 1, &lower);
    SafeArrayGetUBound(array.get(), 1, &upper);
    r.bytes.assign(static_cast<const char*>(array.get()->pvData),
                   static_cast<std::size_t>(upper - lower + 1));
    EXPECT_EQ(session->get_LastStatus(&r.status), S_OK);
    return r;
}
inline ReadResult ok(std::string bytes, LONG status) {
    return {S_OK, std::move(bytes), status, ""};
}

// One Write of all the bytes; the error's description on failure.
inline HRESULT writeBytes(MessageResource* session, const std::string& bytes,
                          std::string* error = nullptr) {
    unique_safearray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
    if (!bytes.empty()) std::memcpy(array.get()->pvData, bytes.data(), bytes.size());
    SAFEARRAY* raw = array.get();
    LONG written = -1;
    const HRESULT hr = session->Write(&raw, static_cast<LONG>(bytes.size()), &written);
    if (FAILED(hr) && error) *error = TakeThreadError().description;
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(written, static_cast<LONG>(bytes.size()));
    }
    return hr;
}

// A query through a session: the line it answers (one read of up to 1 MiB),
// or the error's description.
inline std::string query(MessageResource* session, const std::string& text) {
    std::string error;
    if (FAILED(writeBytes(session, text + "\n", &error))) return error;
    const ReadResult r = readOnce(session, 1 << 20);
    return FAILED(r.hr) ? r.error : r.bytes;
}

// Two sessions on one server, each with an instrument of its own: a setting
// and an error on one are not seen on the other.
inline void expectInstrumentsOfTheirOwn(MessageResource* a, MessageResource* b) {
    EXPECT_EQ(query(a, "WAV:POIN 7;POIN?"), "7\n");
    EXPECT_EQ(query(b, "WAV:POIN?"), "1000\n");
    EXPECT_EQ(writeBytes(b, "BAD\n"), S_OK);
    EXPECT_EQ(query(b, "SYST:ERR?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(query(a, "SYST:ERR?"), "0,\"No error\"\n");
}

inline com_ptr<SessionControl> sessionControl(const com_ptr<MessageResource>& session) {
    com_ptr<SessionControl> control = controlOf(session);
    EXPECT_TRUE(control);
    return control;
}

}  // namespace qf::sessions_test
