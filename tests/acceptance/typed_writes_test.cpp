// WriteNumber, WriteList and WriteIEEEBlock at the edges of their values: the
// ends of every number type and the special floating-point values, flags that
// are true without being VARIANT_TRUE, arrays at the ends of the index range,
// and the bytes of blocks in both byte orders for any non-zero BigEndian.
#include <cfloat>
#include <climits>
#include <cmath>

#include "tests/acceptance/client.h"

namespace qf::acceptance {
namespace {

// Adds to the attached client the steps these tests repeat: List and Block make one typed write,
// and Message then checks that exactly one message went out and hands back its bytes. A test that
// expects nothing to be sent looks at Pending instead, since Message fails when there was no send.
class TypedWrites : public Attached {
  protected:
    // The message a call sent, alone and with END.
    std::string Message() {
        // Tests call this after every write in a loop and expect a size of 1 each time, so they
        // rely on Sent giving only what went out since it was last asked.
        const Sends sent = Sent();
        EXPECT_EQ(sent.size(), 1u);
        // EXPECT_EQ does not leave the function, so without this return an empty result would go
        // on to back(), which is undefined for an empty container.
        if (sent.empty()) return {};
        EXPECT_TRUE(sent.back().second);
        return sent.back().first;
    }
    HRESULT List(const VARIANT& array, INT type, const std::string& separator = ",",
                 VARIANT_BOOL end = VARIANT_TRUE) {
        // A plain struct copy: it shares the caller's SAFEARRAY and has no destructor, so the
        // array is still freed once, by its owner.
        VARIANT argument = array;
        unique_bstr text = Bstr(separator);
        const HRESULT hr = io->WriteList(&argument, static_cast<NumberType>(type), text.get(), end);
        // Compares the VARIANT itself byte by byte, that is its type and its pointer; a change to
        // the elements behind the pointer would not show here.
        EXPECT_EQ(std::memcmp(&argument, &array, sizeof argument), 0);
        return hr;
    }
    HRESULT Block(const VARIANT& array, const std::u16string& command = u"",
                  VARIANT_BOOL end = VARIANT_TRUE) {
        // The command is passed as UTF-16 with its full length, so tests can put a zero character
        // in the middle of it. The empty default gives a message that starts at the '#'.
        unique_bstr text = Wide(command);
        return io->WriteIEEEBlock(text.get(), array, end);
    }
};

// One value, the type to write it as and the text expected on the wire, without the newline that
// END adds.
struct NumberCase {
    const char* name;
    unique_variant value;
    INT type;
    std::string text;
};

TEST_F(TypedWrites, NumbersAtTheEdgesOfEveryType) {
    // The largest double below 0.0001. To 15 significant digits it rounds to 0.0001 itself, whose
    // exponent of -4 is the last one written in the fixed form, so the form has to be chosen after
    // rounding.
    const double below0001 = std::nextafter(0.0001, 0.0);
    std::vector<NumberCase> cases;
    auto add = [&](const char* name, unique_variant v, INT type, std::string text) {
        cases.push_back({name, std::move(v), type, std::move(text)});
    };
    add("I2 max", I2(SHRT_MAX), NumberType_I2, "32767");
    add("I2 min", I2(SHRT_MIN), NumberType_I2, "-32768");
    // Halves go to the even neighbour: -0.5 lies between -1 and 0 and gives 0, 2.5 gives 2, 3.5
    // gives 4 and -2.5 gives -2.
    add("-0.5 to I2 rounds to even", R8(-0.5), NumberType_I2, "0");
    add("2.5 to I2", R8(2.5), NumberType_I2, "2");
    add("3.5 to I2", R8(3.5), NumberType_I2, "4");
    add("-2.5 to I2", R8(-2.5), NumberType_I2, "-2");
    add("I4 min", I4(INT_MIN), NumberType_I4, "-2147483648");
    // The range is judged after rounding: 2147483647.4 is above INT_MAX, yet its nearest integer
    // is INT_MAX. In the same way -0.4 below is accepted as a UI1 of 0.
    add("I4 max from R8", R8(2147483647.4), NumberType_I4, "2147483647");
    add("I4 min from text", Str("-2147483648"), NumberType_I4, "-2147483648");
    add("UI1 zero", UI1(0), NumberType_UI1, "0");
    add("UI1 max", UI1(255), NumberType_UI1, "255");
    add("254.5 to UI1", R8(254.5), NumberType_UI1, "254");
    add("-0.4 to UI1", R8(-0.4), NumberType_UI1, "0");
    add("UI1 as I2", UI1(200), NumberType_I2, "200");
    // An R4 is written with up to seven significant digits, trailing zeros dropped, and an
    // exponent of at least three digits.
    add("R4 max", R4(FLT_MAX), NumberType_R4, "3.402823e+038");
    add("R4 lowest", R4(-FLT_MAX), NumberType_R4, "-3.402823e+038");
    add("R4 smallest normal", R4(FLT_MIN), NumberType_R4, "1.175494e-038");
    add("R4 smallest subnormal", R4Bits(1), NumberType_R4, "1.401298e-045");
    add("R4 seven nines", R4(9999999.0f), NumberType_R4, "9999999");
    // 16777216 has eight digits, one more than the precision, so it turns to the exponent form and
    // rounds to 1.677722; 9999999 above has seven and stays fixed.
    add("R4 2^24", R4(16777216.0f), NumberType_R4, "1.677722e+007");
    add("R4 0.0001", R4(0.0001f), NumberType_R4, "0.0001");
    add("R4 1e-5", R4(1e-5f), NumberType_R4, "1e-005");
    add("R4 -0", R4(-0.0f), NumberType_R4, "0");
    // 1e-50 is far below the smallest R4 subnormal, about 1.4e-45, so the conversion gives zero
    // and is not treated as an error.
    add("R4 underflow from R8", R8(1e-50), NumberType_R4, "0");
    add("R4 +inf", R4(INFINITY), NumberType_R4, "1.#INF");
    add("R4 -inf", R4(-INFINITY), NumberType_R4, "-1.#INF");
    // Only this pattern, with sign and quiet bit set and no payload, is written as IND. One
    // payload bit more, as in 0xFFC00001, makes it a QNAN that keeps its sign, and a signalling
    // NaN is written like a quiet one.
    add("R4 default NaN", R4Bits(0xFFC00000), NumberType_R4, "-1.#IND");
    add("R4 quiet NaN", R4Bits(0x7FC00000), NumberType_R4, "1.#QNAN");
    add("R4 negative NaN with payload", R4Bits(0xFFC00001), NumberType_R4, "-1.#QNAN");
    add("R4 signalling NaN", R4Bits(0x7F800001), NumberType_R4, "1.#QNAN");
    add("R8 max", R8(DBL_MAX), NumberType_R8, "1.79769313486232e+308");
    // DBL_MIN is 2.2250738585072014e-308; its 15 digits end in a zero, which is dropped, so 14 are
    // left.
    add("R8 smallest normal", R8(DBL_MIN), NumberType_R8, "2.2250738585072e-308");
    add("R8 smallest subnormal", R8Bits(1), NumberType_R8, "4.94065645841247e-324");
    // Subnormals have fewer bits: 1e-310 is only about 2e13 steps of the smallest subnormal, so
    // the error of the nearest one already shows in the fifteenth digit.
    add("R8 subnormal", R8(1e-310), NumberType_R8, "9.99999999999997e-311");
    add("R8 fifteen nines", R8(999999999999999.0), NumberType_R8, "999999999999999");
    // Rounding to 15 digits carries into a sixteenth, 1000000000000000, and the exponent of 15
    // then calls for the exponent form. 1e14 on the next line has exactly 15 digits and stays
    // fixed.
    add("R8 rounds up to 1e15", R8(999999999999999.625), NumberType_R8, "1e+015");
    add("R8 1e14", R8(1e14), NumberType_R8, "100000000000000");
    add("R8 just below 0.0001 rounds into the fixed form", R8(below0001), NumberType_R8, "0.0001");
    add("R8 5e-5", R8(5e-5), NumberType_R8, "5e-005");
    add("R8 -1e-300", R8(-1e-300), NumberType_R8, "-1e-300");
    add("R8 1e100", R8(1e100), NumberType_R8, "1e+100");
    add("R8 -inf", R8(-INFINITY), NumberType_R8, "-1.#INF");
    add("R8 default NaN", R8Bits(0xFFF8000000000000), NumberType_R8, "-1.#IND");
    add("R8 quiet NaN", R8Bits(0x7FF8000000000000), NumberType_R8, "1.#QNAN");
    add("R8 negative NaN with payload", R8Bits(0xFFF8000000000001), NumberType_R8, "-1.#QNAN");
    add("R8 signalling NaN", R8Bits(0x7FF0000000000001), NumberType_R8, "1.#QNAN");
    add("R8 negative signalling NaN", R8Bits(0xFFF0000000000001), NumberType_R8, "-1.#QNAN");
    add("R8 under Any", R8(-0.0), NumberType_Any, "0");
    // The text is not passed through as it stands: it comes out as the number zero does, without
    // the sign.
    add("text -0", Str("-0"), NumberType_BSTR, "0");
    add("R8 through its text", R8(1e-7), NumberType_BSTR, "1e-007");
    add("big R8 through its text", R8(1234567890123456789.0), NumberType_BSTR,
        "1.23456789012346e+018");
    // With a number type named, an I1 is converted; under Any the same type is refused, as the
    // next test shows.
    add("I1 to R8", Scalar<CHAR>(VT_I1, -5), NumberType_R8, "-5");
    // 16777217 is 2^24 + 1, which an R4 cannot hold; it becomes 16777216 before it is written.
    add("I4 to R4", I4(16777217), NumberType_R4, "1.677722e+007");
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(io->WriteNumber(c.value, static_cast<NumberType>(c.type), VARIANT_TRUE), S_OK);
        EXPECT_EQ(Message(), c.text + "\n");
    }
}

TEST_F(TypedWrites, OnlyTheSixTypesWithATextFormAreWrittenUnderAny) {
    // The vector is filled by emplace_back because a braced list would have to copy each VARIANT.
    // Most values are a plain 1, so that the type and not the value is what gets refused; a CY
    // counts ten-thousandths, which makes 10000 the amount 1.
    const std::vector<std::pair<const char*, unique_variant>> values = [] {
        std::vector<std::pair<const char*, unique_variant>> v;
        v.emplace_back("I1", Scalar<CHAR>(VT_I1, 1));
        v.emplace_back("UI2", Scalar<USHORT>(VT_UI2, 1));
        v.emplace_back("UI4", Scalar<ULONG>(VT_UI4, 1));
        v.emplace_back("I8", Scalar<LONGLONG>(VT_I8, 1));
        v.emplace_back("INT", Scalar<INT>(VT_INT, 1));
        v.emplace_back("CY", Scalar<LONGLONG>(VT_CY, 10000));
        v.emplace_back("ERROR", Scalar<LONG>(VT_ERROR, 0x80020004));
        v.emplace_back("DISPATCH", Scalar<void*>(VT_DISPATCH, nullptr));
        v.emplace_back("BYREF BSTR", [] {
            // The VARIANT keeps the address of this variable, so it is static: a local would be
            // gone when the lambda returns.
            static BSTR text = SysAllocString(test::Ole(u"1"));
            return Scalar<BSTR*>(VT_BYREF | VT_BSTR, &text);
        }());
        return v;
    }();
    // Output left waiting without END shows at the close of the test that the refused calls
    // neither sent it, dropped it nor added to it.
    ASSERT_EQ(WriteString("kept", VARIANT_FALSE), S_OK);
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(io->WriteNumber(value, NumberType_Any, VARIANT_TRUE), E_INVALIDARG);
        EXPECT_EQ(TakeThreadError().helpContext, 1027u);
    }
    EXPECT_EQ(Pending(), "kept");
}

