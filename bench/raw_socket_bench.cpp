// A 100 MB REAL,64 waveform block from quillform-sim over the loopback raw
// socket, read with ReadIEEEBlock through a session (the target: at most 1.5
// times the baseline), beside a plain loop that sends the query on a socket of
// its own and recv()s the same bytes into one buffer. The member runs with the
// default read buffer of 1000 bytes and with one of 64 KiB; the simulator
// keeps the waveform it made, so neither side pays for its making.
#include "bench/simulator_block.h"

namespace {

qf::bench::Simulator& sim() {
    static qf::bench::Simulator sim({});
    return sim;
}

void ReadIEEEBlockOverRawSocket(benchmark::State& state) {
    qf::bench::readBlockThroughMember(state, sim().rawAddress);
}
BENCHMARK(ReadIEEEBlockOverRawSocket)->Arg(1000)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void PlainRecvLoop(benchmark::State& state) {
    qf::bench::recvBlockLoop(state, sim().port);
}
BENCHMARK(PlainRecvLoop)->Unit(benchmark::kMillisecond);

}  // namespace
