// quillform-sim: serves the simulated instrument on a raw socket, and over
// VXI-11 when asked.
//
//   quillform-sim [--port PORT] [--bind ADDRESS] [--max-clients N]
//                 [--vxi11 [--vxi11-port PORT]]
//
// It listens on 127.0.0.1 port 5025 unless told otherwise; --port 0 takes a
// free port. The first line on standard output says where it listens, the
// second (with --vxi11) the VXI-11 address. VXI-11 clients find the server
// through the local portmapper (rpcbind), where one server at a time can be
// registered: a second one refuses to start.
#include <CLI/CLI.hpp>

#include "instrument_server.h"

int main(int argc, char** argv) {
    qf::tools::ServerSettings settings;
    CLI::App app{
        "Serves the simulated SCPI instrument over a raw socket, and over VXI-11 with --vxi11.\n"
        "Example: quillform-sim --port 0 --vxi11   (then: tcp://127.0.0.1:PORT, "
        "vxi11://127.0.0.1/inst0)"};
    app.add_option("-p,--port", settings.port, "TCP port; 0 picks a free one")
        ->capture_default_str();
    app.add_option("-b,--bind", settings.bindAddress, "numeric address to listen on")
        ->capture_default_str();
    app.add_option("--max-clients", settings.maxClients, "connections served at once")
        ->capture_default_str()
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("--vxi11", settings.vxi11,
                 "serve VXI-11 as well, registered with the local portmapper (rpcbind)");
    app.add_option("--vxi11-port", settings.vxi11Port,
                   "TCP port of the VXI-11 core channel; 0 picks a free one")
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    return qf::tools::serve(settings);
}