TEST_F(TypedWrites, AnyNonZeroFlagEndsTheMessage) {
    const unique_variant bytes = ArrayOf<BYTE>(VT_UI1, {'A'});
    // None of these equals VARIANT_TRUE, which is -1, and 0x100, 0x7F00 and SHRT_MIN have a low
    // byte of zero, so neither a comparison with VARIANT_TRUE nor a test of the low byte would
    // pass.
    for (VARIANT_BOOL flag : {VARIANT_BOOL(1), VARIANT_BOOL(0x100), VARIANT_BOOL(SHRT_MIN),
                              VARIANT_BOOL(0x7F00), VARIANT_BOOL(2)}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(WriteString("S", flag), S_OK);
        EXPECT_EQ(Message(), "S\n");
        EXPECT_EQ(io->WriteNumber(I4(7), NumberType_I4, flag), S_OK);
        EXPECT_EQ(Message(), "7\n");
        // The same byte appears as the number 65 in a list, but as the raw character A in the
        // block below, after '#', one digit of count and a count of 1.
        EXPECT_EQ(List(bytes, NumberType_UI1, ",", flag), S_OK);
        EXPECT_EQ(Message(), "65\n");
        EXPECT_EQ(Block(bytes, u"B", flag), S_OK);
        EXPECT_EQ(Message(), "B #11A\n");
        ASSERT_EQ(WriteString("F", VARIANT_FALSE), S_OK);
        EXPECT_EQ(io->FlushWrite(flag), S_OK);
        EXPECT_EQ(Message(), "F\n");
    }
}

