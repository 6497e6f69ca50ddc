// References and lifetimes as a client counts them: the resource's count after
// every attachment, query, failure, detachment and destruction; the order in
// which old buffers finish; an aggregated object; when the module may unload.
#include "tests/acceptance/client.h"

namespace qf::acceptance {
namespace {

// Three references per attachment: the object's and one for each buffer.
constexpr LONG kAttached = 4;

TEST(Lifetime, ResourceReferencesComeBackOnEveryPath) {
    com_ptr<ScriptedResource> first = ScriptedResource::Create(),
                              second = ScriptedResource::Create();
    com_ptr<FormattedIO> io = Create();
    ASSERT_TRUE(io);
    ASSERT_EQ(io->putref_IO(nullptr), S_OK);
    EXPECT_EQ(io->putref_IO(first.get()), S_OK);
    EXPECT_EQ(first->References(), kAttached);

    // IO get hands the caller a reference of its own to the same object.
    MessageResource* held = nullptr;
    EXPECT_EQ(io->get_IO(&held), S_OK);
    EXPECT_EQ(held, static_cast<MessageResource*>(first.get()));
    EXPECT_EQ(first->References(), kAttached + 1);
    held->Release();

    EXPECT_EQ(io->putref_IO(first.get()), S_OK);
    EXPECT_EQ(first->References(), kAttached);
    EXPECT_EQ(io->putref_IO(second.get()), S_OK);
    EXPECT_EQ(first->References(), 1);
    EXPECT_EQ(second->References(), kAttached);

    // Failures on the way take nothing.
    second->FailNext(Op::Write, _HRESULT_TYPEDEF_(0xBFFF0036));
    unique_bstr text = Bstr("*RST");
    EXPECT_NE(io->WriteString(text.get(), VARIANT_TRUE), S_OK);
    EXPECT_NE(io->ReadString(text.put()), S_OK);  // no response: a time-out
    EXPECT_EQ(io->SetBufferSize(0x30, 0), E_INVALIDARG);
    EXPECT_EQ(io->SetBufferSize(0x30, 3), S_OK);
    EXPECT_EQ(second->References(), kAttached);
    TakeThreadError();

    EXPECT_EQ(io->putref_IO(nullptr), S_OK);
    EXPECT_EQ(second->References(), 1);
    EXPECT_EQ(io->putref_IO(nullptr), S_OK);
    EXPECT_EQ(io->get_IO(&held), S_OK);
    EXPECT_EQ(held, nullptr);

    EXPECT_EQ(io->putref_IO(first.get()), S_OK);
    io.reset();
    EXPECT_EQ(first->References(), 1);
    EXPECT_EQ(second->References(), 1);
    EXPECT_EQ(Module::Get().CanUnloadNow(), S_OK);
}

TEST(Lifetime, AResourceThatRefusesTheQueryIsStillUsedAsGiven) {
    com_ptr<ScriptedResource> resource = ScriptedResource::Create();
    resource->RefuseMessageResourceQueries();
    com_ptr<FormattedIO> io = Create();
    ASSERT_EQ(io->putref_IO(resource.get()), S_OK);
    EXPECT_EQ(resource->References(), kAttached);
    MessageResource* held = reinterpret_cast<MessageResource*>(1);
    EXPECT_EQ(io->get_IO(&held), S_OK);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(resource->References(), kAttached);
    unique_bstr text = Bstr("*CLS");
    EXPECT_EQ(io->WriteString(text.get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"*CLS\n"});
    io.reset();
    EXPECT_EQ(resource->References(), 1);
}

// Leaves output pending and a response unfinished, and clears the record.
void LeaveWorkUnfinished(FormattedIO* io, ScriptedResource* resource) {
    unique_bstr text = Bstr("pending");
    ASSERT_EQ(io->WriteString(text.get(), VARIANT_FALSE), S_OK);
    resource->QueueReplies({{"ab", QF_STATUS_MAX_COUNT_READ}, {"", QF_STATUS_MAX_COUNT_READ}});
    ASSERT_EQ(io->ReadString(text.put()), S_OK);
    resource->QueueReply("rest\n");
    resource->ClearCalls();
}

const std::vector<Op> kDrainThenSend = {Op::ReadAsString, Op::LastStatus, Op::GetSendEnd,
                                        Op::PutSendEnd,   Op::Write,      Op::PutSendEnd};
const std::vector<Op> kSendThenDrain = {Op::GetSendEnd, Op::PutSendEnd,   Op::Write,
                                        Op::PutSendEnd, Op::ReadAsString, Op::LastStatus};

TEST(Lifetime, OldBuffersFinishOnTheResourceTheyHoldInTheirOrder) {
    // Another attachment and a detachment replace the input stream first; the
    // object's destruction deletes the output stream first.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        com_ptr<ScriptedResource> old = ScriptedResource::Create(),
                                  next = ScriptedResource::Create();
        com_ptr<FormattedIO> io = Create();
        ASSERT_EQ(io->putref_IO(old.get()), S_OK);
        LeaveWorkUnfinished(io.get(), old.get());
        if (way == 2) {
            io.reset();
        } else {
            EXPECT_EQ(io->putref_IO(way == 0 ? next.get() : nullptr), S_OK);
        }
        EXPECT_EQ(old->Order(), way == 2 ? kSendThenDrain : kDrainThenSend);
        EXPECT_EQ(old->Writes(), std::vector<std::string>{"pending"});
        EXPECT_EQ(old->CallsOf(Op::Write).front().end, VARIANT_FALSE);
        EXPECT_EQ(old->SendEnd(), VARIANT_TRUE);
        EXPECT_TRUE(next->Calls().empty());
        io.reset();
        EXPECT_EQ(old->References(), 1);
        EXPECT_EQ(next->References(), 1);
    }
}

TEST(Lifetime, ReattachingTheSameResourceFinishesOnItAndStartsAfresh) {
    com_ptr<ScriptedResource> resource = ScriptedResource::Create();
    com_ptr<FormattedIO> io = Create();
    ASSERT_EQ(io->putref_IO(resource.get()), S_OK);
    ASSERT_EQ(io->SetBufferSize(0x10, 2), S_OK);
    ASSERT_EQ(io->SetBufferSize(0x20, 8), S_OK);
    LeaveWorkUnfinished(io.get(), resource.get());
    EXPECT_EQ(io->putref_IO(resource.get()), S_OK);
    EXPECT_EQ(resource->Order(), kDrainThenSend);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"pending"});
    EXPECT_EQ(resource->References(), kAttached);
    // Areas of 1000 again.
    resource->ClearCalls();
    resource->SetPendingResponse("0123456789\n");
    unique_bstr text;
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(Narrow(text.get()), "0123456789\n");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 1u);
    text = Bstr(Letters(20));
    EXPECT_EQ(io->WriteString(text.get(), VARIANT_FALSE), S_OK);
    EXPECT_TRUE(resource->CallsOf(Op::Write).empty());
}

