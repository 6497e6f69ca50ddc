// WriteIEEEBlock through the interface: headers and data bytes for every element
// type in both byte orders, the command before the block, the refusals, what stays in
// the write buffer, and the message end.
#include <limits>
#include <numeric>

#include "tests/component/write_fixture.h"

namespace qf::test {
namespace {

class WriteBlockTest : public WriteTest {
  protected:
    HRESULT WriteBlock(const std::string& command, const VARIANT& data,
                       VARIANT_BOOL end = VARIANT_TRUE) {
        unique_bstr text = Bstr(command);
        return io->WriteIEEEBlock(text.get(), data, end);
    }
    // The message a block becomes, written alone with END in the given byte order.
    std::string Block(const VARIANT& data, bool bigEndian = true, const std::string& command = "") {
        EXPECT_EQ(io->put_BigEndian(bigEndian ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        EXPECT_EQ(WriteBlock(command, data), S_OK);
        return Message();
    }
    // A descriptor made by hand, as a client may build one over its own memory.
    SAFEARRAY* Descriptor(ULONG elementSize, std::vector<SAFEARRAYBOUND> bounds, void* data) {
        SAFEARRAY* a = nullptr;
        EXPECT_EQ(SafeArrayAllocDescriptor(static_cast<UINT>(bounds.size()), &a), S_OK);
        a->cbElements = elementSize;
        a->fFeatures = FADF_STATIC;
        // The first dimension is stored last.
        for (std::size_t k = 0; k < bounds.size(); ++k)
            a->rgsabound[bounds.size() - 1 - k] = bounds[k];
        a->pvData = data;
        descriptors.push_back(a);
        return a;
    }
    void TearDown() override {
        for (SAFEARRAY* a : descriptors) SafeArrayDestroyDescriptor(a);
    }
    void ExpectUnexpectedWithoutAnErrorObject(HRESULT hr) {
        EXPECT_EQ(hr, E_UNEXPECTED);
        EXPECT_EQ(TakeThreadError().description, kMarkerDescription);
    }

    std::vector<SAFEARRAY*> descriptors;
};

TEST_F(WriteBlockTest, CommandThenSpaceThenTheBlock) {
    EXPECT_EQ(Block(ArrayOf<BYTE>(VT_UI1, {1, 2, 3}), true, "DATA"),
              "DATA #13" + Bytes({1, 2, 3, 10}));
    // A null or empty command sends nothing before the "#".
    const unique_variant v = ArrayOf<BYTE>(VT_UI1, {65});
    EXPECT_EQ(io->WriteIEEEBlock(nullptr, v, VARIANT_TRUE), S_OK);
    EXPECT_EQ(Message(), "#11A\n");
    EXPECT_EQ(Block(v, true, ""), "#11A\n");
    // The command's text ends at its first NUL and goes out in the ANSI code page.
    const char16_t command[] = u"caf\u00e9\0 hidden";
    unique_bstr text(SysAllocStringLen(Ole(command), 12));
    EXPECT_EQ(io->WriteIEEEBlock(text.get(), v, VARIANT_TRUE), S_OK);
    EXPECT_EQ(Message(), "caf\xe9 #11A\n");
}

struct OrderCase {
    const char* name;
    unique_variant array;
    std::string bigEndian;
    std::string littleEndian;
};

TEST_F(WriteBlockTest, EveryElementTypeInBothByteOrders) {
    const OrderCase cases[] = {
        {"UI1 as it is", ArrayOf<BYTE>(VT_UI1, {0x01, 0xFE}), "#12" + Bytes({0x01, 0xFE}),
         "#12" + Bytes({0x01, 0xFE})},
        {"I2", ArrayOf<SHORT>(VT_I2, {1, -2}), "#14" + Bytes({0, 1, 0xFF, 0xFE}),
         "#14" + Bytes({1, 0, 0xFE, 0xFF})},
        {"I4", ArrayOf<LONG>(VT_I4, {1, -2}), "#18" + Bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}),
         "#18" + Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"R4", ArrayOf<float>(VT_R4, {1.0f}), "#14" + Bytes({0x3F, 0x80, 0, 0}),
         "#14" + Bytes({0, 0, 0x80, 0x3F})},
        {"R8", ArrayOf<double>(VT_R8, {1.0}), "#18" + Bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}),
         "#18" + Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"R8, two", ArrayOf<double>(VT_R8, {-2.5, 1e-300}),
         "#216" +
             Bytes({0xC0, 0x04, 0, 0, 0, 0, 0, 0, 0x01, 0xA5, 0x6E, 0x1F, 0xC2, 0xF8, 0xF3, 0x59}),
         "#216" +
             Bytes({0, 0, 0, 0, 0, 0, 0x04, 0xC0, 0x59, 0xF3, 0xF8, 0xC2, 0x1F, 0x6E, 0xA5, 0x01})},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Block(c.array, true), c.bigEndian + "\n");
        EXPECT_EQ(Block(c.array, false), c.littleEndian + "\n");
    }
    // Any non-zero BigEndian counts as true.
    ASSERT_EQ(io->put_BigEndian(1), S_OK);
    EXPECT_EQ(WriteBlock("", ArrayOf<SHORT>(VT_I2, {1})), S_OK);
    EXPECT_EQ(Message(), "#12" + Bytes({0, 1, 10}));
}

