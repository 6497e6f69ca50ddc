// A resource that fails at each of the calls the component makes on it: the
// member returns the resource's HRESULT with the resource's own error object,
// or the internal error when the resource left none; the setting of END is put
// back; and the object goes on working afterwards.
#include <functional>
#include <optional>

#include "tests/acceptance/client.h"

namespace qf::acceptance {
namespace {

constexpr HRESULT kDeviceError = _HRESULT_TYPEDEF_(0xBFFF0036);
constexpr LONG kMore = QF_STATUS_MAX_COUNT_READ;
const char* const kInternal = "An internal error occurred.  Please contact your I/O vendor.";

const ScriptedError kDeviceFields = [] {
    ScriptedError e;
    e.description = u"VI_ERROR_IO: Could not perform operation because of I/O error.";
    e.source = u"Instrument";
    e.helpFile = u"/opt/instrument/help.chm";
    e.helpContext = 311;
    return e;
}();

struct Rig {
    com_ptr<FormattedIO> io = Create();
    com_ptr<ScriptedResource> resource = ScriptedResource::Create();

    HRESULT Write(const std::string& text, VARIANT_BOOL end) {
        unique_bstr data = Bstr(text);
        return io->WriteString(data.get(), end);
    }
    HRESULT Read() {
        BSTR result = reinterpret_cast<BSTR>(1);
        const HRESULT hr = io->ReadString(&result);
        if (FAILED(hr)) {
            EXPECT_EQ(result, nullptr);
        }
        SysFreeString(result);
        return hr;
    }
    // Leaves the read side inside a response: its first chunk was read whole,
    // then an empty read ended ReadString before the response did.
    void Unfinished() {
        resource->QueueReplies({{"ab", kMore}, {"", kMore}});
        unique_bstr text;
        EXPECT_EQ(io->ReadString(text.put()), S_OK);
        EXPECT_EQ(Narrow(text.get()), "ab");
    }
};

struct Position {
    const char* name;
    std::function<void(Rig&)> setup;
    Op op;
    int skip;
    std::function<HRESULT(Rig&)> action;
    // What the resource saw of the failing call, checked afterwards.
    std::function<void(Rig&)> check = [](Rig&) {};
    VARIANT_BOOL endAfter = VARIANT_TRUE;
};

std::vector<Op> Without(const std::vector<Op>& order, Op op) {
    std::vector<Op> kept;
    for (Op o : order)
        if (o != op) kept.push_back(o);
    return kept;
}

const std::vector<Position>& Positions() {
    static const std::vector<Position> positions = {
        {"Write of a message end", [](Rig&) {}, Op::Write, 0,
         [](Rig& r) { return r.Write("*TRG", VARIANT_TRUE); },
         [](Rig& r) { EXPECT_EQ(r.resource->Writes(), std::vector<std::string>{"*TRG\n"}); }},
        {"SendEndEnabled get of a flush", [](Rig& r) { r.Write("ABC", VARIANT_FALSE); },
         Op::GetSendEnd, 0, [](Rig& r) { return r.io->FlushWrite(VARIANT_FALSE); },
         [](Rig& r) { EXPECT_EQ(r.resource->Order(), std::vector<Op>{Op::GetSendEnd}); }},
        {"SendEndEnabled put of a flush", [](Rig& r) { r.Write("ABC", VARIANT_FALSE); },
         Op::PutSendEnd, 0, [](Rig& r) { return r.io->FlushWrite(VARIANT_FALSE); },
         [](Rig& r) { EXPECT_TRUE(r.resource->CallsOf(Op::Write).empty()); }},
        {"Write of a flush", [](Rig& r) { r.Write("ABC", VARIANT_FALSE); }, Op::Write, 0,
         [](Rig& r) { return r.io->FlushWrite(VARIANT_FALSE); },
         [](Rig& r) {
             EXPECT_EQ(r.resource->Order(), (std::vector<Op>{Op::GetSendEnd, Op::PutSendEnd,
                                                             Op::Write, Op::PutSendEnd}));
             const std::vector<Call> puts = r.resource->CallsOf(Op::PutSendEnd);
             EXPECT_EQ(puts[0].end, VARIANT_FALSE);
             EXPECT_EQ(puts[1].end, VARIANT_TRUE);
         }},
        {"SendEndEnabled put back after a flush", [](Rig& r) { r.Write("ABC", VARIANT_FALSE); },
         Op::PutSendEnd, 1, [](Rig& r) { return r.io->FlushWrite(VARIANT_FALSE); },
         [](Rig& r) {
             const std::vector<Call> writes = r.resource->CallsOf(Op::Write);
             ASSERT_EQ(writes.size(), 1u);
             EXPECT_EQ(writes[0].bytes, "ABC");
             EXPECT_EQ(writes[0].end, VARIANT_FALSE);
         },
         VARIANT_FALSE},
        {"SendEndEnabled get of a full area",
         [](Rig& r) { EXPECT_EQ(r.io->SetBufferSize(0x20, 4), S_OK); }, Op::GetSendEnd, 0,
         [](Rig& r) { return r.Write("0123456789", VARIANT_FALSE); },
         [](Rig& r) { EXPECT_TRUE(r.resource->CallsOf(Op::Write).empty()); }},
        {"Write of the second full area",
         [](Rig& r) { EXPECT_EQ(r.io->SetBufferSize(0x20, 4), S_OK); }, Op::Write, 1,
         [](Rig& r) { return r.Write("0123456789", VARIANT_TRUE); },
         [](Rig& r) {
             EXPECT_EQ(r.resource->Writes(), (std::vector<std::string>{"0123", "4567"}));
         }},
        {"Write of a number's full area",
         [](Rig& r) { EXPECT_EQ(r.io->SetBufferSize(0x20, 2), S_OK); }, Op::Write, 0,
         [](Rig& r) { return r.io->WriteNumber(R8(1234.5), NumberType_R8, VARIANT_TRUE); },
         [](Rig& r) { EXPECT_EQ(r.resource->Writes(), std::vector<std::string>{"12"}); }},
        {"Write of a list's end", [](Rig&) {}, Op::Write, 0,
         [](Rig& r) {
             unique_variant list = ArrayOf<SHORT>(VT_I2, {1, -2});
             unique_bstr comma = Bstr(",");
             return r.io->WriteList(&list, NumberType_I2, comma.get(), VARIANT_TRUE);
         },
         [](Rig& r) { EXPECT_EQ(r.resource->Writes(), std::vector<std::string>{"1,-2\n"}); }},
        {"Write of a block's end", [](Rig&) {}, Op::Write, 0,
         [](Rig& r) {
             unique_bstr command = Bstr("CURV");
             return r.io->WriteIEEEBlock(command.get(), ArrayOf<BYTE>(VT_UI1, {7}), VARIANT_TRUE);
         },
         [](Rig& r) {
             EXPECT_EQ(r.resource->Writes(), std::vector<std::string>{"CURV #11\x07\n"});
         }},
        {"Write of a resize", [](Rig& r) { r.Write("ABC", VARIANT_FALSE); }, Op::Write, 0,
         [](Rig& r) { return r.io->SetBufferSize(0x20, 8); },
         [](Rig& r) { EXPECT_EQ(r.resource->Writes(), std::vector<std::string>{"ABC"}); }},
        {"Read", [](Rig&) {}, Op::Read, 0, [](Rig& r) { return r.Read(); }},
        {"LastStatus after a Read", [](Rig& r) { r.resource->QueueReply("lost\n"); },
         Op::LastStatus, 0, [](Rig& r) { return r.Read(); }},
        {"Read of a response's second chunk", [](Rig& r) { r.resource->QueueReply("ab", kMore); },
         Op::Read, 1, [](Rig& r) { return r.Read(); },
         [](Rig& r) { EXPECT_EQ(r.resource->CallsOf(Op::Read).size(), 2u); }},
        {"ReadAsString of a drain", [](Rig& r) { r.Unfinished(); }, Op::ReadAsString, 0,
         [](Rig& r) { return r.io->FlushRead(); }},
        {"LastStatus of a drain",
         [](Rig& r) {
             r.Unfinished();
             r.resource->QueueReply("cd", kMore);
         },
         Op::LastStatus, 0, [](Rig& r) { return r.io->FlushRead(); },
         [](Rig& r) {
             EXPECT_EQ(Without(r.resource->Order(), Op::Placeholder),
                       (std::vector<Op>{Op::ReadAsString, Op::LastStatus}));
         }},
        {"ReadAsString of a resize", [](Rig& r) { r.Unfinished(); }, Op::ReadAsString, 0,
         [](Rig& r) { return r.io->SetBufferSize(0x10, 64); }},
    };
    return positions;
}

class ResourceFailures : public ::testing::TestWithParam<bool> {};

TEST_P(ResourceFailures, AtEveryCallTheClientGetsTheResourcesFailureAndTheObjectRecovers) {
    const bool withErrorObject = GetParam();
    for (const Position& p : Positions()) {
        SCOPED_TRACE(p.name);
        Rig r;
        ASSERT_EQ(r.io->putref_IO(r.resource.get()), S_OK);
        p.setup(r);
        TakeThreadError();
        r.resource->ClearCalls();
        r.resource->FailNext(p.op, kDeviceError,
                             withErrorObject ? std::optional(kDeviceFields) : std::nullopt, p.skip);
        const HRESULT hr = p.action(r);
        const ThreadError e = TakeThreadError();
        if (withErrorObject) {
            EXPECT_EQ(hr, kDeviceError);
            ExpectError(e, kDeviceFields);
        } else {
            EXPECT_EQ(hr, E_UNEXPECTED);
            ExpectComponentError(e, kInternal, 1011);
        }
        // The failing call was made, once.
        std::size_t failed = 0;
        for (const Call& c : r.resource->Calls()) failed += c.result == kDeviceError;
        EXPECT_EQ(failed, 1u);
        p.check(r);
        EXPECT_EQ(r.resource->SendEnd(), p.endAfter);

        // The object goes on: nothing of the failed exchange is left over, and
        // the stored failure is not raised again.
        r.resource->SetSendEnd(VARIANT_TRUE);
        r.resource->ClearCalls();
        EXPECT_EQ(r.io->FlushRead(), S_OK);
        EXPECT_EQ(r.io->FlushWrite(VARIANT_FALSE), S_OK);
        EXPECT_TRUE(r.resource->Calls().empty());
        r.resource->QueueReply("fresh\n");
        EXPECT_EQ(r.Write("*OPC?", VARIANT_TRUE), S_OK);
        unique_bstr text;
        EXPECT_EQ(r.io->ReadString(text.put()), S_OK);
        EXPECT_EQ(Narrow(text.get()), "fresh\n");
        EXPECT_FALSE(TakeThreadError().present);
        std::string sent;
        for (const std::string& w : r.resource->Writes()) sent += w;
        EXPECT_EQ(sent, "*OPC?\n");
    }
}

INSTANTIATE_TEST_SUITE_P(ErrorObject, ResourceFailures, ::testing::Values(true, false),
                         [](const auto& info) {
                             return info.param ? "WithItsErrorObject" : "WithoutAnErrorObject";
                         });

TEST(ResourceFailuresWhileFinishing, DetachingAndDestroyingDropTheFailureAndTheReferences) {
    for (Op op : {Op::GetSendEnd, Op::PutSendEnd, Op::Write, Op::ReadAsString, Op::LastStatus}) {
        SCOPED_TRACE(static_cast<int>(op));
        for (bool destroy : {false, true}) {
            Rig r;
            ASSERT_EQ(r.io->putref_IO(r.resource.get()), S_OK);
            r.Write("pending", VARIANT_FALSE);
            r.Unfinished();
            r.resource->QueueReply("rest\n");
            r.resource->ClearCalls();
            r.resource->FailNext(op, kDeviceError, kDeviceFields);
            if (destroy) {
                EXPECT_EQ(r.io.get()->Release(), 0u);
                r.io.detach();
            } else {
                EXPECT_EQ(r.io->putref_IO(nullptr), S_OK);
            }
            EXPECT_EQ(r.resource->References(), 1);
            // Both buffers finish, whichever of them failed.
            EXPECT_FALSE(r.resource->CallsOf(Op::GetSendEnd).empty());
            EXPECT_FALSE(r.resource->CallsOf(Op::ReadAsString).empty());
            TakeThreadError();
        }
    }
}

TEST(ResourceWarnings, SuccessCodesOtherThanSOkAreSuccesses) {
    // A resource's warnings (positive HRESULTs) are not failures: the member
    // succeeds and the thread's error object stays as it was.
    constexpr HRESULT kWarning = _HRESULT_TYPEDEF_(0x3FFF0085);
    for (Op op : {Op::Write, Op::PutSendEnd, Op::ReadAsString}) {
        SCOPED_TRACE(static_cast<int>(op));
        Rig r;
        ASSERT_EQ(r.io->putref_IO(r.resource.get()), S_OK);
        r.Write("ABC", VARIANT_FALSE);
        r.Unfinished();
        r.resource->QueueReply("rest\n");
        r.resource->FailNext(op, kWarning, std::nullopt);
        SetMarker();
        EXPECT_EQ(r.io->FlushWrite(VARIANT_FALSE), S_OK);
        EXPECT_EQ(r.io->FlushRead(), S_OK);
        EXPECT_EQ(r.Write("*WAI", VARIANT_TRUE), S_OK);
        ExpectError(TakeThreadError(), kMarker);
    }
}

}  // namespace
}  // namespace qf::acceptance
