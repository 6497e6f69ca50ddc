// The message resource's side of the contract, checked by a resource of our
// own: what the component hands to Write (a one-dimensional, unlocked VT_UI1
// array from 0 with exactly count elements, destroyed by the component), which
// counts it asks for, and replies whose arrays are shaped otherwise than ours:
// taken by their bounds wherever those lie, refused when they are not bytes or
// have no data for their bounds.
#include <functional>

#include "tests/acceptance/client.h"

namespace qf::acceptance {
namespace {

class CheckingResource final : public MessageResource {
  public:
    // A reply: the array Read hands out, and the status after it.
    struct Chunk {
        std::function<SAFEARRAY*()> make;
        LONG status;
    };
    std::vector<Chunk> chunks;
    std::vector<std::string> writes, violations;
    std::vector<LONG> readCounts;
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_MessageResource))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
#define QF_UNUSED(n)                                      \
    HRESULT STDMETHODCALLTYPE Placeholder##n() override { \
        return E_NOTIMPL;                                 \
    }
    QF_UNUSED(3)
    QF_UNUSED(4)
    QF_UNUSED(5)
    QF_UNUSED(6) QF_UNUSED(7) QF_UNUSED(8) QF_UNUSED(9) QF_UNUSED(10) QF_UNUSED(11) QF_UNUSED(12)
        QF_UNUSED(13) QF_UNUSED(14) QF_UNUSED(15) QF_UNUSED(16) QF_UNUSED(18) QF_UNUSED(19)
            QF_UNUSED(20) QF_UNUSED(21) QF_UNUSED(22) QF_UNUSED(23) QF_UNUSED(24) QF_UNUSED(25)
                QF_UNUSED(28) QF_UNUSED(29) QF_UNUSED(30) QF_UNUSED(31) QF_UNUSED(32) QF_UNUSED(33)
                    QF_UNUSED(34)
#undef QF_UNUSED
                        HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* status) override {
        *status = lastStatus;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* v) override {
        *v = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** out) override {
        readCounts.push_back(count);
        if (*out != nullptr) violations.push_back("Read: out array not null");
        if (next >= chunks.size()) return E_FAIL;
        lastStatus = chunks[next].status;
        *out = chunks[next++].make();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG, BSTR* out) override {
        *out = SysAllocString(test::Ole(u""));
        lastStatus = QF_STATUS_END;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY** buffer, LONG count, LONG* written) override {
        if (!buffer || !*buffer) {
            violations.push_back("Write: no array");
            return E_POINTER;
        }
        SAFEARRAY* a = *buffer;
        VARTYPE vt = VT_EMPTY;
        LONG lower = -1, upper = -2;
        if (SafeArrayGetDim(a) != 1) violations.push_back("Write: not one dimension");
        if (SafeArrayGetVartype(a, &vt) != S_OK || vt != VT_UI1)
            violations.push_back("Write: not VT_UI1");
        if (SafeArrayGetElemsize(a) != 1) violations.push_back("Write: element size");
        SafeArrayGetLBound(a, 1, &lower);
        SafeArrayGetUBound(a, 1, &upper);
        if (lower != 0) violations.push_back("Write: lower bound");
        if (upper - lower + 1 != count) violations.push_back("Write: count");
        if (a->cLocks != 0) violations.push_back("Write: array locked");
        if (!written) violations.push_back("Write: no count out");
        void* data = nullptr;
        if (SafeArrayAccessData(a, &data) == S_OK) {
            writes.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(count));
            SafeArrayUnaccessData(a);
        }
        if (written) *written = count;
        return S_OK;
    }

  private:
    std::size_t next = 0;
    LONG lastStatus = QF_STATUS_END;
};

