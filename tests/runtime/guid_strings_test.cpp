// Class and interface identifiers as text: the recorded platform answers for
// well-formed and malformed texts, round trips, and buffer sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "quillform/holders.h"
#include "quillform/objbase.h"
#include "tests/support/data_path.h"
#include "tests/support/oracle_text.h"

namespace {

using qf::test::oracleInteger;
using qf::test::oracleTokens;
using qf::test::oracleUnits;

const CLSID kClass = {0xDB8CBF1D, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};

// Every recorded CLSIDFromString / IIDFromString line: the HRESULT, and on
// success Data1. (On failure the platform leaves a half-read value; we leave
// GUID_NULL, which the lines below check separately.)
TEST(GuidStrings, RecordedAnswers) {
    int cases = 0;
    for (const std::string& line :
         qf::test::oracleLines(qf::test::dataPath("oracle/com_runtime.txt"))) {
        const auto tokens = oracleTokens(line);
        if (tokens.size() != 5 || tokens[2] != "=>") continue;
        const bool clsid = tokens[0] == "CLSIDFromString";
        if (!clsid && tokens[0] != "IIDFromString") continue;
        // Texts naming the probe's registered ProgIDs are checked with the class lookups.
        if (tokens[1].starts_with("\"Probe.")) continue;
        SCOPED_TRACE(line);
        const bool isNull = tokens[1] == "NULL";
        const std::u16string text = isNull ? std::u16string() : oracleUnits(tokens[1]);
        GUID guid;
        std::memset(&guid, 0xAB, sizeof guid);
        const HRESULT hr = clsid ? CLSIDFromString(isNull ? nullptr : text.c_str(), &guid)
                                 : IIDFromString(isNull ? nullptr : text.c_str(), &guid);
        EXPECT_EQ(hr, static_cast<HRESULT>(oracleInteger(tokens[3])));
        if (hr == S_OK && !isNull)
            EXPECT_EQ(guid.Data1, static_cast<std::uint32_t>(oracleInteger("0x" + tokens[4])));
        else
            EXPECT_EQ(guid, IID_NULL) << "a null text or a failed parse leaves GUID_NULL";
        ++cases;
    }
    EXPECT_EQ(cases, 40);
}

TEST(GuidStrings, EveryFieldReadsBackInEitherCase) {
    GUID guid;
    ASSERT_EQ(CLSIDFromString(u"{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}", &guid), S_OK);
    EXPECT_EQ(guid, kClass);
    ASSERT_EQ(IIDFromString(u"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}", &guid), S_OK);
    EXPECT_EQ(guid, kClass);
}

TEST(GuidStrings, RandomGuidsRoundTrip) {
    std::mt19937_64 random(9);
    for (int i = 0; i < 2000; ++i) {
        GUID guid;
        const std::uint64_t a = random(), b = random();
        std::memcpy(&guid, &a, 8);
        std::memcpy(reinterpret_cast<char*>(&guid) + 8, &b, 8);
        OLECHAR text[39];
        ASSERT_EQ(StringFromGUID2(guid, text, 39), 39);
        GUID back;
        ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
        ASSERT_EQ(back, guid);
        ASSERT_EQ(IIDFromString(text, &back), S_OK);
        ASSERT_EQ(back, guid);
    }
}

TEST(GuidStrings, StringFromGuid2NeedsRoomForTheNul) {
    OLECHAR text[40];
    std::fill(std::begin(text), std::end(text), u'#');
    EXPECT_EQ(StringFromGUID2(kClass, text, 38), 0);
    EXPECT_EQ(text[0], u'#') << "nothing written into a short buffer";
    EXPECT_EQ(StringFromGUID2(kClass, text, 40), 39);
    EXPECT_EQ(std::u16string(text), u"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}");
    // The recorded platform answers 39 for a null buffer without writing; 0 here.
    EXPECT_EQ(StringFromGUID2(kClass, nullptr, 39), 0);
}

TEST(GuidStrings, StringFromClsidAndIidGiveTaskMemory) {
    for (auto* fn : {&StringFromCLSID, &StringFromIID}) {
        LPOLESTR text = nullptr;
        ASSERT_EQ(fn(kClass, &text), S_OK);
        EXPECT_EQ(std::u16string(text), u"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}");
        CoTaskMemFree(text);
        // The recorded platform crashes on a null out pointer.
        EXPECT_EQ(fn(kClass, nullptr), E_INVALIDARG);
    }
}

TEST(GuidStrings, NullResultPointersAreRefused) {
    EXPECT_EQ(CLSIDFromString(u"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}", nullptr), E_INVALIDARG);
    EXPECT_EQ(IIDFromString(u"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}", nullptr), E_INVALIDARG);
}

}  // namespace
