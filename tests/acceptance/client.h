// What the acceptance tests share: the component reached as a third-party
// client reaches it (the module loaded with dlopen, the object made through
// the DllGetClassObject it exports, the platform library and the public
// headers), values built as such a client builds them, and the scripted
// resource to attach.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "quillform/quillform.h"
#include "tests/support/data_path.h"
#include "tests/support/loaded_module.h"
#include "tests/support/ole_text.h"
#include "tests/support/scripted_resource.h"

namespace qf::acceptance {

using test::Call;
using test::Op;
using test::Reply;
using test::ScriptedError;
using test::ScriptedResource;

// ---- The module ----------------------------------------------------------------

class Module {
  public:
    static Module& Get() {
        static Module module;
        return module;
    }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
        return getClassObject(clsid, iid, out);
    }
    HRESULT CanUnloadNow() const { return canUnloadNow(); }
    com_ptr<IClassFactory> Factory() const {
        com_ptr<IClassFactory> factory;
        EXPECT_EQ(GetClassObject(CLSID_FmtdIOCls, IID_IClassFactory, factory.put_void()), S_OK);
        return factory;
    }
    com_ptr<FormattedIO> Create() const {
        com_ptr<FormattedIO> object;
        if (com_ptr<IClassFactory> factory = Factory()) {
            EXPECT_EQ(factory->CreateInstance(nullptr, IID_FormattedIO, object.put_void()), S_OK);
        }
        return object;
    }
    // The help file the component's own error objects must name.
    static std::string HelpFile() {
        return test::DirectoryOf(test::ModuleFileOf(Get().symbolAddress)) + "instrcom.chm";
    }

  private:
    Module() {
        // Kept loaded for the life of the program: objects may outlive a test.
        std::string error;
        handle = test::OpenModule(test::modulePath(), error);
        if (!handle) ADD_FAILURE() << error;
        symbolAddress = Symbol("DllGetClassObject");
        getClassObject = reinterpret_cast<GetClassObjectFn>(symbolAddress);
        canUnloadNow = reinterpret_cast<CanUnloadNowFn>(Symbol("DllCanUnloadNow"));
    }
    void* Symbol(const char* name) const {
        void* s = test::ModuleSymbol(handle, name);
        if (!s) ADD_FAILURE() << "the module does not export " << name;
        return s ? s : reinterpret_cast<void*>(&Missing);
    }
    static HRESULT Missing() { return E_NOTIMPL; }

    using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
    using CanUnloadNowFn = HRESULT (*)();
    void* handle = nullptr;
    void* symbolAddress = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
};

inline com_ptr<FormattedIO> Create() {
    return Module::Get().Create();
}

// ---- Text ----------------------------------------------------------------------

// A BSTR of exactly these UTF-16 units.
inline unique_bstr Wide(const std::u16string& units) {
    return unique_bstr(SysAllocStringLen(test::Ole(units.data()), static_cast<UINT>(units.size())));
}
// A BSTR holding bytes, one character each.
inline unique_bstr Bstr(const std::string& text) {
    std::u16string wide;
    for (unsigned char c : text) wide.push_back(c);
    return Wide(wide);
}
// The characters of a BSTR, one byte each ('?' above 0xFF).
inline std::string Narrow(BSTR s) {
    std::string out;
    for (UINT i = 0, n = SysStringLen(s); i < n; ++i)
        out.push_back(s[i] < 0x100 ? static_cast<char>(s[i]) : '?');
    return out;
}
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int b : values) s.push_back(static_cast<char>(b));
    return s;
}
inline std::string Letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// ---- Error objects -------------------------------------------------------------

struct ThreadError {
    bool present = false;
    std::string description, source, helpFile;
    DWORD helpContext = 0;
    GUID iid{};
};
// Takes the calling thread's error object.
inline ThreadError TakeThreadError() {
    ThreadError e;
    com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return e;
    e.present = true;
    unique_bstr text;
    EXPECT_EQ(info->GetDescription(text.put()), S_OK);
    e.description = Narrow(text.get());
    EXPECT_EQ(info->GetSource(text.put()), S_OK);
    e.source = Narrow(text.get());
    EXPECT_EQ(info->GetHelpFile(text.put()), S_OK);
    e.helpFile = Narrow(text.get());
    EXPECT_EQ(info->GetHelpContext(&e.helpContext), S_OK);
    EXPECT_EQ(info->GetGUID(&e.iid), S_OK);
    return e;
}

inline const ScriptedError kMarker = [] {
    ScriptedError e;
    e.description = u"held by the thread before the call";
    e.source = u"Client";
    e.helpContext = 7;
    return e;
}();
inline void SetMarker() {
    test::SetThreadError(kMarker);
}