SAFEARRAY* Vector(VARTYPE vt, LONG lower, const std::string& bytes, ULONG elements) {
    SAFEARRAY* a = SafeArrayCreateVector(vt, lower, elements);
    void* data = nullptr;
    SafeArrayAccessData(a, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(a);
    return a;
}

// A descriptor whose bounds claim elements it has no data for.
SAFEARRAY* WithoutData(ULONG elements) {
    SAFEARRAY* a = nullptr;
    SafeArrayAllocDescriptorEx(VT_UI1, 1, &a);
    a->rgsabound[0].cElements = elements;
    return a;
}

TEST(ResourceContract, WritesAreOneDimensionalByteArraysOfExactlyTheCount) {
    CheckingResource resource;
    {
        com_ptr<FormattedIO> io = Create();
        ASSERT_EQ(io->putref_IO(&resource), S_OK);
        ASSERT_EQ(io->SetBufferSize(0x20, 3), S_OK);
        unique_bstr text = Bstr("*IDN?");
        EXPECT_EQ(io->WriteString(text.get(), VARIANT_TRUE), S_OK);
        EXPECT_EQ(io->WriteNumber(R8(0.5), NumberType_R8, VARIANT_FALSE), S_OK);
        EXPECT_EQ(io->WriteIEEEBlock(text.get(), ArrayOf<BYTE>(VT_UI1, {10}), VARIANT_TRUE), S_OK);
        EXPECT_EQ(io->WriteNumber(I2(1), NumberType_I2, VARIANT_FALSE), S_OK);
    }
    EXPECT_EQ(resource.writes,
              (std::vector<std::string>{"*ID", "N?\n", "0.5", "*ID", "N? ", "#11", "\n", "1"}));
    EXPECT_EQ(resource.violations, std::vector<std::string>{});
    EXPECT_EQ(resource.refs, 1);
}

TEST(ResourceContract, RepliesOfOtherShapesAreTakenByTheirBounds) {
    CheckingResource resource;
    resource.chunks = {
        {[] { return Vector(VT_UI1, 5, "ab", 2); }, QF_STATUS_MAX_COUNT_READ},
        {[] { return Vector(VT_I1, -3, "cd", 2); }, QF_STATUS_MAX_COUNT_READ},
        {[] { return Vector(VT_UI1, 1, "", 0); }, QF_STATUS_MAX_COUNT_READ},
        {[] { return Vector(VT_UI1, INT_MAX, "\n", 1); }, QF_STATUS_END},
    };
    com_ptr<FormattedIO> io = Create();
    ASSERT_EQ(io->putref_IO(&resource), S_OK);
    ASSERT_EQ(io->SetBufferSize(0x10, 7), S_OK);
    unique_bstr text;
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(Narrow(text.get()), "abcd");  // the empty chunk ends the call
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(Narrow(text.get()), "\n");
    EXPECT_EQ(resource.readCounts, (std::vector<LONG>{7, 7, 7, 7}));
    EXPECT_EQ(resource.violations, std::vector<std::string>{});
    io.reset();
    EXPECT_EQ(resource.refs, 1);
}

TEST(ResourceContract, RepliesWhoseUpperBoundWrapsAreTakenByTheirCount) {
    // The upper bound of a reply that passes INT_MAX, or of an empty one from
    // INT_MIN, wraps in 32 bits; the reply still holds its elements.
    CheckingResource resource;
    resource.chunks = {
        {[] { return Vector(VT_UI1, INT_MAX - 1, "abc", 3); }, QF_STATUS_MAX_COUNT_READ},
        {[] { return Vector(VT_UI1, INT_MIN, "", 0); }, QF_STATUS_MAX_COUNT_READ},
        {[] { return Vector(VT_UI1, INT_MIN, "d\n", 2); }, QF_STATUS_END},
    };
    com_ptr<FormattedIO> io = Create();
    ASSERT_EQ(io->putref_IO(&resource), S_OK);
    unique_bstr text;
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(Narrow(text.get()), "abc");  // the empty reply ends the call
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(Narrow(text.get()), "d\n");
    io.reset();
    EXPECT_EQ(resource.refs, 1);
}

TEST(ResourceContract, RepliesThatAreNotBytesAreRefused) {
    // Elements wider than a byte would be taken in pieces; bounds without data
    // would be read from nowhere. Each is a bad array, and the next reply is
    // read as usual.
    CheckingResource resource;
    resource.chunks = {
        {[] { return Vector(VT_I2, 0, "abcd", 2); }, QF_STATUS_END},
        {[] { return WithoutData(5); }, QF_STATUS_END},
        {[] { return Vector(VT_UI1, 0, "ok", 2); }, QF_STATUS_END},
    };
    com_ptr<FormattedIO> io = Create();
    ASSERT_EQ(io->putref_IO(&resource), S_OK);
    for (int refused = 0; refused < 2; ++refused) {
        SCOPED_TRACE(refused);
        unique_bstr text;
        EXPECT_EQ(io->ReadString(text.put()), E_INVALIDARG);
        EXPECT_EQ(text.get(), nullptr);
        ExpectComponentError(TakeThreadError(), "Bad Array Argument", 1011);
    }
    unique_bstr text;
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(Narrow(text.get()), "ok");
    io.reset();
    EXPECT_EQ(resource.refs, 1);
}

}  // namespace
}  // namespace qf::acceptance
