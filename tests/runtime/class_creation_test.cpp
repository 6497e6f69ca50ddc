// Creating objects of registered classes: the component by its ProgID from
// this separate program (client headers and the platform library only), the
// failures of broken registrations with the platform's results, loading once
// and unloading through CoFreeUnusedLibraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "quillform/quillform.h"
#include "tests/runtime/class_registry.h"
#include "tests/support/data_path.h"

namespace {

using qf::test::widen;

// Creates objects through the registry and checks the result code, the out pointer and whether the
// module is loaded. The tests write class keys into a registry of their own, ask for an object or
// its class object, and then watch the module come and go. Loaded modules are shared by the whole
// process, so a test that expects an unloaded module first has to drop its references and call
// CoFreeUnusedLibraries. This class identifier belongs to no real component and serves the
// registrations that are meant to fail.
const CLSID kBroken = {
    0x1234567D, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};

// Runs each test inside a multithreaded apartment on the main thread. Setup and teardown mirror
// each other: the registry is ready before the apartment is entered, and the apartment is left
// before the registry's teardown.
class ClassCreation : public qf::test::ClassRegistry {
  protected:
    void SetUp() override {
        ClassRegistry::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        ClassRegistry::TearDown();
    }
};

TEST_F(ClassCreation, TheComponentByItsProgId) {
    registerComponent();
    for (const char16_t* progId : {u"Instr.Quillform", u"Instr.Quillform.1"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_FmtdIOCls);
        // Declared inside the loop, so each object is released before the next ProgID is tried and
        // before the fixture leaves the apartment.
        qf::com_ptr<FormattedIO> io;
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO, io.put_void()),
            S_OK);
        // Starts at the opposite of the expected value, so the check below proves that the call
        // wrote it.
        VARIANT_BOOL bigEndian = VARIANT_FALSE;
        EXPECT_EQ(io->get_BigEndian(&bigEndian), S_OK);
        EXPECT_EQ(bigEndian, VARIANT_TRUE);
    }
    // The class object itself, and an interface the object does not have.
    qf::com_ptr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(CLSID_FmtdIOCls, CLSCTX_ALL, nullptr, IID_IClassFactory,
                               factory.put_void()),
              S_OK);
    // A non-null starting value makes it visible that a failed call clears the out pointer; the
    // tests below use the same device.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_FmtdIOCls, nullptr, CLSCTX_ALL, IID_IClassFactory, &none),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

// One way a registration can be broken: kind selects the keys the test writes, and expected is the
// result that both creation calls must give.
struct BrokenServer {
    const char* what;
    // The InprocServer32 value: a path, a file name, or none (no such key).
    enum { Missing, Empty, NoEntryPoint, NotAModule, BareName, NoServerKey, NotRegistered } kind;
    HRESULT expected;
    HRESULT recorded;  // the recorded platform's answer, where it differs
};