TEST_F(TypedWrites, ListsAtTheEndsOfTheIndexRange) {
    unique_variant one = I4(1), two = R8(2.5), three = Str("3");
    struct Bounded {
        const char* name;
        unique_variant array;
        INT type;
        std::string line;
    };
    // The last argument of ArrayOf and Variants is the lower bound. Three elements from INT_MAX -
    // 2 end exactly at INT_MAX, where a LONG counter stepped once more would overflow. Three from
    // INT_MAX - 1 give an upper bound that wraps to INT_MIN, below the lower one, so a loop from
    // bound to bound would find nothing.
    std::vector<Bounded> cases;
    cases.push_back({"variants ending at INT_MAX", Variants({&one, &two, &three}, INT_MAX - 2),
                     NumberType_R8, "1,2.5,3"});
    cases.push_back({"shorts ending at INT_MAX", ArrayOf<SHORT>(VT_I2, {-1, 2}, INT_MAX - 1),
                     NumberType_I4, "-1,2"});
    cases.push_back(
        {"one element at INT_MAX", ArrayOf<BYTE>(VT_UI1, {9}, INT_MAX), NumberType_UI1, "9"});
    cases.push_back(
        {"from INT_MIN", ArrayOf<double>(VT_R8, {0.25, -4}, INT_MIN), NumberType_R4, "0.25,-4"});
    cases.push_back({"negative bounds", Variants({&three, &one}, -1), NumberType_BSTR, "3,1"});
    // Past INT_MAX the upper bound wraps; the elements are there all the same.
    cases.push_back({"numbers passing INT_MAX", ArrayOf<double>(VT_R8, {1, 2, 3}, INT_MAX - 1),
                     NumberType_R8, "1,2,3"});
    for (const Bounded& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(List(c.array, c.type), S_OK);
        EXPECT_EQ(Message(), c.line + "\n");
    }
    // VARIANTs are fetched by their index through the platform, which may have
    // no index for one past INT_MAX: then the list is refused as a bad array,
    // before anything is written. No element is ever left out.
    const HRESULT passing = List(Variants({&one, &two, &three}, INT_MAX - 1), NumberType_R8);
    if (SUCCEEDED(passing)) {
        EXPECT_EQ(Message(), "1,2.5,3\n");
    } else {
        ExpectComponentError(TakeThreadError(), "Bad Array Argument", 1017);
        // A failure met halfway through the writing would have left the first elements waiting
        // here.
        EXPECT_EQ(Pending(), "");
    }
    // An empty array anywhere writes nothing.
    EXPECT_EQ(List(ArrayOf<double>(VT_R8, {}, INT_MAX), NumberType_R8, ",", VARIANT_FALSE), S_OK);
    // END is left off so that Pending shows what the empty lists themselves put there.
    EXPECT_EQ(List(ArrayOf<double>(VT_R8, {}, -3), NumberType_R8, ",", VARIANT_FALSE), S_OK);
    EXPECT_EQ(List(ArrayOf<double>(VT_R8, {}, INT_MIN), NumberType_R8, ",", VARIANT_FALSE), S_OK);
    EXPECT_EQ(Pending(), "");
}

