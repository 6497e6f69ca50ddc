// The error kinds: what each carries, how its error object is built and
// copied, and how a resource's failure is taken from the thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "errors/error_info.h"
#include "errors/loc_com_error.h"
#include "errors/module_settings.h"
#include "errors/resource_string.h"
#include "errors/win32_error.h"
#include "tests/support/com_client.h"
#include "tests/support/scripted_resource.h"

namespace qf::test {
namespace {

using qf::test::Narrow;
using qf::test::ScriptedError;

std::string Text(const qf::unique_bstr& s) {
    return Narrow(s.get());
}

TEST(ModuleSettings, SourceAndHelpFileComeFromTheStringTableAndTheModulePath) {
    EXPECT_EQ(Narrow(sourceText()), "Quillform");
    char path[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    std::string exe(path);
    EXPECT_EQ(Narrow(helpFilePath()), exe.substr(0, exe.rfind('/') + 1) + "instrcom.chm");
}

TEST(ResourceString, LoadsKnownTextsAndLeavesUnknownOnesEmpty) {
    ResourceString known(2009);
    EXPECT_EQ(known.narrow(), "An internal error occurred.  Please contact your I/O vendor.");
    EXPECT_TRUE(known.loaded());
    EXPECT_EQ(Narrow(known.wide()), known.narrow());
    ResourceString unknown(9999);
    EXPECT_EQ(unknown.narrow(), "");
    EXPECT_EQ(unknown.wide(), nullptr);
    EXPECT_FALSE(unknown.loaded());
    ResourceString fallback(9999, 118);
    EXPECT_EQ(fallback.narrow(), "Quillform");
}

TEST(LocComError, MessageIdGivesTextAndAnErrorObjectWithTheGivenFields) {
    const OLECHAR file[] = u"/help/file.chm";
    const OLECHAR source[] = u"Src";
    loc_com_error e(112, 1030, file, source, IID_FormattedIO, E_FAIL);
    const std::string text =
        "No valid COM I/O resource available, set the IO property to a valid COM I/O resource.";
    EXPECT_EQ(e.what(), text);
    EXPECT_EQ(e.hresult(), E_FAIL);
    ErrorFields f = readErrorInfo(e.error_info());
    EXPECT_EQ(Text(f.description), text);
    EXPECT_EQ(Text(f.helpFile), "/help/file.chm");
    EXPECT_EQ(Text(f.source), "Src");
    EXPECT_EQ(f.helpContext, 1030u);
    EXPECT_TRUE(IsEqualGUID(f.iid, IID_FormattedIO));
}

TEST(LocComError, UnknownMessageGivesAnEmptyDescription) {
    loc_com_error e(9999, 1, helpFilePath(), sourceText(), IID_FormattedIO, E_FAIL);
    EXPECT_STREQ(e.what(), "");
    ASSERT_NE(e.error_info(), nullptr);
    EXPECT_EQ(Text(readErrorInfo(e.error_info()).description), "");
}

TEST(LocComError, DescriptionBecomesTheNarrowMessageText) {
    loc_com_error e(u"caf\u00e9", 7, helpFilePath(), sourceText(), IID_FormattedIO, E_INVALIDARG);
    EXPECT_STREQ(e.what(), "caf\xe9");
    EXPECT_EQ(e.hresult(), E_INVALIDARG);
    EXPECT_EQ(readErrorInfo(e.error_info()).description.get()[3], u'\u00e9');
}

TEST(LocComError, FromWin32ErrorTakesItsTextAndHresultWithTheModuleSettings) {
    loc_com_error e(win32_hresult_error(2003, DISP_E_BADINDEX), 1011, IID_FormattedIO);
    EXPECT_STREQ(e.what(), "Bad Array Argument");
    EXPECT_EQ(e.hresult(), DISP_E_BADINDEX);
    ErrorFields f = readErrorInfo(e.error_info());
    EXPECT_EQ(Text(f.description), "Bad Array Argument");
    EXPECT_EQ(Text(f.source), "Quillform");
    EXPECT_EQ(Text(f.helpFile), Narrow(helpFilePath()));
    EXPECT_EQ(f.helpContext, 1011u);
}

TEST(LocComError, CopyBuildsANewErrorObjectWithTheSameFields) {
    loc_com_error original = localisedError(msg::endOnEmptyBuffer);
    loc_com_error copy(original);
    EXPECT_NE(copy.error_info(), original.error_info());
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_EQ(copy.hresult(), E_FAIL);
    ErrorFields a = readErrorInfo(original.error_info()), b = readErrorInfo(copy.error_info());
    EXPECT_EQ(Text(a.description), Text(b.description));
    EXPECT_EQ(Text(a.source), Text(b.source));
    EXPECT_EQ(Text(a.helpFile), Text(b.helpFile));
    EXPECT_EQ(a.helpContext, b.helpContext);
    EXPECT_TRUE(IsEqualGUID(a.iid, b.iid));
}

TEST(LocComError, SetErrorInfoHandsTheObjectToTheThread) {
    qf::test::TakeThreadError();
    EXPECT_EQ(localisedError(msg::bufferSizeNotPositive).set_error_info(), E_INVALIDARG);
    qf::test::ThreadError e = qf::test::TakeThreadError();
    EXPECT_EQ(e.description, "The Buffer's size must be greater than zero.");
    EXPECT_EQ(e.helpContext, 1036u);
}

TEST(ParseError, HasNoMessageTextButAFullErrorObject) {
    formattedio_parse::formattedio_parse_error e(129, 1049);
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(e.hresult(), QF_E_PARSE);
    ErrorFields f = readErrorInfo(e.error_info());
    EXPECT_EQ(Text(f.description), "Couldn't interpret I/O data as single number.");
    EXPECT_EQ(f.helpContext, 1049u);
    EXPECT_EQ(Text(f.source), "Quillform");
    EXPECT_TRUE(IsEqualGUID(f.iid, IID_FormattedIO));
    formattedio_parse::formattedio_parse_error d(u"item 3 broken", 1034);
    EXPECT_EQ(Text(readErrorInfo(d.error_info()).description), "item 3 broken");
}

TEST(RaiseThreadError, CarriesTheThreadsErrorObjectWithTheResourcesHresult) {
    ScriptedError scripted;
    scripted.description = u"device says no";
    scripted.source = u"Dev";
    scripted.helpFile = u"/dev.chm";
    scripted.helpContext = 31;
    scripted.iid = IID_IClassFactory;
    qf::test::SetThreadError(scripted);
    try {
        raiseThreadError(_HRESULT_TYPEDEF_(0xBFFF0000));
        FAIL() << "no failure";
    } catch (const loc_com_error& e) {
        EXPECT_EQ(e.hresult(), _HRESULT_TYPEDEF_(0xBFFF0000));
        EXPECT_STREQ(e.what(), "");
        ErrorFields f = readErrorInfo(e.error_info());
        EXPECT_EQ(Text(f.description), "device says no");
        EXPECT_EQ(Text(f.source), "Dev");
        EXPECT_EQ(Text(f.helpFile), "/dev.chm");
        EXPECT_EQ(f.helpContext, 31u);
        EXPECT_TRUE(IsEqualGUID(f.iid, IID_IClassFactory));
    }
    // The thread's object was taken.
    EXPECT_FALSE(qf::test::TakeThreadError().present);
}

TEST(RaiseThreadError, WithoutAnErrorObjectIsTheComSupportErrorEPointer) {
    qf::test::TakeThreadError();
    try {
        raiseThreadError(E_FAIL);
        FAIL() << "no failure";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST(ComError, ConversionReadsItsErrorObject) {
    loc_com_error plain(_com_error(E_OUTOFMEMORY), IID_FormattedIO);
    EXPECT_EQ(plain.hresult(), E_OUTOFMEMORY);
    EXPECT_STREQ(plain.what(), "");
    ScriptedError scripted;
    scripted.description = u"inner";
    qf::test::SetThreadError(scripted);
    qf::com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    loc_com_error rich(_com_error(E_FAIL, info.get(), true), IID_FormattedIO);
    EXPECT_STREQ(rich.what(), "inner");
    ErrorFields f = readErrorInfo(rich.error_info());
    EXPECT_EQ(f.helpContext, scripted.helpContext);
    EXPECT_TRUE(IsEqualGUID(f.iid, IID_FormattedIO));
}

TEST(Win32Error, HresultOfTheCode) {
    EXPECT_EQ(win32_error("x", 0).hresult(), 0);
    EXPECT_EQ(win32_error("x", 5).hresult(), _HRESULT_TYPEDEF_(0x80070005));
    EXPECT_EQ(win32_error("x", 0x12345).hresult(), _HRESULT_TYPEDEF_(0x80072345));
    EXPECT_EQ(win32_error("x", 0x80004005).hresult(), E_FAIL);
    EXPECT_EQ(win32_hresult_error(2004, E_OUTOFMEMORY).hresult(), E_OUTOFMEMORY);
    EXPECT_STREQ(win32_hresult_error(2004, E_OUTOFMEMORY).what(),
                 "The system cannot allocate enough memory to complete the operation.");
    EXPECT_STREQ(bad_pointer().what(), "Bad Pointer.");
}

}  // namespace
}  // namespace qf::test