TEST_F(WriteBlockTest, TheLengthFieldGrowsWithTheData) {
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += Bytes({1, 2});
    EXPECT_EQ(Block(ArrayOf<SHORT>(VT_I2, std::vector<SHORT>(12, 0x0102))), "#224" + twelve + "\n");
    EXPECT_EQ(Block(ArrayOf<double>(VT_R8, {})), "#10\n");
    EXPECT_EQ(Block(ArrayOf<double>(VT_R8, {}), true, "EMPTY"), "EMPTY #10\n");

    std::vector<double> many(500'000);
    std::iota(many.begin(), many.end(), 0.0);
    EXPECT_EQ(WriteBlock("", ArrayOf<double>(VT_R8, many)), S_OK);
    const std::vector<Call> writes = resource->CallsOf(Op::Write);
    std::string joined;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        joined += writes[i].bytes;
        if (i + 1 < writes.size()) {
            ASSERT_EQ(writes[i].bytes.size(), 1000u);
            ASSERT_EQ(writes[i].end, VARIANT_FALSE);
        }
    }
    EXPECT_EQ(writes.back().end, VARIANT_TRUE);
    ASSERT_EQ(joined.size(), 9u + 4'000'000u + 1u);
    EXPECT_EQ(joined.substr(0, 9), "#74000000");
    // Element 499999 in big-endian order, then the line feed.
    EXPECT_EQ(joined.substr(9 + 8 * 499'999), Bytes({0x41, 0x1E, 0x84, 0x7C, 0, 0, 0, 0, 10}));
}

TEST_F(WriteBlockTest, TheMessageEndAddsALineFeedUnlessTheLastByteIsOne) {
    EXPECT_EQ(Block(ArrayOf<BYTE>(VT_UI1, {0x41, 0x0A})), "#12A\n");
    EXPECT_EQ(Block(ArrayOf<SHORT>(VT_I2, {0x0A}), true), "#12" + Bytes({0, 10}));
    EXPECT_EQ(Block(ArrayOf<SHORT>(VT_I2, {0x0A}), false), "#12" + Bytes({10, 0, 10}));
    // Without the end the block stays pending; the resource's END setting decides.
    EXPECT_EQ(WriteBlock("A", ArrayOf<BYTE>(VT_UI1, {1}), VARIANT_FALSE), S_OK);
    EXPECT_EQ(WriteBlock("B", ArrayOf<BYTE>(VT_UI1, {2}), VARIANT_FALSE), S_OK);
    EXPECT_TRUE(resource->Calls().empty());
    resource->SetSendEnd(VARIANT_FALSE);
    EXPECT_EQ(WriteBlock("", ArrayOf<BYTE>(VT_UI1, {3}), 0x200), S_OK);
    const std::vector<Call> writes = resource->CallsOf(Op::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes,
              "A #11" + Bytes({1}) + "B #11" + Bytes({2}) + "#11" + Bytes({3, 10}));
    EXPECT_EQ(writes[0].end, VARIANT_FALSE);
}

TEST_F(WriteBlockTest, ByReferenceArraysAreWrittenLikeTheArrayTheyReferTo) {
    unique_variant v = ArrayOf<SHORT>(VT_I2, {1, -2});
    EXPECT_EQ(Block(ByReference(v), true), "#14" + Bytes({0, 1, 0xFF, 0xFE, 10}));
    EXPECT_EQ(Block(ByReference(v), false), "#14" + Bytes({1, 0, 0xFE, 0xFF, 10}));
}

TEST_F(WriteBlockTest, MultiDimensionalArraysGiveTheFirstDimensionsCountFromTheStart) {
    SAFEARRAYBOUND bounds[] = {{3, 0}, {4, 1}};
    unique_variant v;
    v.vt = VT_ARRAY | VT_I2;
    v.parray = SafeArrayCreate(VT_I2, 2, bounds);
    auto* data = static_cast<SHORT*>(v.parray->pvData);
    std::iota(data, data + 12, SHORT{1});
    EXPECT_EQ(Block(v), "#16" + Bytes({0, 1, 0, 2, 0, 3, 10}));
    // Three dimensions, the first of two elements.
    SAFEARRAYBOUND cube[] = {{2, -1}, {2, 0}, {2, 0}};
    unique_variant w;
    w.vt = VT_ARRAY | VT_UI1;
    w.parray = SafeArrayCreate(VT_UI1, 3, cube);
    std::iota(static_cast<BYTE*>(w.parray->pvData), static_cast<BYTE*>(w.parray->pvData) + 8,
              BYTE{0x41});
    EXPECT_EQ(Block(w), "#12AB\n");
}

TEST_F(WriteBlockTest, ArraysOfOtherTypesAndNonArraysAreMessage107) {
    EXPECT_EQ(Write("pending", false), S_OK);
    const std::string text =
        "IEEE binary blocks cannot be of the type provided in the array argument.";
    unique_variant one = I4(1);
    unique_variant texts;
    texts.vt = VT_ARRAY | VT_BSTR;
    texts.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    const struct {
        const char* name;
        unique_variant value;
    } cases[] = {
        {"VARIANT array", VariantArray({&one})},
        {"BSTR array", std::move(texts)},
        {"scalar I4", I4(1)},
        {"empty", OfType(VT_EMPTY)},
        {"Boolean array", ArrayOf<VARIANT_BOOL>(VT_BOOL, {VARIANT_TRUE})},
        {"UI2 array", ArrayOf<USHORT>(VT_UI2, {1})},
        {"I8 array", ArrayOf<LONGLONG>(VT_I8, {1})},
        {"empty VARIANT array", VariantArray({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteBlock("CMD", c.value), E_INVALIDARG);
        ExpectComponentError(TakeThreadError(), text, 1025);
    }
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(Pending(), "pending");
}

TEST_F(WriteBlockTest, ArraysThePlatformRefusesAreUnexpectedWithoutAnErrorObject) {
    EXPECT_EQ(Write("pending", false), S_OK);
    VARIANT none;
    none.vt = VT_ARRAY | VT_R8;
    none.parray = nullptr;
    VARIANT nowhere;
    nowhere.vt = VT_BYREF | VT_ARRAY | VT_R8;
    nowhere.pparray = nullptr;
    // Elements that are not the size the VARIANT's type says.
    unique_variant bytes = ArrayOf<BYTE>(VT_UI1, {1, 2, 3, 4, 5, 6, 7, 8});
    VARIANT mislabelled = bytes;
    mislabelled.vt = VT_ARRAY | VT_R8;
    // A first dimension of three over no data: another dimension is empty.
    SAFEARRAYBOUND flat[] = {{3, 0}, {0, 0}};
    unique_variant hollow;
    hollow.vt = VT_ARRAY | VT_I2;
    hollow.parray = SafeArrayCreate(VT_I2, 2, flat);
    // Elements counted but no data at all.
    VARIANT dataless;
    dataless.vt = VT_ARRAY | VT_I2;
    dataless.parray = Descriptor(2, {{3, 0}}, nullptr);
    for (const VARIANT* v : {&none, &nowhere, &mislabelled, hollow.get(), &dataless}) {
        SetMarkerError();
        ExpectUnexpectedWithoutAnErrorObject(WriteBlock("CMD", *v));
    }
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(Pending(), "pending");
}

// Pieces of a write area of any size, against the header and a command in
// front, begin and end inside elements: they hold the same bytes, in the same
// pieces, as the whole block made first.
TEST_F(WriteBlockTest, PiecesThatSplitElementsHoldTheBlocksBytes) {
    std::vector<double> reals(40);
    std::iota(reals.begin(), reals.end(), -7.25);
    std::vector<SHORT> shorts(61);
    std::iota(shorts.begin(), shorts.end(), SHORT{-300});
    std::vector<LONG> longs(23);
    std::iota(longs.begin(), longs.end(), LONG{-70000});
    const unique_variant arrays[] = {ArrayOf(VT_R8, reals), ArrayOf(VT_I2, shorts),
                                     ArrayOf(VT_I4, longs)};
    for (const unique_variant& array : arrays) {
        for (bool bigEndian : {true, false}) {
            // The whole message, sent in one piece.
            ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 4096), S_OK);
            resource->ClearCalls();
            const std::string whole = Block(array, bigEndian, "CMD");
            for (LONG size : {1, 2, 3, 5, 7, 8, 9, 13, 64, 100}) {
                SCOPED_TRACE(testing::Message() << "vt " << array.vt << ", big-endian " << bigEndian
                                                << ", area " << size);
                ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, size), S_OK);
                resource->ClearCalls();
                EXPECT_EQ(WriteBlock("CMD", array), S_OK);
                std::string joined;
                const std::vector<Call> writes = resource->CallsOf(Op::Write);
                for (std::size_t k = 0; k < writes.size(); ++k) {
                    joined += writes[k].bytes;
                    if (k + 1 < writes.size()) {
                        EXPECT_EQ(writes[k].bytes.size(), std::size_t(size));
                    }
                }
                EXPECT_EQ(joined, whole);
            }
        }
    }
}

