// Threads sharing one object: error objects stay with the thread whose call
// made them, and attachments that change under writers never split or mix a
// message nor lose a reference.
#include <atomic>
#include <set>
#include <thread>

#include "tests/acceptance/client.h"
#include "tests/support/thread_latch.h"

namespace qf::acceptance {
namespace {

TEST(Threads, ErrorObjectsBelongToTheThreadWhoseCallFailed) {
    com_ptr<FormattedIO> io = Create();
    test::ThreadLatch failed(1), looked(1);
    ThreadError seenByOther, seenByFailing;
    std::thread failing([&] {
        EXPECT_EQ(io->FlushRead(), E_FAIL);  // detached: message 112
        failed.countDown();
        looked.wait();
        seenByFailing = TakeThreadError();
    });
    std::thread other([&] {
        SetMarker();
        failed.wait();
        VARIANT_BOOL big = 0;
        EXPECT_EQ(io->get_BigEndian(&big), S_OK);
        EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);
        seenByOther = TakeThreadError();
        looked.countDown();
    });
    failing.join();
    other.join();
    EXPECT_EQ(seenByFailing.helpContext, 1030u);
    EXPECT_EQ(seenByOther.helpContext, 1030u);
    EXPECT_TRUE(seenByOther.present && seenByFailing.present);
    // The main thread's slot was never touched.
    EXPECT_FALSE(TakeThreadError().present);
}

TEST(Threads, AttachmentsChangingUnderWritersNeverSplitAMessage) {
    constexpr int kWriters = 3;
    constexpr int kRounds = 150;
    com_ptr<FormattedIO> io = Create();
    com_ptr<ScriptedResource> resources[2] = {ScriptedResource::Create(),
                                              ScriptedResource::Create()};
    ASSERT_EQ(io->putref_IO(resources[0].get()), S_OK);
    std::atomic<bool> done = false;
    std::atomic<int> unexpected = 0, written = 0;
    auto messageOf = [](int t, int round) {
        return "T" + std::to_string(t) + "R" + std::to_string(round) +
               std::string(static_cast<std::size_t>(t) * 7, '.');
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                unique_bstr data = Bstr(messageOf(t, round));
                // Detached now and then: message 112 and nothing else.
                const HRESULT hr = io->WriteString(data.get(), VARIANT_TRUE);
                if (hr == S_OK) ++written;
                if (hr != S_OK && hr != E_FAIL) ++unexpected;
                TakeThreadError();
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; !done; ++i) {
            if (io->putref_IO(i % 3 == 2 ? nullptr : resources[i % 2].get()) != S_OK) ++unexpected;
            if (io->SetBufferSize(0x30, 1 + i % 5) != S_OK && i % 3 != 2) ++unexpected;
            TakeThreadError();
        }
    });
    for (int t = 0; t < kWriters; ++t) threads[static_cast<std::size_t>(t)].join();
    done = true;
    threads.back().join();
    EXPECT_EQ(unexpected, 0);

    // Every piece of every message went to one resource, in order, the message
    // end last; no piece of another message comes between.
    std::set<std::string> messages;
    for (const auto& resource : resources) {
        std::string message;
        for (const Call& write : resource->CallsOf(Op::Write)) {
            message += write.bytes;
            if (write.end) {
                EXPECT_EQ(message.back(), '\n');
                EXPECT_TRUE(messages.insert(message).second) << message;
                message.clear();
            }
        }
        EXPECT_EQ(message, "");
    }
    std::set<std::string> sent;
    for (int t = 0; t < kWriters; ++t)
        for (int round = 0; round < kRounds; ++round) sent.insert(messageOf(t, round) + "\n");
    for (const std::string& m : messages) EXPECT_TRUE(sent.count(m)) << m;
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(written));
    io.reset();
    EXPECT_EQ(resources[0]->References(), 1);
    EXPECT_EQ(resources[1]->References(), 1);
}

TEST(Threads, ThreadsAskingAtOnceGetTheOneClassObject) {
    constexpr int kThreads = 8;
    test::ThreadLatch start(kThreads);
    std::vector<IClassFactory*> factories(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            Module::Get().GetClassObject(CLSID_FmtdIOCls, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factories[t]));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (IClassFactory* factory : factories) {
        EXPECT_EQ(factory, factories[0]);
        if (factory) factory->Release();
    }
}

}  // namespace
}  // namespace qf::acceptance
