// The failure ladder, row by row, for every member's set of rows: what each
// kind of failure becomes, which error object the thread gets, and which
// streams are cleared.
#include <new>
#include <sstream>

#include "component/failure_ladder.h"
#include "errors/loc_com_error.h"
#include "errors/win32_error.h"
#include "tests/component/fixture.h"

namespace qf::test {
namespace {

struct MemberRows {
    const char* member;
    MemberLadder ladder;
    bool win32, locCom, comError;
    bool clearsInput, clearsOutput;
    // Every failure clears the member's streams, whatever its row.
    bool clearsAlways = false;
};

// As the members' table gives them.
const MemberRows kMembers[] = {
    {"IO get", ladder::ioGet, false, false, false, false, false},
    {"IO put", ladder::ioPut, false, false, false, false, false},
    {"BigEndian get", ladder::bigEndianGet, false, false, false, false, false},
    {"WriteString", ladder::writeString, false, true, true, false, true},
    {"WriteIEEEBlock", ladder::writeIEEEBlock, false, true, true, false, true},
    {"WriteNumber", ladder::writeNumber, true, true, true, false, true},
    {"WriteList", ladder::writeList, true, true, true, false, true},
    {"ReadString", ladder::readString, false, true, false, true, false, true},
    {"ReadNumber", ladder::readNumber, false, true, false, true, false, true},
    {"ReadIEEEBlock", ladder::readIEEEBlock, false, true, false, true, false, true},
    {"FlushRead", ladder::flushRead, false, true, false, true, false, true},
    {"ReadList", ladder::readList, true, true, false, true, false, true},
    {"FlushWrite", ladder::flushWrite, false, true, false, false, true},
    {"SetBufferSize", ladder::setBufferSize, false, true, false, true, true},
};

class LadderTest : public ::testing::Test {
  protected:
    void SetUp() override { TakeThreadError(); }

    template <class Failure>
    HRESULT Translate(const MemberLadder& ladder, Failure&& failure) {
        input.setstate(std::ios_base::badbit);
        output.setstate(std::ios_base::badbit);
        try {
            throw std::forward<Failure>(failure);
        } catch (...) {
            return translateCurrentFailure(ladder, &input, &output);
        }
    }
    void ExpectMarkerKept() { EXPECT_EQ(TakeThreadError().description, kMarkerDescription); }
    // A row that clears nothing itself: only the members that clear on every
    // failure have their streams cleared.
    void ExpectClearedAlwaysOnly(const MemberRows& m) {
        EXPECT_EQ(input.good(), m.clearsAlways && m.clearsInput);
        EXPECT_EQ(output.good(), m.clearsAlways && m.clearsOutput);
    }

