// One RAII holder per platform resource: COM references, BSTRs, VARIANTs,
// SAFEARRAYs and open registry keys; handles with a close function share one
// template. Ownership hand-offs are explicit words (attach, detach, release, put).
#pragma once

#include <type_traits>
#include <utility>

#include "quillform/oleauto.h"
#include "quillform/winreg.h"

namespace qf {

// A counted reference to an interface.
template <class T>
class com_ptr {
  public:
    com_ptr() noexcept = default;
    com_ptr(std::nullptr_t) noexcept {}
    // Takes a new reference of its own.
    explicit com_ptr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    com_ptr(const com_ptr& that) noexcept : com_ptr(that.p_) {}
    com_ptr(com_ptr&& that) noexcept : p_(std::exchange(that.p_, nullptr)) {}
    com_ptr& operator=(com_ptr that) noexcept {
        std::swap(p_, that.p_);
        return *this;
    }
    ~com_ptr() { reset(); }

    // Adopts a reference the caller already owns.
    static com_ptr attach(T* p) noexcept {
        com_ptr r;
        r.p_ = p;
        return r;
    }
    // Gives up the reference without releasing it.
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Releases what is held and returns the slot for an out parameter.
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // QueryInterface into another holder; the HRESULT is returned, not thrown.
    template <class U>
    HRESULT query(REFIID iid, com_ptr<U>& out) const noexcept {
        return p_ ? p_->QueryInterface(iid, out.put_void()) : E_POINTER;
    }

  private:
    T* p_ = nullptr;
};

// An owned handle of type T that close gives back to the platform; a null
// handle owns nothing.
template <class T, auto close>
class unique_handle {
  public:
    unique_handle() noexcept = default;
    explicit unique_handle(T h) noexcept : h_(h) {}
    unique_handle(unique_handle&& that) noexcept : h_(that.release()) {}
    unique_handle& operator=(unique_handle&& that) noexcept {
        reset(that.release());
        return *this;
    }
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    ~unique_handle() { reset(); }

    void reset(T h = nullptr) noexcept {
        if (T old = std::exchange(h_, h)) close(old);
    }
    // Gives up the handle without closing it.
    T release() noexcept { return std::exchange(h_, nullptr); }
    // Closes what is held and returns the slot for an out parameter.
    T* put() noexcept {
        reset();
        return &h_;
    }
    T get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != nullptr; }

    // The length of a held BSTR's text (0 for none).
    UINT length() const noexcept requires std::is_same_v<T, BSTR> { return SysStringLen(h_); }

  private:
    T h_ = nullptr;
};

// An owned BSTR, freed with SysFreeString.
using unique_bstr = unique_handle<BSTR, &SysFreeString>;
// An owned SAFEARRAY, destroyed with SafeArrayDestroy.
using unique_safearray = unique_handle<SAFEARRAY*, &SafeArrayDestroy>;
// An open registry key, closed with RegCloseKey (a predefined key is never
// closed for real, so holding one is harmless).
using unique_hkey = unique_handle<HKEY, &RegCloseKey>;

// An owned VARIANT, cleared with VariantClear.
class unique_variant : public VARIANT {
  public:
    unique_variant() noexcept { VariantInit(this); }
    unique_variant(unique_variant&& that) noexcept : VARIANT(that) { VariantInit(&that); }
    unique_variant& operator=(unique_variant&& that) noexcept {
        if (this != &that) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = that;
            VariantInit(&that);
        }
        return *this;
    }
    unique_variant(const unique_variant&) = delete;
    unique_variant& operator=(const unique_variant&) = delete;
    ~unique_variant() { VariantClear(this); }

    void reset() noexcept { VariantClear(this); }
    // Hands the content over, leaving this VT_EMPTY.
    VARIANT release() noexcept {
        VARIANT v = *this;
        VariantInit(this);
        return v;
    }
    VARIANT* get() noexcept { return this; }
    const VARIANT* get() const noexcept { return this; }
};

}  // namespace qf
