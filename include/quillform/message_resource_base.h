// A base for a message resource of one's own. The component calls six of the
// interface's operations (LastStatus, SendEndEnabled both ways, Read,
// ReadAsString, Write); the base answers every other slot with E_NOTIMPL and
// implements IUnknown (UnknownImpl), so that an implementation writes only those
// six.
#pragma once

#include "quillform/formattedio.h"
#include "quillform/unknown_impl.h"

namespace qf {

// QueryInterface answers IUnknown and IID_MessageResource. The reference count
// is safe to change from any thread; it starts at 1, held by whoever made the
// object, and the last Release deletes it: make one with new and adopt that
// first reference (com_ptr<T>::attach).
class MessageResourceBase : public UnknownImpl<MessageResourceBase, MessageResource> {
  public:
    MessageResourceBase(const MessageResourceBase&) = delete;
    MessageResourceBase& operator=(const MessageResourceBase&) = delete;

    // The slots the component never calls.
    HRESULT STDMETHODCALLTYPE Placeholder3() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder4() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder5() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder6() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder7() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder8() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder9() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder10() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder11() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder12() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder13() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder14() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder15() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder16() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder18() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder19() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder20() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder21() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder22() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder23() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder24() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder25() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder28() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder29() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder30() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder31() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder32() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder33() override { return PlaceholderCalled(); }
    HRESULT STDMETHODCALLTYPE Placeholder34() override { return PlaceholderCalled(); }

  protected:
    MessageResourceBase() noexcept : UnknownImpl(1) {}
    // Only Release deletes; the interface itself has no destructor in its slots.
    virtual ~MessageResourceBase() = default;

    // What every placeholder answers; a test double may also note the call.
    virtual HRESULT PlaceholderCalled() { return E_NOTIMPL; }
    // The count as it stands, for a test that checks references.
    ULONG ReferenceCount() const noexcept { return referenceCount(); }

  private:
    friend UnknownImpl;
    IUnknown* findInterface(REFIID riid) noexcept { return thisIfAsked(riid, IID_MessageResource); }
    void lastReleased() noexcept { delete this; }
};

}  // namespace qf
