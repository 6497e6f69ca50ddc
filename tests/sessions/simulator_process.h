// The simulator program as the tests run it: started once, on a free
// loopback port, and stopped when the test program ends.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {

// A running quillform-sim and the address it printed.
class SimulatorProcess {
  public:
    explicit SimulatorProcess(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {QF_SIM_PROGRAM, "--port", "0"});
        process_ = std::make_unique<test::ChildProcess>(arguments);
        const bool vxi11 =
            std::find(arguments.begin(), arguments.end(), "--vxi11") != arguments.end();
        const std::string prefix = "listening on ";
        for (std::string* address : {&address_, vxi11 ? &vxi11Address_ : nullptr}) {
            if (!address) break;
            const std::string line = process_->readLine();
            if (line.rfind(prefix, 0) == 0) *address = line.substr(prefix.size());
        }
    }
    const std::string& address() const { return address_; }
    // With --vxi11: its VXI-11 address ("" if it did not start).
    const std::string& vxi11Address() const { return vxi11Address_; }
    unsigned short port() const {
        return static_cast<unsigned short>(std::stoi(address_.substr(address_.rfind(':') + 1)));
    }
    test::ChildProcess& process() { return *process_; }

  private:
    std::unique_ptr<test::ChildProcess> process_;
    std::string address_, vxi11Address_;
};

// "sim:" stays as it is; "quillform-sim" becomes the address of one simulator
// shared by the tests ("" if it did not start).
inline std::string addressOf(const std::string& which) {
    if (which == "sim:") return which;
    static SimulatorProcess shared;
    return shared.address();
}

}  // namespace qf::sessions_test
