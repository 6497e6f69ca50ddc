// A VXI-11 server of the tests' own, in this process: registered with the
// local portmapper while it lives, serving one connection after another on
// 127.0.0.1 from a script the test sets, and keeping what it was sent. It
// answers with the error codes, reply sizes and silences the test asks for,
// which no well-behaved instrument would.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vxi11.h"

namespace qf::sessions_test {

// Whether the local portmapper answers; when it does not, VXI-11 tests skip
// with the reason, or fail when the environment variable CI is set.
bool portmapperReachable();
#define QF_NEED_PORTMAPPER()                                                                  \
    do {                                                                                      \
        if (!::qf::sessions_test::portmapperReachable()) {                                    \
            if (std::getenv("CI")) FAIL() << "no portmapper (rpcbind) on 127.0.0.1:111";      \
            GTEST_SKIP() << "no portmapper (rpcbind) on 127.0.0.1:111: VXI-11 is not tested"; \
        }                                                                                     \
    } while (0)

// One device_read's reply.
struct ScriptedRead {
    long error = 0;
    long reason = 4;  // END
    std::string data;
};

// One device_write as it arrived.
struct ReceivedWrite {
    std::string data;
    bool end = false;
    bool operator==(const ReceivedWrite&) const = default;
};

// What a device_read asked for.
struct ReadRequest {
    u_long requestSize = 0;
    long flags = 0;
    char termChar = 0;
};

class Vxi11Peer {
  public:
    Vxi11Peer();
    ~Vxi11Peer();
    Vxi11Peer(const Vxi11Peer&) = delete;
    Vxi11Peer& operator=(const Vxi11Peer&) = delete;

    // Empty when the peer listens and is registered; otherwise why not.
    const std::string& failure() const { return failure_; }
    std::string address() const { return "vxi11://127.0.0.1/inst0"; }

    // The script; each takes effect for the calls that follow.
    void setMaxRecvSize(u_long size);
    void setWriteLimit(u_long bytes);  // a device_write takes at most this many bytes
    // The next call of `procedure` is answered with `error` (none: once silent).
    void failNext(u_long procedure, long error);
    void silenceNext(u_long procedure);
    // device_read replies in turn; with none queued, a read answers error 15.
    void queueRead(ScriptedRead read);

    std::vector<ReceivedWrite> writes();
    std::vector<ReadRequest> readRequests();
    std::vector<u_long> calls();  // the procedures called, in order
    unsigned connections();       // how many connections were served

  private:
    void run();
    void serveConnection(int fd);
    // The reply to one call, or "" for none.
    std::string answer(const std::string& record);

    int listener_ = -1;
    unsigned short port_ = 0;
    std::string failure_;
    bool registered_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    std::mutex lock_;
    u_long maxRecvSize_ = 1024, writeLimit_ = ~0ul;
    std::map<u_long, std::deque<long>> failures_;  // -1: silent
    std::deque<ScriptedRead> reads_;
    std::vector<ReceivedWrite> writes_;
    std::vector<ReadRequest> readRequests_;
    std::vector<u_long> calls_;
    unsigned connections_ = 0;
};

}  // namespace qf::sessions_test