// The recorded platform answers E_ACCESSDENIED for a missing module and
// CO_E_DLLNOTFOUND for a module without DllGetClassObject. We give each the
// documented meaning instead: CO_E_DLLNOTFOUND when the module is not found,
// CO_E_ERRORINDLL when its image is unusable, E_ACCESSDENIED when it cannot
// be read.
const BrokenServer kBrokenServers[] = {
    {"module file missing", BrokenServer::Missing, CO_E_DLLNOTFOUND, E_ACCESSDENIED},
    {"empty module path", BrokenServer::Empty, CO_E_DLLNOTFOUND, E_ACCESSDENIED},
    {"module without DllGetClassObject", BrokenServer::NoEntryPoint, CO_E_ERRORINDLL,
     CO_E_DLLNOTFOUND},
    {"file that is not a module", BrokenServer::NotAModule, CO_E_ERRORINDLL, 0},
    {"bare name the loader does not find", BrokenServer::BareName, CO_E_DLLNOTFOUND, 0},
    {"class key without InprocServer32", BrokenServer::NoServerKey, REGDB_E_CLASSNOTREG,
     REGDB_E_CLASSNOTREG},
    {"class not registered", BrokenServer::NotRegistered, REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
};

TEST_F(ClassCreation, BrokenRegistrationsFailWithThePlatformsResults) {
    for (const BrokenServer& c : kBrokenServers) {
        SCOPED_TRACE(c.what);
        // Every case writes under the same class key, so each one has to be removed before the
        // next.
        const std::u16string server = classKey(kBroken) + u"\\InprocServer32";
        switch (c.kind) {
            case BrokenServer::Missing:
                setDefault(server, widen(path("missing/Missing.so")));
                break;
            case BrokenServer::Empty:
                setDefault(server, u"");
                break;
            case BrokenServer::NoEntryPoint:
                setDefault(server, widen(QF_NO_CLASS_OBJECT_MODULE));
                break;
            case BrokenServer::NotAModule:
                // The unnamed stream is destroyed at the end of this statement, so the text is
                // written and the file closed before anything tries to load it.
                std::ofstream(path("text.so")) << "not a module\n";
                setDefault(server, widen(path("text.so")));
                break;
            case BrokenServer::BareName:
                setDefault(server, u"qf-no-such-module.so");
                break;
            case BrokenServer::NoServerKey:
                // Creates the class key alone, so the class is found but has no server below it.
                createKey(classKey(kBroken));
                break;
            case BrokenServer::NotRegistered:
                break;
        }
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(kBroken, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
                  c.expected);
        EXPECT_EQ(out, nullptr);
        // Set again because the first call has already cleared it, which would hide a second call
        // that leaves it untouched.
        out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoGetClassObject(kBroken, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
                  c.expected);
        EXPECT_EQ(out, nullptr);
        // Without this, NoServerKey would still find the server value of the case before it.
        // NotRegistered wrote no key, and deleteTree counts a missing key as a failure.
        if (c.kind != BrokenServer::NotRegistered) deleteTree(classKey(kBroken));
    }
    // moduleLoaded asks the loader without loading anything, so the check cannot itself bring the
    // module in.
    EXPECT_FALSE(moduleLoaded(QF_NO_CLASS_OBJECT_MODULE)) << "a refused module is not kept";
}

TEST_F(ClassCreation, AModuleThatCannotSayItIsUnusedStaysLoaded) {
    setDefault(classKey(kBroken) + u"\\InprocServer32", widen(QF_NO_UNLOAD_ENTRY_MODULE));
    void* out = reinterpret_cast<void*>(1);
    // The module's own refusal reaches the caller unchanged.
    EXPECT_EQ(CoCreateInstance(kBroken, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // Asks for unused modules to be dropped. This one has no entry point to answer with, so it has
    // to be kept, and it stays in the process for the tests that follow.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(moduleLoaded(QF_NO_UNLOAD_ENTRY_MODULE)) << "it has no DllCanUnloadNow";
}

TEST_F(ClassCreation, OutsideAnApartmentNothingIsCreated) {
    registerComponent();
    // Closes the entry made in SetUp. The class is registered by now, so the missing apartment is
    // the only reason left for the calls to fail.
    CoUninitialize();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_FmtdIOCls, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoGetClassObject(CLSID_FmtdIOCls, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &out),
              CO_E_NOTINITIALIZED);
    // The lookups need no apartment, as recorded.
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Instr.Quillform", &clsid), S_OK);
    // Enters again so that the CoUninitialize in TearDown has an entry to close.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

TEST_F(ClassCreation, RefusedArguments) {
    registerComponent();
    // As recorded: E_POINTER from CoCreateInstance, E_INVALIDARG from CoGetClassObject.
    EXPECT_EQ(CoCreateInstance(CLSID_FmtdIOCls, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
              E_POINTER);
    EXPECT_EQ(CoGetClassObject(CLSID_FmtdIOCls, CLSCTX_ALL, nullptr, IID_IUnknown, nullptr),
              E_INVALIDARG);
    // Only in-process servers exist here.
    void* out = reinterpret_cast<void*>(1);
    // The class is registered and would be created with CLSCTX_ALL; asking for a local server
    // alone leaves no kind of server that could match.
    EXPECT_EQ(CoCreateInstance(CLSID_FmtdIOCls, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ClassCreation, TheModuleLoadsOnceAndUnloadsWhenUnused) {
    registerComponent();
    // An earlier test may have left the module loaded but unused, so it is dropped first to give a
    // known start.
    CoFreeUnusedLibraries();
    ASSERT_FALSE(moduleLoaded()) << "loaded before the first request";
    qf::com_ptr<IClassFactory> first, second;
    ASSERT_EQ(CoGetClassObject(CLSID_FmtdIOCls, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               first.put_void()),
              S_OK);
    ASSERT_EQ(CoGetClassObject(CLSID_FmtdIOCls, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               second.put_void()),
              S_OK);
    // Compared while both references are held, so an equal address cannot come from one object
    // being freed and another put in its place.
    EXPECT_EQ(first.get(), second.get()) << "one module, one class object";
    // Both class object references go now, so that the object created next is the only thing
    // keeping the module in use.
    first.reset();
    second.reset();

    qf::com_ptr<FormattedIO> io;
    ASSERT_EQ(CoCreateInstance(CLSID_FmtdIOCls, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO,
                               io.put_void()),
              S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(moduleLoaded()) << "an object is alive";
    // The reference has to go before CoFreeUnusedLibraries is called, because a module is dropped
    // only if it reports itself unused at that moment.
    io.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(moduleLoaded()) << "the last object is gone";

    // Loaded again on the next request.
    ASSERT_EQ(CoCreateInstance(CLSID_FmtdIOCls, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO,
                               io.put_void()),
              S_OK);
    EXPECT_TRUE(moduleLoaded());
    io.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(moduleLoaded());
}

TEST_F(ClassCreation, ThreadsCreatingAtOnceShareOneModule) {
    registerComponent();
    constexpr int kThreads = 8;
    // Both vectors get their full size before any thread starts. Each thread writes only to its
    // own index, so no lock is needed as long as neither vector is resized.
    std::vector<IClassFactory*> factories(kThreads, nullptr);
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Apartments are counted per thread, so the entry made in SetUp does not serve the
            // workers and each one makes its own.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            qf::com_ptr<IClassFactory> factory;
            results[t] = CoGetClassObject(CLSID_FmtdIOCls, CLSCTX_INPROC_SERVER, nullptr,
                                          IID_IClassFactory, factory.put_void());
            factories[t] = factory.get();  // compared only, never called
            qf::com_ptr<FormattedIO> io;
            // The second step reuses the slot of the first, so results[t] holds the first failure,
            // or S_OK when both steps worked.
            if (SUCCEEDED(results[t]))
                results[t] = factory->CreateInstance(nullptr, IID_FormattedIO, io.put_void());
            CoUninitialize();
        });
    // Joining makes the slots readable here and guarantees that every thread has released its
    // class object and its instance, which the unload check at the end depends on.
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], S_OK) << t;
        // All eight addresses are compared with the first, so a second class object made in a race
        // would show up with the number of its thread.
        EXPECT_EQ(factories[t], factories[0]) << t;
    }
    CoFreeUnusedLibraries();
    EXPECT_FALSE(moduleLoaded());
}

}  // namespace
