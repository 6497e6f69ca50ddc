// The client's base for a message resource of its own: the placeholder slots,
// QueryInterface, and a reference count that deletes the object at its end.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "quillform/holders.h"
#include "quillform/message_resource_base.h"

namespace qf::test {
namespace {

// Only the six operations the component calls, as a client writes them.
class MinimalResource final : public MessageResourceBase {
  public:
    explicit MinimalResource(bool& deleted) : deleted(deleted) {}
    ~MinimalResource() override { deleted = true; }

    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Read(LONG, SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG, BSTR*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY**, LONG, LONG*) override { return S_OK; }

  private:
    bool& deleted;
};

TEST(MessageResourceBase, AnswersEveryPlaceholderWithNotImplemented) {
    bool deleted = false;
    com_ptr<MessageResource> resource =
        com_ptr<MessageResource>::attach(new MinimalResource(deleted));
    MessageResource* r = resource.get();
    const HRESULT answers[] = {
        r->Placeholder3(),  r->Placeholder4(),  r->Placeholder5(),  r->Placeholder6(),
        r->Placeholder7(),  r->Placeholder8(),  r->Placeholder9(),  r->Placeholder10(),
        r->Placeholder11(), r->Placeholder12(), r->Placeholder13(), r->Placeholder14(),
        r->Placeholder15(), r->Placeholder16(), r->Placeholder18(), r->Placeholder19(),
        r->Placeholder20(), r->Placeholder21(), r->Placeholder22(), r->Placeholder23(),
        r->Placeholder24(), r->Placeholder25(), r->Placeholder28(), r->Placeholder29(),
        r->Placeholder30(), r->Placeholder31(), r->Placeholder32(), r->Placeholder33(),
        r->Placeholder34(),
    };
    for (std::size_t i = 0; i < std::size(answers); ++i)
        EXPECT_EQ(answers[i], E_NOTIMPL) << "the placeholder at " << i;
}

TEST(MessageResourceBase, AnswersIUnknownAndMessageResourceWithOneReferenceEach) {
    bool deleted = false;
    MessageResource* resource = new MinimalResource(deleted);
    for (const IID* iid : {&IID_IUnknown, &IID_MessageResource}) {
        void* p = nullptr;
        ASSERT_EQ(resource->QueryInterface(*iid, &p), S_OK);
        EXPECT_EQ(p, static_cast<void*>(resource));
        EXPECT_EQ(resource->Release(), 1u);
    }
    for (const IID* iid : {&IID_FormattedIO, &IID_IDispatch, &IID_IMarshal, &IID_NULL}) {
        void* p = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(resource->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(resource->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(resource->Release(), 0u);
    EXPECT_TRUE(deleted);
}

TEST(MessageResourceBase, CountsReferencesFromSeveralThreadsAndDeletesAtTheLastRelease) {
    bool deleted = false;
    MessageResource* resource = new MinimalResource(deleted);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([resource] {
            for (int i = 0; i < 10000; ++i) {
                resource->AddRef();
                resource->Release();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(resource->AddRef(), 2u);
    EXPECT_EQ(resource->Release(), 1u);
    EXPECT_EQ(resource->Release(), 0u);
    EXPECT_TRUE(deleted);
}

}  // namespace
}  // namespace qf::test
