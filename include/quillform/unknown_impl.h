// IUnknown written once, for every object of ours that implements an interface:
// a reference count safe to change from any thread, and a QueryInterface that
// hands out whatever the object answers for an identifier.
#pragma once

#include <atomic>

#include "quillform/unknwn.h"

namespace qf {

// Implements the three IUnknown slots of Interface for Derived, the class written
// on it. Derived provides two members (private, with UnknownImpl as a friend):
//   IUnknown* findInterface(REFIID riid) noexcept
//       the interface that riid names, or null for E_NOINTERFACE;
//   void lastReleased() noexcept
//       what the Release that takes the count to 0 does: delete the object, or
//       nothing for one that outlives its references.
template <class Derived, class Interface>
class UnknownImpl : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        IUnknown* found = self().findInterface(riid);
        if (!found) return E_NOINTERFACE;
        // Counted through the interface found: one that an aggregating object
        // controls counts on that object.
        found->AddRef();
        *ppv = found;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return count_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) self().lastReleased();
        return left;
    }

  protected:
    explicit UnknownImpl(ULONG initialCount) noexcept : count_(initialCount) {}
    UnknownImpl(const UnknownImpl&) = delete;
    UnknownImpl& operator=(const UnknownImpl&) = delete;
    ~UnknownImpl() = default;

    // This object when riid is IUnknown or own: what an object that answers for
    // one interface gives as its findInterface.
    IUnknown* thisIfAsked(REFIID riid, REFIID own) noexcept {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, own)) return this;
        return nullptr;
    }
    // The count as it stands.
    ULONG referenceCount() const noexcept { return count_.load(std::memory_order_relaxed); }

  private:
    Derived& self() noexcept { return static_cast<Derived&>(*this); }

    std::atomic<ULONG> count_;
};

}  // namespace qf