TEST_F(WriteBlockTest, ABlockBeyondNineLengthDigitsIsMessage101AfterTheCommand) {
    // Descriptors that claim more than the format can carry over a few real bytes:
    // nothing of the data is read.
    BYTE few[8] = {};
    VARIANT bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = Descriptor(1, {{1'000'000'000, 0}}, few);
    VARIANT reals;
    reals.vt = VT_ARRAY | VT_R8;
    reals.parray = Descriptor(8, {{125'000'000, 0}}, few);
    VARIANT most;
    most.vt = VT_ARRAY | VT_R8;
    most.parray = Descriptor(8, {{0xFFFFFFFF, 1}}, few);
    for (const VARIANT* v : {&bytes, &reals, &most}) {
        EXPECT_EQ(WriteBlock("CMD", *v), E_INVALIDARG);
        ExpectComponentError(TakeThreadError(),
                             "The Binary Block provided is too large for the IEEE block format.",
                             1018);
        // The command and its space were written and stay pending.
        EXPECT_TRUE(resource->Calls().empty());
        EXPECT_EQ(Pending(), "CMD ");
    }
}

TEST_F(WriteBlockTest, ATransferThatFailsMidMessageIsReportedNotAnEmptyEnd) {
    FailTheFirstPieceOfALongMessage(4);
    ExpectTheResourcesFailure(WriteBlock("", ArrayOf<LONG>(VT_I4, {1, 2})));
    EXPECT_EQ(WriteBlock("", ArrayOf<BYTE>(VT_UI1, {0x41})), S_OK);
    EXPECT_EQ(resource->Writes().back(), "#11A\n");
    // A command longer than the area fails the same way.
    FailTheFirstPieceOfALongMessage(4);
    ExpectTheResourcesFailure(WriteBlock("MEASURE", ArrayOf<BYTE>(VT_UI1, {1})));
}

TEST_F(WriteBlockTest, AFailedEndReturnsTheResourcesErrorAndEmptiesTheBuffer) {
    resource->FailNext(Op::Write, kTimeout, scripted);
    ExpectTheResourcesFailure(WriteBlock("CMD", ArrayOf<BYTE>(VT_UI1, {1})));
    EXPECT_EQ(Pending(), "");
}

}  // namespace
}  // namespace qf::test