TEST_F(TypedWrites, AListWhoseArrayHasNoDataForItsBoundsIsRefused) {
    // A descriptor made without its data, passed by reference (a copy by
    // value would get zeroed data of its own): nothing is read from nowhere.
    SAFEARRAY* bare = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_R8, 1, &bare), S_OK);
    // The descriptor now claims three elements while its data pointer is still null.
    bare->rgsabound[0].cElements = 3;
    VARIANT byReference;
    byReference.vt = VT_BYREF | VT_ARRAY | VT_R8;
    byReference.pparray = &bare;
    ASSERT_EQ(WriteString("kept", VARIANT_FALSE), S_OK);
    EXPECT_EQ(List(byReference, NumberType_R8), E_INVALIDARG);
    ExpectComponentError(TakeThreadError(), "Bad Array Argument", 1017);
    EXPECT_EQ(Pending(), "kept");
    // Frees the descriptor alone, as there is no data to free. The VARIANT only refers to the
    // array and does not own it.
    EXPECT_EQ(SafeArrayDestroyDescriptor(bare), S_OK);
}

TEST_F(TypedWrites, AListThatFailsWhileWritingKeepsWhatWentBefore) {
    // Under Any the elements become text only as they are written: a NULL there
    // fails with the coercion's own message after its predecessors.
    unique_variant one = I4(1), half = R8(0.5), null = Null(), text = Str("x");
    // Each pair is the lower bound and the position, counted from 0, at which the NULL stands: in
    // the middle, first, and last at index INT_MAX.
    for (auto [lower, k] : {std::pair<LONG, int>{0, 2}, {-4, 0}, {INT_MAX - 3, 3}}) {
        SCOPED_TRACE(lower);
        std::vector<const VARIANT*> items = {&one, &half, &text, &one};
        items[static_cast<std::size_t>(k)] = &null;
        unique_variant array;
        array.vt = VT_ARRAY | VT_VARIANT;
        // The vector's elements start as empty VARIANTs, which VariantCopy needs because it clears
        // its target before copying.
        array.parray = SafeArrayCreateVector(VT_VARIANT, lower, 4);
        for (std::size_t i = 0; i < items.size(); ++i)
            VariantCopy(static_cast<VARIANT*>(array.parray->pvData) + i, items[i]);
        ASSERT_EQ(WriteString("<", VARIANT_FALSE), S_OK);
        EXPECT_EQ(List(array, NumberType_Any, ";"), _HRESULT_TYPEDEF_(0x80020005));
        ExpectComponentError(TakeThreadError(),
                             "The variant argument could not be coerced to the desired type.",
                             1017);
        const std::string written[] = {"1", "0.5", "x", "1"};
        std::string expected = "<";
        // Each element before the NULL is followed by its separator, so for k = 2 the output is
        // "<1;0.5;". END was asked for, but the failed call leaves this text waiting unsent.
        for (int i = 0; i < k; ++i) expected += written[i] + ";";
        EXPECT_EQ(Pending(), expected);
    }
}

