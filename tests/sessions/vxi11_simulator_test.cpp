// quillform-sim over VXI-11: links with instruments of their own, clients
// that send what no RPC client would, a second simulator that finds the
// portmapper taken, and the registration gone when the simulator stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "local_portmapper.h"
#include "tests/sessions/session_calls.h"
#include "tests/sessions/simulator_process.h"
#include "tests/sessions/vxi11_peer.h"
#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {
namespace {

// The port the portmapper has for the core channel (0: none).
unsigned short registeredPort() {
    return rpc::registeredPort(DEVICE_CORE, DEVICE_CORE_VERSION);
}

class Vxi11Simulator : public ::testing::Test {
  protected:
    void SetUp() override {
        QF_NEED_PORTMAPPER();
        sim = std::make_unique<SimulatorProcess>(std::vector<std::string>{"--vxi11"});
        ASSERT_EQ(sim->vxi11Address(), "vxi11://127.0.0.1/inst0");
    }
    std::unique_ptr<SimulatorProcess> sim;
};

TEST_F(Vxi11Simulator, EachLinkHasAnInstrumentOfItsOwn) {
    Opened a = tryOpen(sim->vxi11Address()), b = tryOpen("vxi11://127.0.0.1/inst1");
    ASSERT_EQ(a.hr, S_OK) << a.error;
    ASSERT_EQ(b.hr, S_OK) << b.error;
    expectInstrumentsOfTheirOwn(a.session.get(), b.session.get());
    // The raw socket serves beside it.
    Opened raw = tryOpen(sim->address());
    ASSERT_EQ(raw.hr, S_OK) << raw.error;
    EXPECT_EQ(query(raw.session.get(), "WAV:POIN?"), "1000\n");
}

TEST_F(Vxi11Simulator, AnUnknownDeviceIsRefusedAsNotFound) {
    Opened o = tryOpen("vxi11://127.0.0.1/gpib0,5");
    EXPECT_EQ(o.hr, QF_E_SESSION_NOT_FOUND);
    EXPECT_EQ(
        o.error,
        "vxi11://127.0.0.1/gpib0,5: cannot open the device: invalid address (no such device)");
}

TEST_F(Vxi11Simulator, GarbageOnTheCoreChannelDisturbsNobodyElse) {
    Opened steady = tryOpen(sim->vxi11Address());
    ASSERT_EQ(steady.hr, S_OK) << steady.error;
    const unsigned short port = registeredPort();
    ASSERT_NE(port, 0);
    struct Rogue {
        const char* name;
        std::string bytes;
    };
    std::string notACall("\x80\x00\x00\x10", 4);
    notACall += std::string(16, 'z');
    std::string hugeRecord("\x7F\xFF\xFF\xFF", 4);  // a first fragment of 2 GB announced
    hugeRecord += std::string(1000, 'q');
    std::string halfRecord("\x80\x00\x01\x00", 4);  // 256 bytes announced, 3 sent
    halfRecord += "abc";
    std::string noise;
    for (int i = 0; i < 100000; ++i) noise.push_back(static_cast<char>((i * 7919) & 0xFF));
    const Rogue rogues[] = {{"not an RPC call", notACall},
                            {"a record too large", hugeRecord},
                            {"a record cut short, left open", halfRecord},
                            {"noise", noise}};
    std::vector<int> open;
    for (const Rogue& r : rogues) {
        SCOPED_TRACE(r.name);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = test::loopbackAddress(port);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::send(fd, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
        open.push_back(fd);
        EXPECT_EQ(query(steady.session.get(), "*IDN?"),
                  "Quillform,Simulated Instrument,SIM0001,1.0\n");
    }
    for (int fd : open) ::close(fd);
    EXPECT_EQ(query(steady.session.get(), "SYST:ERR?"), "0,\"No error\"\n");
    EXPECT_EQ(tryOpen(sim->vxi11Address()).hr, S_OK);
}

TEST_F(Vxi11Simulator, ASecondSimulatorRefusesAndTheRegistrationGoesWithTheFirst) {
    SimulatorProcess second(std::vector<std::string>{"--vxi11"});
    EXPECT_EQ(second.address(), "");
    EXPECT_EQ(second.process().stop(0, 5000), 1 << 8);  // exit status 1
    EXPECT_NE(registeredPort(), 0);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        if (!sim) sim = std::make_unique<SimulatorProcess>(std::vector<std::string>{"--vxi11"});
        ASSERT_NE(sim->vxi11Address(), "");
        const int status = sim->process().stop(signal, 5000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(registeredPort(), 0);
        sim.reset();
    }
}

}  // namespace
}  // namespace qf::sessions_test
