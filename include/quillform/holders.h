// One RAII holder per platform resource: COM references, BSTRs, VARIANTs,
// SAFEARRAYs and open registry keys. Ownership hand-offs are explicit words (attach, detach, put).
#pragma once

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

// An owned BSTR.
class unique_bstr {
  public:
    unique_bstr() noexcept = default;
    explicit unique_bstr(BSTR s) noexcept : s_(s) {}
    unique_bstr(unique_bstr&& that) noexcept : s_(that.release()) {}
    unique_bstr& operator=(unique_bstr&& that) noexcept {
        reset(that.release());
        return *this;
    }
    unique_bstr(const unique_bstr&) = delete;
    unique_bstr& operator=(const unique_bstr&) = delete;
    ~unique_bstr() { reset(); }

    void reset(BSTR s = nullptr) noexcept { SysFreeString(std::exchange(s_, s)); }
    BSTR release() noexcept { return std::exchange(s_, nullptr); }
    BSTR* put() noexcept {
        reset();
        return &s_;
    }
    BSTR get() const noexcept { return s_; }
    UINT length() const noexcept { return SysStringLen(s_); }
    explicit operator bool() const noexcept { return s_ != nullptr; }

  private:
    BSTR s_ = nullptr;
};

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

// An owned SAFEARRAY, destroyed with SafeArrayDestroy.
class unique_safearray {
  public:
    unique_safearray() noexcept = default;
    explicit unique_safearray(SAFEARRAY* a) noexcept : a_(a) {}
    unique_safearray(unique_safearray&& that) noexcept : a_(that.release()) {}
    unique_safearray& operator=(unique_safearray&& that) noexcept {
        reset(that.release());
        return *this;
    }
    unique_safearray(const unique_safearray&) = delete;
    unique_safearray& operator=(const unique_safearray&) = delete;
    ~unique_safearray() { reset(); }

    void reset(SAFEARRAY* a = nullptr) noexcept {
        if (SAFEARRAY* old = std::exchange(a_, a)) SafeArrayDestroy(old);
    }
    SAFEARRAY* release() noexcept { return std::exchange(a_, nullptr); }
    SAFEARRAY** put() noexcept {
        reset();
        return &a_;
    }
    SAFEARRAY* get() const noexcept { return a_; }
    explicit operator bool() const noexcept { return a_ != nullptr; }

  private:
    SAFEARRAY* a_ = nullptr;
};

// An open registry key, closed with RegCloseKey (a predefined key is never
// closed for real, so holding one is harmless).
class unique_hkey {
  public:
    unique_hkey() noexcept = default;
    explicit unique_hkey(HKEY k) noexcept : k_(k) {}
    unique_hkey(unique_hkey&& that) noexcept : k_(that.release()) {}
    unique_hkey& operator=(unique_hkey&& that) noexcept {
        reset(that.release());
        return *this;
    }
    unique_hkey(const unique_hkey&) = delete;
    unique_hkey& operator=(const unique_hkey&) = delete;
    ~unique_hkey() { reset(); }

    void reset(HKEY k = nullptr) noexcept {
        if (HKEY old = std::exchange(k_, k)) RegCloseKey(old);
    }
    HKEY release() noexcept { return std::exchange(k_, nullptr); }
    HKEY* put() noexcept {
        reset();
        return &k_;
    }
    HKEY get() const noexcept { return k_; }
    explicit operator bool() const noexcept { return k_ != nullptr; }

  private:
    HKEY k_ = nullptr;
};

}  // namespace qf
