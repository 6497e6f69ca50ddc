// The error-object functions as a client sees them that declares the
// platform's documented x64 layouts itself: plain C vtables in the documented
// slot order and functions with C linkage, none of this project's headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// Four, two, two and eight bytes fill sixteen with no padding, so two of these can be compared
// with memcmp, as the test does at its end.
struct Guid {
    std::uint32_t d1;
    std::uint16_t d2, d3;
    std::uint8_t d4[8];
};

struct ErrorInfo;
// Calls go through fixed slots, so the order of the members is the contract and their names are
// not. GetDescription is the sixth pointer, at byte offset 40; moving or inserting a member would
// make the calls after it land in the wrong function.
struct ErrorInfoVtbl {
    HRESULT (*QueryInterface)(ErrorInfo*, const Guid*, void**);
    ULONG (*AddRef)(ErrorInfo*);
    ULONG (*Release)(ErrorInfo*);
    HRESULT (*GetGUID)(ErrorInfo*, Guid*);
    HRESULT (*GetSource)(ErrorInfo*, BSTR*);
    HRESULT (*GetDescription)(ErrorInfo*, BSTR*);
    HRESULT (*GetHelpFile)(ErrorInfo*, BSTR*);
    HRESULT (*GetHelpContext)(ErrorInfo*, DWORD*);
};
// Stands for the start of an object that the library allocates. A client holds it by pointer and
// never creates or copies one.
struct ErrorInfo {
    const ErrorInfoVtbl* vtbl;
};

struct CreateErrorInfoObj;
struct CreateErrorInfoVtbl {
    HRESULT (*QueryInterface)(CreateErrorInfoObj*, const Guid*, void**);
    ULONG (*AddRef)(CreateErrorInfoObj*);
    ULONG (*Release)(CreateErrorInfoObj*);
    HRESULT (*SetGUID)(CreateErrorInfoObj*, const Guid*);
    HRESULT (*SetSource)(CreateErrorInfoObj*, const OLECHAR*);
    HRESULT (*SetDescription)(CreateErrorInfoObj*, const OLECHAR*);
    HRESULT (*SetHelpFile)(CreateErrorInfoObj*, const OLECHAR*);
    HRESULT (*SetHelpContext)(CreateErrorInfoObj*, DWORD);
};
struct CreateErrorInfoObj {
    const CreateErrorInfoVtbl* vtbl;
};

// {1CF2B120-547D-101B-8E65-08002B2BD119}
constexpr Guid kIidErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
// The bytes of d4 all differ, so a swapped or dropped byte shows in the comparison.
constexpr Guid kSomeInterface = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

}  // namespace

// The platform's functions, declared as a C client declares them.
extern "C" {
// With C linkage the names carry no parameter types, so the linker can't notice a declaration that
// disagrees with the definition.
HRESULT CreateErrorInfo(CreateErrorInfoObj** pperrinfo);
HRESULT SetErrorInfo(ULONG dwReserved, ErrorInfo* perrinfo);
HRESULT GetErrorInfo(ULONG dwReserved, ErrorInfo** pperrinfo);
void SysFreeString(BSTR);
}

TEST(ErrorInfoAbi, ACClientBuildsSetsAndReadsAnErrorObject) {
    CreateErrorInfoObj* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), 0);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->vtbl->SetDescription(create, u"No valid COM I/O resource"), 0);
    EXPECT_EQ(create->vtbl->SetSource(create, u"Quillform"), 0);
    EXPECT_EQ(create->vtbl->SetHelpFile(create, u"instrcom.chm"), 0);
    EXPECT_EQ(create->vtbl->SetHelpContext(create, 1030), 0);
    EXPECT_EQ(create->vtbl->SetGUID(create, &kSomeInterface), 0);

    ErrorInfo* info = nullptr;
    // The query adds a reference for info, which keeps the object alive when create is released
    // next.
    ASSERT_EQ(create->vtbl->QueryInterface(create, &kIidErrorInfo, reinterpret_cast<void**>(&info)),
              0);
    create->vtbl->Release(create);
    EXPECT_EQ(SetErrorInfo(0, info), 0);
    info->vtbl->Release(info);  // the slot holds the last reference

    ErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), 0);
    ASSERT_NE(got, nullptr);
    BSTR text = nullptr;
    ASSERT_EQ(got->vtbl->GetDescription(got, &text), 0);
    EXPECT_EQ(std::u16string(text), u"No valid COM I/O resource");
    // The byte count precedes the text.
    std::uint32_t bytes;
    // 25 characters of two bytes each give 50; the terminating NUL is not counted. The copy avoids
    // reading the prefix through a pointer of another type.
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - 4, 4);
    EXPECT_EQ(bytes, 2 * std::u16string(text).size());
    // Each getter hands over a string that the caller must free, here before text is reused.
    SysFreeString(text);
    ASSERT_EQ(got->vtbl->GetSource(got, &text), 0);
    EXPECT_EQ(std::u16string(text), u"Quillform");
    SysFreeString(text);
    ASSERT_EQ(got->vtbl->GetHelpFile(got, &text), 0);
    EXPECT_EQ(std::u16string(text), u"instrcom.chm");
    SysFreeString(text);
    DWORD context = 0;
    EXPECT_EQ(got->vtbl->GetHelpContext(got, &context), 0);
    EXPECT_EQ(context, 1030u);
    Guid guid{};
    EXPECT_EQ(got->vtbl->GetGUID(got, &guid), 0);
    EXPECT_EQ(std::memcmp(&guid, &kSomeInterface, sizeof guid), 0);
    // A count of zero shows that the references of create, info and the slot were all given back.
    EXPECT_EQ(got->vtbl->Release(got), 0u);

    // A non-null start value proves that the call itself writes null when it finds nothing.
    got = reinterpret_cast<ErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &got), 1);  // S_FALSE: the slot is empty
    EXPECT_EQ(got, nullptr);
}
