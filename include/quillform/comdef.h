// The COM support error: what the platform's COM support raises on its own
// failures (an allocation of a BSTR or VARIANT copy, a failed VARIANT call, use
// of an absent interface). Not derived from std::exception, as on the platform.
#pragma once

#if defined(_WIN32)
// On Windows the platform's own headers declare all of this.
#include "quillform/oleauto.h"
#include <comdef.h>
// It never returns (it throws); mingw-w64 does not say so.
void WINAPI _com_issue_error(HRESULT) __attribute__((noreturn));
#else

#include "quillform/oleauto.h"

class _com_error {
  public:
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept
        : hr_(hr), info_(perrinfo) {
        if (info_ && fAddRef) info_->AddRef();
    }
    _com_error(const _com_error& that) noexcept : hr_(that.hr_), info_(that.info_) {
        if (info_) info_->AddRef();
    }
    _com_error& operator=(const _com_error& that) noexcept {
        if (this != &that) {
            if (that.info_) that.info_->AddRef();
            if (info_) info_->Release();
            hr_ = that.hr_;
            info_ = that.info_;
        }
        return *this;
    }
    ~_com_error() {
        if (info_) info_->Release();
    }

    HRESULT Error() const noexcept { return hr_; }
    // The error object, with a reference for the caller; null when there is none.
    IErrorInfo* ErrorInfo() const noexcept {
        if (info_) info_->AddRef();
        return info_;
    }

  private:
    HRESULT hr_;
    IErrorInfo* info_;
};

[[noreturn]] inline void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}
[[noreturn]] inline void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid) {
    IErrorInfo* info = nullptr;
    if (punk) {
        ISupportErrorInfo* support = nullptr;
        if (SUCCEEDED(
                punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
            if (support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &info) != S_OK)
                info = nullptr;
            support->Release();
        }
    }
    throw _com_error(hr, info, false);
}

#endif  // _WIN32
