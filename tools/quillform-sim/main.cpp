// quillform-sim: serves the simulated instrument on a raw socket.
//
//   quillform-sim [--port PORT] [--bind ADDRESS] [--max-clients N]
//
// It listens on 127.0.0.1 port 5025 unless told otherwise; --port 0 takes a
// free port. The first line on standard output says where it listens.
#include <CLI/CLI.hpp>

#include "instrument_server.h"

int main(int argc, char** argv) {
    qf::tools::ServerSettings settings;
    CLI::App app{
        "Serves the simulated SCPI instrument over a raw socket.\n"
        "Example: quillform-sim --port 0   (then: tcp://127.0.0.1:PORT)"};
    app.add_option("-p,--port", settings.port, "TCP port; 0 picks a free one")
        ->capture_default_str();
    app.add_option("-b,--bind", settings.bindAddress, "numeric address to listen on")
        ->capture_default_str();
    app.add_option("--max-clients", settings.maxClients, "connections served at once")
        ->capture_default_str()
        ->check(CLI::Range(1u, 1024u));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    return qf::tools::serve(settings);
}
