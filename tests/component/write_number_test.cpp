// WriteNumber through the interface: the exact bytes each value and NumberType
// become, the refusals with their messages, what stays in the write buffer, and the
// message end.
#include <clocale>
#include <limits>
#include <locale>

#include "tests/component/write_fixture.h"
#include "tests/support/comma_locale.h"

namespace qf::test {
namespace {

// Sends single values through WriteNumber on the attached object and compares the bytes that reach
// a scripted resource. WriteNumber hands back the plain HRESULT for refusals and pending output,
// while Written expects success and returns the finished message. A value is first coerced to the
// requested type, then turned into text, then put in the write buffer, and the end flag decides
// whether the buffer leaves as a message. Refusals are checked through the HRESULT, the thread's
// error object and the absence of calls on the resource.
class WriteNumberTest : public WriteTest {
  protected:
    // The type is a plain INT so that tests can also pass codes outside NumberType, such as 0x7F,
    // VT_BOOL or 0x10005. END is on by default, so one call makes one complete message.
    HRESULT WriteNumber(const VARIANT& v, INT type, VARIANT_BOOL end = VARIANT_TRUE) {
        return io->WriteNumber(v, static_cast<NumberType>(type), end);
    }
    // The message one value becomes, written alone with END.
    std::string Written(const VARIANT& v, INT type) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(WriteNumber(v, type), S_OK);
        return Message();
    }
};

// The value is held as a double for both precisions; the R4 test narrows it itself. The text
// leaves out the line feed that END adds.
struct RealCase {
    const char* name;
    double value;
    const char* text;
};

TEST_F(WriteNumberTest, R8TextForms) {
    // Fifteen significant digits, trailing zeros dropped. The exponent after rounding picks the
    // form: fixed from -4 to 14, scientific outside. So 999999999999999.5 rounds to 1e15, whose
    // exponent is 15, and becomes 1e+015, while 999999999999999.4 rounds down and stays fixed. In
    // 1000000000000005 the sixteenth digit is an exact tie: half-to-even would give 1e+015,
    // rounding away from zero gives 1.00000000000001e+015.
    const RealCase cases[] = {
        {"plain fraction", 1.5, "1.5"},
        {"small: scientific with three exponent digits", 1e-7, "1e-007"},
        {"nine integer digits stay fixed", 123456789.0, "123456789"},
        {"exponent equal to the precision", 1e15, "1e+015"},
        {"sixteen digits rounded to fifteen", 1234567890123456.0, "1.23456789012346e+015"},
        {"exponent -4 stays fixed", 0.0001, "0.0001"},
        {"exponent -5 goes scientific", 0.00001, "1e-005"},
        {"0.1 + 0.2 rounds to 0.3", 0.1 + 0.2, "0.3"},
        {"negative integer", -3.0, "-3"},
        {"negative zero", -0.0, "0"},
        {"positive zero", 0.0, "0"},
        {"fifteen nines stay fixed", 999999999999999.0, "999999999999999"},
        {"rounding up to 1e15 switches to scientific", 999999999999999.5, "1e+015"},
        {"just below the rounding point stays fixed", 999999999999999.4, "999999999999999"},
        {"carry into a fifteenth integer digit", 99999999999999.98, "100000000000000"},
        {"largest double below 1e-4 rounds up into fixed", FromBits(0x3f1a36e2eb1c432c), "0.0001"},
        {"fifteen digits below 1e-4 stay scientific", 9.99999999999999e-5, "9.99999999999999e-005"},
        {"exact tie rounds away from zero", 1000000000000005.0, "1.00000000000001e+015"},
        {"negative exact tie rounds away from zero", -1000000000000005.0, "-1.00000000000001e+015"},
        {"fixed with leading zeros", 0.000123456789012345678, "0.000123456789012346"},
        {"three-digit exponent as it is", 1e100, "1e+100"},
        {"largest double", std::numeric_limits<double>::max(), "1.79769313486232e+308"},
        {"smallest subnormal", FromBits(1), "4.94065645841247e-324"},
        {"positive infinity", std::numeric_limits<double>::infinity(), "1.#INF"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "-1.#INF"},
        {"quiet NaN", FromBits(0x7ff8000000000000), "1.#QNAN"},
        {"negative NaN with a payload", FromBits(0xfff8000000000001), "-1.#QNAN"},
        {"indefinite", FromBits(0xfff8000000000000), "-1.#IND"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(R8(c.value), NumberType_R8), std::string(c.text) + "\n");
    }
}

TEST_F(WriteNumberTest, R4TextFormsWidenTheSinglePrecisionValue) {
    // The same rules with seven digits, so the switch to scientific comes at exponent 7. 16777216
    // has eight digits and becomes 1.677722e+007. 12345665 fits a float exactly and is a tie at
    // the seventh digit, which goes up to 1.234567 where half-to-even would give 1.234566.
    const RealCase cases[] = {
        {"nearest float to 123456789 is 123456792", 123456789.0, "1.234568e+008"},
        {"0.1 at seven digits", 0.1, "0.1"},
        {"pi to seven digits", 3.14159265, "3.141593"},
        {"seven nines stay fixed", 9999999.0, "9999999"},
        {"1e7 is scientific", 1e7, "1e+007"},
        {"eight digits go scientific", 16777216.0, "1.677722e+007"},
        {"exact tie rounds away from zero", 12345665.0, "1.234567e+007"},
        {"exact tie in a fraction", 0.00048828125, "0.0004882813"},
        {"float nearest 1e-4 rounds up into fixed", 0.0001, "0.0001"},
        {"1e-5 goes scientific", 0.00001, "1e-005"},
        {"negative zero", -0.0, "0"},
        {"largest float", std::numeric_limits<float>::max(), "3.402823e+038"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        // As a 32-bit value, and as a 64-bit one that the coercion narrows.
        EXPECT_EQ(Written(R4(static_cast<FLOAT>(c.value)), NumberType_R4),
                  std::string(c.text) + "\n");
        EXPECT_EQ(Written(R8(c.value), NumberType_R4), std::string(c.text) + "\n");
    }
    // Infinity is a single-precision value, but the coercion will not narrow it.
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Written(R4(infinity), NumberType_R4), "1.#INF\n");
    EXPECT_EQ(Written(R4(-infinity), NumberType_R4), "-1.#INF\n");
    // Here the float widens to a double infinity, and it is the narrowing back to single precision
    // that overflows. Asked for as NumberType_R8, a double infinity is written as 1.#INF.
    EXPECT_EQ(WriteNumber(R8(infinity), NumberType_R4), DISP_E_OVERFLOW);
}

TEST_F(WriteNumberTest, IntegerForms) {
    EXPECT_EQ(Written(I4(-3), NumberType_I2), "-3\n");
    EXPECT_EQ(Written(I4(-3), NumberType_I4), "-3\n");
    EXPECT_EQ(Written(I4(-3), NumberType_R8), "-3\n");
    EXPECT_EQ(Written(I4(-32768), NumberType_I2), "-32768\n");
    EXPECT_EQ(Written(I4(0), NumberType_I4), "0\n");
    EXPECT_EQ(Written(I4(std::numeric_limits<LONG>::min()), NumberType_I4), "-2147483648\n");
    // A byte has to come out as decimal digits. Inserted into a stream as a character, 255 would
    // be the single byte 0xFF and the 0 below a NUL.
    EXPECT_EQ(Written(I4(255), NumberType_UI1), "255\n");
    EXPECT_EQ(Written(UI1(0), NumberType_UI1), "0\n");
    // Fractions are rounded by the coercion, halves to even.
    EXPECT_EQ(Written(R8(1.4), NumberType_I4), "1\n");
    // The two halves are needed together: rounding up would give 3 and 4, cutting off 2 and 3, and
    // only half-to-even gives 2 and 4.
    EXPECT_EQ(Written(R8(2.5), NumberType_I2), "2\n");
    EXPECT_EQ(Written(R8(3.5), NumberType_UI1), "4\n");
}

TEST_F(WriteNumberTest, TextIsWrittenAsTheNumberItDenotes) {
    for (INT type : {INT{NumberType_BSTR}, INT{NumberType_Any}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Written(Text("42"), type), "42\n");
        // The dropped zero shows that the text is parsed and formatted again, not copied to the
        // output.
        EXPECT_EQ(Written(Text("2.50"), type), "2.5\n");
        EXPECT_EQ(Written(Text("1e-7"), type), "1e-007\n");
    }
    // A number given as NumberType_BSTR goes through the text and back.
    EXPECT_EQ(Written(R8(0.1 + 0.2), NumberType_BSTR), "0.3\n");
}

TEST_F(WriteNumberTest, AnyWritesTheValuesOwnType) {
    EXPECT_EQ(Written(I2(-7), NumberType_Any), "-7\n");
    EXPECT_EQ(Written(I4(100000), NumberType_Any), "100000\n");
    EXPECT_EQ(Written(UI1(200), NumberType_Any), "200\n");
    // The value keeps its seven-digit form. Widened to a double and written with fifteen digits it
    // would read 0.100000001490116.
    EXPECT_EQ(Written(R4(0.1f), NumberType_Any), "0.1\n");
    EXPECT_EQ(Written(R8(0.1), NumberType_Any), "0.1\n");
}

TEST_F(WriteNumberTest, OtherTypesAndReferencesAreConvertedByTheCoercion) {
    // The copy keeps a reference; the coercion follows it.
    double referenced = 0.25;
    VARIANT toDouble;
    // This VARIANT only points at the local double, so the double must outlive both calls and
    // there is nothing to clear afterwards.
    toDouble.vt = VT_BYREF | VT_R8;
    toDouble.pdblVal = &referenced;
    EXPECT_EQ(Written(toDouble, NumberType_R8), "0.25\n");
    EXPECT_EQ(Written(toDouble, NumberType_BSTR), "0.25\n");
    unique_variant inner = I2(-9);
    VARIANT toVariant;
    toVariant.vt = VT_BYREF | VT_VARIANT;
    toVariant.pvarVal = &inner;
    EXPECT_EQ(Written(toVariant, NumberType_I4), "-9\n");
    // Booleans, currency, dates and 64-bit integers as the coercion converts them.
    EXPECT_EQ(Written(OfType(VT_BOOL, VARIANT_TRUE), NumberType_I2), "-1\n");
    // Currency is a 64-bit integer scaled by 10000, so 15000 stands for 1.5.
    EXPECT_EQ(Written(OfType(VT_CY, 15000), NumberType_R8), "1.5\n");
    // 2^53 is 9007199254740992, sixteen digits, so it is rounded to fifteen and goes scientific.
    EXPECT_EQ(Written(OfType(VT_I8, 1LL << 53), NumberType_R8), "9.00719925474099e+015\n");
    unique_variant date = R8(36526.5);
    // A date is stored as a double, so changing the type code alone turns the R8 into a date with
    // the same bits.
    date.vt = VT_DATE;
    EXPECT_EQ(Written(date, NumberType_R8), "36526.5\n");
}

TEST_F(WriteNumberTest, TheTextDoesNotDependOnTheProcesssLocales) {
    // Copied into a string because a later setlocale call may overwrite the returned buffer, and
    // read before std::locale::global, which can change the C locale as well.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    // A global C++ locale with a decimal comma and digit grouping.
    const std::locale previous = std::locale::global(CommaLocale());
    // And the C library's, where a decimal-comma locale is installed.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Attached after the change, so the streams are made under these locales.
    auto fresh = ScriptedResource::Create();
    ASSERT_EQ(io->putref_IO(fresh.get()), S_OK);
    // All three writes happen while both locales are in force. A number formatted under them would
    // get a decimal comma and separators between its digit groups.
    EXPECT_EQ(io->WriteNumber(R8(1234567.5), NumberType_R8, VARIANT_TRUE), S_OK);
    EXPECT_EQ(io->WriteNumber(R4(1.5f), NumberType_R4, VARIANT_TRUE), S_OK);
    EXPECT_EQ(io->WriteNumber(I4(1234567), NumberType_I4, VARIANT_TRUE), S_OK);
    std::locale::global(previous);
    // Restored last, because setting a named global C++ locale also sets the C library's locale.
    std::setlocale(LC_ALL, previousC.c_str());
    EXPECT_EQ(fresh->Writes(), (std::vector<std::string>{"1234567.5\n", "1.5\n", "1234567\n"}));
}

TEST_F(WriteNumberTest, CoercionFailuresAreMessage2008WithTheCoercionsResult) {
    const std::string text = "The variant argument could not be coerced to the desired type.";
    // The description and number are the same for every row; only the HRESULT tells which way the
    // coercion failed.
    const struct {
        const char* name;
        unique_variant value;
        INT type;
        HRESULT hr;
    } cases[] = {
        {"300 into a byte", I4(300), NumberType_UI1, DISP_E_OVERFLOW},
        {"32768 into I2", I4(32768), NumberType_I2, DISP_E_OVERFLOW},
        {"text that is no number", Text("abc"), NumberType_R8, DISP_E_TYPEMISMATCH},
        {"text that is no number, under Any", Text("abc"), NumberType_Any, DISP_E_TYPEMISMATCH},
        {"an array into a number", ArrayOf<double>(VT_R8, {1.0}), NumberType_R8,
         DISP_E_TYPEMISMATCH},
        {"a type code the coercion does not know", R8(1.0), 0x7F, DISP_E_BADVARTYPE},
    };
    // By reference, since each row owns its variant.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteNumber(c.value, c.type), c.hr);
        ExpectComponentError(TakeThreadError(), text, 1017);
    }
    // Each refusal comes before any access to the resource.
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(WriteNumberTest, ValuesWithoutANumberFormAreMessage109AndArraysMessage108) {
    const std::string notNumeric =
        "The VARIANT argument could not be coerced to a valid numeric format.";
    double referenced = 1.5;
    VARIANT byReference;
    byReference.vt = VT_BYREF | VT_R8;
    byReference.pdblVal = &referenced;
    // Plain VARIANTs, so that the by-reference row can sit beside the others. The released ones
    // hold scalars or nothing, so no memory is left to free. In the last row 0x10005 cut to
    // sixteen bits is 5, which is VT_R8, so the coercion succeeds; the full value matches no
    // number type and is refused afterwards.
    const struct {
        const char* name;
        VARIANT value;
        INT type;
    } cases[] = {
        {"Boolean under Any", OfType(VT_BOOL, VARIANT_TRUE).release(), NumberType_Any},
        {"date under Any", OfType(VT_DATE, 0).release(), NumberType_Any},
        {"empty under Any", OfType(VT_EMPTY).release(), NumberType_Any},
        {"null under Any", OfType(VT_NULL).release(), NumberType_Any},
        {"a number by reference under Any", byReference, NumberType_Any},
        // A type outside the enumeration that the coercion accepts.
        {"converted to a Boolean", R8(1.5).release(), VT_BOOL},
        {"converted to a date", R8(1.5).release(), VT_DATE},
        // The coercion sees the low sixteen bits; the text form the whole value.
        {"a type with a numeric low word", R8(1.5).release(), 0x10005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteNumber(c.value, c.type), E_INVALIDARG);
        ExpectComponentError(TakeThreadError(), notNumeric, 1027);
    }
    unique_variant array = ArrayOf<double>(VT_R8, {1.0, 2.0});
    VARIANT arrayByReference = ByReference(array);
    for (const VARIANT* v : {array.get(), &arrayByReference}) {
        // Under Any the array reaches the check for arrays. With NumberType_R8 the coercion fails
        // first, with DISP_E_TYPEMISMATCH.
        EXPECT_EQ(WriteNumber(*v, NumberType_Any), E_INVALIDARG);
        ExpectComponentError(TakeThreadError(),
                             "Expected VARIANT argument to be a single number, not an array.",
                             1026);
    }
    // An array type asked for converts the array (a copy), which is refused after.
    EXPECT_EQ(WriteNumber(array, VT_ARRAY | VT_R8), E_INVALIDARG);
    ExpectComponentError(TakeThreadError(),
                         "Expected VARIANT argument to be a single number, not an array.", 1026);
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(WriteNumberTest, NumbersWithoutEndStayPendingAndJoinTheNextMessage) {
    EXPECT_EQ(WriteNumber(R8(1.5), NumberType_R8, VARIANT_FALSE), S_OK);
    EXPECT_EQ(WriteNumber(R8(2.5), NumberType_R8, VARIANT_FALSE), S_OK);
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(WriteNumber(I4(3), NumberType_I4, VARIANT_TRUE), S_OK);
    // Nothing is put between the numbers: 1.5, 2.5 and 3 run together, and the one line feed comes
    // with END. A caller that wants separators has to write them.
    EXPECT_EQ(Message(), "1.52.53\n");
    // Any non-zero flag ends the message; the resource's own END setting decides.
    resource->SetSendEnd(VARIANT_FALSE);
    // The low byte of 0x100 is zero, so a flag cut down to one byte would read as false.
    EXPECT_EQ(WriteNumber(I4(4), NumberType_I4, 0x100), S_OK);
    const std::vector<Call> writes = resource->CallsOf(Op::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, "4\n");
    // With the resource's setting off, the end flag still adds the line feed and sends the buffer,
    // but without the END signal.
    EXPECT_EQ(writes[0].end, VARIANT_FALSE);
}

TEST_F(WriteNumberTest, RefusalsLeaveTheWriteBufferAsItWas) {
    // Stays pending through three kinds of refusal: a range overflow, a type without a number
    // form, and text that is no number. The successful write below then shows that nothing was
    // added or lost.
    EXPECT_EQ(Write("VOLT ", false), S_OK);
    EXPECT_EQ(WriteNumber(I4(300), NumberType_UI1), DISP_E_OVERFLOW);
    EXPECT_EQ(WriteNumber(OfType(VT_BOOL), NumberType_Any), E_INVALIDARG);
    EXPECT_EQ(WriteNumber(Text("x"), NumberType_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(WriteNumber(R8(2.5), NumberType_R8), S_OK);
    EXPECT_EQ(Message(), "VOLT 2.5\n");
}

TEST_F(WriteNumberTest, ATransferThatFailsMidMessageIsReportedNotAnEmptyEnd) {
    // The text -1.25e-100 has ten characters, so with pieces of four the failure comes while the
    // number is still being written. Ending the message after that would find an empty buffer and
    // hide the real cause.
    FailTheFirstPieceOfALongMessage(4);
    ExpectTheResourcesFailure(WriteNumber(R8(-1.25e-100), NumberType_R8));
    // The stream was cleared: the next call works, from an empty buffer.
    EXPECT_EQ(WriteNumber(I4(7), NumberType_I4), S_OK);
    // Only the last write is compared, since a failed write is recorded too.
    EXPECT_EQ(resource->Writes().back(), "7\n");
}

TEST_F(WriteNumberTest, AFailedEndReturnsTheResourcesErrorAndEmptiesTheBuffer) {
    // The short text fits in the buffer, so the write that fails is the one made by END.
    resource->FailNext(Op::Write, kTimeout, scripted);
    ExpectTheResourcesFailure(WriteNumber(R8(1.5), NumberType_R8));
    // The failed message is dropped, so it cannot turn up in front of the next one.
    EXPECT_EQ(Pending(), "");
}

TEST_F(WriteNumberTest, LongOutputLeavesInPiecesOfTheWriteAreasSize) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 5), S_OK);
    EXPECT_EQ(WriteNumber(R8(-1.23456789012346e-300), NumberType_R8), S_OK);
    const std::vector<Call> writes = resource->CallsOf(Op::Write);
    // The text has 22 characters and the line feed makes 23 bytes: four full pieces of five and a
    // last one of three.
    ASSERT_EQ(writes.size(), 5u);
    std::string joined;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        joined += writes[i].bytes;
        if (i + 1 < writes.size()) {
            EXPECT_EQ(writes[i].bytes.size(), 5u);
            // END may go only with the last piece; on an earlier one the device would take the
            // message as finished.
            EXPECT_EQ(writes[i].end, VARIANT_FALSE);
        }
    }
    EXPECT_EQ(joined, "-1.23456789012346e-300\n");
    EXPECT_EQ(writes.back().end, VARIANT_TRUE);
}

}  // namespace
}  // namespace qf::test
