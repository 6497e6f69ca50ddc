// Error objects and the per-thread error slot. Expected values follow the
// platform's answers in tests/data/oracle/platform_probe.txt, section "err".
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "quillform/holders.h"
#include "quillform/oaidl.h"

namespace {

using qf::com_ptr;
using qf::unique_bstr;

// One new object held through two interfaces, each with its own reference. The checks are EXPECT
// because ASSERT can't be used in a constructor.
struct ErrorObject {
    ErrorObject() {
        EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
        EXPECT_EQ(create.query(IID_IErrorInfo, info), S_OK);
    }
    com_ptr<ICreateErrorInfo> create;
    com_ptr<IErrorInfo> info;
};

// Reads the reference count by taking and dropping one more reference.
ULONG refsOf(IUnknown* p) {
    // Release returns the count after the drop, which equals the count before the call. The answer
    // holds only while no other thread touches the object.
    p->AddRef();
    return p->Release();
}

// A fake error object that counts its releases.
struct CountingErrorInfo : IErrorInfo {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Never deletes, so the object can live on a test's stack and be inspected after its last
    // release.
    ULONG STDMETHODCALLTYPE Release() override {
        ++releases;
        return --refs;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }
    // Starts at one for the test itself: a slot that takes and drops one reference must bring it
    // back to one.
    std::atomic<ULONG> refs{1};
    std::atomic<int> releases{0};
};

class ErrorSlot : public testing::Test {
  protected:
    // The slot outlives a single test when tests share a thread. Clearing it on both sides keeps a
    // leftover object from changing the answers or counts of the next test.
    void SetUp() override { SetErrorInfo(0, nullptr); }
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST(ErrorObject, NothingSetReadsAsNullAndZero) {
    ErrorObject e;
    using Getter = HRESULT (STDMETHODCALLTYPE IErrorInfo::*)(BSTR*);
    // A pointer to member lets the three string getters go through the same checks.
    for (Getter get :
         {&IErrorInfo::GetDescription, &IErrorInfo::GetSource, &IErrorInfo::GetHelpFile}) {
        // The invalid start value shows that an unset field is actively written as null, with a
        // success code.
        BSTR s = reinterpret_cast<BSTR>(1);
        EXPECT_EQ((e.info.get()->*get)(&s), S_OK);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ((e.info.get()->*get)(nullptr), E_INVALIDARG);
    }
    GUID guid;
    // Filled with a pattern so that the zeros found afterwards must come from the call.
    std::memset(&guid, 0xAA, sizeof guid);
    EXPECT_EQ(e.info->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, IID_NULL));
    DWORD context = 0xAAAA;
    EXPECT_EQ(e.info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(e.info->GetGUID(nullptr), E_INVALIDARG);
    EXPECT_EQ(e.info->GetHelpContext(nullptr), E_INVALIDARG);
    EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

TEST(ErrorObject, FieldsRoundTripAsFreshCopies) {
    ErrorObject e;
    EXPECT_EQ(e.create->SetDescription(const_cast<LPOLESTR>(u"went wrong")), S_OK);
    EXPECT_EQ(e.create->SetSource(const_cast<LPOLESTR>(u"Quillform")), S_OK);
    EXPECT_EQ(e.create->SetHelpFile(const_cast<LPOLESTR>(u"help.chm")), S_OK);
    EXPECT_EQ(e.create->SetHelpContext(1030), S_OK);
    EXPECT_EQ(e.create->SetGUID(IID_IDispatch), S_OK);
    unique_bstr first, second;
    ASSERT_EQ(e.info->GetDescription(first.put()), S_OK);
    ASSERT_EQ(e.info->GetDescription(second.put()), S_OK);
    // Two reads must give two separate strings, because each holder frees its own.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(std::u16string(first.get()), u"went wrong");
    unique_bstr source, help;
    e.info->GetSource(source.put());
    e.info->GetHelpFile(help.put());
    EXPECT_EQ(std::u16string(source.get()), u"Quillform");
    EXPECT_EQ(std::u16string(help.get()), u"help.chm");
    DWORD context = 0;
    GUID guid{};
    e.info->GetHelpContext(&context);
    e.info->GetGUID(&guid);
    EXPECT_EQ(context, 1030u);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IDispatch));
}

TEST(ErrorObject, StringsAreCopiedUpToTheirFirstNul) {
    ErrorObject e;
    // The array holds a, NUL, b, NUL. The setter gets a pointer without a length, so it stops at
    // the first NUL and the stored length is 1.
    const char16_t withNul[] = u"a\0b";
    e.create->SetDescription(const_cast<LPOLESTR>(withNul));
    unique_bstr s;
    e.info->GetDescription(s.put());
    EXPECT_EQ(s.length(), 1u);
    // An empty string stays an (empty) string; null makes the field null again.
    e.create->SetDescription(const_cast<LPOLESTR>(u""));
    e.info->GetDescription(s.put());
    // Tells the empty string apart from null: the pointer must exist although its length is 0.
    ASSERT_TRUE(s);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(e.create->SetDescription(nullptr), S_OK);
    e.info->GetDescription(s.put());
    EXPECT_FALSE(s);
}

TEST(ErrorObject, OneObjectBehindItsInterfaces) {
    ErrorObject e;
    com_ptr<IUnknown> unknown;
    EXPECT_EQ(e.info.query(IID_IUnknown, unknown), S_OK);
    // COM identifies an object by its IUnknown pointer. This asks for more, namely that the same
    // address also serves as IErrorInfo.
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(e.info.get()));
    com_ptr<ICreateErrorInfo> back;
    EXPECT_EQ(e.info.query(IID_ICreateErrorInfo, back), S_OK);
    EXPECT_EQ(back.get(), e.create.get());
    com_ptr<ISupportErrorInfo> support;
    ASSERT_EQ(e.info.query(IID_ISupportErrorInfo, support), S_OK);
    // S_FALSE is a success code, so a test with SUCCEEDED would take this "no" for a "yes".
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IErrorInfo), S_FALSE);
    void* out = reinterpret_cast<void*>(1);
    // A refused query must also null the output, or a caller could use a stale pointer.
    EXPECT_EQ(e.info->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(e.info->QueryInterface(IID_IErrorInfo, nullptr), E_POINTER);  // deviation 4
}