inline std::string Text(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// The error object the component builds itself.
inline void ExpectComponentError(const ThreadError& e, const std::string& description,
                                 DWORD helpContext) {
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description, description);
    EXPECT_EQ(e.source, "Quillform");
    EXPECT_EQ(e.helpFile, Module::HelpFile());
    EXPECT_EQ(e.helpContext, helpContext);
    EXPECT_TRUE(IsEqualGUID(e.iid, IID_FormattedIO));
}
// An error object with exactly these fields (a resource's, or the marker).
inline void ExpectError(const ThreadError& e, const ScriptedError& fields) {
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description, Text(fields.description));
    EXPECT_EQ(e.source, Text(fields.source));
    EXPECT_EQ(e.helpFile, Text(fields.helpFile));
    EXPECT_EQ(e.helpContext, fields.helpContext);
    EXPECT_TRUE(IsEqualGUID(e.iid, fields.iid));
}

// ---- Values --------------------------------------------------------------------

template <class T>
unique_variant Scalar(VARTYPE vt, T value) {
    unique_variant v;
    v.vt = vt;
    std::memcpy(&v.llVal, &value, sizeof value);
    return v;
}
inline unique_variant I2(SHORT x) {
    return Scalar(VT_I2, x);
}
inline unique_variant I4(LONG x) {
    return Scalar(VT_I4, x);
}
inline unique_variant R4(FLOAT x) {
    return Scalar(VT_R4, x);
}
inline unique_variant R8(DOUBLE x) {
    return Scalar(VT_R8, x);
}
inline unique_variant UI1(BYTE x) {
    return Scalar(VT_UI1, x);
}
inline unique_variant R4Bits(std::uint32_t bits) {
    return R4(std::bit_cast<FLOAT>(bits));
}
inline unique_variant R8Bits(std::uint64_t bits) {
    return R8(std::bit_cast<DOUBLE>(bits));
}
inline unique_variant Str(const std::string& text) {
    unique_variant v;
    v.vt = VT_BSTR;
    v.bstrVal = Bstr(text).release();
    return v;
}
inline unique_variant Null() {
    return Scalar<LONGLONG>(VT_NULL, 0);
}

// A one-dimensional array of vt with these elements from `lower`, by value.
template <class T>
unique_variant ArrayOf(VARTYPE vt, const std::vector<T>& elements, LONG lower = 0) {
    unique_variant v;
    SAFEARRAY* a = SafeArrayCreateVector(vt, lower, static_cast<ULONG>(elements.size()));
    EXPECT_NE(a, nullptr);
    if (a && !elements.empty())
        std::memcpy(a->pvData, elements.data(), elements.size() * sizeof(T));
    v.vt = VT_ARRAY | vt;
    v.parray = a;
    return v;
}
// A one-dimensional array of VARIANTs, copies of values, from `lower`.
inline unique_variant Variants(std::initializer_list<const VARIANT*> values, LONG lower = 0) {
    unique_variant v;
    SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(values.size()));
    EXPECT_NE(a, nullptr);
    std::size_t i = 0;
    for (const VARIANT* value : values)
        EXPECT_EQ(VariantCopy(static_cast<VARIANT*>(a->pvData) + i++, value), S_OK);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = a;
    return v;
}

// ---- An attached object ----------------------------------------------------------

class Attached : public ::testing::Test {
  protected:
    void SetUp() override {
        TakeThreadError();
        ASSERT_TRUE(io);
        ASSERT_EQ(io->putref_IO(resource.get()), S_OK);
    }
    void TearDown() override { TakeThreadError(); }

    HRESULT WriteString(const std::string& text, VARIANT_BOOL end) {
        unique_bstr data = Bstr(text);
        return io->WriteString(data.get(), end);
    }
    HRESULT ReadString(std::string& text) {
        unique_bstr result;
        const HRESULT hr = io->ReadString(result.put());
        text = Narrow(result.get());
        return hr;
    }
    std::string ReadOk() {
        std::string text;
        EXPECT_EQ(ReadString(text), S_OK);
        return text;
    }
    // What the object holds pending, sent without END; the record is cleared.
    std::string Pending() {
        resource->ClearCalls();
        EXPECT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
        std::string pending;
        for (const std::string& w : resource->Writes()) pending += w;
        resource->ClearCalls();
        return pending;
    }
    // The bytes and END setting of every Write since the record was cleared.
    std::vector<std::pair<std::string, bool>> Sent() {
        std::vector<std::pair<std::string, bool>> sent;
        for (const Call& c : resource->CallsOf(Op::Write))
            sent.emplace_back(c.bytes, c.end != VARIANT_FALSE);
        resource->ClearCalls();
        return sent;
    }

    com_ptr<FormattedIO> io = Create();
    com_ptr<ScriptedResource> resource = ScriptedResource::Create();
};

using Sends = std::vector<std::pair<std::string, bool>>;

}  // namespace qf::acceptance
