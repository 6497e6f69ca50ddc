// Several threads share one object: every call runs under the object's lock,
// so a response read by one ReadString is never mixed with another's.
#include <algorithm>
#include <sstream>
#include <thread>

#include "tests/component/fixture.h"

namespace qf::test {
namespace {

// The query of one thread's round: its text tells whose it is, and its length
// differs from thread to thread.
std::string QueryOf(int thread, int round) {
    std::ostringstream text;
    text << 'T' << thread << 'R' << round << ':' << std::string(20 + thread, 'a' + thread);
    return text.str();
}

TEST(Threads, ResponsesOfSharedObjectNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    auto io = CreateFormattedIO();
    auto instrument = ScriptedResource::Create();
    // An instrument that echoes every message.
    instrument->Respond([](const std::string& m) -> std::optional<std::string> { return m; });
    ASSERT_EQ(io->putref_IO(instrument.get()), S_OK);
    // Small areas: each message and response takes many resource calls, which
    // would mix if two calls on the object ran at once.
    ASSERT_EQ(io->SetBufferSize(0x30, 3), S_OK);

    std::vector<std::vector<std::string>> received(kThreads);
    std::vector<std::vector<HRESULT>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string query = QueryOf(t, round);
                unique_bstr data = Bstr(query);
                HRESULT hr = io->WriteString(data.get(), VARIANT_TRUE);
                if (hr != S_OK) failures[t].push_back(hr);
                unique_bstr response;
                hr = io->ReadString(response.put());
                if (hr != S_OK) failures[t].push_back(hr);
                received[t].push_back(Narrow(response.get()));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::vector<std::string> sent, got;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(failures[t].empty()) << "thread " << t;
        for (int round = 0; round < kRounds; ++round)
            sent.push_back(QueryOf(t, round).append("\n"));
        got.insert(got.end(), received[t].begin(), received[t].end());
    }
    // Each response is one whole echo; together they are exactly the queries.
    std::sort(sent.begin(), sent.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, sent);
    // Every message went out whole with its END; the pieces before it without.
    for (const Call& write : instrument->CallsOf(Op::Write))
        EXPECT_EQ(write.end, write.bytes.back() == '\n' ? VARIANT_TRUE : VARIANT_FALSE);
}

TEST(Threads, SeparateObjectsWorkInParallel) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<int> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto io = CreateFormattedIO();
            auto instrument = ScriptedResource::Create();
            const std::string unit = QueryOf(t, 0).append("\n");
            instrument->Dialogue({{"*IDN?\n", unit}});
            if (io->putref_IO(instrument.get()) != S_OK) return;
            for (int round = 0; round < 50; ++round) {
                unique_bstr q = Bstr("*IDN?");
                unique_bstr r;
                if (io->WriteString(q.get(), VARIANT_TRUE) == S_OK &&
                    io->ReadString(r.put()) == S_OK && Narrow(r.get()) == unit)
                    ++ok[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ok[t], 50);
}

}  // namespace
}  // namespace qf::test
