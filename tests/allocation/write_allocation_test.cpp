// The typed writers' memory: what a block does when its bytes cannot be obtained,
// and that lists and blocks take no allocation per element.
#include <numeric>

#include "tests/allocation/limited_allocator.h"
#include "tests/component/write_fixture.h"

namespace qf::test {
namespace {

using WriteAllocationTest = WriteTest;

TEST_F(WriteAllocationTest, BlockBytesThatCannotBeObtainedAreUnexpectedWithoutAnErrorObject) {
    EXPECT_EQ(Write("pending", false), S_OK);
    // A descriptor over a few real bytes that claims 800,000,000 bytes of data: the
    // format carries that many, this program's allocator refuses them.
    double few[2] = {};
    SAFEARRAY* a = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &a), S_OK);
    a->cbElements = sizeof(double);
    a->fFeatures = FADF_STATIC;
    a->rgsabound[0] = {100'000'000, 0};
    a->pvData = few;
    static_assert(100'000'000 * sizeof(double) > kAllocationLimit);
    VARIANT v;
    v.vt = VT_ARRAY | VT_R8;
    v.parray = a;
    SetMarkerError();
    unique_bstr command = Bstr("CMD");
    EXPECT_EQ(io->WriteIEEEBlock(command.get(), v, VARIANT_TRUE), E_UNEXPECTED);
    EXPECT_EQ(TakeThreadError().description, kMarkerDescription);
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(Pending(), "pending");
    SafeArrayDestroyDescriptor(a);
}

// The allocations of one call. The area holds the whole message so that the only
// Write is the message end, and each case runs once before it is counted so that
// the double's records have grown to their size.
template <class Call>
std::size_t AllocationsOf(Call&& call) {
    const std::size_t before = allocationCalls.load();
    call();
    return allocationCalls.load() - before;
}

TEST_F(WriteAllocationTest, ListsAndBlocksTakeNoAllocationPerElement) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 1'000'000), S_OK);
    unique_bstr comma = Bstr(",");
    const auto list = [&](std::size_t n, INT type) {
        std::vector<double> values(n);
        std::iota(values.begin(), values.end(), -0.25);
        unique_variant v = ArrayOf(VT_R8, values);
        resource->ClearCalls();
        return AllocationsOf([&] {
            EXPECT_EQ(io->WriteList(&v, static_cast<NumberType>(type), comma.get(), VARIANT_TRUE),
                      S_OK);
        });
    };
    // The same element type, and one converted per element.
    for (INT type : {INT{NumberType_R8}, INT{NumberType_I4}, INT{NumberType_R4}}) {
        SCOPED_TRACE(type);
        list(10'000, type);
        EXPECT_EQ(list(100, type), list(10'000, type));
    }

    const auto block = [&](std::size_t n) {
        unique_variant v = ArrayOf(VT_R8, std::vector<double>(n, 1.5));
        unique_bstr command = Bstr("DATA");
        resource->ClearCalls();
        return AllocationsOf(
            [&] { EXPECT_EQ(io->WriteIEEEBlock(command.get(), v, VARIANT_TRUE), S_OK); });
    };
    block(100'000);
    EXPECT_EQ(block(10), block(100'000));
}

}  // namespace
}  // namespace qf::test
