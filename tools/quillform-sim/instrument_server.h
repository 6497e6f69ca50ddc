// The simulator's server: the raw socket and, when asked, the VXI-11 core
// channel, each connection with an instrument of its own (over VXI-11, one
// per link), all served by one poll loop so that no client can hold another
// up by what it sends or by not reading.
#pragma once

#include <string>

namespace qf::tools {

struct ServerSettings {
    std::string bindAddress = "127.0.0.1";
    unsigned short port = 5025;
    unsigned maxClients = 16;
    // VXI-11 as well: the core channel on vxi11Port (0: a free one),
    // registered with the local portmapper while the server runs.
    bool vxi11 = false;
    unsigned short vxi11Port = 0;
};

// Listens, prints "listening on tcp://ADDRESS:PORT" on standard output (and
// then "listening on vxi11://ADDRESS/inst0" with VXI-11), and serves until
// SIGINT or SIGTERM; the exit status for main. Failures to start are printed
// on standard error.
int serve(const ServerSettings& settings);

}  // namespace qf::tools