TEST_F(TypedWrites, SeparatorsAreTheirFirstCharacterInTheAnsiCodePage) {
    const unique_variant pair = ArrayOf<SHORT>(VT_I2, {1, 2});
    // The literals are split after an escape such as \xE9, since a 2 right behind it would be read
    // as a third hex digit. The last separator has an explicit length of 3 to keep its zero
    // character, and only its semicolon is used.
    const std::vector<std::pair<std::u16string, std::string>> separators = {
        {u"a", "1a2"},
        {u"\t", "1\t2"},
        {std::u16string(u"\u00E9"),
         "1\xE9"
         "2"},
        {std::u16string(u"\u20AC"),
         "1\x80"
         "2"},
        {std::u16string(u";\0x", 3), "1;2"},
    };
    for (const auto& [separator, line] : separators) {
        // List takes its separator as a narrow string, so these wide ones go to WriteList
        // directly.
        VARIANT argument = pair;
        unique_bstr text = Wide(separator);
        EXPECT_EQ(io->WriteList(&argument, NumberType_I2, text.get(), VARIANT_TRUE), S_OK);
        EXPECT_EQ(Message(), line + "\n");
    }
}

struct Ordered {
    unique_variant array;
    std::string big, little;
};

TEST_F(TypedWrites, BlocksAreBigEndianForEveryNonZeroFlag) {
    std::vector<Ordered> cases;
    // The digits after '#' are the length of the count and the count in bytes, not elements: two
    // shorts make 4, hence "#14".
    cases.push_back({ArrayOf<SHORT>(VT_I2, {0x1234, SHRT_MIN}),
                     "#14" + Bytes({0x12, 0x34, 0x80, 0}), "#14" + Bytes({0x34, 0x12, 0, 0x80})});
    cases.push_back({ArrayOf<LONG>(VT_I4, {0x12345678}), "#14" + Bytes({0x12, 0x34, 0x56, 0x78}),
                     "#14" + Bytes({0x78, 0x56, 0x34, 0x12})});
    // Floating-point data is copied as bits: a signalling NaN and -0 stay so.
    cases.push_back({ArrayOf<std::uint32_t>(VT_R4, {0x7F800001, 0x80000000}),
                     "#18" + Bytes({0x7F, 0x80, 0, 1, 0x80, 0, 0, 0}),
                     "#18" + Bytes({1, 0, 0x80, 0x7F, 0, 0, 0, 0x80})});
    // The elements are given as integers of the same width, because passing a signalling NaN
    // through a double may set its quiet bit.
    cases.push_back({ArrayOf<std::uint64_t>(VT_R8, {0x7FF0000000000001}),
                     "#18" + Bytes({0x7F, 0xF0, 0, 0, 0, 0, 0, 1}),
                     "#18" + Bytes({1, 0, 0, 0, 0, 0, 0xF0, 0x7F})});
    cases.push_back(
        {ArrayOf<BYTE>(VT_UI1, {1, 2, 3}), "#13" + Bytes({1, 2, 3}), "#13" + Bytes({1, 2, 3})});
    for (VARIANT_BOOL flag : {VARIANT_TRUE, VARIANT_BOOL(1), VARIANT_BOOL(2), VARIANT_BOOL(0x100),
                              VARIANT_BOOL(0x7FFF), VARIANT_BOOL(SHRT_MIN), VARIANT_FALSE}) {
        SCOPED_TRACE(flag);
        ASSERT_EQ(io->put_BigEndian(flag), S_OK);
        VARIANT_BOOL stored = 0;
        EXPECT_EQ(io->get_BigEndian(&stored), S_OK);
        // The flag is given back as it was put, not turned into VARIANT_TRUE.
        EXPECT_EQ(stored, flag);
        for (const Ordered& c : cases) {
            EXPECT_EQ(Block(c.array), S_OK);
            EXPECT_EQ(Message(), (flag ? c.big : c.little) + "\n");
        }
    }
}

