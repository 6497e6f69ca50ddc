// Opening from an address: the forms accepted, and the refusals with their
// messages, before any connection is tried.
#include <gtest/gtest.h>

#include "tests/sessions/session_calls.h"

namespace qf::sessions_test {
namespace {

constexpr const char* acceptedForms = "Accepted forms: tcp://HOST[:PORT]";

struct Refusal {
    const char* address;
    const char* options;
    HRESULT hr;
    const char* words;  // part of the error object's description
};

TEST(SessionAddress, RefusedWithTheCauseAndTheAcceptedForms) {
    const Refusal cases[] = {
        {"", nullptr, QF_E_SESSION_BAD_ADDRESS, "none of the known kinds"},
        {"TCPIP0::1.2.3.4::5025::SOCKET", nullptr, QF_E_SESSION_BAD_ADDRESS, acceptedForms},
        {"tcp://", nullptr, QF_E_SESSION_BAD_ADDRESS, "no host is given"},
        {"tcp://host:", nullptr, QF_E_SESSION_BAD_ADDRESS, "from 1 to 65535"},
        {"tcp://host:0", nullptr, QF_E_SESSION_BAD_ADDRESS, "from 1 to 65535"},
        {"tcp://host:65536", nullptr, QF_E_SESSION_BAD_ADDRESS, "from 1 to 65535"},
        {"tcp://host:50x", nullptr, QF_E_SESSION_BAD_ADDRESS, "from 1 to 65535"},
        {"tcp://host/inst0", nullptr, QF_E_SESSION_BAD_ADDRESS, "from 1 to 65535"},
        {"tcp://[::1:5025", nullptr, QF_E_SESSION_BAD_ADDRESS, "no closing ']'"},
        {"serial:", nullptr, QF_E_SESSION_BAD_ADDRESS, "no device is given"},
        {"serial:/dev/ttyS0?baud=9601", nullptr, QF_E_SESSION_BAD_ADDRESS, "\"9601\" of baud"},
        {"serial:/dev/ttyS0?bits=9", nullptr, QF_E_SESSION_BAD_ADDRESS, "of bits"},
        {"serial:/dev/ttyS0?parity=mark", nullptr, QF_E_SESSION_BAD_ADDRESS, "of parity"},
        {"serial:/dev/ttyS0?stop=3", nullptr, QF_E_SESSION_BAD_ADDRESS, "of stop"},
        {"serial:/dev/ttyS0?flow=dtr", nullptr, QF_E_SESSION_BAD_ADDRESS, "of flow"},
        {"serial:/dev/ttyS0?speed=9600", nullptr, QF_E_SESSION_BAD_ADDRESS,
         "unknown setting \"speed\""},
        {"serial:/dev/ttyS0?baud", nullptr, QF_E_SESSION_BAD_ADDRESS, "is not KEY=VALUE"},
        {"sim:extra", nullptr, QF_E_SESSION_BAD_ADDRESS, "nothing after the colon"},
        {"vxi11://", nullptr, QF_E_SESSION_BAD_ADDRESS, "no host is given"},
        {"vxi11://host/", nullptr, QF_E_SESSION_BAD_ADDRESS, "device name must follow"},
        // The written-out address names the device; a bracketed host keeps
        // its brackets wherever the address is written out, so that the
        // written form reads back as the same address. (No VXI-11 server
        // listens on IPv6 here: the simulator's registration is IPv4's.)
        {"vxi11://scope.invalid", nullptr, QF_E_SESSION_NOT_FOUND,
         "vxi11://scope.invalid/inst0: unknown host \"scope.invalid\""},
        {"vxi11://[::1]", nullptr, QF_E_SESSION_NOT_FOUND, "vxi11://[::1]/inst0: "},
        {"vxi11://[a/b?c]/x", nullptr, QF_E_SESSION_NOT_FOUND, "vxi11://[a/b?c]/x: unknown host"},
        {"vxi11://[[]", nullptr, QF_E_SESSION_NOT_FOUND, "vxi11://[[]/inst0: unknown host"},
        {"vxi11://a[]", nullptr, QF_E_SESSION_NOT_FOUND, "vxi11://a[]/inst0: unknown host"},
        {"sim:", "timeout=-1", QF_E_SESSION_BAD_ADDRESS, "\"-1\" of timeout"},
        {"sim:", "timeout=2147483648", QF_E_SESSION_BAD_ADDRESS, "of timeout"},
        {"sim:", "termchar=256", QF_E_SESSION_BAD_ADDRESS, "of termchar"},
        {"sim:", "termchar=0x1G", QF_E_SESSION_BAD_ADDRESS, "of termchar"},
        {"sim:", "termchar=0x", QF_E_SESSION_BAD_ADDRESS, "of termchar"},
        {"sim:", "termchar=0x0A2", QF_E_SESSION_BAD_ADDRESS, "of termchar"},
        // Found by fuzzing: a long run of hex digits overflowed while it was read.
        {"sim:", "termchar=0x0A2BCDEF0123456789ABCDEF", QF_E_SESSION_BAD_ADDRESS, "of termchar"},
        {"sim:", "termchar-enabled=maybe", QF_E_SESSION_BAD_ADDRESS, "of termchar-enabled"},
        {"sim:", "timeout=5;colour=red", QF_E_SESSION_BAD_ADDRESS, "of timeout"},
        {"sim:", "colour=red", QF_E_SESSION_BAD_ADDRESS, "Accepted: timeout=MILLISECONDS"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + (c.options ? c.options : "(no options)"));
        const Opened o = tryOpen(c.address, c.options);
        EXPECT_EQ(o.hr, c.hr);
        EXPECT_FALSE(o.session);
        EXPECT_NE(o.error.find(c.words), std::string::npos) << o.error;
    }
}

TEST(SessionAddress, EveryBadAddressShowsTheAcceptedForms) {
    for (const char* address : {"", "tcp://", "serial:", "gpib0::3", "sim:x"}) {
        const Opened o = tryOpen(address);
        EXPECT_NE(o.error.find(acceptedForms), std::string::npos) << o.error;
        EXPECT_NE(o.error.find("serial:DEVICE[?baud=9600"), std::string::npos) << o.error;
        EXPECT_NE(o.error.find("sim:"), std::string::npos) << o.error;
    }
}

TEST(SessionAddress, NullArgumentsAreRefusedWithoutAnErrorObject) {
    com_ptr<MessageResource> session;
    EXPECT_EQ(QfOpenSession(nullptr, nullptr, session.put()), E_POINTER);
    EXPECT_EQ(QfOpenSession("sim:", nullptr, nullptr), E_POINTER);
}

TEST(SessionAddress, TheCppConvenienceThrowsWithTheErrorObject) {
    try {
        openSession("nowhere");
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), QF_E_SESSION_BAD_ADDRESS);
        com_ptr<IErrorInfo> info = com_ptr<IErrorInfo>::attach(e.ErrorInfo());
        ASSERT_TRUE(info);
        unique_bstr source;
        info->GetSource(source.put());
        EXPECT_EQ(acceptance::Narrow(source.get()), "Quillform.Sessions");
    }
}

}  // namespace
}  // namespace qf::sessions_test
