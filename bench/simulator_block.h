// The 100 MB REAL,64 waveform block of quillform-sim, read through a session
// with ReadIEEEBlock and, for the baseline, recv()d by a plain loop from the
// raw socket. The simulator keeps the waveform it made, so neither side pays
// for its making.
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "component/formatted_io_object.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/sessions.h"
#include "tests/support/loopback_peer.h"

namespace qf::bench {

inline constexpr unsigned blockPoints = 12'500'000;  // 100,000,000 bytes of doubles
inline const std::string blockSetUp = "WAV:POIN 12500000;:FORM REAL,64;:FORM:BORD NORM\n";

// One simulator for the whole run, started with `arguments`; the first line
// it prints gives the raw socket's port, the second (with --vxi11) the
// VXI-11 address.
struct Simulator {
    explicit Simulator(std::vector<std::string> arguments) {
        const bool vxi11 = arguments.size() > 0 && arguments.back() == "--vxi11";
        arguments.insert(arguments.begin(), {QF_SIM_PROGRAM, "--port", "0"});
        process = std::make_unique<test::ChildProcess>(arguments);
        const std::string line = process->readLine();
        port = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
        rawAddress = "tcp://127.0.0.1:" + std::to_string(port);
        if (vxi11) vxi11Address = process->readLine().substr(std::string("listening on ").size());
    }
    std::unique_ptr<test::ChildProcess> process;
    unsigned short port = 0;
    std::string rawAddress, vxi11Address;
};

inline unique_bstr bstr(const char* text) {
    std::u16string wide(text, text + std::char_traits<char>::length(text));
    return unique_bstr(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
}

// ReadIEEEBlock of the block through a session on `address`, with the read
// buffer of state.range(0) bytes.
inline void readBlockThroughMember(benchmark::State& state, const std::string& address) {
    com_ptr<MessageResource> session = openSession(address, "timeout=30000");
    // Made directly: the static library links no module attach, so its class
    // object would refuse.
    com_ptr<FormattedIO> io;
    FormattedIOObject::create(nullptr, IID_FormattedIO, io.put_void());
    io->putref_IO(session.get());
    io->SetBufferSize(QF_BUFFER_READ, static_cast<LONG>(state.range(0)));
    unique_bstr setUp = bstr(blockSetUp.c_str()), query = bstr("WAV:DATA?");
    io->WriteString(setUp.get(), VARIANT_TRUE);
    for (auto _ : state) {
        unique_variant block;
        if (FAILED(io->WriteString(query.get(), VARIANT_TRUE)) ||
            FAILED(io->ReadIEEEBlock(NumberType_R8, VARIANT_TRUE, VARIANT_TRUE, block.get()))) {
            state.SkipWithError("the block was not read");
            break;
        }
        benchmark::DoNotOptimize(block.parray);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * blockPoints * 8);
}

inline bool sendAll(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// The baseline: the query sent on a socket of its own to the raw port, the
// reply recv()d into one buffer.
inline void recvBlockLoop(benchmark::State& state, unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = test::loopbackAddress(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sendAll(fd, blockSetUp);
    const std::size_t reply = 11 + std::size_t{blockPoints} * 8 + 1;  // "#9100000000", data, "\n"
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[reply]);
        sendAll(fd, "WAV:DATA?\n");
        std::size_t got = 0;
        while (got < reply) {
            const ssize_t n = ::recv(fd, buffer.get() + got, reply - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != reply) {
            state.SkipWithError("the reply was cut short");
            break;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * blockPoints * 8);
}

}  // namespace qf::bench
