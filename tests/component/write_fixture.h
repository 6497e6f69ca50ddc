// What the typed write tests share: VARIANTs and arrays built as a client builds
// them, and the bytes an attached object has pending or has sent.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/component/fixture.h"

namespace qf::test {

inline unique_variant I2(SHORT value) {
    unique_variant v;
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}
inline unique_variant I4(LONG value) {
    unique_variant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
inline unique_variant R4(FLOAT value) {
    unique_variant v;
    v.vt = VT_R4;
    v.fltVal = value;
    return v;
}
inline unique_variant R8(DOUBLE value) {
    unique_variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}
inline unique_variant UI1(BYTE value) {
    unique_variant v;
    v.vt = VT_UI1;
    v.bVal = value;
    return v;
}
inline unique_variant Text(const std::string& text) {
    unique_variant v;
    v.vt = VT_BSTR;
    v.bstrVal = Bstr(text).release();
    return v;
}
inline unique_variant OfType(VARTYPE vt, LONGLONG payload = 0) {
    unique_variant v;
    v.vt = vt;
    v.llVal = payload;
    return v;
}
inline double FromBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// A one-dimensional array of vt with these elements, lower bound `lower`, held by
// value in a VARIANT. The elements are copied as bytes (T must be vt's storage).
template <class T>
unique_variant ArrayOf(VARTYPE vt, const std::vector<T>& elements, LONG lower = 0) {
    unique_variant v;
    SAFEARRAY* a = SafeArrayCreateVector(vt, lower, static_cast<ULONG>(elements.size()));
    if (!elements.empty()) std::memcpy(a->pvData, elements.data(), elements.size() * sizeof(T));
    v.vt = VT_ARRAY | vt;
    v.parray = a;
    return v;
}

// A one-dimensional array of VARIANTs, each a copy of one of values.
inline unique_variant VariantArray(const std::vector<const VARIANT*>& values, LONG lower = 0) {
    unique_variant v;
    SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        VariantCopy(static_cast<VARIANT*>(a->pvData) + i, values[i]);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = a;
    return v;
}

// A VARIANT that refers to the array another one holds (VT_BYREF | VT_ARRAY | vt).
inline VARIANT ByReference(VARIANT& array) {
    VARIANT v;
    VariantInit(&v);
    v.vt = array.vt | VT_BYREF;
    v.pparray = &array.parray;
    return v;
}

// The characters of bytes, for building expected messages.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int b : values) s.push_back(static_cast<char>(b));
    return s;
}

class WriteTest : public AttachedTest {
  protected:
    // What the object holds pending: sent without END and the record cleared.
    std::string Pending() {
        resource->ClearCalls();
        EXPECT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
        const std::vector<std::string> writes = resource->Writes();
        resource->ClearCalls();
        std::string pending;
        for (const std::string& w : writes) pending += w;
        return pending;
    }
    // The one Write of a complete message, which must have gone out with END.
    std::string Message() {
        const std::vector<Call> writes = resource->CallsOf(Op::Write);
        EXPECT_EQ(writes.size(), 1u);
        if (writes.empty()) return {};
        EXPECT_EQ(writes.back().end, VARIANT_TRUE);
        resource->ClearCalls();
        return writes.back().bytes;
    }
    // Fails the Write that sends the first full area of a message longer than the
    // write area, with a resource error of its own.
    void FailTheFirstPieceOfALongMessage(LONG areaSize) {
        ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, areaSize), S_OK);
        resource->FailNext(Op::Write, kTimeout, scripted);
    }
    void ExpectTheResourcesFailure(HRESULT hr) {
        EXPECT_EQ(hr, kTimeout);
        ExpectResourceError(TakeThreadError(), scripted);
    }

    ScriptedError scripted = [] {
        ScriptedError e;
        e.description = u"VI_ERROR_TMO: Timeout expired before operation completed.";
        e.source = u"Instrument";
        return e;
    }();
};

}  // namespace qf::test
