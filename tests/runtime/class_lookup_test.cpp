// ProgIDs and classes over a registry of the test's own: the recorded platform
// answers for the probe's keys, CurVer, and refused ProgIDs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "quillform/objbase.h"
#include "tests/runtime/class_registry.h"
#include "tests/support/data_path.h"
#include "tests/support/oracle_text.h"

namespace {

using qf::test::oracleInteger;
using qf::test::oracleTokens;
using qf::test::oracleUnits;

// The probe's classes {1234567X-1234-1234-1234-123456789ABC}.
CLSID probeClass(std::uint32_t data1) {
    return {data1, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
}

class ClassLookup : public qf::test::ClassRegistry {
  protected:
    // The keys the probe wrote before asking (tests/data/oracle/com_runtime_probe.c).
    void writeProbeKeys() {
        setDefault(classKey(probeClass(0x1234567A)), u"no inproc");
        setDefault(classKey(probeClass(0x1234567C)) + u"\\InprocServer32", u"");
        setDefault(classKey(probeClass(0x1234567B)) + u"\\ProgID", u"Probe.Class.1");
        setDefault(u"Probe.Class\\CLSID", u"{1234567B-1234-1234-1234-123456789ABC}");
        setDefault(u"Probe.Class\\CurVer", u"Probe.Class.1");
        setDefault(u"Probe.Class.1\\CLSID", u"{1234567A-1234-1234-1234-123456789ABC}");
        setDefault(u"Probe.Bad\\CLSID", u"garbage");
        setDefault(u"Probe.NoClsid", u"x");
        setDefault(u"Probe.CurOnly\\CurVer", u"Probe.Class.1");
        setDefault(u"Probe.CurBad\\CurVer", u"Probe.Nothing");
        setDefault(u"Probe.CurBad\\CLSID", u"{1234567B-1234-1234-1234-123456789ABC}");
    }
};

struct Answer {
    HRESULT hr;
    std::uint32_t data1;
};

// Where we answer otherwise than recorded, and why.
const std::map<std::string, Answer> kDeviations = {
    // A ProgID with only a CurVer key is the current version's class: the
    // recorded platform follows no CurVer and does not find it.
    {"CLSIDFromProgID \"Probe.CurOnly\"", {S_OK, 0x1234567A}},
};

// Every recorded CLSIDFromProgID line, and the CLSIDFromString lines whose
// text is one of the probe's ProgIDs (a text without a brace is a ProgID).
TEST_F(ClassLookup, RecordedProgIdAnswers) {
    writeProbeKeys();
    int cases = 0;
    for (const std::string& line :
         qf::test::oracleLines(qf::test::dataPath("oracle/com_runtime.txt"))) {
        const auto tokens = oracleTokens(line);
        if (tokens.size() != 5 || tokens[2] != "=>" || !tokens[1].starts_with('"')) continue;
        const bool fromString = tokens[0] == "CLSIDFromString";
        if (tokens[0] != "CLSIDFromProgID" && !(fromString && tokens[1].starts_with("\"Probe.")))
            continue;
        SCOPED_TRACE(line);
        Answer expected{static_cast<HRESULT>(oracleInteger(tokens[3])),
                        static_cast<std::uint32_t>(oracleInteger("0x" + tokens[4]))};
        if (const auto d = kDeviations.find(tokens[0] + " " + tokens[1]); d != kDeviations.end())
            expected = d->second;
        const std::u16string text = oracleUnits(tokens[1]);
        CLSID clsid;
        std::memset(&clsid, 0xAB, sizeof clsid);
        const HRESULT hr = fromString ? CLSIDFromString(text.c_str(), &clsid)
                                      : CLSIDFromProgID(text.c_str(), &clsid);
        EXPECT_EQ(hr, expected.hr);
        EXPECT_EQ(clsid.Data1, expected.data1);
        ++cases;
    }
    EXPECT_EQ(cases, 11);
}

TEST_F(ClassLookup, ProgIdOfAClass) {
    writeProbeKeys();
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(probeClass(0x1234567B), &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"Probe.Class.1");
    CoTaskMemFree(progId);
    // As recorded: a class without a ProgID key, one with only a server, and
    // one not registered at all are all REGDB_E_CLASSNOTREG, the result null.
    for (std::uint32_t data1 : {0x1234567Au, 0x1234567Cu, 0x11111111u}) {
        progId = reinterpret_cast<LPOLESTR>(1);
        EXPECT_EQ(ProgIDFromCLSID(probeClass(data1), &progId), REGDB_E_CLASSNOTREG) << data1;
        EXPECT_EQ(progId, nullptr);
    }
    EXPECT_EQ(ProgIDFromCLSID(probeClass(0x1234567B), nullptr), E_INVALIDARG);
}

TEST_F(ClassLookup, NullArgumentsAreInvalid) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(u"Probe.Class", nullptr), E_INVALIDARG);
}

TEST_F(ClassLookup, CurVerChainsAreFollowedAndLoopsEnd) {
    setDefault(u"Chain.A\\CurVer", u"Chain.B");
    setDefault(u"Chain.B\\CurVer", u"Chain.C");
    setDefault(u"Chain.C\\CLSID", u"{1234567A-1234-1234-1234-123456789ABC}");
    setDefault(u"Loop.A\\CurVer", u"Loop.B");
    setDefault(u"Loop.B\\CurVer", u"Loop.A");
    setDefault(u"Self\\CurVer", u"Self");
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Chain.A", &clsid), S_OK);
    EXPECT_EQ(clsid, probeClass(0x1234567A));
    for (const char16_t* progId : {u"Loop.A", u"Self"}) {
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, IID_NULL);
    }
}

TEST_F(ClassLookup, AProgIdIsOneKeyName) {
    // "CLSID\{...}" names a class's own key, whose subkeys have no CLSID value;
    // a ProgID with a backslash is refused before any lookup.
    setDefault(classKey(probeClass(0x1234567A)) + u"\\CLSID",
               u"{1234567A-1234-1234-1234-123456789ABC}");
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID((classKey(probeClass(0x1234567A))).c_str(), &clsid),
              CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
