// The two ownership templates that every holder and COM object of ours is made
// of: unique_handle closes each handle it owns exactly once, and UnknownImpl
// counts, answers and ends an object as its class says.
#include <gtest/gtest.h>

#include <vector>

#include "quillform/holders.h"
#include "quillform/unknown_impl.h"
#include "tests/support/ole_text.h"

namespace qf::test {
namespace {

std::vector<int*> closed;
void closeCounted(int* h) {
    closed.push_back(h);
}
using CountedHandle = unique_handle<int*, &closeCounted>;

TEST(UniqueHandle, ClosesWhatItOwnsOnceOnEveryPath) {
    int a = 0, b = 0, c = 0;
    closed.clear();
    {
        CountedHandle h(&a);
        h.reset(&b);  // a closed, b held
        CountedHandle moved(std::move(h));
        EXPECT_FALSE(h);
        CountedHandle other(&c);
        other = std::move(moved);  // c closed, b held by other
        int** slot = other.put();  // b closed, slot empty
        EXPECT_EQ(*slot, nullptr);
        *slot = &a;
    }  // a closed
    EXPECT_EQ(closed, (std::vector<int*>{&a, &c, &b, &a}));
}

TEST(UniqueHandle, ReleaseHandsOverWithoutClosingAndNullIsNeverClosed) {
    int a = 0;
    closed.clear();
    {
        CountedHandle h(&a);
        EXPECT_EQ(h.release(), &a);
        EXPECT_EQ(h.get(), nullptr);
        CountedHandle none;
        none.reset();
    }
    EXPECT_TRUE(closed.empty());
}

TEST(UniqueHandle, BstrLengthIsZeroForNone) {
    EXPECT_EQ(unique_bstr().length(), 0u);
    EXPECT_EQ(unique_bstr(SysAllocString(Ole(u"abc"))).length(), 3u);
}

// An object that answers for IUnknown only and notes its last release.
class Counted final : public UnknownImpl<Counted, IUnknown> {
  public:
    Counted() : UnknownImpl(1) {}
    int lastReleases = 0;

  private:
    friend UnknownImpl;
    IUnknown* findInterface(REFIID riid) noexcept { return thisIfAsked(riid, IID_IUnknown); }
    void lastReleased() noexcept { ++lastReleases; }
};

TEST(UnknownImpl, AnswersWhatTheObjectFindsWithAReferenceAndNothingElse) {
    Counted object;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(object.QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(object.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    ASSERT_EQ(object.QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(p, static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.Release(), 1u);
    EXPECT_EQ(object.lastReleases, 0);
    EXPECT_EQ(object.AddRef(), 2u);
    EXPECT_EQ(object.Release(), 1u);
    EXPECT_EQ(object.Release(), 0u);
    EXPECT_EQ(object.lastReleases, 1);
}

}  // namespace
}  // namespace qf::test