TEST(ErrorObject, ReferencesCountedAcrossThreads) {
    ErrorObject e;
    const ULONG before = refsOf(e.info.get());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each pass adds through one interface and releases through the other, so the total
            // stays level only if both share one counter. Adding first keeps the count from
            // falling below its start. A single lost update among the 40000 pairs would show in
            // the final count.
            for (int i = 0; i < 10000; ++i) {
                e.info->AddRef();
                e.create->Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(refsOf(e.info.get()), before);
}

TEST_F(ErrorSlot, GetHandsTheObjectOverAndEmptiesTheSlot) {
    ErrorObject e;
    // Measured, not assumed, so the test doesn't depend on how many references the two holders
    // account for.
    const ULONG held = refsOf(e.info.get());
    EXPECT_EQ(SetErrorInfo(0, e.info.get()), S_OK);
    EXPECT_EQ(refsOf(e.info.get()), held + 1);
    IErrorInfo* got = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, e.info.get());
    // Getting moves the slot's reference to the caller without adding one. If held is 2, the count
    // is 3 after the set, still 3 after the get, and 2 after the caller's Release.
    EXPECT_EQ(refsOf(e.info.get()), held + 1);  // the slot's reference, now ours
    got->Release();
    got = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
    EXPECT_EQ(got, nullptr);
}

TEST_F(ErrorSlot, SettingReplacesAndNullClears) {
    ErrorObject e;
    const ULONG held = refsOf(e.info.get());
    SetErrorInfo(0, e.info.get());
    // Setting the same object again must drop the old reference as it takes the new one, giving
    // held + 1 and not held + 2.
    SetErrorInfo(0, e.info.get());
    EXPECT_EQ(refsOf(e.info.get()), held + 1);
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(refsOf(e.info.get()), held);
    IErrorInfo* got = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
}

TEST_F(ErrorSlot, ReservedArgumentsAreChecked) {
    ErrorObject e;
    IErrorInfo* got = nullptr;
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(1, &got), E_INVALIDARG);
    EXPECT_EQ(SetErrorInfo(1, e.info.get()), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);  // the refused set stored nothing
}

TEST_F(ErrorSlot, EachThreadHasItsOwnSlot) {
    ErrorObject mine;
    SetErrorInfo(0, mine.info.get());
    // Declared outside the thread because the slot releases it when the thread ends, after the
    // lambda's own locals are gone.
    CountingErrorInfo theirs;
    HRESULT seenThere = E_FAIL;
    std::thread([&] {
        IErrorInfo* got = reinterpret_cast<IErrorInfo*>(1);
        seenThere = GetErrorInfo(0, &got);
        EXPECT_EQ(got, nullptr);
        SetErrorInfo(0, &theirs);
    }).join();
    EXPECT_EQ(seenThere, S_FALSE);
    // The other thread's slot let go of its object when the thread ended.
    EXPECT_EQ(theirs.releases, 1);
    // One at the start, two while the slot held it, and one again after the thread ended.
    EXPECT_EQ(theirs.refs, 1u);
    IErrorInfo* got = nullptr;
    // This thread's slot still holds its object, untouched by the other thread's get and set.
    EXPECT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, mine.info.get());
    got->Release();
}

}  // namespace
