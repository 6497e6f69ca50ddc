// The runtime from many threads at once: objects created by ProgID and
// released on many threads while another thread keeps asking for unused
// modules to be unloaded, and one object shared by threads that each hold
// their own references. Under ThreadSanitizer these are the runtime's race
// checks; in every build the module must end unloadable and nothing fail.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "quillform/quillform.h"
#include "tests/runtime/class_registry.h"
#include "tests/support/scripted_resource.h"

namespace {

using qf::com_ptr;

class RuntimeThreads : public qf::test::ClassRegistry {
  protected:
    void SetUp() override {
        ClassRegistry::SetUp();
        registerComponent();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        ClassRegistry::TearDown();
    }
};

// A new object of the component, by its version-independent ProgID.
HRESULT createByProgId(com_ptr<FormattedIO>& io) {
    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgID(u"Instr.Quillform", &clsid); FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO, io.put_void());
}

// The text of one thread's round: whose it is.
std::string queryOf(int thread, int round) {
    return "T" + std::to_string(thread) + "R" + std::to_string(round);
}

TEST_F(RuntimeThreads, ObjectsCreatedAndReleasedOnManyThreadsWhileUnusedModulesAreFreed) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::vector<HRESULT>> failures(kThreads);
    std::atomic<int> creating{kThreads};
    std::shared_mutex unloading;  // held alone by each unload, shared by each last release
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int round = 0; round < kRounds; ++round) {
                com_ptr<FormattedIO> io;
                if (const HRESULT hr = createByProgId(io); FAILED(hr)) {
                    failures[t].push_back(hr);
                    continue;
                }
                // A call into the module's code, then the last release.
                const VARIANT_BOOL big = round % 2 ? VARIANT_TRUE : VARIANT_FALSE;
                VARIANT_BOOL seen = 0;
                if (io->put_BigEndian(big) != S_OK || io->get_BigEndian(&seen) != S_OK ||
                    seen != big)
                    failures[t].push_back(E_FAIL);
                // The last Release still returns through the module's code after
                // the object has said the module may go; unloading waits for that
                // here, as nothing in the runtime does.
                const std::shared_lock releasing(unloading);
                io.reset();
            }
            CoUninitialize();
            --creating;
        });
    // Unloading is asked for all along: a module with live objects stays.
    std::thread unloader([&] {
        while (creating > 0) {
            {
                const std::unique_lock alone(unloading);
                CoFreeUnusedLibraries();
            }
            std::this_thread::yield();
        }
    });
    for (auto& t : threads) t.join();
    unloader.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << "thread " << t;
    CoFreeUnusedLibraries();
    EXPECT_FALSE(moduleLoaded());
}

TEST_F(RuntimeThreads, OneObjectSharedByThreadsEachHoldingItsOwnReferences) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 30;
    com_ptr<FormattedIO> io;
    ASSERT_EQ(createByProgId(io), S_OK);
    auto instrument = qf::test::ScriptedResource::Create();
    instrument->Respond([](const std::string& m) -> std::optional<std::string> { return m; });
    ASSERT_EQ(io->putref_IO(instrument.get()), S_OK);

    std::vector<std::vector<std::string>> problems(kThreads);
    std::vector<std::vector<std::u16string>> responses(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const com_ptr<FormattedIO> mine(io.get());  // this thread's own reference
            for (int round = 0; round < kRounds; ++round) {
                com_ptr<IUnknown> identity;
                if (mine.query(IID_IUnknown, identity) != S_OK) problems[t].push_back("identity");
                com_ptr<FormattedIO> again;
                if (identity.query(IID_FormattedIO, again) != S_OK || again.get() != mine.get())
                    problems[t].push_back("interface");
                if (mine->put_BigEndian(round % 2 ? VARIANT_TRUE : VARIANT_FALSE) != S_OK)
                    problems[t].push_back("put_BigEndian");
                const std::string query = queryOf(t, round);
                const std::u16string wide(query.begin(), query.end());
                qf::unique_bstr data(SysAllocString(wide.c_str()));
                qf::unique_bstr response;
                // Another thread's call may come between this write and read, so
                // the response is some thread's whole echo, not always this one's.
                if (mine->WriteString(data.get(), VARIANT_TRUE) != S_OK ||
                    mine->ReadString(response.put()) != S_OK)
                    problems[t].push_back("round trip");
                else
                    responses[t].emplace_back(response.get());
            }
            CoUninitialize();
        });
    for (auto& t : threads) t.join();
    std::multiset<std::u16string> sent, received;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(problems[t].empty()) << "thread " << t << ": " << problems[t].front();
        for (int round = 0; round < kRounds; ++round) {
            const std::string query = queryOf(t, round) + "\n";
            sent.emplace(query.begin(), query.end());
        }
        received.insert(responses[t].begin(), responses[t].end());
    }
    EXPECT_EQ(received, sent);

    // The last references are the test's: once they go, the module may go.
    EXPECT_EQ(io->putref_IO(nullptr), S_OK);
    io.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(moduleLoaded());
}

}  // namespace