    std::stringstream input, output;
};

TEST_F(LadderTest, BadPointerIsEPointerWithoutAnErrorObject) {
    for (const MemberRows& m : kMembers) {
        SCOPED_TRACE(m.member);
        SetMarkerError();
        EXPECT_EQ(Translate(m.ladder, bad_pointer()), E_POINTER);
        ExpectMarkerKept();
        ExpectClearedAlwaysOnly(m);
    }
}

TEST_F(LadderTest, Win32FailuresGetANewErrorObjectWhereTheMemberHasTheRow) {
    for (const MemberRows& m : kMembers) {
        SCOPED_TRACE(m.member);
        SetMarkerError();
        const HRESULT hr =
            Translate(m.ladder, win32_hresult_error(msg::notCoerced, DISP_E_TYPEMISMATCH));
        if (m.win32) {
            EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
            ExpectComponentError(TakeThreadError(),
                                 "The variant argument could not be coerced to the desired type.",
                                 1017);
        } else {
            EXPECT_EQ(hr, E_UNEXPECTED);
            ExpectMarkerKept();
        }
        // This row clears no stream of its own.
        ExpectClearedAlwaysOnly(m);
    }
}

TEST_F(LadderTest, PlainWin32ErrorGivesItsCodeAsHresult) {
    SetMarkerError();
    EXPECT_EQ(Translate(ladder::writeNumber, win32_error("disk full", 112)),
              _HRESULT_TYPEDEF_(0x80070070));
    ExpectComponentError(TakeThreadError(), "disk full", 1017);
}

TEST_F(LadderTest, LocalisedErrorsBringTheirOwnErrorObjectAndClearTheMembersStreams) {
    for (const MemberRows& m : kMembers) {
        SCOPED_TRACE(m.member);
        SetMarkerError();
        const HRESULT hr = Translate(m.ladder, localisedError(msg::bufferSizeNotPositive));
        if (m.locCom) {
            EXPECT_EQ(hr, E_INVALIDARG);
            ExpectComponentError(TakeThreadError(), "The Buffer's size must be greater than zero.",
                                 1036);
        } else {
            EXPECT_EQ(hr, E_UNEXPECTED);
            ExpectMarkerKept();
        }
        EXPECT_EQ(input.good(), m.clearsInput);
        EXPECT_EQ(output.good(), m.clearsOutput);
    }
}

TEST_F(LadderTest, ParseErrorsAreLocalisedErrors) {
    for (const MemberRows& m : kMembers) {
        if (!m.locCom) continue;
        SCOPED_TRACE(m.member);
        EXPECT_EQ(Translate(m.ladder, formattedio_parse::formattedio_parse_error(
                                          msg::notParsed.id, msg::notParsed.helpContext)),
                  QF_E_PARSE);
        ExpectComponentError(TakeThreadError(), "Could not parse I/O data", 1034);
    }
}

TEST_F(LadderTest, ComSupportErrorsGetAnErrorObjectFromTheirOwnInformation) {
    for (const MemberRows& m : kMembers) {
        SCOPED_TRACE(m.member);
        SetMarkerError();
        const HRESULT hr = Translate(m.ladder, _com_error(E_OUTOFMEMORY));
        if (m.comError) {
            EXPECT_EQ(hr, E_OUTOFMEMORY);
            const ThreadError e = TakeThreadError();
            EXPECT_TRUE(e.present);
            EXPECT_EQ(e.description, "");
            EXPECT_EQ(e.source, "");
            EXPECT_EQ(e.helpFile, "");
            EXPECT_EQ(e.helpContext, 0u);
            EXPECT_TRUE(IsEqualGUID(e.iid, IID_FormattedIO));
            EXPECT_EQ(input.good(), m.clearsInput);
            EXPECT_EQ(output.good(), m.clearsOutput);
        } else {
            EXPECT_EQ(hr, E_UNEXPECTED);
            ExpectMarkerKept();
            ExpectClearedAlwaysOnly(m);
        }
    }
}

TEST_F(LadderTest, ComSupportErrorWithAnErrorObjectKeepsItsFieldsUnderTheFormattedIOId) {
    ScriptedError scripted;
    scripted.description = u"copy failed";
    scripted.source = u"Elsewhere";
    scripted.helpFile = u"/other.chm";
    scripted.helpContext = 5;
    SetThreadError(scripted);
    com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    EXPECT_EQ(Translate(ladder::writeString, _com_error(E_FAIL, info.get(), true)), E_FAIL);
    scripted.iid = IID_FormattedIO;
    ExpectResourceError(TakeThreadError(), scripted);
}

TEST_F(LadderTest, AnythingElseIsUnexpectedWithoutAnErrorObject) {
    for (const MemberRows& m : kMembers) {
        SCOPED_TRACE(m.member);
        SetMarkerError();
        EXPECT_EQ(Translate(m.ladder, std::bad_alloc()), E_UNEXPECTED);
        EXPECT_EQ(Translate(m.ladder, 42), E_UNEXPECTED);
        EXPECT_EQ(Translate(m.ladder, std::runtime_error("other")), E_UNEXPECTED);
        ExpectMarkerKept();
        ExpectClearedAlwaysOnly(m);
    }
}

TEST_F(LadderTest, MissingStreamsAreNotCleared) {
    try {
        throw localisedError(msg::noResource);
    } catch (...) {
        EXPECT_EQ(translateCurrentFailure(ladder::setBufferSize, nullptr, nullptr), E_FAIL);
    }
    TakeThreadError();
}

}  // namespace
}  // namespace qf::test
