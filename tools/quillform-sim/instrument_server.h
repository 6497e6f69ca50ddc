// The raw-socket server of the simulated instrument: one listening socket,
// one instrument per connection, all served by one poll loop so that no
// client can hold another up by what it sends or by not reading.
#pragma once

#include <string>

namespace qf::tools {

struct ServerSettings {
    std::string bindAddress = "127.0.0.1";
    unsigned short port = 5025;
    unsigned maxClients = 16;
};

// Listens, prints "listening on tcp://ADDRESS:PORT" on standard output, and
// serves until SIGINT or SIGTERM; the exit status for main. Failures to
// start are printed on standard error.
int serve(const ServerSettings& settings);

}  // namespace qf::tools
