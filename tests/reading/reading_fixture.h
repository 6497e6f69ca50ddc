// Reading numbers, lists and blocks as a client does: responses scripted in
// chunks, results and error objects written down as short words.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/component/fixture.h"
#include "tests/support/escaped_bytes.h"

namespace qf::test {

// Response data that cannot be parsed or converted.
inline constexpr HRESULT kParseFailure = _HRESULT_TYPEDEF_(0x80040041);

// How a case of the reading tables shows in GoogleTest's output: its name and
// its response, instead of a dump of the case's bytes (pointers included).
inline void PrintReadingCase(const char* name, std::string_view response, std::ostream* os) {
    *os << name << " \"" << Escaped(response) << "\"";
}

// A response split into chunks of at most `chunk` bytes, as a resource that
// ends its reads early hands it out: every chunk but the last with status
// "more follows", the last with lastStatus. An empty response is one empty
// chunk.
inline std::vector<Reply> Chunked(const std::string& response, std::size_t chunk = SIZE_MAX,
                                  LONG lastStatus = QF_STATUS_END) {
    std::vector<Reply> replies;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(chunk, response.size() - at);
        replies.push_back({response.substr(at, n), QF_STATUS_MAX_COUNT_READ});
        at += n;
    } while (at < response.size());
    replies.back().status = lastStatus;
    return replies;
}

// The chunk sizes every chunked case is read in: one byte at a time up to whole.
inline const std::vector<std::size_t> kChunkings = {1, 2, 3, 5, 8, 13, 64, SIZE_MAX};

// The shortest text that reads back as the same value of its type.
template <class Real>
std::string Shortest(Real d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// One element of an array: numbers in their shortest form, texts escaped;
// VT_VARIANT elements with their type in front ("I4:1", "R8:2.5", "BSTR:abc").
inline std::string Element(VARTYPE vt, const void* p) {
    switch (vt) {
        case VT_UI1:
            return std::to_string(*static_cast<const BYTE*>(p));
        case VT_I2:
            return std::to_string(*static_cast<const SHORT*>(p));
        case VT_I4:
            return std::to_string(*static_cast<const LONG*>(p));
        case VT_R4:
            return Shortest(*static_cast<const FLOAT*>(p));
        case VT_R8:
            return Shortest(*static_cast<const DOUBLE*>(p));
        case VT_BSTR:
            return Escaped(Narrow(*static_cast<const BSTR*>(p)));
        case VT_VARIANT: {
            const VARIANT& v = *static_cast<const VARIANT*>(p);
            const char* name = v.vt == VT_I4     ? "I4:"
                               : v.vt == VT_R8   ? "R8:"
                               : v.vt == VT_BSTR ? "BSTR:"
                                                 : "?:";
            return name + Element(v.vt, &v.lVal);
        }
        default:
            return "?";
    }
}

// What a read member returned, written down: "OK" and the value, or the
// failure with its error object's description and help context.
struct ReadResult {
    HRESULT hr = S_OK;
    VARTYPE vt = VT_EMPTY;
    std::vector<std::string> elements;  // an array's, or the one number
    LONG lowerBound = 0;
    UINT dimensions = 0;
    ThreadError error;
};

inline ReadResult Describe(HRESULT hr, VARIANT& value) {
    ReadResult r;
    r.hr = hr;
    r.vt = value.vt;
    if (value.vt == VT_R8) r.elements.push_back(Shortest(value.dblVal));
    if (value.vt & VT_ARRAY) {
        SAFEARRAY* a = value.parray;
        const VARTYPE element = static_cast<VARTYPE>(value.vt & ~VT_ARRAY);
        r.dimensions = SafeArrayGetDim(a);
        LONG upper = -1;
        SafeArrayGetLBound(a, 1, &r.lowerBound);
        SafeArrayGetUBound(a, 1, &upper);
        void* data = nullptr;
        SafeArrayAccessData(a, &data);
        const UINT size = SafeArrayGetElemsize(a);
        for (LONG i = 0; i <= upper - r.lowerBound; ++i)
            r.elements.push_back(Element(element, static_cast<BYTE*>(data) + i * size));
        SafeArrayUnaccessData(a);
    }
    if (FAILED(hr)) r.error = TakeThreadError();
    return r;
}

// Message texts with their line breaks as spaces.
inline std::string Unbroken(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    return text;
}

inline std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (std::size_t i = 0; i < words.size(); ++i) s += (i ? "|" : "") + words[i];
    return s;
}

// A successful list or block: one dimension from 0, elements of the type's
// VARTYPE (NumberType values are those codes), joined with "|".
inline void ExpectArray(const ReadResult& r, NumberType type, const std::string& elements) {
    EXPECT_EQ(r.vt, VT_ARRAY | static_cast<VARTYPE>(type));
    EXPECT_EQ(r.dimensions, 1u);
    EXPECT_EQ(r.lowerBound, 0);
    EXPECT_EQ(Joined(r.elements), elements);
}

class ReadingTest : public AttachedTest {
  protected:
    // A new resource attached in place of the last, so that each chunking of a
    // case starts from nothing; putref_IO's HRESULT.
    HRESULT AttachNewResource() {
        resource = ScriptedResource::Create();
        return io->putref_IO(resource.get());
    }
    void Respond(const std::string& response, std::size_t chunk = SIZE_MAX,
                 LONG lastStatus = QF_STATUS_END) {
        resource->QueueReplies(Chunked(response, chunk, lastStatus));
    }

    ReadResult List(NumberType type, const char* separators = nullptr) {
        unique_bstr sep = separators ? Bstr(separators) : unique_bstr();
        unique_variant value;
        const HRESULT hr = io->ReadList(type, sep.get(), value.get());
        return Describe(hr, value);
    }
    ReadResult Number(bool flushToEnd = false, NumberType type = NumberType_R8) {
        unique_variant value;
        const HRESULT hr =
            io->ReadNumber(type, flushToEnd ? VARIANT_TRUE : VARIANT_FALSE, value.get());
        return Describe(hr, value);
    }
    ReadResult Block(NumberType type, bool flushToEnd = false) {
        unique_variant value;
        const HRESULT hr = io->ReadIEEEBlock(
            type, VARIANT_TRUE, flushToEnd ? VARIANT_TRUE : VARIANT_FALSE, value.get());
        return Describe(hr, value);
    }

    // What the next read member finds: ReadString's text, after the response
    // "NEXT\n" has been queued behind everything scripted so far.
    std::string Left() {
        resource->QueueReply("NEXT\n");
        return ReadOk();
    }
};

}  // namespace qf::test
