// Token values as VARIANTs: the number types, texts through the ANSI code
// page, and a whole response scanned into them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsing/variant_token_sink.h"
#include "quillform/holders.h"

namespace qf::test {
namespace {

std::u16string textOf(const VARIANT& v) {
    return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"<not text>";
}

TEST(VariantTokenSink, WritesNumbersAndTexts) {
    unique_variant v;
    VariantTokenSink sink(v);
    sink.integer(-7);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, -7);
    sink.text("abc");
    EXPECT_EQ(textOf(v), u"abc");
    // A text replaced by a number is freed (the leak checker watches).
    sink.real(2.5);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 2.5);
    sink.text("");
    EXPECT_EQ(textOf(v), u"");
    EXPECT_NE(v.bstrVal, nullptr);
}

TEST(VariantTokenSink, TextComesThroughTheAnsiCodePage) {
    unique_variant v;
    VariantTokenSink sink(v);
    sink.text(
        "caf\xE9 \x80"
        "5");
    EXPECT_EQ(textOf(v), u"caf\u00E9 \u20AC5");
    // The text ends at its first NUL byte.
    sink.text(std::string("a\0b", 3));
    EXPECT_EQ(textOf(v), u"a");
}

TEST(VariantTokenSink, LongTextsConvertWhole) {
    unique_variant v;
    VariantTokenSink sink(v);
    sink.text(std::string(5000, 'x'));
    EXPECT_EQ(textOf(v), std::u16string(5000, u'x'));
}

TEST(VariantTokenSink, TakesTheValuesOfAScan) {
    BytesScanSource source("1,abc,2.5,\xE9t\xE9\n");
    unique_variant v;
    VariantTokenSink sink(v);
    ResponseScanner scanner(source, ParseMode_AnyList, sink, ",");
    ASSERT_EQ(scanner.nextToken(), ParseMode_AnyList);
    ASSERT_EQ(scanner.nextToken(), Token_Integer);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 1);
    ASSERT_EQ(scanner.nextToken(), Token_Separator);
    ASSERT_EQ(scanner.nextToken(), Token_String);
    EXPECT_EQ(textOf(v), u"abc");
    ASSERT_EQ(scanner.nextToken(), Token_Separator);
    ASSERT_EQ(scanner.nextToken(), Token_Real);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 2.5);
    ASSERT_EQ(scanner.nextToken(), Token_Separator);
    // Bytes 0x80-0xFF start no token: the first is dropped, the rest of
    // the item is text.
    ASSERT_EQ(scanner.nextToken(), Token_String);
    EXPECT_EQ(textOf(v), u"t\u00E9");
    EXPECT_EQ(scanner.nextToken(), Token_Newline);
    EXPECT_EQ(scanner.nextToken(), Token_End);
}

}  // namespace
}  // namespace qf::test
