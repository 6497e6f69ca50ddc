// The same 100 MB REAL,64 block from quillform-sim over loopback VXI-11, read
// with ReadIEEEBlock through a vxi11:// session (the target: at most 1.5 times
// the baseline), beside the plain loop that recv()s the same bytes from the
// simulator's raw socket. The simulator registers with the local portmapper
// (rpcbind), which must be running.
#include "bench/simulator_block.h"

namespace {

qf::bench::Simulator& sim() {
    static qf::bench::Simulator sim({"--vxi11"});
    return sim;
}

void ReadIEEEBlockOverVxi11(benchmark::State& state) {
    if (sim().vxi11Address.empty()) {
        state.SkipWithError("the simulator did not serve VXI-11 (is rpcbind running?)");
        return;
    }
    qf::bench::readBlockThroughMember(state, sim().vxi11Address);
}
BENCHMARK(ReadIEEEBlockOverVxi11)->Arg(1000)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void PlainRecvLoop(benchmark::State& state) {
    qf::bench::recvBlockLoop(state, sim().port);
}
BENCHMARK(PlainRecvLoop)->Unit(benchmark::kMillisecond);

}  // namespace