// A client object that aggregates the component.
struct Outer final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    LONG refs = 1;
    IUnknown* inner = nullptr;
};

TEST(Lifetime, AnAggregatedObjectWorksThroughItsOuterAndTheInnerEndsIt) {
    Outer outer;
    ASSERT_EQ(Module::Get().Factory()->CreateInstance(&outer, IID_IUnknown,
                                                      reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    ASSERT_NE(outer.inner, nullptr);
    EXPECT_EQ(Module::Get().CanUnloadNow(), S_FALSE);
    FormattedIO* io = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_FormattedIO, reinterpret_cast<void**>(&io)), S_OK);
    EXPECT_EQ(outer.refs, 2);

    com_ptr<ScriptedResource> resource = ScriptedResource::Create();
    EXPECT_EQ(io->putref_IO(resource.get()), S_OK);
    unique_bstr text = Bstr("*IDN?");
    EXPECT_EQ(io->WriteString(text.get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);
    // Error support is asked through the interface, which answers for the outer.
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(io->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_FormattedIO), S_OK);
    support->Release();
    ExpectComponentError(TakeThreadError(),
                         "An attempt was made to send an END signal on an empty buffer.", 1033);
    io->Release();
    EXPECT_EQ(outer.refs, 1);
    EXPECT_EQ(resource->References(), kAttached);

    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(resource->References(), 1);
    EXPECT_EQ(Module::Get().CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace qf::acceptance
