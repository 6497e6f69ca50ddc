// A 100 MB REAL,64 waveform block from quillform-sim over the loopback raw
// socket, read with ReadIEEEBlock through a session (the target: at most 1.5
// times the baseline), beside a plain loop that sends the query on a socket of
// its own and recv()s the same bytes into one buffer. The member runs with the
// default read buffer of 1000 bytes and with one of 64 KiB; the simulator
// keeps the waveform it made, so neither side pays for its making.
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

namespace {

constexpr unsigned points = 12'500'000;  // 100,000,000 bytes of doubles
const std::string setUpMessage = "WAV:POIN 12500000;:FORM REAL,64;:FORM:BORD NORM\n";

// One simulator for the whole run.
struct Simulator {
    Simulator() : process({QF_SIM_PROGRAM, "--port", "0"}) {
        const std::string line = process.readLine();
        port = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
        address = "tcp://127.0.0.1:" + std::to_string(port);
    }
    qf::test::ChildProcess process;
    unsigned short port = 0;
    std::string address;
};
Simulator& sim() {
    static Simulator sim;
    return sim;
}

qf::unique_bstr bstr(const char* text) {
    std::u16string wide(text, text + std::char_traits<char>::length(text));
    return qf::unique_bstr(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
}

void ReadIEEEBlockOverRawSocket(benchmark::State& state) {
    qf::com_ptr<MessageResource> session = qf::openSession(sim().address, "timeout=30000");
    // Made directly: the static library links no module attach, so its class
    // object would refuse.
    qf::com_ptr<FormattedIO> io;
    qf::FormattedIOObject::create(nullptr, IID_FormattedIO, io.put_void());
    io->putref_IO(session.get());
    io->SetBufferSize(QF_BUFFER_READ, static_cast<LONG>(state.range(0)));
    qf::unique_bstr setUp = bstr(setUpMessage.c_str()), query = bstr("WAV:DATA?");
    io->WriteString(setUp.get(), VARIANT_TRUE);
    for (auto _ : state) {
        qf::unique_variant block;
        if (FAILED(io->WriteString(query.get(), VARIANT_TRUE)) ||
            FAILED(io->ReadIEEEBlock(NumberType_R8, VARIANT_TRUE, VARIANT_TRUE, block.get()))) {
            state.SkipWithError("the block was not read");
            break;
        }
        benchmark::DoNotOptimize(block.parray);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * points * 8);
}
BENCHMARK(ReadIEEEBlockOverRawSocket)->Arg(1000)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

bool sendAll(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

void PlainRecvLoop(benchmark::State& state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(sim().port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sendAll(fd, setUpMessage);
    const std::size_t reply = 11 + std::size_t{points} * 8 + 1;  // "#9100000000", data, "\n"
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * points * 8);
}
BENCHMARK(PlainRecvLoop)->Unit(benchmark::kMillisecond);

}  // namespace