TEST_F(TypedWrites, BlockCommandsAndBounds) {
    const unique_variant one = ArrayOf<BYTE>(VT_UI1, {5});
    // A command of characters whose text ends at once still has its space.
    EXPECT_EQ(Block(one, std::u16string(u"\0ABC", 4)), S_OK);
    EXPECT_EQ(Message(), " #11\x05\n");
    // Text after a zero character is dropped, although the BSTR's length covers it.
    EXPECT_EQ(Block(one, std::u16string(u"A\0B", 3)), S_OK);
    EXPECT_EQ(Message(), "A #11\x05\n");
    EXPECT_EQ(Block(one, u"D\u00E9F"), S_OK);
    EXPECT_EQ(Message(),
              "D\xE9"
              "F #11\x05\n");
    // The count comes from the bounds, wherever they lie.
    EXPECT_EQ(Block(ArrayOf<SHORT>(VT_I2, {1, 2, 3}, -3)), S_OK);
    EXPECT_EQ(Message(), "#16" + Bytes({0, 1, 0, 2, 0, 3}) + "\n");
    EXPECT_EQ(Block(ArrayOf<SHORT>(VT_I2, {1, 2}, INT_MAX - 1)), S_OK);
    EXPECT_EQ(Message(), "#14" + Bytes({0, 1, 0, 2}) + "\n");
    // An empty block still has a header, with one digit of count and a count of 0, whereas an
    // empty list writes nothing.
    EXPECT_EQ(Block(ArrayOf<LONG>(VT_I4, {}, INT_MIN), u"EMPTY"), S_OK);
    EXPECT_EQ(Message(), "EMPTY #10\n");
}

TEST_F(TypedWrites, ABlockWhoseArrayIsNotWhatItsVariantSaysIsRefused) {
    // A VARIANT labelled as an array of R8 that holds an array of 3 bytes: the
    // block must not take 24 bytes from 3.
    unique_variant bytes = ArrayOf<BYTE>(VT_UI1, {1, 2, 3});
    // Only the copy gets the wrong label; the owner keeps the right type and frees the array by
    // it.
    VARIANT mislabelled = bytes;
    mislabelled.vt = VT_ARRAY | VT_R8;
    ASSERT_EQ(WriteString("kept", VARIANT_FALSE), S_OK);
    // An error object is planted first. Finding it again after the call shows that E_UNEXPECTED
    // came without an error object of its own.
    SetMarker();
    EXPECT_EQ(Block(mislabelled), E_UNEXPECTED);
    ExpectError(TakeThreadError(), kMarker);
    EXPECT_EQ(Pending(), "kept");
}

}  // namespace
}  // namespace qf::acceptance
