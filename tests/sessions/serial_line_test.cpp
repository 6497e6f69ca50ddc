// The serial session over a pseudo-terminal pair: the line is set up as the
// address says, bytes go both ways with the termination character rules, and
// a line whose other end goes away is reported as closed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/sessions/session_calls.h"
#include "tests/sessions/simulator_process.h"

namespace qf::sessions_test {
namespace {

class SerialLine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios raw{};
        ::tcgetattr(master, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(master, TCSANOW, &raw);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    std::string address(const std::string& settings = "") const {
        return std::string("serial:") + name + settings;
    }
    // What the instrument's end of the line has received within `ms`.
    std::string received(std::size_t n, int ms = 1000) const {
        std::string got;
        while (got.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) break;
            char buffer[256];
            const ssize_t k = ::read(master, buffer, sizeof buffer);
            if (k <= 0) break;
            got.append(buffer, static_cast<std::size_t>(k));
        }
        return got;
    }
    void sendFromInstrument(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master = -1, slave = -1;
    char name[128] = {};
};

TEST_F(SerialLine, TheLineIsSetUpAsTheAddressSays) {
    const Opened o = tryOpen(address("?baud=19200&bits=7&parity=even&stop=2&flow=rtscts"));
    ASSERT_EQ(o.hr, S_OK) << o.error;
    termios line{};
    ASSERT_EQ(::tcgetattr(slave, &line), 0);
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B19200));
    // Linux's pseudo-terminals keep 8 bits without parity whatever is asked,
    // so the character size and parity cannot be seen from here.
    EXPECT_TRUE(line.c_cflag & CSTOPB);
    EXPECT_TRUE(line.c_cflag & CRTSCTS);
    EXPECT_FALSE(line.c_lflag & ECHO);
    unique_bstr shown;
    EXPECT_EQ(sessionControl(o.session)->get_Address(shown.put()), S_OK);
    EXPECT_EQ(acceptance::Narrow(shown.get()),
              address("?baud=19200&bits=7&parity=even&stop=2&flow=rtscts"));
}

TEST_F(SerialLine, DefaultsAreWrittenOutInTheAddress) {
    const Opened o = tryOpen(address());
    ASSERT_EQ(o.hr, S_OK) << o.error;
    unique_bstr shown;
    EXPECT_EQ(sessionControl(o.session)->get_Address(shown.put()), S_OK);
    EXPECT_EQ(acceptance::Narrow(shown.get()),
              address("?baud=9600&bits=8&parity=none&stop=1&flow=none"));
}

TEST_F(SerialLine, WritesEndWithTheTerminationCharacterAndReadsEndOnIt) {
    const Opened o = tryOpen(address(), "termchar=13");
    ASSERT_EQ(o.hr, S_OK) << o.error;
    EXPECT_EQ(writeBytes(o.session.get(), "VOLT 1.5"), S_OK);
    EXPECT_EQ(received(9), "VOLT 1.5\r");
    ASSERT_EQ(o.session->put_SendEndEnabled(VARIANT_FALSE), S_OK);
    EXPECT_EQ(writeBytes(o.session.get(), "VOLT?"), S_OK);
    EXPECT_EQ(received(5), "VOLT?");

    sendFromInstrument("+1.5E+00\r\n1\r");
    EXPECT_EQ(readOnce(o.session.get(), 100), ok("+1.5E+00\r", QF_STATUS_TERMINATION_CHAR));
    EXPECT_EQ(readOnce(o.session.get(), 1), ok("\n", QF_STATUS_MAX_COUNT_READ));
    EXPECT_EQ(readOnce(o.session.get(), 2), ok("1\r", QF_STATUS_TERMINATION_CHAR));
}

TEST_F(SerialLine, SilenceTimesOutAndAHungUpLineIsClosed) {
    const Opened o = tryOpen(address(), "timeout=100");
    ASSERT_EQ(o.hr, S_OK) << o.error;
    ReadResult r = readOnce(o.session.get(), 10);
    EXPECT_EQ(r.hr, QF_E_SESSION_TIMEOUT);
    EXPECT_EQ(r.error, address("?baud=9600&bits=8&parity=none&stop=1&flow=none") +
                           ": timed out after 100 ms waiting for a reply");
    ::close(master);
    master = -1;
    r = readOnce(o.session.get(), 10);
    EXPECT_EQ(r.hr, QF_E_SESSION_CLOSED) << r.error;
}

TEST(SerialDevice, AMissingDeviceOrAFileThatIsNoLineIsRefused) {
    Opened o = tryOpen("serial:/dev/no-such-line");
    EXPECT_EQ(o.hr, QF_E_SESSION_NOT_FOUND);
    EXPECT_NE(o.error.find("cannot open the device: /dev/no-such-line: No such file or directory"),
              std::string::npos)
        << o.error;
    o = tryOpen("serial:/dev/null");
    EXPECT_EQ(o.hr, QF_E_SESSION_NOT_FOUND);
    EXPECT_NE(o.error.find("/dev/null is not a serial line"), std::string::npos) << o.error;
}

TEST(SerialToSimulator, TheComponentTalksToTheSimulatorOverAPseudoTerminal) {
    // socat joins a pseudo-terminal to the simulator's socket: the serial
    // session's bytes cross a real line discipline both ways.
    SimulatorProcess sim;
    ASSERT_FALSE(sim.address().empty());
    char link[] = "/tmp/quillform-line-XXXXXX";
    ASSERT_GE(::mkstemp(link), 0);
    ::unlink(link);
    test::ChildProcess bridge({"socat", std::string("PTY,raw,echo=0,link=") + link,
                               "TCP:127.0.0.1:" + std::to_string(sim.port())});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::access(link, F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Opened o = tryOpen(std::string("serial:") + link + "?baud=115200", "timeout=3000");
    ASSERT_EQ(o.hr, S_OK) << o.error;
    com_ptr<FormattedIO> io = acceptance::Create();
    ASSERT_EQ(io->putref_IO(o.session.get()), S_OK);
    unique_bstr query = acceptance::Bstr("*IDN?"), reply;
    ASSERT_EQ(io->WriteString(query.get(), VARIANT_TRUE), S_OK);
    ASSERT_EQ(io->ReadString(reply.put()), S_OK) << TakeThreadError().description;
    EXPECT_EQ(acceptance::Narrow(reply.get()), "Quillform,Simulated Instrument,SIM0001,1.0\n");
    unique_bstr setUp = acceptance::Bstr("WAV:POIN 64;:FORM INT,16;:WAV:DATA?");
    ASSERT_EQ(io->WriteString(setUp.get(), VARIANT_TRUE), S_OK);
    unique_variant block;
    ASSERT_EQ(io->ReadIEEEBlock(NumberType_I2, VARIANT_TRUE, VARIANT_TRUE, block.get()), S_OK)
        << TakeThreadError().description;
    LONG upper = -1;
    SafeArrayGetUBound(block.parray, 1, &upper);
    EXPECT_EQ(upper, 63);
    EXPECT_EQ(static_cast<const SHORT*>(block.parray->pvData)[16], 32767);  // the sine's top
}

}  // namespace
}  // namespace qf::sessions_test
